// The core assembly against the registrars: every method the compiled assembly declares as an
// internal call is bound by a registrar, every name a registrar binds is declared there (a name
// nothing declares would silently stay unbound), and no name is declared twice (two extern
// overloads share one internal call, so one of them runs the other's native function).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Core/Services/XRScriptServices.h"
#include "Runtime/Mono/Tests/DeclaredInternalCalls.h"
#include "Runtime/Playables/Director/Bindings/PlayableDirectorBindings.h"

namespace
{
std::set<std::string> s_BoundNames;

void CollectName(const char* fullName, const void*)
{
    s_BoundNames.insert(fullName);
}

// Classes of the module assemblies, which declare these calls themselves (their modules' tests
// bind and call them on the real runtime): bound here, declared outside the core module.
const char* const kModuleAssemblyClasses[] = {
    "QueltEngine.Tilemaps.Tilemap::", "QueltEngine.Tilemaps.TilemapRenderer::", "QueltEngine.GridLayout::", "QueltEngine.Grid::", "QueltEngine.AI.NavMeshAgent::",
    "QueltEngine.AI.NavMeshPath::", "QueltEngine.AI.NavMeshObstacle::", "QueltEngine.AI.OffMeshLink::",
    "QueltEngine.AI.OffMeshLinkData::", "QueltEngine.AI.NavMeshData::", "QueltEngine.AI.NavMesh::",
    "QueltEngine.AI.NavMeshBuildSettings::", "QueltEngine.AI.NavMeshBuildSource::", "QueltEngine.AI.NavMeshBuildMarkup::",
    "QueltEngine.AI.NavMeshBuilder::", "QueltEngine.Cloth::", "QueltEngine.TerrainCollider::", "QueltEngine.Terrain::",
    "QueltEngine.TerrainData::", "QueltEngine.TerrainExtensions::", "QueltEngine.Tree::",
    "QueltEngine.Playables.PlayableDirector::", "QueltEngine.ParticleEmitter::", "QueltEngine.ParticleAnimator::",
    "QueltEngine.ParticleRenderer::", "QueltEngine.ParticleSystem", "QueltEngine.ParticleCollisionEvent::",
    "QueltEngine.Networking.DownloadHandler", "QueltEngine.Networking.QueltWebRequest::",
    "QueltEngine.Networking.UploadHandler", "QueltEngine.Networking.WebRequestWWW::", "QueltEngine.Video.",
    "QueltEngine.RemoteSettings::",
    "QueltEngine.Connect.QueltConnectSettings::", "QueltEngine.Advertisements.QueltAdsSettings::",
    "QueltEngine.Analytics.QueltAnalyticsHandler::", "QueltEngine.Analytics.CustomEventData::",
    "QueltEngine.CrashReportHandler.CrashReportHandler::", "QueltEngine.Analytics.PerformanceReporting::",
    "QueltEngine.Audio.", "QueltEngine.AudioClip::", "QueltEngine.AudioSettings::", "QueltEngine.Playables.AudioPlayableGraphExtensions::",
    "QueltEngine.MovieTexture::"};

bool IsOfModuleAssemblyClass(const std::string& name)
{
    for (const char* prefix : kModuleAssemblyClasses)
        if (name.rfind(prefix, 0) == 0)
            return true;
    return false;
}

TEST(CoreAssemblyDeclarations, EveryExternIsBoundEveryBoundNameDeclaredAndNoNameDeclaredTwice)
{
    s_BoundNames.clear();
    {
        InternalCallSinkScope collecting(&CollectName);
        RegisterAllInternalCalls();
        // The XR module, which runs the XR family's registrar from its entry, is not linked here.
        if (XRScriptBindingsHook xrBindings = GetXRScriptBindingsHook())
            xrBindings();
    }
    std::string failure;
    const std::multiset<std::string> declared = DeclaredInternalCalls("QueltEngine.CoreModule.dll", &failure);
    ASSERT_TRUE(failure.empty()) << failure;
    ASSERT_FALSE(declared.empty());

    for (const std::string& name : declared)
    {
        EXPECT_EQ(s_BoundNames.count(name), 1u) << "declared but not bound: " << name;
        EXPECT_EQ(declared.count(name), 1u) << "declared by more than one extern: " << name;
    }
    // The services the player lacks declare no call, and their names are bound by nothing.
    for (const char* absent : {"QueltEngine.AndroidJNI::FindClass", "QueltEngine.CSSLayoutCallbacks::UnegisterWrapper",
             "QueltEngine.CSSLayout.Native::CSSNodeGetInstanceCount"})
    {
        EXPECT_EQ(declared.count(absent), 0u) << absent;
        EXPECT_EQ(s_BoundNames.count(absent), 0u) << absent;
    }
    for (const std::string& name : s_BoundNames)
    {
        if (IsOfModuleAssemblyClass(name))
            continue;
        EXPECT_NE(declared.count(name), 0u) << "bound but not declared: " << name;
    }
    // A name the lister spells differently from the registrars would fail both ways above; this
    // one is known to be declared.
    EXPECT_EQ(declared.count("QueltEngine.Transform::INTERNAL_get_position"), 1u);
}

// The director module's assembly declares exactly what its registrar binds, each name once, and
// nothing of the core module's.
TEST(CoreAssemblyDeclarations, TheDirectorAssemblyDeclaresWhatTheDirectorRegistrarBindsOnce)
{
    s_BoundNames.clear();
    {
        InternalCallSinkScope collecting(&CollectName);
        RegisterPlayableDirectorBindings();
    }
    std::string failure;
    const std::multiset<std::string> declared = DeclaredInternalCalls("QueltEngine.DirectorModule.dll", &failure);
    ASSERT_TRUE(failure.empty()) << failure;
    EXPECT_EQ(s_BoundNames.size(), 26u);
    for (const std::string& name : declared)
        EXPECT_EQ(s_BoundNames.count(name), 1u) << "declared but not bound by the director's registrar: " << name;
    for (const std::string& name : s_BoundNames)
        EXPECT_EQ(declared.count(name), 1u) << "bound but not declared once: " << name;
    EXPECT_EQ(declared.count("QueltEngine.Playables.PlayableDirector::INTERNAL_CALL_GetReferenceValue"), 1u);
}
} // namespace

// The core registrar table through a counting sink: the rows run in order (the CrashReport
// registrar twice), every built row registers exactly the number of calls its classes have, a
// partial row some but not all of them, a placeholder row registers nothing, no name is registered twice, and the modules' registrars run
// after the rows.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"

namespace
{
std::vector<std::string> s_RegisteredNames;

void CountRegistration(const char* fullName, const void* function)
{
    EXPECT_NE(function, nullptr) << fullName;
    s_RegisteredNames.emplace_back(fullName);
}

std::map<std::string, std::set<const void*>> s_Functions;

void CollectFunction(const char* fullName, const void* function)
{
    s_Functions[fullName].insert(function);
}

// The number of internal calls of each row's classes, in row order.
constexpr int kCallsPerRow[kCoreBindingRegistrarCount] = {
    55, 2, 6, 3, 25, 5, 45, 3, 10, 16, 423, 3, 30, 23, 50, 16, 172, 25, 14, 0, 60, 1, 7, 19, 141, 24, 8, 22, 32, 15,
    45, 17, 109, 23, 3, 13, 8, 57, 4, 10, 10, 13, 71, 60, 9, 41, 7, 2, 23, 5, 2, 10, 27, 29, 26, 12, 62, 15, 4, 3,
    7, 1, 109, 5, 3, 4, 1, 6, 1, 49, 1, 11, 15, 3, 2, 23, 8, 5, 5, 9, 17, 3, 1};

std::vector<std::string> RegisterRow(const CoreBindingRow& row)
{
    s_RegisteredNames.clear();
    InternalCallSinkScope counting(&CountRegistration);
    row.registrar();
    return s_RegisteredNames;
}

TEST(CoreBindingRegistrars, EveryBuiltRowRegistersItsClassesCallsAndPlaceholdersNothing)
{
    const CoreBindingRow* rows = GetCoreBindingRows();
    for (size_t i = 0; i < kCoreBindingRegistrarCount; ++i)
    {
        const std::vector<std::string> names = RegisterRow(rows[i]);
        if (rows[i].state == kCoreBindingRowPlaceholder)
            EXPECT_TRUE(names.empty()) << "row " << i << " (" << rows[i].classes << ") is a placeholder";
        else if (rows[i].state == kCoreBindingRowPartial)
        {
            // Some classes registered, not all: a row that is complete is marked built.
            EXPECT_GT(names.size(), 0u) << "row " << i << " (" << rows[i].classes << ") is partial";
            EXPECT_LT(static_cast<int>(names.size()), kCallsPerRow[i]) << "row " << i << " (" << rows[i].classes << ") is partial";
        }
        else
            EXPECT_EQ(static_cast<int>(names.size()), kCallsPerRow[i]) << "row " << i << " (" << rows[i].classes << ")";
    }
}

// Every row of the graphics families, each registering all of its classes' calls: no graphics
// row is left a placeholder or partial.
const char* const kGraphicsRows[] = {
    "CullingGroup",
    "OcclusionArea, RenderSettings, QualitySettings, Renderer, Graphics, Screen, GL and the rest",
    "Rendering.SplashScreen",
    "CombineInstanceHelper, StaticBatchingHelper, Mesh",
    "Mesh (sub-meshes, indices, blend shapes, native buffers)",
    "ReflectionProbe",
    "Rendering.GraphicsSettings",
    "Texture and its kinds",
    "RectOffset, GUIElement, GUITexture, GUILayer",
    "Gizmos",
    "Camera",
    "Experimental.Rendering: ShaderPassName, DrawRendererSettings, ScriptableRenderContext, CullResults",
    "ComputeShader, ComputeBuffer",
    "LODGroup",
    "Shader, Material, ShaderVariantCollection",
    "Light",
    "DynamicGI",
    "QueltEngineInternal.GIDebugVisualisation",
    "Rendering.SortingGroup",
    "Sprite, SpriteRenderer, Sprites.DataUtility",
    "U2D.SpriteAtlasManager, U2D.SpriteAtlas",
    "LightProbeGroup",
    "LightProbeProxyVolume",
    "BillboardAsset, BillboardRenderer",
    "Rendering.CommandBuffer",
    "Rendering.SphericalHarmonicsL2",
    "ProceduralMaterial, ProceduralTexture",
    "UnsafeUtility",
    "AtomicSafetyHandle",
    "Experimental.Rendering.RenderPassAttachment",
    "Experimental.Rendering.ScriptableRenderContext (render passes)",
};

TEST(CoreBindingRegistrars, EveryGraphicsRowIsBuilt)
{
    const CoreBindingRow* rows = GetCoreBindingRows();
    for (const char* classes : kGraphicsRows)
    {
        size_t seen = 0;
        for (size_t i = 0; i < kCoreBindingRegistrarCount; ++i)
        {
            if (std::string(rows[i].classes) != classes)
                continue;
            ++seen;
            EXPECT_EQ(rows[i].state, kCoreBindingRowBuilt) << classes;
        }
        EXPECT_EQ(seen, 1u) << classes;
    }
}

TEST(CoreBindingRegistrars, TheCrashReportRegistrarStandsTwice)
{
    const CoreBindingRow* rows = GetCoreBindingRows();
    EXPECT_EQ(rows[3].registrar, rows[7].registrar);
    EXPECT_STREQ(rows[3].classes, "CrashReport");
}

// The runtime keeps one function per name: a name registered twice leaves one of its calls
// running the other's native function (with the other's arguments).
TEST(CoreBindingRegistrars, NoNameIsRegisteredTwice)
{
    const CoreBindingRow* rows = GetCoreBindingRows();
    std::set<void (*)()> registrars;
    std::map<std::string, int> registrations;
    for (size_t i = 0; i < kCoreBindingRegistrarCount; ++i)
    {
        // The one registrar that stands in two rows registers the same calls both times.
        if (!registrars.insert(rows[i].registrar).second)
            continue;
        for (const std::string& name : RegisterRow(rows[i]))
            ++registrations[name];
    }
    for (const auto& [name, count] : registrations)
        EXPECT_EQ(count, 1) << name;

    // Over the whole registration, the modules' registrars included, a name meets one function.
    s_Functions.clear();
    {
        InternalCallSinkScope collecting(&CollectFunction);
        RegisterAllInternalCalls();
    }
    for (const auto& [name, functions] : s_Functions)
        EXPECT_EQ(functions.size(), 1u) << name;
}

// How many calls were registered when the module registrar ran.
std::vector<size_t> s_ModuleOrder;

void ModuleRegistrar()
{
    s_ModuleOrder.push_back(s_RegisteredNames.size());
}

TEST(CoreBindingRegistrars, RunsTheRowsInOrderThenTheModulesRegistrars)
{
    std::vector<std::string> expected;
    const CoreBindingRow* rows = GetCoreBindingRows();
    for (size_t i = 0; i < kCoreBindingRegistrarCount; ++i)
    {
        const std::vector<std::string> names = RegisterRow(rows[i]);
        expected.insert(expected.end(), names.begin(), names.end());
    }

    ModuleCallbacks& modules = GetModuleCallbacks();
    ASSERT_TRUE(modules.registerScriptBindings.Register(&ModuleRegistrar));
    s_RegisteredNames.clear();
    s_ModuleOrder.clear();
    {
        InternalCallSinkScope counting(&CountRegistration);
        RegisterAllInternalCalls();
    }
    modules.registerScriptBindings.Unregister(&ModuleRegistrar);

    ASSERT_GE(s_RegisteredNames.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(s_RegisteredNames.begin(), s_RegisteredNames.begin() + long(expected.size())), expected);
    ASSERT_EQ(s_ModuleOrder.size(), 1u);
    // After every core row; the modules registered before this one (image conversion) may come first.
    EXPECT_GE(s_ModuleOrder[0], expected.size());
}
} // namespace

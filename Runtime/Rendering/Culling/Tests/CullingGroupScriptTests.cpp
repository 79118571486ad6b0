// A culling group made for a managed object delivers its state changes to that object's
// "SendEvents" (a compiled test script that writes what it got into the behaviour log), and a
// script's own CullingGroup hears them through its callback, visible spheres first, until it
// disposes itself.
// Kept apart from the other culling-group tests: the scripting layer's types cannot share a unit
// with the object model's script seam.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Math/Geometry/Sphere.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/CullingGroup.h"
#include "Runtime/Rendering/Culling/Tests/CullingGroupTestPlanes.h"

TEST(CullingGroupScriptTest, EventsReachTheScriptObjectsSendEvents)
{
    BehaviourTestScene scene;
    ASSERT_TRUE(scene.Start());
    const ScriptingObjectPtr probe = NewScriptingObjectConstructedLogged(BehaviourTestClass("CullingGroupEventProbe"));
    ASSERT_NE(probe, nullptr);
    CullingGroup* group = CullingGroup::Init(probe);
    group->SetEnabled(true);
    group->SetTargetCamera(3);
    std::vector<Sphere> spheres = {Sphere(Vector3f(50.0f, 0.0f, 0.0f), 1.0f), Sphere(Vector3f(1.0f, 0.0f, 0.0f), 1.0f)};
    group->SetBoundingSpheres(spheres.data(), 2, nullptr);
    TakeBehaviourLog();

    CullResults results;
    GetCullingGroups().CullForCamera(CullingGroupSlabParameters(), 3, results.m_Output, results);
    EXPECT_EQ(TakeBehaviourLog(), "[1:0:128] []");

    spheres[1].m_Center.x = 60.0f;
    GetCullingGroups().CullForCamera(CullingGroupSlabParameters(), 3, results.m_Output, results);
    EXPECT_EQ(TakeBehaviourLog(), "[] [1:128:0]");
    CullingGroup::Dispose(group);
}


// A script's sphere array is young, so a collection would move it unless the group holds it in
// place: after full collections the group still reads the very array the script holds.
TEST(CullingGroupScriptTest, AScriptsSphereArrayStaysWhereTheGroupReadsItAcrossCollections)
{
    BehaviourTestScene scene;
    ASSERT_TRUE(scene.Start());
    constexpr const char* kScripts = "QueltMonoTestScripts.dll";
    ScriptingMethodPtr prepare = FindScriptingClassMethod(kScripts, "QueltTests", "CullingQueryLoops", "PrepareGroup");
    ScriptingMethodPtr spheres = FindScriptingClassMethod(kScripts, "QueltTests", "CullingQueryLoops", "Spheres");
    ASSERT_NE(prepare, nullptr);
    ASSERT_NE(spheres, nullptr);
    int32_t count = 8;
    void* arguments[] = {&count};
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr wrapper = InvokeScriptingMethod(prepare, nullptr, arguments, &exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(wrapper, nullptr);
    CullingGroup* group = static_cast<CullingGroup*>(GetWrapperNativePointer(wrapper));
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetSphereCount(), 8u);
    for (int round = 0; round < 3; ++round)
    {
        GetManagedRuntimeApi().mono_gc_collect(0);
        GetManagedRuntimeApi().mono_gc_collect(GetManagedRuntimeApi().mono_gc_max_generation());
    }
    ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(InvokeScriptingMethod(spheres, nullptr, nullptr, &exception));
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(static_cast<const void*>(group->GetSpheres()), GetScriptingArrayElementPtr(array, 0, sizeof(Sphere)));
    Sphere last;
    std::memcpy(&last, reinterpret_cast<const char*>(group->GetSpheres()) + 7 * sizeof(Sphere), sizeof(Sphere));
    EXPECT_EQ(last.m_Center.x, 7.0f);
    EXPECT_EQ(last.m_Radius, 1.0f);
    // The group leaves the list for the tests after this one.
    ManagedMethodCall dispose;
    dispose.InitForObjectMethodName(wrapper, "Dispose");
    dispose.Invoke(&exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(GetWrapperNativePointer(wrapper), nullptr);
}

namespace
{
/// A script's CullingGroup of three spheres at x0, x1 and x2 (the slab |x| <= 10 shows them),
/// targeting camera 3; null after a failure.
CullingGroup* MakeCullingGroupOfScript(float x0, float x1, float x2, bool disposeInCallback)
{
    ScriptingMethodPtr make = FindScriptingClassMethod("QueltMonoTestScripts.dll", "QueltTests", "CullingGroupStateScript", "Make");
    EXPECT_NE(make, nullptr);
    if (make == nullptr)
        return nullptr;
    uint8_t dispose = disposeInCallback ? 1 : 0;
    void* arguments[] = {&x0, &x1, &x2, &dispose};
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr wrapper = InvokeScriptingMethod(make, nullptr, arguments, &exception);
    EXPECT_EQ(exception, nullptr);
    if (wrapper == nullptr)
        return nullptr;
    auto* group = static_cast<CullingGroup*>(GetWrapperNativePointer(wrapper));
    if (group != nullptr)
        group->SetTargetCamera(3);
    return group;
}

void CallCullingGroupScript(const char* method, void** arguments)
{
    ScriptingMethodPtr found = FindScriptingClassMethod("QueltMonoTestScripts.dll", "QueltTests", "CullingGroupStateScript", method);
    ASSERT_NE(found, nullptr) << method;
    ScriptingObjectPtr exception = nullptr;
    InvokeScriptingMethod(found, nullptr, arguments, &exception);
    EXPECT_EQ(exception, nullptr) << method;
}

void CullCullingGroupsForCameraThree()
{
    CullResults results;
    GetCullingGroups().CullForCamera(CullingGroupSlabParameters(), 3, results.m_Output, results);
}
} // namespace

TEST(CullingGroupScriptTest, AScriptsGroupHearsTheSpheresThatTurnedVisibleFirst)
{
    BehaviourTestScene scene;
    ASSERT_TRUE(scene.Start());
    // Spheres 1 and 2 lie beyond the bounding distance, sphere 1 outside the slab too: it only
    // changes band, and is heard after the visible ones.
    ASSERT_NE(MakeCullingGroupOfScript(1.0f, 50.0f, 8.0f, false), nullptr);
    TakeBehaviourLog();
    CullCullingGroupsForCameraThree();
    EXPECT_EQ(TakeBehaviourLog(), "0v0 2v1 1h1");

    // Sphere 0 leaves the slab and sphere 1 enters it: 1 is heard before 0.
    int32_t index = 0;
    float x = 60.0f;
    void* moveOut[] = {&index, &x};
    CallCullingGroupScript("MoveSphere", moveOut);
    int32_t other = 1;
    float inside = 2.0f;
    void* moveIn[] = {&other, &inside};
    CallCullingGroupScript("MoveSphere", moveIn);
    CullCullingGroupsForCameraThree();
    EXPECT_EQ(TakeBehaviourLog(), "1v0 0h1");
    CullCullingGroupsForCameraThree();
    EXPECT_EQ(TakeBehaviourLog(), "") << "nothing changed";
    CallCullingGroupScript("Dispose", nullptr);
}

TEST(CullingGroupScriptTest, AGroupDisposedInItsOwnCallbackHearsNothingMore)
{
    BehaviourTestScene scene;
    ASSERT_TRUE(scene.Start());
    // Two spheres turn visible in the first report, the third changes band in the second.
    CullingGroup* group = MakeCullingGroupOfScript(1.0f, 2.0f, 50.0f, true);
    ASSERT_NE(group, nullptr);
    const size_t listed = GetCullingGroups().GetGroups().size();
    TakeBehaviourLog();
    CullCullingGroupsForCameraThree();
    EXPECT_EQ(TakeBehaviourLog(), "0v0") << "the rest of the report and the second report go nowhere";
    EXPECT_EQ(GetCullingGroups().GetGroups().size(), listed - 1);
    CullCullingGroupsForCameraThree();
    EXPECT_EQ(TakeBehaviourLog(), "");
    // Disposing again, as a script's finally block would, is harmless.
    CallCullingGroupScript("Dispose", nullptr);
}

// A culling group made for a managed object delivers its state changes to that object's
// "SendEvents" (a compiled test script that writes what it got into the behaviour log).
// Kept apart from the other culling-group tests: the scripting layer's types cannot share a unit
// with the object model's script seam.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Math/Geometry/Sphere.h"
#include "Runtime/Mono/ManagedMethodCall.h"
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


// The camera's 2D mouse-event pick against the real 2D world: the binding asks the physics query
// object, which the 2D physics module publishes, for the nearest 2D collider under a ray the test
// computes from the camera, where "nearest" is by the depth planes the ray crosses, not by where
// its shadow on the xy plane first meets a shape.
#include <gtest/gtest.h>

#include <memory>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Colliders/Tests/Collider2DTestSupport.h"
#include "Runtime/2D/Physics/Manager/Tests/Physics2DTestScope.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/Tests/RenderManagerTestScope.h"

namespace
{
using CameraPick2DCall = ScriptingObjectPtr(ScriptingObjectPtr, const Ray*, float);

class CameraPick2D : public testing::Test
{
protected:
    void SetUp() override
    {
        Camera::InitializeClass();
        m_ManagerScope.Begin();
        GameObject& eye = *m_Scope->MakeNode("Camera");
        eye.GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
        m_Camera = m_Scope->Add<Camera>(eye);
        m_Pick = FindRegisteredBindingAs<CameraPick2DCall>(&RegisterCameraBindings,
            "QueltEngine.Camera::INTERNAL_CALL_RaycastTry2D");
        ASSERT_NE(m_Pick, nullptr);
    }
    void TearDown() override
    {
        m_Scope.reset();
        m_ManagerScope.End();
        Camera::CleanupClass();
    }

    GameObject& Box(const char* name, const Vector3f& position, int32_t layer = 0)
    {
        GameObject& node = *m_Scope->MakeNode(name);
        node.GetTransform()->SetPosition(position);
        node.SetLayer(uint32_t(layer));
        m_Scope->Add<BoxCollider2D>(node);
        return node;
    }
    /// The pick under the ray from the camera's position through the world point `target`.
    ScriptingObjectPtr PickTowards(const Vector3f& target)
    {
        const Vector3f eye = m_Camera->GetGameObjectPtr()->GetTransform()->GetPosition();
        const Ray ray(eye, Normalize(target - eye));
        return m_Pick(m_Runtime.WrapperOf(*m_Camera), &ray, 100.0f);
    }

    std::unique_ptr<Physics2DTestScope> m_Scope =
        std::make_unique<Physics2DTestScope>([](MessageHandlerTable& table) { RegisterCollider2DTestHandlers(table); });
    RenderManagerTestScope m_ManagerScope;
    FakeScriptingRuntime m_Runtime;
    Camera* m_Camera = nullptr;
    CameraPick2DCall* m_Pick = nullptr;
};

TEST_F(CameraPick2D, TheNearestColliderByDepthPlaneUnderACameraRayIsPicked)
{
    ASSERT_TRUE(GetPhysicsQueryInterface().HasPhysics2D()) << "the 2D module answers the query object";
    GameObject& near = Box("Near", Vector3f(0.0f, 0.0f, 1.0f));
    GameObject& far = Box("Far", Vector3f(0.0f, 0.0f, 3.0f));
    EXPECT_EQ(PickTowards(Vector3f(0.0f, 0.0f, 0.0f)), m_Runtime.WrapperOf(near)) << "straight ahead: the nearer plane";

    // Towards (2, 0, 3): the ray's shadow on the xy plane crosses Near first, but where it crosses
    // Near's plane (z = 1, x = 22 / 13) it is beside Near; on Far's plane it is inside a box.
    GameObject& side = Box("Side", Vector3f(2.0f, 0.0f, 3.0f));
    EXPECT_EQ(PickTowards(Vector3f(2.0f, 0.0f, 3.0f)), m_Runtime.WrapperOf(side));

    // Layer 2 is never picked, nor a layer the camera does not render.
    near.SetLayer(2);
    EXPECT_EQ(PickTowards(Vector3f(0.0f, 0.0f, 0.0f)), m_Runtime.WrapperOf(far));
    m_Camera->SetCullingMask(~(1u << 0));
    EXPECT_EQ(PickTowards(Vector3f(0.0f, 0.0f, 0.0f)), nullptr);
    m_Camera->SetCullingMask(~0u);

    // Behind the camera nothing is met.
    Box("Behind", Vector3f(6.0f, 0.0f, -12.0f));
    EXPECT_EQ(PickTowards(Vector3f(6.0f, 0.0f, -8.0f)), nullptr);
}
} // namespace

#pragma once
// The fixture of the effector tests: a playing 2D world without gravity, trigger zones that carry
// an effector, and dynamic probes placed inside them, so that whatever moves a probe after a step
// is the effector's doing.
#include <gtest/gtest.h>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Colliders/CircleCollider2D.h"
#include "Runtime/2D/Physics/Contacts/Tests/Physics2DRecordingTest.h"
#include "Runtime/2D/Physics/Effectors/Effector2D.h"
#include "Runtime/2D/Physics/Physics2DSettings.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

class EffectorTest : public Physics2DRecordingTest
{
protected:
    void SetUp() override
    {
        Physics2DRecordingTest::SetUp();
        scope->Settings().SetGravity(Vector2f(0.0f, 0.0f));
    }

    /// A GameObject at `position` turned by `degrees`, with the effector of `Effector` and a
    /// trigger box of `size` that it serves; on the ground body unless `bodyType` names a
    /// Rigidbody2D type (mass from the box).
    template<class Effector>
    Effector* Zone(const char* name, const Vector3f& position, const Vector2f& size, float degrees = 0.0f,
        int32_t bodyType = -1)
    {
        GameObject* node = Node(name, position);
        node->GetTransform()->SetRotation(AxisAngleToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), degrees * 0.017453292f));
        if (bodyType >= 0)
        {
            auto* body = scope->Add<Rigidbody2D>(*node);
            body->SetBodyType(bodyType, false);
            body->SetUseAutoMass(true);
        }
        // The effector first: the collider links the effector of its GameObject when it builds.
        auto* effector = scope->Add<Effector>(*node);
        auto* box = scope->Add<BoxCollider2D>(*node);
        box->SetSize(size);
        box->SetIsTrigger(true);
        box->SetUsedByEffector(true);
        return effector;
    }

    /// A dynamic body at `position` with a box of `size` (density 1).
    Rigidbody2D* Probe(const char* name, const Vector3f& position, const Vector2f& size = Vector2f(0.5f, 0.5f),
        float degrees = 0.0f)
    {
        GameObject* node = Node(name, position);
        node->GetTransform()->SetRotation(AxisAngleToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), degrees * 0.017453292f));
        auto* body = scope->Add<Rigidbody2D>(*node);
        body->SetUseAutoMass(true);
        scope->Add<BoxCollider2D>(*node)->SetSize(size);
        return body;
    }

    static Collider2D* FirstCollider(Component& component)
    {
        GameObject& node = *component.GetGameObjectPtr();
        return static_cast<Collider2D*>(FindComponentOfType(node, *Collider2D::GetClassTypeRecord()));
    }

    /// The force the effectors left on the body for the next step.
    static Vector2f PendingForce(const Rigidbody2D& body)
    {
        return Vector2f(body.GetBody()->m_Force.x, body.GetBody()->m_Force.y);
    }
};

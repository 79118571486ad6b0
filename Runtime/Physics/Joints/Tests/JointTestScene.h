#pragma once
// Test fixture of the joint tests: the physics module's scene, GameObjects with bodies and
// joints, a step loop, and a message table on which a joint can hear "OnJointBreak".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/ModuleMessages.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Joints/Joint.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitJoint.h"
#include "Runtime/Physics/Manager/Tests/PhysicsModuleTest.h"

class JointTestScene : public PhysicsModuleTest
{
protected:
    /// A body (with a unit box collider when `box`) at `position`, then the named components.
    GameObject& MakeBody(const char* name, std::initializer_list<const char*> components, const Vector3f& position,
        bool box = true)
    {
        GameObject& gameObject = MakeGameObject(name, {"Rigidbody"}, position);
        if (box)
            gameObject.AddComponentByName("BoxCollider", nullptr);
        for (const char* component : components)
            gameObject.AddComponentByName(component, nullptr);
        return gameObject;
    }

    void Step(int count, float dt = 0.02f)
    {
        for (int i = 0; i < count; ++i)
            m_Manager->Simulate(dt);
    }

    static Vector3f PositionOf(GameObject& gameObject) { return gameObject.GetTransform()->GetPosition(); }
};

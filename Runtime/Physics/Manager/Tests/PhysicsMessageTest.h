#pragma once
// Test fixture: the physics module of PhysicsModuleTest with the message table built for the
// colliders' and bodies' handlers, so that layer changes, mesh changes and animation moves reach
// them.
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Colliders/Collider.h"
#include "Runtime/Physics/Colliders/MeshCollider.h"
#include "Runtime/Physics/Manager/Tests/PhysicsModuleTest.h"

class PhysicsMessageTest : public PhysicsModuleTest
{
protected:
    void SetUp() override
    {
        PhysicsModuleTest::SetUp();
        MessageHandlerTable& table = GetMessageHandlerTable();
        table.Initialize(*GetTypeRegistry(), *Object::GetClassTypeRecord());
        Collider::InitializeClass();
        MeshCollider::InitializeClass();
        Rigidbody::InitializeClass();
        table.Build();
    }
    void TearDown() override
    {
        PhysicsModuleTest::TearDown();
        GetMessageHandlerTable().Clear();
    }
};

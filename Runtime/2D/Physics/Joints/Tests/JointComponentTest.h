#pragma once
// The fixture of the concrete joint tests: a playing 2D world (Physics2DRecordingTest) with
// helpers for dynamic and static boxes, a joint added as a scene adds it, and the stored form of a
// joint under an older class version.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Contacts/Tests/Physics2DRecordingTest.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Physics2DSettings.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

class JointComponentTest : public Physics2DRecordingTest
{
protected:
    /// A box body of `size` at `position`, turned by `degrees`, with its mass from the box
    /// (density 1).
    Rigidbody2D* Box(const char* name, const Vector3f& position, float degrees = 0.0f,
        const Vector2f& size = Vector2f(1.0f, 1.0f), Rigidbody2D::BodyType type = Rigidbody2D::kDynamic)
    {
        GameObject* node = Node(name, position);
        node->GetTransform()->SetRotation(AxisAngleToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), degrees * 0.017453292f));
        auto* body = scope->Add<Rigidbody2D>(*node);
        body->SetBodyType(type, false);
        body->SetUseAutoMass(true);
        auto* box = scope->Add<BoxCollider2D>(*node);
        box->SetSize(size);
        return body;
    }
    /// A reset joint of `Joint` added to the body's GameObject, which builds it.
    template<class Joint>
    Joint* Add(Rigidbody2D& body)
    {
        return scope->Add<Joint>(*body.GetGameObjectPtr());
    }
    template<class Joint>
    Joint* AddUnbuilt(Rigidbody2D& body)
    {
        return scope->Add<Joint>(*body.GetGameObjectPtr(), false);
    }
    void NoGravity() { scope->Settings().SetGravity(Vector2f(0.0f, 0.0f)); }
};

/// `joint` as a file of class version `version` stores it: the class's own layout with the
/// version of the root changed, so the older-data conversions can be read.
template<class Joint>
StoredObject StoreJointAtVersion(Joint& joint, int16_t version)
{
    StoredObject stored;
    TypeTreeBuildTransfer build;
    build.Init(&stored.tree, 0, &joint, static_cast<int32_t>(sizeof(Joint)));
    build.TransferRoot(joint, joint.GetTypeRecord()->className);
    stored.bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(joint);
    stored.tree.GetNode(stored.tree.Root()).m_Version = version;
    return stored;
}

/// Overwrites the first stored float equal to `from` (a value the test made unique) with `to`, as a
/// damaged or hand-made file would hold it; false when there is none.
inline bool ReplaceStoredFloat(StoredObject& stored, float from, float to)
{
    for (size_t at = 0; at + sizeof(float) <= stored.bytes.size(); ++at)
    {
        float value;
        std::memcpy(&value, &stored.bytes[at], sizeof(float));
        if (value == from)
        {
            std::memcpy(&stored.bytes[at], &to, sizeof(float));
            return true;
        }
    }
    return false;
}

/// A new joint of the same class read from `stored`, with its consistency check run.
template<class Joint>
Joint* LoadStoredJoint(Physics2DTestScope& scope, const StoredObject& stored)
{
    auto* joint = static_cast<Joint*>(scope.MakeObject(Joint::GetClassTypeRecord()));
    const StoredReadResult result = ReadTypeChecked(
        stored.tree, stored.bytes, *joint, 0, GetFieldRenameRegistry(), joint->GetTypeRecord()->className);
    EXPECT_FALSE(result.outOfRange);
    joint->CheckConsistency();
    return joint;
}

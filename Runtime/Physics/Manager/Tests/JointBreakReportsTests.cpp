// The step's last report: joints the kit broke hear "OnJointBreak" with the force they applied
// and are destroyed right after, through the physics manager on the real kit scene. The joint
// here stands in for the joint kinds with a kit joint whose forces the test sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/ModuleMessages.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Joints/Joint.h"
#include "Runtime/Physics/Kit/KitJoint.h"
#include "Runtime/Physics/Kit/KitReports.h"
#include "Runtime/Physics/Manager/Tests/PhysicsModuleTest.h"

namespace
{
class FakeKitJoint final : public KitJoint
{
public:
    void GetConstraintForce(Vector3f& linear, Vector3f& angular) const override
    {
        linear = force;
        angular = torque;
    }
    Vector3f force;
    Vector3f torque;
};
} // namespace

/// A joint whose kit joint reports the forces the test gives it.
class BreakableJoint : public Joint
{
    QUELT_DECLARE_OBJECT_CLASS(BreakableJoint, Joint)
public:
    BreakableJoint(MemLabelIdentifier label, ObjectCreationMode mode) : Joint(label, mode)
    {
        m_Fake.userData = this;
        m_KitJoint = &m_Fake;
    }
    void Create() override {}
    // The stand-in kit joint is a member: the base never releases it.
    void ReleaseBeforeDestroy() override
    {
        m_KitJoint = nullptr;
        Joint::ReleaseBeforeDestroy();
    }
    void Deactivate(int32_t mode) override
    {
        m_KitJoint = nullptr;
        Joint::Deactivate(mode);
        m_KitJoint = &m_Fake;
    }
    FakeKitJoint m_Fake;
};
QUELT_IMPLEMENT_OBJECT_CLASS(BreakableJoint, 1740213704, false)

namespace
{
struct JointBreakLog
{
    std::vector<std::string> heard;
    /// Set: the first handler gives this joint another force.
    BreakableJoint* changedByFirstHandler = nullptr;
};
JointBreakLog s_Log;

void HearJointBreak(Object* receiver, int32_t, MessageData* data)
{
    auto* joint = static_cast<BreakableJoint*>(receiver);
    const bool restricted = (GetDestroyRestrictionFlags() & 1u) != 0;
    s_Log.heard.push_back(std::string(joint->GetGameObjectPtr()->GetName()) + " " +
                          std::to_string(static_cast<int>(data->GetValue<float>() * 10.0f)) + (restricted ? " restricted" : ""));
    if (s_Log.changedByFirstHandler != nullptr)
    {
        s_Log.changedByFirstHandler->m_Fake.force = Vector3f(100.0f, 0.0f, 0.0f);
        s_Log.changedByFirstHandler = nullptr;
    }
}

class JointBreakReportsTest : public PhysicsModuleTest
{
protected:
    void SetUp() override
    {
        PhysicsModuleTest::SetUp();
        MessageHandlerTable& table = GetMessageHandlerTable();
        table.Initialize(*GetTypeRegistry(), *Object::GetClassTypeRecord());
        table.RegisterHandler(*BreakableJoint::GetClassTypeRecord(), g_OnJointBreakMessage, &HearJointBreak, nullptr);
        table.Build();
        s_Log = JointBreakLog();
    }
    void TearDown() override
    {
        PhysicsModuleTest::TearDown();
        GetMessageHandlerTable().Clear();
    }
    BreakableJoint& MakeJoint(const char* name, const Vector3f& force)
    {
        GameObject& gameObject = MakeGameObject(name, {"Rigidbody", "BreakableJoint"});
        BreakableJoint* joint = Get<BreakableJoint>(gameObject);
        joint->m_Fake.force = force;
        joint->m_Fake.torque = Vector3f(1000.0f, 0.0f, 0.0f);
        return *joint;
    }
    void Break(std::initializer_list<BreakableJoint*> joints)
    {
        std::vector<KitConstraintBreak> breaks;
        for (BreakableJoint* joint : joints)
            breaks.push_back(KitConstraintBreak{&joint->m_Fake, 0});
        m_Manager->OnConstraintBreak(breaks.data(), static_cast<uint32_t>(breaks.size()));
    }
};

// Every force is read before the first message, each handler runs with immediate destruction
// refused, and each joint is gone once its handler returned.
TEST_F(JointBreakReportsTest, BrokenJointsHearTheirForceInOrderAndAreDestroyedAfterwards)
{
    BreakableJoint& first = MakeJoint("first", Vector3f(3.0f, 4.0f, 0.0f));
    BreakableJoint& second = MakeJoint("second", Vector3f(0.0f, 0.0f, 7.0f));
    GameObject& firstObject = *first.GetGameObjectPtr();
    GameObject& secondObject = *second.GetGameObjectPtr();
    s_Log.changedByFirstHandler = &second;
    Break({&first, &second});
    m_Manager->ProcessJointBreaks();
    EXPECT_EQ(s_Log.heard, (std::vector<std::string>{"first 50 restricted", "second 70 restricted"}));
    EXPECT_EQ(Get<BreakableJoint>(firstObject), nullptr);
    EXPECT_EQ(Get<BreakableJoint>(secondObject), nullptr);
    EXPECT_TRUE(m_Manager->GetReports().brokenJoints.empty());
    EXPECT_EQ(GetDestroyRestrictionFlags() & 1u, 0u);
}

// A joint on an inactive GameObject is destroyed without a message; one destroyed since the step,
// or a kit joint without an engine joint, is passed over.
TEST_F(JointBreakReportsTest, OnlyJointsOnActiveGameObjectsHearTheBreakButEveryLiveOneGoes)
{
    BreakableJoint& asleep = MakeJoint("asleep", Vector3f(1.0f, 0.0f, 0.0f));
    BreakableJoint& gone = MakeJoint("gone", Vector3f(2.0f, 0.0f, 0.0f));
    BreakableJoint& heard = MakeJoint("heard", Vector3f(3.0f, 0.0f, 0.0f));
    GameObject& asleepObject = *asleep.GetGameObjectPtr();
    FakeKitJoint orphan;
    orphan.force = Vector3f(9.0f, 0.0f, 0.0f);
    Break({&asleep, &gone, &heard});
    const KitConstraintBreak orphanBreak{&orphan, 0};
    m_Manager->OnConstraintBreak(&orphanBreak, 1);
    ASSERT_EQ(m_Manager->GetReports().brokenJoints.size(), 3u);
    asleepObject.SetActive(false);
    DestroyObject(&gone);
    m_Manager->ProcessJointBreaks();
    EXPECT_EQ(s_Log.heard, (std::vector<std::string>{"heard 30 restricted"}));
    EXPECT_EQ(Get<BreakableJoint>(asleepObject), nullptr);
}

// The step delivers the breaks recorded while it fetched its results, last of its reports.
TEST_F(JointBreakReportsTest, AStepDeliversTheRecordedBreaks)
{
    BreakableJoint& joint = MakeJoint("joint", Vector3f(0.0f, 2.0f, 0.0f));
    GameObject& gameObject = *joint.GetGameObjectPtr();
    Break({&joint});
    m_Manager->Simulate(0.02f);
    EXPECT_EQ(s_Log.heard, (std::vector<std::string>{"joint 20 restricted"}));
    EXPECT_EQ(Get<BreakableJoint>(gameObject), nullptr);
}
} // namespace

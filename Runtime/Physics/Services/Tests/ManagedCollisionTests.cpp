// The managed collision of the collision messages, heard by a compiled C# script on the real
// managed runtime: each side of one record sees the other side's body and collider, the relative
// velocity and the normals turned its way, and the record's contact points in order.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/ModuleMessages.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Manager/PhysicsModuleService.h"
#include "Runtime/Physics/Manager/PhysicsReports.h"
#include "Runtime/Physics/Manager/Tests/PhysicsScriptTest.h"

namespace
{
class ManagedCollisionTest : public PhysicsScriptTest
{
protected:
    void SetUp() override
    {
        PhysicsScriptTest::SetUp();
        CreatePhysicsModuleInterface();
        m_Block = &MakeGameObject("block", {"BoxCollider", "Rigidbody"}, Vector3f(0.0f, 5.0f, 0.0f));
        m_Ball = &MakeGameObject("ball", {"SphereCollider"}, Vector3f(0.0f, 5.0f, 3.0f));
        AddScript(*m_Block, "PhysicsCollisionProbe");
        AddScript(*m_Ball, "PhysicsCollisionProbe");
        TakeBehaviourLog();
    }
    void TearDown() override
    {
        // The module's object goes before the fixture compares the "Physics" bytes.
        DestroyPhysicsModuleInterface();
        PhysicsScriptTest::TearDown();
    }
    // The record as the step sends it: side 0's receiver with flip 0, then side 1's with flip 1.
    std::string Deliver(CollisionRecord& record)
    {
        GameObject* receivers[2] = {m_Block, m_Ball};
        for (uint8_t side = 0; side < 2; ++side)
        {
            record.flip = side;
            MessageData data = MessageData::Make(g_OnCollisionEnterMessage.m_ParameterType, &record);
            receivers[side]->SendMessageToComponents(g_OnCollisionEnterMessage, data);
        }
        return TakeBehaviourLog();
    }
    CollisionRecord Record()
    {
        CollisionRecord record;
        record.bodies[0] = Get<Rigidbody>(*m_Block);
        record.colliders[0] = Get<BoxCollider>(*m_Block);
        record.colliders[1] = Get<SphereCollider>(*m_Ball);
        record.impulse = Vector3f(0.0f, 5.0f, 0.0f);
        record.relativeVelocity = Vector3f(1.0f, 2.0f, 3.0f);
        return record;
    }

    GameObject* m_Block = nullptr;
    GameObject* m_Ball = nullptr;
};

TEST_F(ManagedCollisionTest, EachSideSeesTheOtherAndTheVelocityAndNormalsTurnedItsWay)
{
    CollisionRecord record = Record();
    Collider* colliders[2] = {record.colliders[0], record.colliders[1]};
    const CollisionContactPoint points[2] = {
        {{colliders[0], colliders[1]}, Vector3f(0.5f, 5.0f, 1.0f), Vector3f(0.0f, 0.0f, 1.0f), -0.1f},
        {{colliders[0], colliders[1]}, Vector3f(-0.5f, 5.0f, 1.0f), Vector3f(0.6f, 0.0f, 0.8f), 0.2f},
    };
    record.points = points;
    record.pointCount = 2;
    EXPECT_EQ(Deliver(record), "block:ball:static:-10,-20,-30:50:2:5/0,0,10/-1:-5/6,0,8/2 "
                               "ball:block:body:10,20,30:50:2:5/0,0,-10/-1:-5/-6,0,-8/2");
}

TEST_F(ManagedCollisionTest, ARecordWithoutPointsGivesAnEmptyContactArray)
{
    CollisionRecord record = Record();
    EXPECT_EQ(Deliver(record), "block:ball:static:-10,-20,-30:50:0 ball:block:body:10,20,30:50:0");
    // No record at all is no collision.
    EXPECT_EQ(GetPhysicsModuleInterface().CreateManagedCollision(0), nullptr);
}

TEST_F(ManagedCollisionTest, ALandingBodyAndTheGroundHearOppositeVelocitiesWithTheirContacts)
{
    GameObject& ground = MakeGameObject("ground", {"BoxCollider"}, Vector3f(20.0f, -0.5f, 0.0f), Vector3f(10.0f, 1.0f, 10.0f));
    GameObject& drop = MakeGameObject("drop", {"SphereCollider", "Rigidbody"}, Vector3f(20.0f, 1.0f, 0.0f));
    AddScript(ground, "PhysicsCollisionProbe");
    AddScript(drop, "PhysicsCollisionProbe");
    TakeBehaviourLog();
    std::string log;
    for (int i = 0; i < 50 && log.empty(); ++i)
    {
        m_Manager->Simulate(0.02f);
        log = TakeBehaviourLog();
    }
    // The two sides hear opposite vertical velocities (what is left of the fall once the contact
    // is solved), each with at least one contact point.
    const size_t dropLine = log.find("drop:ground:static:0,");
    const size_t groundLine = log.find("ground:drop:body:0,");
    ASSERT_NE(dropLine, std::string::npos) << log;
    ASSERT_NE(groundLine, std::string::npos) << log;
    const auto field = [&](size_t at, int index) {
        const std::string line = log.substr(at, log.find(' ', at) - at);
        size_t start = 0;
        for (int i = 0; i < index; ++i)
            start = line.find(':', start) + 1;
        return line.substr(start, line.find(':', start) - start);
    };
    const auto vertical = [&](size_t at) {
        const std::string velocity = field(at, 3);
        const size_t comma = velocity.find(',');
        return std::stoi(velocity.substr(comma + 1, velocity.rfind(',') - comma - 1));
    };
    EXPECT_NE(vertical(dropLine), 0) << log;
    EXPECT_EQ(vertical(groundLine), -vertical(dropLine)) << log;
    EXPECT_GE(std::stoi(field(dropLine, 5)), 1) << log;
    EXPECT_EQ(field(groundLine, 5), field(dropLine, 5)) << log;
}
} // namespace

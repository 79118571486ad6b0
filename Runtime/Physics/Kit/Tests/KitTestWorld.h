#pragma once
// The kit world the physics tests stand on: a kit whose errors are kept for reading, one material,
// and the joints, actors and scenes a test hands over, all released at tear-down before the
// physics label is checked back to where it started.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Physics/Kit/KitActor.h"
#include "Runtime/Physics/Kit/KitJoint.h"
#include "Runtime/Physics/Kit/KitMaterial.h"
#include "Runtime/Physics/Kit/KitPhysics.h"
#include "Runtime/Physics/Kit/KitScene.h"
#include "Runtime/Physics/Kit/KitSceneQuery.h"

struct KitTestErrors final : KitErrorCallback
{
    std::vector<std::string> messages;
    void ReportError(int32_t, const char* message, const char*, int32_t) override { messages.push_back(message); }
};

inline KitFilterResult KitTestKeepEveryPair(uint32_t, const KitFilterData&, uint32_t, const KitFilterData&, uint16_t& pairFlags)
{
    pairFlags = kKitPairContactDefault;
    return kKitFilterKeep;
}

// Earth's gravity with every pair kept; a test sets its own filter or reports on top.
inline KitSceneDesc KitTestSceneDesc()
{
    KitSceneDesc desc;
    desc.gravity = Vector3f(0.0f, -9.81f, 0.0f);
    desc.filterShader = &KitTestKeepEveryPair;
    return desc;
}

inline KitTransform KitTestPose(const Vector3f& p, const Quaternionf& q = Quaternionf())
{
    KitTransform pose;
    pose.p = p;
    pose.q = q;
    return pose;
}

inline KitTransform KitTestPose(float x, float y, float z)
{
    return KitTestPose(Vector3f(x, y, z));
}

// A query's hits without a buffer: only the closest one is kept.
struct KitTestClosestHit final : KitHitCallback
{
    KitTestClosestHit() : KitHitCallback(nullptr, 0) {}
};

class KitTestWorld : public ::testing::Test
{
protected:
    explicit KitTestWorld(float friction = 0.6f) : m_Friction(friction) {}

    // A test may tear the world down and set it up again, so both leave it as new.
    void SetUp() override
    {
        m_Errors.messages.clear();
        m_PhysicsBytes = GetMemoryLabelLiveBytes(kMemPhysics);
        m_Physics = KitPhysics::Create(kKitVersion, KitToleranceScale(), &m_Errors);
        ASSERT_NE(m_Physics, nullptr);
        m_Material = m_Physics->CreateMaterial(m_Friction, m_Friction, 0.0f);
    }

    void TearDown() override
    {
        ReleaseAll(m_Joints);
        ReleaseAll(m_Actors);
        ReleaseAll(m_Scenes);
        // The first material lives as long as the kit, which takes it down with itself.
        if (m_Physics != nullptr)
            m_Physics->Release();
        m_Physics = nullptr;
        m_Material = nullptr;
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemPhysics), m_PhysicsBytes);
    }

    // Released at tear-down with the world.
    KitScene* MakeScene(const KitSceneDesc& desc)
    {
        KitScene* scene = m_Physics->CreateScene(desc);
        EXPECT_NE(scene, nullptr);
        if (scene != nullptr)
            m_Scenes.push_back(scene);
        return scene;
    }

    void StepScene(KitScene& scene, int count, float dt = 0.02f)
    {
        for (int i = 0; i < count; ++i)
        {
            EXPECT_TRUE(scene.Simulate(dt));
            EXPECT_TRUE(scene.FetchResults(true));
        }
    }

    template <class T>
    static void ReleaseAll(std::vector<T*>& objects)
    {
        for (T* object : objects)
            object->Release();
        objects.clear();
    }

    int64_t m_PhysicsBytes = 0;
    KitTestErrors m_Errors;
    KitPhysics* m_Physics = nullptr;
    KitMaterial* m_Material = nullptr;
    std::vector<KitJoint*> m_Joints;
    std::vector<KitActor*> m_Actors;
    std::vector<KitScene*> m_Scenes;

private:
    float m_Friction;
};

#pragma once
// Test fixture: the physics module started as the engine starts it (kit, scene and a physics
// manager in its global slot), GameObjects made for the test, and everything torn down at the end
// with the "Physics" label back where it was; and the comparison of one run of a scene on 0, 1, 3
// and 7 job workers.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"

class PhysicsModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        m_PhysicsBytes = GetMemoryLabelLiveBytes(kMemPhysics);
        InitializePhysics();
        ASSERT_NE(GetKitPhysics(), nullptr);
        ASSERT_NE(GetPhysicsScene(), nullptr);
        m_Manager = static_cast<PhysicsManager*>(CreateObjectOfType(PhysicsManager::GetClassTypeRecord()));
        ASSERT_NE(m_Manager, nullptr);
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerPhysicsManager, m_Manager));
    }

    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyGameObject(*gameObject);
        m_GameObjects.clear();
        SetGlobalManagerByIndex(kGlobalManagerPhysicsManager, nullptr);
        DestroyObjectInstance(m_Manager);
        CleanupPhysics();
        EXPECT_EQ(GetKitPhysics(), nullptr);
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemPhysics), m_PhysicsBytes);
    }

    /// An active GameObject with a Transform at `position` and `scale`, then the named components.
    GameObject& MakeGameObject(const char* name, std::initializer_list<const char*> components,
        const Vector3f& position = Vector3f(), const Vector3f& scale = Vector3f(1.0f, 1.0f, 1.0f))
    {
        GameObject& gameObject = CreateGameObject(name, {"Transform"});
        gameObject.GetTransform()->SetPosition(position);
        gameObject.GetTransform()->SetLocalScale(scale);
        for (const char* component : components)
            gameObject.AddComponentByName(component, nullptr);
        m_GameObjects.push_back(&gameObject);
        return gameObject;
    }

    /// `run` (answering floats) on the fixture as it is, then again with 1, 3 and 7 job workers,
    /// the fixture torn down and set up around each: every run gives the same bytes.
    template<class Run>
    void ExpectSameBytesOnEveryWorkerCount(Run run)
    {
        const std::vector<float> alone = run();
        for (const int32_t workers : {1, 3, 7})
        {
            SCOPED_TRACE(workers);
            TearDown();
            CreateJobQueue("Physics Test Jobs", "Physics Worker", workers);
            SetUp();
            const std::vector<float> shared = run();
            TearDown();
            DestroyJobQueue();
            SetUp();
            ASSERT_EQ(shared.size(), alone.size());
            EXPECT_EQ(std::memcmp(shared.data(), alone.data(), alone.size() * sizeof(float)), 0);
        }
    }

    template<class T>
    static T* Get(GameObject& gameObject)
    {
        return static_cast<T*>(FindComponentOfType(gameObject, *T::GetClassTypeRecord()));
    }

    int64_t m_PhysicsBytes = 0;
    PhysicsManager* m_Manager = nullptr;
    std::vector<GameObject*> m_GameObjects;
};

#pragma once
// Test support for the wind tests: wind zones on active GameObjects placed in the world, taken
// out of the wind manager again before they are destroyed.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/Tests/NotedTestObjects.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Terrain/Wind/WindManager.h"
#include "Runtime/Terrain/Wind/WindZone.h"

/// The object model with a time manager, and wind zones on GameObjects of their own.
class WindZoneTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetUpObjectModelForTest().Build();
        FillGlobalManagerTableTypes();
        m_Time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_Time));
    }
    void TearDown() override
    {
        // Plain destruction skips the deactivation that takes zones out of the list.
        for (GameObject* gameObject : m_GameObjects)
            gameObject->Deactivate(2);
        EXPECT_TRUE(GetWindManager().GetZones().empty());
        DestroyObjectsMadeForTest(m_Objects);
        SetGlobalManagerByIndex(kGlobalManagerTimeManager, nullptr);
        DestroyObjectInstance(m_Time);
        TearDownObjectModelForTest();
    }
    /// An active GameObject at `position`, turned by `yaw` about y, holding a wind zone.
    WindZone* MakeZone(int32_t mode, const Vector3f& position, float yaw = 0.0f)
    {
        auto* gameObject = static_cast<GameObject*>(MakeNotedTestObject(GameObject::GetClassTypeRecord(), m_Objects));
        gameObject->Reset();
        m_GameObjects.push_back(gameObject);
        auto* transform = static_cast<Transform*>(MakeNotedTestObject(Transform::GetClassTypeRecord(), m_Objects));
        transform->Reset();
        gameObject->InsertComponentFirst(*transform);
        transform->SetPositionAndRotation(position, AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), yaw));
        auto* zone = static_cast<WindZone*>(MakeNotedTestObject(WindZone::GetClassTypeRecord(), m_Objects));
        zone->Reset();
        zone->SetMode(mode);
        zone->SetEnabled(true);
        gameObject->AppendComponent(*zone);
        gameObject->Activate();
        return zone;
    }
    void SetTimeSinceLevelLoad(double time) { m_Time->SetFrameTime(time); }

    TimeManager* m_Time = nullptr;
    std::vector<Object*> m_Objects;
    std::vector<GameObject*> m_GameObjects;
};

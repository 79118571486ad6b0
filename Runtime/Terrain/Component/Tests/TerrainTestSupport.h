#pragma once
// Test support for the terrain component and the terrain manager: the object model with a time
// manager and a running terrain manager, terrain assets of a chosen resolution, and terrains on
// active GameObjects, taken out of the manager again before they are destroyed.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Memory/Pools/FixedSizePool.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/Tests/NotedTestObjects.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Terrain/Component/Terrain.h"
#include "Runtime/Terrain/Manager/TerrainManager.h"
#include "Runtime/Terrain/Rendering/QuadTreeNodeRenderer.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"

class TerrainComponentTest : public testing::Test
{
protected:
    void SetUp() override
    {
        MessageHandlerTable& table = SetUpObjectModelForTest();
        Terrain::InitializeClass();
        table.Build();
        FillGlobalManagerTableTypes();
        m_Time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerTimeManager, m_Time));
        StartTerrainManager();
        m_PreviousDevice = GetGfxDevice();
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            gameObject->Deactivate(2);
        EXPECT_TRUE(GetTerrainManager()->GetActiveTerrainList().empty());
        DestroyObjectsMadeForTest(m_Objects);
        // The pool keeps its chunks for the process; the test gives back the one it made.
        if (FixedSizePool* pool = GetQuadTreeNodeRendererPool())
            pool->Release();
        EXPECT_EQ(m_Device.GetLiveBufferCount(), 0) << "every patch buffer is deleted with its renderer";
        SetGfxDevice(m_PreviousDevice);
        StopTerrainManager();
        SetGlobalManagerByIndex(kGlobalManagerTimeManager, nullptr);
        DestroyObjectInstance(m_Time);
        TearDownObjectModelForTest();
    }
    /// An asset of `resolution`² samples and `side` × 100 × `side` metres whose heights rise with x.
    TerrainData* MakeAsset(int32_t resolution, float side)
    {
        auto* data = static_cast<TerrainData*>(MakeNotedTestObject(TerrainData::GetClassTypeRecord(), m_Objects));
        Heightmap& heightmap = data->GetHeightmap();
        heightmap.SetResolution(resolution);
        heightmap.SetSize(Vector3f(side, 100.0f, side));
        std::vector<float> heights(size_t(resolution) * size_t(resolution));
        for (int32_t z = 0; z < resolution; ++z)
            for (int32_t x = 0; x < resolution; ++x)
                heights[size_t(z) * size_t(resolution) + size_t(x)] = 0.25f + 0.5f * float(x) / float(resolution - 1);
        heightmap.SetHeights(0, 0, resolution, resolution, heights.data(), false);
        return data;
    }
    /// A terrain showing `data` (null: none) on an active GameObject at `position` on `layer`.
    Terrain* MakeTerrain(TerrainData* data, const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f), uint32_t layer = 0)
    {
        auto* gameObject = static_cast<GameObject*>(MakeNotedTestObject(GameObject::GetClassTypeRecord(), m_Objects));
        gameObject->Reset();
        gameObject->SetLayer(layer);
        m_GameObjects.push_back(gameObject);
        auto* transform = static_cast<Transform*>(MakeNotedTestObject(Transform::GetClassTypeRecord(), m_Objects));
        transform->Reset();
        gameObject->InsertComponentFirst(*transform);
        transform->SetPosition(position);
        auto* terrain = static_cast<Terrain*>(MakeNotedTestObject(Terrain::GetClassTypeRecord(), m_Objects));
        terrain->Reset();
        terrain->SetEnabled(true);
        terrain->SetTerrainData(data != nullptr ? data->GetInstanceID() : 0);
        gameObject->AppendComponent(*terrain);
        gameObject->Activate();
        return terrain;
    }
    /// A live object whose instance ID stands for a camera.
    int32_t MakeCameraID()
    {
        return MakeNotedTestObject(GameObject::GetClassTypeRecord(), m_Objects)->GetInstanceID();
    }
    static CullingCameraKey CameraKey(int32_t cameraID, uint32_t cullingMask = ~0u)
    {
        CullingCameraKey key {};
        key.m_CullingMask = cullingMask;
        key.m_CameraInstanceID = cameraID;
        return key;
    }
    void AdvanceFrames(int32_t frames)
    {
        for (int32_t i = 0; i < frames; ++i)
            m_Time->Update();
    }

    TracingGfxDevice m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
    TimeManager* m_Time = nullptr;
    std::vector<Object*> m_Objects;
    std::vector<GameObject*> m_GameObjects;
};

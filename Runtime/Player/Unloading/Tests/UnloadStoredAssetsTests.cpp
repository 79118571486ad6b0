// The unloading of assets loaded from a serialized file: an asset only the resource index names
// is unloaded and loads again under the same instance ID, destruction for good forgets the ID
// instead, and a load during marking is reported while the loaded object survives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Resources/ResourceManager.h"
#include "Runtime/Player/Unloading/Tests/UnloadTestClasses.h"
#include "Runtime/Player/Unloading/Tests/UnloadTestFixture.h"
#include "Runtime/Player/Unloading/UnloadUnusedAssets.h"
#include "Runtime/Serialization/Utilities/ObjectBytes.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
constexpr int64_t kUnloadStoredIndexPathID = 1;
constexpr int64_t kUnloadStoredAssetPathID = 2;
constexpr int64_t kUnloadStoredLeafPathID = 3;

// The instance ID an object has while the file is written; mapped to its path ID.
int32_t UnloadStoredWriteID(int64_t pathID)
{
    return -800000 - 2 * static_cast<int32_t>(pathID);
}

void UnloadStoredAppendInt32(dynamic_array<uint8_t>& bytes, int32_t value)
{
    uint8_t word[4];
    std::memcpy(word, &value, 4);
    for (uint8_t byte : word)
        bytes.push_back(byte);
}

// A resource index with the one key "asset": its binary form read in memory, references as plain
// instance IDs (file ID = the ID, path ID 0).
void UnloadStoredFillIndex(Object& index, int32_t assetID)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    UnloadStoredAppendInt32(bytes, 1);
    UnloadStoredAppendInt32(bytes, 5);
    for (char c : std::string("asset\0\0\0", 8))
        bytes.push_back(uint8_t(c));
    UnloadStoredAppendInt32(bytes, assetID);
    UnloadStoredAppendInt32(bytes, 0);
    UnloadStoredAppendInt32(bytes, 0);
    UnloadStoredAppendInt32(bytes, 0);
    ReadObjectFromBytes(index, bytes, 0);
}

class UnloadStoredAssetsTest : public UnloadUnusedAssetsTest
{
public:
    void SetUp() override
    {
        UnloadUnusedAssetsTest::SetUp();
        FillGlobalManagerTableTypes();
        m_PreviousIndex = GetGlobalManagerByIndex(12);
    }

    void TearDown() override
    {
        SetGlobalManagerByIndex(12, m_PreviousIndex);
        for (int64_t pathID : {kUnloadStoredIndexPathID, kUnloadStoredAssetPathID, kUnloadStoredLeafPathID})
        {
            if (Object* object = FindRegisteredObject(IDOf(pathID)))
                DestroyObjectInstance(object);
        }
        UnloadUnusedAssetsTest::TearDown();
    }

    // The index at path 1, the asset at 2 (referring to the leaf) and the leaf at 3.
    void WriteFile()
    {
        SerializedFileFixture fixture;
        for (int64_t pathID : {kUnloadStoredAssetPathID, kUnloadStoredLeafPathID})
            fixture.MapReference(UnloadStoredWriteID(pathID), 0, pathID);
        Object* index = CreateObjectOfType(ResourceManager::GetClassTypeRecord());
        UnloadStoredFillIndex(*index, UnloadStoredWriteID(kUnloadStoredAssetPathID));
        fixture.AddObject(*index, kUnloadStoredIndexPathID);
        DestroyObjectInstance(index);
        for (int64_t pathID : {kUnloadStoredAssetPathID, kUnloadStoredLeafPathID})
        {
            auto* asset = static_cast<UnloadTestAsset*>(CreateObjectOfType(UnloadTestAsset::GetClassTypeRecord()));
            if (pathID == kUnloadStoredAssetPathID)
                asset->Refer(UnloadStoredWriteID(kUnloadStoredLeafPathID));
            fixture.AddObject(*asset, pathID);
            DestroyObjectInstance(asset);
        }
        m_Path = core::string(WriteScratchFile("unload.assets", WriteSerializedFile(fixture)).c_str());
    }

    int32_t IDOf(int64_t pathID)
    {
        return m_Path.empty() ? 0 : m_Manager->GetInstanceIDForPathAndLocalID(m_Path, pathID);
    }
    Object* Load(int64_t pathID) { return LoadObjectForInstanceID(IDOf(pathID)); }

    core::string m_Path;
    GameManager* m_PreviousIndex = nullptr;
};

TEST_F(UnloadStoredAssetsTest, AnAssetOnlyTheResourceIndexNamesIsUnloadedAndLoadsAgainUnderItsID)
{
    WriteFile();
    Object* index = Load(kUnloadStoredIndexPathID);
    ASSERT_NE(index, nullptr);
    ASSERT_TRUE(SetGlobalManagerByIndex(12, index));
    const auto& container = static_cast<ResourceManager*>(index)->GetContainer();
    ASSERT_EQ(container.size(), 1u);
    const int32_t assetID = IDOf(kUnloadStoredAssetPathID);
    EXPECT_EQ(container.begin()->second.m_InstanceID, assetID);
    ASSERT_NE(Load(kUnloadStoredAssetPathID), nullptr);
    ASSERT_NE(Load(kUnloadStoredLeafPathID), nullptr);

    Unload();
    EXPECT_NE(FindRegisteredObject(IDOf(kUnloadStoredIndexPathID)), nullptr);
    EXPECT_EQ(FindRegisteredObject(assetID), nullptr);
    EXPECT_EQ(FindRegisteredObject(IDOf(kUnloadStoredLeafPathID)), nullptr);

    // The stored identity stayed: the index's entry loads the asset again, under the same ID.
    EXPECT_EQ(IDOf(kUnloadStoredAssetPathID), assetID);
    const auto* again = static_cast<UnloadTestAsset*>(LoadObjectForInstanceID(container.begin()->second.m_InstanceID));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetInstanceID(), assetID);
    ASSERT_EQ(again->m_References.size(), 1u);
    EXPECT_EQ(again->m_References[0].m_InstanceID, IDOf(kUnloadStoredLeafPathID));

    // Destroyed for good, it is forgotten: the file's object gets a new ID.
    DestroyObjectInstance(const_cast<UnloadTestAsset*>(again));
    EXPECT_NE(IDOf(kUnloadStoredAssetPathID), assetID);
}

TEST_F(UnloadStoredAssetsTest, AStoredAssetReachedFromALiveObjectStaysWithWhatItRefersTo)
{
    WriteFile();
    ASSERT_NE(Load(kUnloadStoredAssetPathID), nullptr);
    ASSERT_NE(Load(kUnloadStoredLeafPathID), nullptr);
    ComponentOf("user").Refer(IDOf(kUnloadStoredAssetPathID));
    Unload();
    EXPECT_NE(FindRegisteredObject(IDOf(kUnloadStoredAssetPathID)), nullptr);
    EXPECT_NE(FindRegisteredObject(IDOf(kUnloadStoredLeafPathID)), nullptr);
}

struct UnloadStoredLoadingHook
{
    int32_t instanceID;
};

void UnloadStoredLoadDuringMarking(const void* userData, UnloadMarker&)
{
    LoadObjectForInstanceID(static_cast<const UnloadStoredLoadingHook*>(userData)->instanceID);
}

TEST_F(UnloadStoredAssetsTest, AHookThatLoadsAnObjectGetsTheErrorAndTheObjectSurvives)
{
    WriteFile();
    const UnloadStoredLoadingHook hook{IDOf(kUnloadStoredLeafPathID)};
    ASSERT_EQ(FindRegisteredObject(hook.instanceID), nullptr);
    GetCallbackRegistry().unloadUnusedAssets.Register(&UnloadStoredLoadDuringMarking, &hook);
    LogCapture log;
    Unload();
    GetCallbackRegistry().unloadUnusedAssets.Unregister(&UnloadStoredLoadDuringMarking, &hook);

    EXPECT_TRUE(log.Contains(
        "UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes."));
    EXPECT_NE(FindRegisteredObject(hook.instanceID), nullptr);
}
} // namespace

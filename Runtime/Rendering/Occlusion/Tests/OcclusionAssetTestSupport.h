#pragma once
// Test support of the occlusion data asset, the settings, portals and the registry binding: blobs
// in the back end's layout with just the objects' and portals' user indices, a back end that
// keeps a copy of such a blob and records what it is asked, and a fixture that places settings
// into scenes of the scene manager (slot 24 holding the active one) and takes them out again.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Player/Scenes/NativeSceneManager.h"
#include "Runtime/Player/Scenes/SceneRecord.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingData.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingSettings.h"
#include "Runtime/Rendering/Occlusion/OcclusionDataFormat.h"
#include "Runtime/Rendering/Occlusion/OcclusionPortal.h"
#include "Runtime/Rendering/Occlusion/OcclusionPortalState.h"
#include "Runtime/Rendering/Renderers/Tests/RendererTestSupport.h"

/// A blob of the back end's layout holding objects and portals with these user indices (no cells).
inline std::vector<uint8_t> OcclusionAssetTestBlob(const std::vector<uint32_t>& objectUserIndices,
    const std::vector<uint32_t>& portalUserIndices, uint32_t version = kOcclusionBlobVersion)
{
    OcclusionBlobHeader header = {};
    header.magic = kOcclusionBlobMagic;
    header.version = version;
    header.byteOrderMark = kOcclusionBlobByteOrderMark;
    header.flags = kOcclusionBlobHasUserIndices;
    header.objectCount = int32_t(objectUserIndices.size());
    header.objectOffset = sizeof(OcclusionBlobHeader);
    header.portalCount = int32_t(portalUserIndices.size());
    header.portalOffset = header.objectOffset + uint32_t(objectUserIndices.size() * sizeof(OcclusionBlobObject));
    header.size = header.portalOffset + uint32_t(portalUserIndices.size() * sizeof(OcclusionBlobPortal));
    std::vector<uint8_t> blob(header.size, 0);
    std::memcpy(blob.data(), &header, sizeof(header));
    for (size_t i = 0; i < objectUserIndices.size(); ++i)
    {
        OcclusionBlobObject object = {};
        object.userIndex = objectUserIndices[i];
        std::memcpy(blob.data() + header.objectOffset + i * sizeof(object), &object, sizeof(object));
    }
    for (size_t i = 0; i < portalUserIndices.size(); ++i)
    {
        OcclusionBlobPortal portal = {};
        portal.userIndex = portalUserIndices[i];
        std::memcpy(blob.data() + header.portalOffset + i * sizeof(portal), &portal, sizeof(portal));
    }
    return blob;
}

/// A back end over blobs of OcclusionAssetTestBlob: it copies a blob of the current version and
/// refuses any other, builds portal states through the binding and keeps portal bits. Every load,
/// unload and portal change is recorded in order.
class OcclusionAssetTestBackEnd final : public OcclusionCullingInterface
{
public:
    OcclusionAssetTestBackEnd() { SetOcclusionCullingInterface(this); }
    ~OcclusionAssetTestBackEnd() override { SetOcclusionCullingInterface(nullptr); }
    OcclusionAssetTestBackEnd(const OcclusionAssetTestBackEnd&) = delete;
    OcclusionAssetTestBackEnd& operator=(const OcclusionAssetTestBackEnd&) = delete;

    bool IsModulePresent() const override { return true; }
    const void* LoadOcclusionData(const void* blob, int32_t size) override
    {
        if (blob == nullptr || size == 0)
            return nullptr;
        OcclusionBlobHeader header = {};
        if (size < int32_t(sizeof(header)))
            return Refuse();
        std::memcpy(&header, blob, sizeof(header));
        if (header.magic != kOcclusionBlobMagic || header.version != kOcclusionBlobVersion ||
            header.size != uint32_t(size))
            return Refuse();
        void* copy = AllocateMemory(size_t(size), 16, kMemCulling);
        std::memcpy(copy, blob, size_t(size));
        events.push_back("load " + std::to_string(header.objectCount));
        ++liveCount;
        return copy;
    }
    void UnloadOcclusionData(const void* data) override
    {
        if (data == nullptr)
            return;
        events.push_back("unload " + std::to_string(Header(data).objectCount));
        --liveCount;
        FreeMemory(const_cast<void*>(data), kMemCulling);
    }
    int32_t GetOcclusionDataSize(const void* data) const override { return int32_t(Header(data).size); }
    int32_t GetObjectCount(const void* data) const override { return Header(data).objectCount; }
    uint32_t GetObjectUserIndex(const void* data, int32_t objectIndex) const override
    {
        const auto* objects = reinterpret_cast<const OcclusionBlobObject*>(
            static_cast<const uint8_t*>(data) + Header(data).objectOffset);
        return objects[objectIndex].userIndex;
    }
    void* CreatePortalState(const void* data) override { return BuildOcclusionPortalState(data); }
    void SetPortalOpen(const void* data, void* portalState, int32_t portalIndex, bool open) override
    {
        portalChanges.emplace_back(portalIndex, open);
        if (data == nullptr || portalState == nullptr || uint32_t(portalIndex) >= uint32_t(Header(data).portalCount))
            return;
        uint32_t* words = static_cast<uint32_t*>(portalState);
        const uint32_t bit = 1u << (uint32_t(portalIndex) % 32u);
        words[portalIndex / 32] = open ? (words[portalIndex / 32] | bit) : (words[portalIndex / 32] & ~bit);
    }

    std::vector<std::string> events;
    std::vector<std::pair<int32_t, bool>> portalChanges;
    int32_t refusedCount = 0;
    int32_t liveCount = 0;

private:
    static const OcclusionBlobHeader& Header(const void* data) { return *static_cast<const OcclusionBlobHeader*>(data); }
    const void* Refuse()
    {
        ++refusedCount;
        return nullptr;
    }
};

/// Whether portal bit `index` of a registry's portal state is set (open).
inline bool OcclusionAssetTestBit(const void* state, int32_t index)
{
    return (static_cast<const uint32_t*>(state)[index / 32] >> (uint32_t(index) % 32u) & 1u) != 0;
}

/// A GUID with four distinct words.
inline GUID OcclusionAssetTestGUID(uint32_t seed)
{
    GUID guid;
    for (uint32_t i = 0; i < 4; ++i)
        guid.data[i] = seed * 16u + i + 1u;
    return guid;
}

class OcclusionAssetTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        FillGlobalManagerTableTypes();
        ASSERT_NE(GetNativeSceneManager(), nullptr);
        m_PreviousSettings = GetGlobalManagerByIndex(kGlobalManagerOcclusionCullingSettings);
        SetGlobalManagerByIndex(kGlobalManagerOcclusionCullingSettings, nullptr);
    }
    void TearDown() override
    {
        SetGlobalManagerByIndex(kGlobalManagerOcclusionCullingSettings, nullptr);
        for (SceneRecord* scene : m_Scenes)
            GetNativeSceneManager()->RemoveScene(scene);
        m_Scenes.clear();
        RendererRegistry& registry = GetRendererRegistry();
        registry.InvalidateOcclusionData();
        registry.ApplyPendingChangesAndRebuild();
        RendererTest::TearDown();
        SetGlobalManagerByIndex(kGlobalManagerOcclusionCullingSettings, m_PreviousSettings);
    }

    /// An asset holding `blob` (loaded through the installed back end) and the scene table.
    OcclusionCullingData* MakeAsset(const std::vector<uint8_t>& blob, const std::vector<OcclusionScene>& scenes)
    {
        OcclusionCullingData* asset = Make<OcclusionCullingData>();
        asset->SetOcclusionData(blob.data(), int32_t(blob.size()));
        asset->SetScenes(scenes.data(), scenes.size());
        return asset;
    }
    /// Settings naming `asset` under `guid` with these renderers and portals.
    OcclusionCullingSettings* MakeSettings(const OcclusionCullingData* asset, const GUID& guid,
        const std::vector<int32_t>& renderers, const std::vector<int32_t>& portals)
    {
        OcclusionCullingSettings* settings = Make<OcclusionCullingSettings>();
        settings->SetOcclusionCullingDataID(asset != nullptr ? asset->GetInstanceID() : 0);
        settings->SetSceneGUID(guid);
        settings->SetStaticRenderers(renderers.data(), renderers.size());
        settings->SetPortals(portals.data(), portals.size());
        return settings;
    }
    /// A loaded scene of the scene manager whose slot-24 manager is `settings`; the active one
    /// also puts them into the global slot.
    SceneRecord* AddScene(const char* name, OcclusionCullingSettings* settings, bool active)
    {
        SceneRecord* scene = SceneRecord::Create(NextSceneHandle(), kMemSceneManager, core::string(name),
            core::string(), GUID(), -1);
        scene->SetLoadingState(kSceneLoaded);
        scene->SetLevelManagerID(kGlobalManagerOcclusionCullingSettings, settings->GetInstanceID());
        GetNativeSceneManager()->AddScene(scene);
        scene->Release();
        m_Scenes.push_back(scene);
        if (active)
        {
            EXPECT_TRUE(SetGlobalManagerByIndex(kGlobalManagerOcclusionCullingSettings, settings));
        }
        return scene;
    }
    /// Takes a scene out of the scene manager, destroying its settings as unloading does.
    void UnloadScene(SceneRecord* scene, OcclusionCullingSettings* settings)
    {
        DestroyNow(settings);
        for (size_t i = 0; i < m_Scenes.size(); ++i)
            if (m_Scenes[i] == scene)
                m_Scenes.erase(m_Scenes.begin() + std::ptrdiff_t(i));
        GetNativeSceneManager()->RemoveScene(scene);
    }
    /// A GameObject (active unless asked otherwise) holding a portal.
    OcclusionPortal* MakePortal(const char* name, bool active = true)
    {
        GameObject* gameObject = MakeNode(name);
        OcclusionPortal* portal = Make<OcclusionPortal>();
        gameObject->AppendComponent(*portal);
        if (active)
            gameObject->Activate();
        return portal;
    }
    static void Rebuild()
    {
        GetRendererRegistry().InvalidateOcclusionData();
        GetRendererRegistry().ApplyPendingChangesAndRebuild();
    }

    OcclusionAssetTestBackEnd m_BackEnd;

private:
    int32_t NextSceneHandle() { return 7000 + int32_t(m_Scenes.size()); }

    std::vector<SceneRecord*> m_Scenes;
    GameManager* m_PreviousSettings = nullptr;
};

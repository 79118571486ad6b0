#include "Runtime/Rendering/Occlusion/OcclusionPortalState.h"

#include <algorithm>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Scenes/NativeSceneManager.h"
#include "Runtime/Player/Scenes/SceneRecord.h"
#include "Runtime/Rendering/Occlusion/OcclusionBackEnd.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingData.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingSettings.h"
#include "Runtime/Rendering/Occlusion/OcclusionPortal.h"

namespace
{
/// The instance ID a table entry holds when no renderer is bound there.
constexpr int32_t kOcclusionPortalNoObject = 1;

/// The scenes whose loading state is not 0, in the scene manager's order.
void CollectOcclusionPortalScenes(dynamic_array<SceneRecord*>& scenes)
{
    if (NativeSceneManager* manager = GetNativeSceneManager())
        manager->CollectLoadedScenes(scenes);
}

OcclusionCullingSettings* OcclusionPortalSceneSettings(const SceneRecord& scene)
{
    return AsOcclusionCullingSettings(scene.GetLevelGameManager(kGlobalManagerOcclusionCullingSettings));
}

/// The active settings' asset when it holds loaded data.
OcclusionCullingData* OcclusionPortalActiveAsset()
{
    OcclusionCullingSettings* settings = GetOcclusionCullingSettings();
    if (settings == nullptr)
        return nullptr;
    return settings->GetOcclusionCullingData();
}

/// One scene's renderers, where its entry puts them in the global renderer numbering.
struct OcclusionPortalRendererRange
{
    int64_t begin;
    int64_t end;
    const dynamic_array<int32_t>* renderers;
};
} // namespace

const void* CollectOcclusionRendererTable(dynamic_array<int32_t>& instanceIDs)
{
    instanceIDs.clear();
    OcclusionCullingData* asset = OcclusionPortalActiveAsset();
    const void* data = asset != nullptr ? asset->GetLoadedData() : nullptr;
    if (data == nullptr)
        return nullptr;

    // The scenes that name this asset, each by its own trusted entry. Trusted entries never
    // overlap, so every renderer index belongs to at most one range.
    const int64_t rendererTotal = asset->GetStaticRendererCount();
    dynamic_array<SceneRecord*> scenes(kMemTempAlloc);
    CollectOcclusionPortalScenes(scenes);
    dynamic_array<OcclusionPortalRendererRange> ranges(kMemTempAlloc);
    for (SceneRecord* scene : scenes)
    {
        OcclusionCullingSettings* settings = OcclusionPortalSceneSettings(*scene);
        if (settings == nullptr || settings->GetOcclusionCullingData() != asset)
            continue;
        const OcclusionScene* entry = asset->FindScene(settings->GetSceneGUID());
        if (entry == nullptr || !asset->IsSceneUsable(*entry))
            continue;
        // A settings list longer than its entry stops at the entry's end: it must not claim the
        // next scene's renderers.
        const int64_t begin = entry->indexRenderers;
        const int64_t end = std::min({begin + int64_t(settings->GetStaticRenderers().size()),
            begin + int64_t(entry->sizeRenderers), rendererTotal});
        if (begin < end)
            ranges.push_back({begin, end, &settings->GetStaticRenderers()});
    }
    std::sort(ranges.begin(), ranges.end(),
        [](const OcclusionPortalRendererRange& a, const OcclusionPortalRendererRange& b) { return a.begin < b.begin; });

    // One entry per data object rather than per renderer index: the table stays as large as the
    // data, whatever renderer total the scene table claims.
    OcclusionCullingInterface& backEnd = GetOcclusionCullingInterface();
    const int32_t objectCount = std::max(backEnd.GetObjectCount(data), 0);
    instanceIDs.resize_uninitialized(size_t(objectCount));
    for (int32_t object = 0; object < objectCount; ++object)
    {
        int32_t id = kOcclusionPortalNoObject;
        const int64_t userIndex = backEnd.GetObjectUserIndex(data, object);
        if (userIndex < rendererTotal)
        {
            auto range = std::upper_bound(ranges.begin(), ranges.end(), userIndex,
                [](int64_t value, const OcclusionPortalRendererRange& r) { return value < r.begin; });
            if (range != ranges.begin())
            {
                --range;
                if (userIndex < range->end)
                    id = (*range->renderers)[size_t(userIndex - range->begin)];
            }
        }
        instanceIDs[size_t(object)] = id;
    }
    return data;
}

void* BuildOcclusionPortalState(const void* data)
{
    const int32_t portalCount = GetOcclusionPortalCount(data);
    OcclusionCullingData* activeAsset = OcclusionPortalActiveAsset();
    if (data == nullptr || activeAsset == nullptr)
        return nullptr;
    const int64_t rendererTotal = activeAsset->GetStaticRendererCount();

    dynamic_array<SceneRecord*> scenes(kMemTempAlloc);
    CollectOcclusionPortalScenes(scenes);
    dynamic_array<int32_t> table(kMemTempAlloc);
    for (SceneRecord* scene : scenes)
    {
        OcclusionCullingSettings* settings = OcclusionPortalSceneSettings(*scene);
        if (settings == nullptr)
            continue;
        const dynamic_array<int32_t>& portals = settings->GetPortals();
        // A portal the data does not bind must not keep an index into data that went before (one
        // that is not loaded holds none).
        for (int32_t id : portals)
        {
            Object* object = FindRegisteredObject(id);
            if (object != nullptr && object->IsDerivedFrom(*OcclusionPortal::GetClassTypeRecord()))
                static_cast<OcclusionPortal*>(object)->SetPortalIndex(-1);
        }
        OcclusionCullingData* asset = settings->GetOcclusionCullingData();
        if (asset == nullptr)
            continue;
        const OcclusionScene* entry = asset->FindScene(settings->GetSceneGUID());
        if (entry == nullptr || !asset->IsSceneUsable(*entry))
            continue;
        // The range comes from a file: it must lie inside the data's portals.
        const int64_t end = int64_t(entry->indexPortals) + int64_t(portals.size());
        if (entry->indexPortals < 0 || end > portalCount)
        {
            const core::string message = FormatString(
                "Occlusion culling: the portals of scene '%s' (from %d, %zu of them) lie outside the %d portals of "
                "the occlusion data; they are not bound.",
                scene->GetName().c_str(), entry->indexPortals, portals.size(), portalCount);
            ReportWarning(message.c_str());
            continue;
        }
        // As with renderers, a list longer than its entry stops at the entry's end: it must not
        // claim the next scene's portals.
        const size_t bound = std::min(portals.size(), size_t(entry->sizePortals));
        const size_t boundEnd = size_t(entry->indexPortals) + bound;
        if (table.size() < boundEnd)
            table.resize_initialized(boundEnd, 0);
        for (size_t k = 0; k < bound; ++k)
            table[size_t(entry->indexPortals) + k] = portals[k];
    }
    if (portalCount <= 0 || table.empty())
        return nullptr;

    uint32_t* bits = AllocateOcclusionPortalState(portalCount);
    if (bits == nullptr)
        return nullptr;
    for (int32_t i = 0; i < portalCount; ++i)
    {
        const int64_t slot = int64_t(GetOcclusionPortalUserIndex(data, i)) - rendererTotal;
        if (slot < 0 || slot >= int64_t(table.size()))
            continue;
        auto* portal = static_cast<OcclusionPortal*>(
            ResolveReferenceOfClass(table[size_t(slot)], OcclusionPortal::GetClassTypeRecord()));
        if (portal == nullptr)
            continue;
        portal->SetPortalIndex(i);
        const uint32_t bit = 1u << (uint32_t(i) % 32u);
        if (portal->IsEffectivelyOpen())
            bits[i / 32] |= bit;
        else
            bits[i / 32] &= ~bit;
    }
    return bits;
}

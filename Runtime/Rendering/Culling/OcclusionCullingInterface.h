#pragma once
// The occlusion back end as the renderer registry sees it: the loaded data of the active scene
// with the renderers its objects stand for, each object's user index, and the portal state. This
// build has no back end: the installed null one answers "no data", so every node is dynamic. A
// back end (and the occlusion data assets that feed it) installs its own object. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class OcclusionCullingInterface
{
public:
    constexpr OcclusionCullingInterface() = default;
    constexpr virtual ~OcclusionCullingInterface() = default;

    /// The loaded back-end data of the active scene's occlusion settings, or null when there is
    /// none (no settings, asset not loadable, empty or refused blob). On success
    /// `rendererInstanceIDs` holds one entry per renderer index of the data: the instance ID of the
    /// static renderer the loaded scenes put there, 1 (no object) where none did.
    virtual const void* LoadActiveSceneData(dynamic_array<int32_t>& rendererInstanceIDs)
    {
        (void)rendererInstanceIDs;
        return nullptr;
    }
    /// Number of objects in `data`; node i of the static scene belongs to object i.
    virtual int32_t GetObjectCount(const void* data) const
    {
        (void)data;
        return 0;
    }
    /// The object's user index: its renderer index, or the renderer count + its portal index.
    virtual int32_t GetObjectUserIndex(const void* data, int32_t objectIndex) const
    {
        (void)data;
        (void)objectIndex;
        return -1;
    }
    /// The portal state of `data` (allocated under "Culling"), or null when it has no portals.
    virtual void* CreatePortalState(const void* data)
    {
        (void)data;
        return nullptr;
    }
    virtual void SetPortalOpen(const void* data, void* portalState, int32_t portalIndex, bool open)
    {
        (void)data;
        (void)portalState;
        (void)portalIndex;
        (void)open;
    }
    /// Gives the portal index of every active occlusion portal back (-1) when the data goes.
    virtual void ForgetPortalIndices() {}
};

/// Installs the back end (kept, not copied); null restores the null one.
void SetOcclusionCullingInterface(OcclusionCullingInterface* backEnd);
/// The installed back end, or the null one.
OcclusionCullingInterface& GetOcclusionCullingInterface();

#pragma once
// Per-object light lists: for every render node of a view, the visible lights that affect it,
// most important first, so that forward rendering picks an object's lights without searching.
// Jobs over ranges of nodes (about 500 light-node pairs each, at most 16) fill their own lists;
// one combine step joins them into a flat array with a per-node offset table. Everything lives
// under "TempJobAlloc" for the frame.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class Matrix4x4f;
class RenderNodeQueue;
struct AABB;
struct JobFence;
struct SharedLightData;
struct VisibleLightList;

/// One light of a node's list: its index in the visible light list and its importance.
struct LightEntry
{
    int32_t lightIndex;
    float importance;
};

/// Offset word bit 31: some of the node's lights are of the fourth or fifth visible kind.
constexpr uint32_t kPerObjectLightsLateKindBit = 0x80000000u;
constexpr uint32_t kPerObjectLightsOffsetMask = 0x7FFFFFFFu;

/// The flat result: node n's lights are entries [offsets[n] & mask, offsets[n + 1] & mask); the last
/// offset is the total entry count.
struct PerObjectLightsOutput
{
    dynamic_array<LightEntry> entries{kMemTempJobAlloc};
    dynamic_array<uint32_t> offsets{kMemTempJobAlloc};
};

/// Decides on the calling (main) thread which nodes need lights, then schedules the jobs and their
/// combine step into `fence` (waited for first when set). Nothing with an empty queue or light
/// list. `lightingMode` is the view's rendering path: below 2 every node gets a list. The queue,
/// the lights and the output must outlive the fence.
void SchedulePerObjectLights(int32_t lightingMode, const RenderNodeQueue& queue, const VisibleLightList& lights,
    PerObjectLightsOutput& output, JobFence& fence);

/// True when the node's local box, taken through `nodeToWorld` into the light's space, lies
/// outside the spot light's frustum.
bool SpotLightMissesNode(const SharedLightData& light, const AABB& localBounds, const Matrix4x4f& nodeToWorld);

#pragma once
// The draws of one forward list: an item per usable forward pass of each object's sub-shader, its
// key telling the pass index and light-mode type, whether it is the object's first item, whether
// the object has two usable passes, whether it takes a grab and whether the object is lightmapped
// (or lit by a proxy volume), and the two orders the list is drawn in. The opaque order puts
// state changes last (sorting key, queue, first passes, static batches, coarse distance,
// lightmaps, shader, material, pass, then near to far); the transparent order draws far to near
// within each sorting key and queue, a node's slots in slot order. The sorts are not stable: items
// the orders find equal may come out either way. Sort distances are mended before sorting, NaN
// becoming the farthest, and the slots of a node are linked for the transparent order, so both
// orders are strict weak orders. Building on the main thread, sorting on any one thread.
#include <cstdint>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class MaterialSharedState;
class ShaderPass;
class SubShader;
struct RenderNode;
struct RenderObjectData;

enum ForwardRenderItemKeyBits : uint32_t
{
    kForwardItemPassIndexMask = 0xFFu,
    kForwardItemLightModeShift = 8,
    kForwardItemLightModeMask = 0xFFFFu << kForwardItemLightModeShift,
    kForwardItemFirstOfObject = 1u << 24,
    kForwardItemTwoPasses = 1u << 25,
    kForwardItemTakesGrab = 1u << 26,
    /// Lightmapped or lit through a proxy volume: never drawn instanced.
    kForwardItemLightmappedOrVolume = 1u << 27,
};

/// The object flags that choose the usable passes and the items' bits.
enum ForwardObjectFlags : uint8_t
{
    kForwardObjectLightmapped = 1u << 0,
    /// Drawn with a vertex-lit sub-shader.
    kForwardObjectVertexLit = 1u << 1,
    kForwardObjectProbeVolume = 1u << 2,
};

struct ForwardRenderItem
{
    const ShaderPass* pass = nullptr;
    /// Into the loop's copy of the object list.
    int32_t objectIndex = 0;
    uint32_t key = 0;

    int32_t GetPassIndex() const { return int32_t(key & kForwardItemPassIndexMask); }
    int32_t GetLightMode() const { return int32_t((key & kForwardItemLightModeMask) >> kForwardItemLightModeShift); }
};

/// Whether a pass of light-mode type `passType` draws in a forward list: in a vertex-lit
/// sub-shader "ALWAYS", "VERTEX" unlightmapped, "VERTEXLM" or "VERTEXLMRGBM" lightmapped by the
/// device's encoding; otherwise "ALWAYS", "FORWARDBASE" and, with additional per-pixel lights,
/// "FORWARDADD". A type the material disables never draws.
bool IsForwardPassUsable(int32_t passType, bool lightmapped, bool rgbmVertexLightmaps, bool vertexLit,
    bool hasAdditionalPixelLights, const MaterialSharedState* state);

/// What the usability tests of one object depend on besides its passes.
struct ForwardPassFilter
{
    uint8_t objectFlags = 0;
    bool hasAdditionalPixelLights = false;
    bool rgbmVertexLightmaps = false;
    bool softVegetation = false;
    const MaterialSharedState* state = nullptr;
};

/// Appends the items of object `objectIndex` drawn with `passes`; returns whether one takes a grab.
bool AppendForwardObjectItems(const SubShader& passes, int32_t objectIndex, const ForwardPassFilter& filter,
    dynamic_array<ForwardRenderItem>& items);

/// What the orders read of an object and its node, side by side so that a sort touches one small
/// record per object. Distances are mended: NaN is the farthest.
struct ForwardSortRecord
{
    uint32_t sortingKey;
    int32_t renderQueue;
    uint32_t materialKey;
    uint32_t staticBatchKey;
    float sortDistance;
    uint32_t sortingGroupID;
    uint32_t nodeIndex;
    /// The node's static and realtime lightmap indices as one word (static in the low half).
    uint32_t lightmaps;
    int32_t shaderID;
    int32_t meshID;
    uint16_t materialSlot;
    uint16_t firstSubMesh;
    uint16_t intermediateOrder;
    uint8_t staticBatched;
    /// The transparent order's link between the slots of one node (LinkForwardSlotRecords): the
    /// earlier slot of the node, in the same place of the order up to the state steps, whose latest
    /// item is the latest in the state order of all those slots (-1 for none), and that item's key.
    int32_t slotLeader;
    uint32_t slotLeaderKey;
};

/// The sign and upper exponent bits of a sort distance: a coarse near-to-far bucket, each twice
/// as deep as the one before it.
uint32_t SortDistanceBucket(float distance);

/// What the orders read besides the items.
struct ForwardSortContext
{
    const ForwardSortRecord* records = nullptr;
    /// Opaque items sort by the top byte of their sort distance before their state.
    bool distanceBuckets = false;
};

/// One record per object, from the object and its node; a NaN sort distance becomes the farthest
/// value, so that the orders compare every pair. The slots are not linked.
void MakeForwardSortRecords(const RenderObjectData* objects, uint32_t count, const RenderNode* nodes,
    dynamic_array<ForwardSortRecord>& records);
/// Links the slots of each node for the transparent order, from the objects' `items` (any order):
/// a node draws its slots in slot order, and another node's item compares with a slot as the
/// latest of the slots up to it does, so that the two rules form no cycle. `scratch` is reused.
/// Without it, slots of one node whose materials sort against their slot order, with another
/// node's item between them, could go first one over another in a circle.
void LinkForwardSlotRecords(const ForwardSortContext& context, ForwardSortRecord* records, uint32_t count,
    const ForwardRenderItem* items, uint32_t itemCount, dynamic_array<uint32_t>& scratch);

bool CompareOpaqueItems(const ForwardSortContext& context, const ForwardRenderItem& a, const ForwardRenderItem& b);
bool CompareTransparentItems(const ForwardSortContext& context, const ForwardRenderItem& a, const ForwardRenderItem& b);

/// An opaque item with its place in the order as six words compared in turn.
struct ForwardOpaqueSortKey
{
    uint64_t words[6];
    ForwardRenderItem item;
};

/// From this many opaque items on, their keys may go through radix passes instead of a comparison
/// sort (when few of the keys' digits differ, or the keys outgrow the caches); below it the
/// passes' fixed costs lose.
constexpr size_t kForwardOpaqueRadixMinimum = 512;
/// The keys an opaque sort of `count` items wants reserved: the radix passes move them between
/// two halves.
size_t ForwardOpaqueSortKeyCapacity(size_t count);

/// Sorts `items` in the order of the list (unstable). The opaque order sorts keys made in `keys`
/// when its capacity holds `count` (it is never grown here), with radix passes when it holds
/// ForwardOpaqueSortKeyCapacity(count); otherwise the records are compared directly, which gives
/// the same order.
void SortForwardRenderItems(const ForwardSortContext& context, bool opaque, ForwardRenderItem* items, uint32_t count,
    dynamic_array<ForwardOpaqueSortKey>* keys = nullptr);

/// The sort of one list as a job: the record must stay alive and unchanged until `fence` is synced.
struct ForwardSortJob
{
    ForwardSortContext context;
    bool opaque = true;
    ForwardRenderItem* items = nullptr;
    uint32_t count = 0;
    /// The opaque sort's reused keys; may be null.
    dynamic_array<ForwardOpaqueSortKey>* keys = nullptr;
};
/// Schedules the sort on the job system (runs it at once without one).
void ScheduleForwardSort(JobFence& fence, ForwardSortJob& job);

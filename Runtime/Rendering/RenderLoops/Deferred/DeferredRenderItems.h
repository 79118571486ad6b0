#pragma once
// The opaque items of a camera on the deferred shading path before its G-buffer pass: their draw
// order (state first, then near to far where the camera asks for it) and their preparation, which
// hands back to the forward loop what the G-buffer cannot hold (items without a deferred
// sub-shader, baked objects under a subtractive main light, lightmapped objects when there is no
// fifth target for their shadow mask), marks what lies inside the shadow distance, gathers the
// shadow receivers' bounds and gives the layers used by G-buffer objects and left unlit by some
// light their stencil slots. The sort and the preparation run on jobs, one after the other, and
// write only what they are given.
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/RenderLoops/Deferred/LightLayerMap.h"

struct RenderNode;
struct RenderObjectData;

/// What the draw order compares beside the items.
struct DeferredSortState
{
    /// Coarse distance buckets before the state keys.
    bool coarseDistance = false;
    const RenderNode* nodes = nullptr;
};

/// Whether `a` draws before `b`: the smaller sorting key, then the smaller queue, then static
/// batches first (by batch key, batch id, first sub-mesh); other items by coarse distance (when
/// asked), lightmap pair, batch key, the larger secondary key, then the nearer. A strict weak
/// ordering over finite distances.
bool CompareDeferredRenderItems(const DeferredSortState& state, const RenderObjectData& a, const RenderObjectData& b);
/// Sorts in place in CompareDeferredRenderItems' order. Not stable.
void SortDeferredRenderItems(RenderObjectData* items, size_t count, const DeferredSortState& state);

/// Bits of an item's preparation flags.
constexpr uint8_t kDeferredItemInShadowDistance = 1u << 0;
constexpr uint8_t kDeferredItemForward = 1u << 1;

/// Shadow-mask modes: none, a fifth G-buffer target, lightmapped items drawn forward.
constexpr int32_t kDeferredShadowMaskNone = 0;
constexpr int32_t kDeferredShadowMaskTarget = 1;
constexpr int32_t kDeferredShadowMaskForward = 2;

/// What the preparation reads besides the items.
struct DeferredPreparationInput
{
    const RenderNode* nodes = nullptr;
    /// The third row of the camera's view matrix: a point's depth along the view is its dot product.
    Vector3f viewAxis = Vector3f(0.0f, 0.0f, 0.0f);
    float shadowDistance = 0.0f;
    /// The light-probe context's availability: probes, proxy volumes.
    bool probesAvailable = false;
    bool proxyVolumesAvailable = false;
    int32_t shadowMaskMode = kDeferredShadowMaskNone;
    /// The main light is mixed: baked objects take their real-time light forward.
    bool subtractiveMainLight = false;
    uint32_t layerExclusionMask = 0;
};

/// What the preparation writes.
struct DeferredPreparedItems
{
    explicit DeferredPreparedItems(MemLabelIdentifier label) : flags(label) {}

    /// One kDeferredItem* byte per item.
    dynamic_array<uint8_t> flags;
    /// The shadow receivers' world bounds (inside the shadow distance); empty without any.
    MinMaxAABB receiverBounds;
    /// An item handed to the forward loop receives shadows.
    bool forwardReceiver = false;
    /// The layers of the G-buffer items that some light leaves unlit.
    LightLayerMap layers;
};

/// The deferred sub-shader an item draws with: its own when chosen, else its shader's; -1 for none.
int32_t ResolveDeferredSubShader(const RenderObjectData& item);
/// Walks the sorted items: stores each one's resolved sub-shader, appends those the G-buffer
/// cannot hold to `forward` (in order) and fills `out`.
void PrepareGBufferItems(const DeferredPreparationInput& input, RenderObjectData* items, size_t count,
    dynamic_array<RenderObjectData>& forward, DeferredPreparedItems& out);

/// Whether the node's baked data is a lightmap (0xFFFE counts as none).
bool DeferredNodeHasLightmap(const RenderNode& node);
/// The stencil value a G-buffer object writes: 128, 64 for an object without lightmap and probes,
/// 32 beyond the shadow distance, its layer's slot bit, and the device's `reservedBits`.
uint8_t GBufferStencilReference(const RenderNode& node, bool usesProbes, bool inShadowDistance, const LightLayerMap& layers,
    uint8_t reservedBits);

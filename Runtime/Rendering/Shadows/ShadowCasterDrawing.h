#pragma once
// Drawing a light's casters into the shadow-map face, spot pass or cascade the main thread has set
// up (target, viewport, matrices and built-ins in place): the visible sub-meshes sorted by a 64-bit
// key so that equal materials and two-sidedness run together, nearer casters first within them,
// and drawn through a render batcher with each material's shadow-caster pass under a fixed depth
// bias, with culling off for two-sided casters and no normal bias for the strip renderers. Each
// call runs on the thread of the device it draws with, reads the record and the nodes only, and
// leaves that device's state as it found it.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class GlobalShaderState;
class Matrix4x4f;
struct RenderJobContext;
struct RenderNode;
struct ShadowCasterEntry;
struct ShadowCasterPart;

/// One sub-mesh to draw: its key and where it comes from.
struct ShadowCasterSortItem
{
    uint64_t m_Key;
    int32_t m_PartIndex;
    int32_t m_EntryIndex;
};

/// The depth bias every caster draws with (constant, slope).
constexpr float kShadowCasterDepthBias = 1.0f;
constexpr float kShadowCasterSlopeBias = 1.0f;
/// Key bit 63: the caster is two-sided.
constexpr uint64_t kShadowCasterKeyTwoSided = uint64_t(1) << 63;
/// Key bits 40-63 say what a draw is applied with; equal values may share a batch.
constexpr uint32_t kShadowCasterKeyStateShift = 40;

/// The key: bits 0-15 the camera depth of the caster's bounds centre (z / w under `worldToClip`,
/// clamped to 0..1, times 16383), or the node's first sub-set when it has a sub-set count; 16-23
/// the entry's sub-set index (0 with a sub-set count); 24-39 the node's sub-set group (its mesh
/// batch id); 40-62 the material's batching identifier; 63 two-sided.
uint64_t CalculateShadowCasterSortKey(const RenderNode& node, const ShadowCasterPart& part,
    const ShadowCasterEntry& entry, const Matrix4x4f& worldToClip);
/// Ascending by key as unsigned integers; the order of equal keys is unspecified.
void SortShadowCasterItems(ShadowCasterSortItem* items, size_t count);

/// Draws the casters visible in cascade `cascadeIndex` (0 for spot and point lights): those whose
/// cascade mask has its bit, or with `partVisibility` those whose byte there has it. Each of
/// `parts` indexes `entries` and the nodes. The calling thread's device.
void DrawShadowCasters(int32_t cascadeIndex, const Matrix4x4f& worldToClip, GlobalShaderState& context,
    const dynamic_array<ShadowCasterPart>& parts, const dynamic_array<ShadowCasterEntry>& entries,
    const RenderNode* nodes, bool allowDynamicBatching, const uint8_t* partVisibility = nullptr);

/// Draws `count` sorted casters through a batcher on the calling thread's device, leaving its cull
/// mode unforced afterwards. With `shadowBias` under the render loops' depth bias and without
/// normal bias for the strip renderers; without, under whatever biases the caller set.
void DrawSortedShadowCasters(const ShadowCasterSortItem* items, size_t count, GlobalShaderState& context,
    const dynamic_array<ShadowCasterPart>& parts, const dynamic_array<ShadowCasterEntry>& entries, const RenderNode* nodes,
    bool allowDynamicBatching, bool shadowBias);

/// The render job function: `context` is a ShadowCasterRenderJob, `userData` its ShadowMapData.
/// A point light's job draws the casters inside its face's side planes; a directional light's the
/// casters of its cascade (the job's group); a spot light's all of them. Restores the device's
/// wireframe mode.
void RenderShadowCasterJob(RenderJobContext* context, void* userData);

/*
 * Draws the casters of one cascade, cube face or spot light into the bound shadow map in as few
 * batches as their state allows. RenderShadowCasterJob picks the group and, for a point light,
 * tests each part against the face. DrawShadowCasters then gives each visible entry a key, sorts,
 * and hands the list to DrawSortedShadowCasters, which opens a new batch where the state changes.
 * The key links these steps: sorting brings equal state together, and the draw loop reads the same
 * state bits back. Wireframe, matrices, depth bias and culling belong to the shared device and are
 * reset after drawing.
 */
#include "Runtime/Rendering/Shadows/ShadowCasterDrawing.h"

#include <algorithm>
#include <cmath>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Lighting/PerObject/LodFadeState.h"
#include "Runtime/Rendering/Lighting/PerObject/WorldTransformSign.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/RenderLoops/RenderBatcher.h"
#include "Runtime/Rendering/Shaders/Passes/PassInstancing.h"
#include "Runtime/Rendering/Shadows/ShadowCasterRenderJob.h"
#include "Runtime/Rendering/Shadows/ShadowMapData.h"

namespace
{
/// "quelt_LightShadowBias" in the device's built-in vectors.
constexpr int32_t kShadowCasterLightShadowBias = 52;
/// Scratch that stays on the stack below this size.
constexpr size_t kShadowCasterStackBytes = 2000;
// With 16-byte items this is 2000 / 16 - 1 = 124 entries before the scratch moves to temporary
// memory.
constexpr size_t kShadowCasterStackItems = kShadowCasterStackBytes / sizeof(ShadowCasterSortItem) - 1;
/// The node's shadow-casting mode that draws both faces.
constexpr uint32_t kShadowCastingTwoSided = 2;
/// The culling mode that draws both faces, and no forced mode.
constexpr int32_t kShadowCasterCullOff = 0;
// Not 0, because 0 is a real culling mode that forces both faces.
constexpr int32_t kShadowCasterCullNotForced = -1;

/// Lines, trails and particles have no normals the bias could push along.
bool DrawsWithoutNormalBias(const RenderNode& node)
{
    const uint32_t type = node.GetRendererType();
    // An inclusive range test, so it depends on the order of the enum: a renderer type added
    // between the two ends loses its normal bias too.
    return type >= kRendererTypeLegacyParticle && type <= kRendererTypeParticleSystem;
}

/// An array of `count` T: the caller's stack buffer when it is large enough, else temporary memory.
template<typename T>
class ShadowScratch
{
public:
    ShadowScratch(T* stack, size_t stackCount, size_t count)
    {
        if (count <= stackCount)
        {
            m_Data = stack;
            return;
        }
        // If this yields null, Get() returns null, and callers must test it before use.
        m_Heap = static_cast<T*>(AllocateMemory(sizeof(T) * count, alignof(T), kMemTempAlloc));
        m_Data = m_Heap;
    }
    // m_Heap stays null while the stack buffer is in use, so the caller's buffer is never passed
    // to FreeMemory.
    ~ShadowScratch() { FreeMemory(m_Heap, kMemTempAlloc); }
    // A copy would free the same heap block twice.
    ShadowScratch(const ShadowScratch&) = delete;
    ShadowScratch& operator=(const ShadowScratch&) = delete;
    T* Get() const { return m_Data; }

private:
    T* m_Data = nullptr;
    T* m_Heap = nullptr;
};
} // namespace

// The low 16 bits hold depth or the static batch position, the next 8 the subset, the next 16 the
// mesh batch, and the material starts at the state shift. Higher bits weigh more in the sort, so
// casters group by material first and depth only breaks ties among otherwise equal keys.
uint64_t CalculateShadowCasterSortKey(const RenderNode& node, const ShadowCasterPart& part,
    const ShadowCasterEntry& entry, const Matrix4x4f& worldToClip)
{
    uint64_t depthBits = 0;
    uint64_t subsetBits = 0;
    if (node.m_RendererData.m_StaticBatchSubMeshCount != 0)
    {
        // A statically batched node keeps its sub-sets in their own order.
        depthBits = node.m_RendererData.m_StaticBatchFirstSubMesh;
    }
    else
    {
        // A part without bounds is sorted as if it stood at the world origin.
        const Vector3f centre = part.m_WorldBounds != nullptr ? part.m_WorldBounds->m_Center : Vector3f(0.0f, 0.0f, 0.0f);
        // Only the z and w rows are multiplied out, since the key needs depth and not a screen
        // position.
        const float w = worldToClip.Get(3, 0) * centre.x + worldToClip.Get(3, 1) * centre.y +
            worldToClip.Get(3, 2) * centre.z + worldToClip.Get(3, 3);
        const float z = worldToClip.Get(2, 0) * centre.x + worldToClip.Get(2, 1) * centre.y +
            worldToClip.Get(2, 2) * centre.z + worldToClip.Get(2, 3);
        float depth = w != 0.0f ? z / w : 0.0f;
        // A NaN depth (a caster at the camera's plane) sorts as the nearest.
        depth = std::isnan(depth) ? 0.0f : std::clamp(depth, 0.0f, 1.0f);
        // Quantizes to 14 bits: a depth of 0.5 gives 8191 and 1.0 gives 16383, so the value fits
        // its 16-bit field.
        depthBits = static_cast<uint64_t>(depth * 16383.0f);
        // Subset 256 wraps to 0 here. That affects the order alone, because drawing takes the full
        // index from the entry.
        subsetBits = static_cast<uint32_t>(entry.m_SubsetIndex) & 0xFFu;
    }
    const uint64_t groupBits = node.m_MeshBatchID & 0xFFFFu;
    // An entry without a material still gets a key; the draw loop skips it later.
    const uint64_t materialBits = entry.m_Material != nullptr ? (entry.m_Material->GetShadowCasterKey() & 0x7FFFFFu) : 0;
    const uint64_t twoSided =
        node.m_RendererData.GetShadowCastingMode() == kShadowCastingTwoSided ? kShadowCasterKeyTwoSided : 0;
    // Depth 8191, subset 2 and mesh batch 5 give 0x5021FFF below the material bits. Each field is
    // masked so that it cannot spill into its neighbour.
    return (depthBits & 0xFFFFu) | subsetBits << 16 | groupBits << 24 | materialBits << kShadowCasterKeyStateShift |
        twoSided;
}

// Ascending by key. std::sort is not stable, so items with equal keys come out in no promised
// order.
void SortShadowCasterItems(ShadowCasterSortItem* items, size_t count)
{
    if (items == nullptr || count < 2)
        return;
    std::sort(items, items + count,
        [](const ShadowCasterSortItem& a, const ShadowCasterSortItem& b) { return a.m_Key < b.m_Key; });
}

void DrawShadowCasters(int32_t cascadeIndex, const Matrix4x4f& worldToClip, GlobalShaderState& context,
    const dynamic_array<ShadowCasterPart>& parts, const dynamic_array<ShadowCasterEntry>& entries,
    const RenderNode* nodes, bool allowDynamicBatching, const uint8_t* partVisibility)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || nodes == nullptr || entries.empty())
        return;
    // Saved because drawing may change both matrices; the returns before the draw call have not
    // touched them.
    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedWorld = device->GetWorldMatrix();

    ShadowCasterSortItem stackItems[kShadowCasterStackItems];
    ShadowScratch<ShadowCasterSortItem> scratch(stackItems, kShadowCasterStackItems, entries.size());
    ShadowCasterSortItem* items = scratch.Get();
    if (items == nullptr)
        return;
    // The clamp keeps the shift within 32 bits. Cascade 2 tests bit 4.
    const uint32_t cascadeBit = 1u << std::clamp(cascadeIndex, 0, 31);
    size_t count = 0;
    for (size_t p = 0; p < parts.size(); ++p)
    {
        const ShadowCasterPart& part = parts[p];
        // A given partVisibility replaces the part's own cascade mask and is tested with the same
        // bit, so its bytes must be written for the cascade index passed in.
        const bool visible = partVisibility != nullptr ? (partVisibility[p] & cascadeBit) != 0 : (part.m_CascadeMask & cascadeBit) != 0;
        if (!visible)
            continue;
        const RenderNode& node = nodes[part.m_NodeIndex];
        const uint64_t end = std::min<uint64_t>(part.m_EndEntry, entries.size());
        // `items` has room for entries.size() items. The count test keeps writes inside it even if
        // the ranges of several parts overlap.
        for (uint64_t e = part.m_FirstEntry; e < end && count < entries.size(); ++e)
            items[count++] = ShadowCasterSortItem {CalculateShadowCasterSortKey(node, part, entries[e], worldToClip),
                static_cast<int32_t>(p), static_cast<int32_t>(e)};
    }
    SortShadowCasterItems(items, count);
    // Counts what was gathered, including entries the draw loop then skips for want of a material
    // or pass.
    device->GetFrameStats().GetCounters().m_ShadowCasters += static_cast<int32_t>(count);
    if (count == 0)
        return;
    DrawSortedShadowCasters(items, count, context, parts, entries, nodes, allowDynamicBatching, true);
    device->SetViewMatrix(savedView);
    device->SetWorldMatrix(savedWorld);
}

// Expects the items sorted by key, but for batching only: each item is compared with the one drawn
// before it, so an unsorted list just breaks into more batches. With `shadowBias` off the bias
// values are left alone.
void DrawSortedShadowCasters(const ShadowCasterSortItem* items, size_t count, GlobalShaderState& context,
    const dynamic_array<ShadowCasterPart>& parts, const dynamic_array<ShadowCasterEntry>& entries, const RenderNode* nodes,
    bool allowDynamicBatching, bool shadowBias)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || nodes == nullptr || items == nullptr || count == 0)
        return;
    if (shadowBias)
        device->SetGlobalDepthBias(kShadowCasterDepthBias, kShadowCasterSlopeBias);
    BuiltinShaderParamValues& builtins = device->GetBuiltinParamValues();
    SetLodFadeDirect(builtins, context, 0.0f);
    RenderBatcher batcher(nodes, allowDynamicBatching, true, context.AreGraphicsJobsEnabled());
    // Read before the loop changes it, since this copy is also what gets restored at the end.
    const Vector4f withNormalBias = builtins.GetVectorParam(kShadowCasterLightShadowBias);
    const Vector4f withoutNormalBias(withNormalBias.x, withNormalBias.y, 0.0f, withNormalBias.w);
    LodFadeState lodFade;
    lodFade.Init(batcher);

    // The first item always opens a batch: the previous material and pass are null, and entries
    // with a null one are skipped.
    uint64_t previousState = ~uint64_t(0);
    const MaterialSharedState* previousMaterial = nullptr;
    const ShaderPass* previousPass = nullptr;
    int32_t previousSign = 0;
    bool previousOddNegative = false;
    bool noNormalBiasApplied = false;
    int32_t cullMode = kShadowCasterCullNotForced;
    uint32_t batchRenderFlags = 0;
    uint32_t batchPropertyHash = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const ShadowCasterSortItem& item = items[i];
        if (item.m_PartIndex < 0 || static_cast<size_t>(item.m_PartIndex) >= parts.size() || item.m_EntryIndex < 0 ||
            static_cast<size_t>(item.m_EntryIndex) >= entries.size())
            continue;
        const ShadowCasterPart& part = parts[static_cast<size_t>(item.m_PartIndex)];
        const ShadowCasterEntry& entry = entries[static_cast<size_t>(item.m_EntryIndex)];
        const RenderNode& node = nodes[part.m_NodeIndex];
        if (entry.m_Material == nullptr || entry.m_Pass == nullptr)
            continue;
        // The render loops' shadows draw the strip renderers without normal bias; a pipeline's
        // scripts set their biases themselves.
        const bool noNormalBias = shadowBias && DrawsWithoutNormalBias(node);
        const bool biasChanged = noNormalBias != noNormalBiasApplied;
        lodFade.Set(node.m_LODFade);
        const int32_t sign = GetLodFadeSignClass(node.m_LODFade);
        const bool oddNegative = (node.GetTransformType() & kTransformTypeOddNegativeScale) != 0;
        // Shifting drops depth, subset and mesh batch, so different meshes with the same material
        // can share a batch.
        const uint64_t state = item.m_Key >> kShadowCasterKeyStateShift;

        // The key's state bits decide; equal bits of two materials whose identifiers collide, a
        // mirrored caster or another fade still start a batch of their own.
        const bool sameState = state == previousState && entry.m_Material == previousMaterial && entry.m_Pass == previousPass;
        if (sameState && sign == previousSign && !biasChanged && oddNegative == previousOddNegative)
        {
            const uint32_t renderFlags = node.m_DrawFlags & (kRenderBatcherMayInstance | kRenderBatcherProceduralInstancing);
            const bool instanced = (batcher.GetStateFlags() & kRenderBatcherStateInstanced) != 0;
            // Differing instancing flags matter only while the batcher is in an instanced run.
            const bool sameLayout = !instanced || renderFlags == batchRenderFlags;
            // Equal property hashes always fit. Different ones, say 7 and 9, fit only in an
            // instanced run whose block can vary per instance, and then only if the node has no
            // layout hash or the run's own.
            const bool blockFits = node.m_CustomPropertiesHash == batchPropertyHash ||
                (instanced && batcher.IsRunBlockInstanceable() &&
                    (node.m_CustomPropertiesLayoutHash == 0 || node.m_CustomPropertiesLayoutHash == batcher.GetRunInstancingHash()));
            if (sameLayout && blockFits)
            {
                batcher.Add(part.m_NodeIndex, static_cast<uint32_t>(entry.m_SubsetIndex));
                continue;
            }
        }
        // Must come before any state below changes, or the nodes already collected would be drawn
        // with the next batch's bias, fade and culling.
        batcher.Flush();
        if (biasChanged)
        {
            builtins.GetWritableVectorParam(kShadowCasterLightShadowBias) = noNormalBias ? withoutNormalBias : withNormalBias;
            // The vector was written through a reference, so the change has to be flagged
            // separately.
            builtins.SetDirty();
            noNormalBiasApplied = noNormalBias;
        }
        SetLodFadeKeywords(context, sign);
        SetWorldTransformSign(builtins, oddNegative);
        const int32_t wantedCull =
            node.m_RendererData.GetShadowCastingMode() == kShadowCastingTwoSided ? kShadowCasterCullOff : kShadowCasterCullNotForced;
        // Tracks the forced mode so that the device is called only when it changes.
        if (wantedCull != cullMode)
        {
            device->SetForceCullMode(wantedCull);
            cullMode = wantedCull;
        }
        // The keywords set above take effect through the pass: it is applied again for every batch.
        batcher.ApplyShaderPass(context, *entry.m_Material, entry.m_Shader, entry.m_Pass, entry.m_PassIndex,
            node.m_DrawFlags, false);
        previousState = state;
        previousMaterial = entry.m_Material;
        previousPass = entry.m_Pass;
        previousSign = sign;
        previousOddNegative = oddNegative;
        // Describes the node that opened the batch. Nodes added later do not update it, so each
        // one is compared with the first.
        batchRenderFlags = node.m_DrawFlags & (kRenderBatcherMayInstance | kRenderBatcherProceduralInstancing);
        batchPropertyHash = node.m_CustomPropertiesHash;
        batcher.Add(part.m_NodeIndex, static_cast<uint32_t>(entry.m_SubsetIndex));
    }
    // The loop flushes only when a new batch starts, so the last one is drawn here, while its
    // state is still set.
    batcher.Flush();

    // Goes back to zero, not to a saved value, so a caller's own global bias does not survive this
    // call.
    if (shadowBias)
        device->SetGlobalDepthBias(0.0f, 0.0f);
    device->SetForceCullMode(kShadowCasterCullNotForced);
    if (noNormalBiasApplied)
    {
        builtins.GetWritableVectorParam(kShadowCasterLightShadowBias) = withNormalBias;
        builtins.SetDirty();
    }
    // The keyword lives in the shared context, where later draws would otherwise inherit it.
    context.GetKeywords().Disable(GetInstancingKeywordIndex());
}

void RenderShadowCasterJob(RenderJobContext* context, void* userData)
{
    // Unchecked casts: the job must be scheduled with a ShadowCasterRenderJob as its context and a
    // ShadowMapData as its user data.
    ShadowCasterRenderJob& job = static_cast<ShadowCasterRenderJob&>(*context);
    const ShadowMapData& data = *static_cast<const ShadowMapData*>(userData);
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const bool wireframe = device->GetWireframe();
    // The shadow map needs filled triangles even while the view is drawn as wireframe.
    device->SetWireframe(false);
    const RenderNode* nodes = data.m_CasterQueue.GetNodes();
    // The camera's matrix, not the light's. DrawShadowCasters uses it for the sort depth alone, so
    // it has no say in which casters are drawn.
    const Matrix4x4f& worldToClip = data.m_CameraParameters.m_WorldToClip;
    if (data.m_LightType == kLightPoint)
    {
        // The group index is a cube face for a point light and a cascade for a directional one.
        const int32_t face = std::clamp(job.m_GroupIndex, 0, kShadowMapCubeFaces - 1);
        Plane planes[kFrustumPlaneCount];
        // Projection times view gives planes in world space, so the parts' world bounds are tested
        // without a transform.
        ExtractProjectionPlanes(data.m_FaceProjection[face] * data.m_FaceView[face], planes);
        uint8_t stackVisibility[kShadowCasterStackBytes - 1];
        ShadowScratch<uint8_t> visibility(stackVisibility, sizeof(stackVisibility), job.m_Parts.size());
        if (visibility.Get() != nullptr)
        {
            // Only the side planes: a caster behind the near plane or past the range still throws
            // its shadow into the face.
            for (size_t p = 0; p < job.m_Parts.size(); ++p)
            {
                const AABB* bounds = job.m_Parts[p].m_WorldBounds;
                // A part without bounds cannot be tested and is kept. The value 1 is bit 0, which
                // matches the cascade index 0 passed below.
                visibility.Get()[p] = bounds == nullptr || IntersectAABBPlanes(*bounds, planes, 4) ? 1 : 0;
            }
            DrawShadowCasters(0, worldToClip, job.m_PassContext, job.m_Parts, data.m_Entries, nodes,
                job.m_AllowDynamicBatching, visibility.Get());
        }
    }
    else
    {
        // Lights that are neither point nor directional have a single group, so their parts must
        // carry bit 0 in the cascade mask to be drawn.
        const int32_t cascade = data.m_LightType == kLightDirectional ? job.m_GroupIndex : 0;
        DrawShadowCasters(cascade, worldToClip, job.m_PassContext, job.m_Parts, data.m_Entries, nodes,
            job.m_AllowDynamicBatching);
    }
    device->SetWireframe(wireframe);
}

#include "Runtime/Rendering/RenderLoops/ForwardRenderItems.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectData.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/PassTypes.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"

namespace
{
/// The sign and upper exponent bits of a distance: a coarse near-to-far bucket.
uint32_t DistanceBucket(float distance)
{
    uint32_t bits;
    std::memcpy(&bits, &distance, sizeof(bits));
    return bits >> 24;
}

uint32_t LightmapIndices(const RenderNode& node)
{
    return uint32_t(node.m_RendererData.m_LightmapIndex[0]) | (uint32_t(node.m_RendererData.m_LightmapIndex[1]) << 16);
}

int32_t ShaderID(const RenderObjectData& object)
{
    return object.shader != nullptr ? object.shader->GetInstanceID() : 0;
}

bool IsStaticBatched(const RenderNode& node)
{
    return node.m_RendererData.m_StaticBatchSubMeshCount != 0;
}

/// The static-batch steps of both orders: batched nodes first; two batched ones by material key,
/// mesh and first sub-mesh. -1 a first, 1 b first, 0 undecided (neither batched, or both equal).
int32_t CompareStaticBatches(const RenderObjectData& oa, const RenderObjectData& ob, const RenderNode& na,
    const RenderNode& nb, bool& bothBatched)
{
    const bool sa = IsStaticBatched(na);
    const bool sb = IsStaticBatched(nb);
    bothBatched = sa && sb;
    if (sa != sb)
        return sa ? -1 : 1;
    if (!bothBatched)
        return 0;
    if (oa.materialKey != ob.materialKey)
        return oa.materialKey < ob.materialKey ? -1 : 1;
    if (na.m_MeshBatchID != nb.m_MeshBatchID)
        return int32_t(na.m_MeshBatchID) < int32_t(nb.m_MeshBatchID) ? -1 : 1;
    if (na.m_RendererData.m_StaticBatchFirstSubMesh != nb.m_RendererData.m_StaticBatchFirstSubMesh)
        return na.m_RendererData.m_StaticBatchFirstSubMesh < nb.m_RendererData.m_StaticBatchFirstSubMesh ? -1 : 1;
    return 0;
}

/// The state steps both orders end with: lightmaps, shader, material, pass.
int32_t CompareState(const RenderObjectData& oa, const RenderObjectData& ob, const RenderNode& na, const RenderNode& nb,
    const ForwardRenderItem& a, const ForwardRenderItem& b)
{
    const uint32_t la = LightmapIndices(na);
    const uint32_t lb = LightmapIndices(nb);
    if (la != lb)
        return la < lb ? -1 : 1;
    if (oa.shader != ob.shader)
    {
        const int32_t ia = ShaderID(oa);
        const int32_t ib = ShaderID(ob);
        if (ia != ib)
            return ia < ib ? -1 : 1;
    }
    if (oa.materialKey != ob.materialKey)
        return oa.materialKey < ob.materialKey ? -1 : 1;
    if (a.GetPassIndex() != b.GetPassIndex())
        return a.GetPassIndex() < b.GetPassIndex() ? -1 : 1;
    return 0;
}

void RunForwardSortJob(void* userData)
{
    ForwardSortJob& job = *static_cast<ForwardSortJob*>(userData);
    SortForwardRenderItems(job.context, job.opaque, job.items, job.count);
}
} // namespace

bool IsForwardPassUsable(int32_t passType, bool lightmapped, bool rgbmVertexLightmaps, bool vertexLit,
    bool hasAdditionalPixelLights, const MaterialSharedState* state)
{
    bool usable = false;
    if (vertexLit)
    {
        switch (passType)
        {
        case kPassTypeAlways: usable = true; break;
        case kPassTypeVertex: usable = !lightmapped; break;
        case kPassTypeVertexLM: usable = lightmapped && !rgbmVertexLightmaps; break;
        case kPassTypeVertexLMRGBM: usable = lightmapped && rgbmVertexLightmaps; break;
        default: break;
        }
    }
    else
    {
        usable = passType == kPassTypeAlways || passType == kPassTypeForwardBase ||
            (passType == kPassTypeForwardAdd && hasAdditionalPixelLights);
    }
    if (usable && state != nullptr && !state->GetDisabledPasses().empty())
        usable = !state->IsPassDisabled(GetShaderPassTypeTagID(passType));
    return usable;
}

bool AppendForwardObjectItems(const SubShader& passes, int32_t objectIndex, const ForwardPassFilter& filter,
    dynamic_array<ForwardRenderItem>& items)
{
    const bool lightmapped = (filter.objectFlags & kForwardObjectLightmapped) != 0;
    const bool vertexLit = (filter.objectFlags & kForwardObjectVertexLit) != 0;
    const auto usable = [&](const ShaderPass& pass) {
        if ((pass.GetPassFlags() & kShaderPassFlagSoftVegetation) != 0 && !filter.softVegetation)
            return false;
        return IsForwardPassUsable(pass.GetPassType(), lightmapped, filter.rgbmVertexLightmaps, vertexLit,
            filter.hasAdditionalPixelLights, filter.state);
    };
    const int32_t passCount = std::min(passes.GetPassCount(), int32_t(kForwardItemPassIndexMask) + 1);
    // Two usable passes are enough to know the object draws more than once.
    int32_t found = 0;
    for (int32_t j = 0; j < passCount && found < 2; ++j)
        found += usable(*passes.GetPass(j)) ? 1 : 0;
    uint32_t common = found >= 2 ? uint32_t(kForwardItemTwoPasses) : 0u;
    if ((filter.objectFlags & (kForwardObjectLightmapped | kForwardObjectProbeVolume)) != 0)
        common |= kForwardItemLightmappedOrVolume;
    bool grab = false;
    bool first = true;
    for (int32_t j = 0; j < passCount; ++j)
    {
        const ShaderPass& pass = *passes.GetPass(j);
        if (!usable(pass))
            continue;
        uint32_t key = common | uint32_t(j) | (uint32_t(pass.GetPassType()) << kForwardItemLightModeShift);
        if (pass.GetKind() == kShaderPassGrab)
        {
            key |= kForwardItemTakesGrab;
            grab = true;
        }
        if (first)
            key |= kForwardItemFirstOfObject;
        first = false;
        items.push_back(ForwardRenderItem {&pass, objectIndex, key});
    }
    return grab;
}

bool CompareOpaqueItems(const ForwardSortContext& context, const ForwardRenderItem& a, const ForwardRenderItem& b)
{
    const RenderObjectData& oa = context.objects[a.objectIndex];
    const RenderObjectData& ob = context.objects[b.objectIndex];
    if (oa.sortingKey != ob.sortingKey)
        return oa.sortingKey < ob.sortingKey;
    if (oa.renderQueue != ob.renderQueue)
        return oa.renderQueue < ob.renderQueue;
    const bool fa = (a.key & kForwardItemFirstOfObject) != 0;
    const bool fb = (b.key & kForwardItemFirstOfObject) != 0;
    if (fa != fb)
        return fa;
    const RenderNode& na = context.nodes[oa.nodeIndex];
    const RenderNode& nb = context.nodes[ob.nodeIndex];
    bool bothBatched = false;
    if (const int32_t order = CompareStaticBatches(oa, ob, na, nb, bothBatched))
        return order < 0;
    // Two items of one static batch range are equal from here: the batch draws them as one.
    if (bothBatched)
        return false;
    if (context.distanceBuckets)
    {
        const uint32_t da = DistanceBucket(oa.sortDistance);
        const uint32_t db = DistanceBucket(ob.sortDistance);
        if (da != db)
            return da < db;
    }
    if (const int32_t order = CompareState(oa, ob, na, nb, a, b))
        return order < 0;
    if (oa.staticBatchKey != ob.staticBatchKey)
        return oa.staticBatchKey > ob.staticBatchKey;
    // Mended distances are never NaN: nearer (larger) first.
    if (oa.sortDistance != ob.sortDistance)
        return oa.sortDistance > ob.sortDistance;
    if (na.m_RendererHalfword != nb.m_RendererHalfword)
        return na.m_RendererHalfword > nb.m_RendererHalfword;
    return a.objectIndex < b.objectIndex;
}

bool CompareTransparentItems(const ForwardSortContext& context, const ForwardRenderItem& a, const ForwardRenderItem& b)
{
    const RenderObjectData& oa = context.objects[a.objectIndex];
    const RenderObjectData& ob = context.objects[b.objectIndex];
    if (oa.sortingKey != ob.sortingKey)
        return oa.sortingKey < ob.sortingKey;
    if (oa.renderQueue != ob.renderQueue)
        return oa.renderQueue < ob.renderQueue;
    // Farther (smaller) first.
    if (oa.sortDistance != ob.sortDistance)
        return oa.sortDistance < ob.sortDistance;
    if ((oa.sortingGroupID < kRenderObjectNoSortingGroup || ob.sortingGroupID < kRenderObjectNoSortingGroup) &&
        oa.sortingGroupID != ob.sortingGroupID)
        return oa.sortingGroupID < ob.sortingGroupID;
    const RenderNode& na = context.nodes[oa.nodeIndex];
    const RenderNode& nb = context.nodes[ob.nodeIndex];
    if (na.m_RendererHalfword != nb.m_RendererHalfword)
        return na.m_RendererHalfword < nb.m_RendererHalfword;
    if (oa.nodeIndex == ob.nodeIndex && oa.materialKey != ob.materialKey)
        return oa.materialSlot < ob.materialSlot;
    const bool fa = (a.key & kForwardItemFirstOfObject) != 0;
    const bool fb = (b.key & kForwardItemFirstOfObject) != 0;
    if (fa != fb)
        return fa;
    bool bothBatched = false;
    if (const int32_t order = CompareStaticBatches(oa, ob, na, nb, bothBatched))
        return order < 0;
    if (bothBatched)
        return false;
    if (context.distanceBuckets)
    {
        const uint32_t da = DistanceBucket(oa.sortDistance);
        const uint32_t db = DistanceBucket(ob.sortDistance);
        if (da != db)
            return da < db;
    }
    if (const int32_t order = CompareState(oa, ob, na, nb, a, b))
        return order < 0;
    return a.objectIndex < b.objectIndex;
}

void MendSortDistances(RenderObjectData* objects, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (std::isnan(objects[i].sortDistance))
            objects[i].sortDistance = -std::numeric_limits<float>::infinity();
    }
}

void SortForwardRenderItems(const ForwardSortContext& context, bool opaque, ForwardRenderItem* items, uint32_t count)
{
    if (opaque)
        std::sort(items, items + count,
            [&context](const ForwardRenderItem& a, const ForwardRenderItem& b) { return CompareOpaqueItems(context, a, b); });
    else
        std::sort(items, items + count, [&context](const ForwardRenderItem& a, const ForwardRenderItem& b) {
            return CompareTransparentItems(context, a, b);
        });
}

void ScheduleForwardSort(JobFence& fence, ForwardSortJob& job)
{
    ScheduleJob(fence, &RunForwardSortJob, &job);
}

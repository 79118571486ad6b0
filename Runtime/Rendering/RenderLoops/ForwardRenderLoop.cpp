#include "Runtime/Rendering/RenderLoops/ForwardRenderLoop.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderNodes/MeshIntermediateRenderers.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Core/ActiveGraphicsTier.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/SharedSceneData.h"
#include "Runtime/Rendering/Culling/VisibleLightList.h"
#include "Runtime/Rendering/Lighting/PerObject/ForwardLightSet.h"
#include "Runtime/Rendering/Lighting/PerObject/PassSelection.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/RenderLoops/Deferred/DeferredShading.h"
#include "Runtime/Rendering/RenderLoops/ForwardObjectLighting.h"
#include "Runtime/Rendering/RenderLoops/ForwardRenderJobs.h"
#include "Runtime/Rendering/RenderLoops/ForwardShadows.h"
#include "Runtime/Rendering/RenderLoops/Deferred/LegacyDeferredLighting.h"
#include "Runtime/Rendering/RenderLoops/MotionVectors.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/RenderLoops/RenderBatcher.h"
#include "Runtime/Rendering/RenderLoops/RenderLoop.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectList.h"
#include "Runtime/Rendering/Shaders/GrabPassMap.h"
#include "Runtime/Rendering/Shaders/GrabPassTextures.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/PassInstancing.h"
#include "Runtime/Rendering/Shaders/Passes/PassTypes.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderState.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shadows/ShadowMapRendering.h"
#include "Runtime/Rendering/Shadows/ShadowSupport.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"

namespace
{
// Camera events the forward ranges and the image-effect points run between.
constexpr int32_t kRenderingPathDeferredShading = 3;
constexpr int32_t kCameraEventBeforeForwardOpaque = 10;
constexpr int32_t kCameraEventAfterForwardOpaque = 11;
constexpr int32_t kCameraEventBeforeForwardAlpha = 16;
constexpr int32_t kCameraEventAfterForwardAlpha = 17;
constexpr int32_t kCameraEventBeforeImageEffectsOpaque = 12;
constexpr int32_t kCameraEventAfterImageEffectsOpaque = 13;
constexpr int32_t kCameraEventBeforeImageEffects = 18;
constexpr int32_t kCameraEventAfterImageEffects = 19;

/// The scene data the camera draws: the frame's the render was prepared with, else the culling
/// result's own.
SharedSceneData& CameraSceneData(RenderLoop* loop, CullResults& cullResults)
{
    if (loop != nullptr && loop->GetFrameSceneData() != nullptr)
        return *loop->GetFrameSceneData();
    return cullResults.GetOrCreateSharedSceneData();
}

/// The script's instanced draws: their nodes draw only as an instanced run.
bool IsInstancedIntermediateNode(const RenderNode& node)
{
    return node.GetRendererType() == kRendererTypeIntermediate && node.m_RendererWord == kRenderNodeKindInstancedIntermediate;
}

/// The script's indirect draws: drawn with the pass's procedural-instancing variant.
bool IsIndirectIntermediateNode(const RenderNode& node)
{
    return node.GetRendererType() == kRendererTypeIntermediate && node.m_RendererWord == kRenderNodeKindIndirectIntermediate;
}

bool MayJoinRuns(const RenderNode& node)
{
    return node.m_BatchedDrawCallback != nullptr &&
        ((node.m_DrawFlags & kRenderNodeDrawFlagBatchable) != 0 || IsInstancedIntermediateNode(node));
}

/// Why `material` cannot draw `pass` of `shader` instanced, or empty when it can.
core::string InstancingRefusal(const Material& material, const Shader* shader, const ShaderPass& pass)
{
    if (!material.GetEnableInstancing())
        return "it doesn't enable instancing";
    if (!pass.HasInstancingVariant())
        return FormatString("its shader '%s' has no instancing variant", shader != nullptr ? shader->GetName() : "");
    if (!IsGpuInstancingSupported())
        return "the graphics device cannot draw instanced";
    return core::string();
}

void WarnNotDrawnInstanced(const Material& material, const core::string& reason)
{
    LogOnce(FormatString("Graphics.DrawMeshInstanced: material '%s' cannot be drawn instanced, so nothing is drawn with it: %s.",
                material.GetName(), reason.c_str()),
        kLogModeWarning, material.GetInstanceID());
}

/// The context's keywords with one more keyword for the scope of a pass application.
class PassKeywordScope
{
public:
    PassKeywordScope(GlobalShaderState& context, int32_t keyword) : m_Keywords(context.GetKeywords()), m_Saved(m_Keywords)
    {
        if (keyword >= 0)
            m_Keywords.Enable(keyword);
    }
    ~PassKeywordScope() { m_Keywords = m_Saved; }
    PassKeywordScope(const PassKeywordScope&) = delete;
    PassKeywordScope& operator=(const PassKeywordScope&) = delete;

private:
    ShaderKeywordBits& m_Keywords;
    ShaderKeywordBits m_Saved;
};

/// The batching flags of the item that opens a run: it joins runs as its node allows, it may be
/// drawn instanced when its node may join runs and is not part of a static batch (the script's
/// instanced draws always), and the script's indirect draws use the procedural variant.
uint32_t ForwardBatchingFlags(const RenderNode& node)
{
    uint32_t flags = 0;
    if ((node.m_DrawFlags & kRenderNodeDrawFlagBatchable) != 0)
        flags |= kRenderBatcherMayJoin;
    if (IsInstancedIntermediateNode(node) || (MayJoinRuns(node) && (node.m_DrawFlags & kRenderNodeDrawFlagNotStaticBatched) != 0))
        flags |= kRenderBatcherMayInstance;
    if (IsIndirectIntermediateNode(node))
        flags |= kRenderBatcherProceduralInstancing;
    return flags;
}

/// Applies pass `passIndex` of `shader`'s sub-shader `subShader` with `material`'s state through
/// the batcher for the run the item opens; false when the item is not to be drawn (a script's
/// instanced draw that cannot be drawn instanced, warned about). The pass context's keywords are
/// as before afterwards: the instancing keywords only pick the variant the pass is applied with.
bool ApplyForwardPass(RenderBatcher& batcher, const RenderNode& node, const Material& material,
    MaterialSharedState& state, Shader* shader, int32_t subShader, int32_t passIndex, GlobalShaderState& context,
    GrabPassMap& grabMap)
{
    const ParsedShader* form = shader != nullptr ? shader->GetParsedForm() : nullptr;
    if (form == nullptr || subShader < 0 || subShader >= form->GetSubShaderCount())
        return false;
    const SubShader& passes = form->GetSubShader(subShader);
    if (passIndex < 0 || passIndex >= passes.GetPassCount())
        return false;
    ShaderPass* pass = passes.GetPass(passIndex);
    const bool required = IsInstancedIntermediateNode(node);
    if (required)
    {
        const core::string refusal = InstancingRefusal(material, shader, *pass);
        if (!refusal.empty())
        {
            WarnNotDrawnInstanced(material, refusal);
            return false;
        }
    }
    // The world matrix of the run's first node is the device's while the pass is applied, as for
    // a node drawn alone.
    SetWorldMatrixAndType(node.GetWorldMatrix(), node.GetTransformType());
    {
        PassKeywordScope keywords(context, -1);
        batcher.ApplyShaderPass(context, state, shader, pass, passIndex, ForwardBatchingFlags(node), false, &grabMap);
    }
    if (required && batcher.GetPassResult() != kRenderBatcherPassFailed && batcher.GetMaxInstancesPerDraw() == 0)
    {
        WarnNotDrawnInstanced(material, "its instancing variant reads no per-instance data");
        return false;
    }
    return true;
}

/// Whether the build settings let the loop join small meshes into dynamic batches.
bool IsDynamicBatchingAllowed(const GlobalShaderState& context)
{
    const BuildSettings* settings = GetBuildSettings();
    return settings != nullptr && settings->IsDynamicBatchingEnabled() && !context.AreGraphicsJobsEnabled();
}

/// What the two lists of one camera's render share: the queue, the pass context, the grab state
/// and the next projector to draw.
struct ForwardFrame
{
    const RenderNodeQueue& queue;
    Camera& camera;
    /// The frame's render loop data; null for a render without one.
    const RenderLoopData* loopData;
    GlobalShaderState& context;
    GrabPassMap& grabMap;
    const ForwardRangeLights& lights;
    uint32_t nextProjector = 0;
    /// The culling results the shadow maps are prepared from; null for a render without them.
    CullResults* cullResults = nullptr;
    /// The opaque list's shadow records while it draws, when some light has shadows; else null.
    const ForwardShadowState* shadows = nullptr;
};

constexpr int32_t kRenderingPathLegacyDeferred = 2;

/// Gives the legacy deferred path's pooled textures back when the scene's drawing ends.
struct LegacyDeferredTexturesScope
{
    LegacyDeferredTexturesScope() = default;
    LegacyDeferredTexturesScope(const LegacyDeferredTexturesScope&) = delete;
    LegacyDeferredTexturesScope& operator=(const LegacyDeferredTexturesScope&) = delete;
    ~LegacyDeferredTexturesScope() { ReleaseLegacyDeferredTextures(result); }
    LegacyDeferredResult result;
};

/// The shadow step's part of the light set-up: whether a visible light casts shadows into this view.
bool CastsShadowsHere(const VisibleLight& light)
{
    return light.m_LightData != nullptr && light.m_LightData->m_Shadows.m_Type != kLightShadowsNone &&
        light.m_ShadowFlags[0] != 0 && light.m_ShadowFlags[1] != 0;
}

/// The record of `light` among the loop's shadowed lights, or null.
const ForwardShadowedLight* FindShadowedLight(const ForwardShadowState& shadows, const VisibleLight& light)
{
    if (&light == shadows.m_MainLight)
        return &shadows.m_MainShadow;
    for (const ForwardShadowedLight& record : shadows.m_OtherShadows)
        if (record.m_Light == &light)
            return &record;
    return nullptr;
}

/// The shadow record `node` samples for `light`: the receivers the opaque list collected (a node
/// that receives shadows inside the shadow volume, a light that casts them here) find their
/// light's record; everything else, and every node of a loop without shadows, none.
const ForwardShadowedLight* ReceivedShadow(const ForwardFrame& frame, const RenderNode& node, const VisibleLight* light)
{
    if (frame.shadows == nullptr || light == nullptr || !node.m_RendererData.GetReceiveShadows() || !CastsShadowsHere(*light))
        return nullptr;
    const Plane* volume = frame.loopData != nullptr ? frame.loopData->m_ShadowCullingParameters.m_ShadowCullingPlanes : nullptr;
    if (volume != nullptr && !IntersectAABBFrustum(node.m_RendererData.m_WorldBounds, volume))
        return nullptr;
    return FindShadowedLight(*frame.shadows, *light);
}

/// The shadow a drawn light casts on the item: the record's receiver values and its light's shadow
/// keywords (screen-space for a directional light, which a tier with cascaded shadow maps
/// collects; soft as the loop allows), or no shadow keywords for a light without a map.
void ApplyReceivedShadow(const ForwardShadowState& shadows, const ForwardShadowedLight* record, GlobalShaderState& context)
{
    const SharedLightData* data = record != nullptr ? record->m_Light->m_LightData : nullptr;
    if (data == nullptr ||
        !SetupShadowReceiverParamsIfBound(shadows, *data, record->m_ShadowTexture, record->m_ShadowRecord, context))
    {
        ClearShadowKeywords(context);
        return;
    }
    const int32_t lightType = record->m_Light->m_LightType;
    const TierGraphicsSettings* tier = GetActiveTierSettings();
    const bool screenSpace = lightType == kLightDirectional && tier != nullptr && tier->useCascadedShadowMaps;
    SetLightShadowKeywords(context, lightType, data->m_Shadows.m_Type, shadows.m_ShadowProjection, screenSpace,
        (shadows.m_Flags & kForwardShadowsSoftAllowed) != 0);
}

/// The main light's shadow record of node `index` (its base pass's), or null.
const ForwardShadowedLight* ReceivedMainShadow(const ForwardFrame& frame, ForwardObjectLighting& lighting, uint32_t index)
{
    if (frame.shadows == nullptr)
        return nullptr;
    const ForwardLightSet* set = lighting.GetLightSet(index);
    return set != nullptr ? ReceivedShadow(frame, frame.queue.GetNode(index), set->mainLight) : nullptr;
}

/// Whether item `next` continues the run that item `first` opened: the same material, shader,
/// sub-shader and pass, and a node that draws as the first one does (the same callbacks, flags,
/// kind and property block) with the same pass-level lighting.
bool ContinuesRun(const ForwardFrame& frame, const ForwardListBuffers& list, const ForwardRenderItem& first,
    const ForwardRenderItem& next, ForwardObjectLighting& lighting)
{
    const RenderNodeQueue& queue = frame.queue;
    const RenderObjectData& oa = list.objects[first.objectIndex];
    const RenderObjectData& ob = list.objects[next.objectIndex];
    if (next.pass != first.pass || list.materials[next.objectIndex] != list.materials[first.objectIndex] ||
        ob.shader != oa.shader || ob.subShaderIndex != oa.subShaderIndex || ob.renderQueue != oa.renderQueue ||
        (next.key & kForwardItemTakesGrab) != 0 || next.GetLightMode() == kPassTypeForwardAdd)
        return false;
    const RenderNode& a = queue.GetNode(oa.nodeIndex);
    const RenderNode& b = queue.GetNode(ob.nodeIndex);
    return MayJoinRuns(a) && MayJoinRuns(b) && b.m_BatchedDrawCallback == a.m_BatchedDrawCallback &&
        b.m_DrawCallback == a.m_DrawCallback && b.m_DrawFlags == a.m_DrawFlags && b.m_RendererWord == a.m_RendererWord &&
        b.GetRendererType() == a.GetRendererType() && b.m_CustomPropertiesHash == a.m_CustomPropertiesHash &&
        ForwardObjectLighting::SharesPassState(a, b) &&
        lighting.SharesLightKeywords(oa.nodeIndex, ob.nodeIndex, ForwardObjectLighting::IsVertexLitPass(next.GetLightMode())) &&
        (next.GetLightMode() != kPassTypeForwardBase ||
            ReceivedMainShadow(frame, lighting, oa.nodeIndex) == ReceivedMainShadow(frame, lighting, ob.nodeIndex));
}

/// An additive pass once per additional per-pixel light of the object, each drawn alone with that
/// light and its shadow; the last faded as the light set says.
void DrawAdditiveLights(const ForwardFrame& frame, RenderBatcher& batcher, ForwardObjectLighting& lighting,
    const RenderNode& node, const RenderObjectData& object, const Material& material, MaterialSharedState& state,
    int32_t passIndex, GlobalShaderState& context, GrabPassMap& grabMap)
{
    const ForwardLightSet* set = lighting.GetLightSet(object.nodeIndex);
    if (set == nullptr)
        return;
    const VisibleLight* const* lights = set->GetLights();
    for (int32_t l = 0; l < set->pixelLightCount; ++l)
    {
        const float multiplier = l == set->pixelLightCount - 1 ? set->lastPixelLightFade : 1.0f;
        lighting.ApplyAdditiveLight(*lights[l], multiplier, context);
        if (frame.shadows != nullptr)
            ApplyReceivedShadow(*frame.shadows, ReceivedShadow(frame, node, lights[l]), context);
        if (!ApplyForwardPass(batcher, node, material, state, object.shader, object.subShaderIndex, passIndex, context,
                grabMap))
            return;
        batcher.Add(object.nodeIndex, object.subMeshIndex);
        batcher.Flush();
    }
}

/// Sorted items name their objects, and the objects their nodes, in no memory order: the object
/// of an item some items ahead is asked for, and the node of a nearer one (its object has arrived
/// by then), so that neither is waited for when its item comes.
constexpr size_t kForwardObjectPrefetchDistance = 16;
constexpr size_t kForwardNodePrefetchDistance = 8;

void PrefetchForwardItems(const ForwardFrame& frame, const ForwardListBuffers& list, size_t position, size_t end)
{
    if (position + kForwardObjectPrefetchDistance < end)
        __builtin_prefetch(&list.objects[list.items[position + kForwardObjectPrefetchDistance].objectIndex]);
    if (position + kForwardNodePrefetchDistance < end)
    {
        const RenderObjectData& ahead = list.objects[list.items[position + kForwardNodePrefetchDistance].objectIndex];
        if (ahead.nodeIndex < frame.queue.GetNodeCount())
            PrefetchRenderNode(frame.queue.GetNode(ahead.nodeIndex));
    }
}

/// Draws the sorted items [chunk.first, chunk.end) of one list with `context`, the projectors due
/// before each run from the chunk's callback position on. A grab item copies the screen for the
/// passes after it; an additive item draws once per light. Consecutive items that continue one run
/// go to the batcher under one pass application; everything that draws by itself in between
/// (projectors, grabs, additive lights) finds the run drawn first. Each item's per-object lighting
/// goes out before it is added (a change draws the items before it first); what the pass is
/// applied with (lightmaps, LOD fade and light keywords, handedness) before the pass of the run it
/// opens. The context's keywords are as before afterwards. Reads the frame and the list only.
void DrawForwardChunk(const ForwardFrame& frame, const ForwardListBuffers& list, RenderBatcher& batcher,
    ForwardObjectLighting& lighting, GlobalShaderState& context, const ForwardChunk& chunk)
{
    PassKeywordScope keywords(context, -1);
    const ShaderKeywordBits rangeKeywords = context.GetKeywords();
    uint32_t nextProjector = chunk.callbackStart;
    constexpr size_t kNoRun = ~size_t(0);
    size_t runFirst = kNoRun;
    for (size_t i = chunk.first; i < chunk.end; ++i)
    {
        PrefetchForwardItems(frame, list, i, chunk.end);
        const ForwardRenderItem& item = list.items[i];
        const RenderObjectData& object = list.objects[item.objectIndex];
        const RenderNode& node = frame.queue.GetNode(object.nodeIndex);
        // Items of one run share their material, hence its queue: no projector falls due inside.
        if (runFirst != kNoRun && ContinuesRun(frame, list, list.items[runFirst], item, lighting))
        {
            lighting.ApplyObject(object.nodeIndex, node, context, item.GetLightMode());
            batcher.Add(object.nodeIndex, object.subMeshIndex);
            continue;
        }
        runFirst = kNoRun;
        batcher.Flush();
        if (IsProjectorDue(frame.queue, nextProjector, object.renderQueue))
        {
            // A projector draws with the context as the range found it, not with the lightmap and
            // fade keywords of the object before it.
            context.GetKeywords() = rangeKeywords;
            DrawDueProjectors(frame.queue, nextProjector, object.renderQueue, context);
        }
        Material* material = list.materials[item.objectIndex];
        MaterialSharedState* state = list.states[item.objectIndex];
        if (material == nullptr || state == nullptr ||
            (node.m_DrawCallback == nullptr && node.m_BatchedDrawCallback == nullptr))
            continue;
        if ((item.key & kForwardItemTakesGrab) != 0)
        {
            // Lists with grab items draw as one chunk on the loop's thread.
            material->SetPass(item.GetPassIndex(), context, object.subShaderIndex, true, &frame.grabMap);
            continue;
        }
        const int32_t passType = item.GetLightMode();
        // The vertex-lit lights go out with the device's world matrix at identity: view space is
        // the view matrix alone.
        if (ForwardObjectLighting::IsVertexLitPass(passType))
            SetWorldMatrixAndType(Matrix4x4f::identity, 0);
        lighting.BeginRun(node, context);
        lighting.ApplyObject(object.nodeIndex, node, context, passType);
        lighting.BindLightmaps(node, context);
        if (passType == kPassTypeForwardAdd)
        {
            DrawAdditiveLights(frame, batcher, lighting, node, object, *material, *state, item.GetPassIndex(), context,
                frame.grabMap);
            continue;
        }
        if (frame.shadows != nullptr)
        {
            // The base pass samples its main light's shadow; a pass of any other kind samples none.
            ApplyReceivedShadow(*frame.shadows,
                passType == kPassTypeForwardBase ? ReceivedMainShadow(frame, lighting, object.nodeIndex) : nullptr,
                context);
        }
        if (!ApplyForwardPass(batcher, node, *material, *state, object.shader, object.subShaderIndex, item.GetPassIndex(),
                context, frame.grabMap))
            continue;
        batcher.Add(object.nodeIndex, object.subMeshIndex);
        runFirst = i;
    }
    batcher.Flush();
}

/// What every render job of one list reads: the frame, the list and the range's lighting with
/// every light set the items draw with.
struct ForwardChunkJobData
{
    const ForwardFrame* frame;
    const ForwardListBuffers* list;
    const ForwardObjectLighting* lighting;
    bool dynamicBatching;
};

/// One render job: its chunk drawn with a batcher and per-object states of its own, into the
/// device it was handed.
void RenderForwardChunk(RenderJobContext* context, void* userData)
{
    ForwardRenderJobRecord& job = static_cast<ForwardRenderJobRecord&>(*context);
    const ForwardChunkJobData& data = *static_cast<const ForwardChunkJobData*>(userData);
    GlobalShaderState& passContext = job.GetContext();
    RenderBatcher batcher(data.frame->queue.GetNodes(), data.dynamicBatching, true, passContext.AreGraphicsJobsEnabled());
    ForwardObjectLighting lighting(batcher, *data.lighting);
    DrawForwardChunk(*data.frame, *data.list, batcher, lighting, passContext, job.m_Chunk);
}

/// The callback pre-pass: each chunk's first projector position (walking the items as the drawing
/// does, past every projector due at an item's queue) and the queue reached there. Returns the
/// position after the last item, from which the next list goes on.
uint32_t ComputeChunkCallbackStarts(const RenderNodeQueue& queue, const ForwardListBuffers& list,
    dynamic_array<ForwardChunk>& chunks, uint32_t start)
{
    uint32_t position = start;
    size_t chunk = 0;
    int32_t reached = chunks.empty() ? 0 : chunks[0].startQueue;
    for (size_t i = 0; i < list.items.size(); ++i)
    {
        while (chunk < chunks.size() && chunks[chunk].first <= i)
        {
            chunks[chunk].callbackStart = position;
            chunks[chunk].startQueue = reached;
            ++chunk;
        }
        const int32_t itemQueue = list.objects[list.items[i].objectIndex].renderQueue;
        if (itemQueue > reached)
        {
            position = SkipDueProjectors(queue, position, itemQueue);
            reached = itemQueue;
        }
    }
    for (; chunk < chunks.size(); ++chunk)
    {
        chunks[chunk].callbackStart = position;
        chunks[chunk].startQueue = reached;
    }
    return position;
}

/// The shared material states of the list's objects, taken on the loop's thread for the render
/// jobs and given back once they ran: one reference per object, taken and dropped once for each
/// run of objects with one material (lists are in node order, where neighbours mostly share it;
/// nothing between two acquisitions of one material could change what the second answers).
class ForwardMaterialStates
{
public:
    explicit ForwardMaterialStates(ForwardListBuffers& list) : m_List(list)
    {
        const size_t count = m_List.materials.size();
        m_List.states.resize_uninitialized(count);
        for (size_t first = 0; first < count;)
        {
            Material* material = m_List.materials[first];
            size_t end = first + 1;
            while (end < count && m_List.materials[end] == material)
                ++end;
            MaterialSharedState* state = material != nullptr ? material->AcquireSharedData() : nullptr;
            if (state != nullptr && end - first > 1)
                state->AddRef(int32_t(end - first - 1));
            for (size_t i = first; i < end; ++i)
                m_List.states[i] = state;
            first = end;
        }
    }
    ~ForwardMaterialStates()
    {
        const size_t count = m_List.states.size();
        for (size_t first = 0; first < count;)
        {
            MaterialSharedState* state = m_List.states[first];
            size_t end = first + 1;
            while (end < count && m_List.states[end] == state)
                ++end;
            if (state != nullptr)
                state->Release(int32_t(end - first));
            first = end;
        }
        m_List.states.clear();
    }
    ForwardMaterialStates(const ForwardMaterialStates&) = delete;
    ForwardMaterialStates& operator=(const ForwardMaterialStates&) = delete;

private:
    ForwardListBuffers& m_List;
};

/// Draws one sorted list in render jobs: one when it takes the screen (a grab copies what the items
/// before it drew, on the loop's thread) or the device runs no jobs in parallel, else as many as
/// the device offers, each of at least its minimum of items. Every light set the items draw with is
/// computed before, so that the jobs only read the range's lighting.
void DrawForwardItems(ForwardFrame& frame, ForwardListBuffers& list, ForwardObjectLighting& lighting,
    bool dynamicBatching, bool opaque)
{
    bool takesGrab = false;
    for (const ForwardRenderItem& item : list.items)
    {
        takesGrab = takesGrab || (item.key & kForwardItemTakesGrab) != 0;
        lighting.PrepareLightSet(list.objects[item.objectIndex].nodeIndex, item.GetLightMode());
    }
    GfxDevice* device = GetGfxDevice();
    const uint32_t count = uint32_t(list.items.size());
    const int32_t jobs = ForwardRenderJobCount(takesGrab || device == nullptr,
        device != nullptr ? device->GetRenderJobCount(int32_t(count)) : 1);
    const int32_t minItems = device != nullptr ? device->GetMinRenderNodesPerJob() : 1;
    dynamic_array<ForwardChunk> chunks(kMemTempAlloc);
    SplitForwardChunks(count, ForwardItemsPerJob(count, jobs, minItems),
        opaque ? kForwardOpaqueRangeFirstQueue : kForwardTransparentRangeFirstQueue, chunks);
    frame.nextProjector = ComputeChunkCallbackStarts(frame.queue, list, chunks, frame.nextProjector);

    const ForwardMaterialStates states(list);
    ForwardChunkJobData data {&frame, &list, &lighting, dynamicBatching};
    ExecuteForwardRenderJobs(device, chunks, frame.context, &RenderForwardChunk, &data);
}

/// One grab entry per grab item, before anything is drawn.
void PrepareGrabPasses(const ForwardListBuffers& list, Camera& camera, GrabPassMap& grabMap)
{
    for (const ForwardRenderItem& item : list.items)
    {
        if ((item.key & kForwardItemTakesGrab) != 0 && list.materials[item.objectIndex] != nullptr)
            grabMap.Prepare(*item.pass, camera);
    }
}

/// The grab textures of one run of the loop, given back however the run ends.
class ForwardGrabPassScope
{
public:
    ForwardGrabPassScope() { m_Map.Init(kMemRenderer); }
    ~ForwardGrabPassScope()
    {
        m_Map.Release();
        ReleaseGrabPassTextures();
    }
    GrabPassMap& Map() { return m_Map; }

private:
    GrabPassMap m_Map;
};

/// Grows the receivers of `light` by `bounds`: the main shadow light's when it is the main light
/// or none is recorded yet, else its record among the other lights (added when new, unless it is
/// too far to shadow anything).
void AddShadowReceiver(ForwardShadowState& shadows, const VisibleLight& light, const AABB& bounds, bool asMain)
{
    if (asMain && (shadows.m_MainLight == nullptr || shadows.m_MainLight == &light))
    {
        shadows.m_MainLight = &light;
        shadows.m_MainShadow.m_Light = &light;
        shadows.m_MainShadow.m_ReceiverBounds.Encapsulate(bounds.GetMin());
        shadows.m_MainShadow.m_ReceiverBounds.Encapsulate(bounds.GetMax());
        return;
    }
    for (ForwardShadowedLight& record : shadows.m_OtherShadows)
    {
        if (record.m_Light == &light)
        {
            record.m_ReceiverBounds.Encapsulate(bounds.GetMin());
            record.m_ReceiverBounds.Encapsulate(bounds.GetMax());
            return;
        }
    }
    AddForwardShadowedLight(bounds.m_Center, bounds.m_Extent, light, shadows.m_ViewMatrix, shadows.m_OtherShadows,
        shadows.m_ShadowDistance);
}

void CollectShadowReceivers(ForwardShadowState& shadows, const Plane* volume, const RenderNode& node,
    const SubShader& passes, const ForwardLightSet* set)
{
    if (set == nullptr || !node.m_RendererData.GetReceiveShadows())
        return;
    const AABB& bounds = node.m_RendererData.m_WorldBounds;
    if (volume != nullptr && !IntersectAABBFrustum(bounds, volume))
        return;
    if (set->mainLight != nullptr && CastsShadowsHere(*set->mainLight))
        AddShadowReceiver(shadows, *set->mainLight, bounds, true);
    if (!passes.HasForwardAddPass())
        return;
    const VisibleLight* const* lights = set->GetLights();
    for (int32_t l = 0; l < set->pixelLightCount; ++l)
    {
        if (CastsShadowsHere(*lights[l]) && lights[l] != shadows.m_MainLight)
            AddShadowReceiver(shadows, *lights[l], bounds, false);
    }
}

/// The frame's shadow culling (the shadow volume and sphere) and the camera's shadow cache, where
/// the forward loop's receivers and shadow maps find them.
void RecordShadowCulling(RenderLoopData& data, const CullResults& cullResults, CameraShadowCache& shadowCache)
{
    if (const auto* shadowCulling = static_cast<const ShadowCullingContext*>(cullResults.m_ShadowCullingInput))
        data.m_ShadowCullingParameters = *shadowCulling;
    data.m_ShadowCache = &shadowCache;
}

/// The forward loop's shadow maps: the shadow map code's, for the camera's culling results
/// (`userData`); the receivers' bounds are the bounds the casters are culled for.
ShadowMapData* PrepareForwardShadowMap(const VisibleLight& light, const MinMaxAABB& receiverBounds, void* userData)
{
    return PrepareShadowMapData(*static_cast<CullResults*>(userData), light, &receiverBounds);
}

RenderTexture* RenderForwardShadowMap(ShadowMapData& casterCulling, GlobalShaderState& context, uint32_t setActiveFlags,
    void*)
{
    return RenderShadowMap(casterCulling, context, setActiveFlags);
}

/// The shadow records of one forward list while it draws: the frame's drawing finds them, and
/// however the list ends (an event's callbacks may destroy the camera) the kept collections go
/// back to the pool and every caster-culling reference is dropped, once.
class ForwardShadowScope
{
public:
    ForwardShadowScope(ForwardFrame& frame, ForwardShadowState& state) : m_Frame(frame), m_State(state)
    {
        m_Frame.shadows = &state;
    }
    ~ForwardShadowScope()
    {
        m_Frame.shadows = nullptr;
        ReleaseForwardScreenSpaceShadows(m_State);
        ReleaseForwardShadowCulling(m_State);
    }
    ForwardShadowScope(const ForwardShadowScope&) = delete;
    ForwardShadowScope& operator=(const ForwardShadowScope&) = delete;

private:
    ForwardFrame& m_Frame;
    ForwardShadowState& m_State;
};

/// Renders the shadows of the lights the opaque list collected receivers for, while the sort runs;
/// false, touching nothing, when it collected none: a scene without shadowed lights draws as
/// without shadows.
bool RenderCollectedShadows(ForwardFrame& frame, ForwardShadowState& shadows, uint32_t viewFlags)
{
    if (shadows.m_MainLight == nullptr && shadows.m_OtherShadows.empty())
        return false;
    if (frame.cullResults != nullptr)
        shadows.m_Renderer = {&PrepareForwardShadowMap, &RenderForwardShadowMap, frame.cullResults};
    static const ShadowCullingContext kNoShadowCulling {};
    const ShadowCullingContext& culling =
        frame.loopData != nullptr ? frame.loopData->m_ShadowCullingParameters : kNoShadowCulling;
    const VisibleLight* mainLight = PrepareForwardShadows(shadows, shadows.m_MainLight, culling);
    RenderForwardShadows(shadows, mainLight, viewFlags, culling, frame.context);
    return true;
}

/// One forward list of a camera's render: the items of `objects` built with the shadow receivers,
/// sorted on a job, and drawn between the camera's events; false when an event's callbacks
/// destroyed the camera.
bool DoForwardRenderLoop(ForwardFrame& frame, ForwardListBuffers& list, const dynamic_array<RenderObjectData>& objects,
    bool opaque, bool noDynamicBatching, bool clearFirst)
{
    Camera& camera = frame.camera;
    GlobalShaderState& context = frame.context;
    list.objects.resize_uninitialized(objects.size());
    std::copy(objects.begin(), objects.end(), list.objects.begin());
    const bool dynamicBatching = !noDynamicBatching && IsDynamicBatchingAllowed(context);
    RenderBatcher batcher(frame.queue.GetNodes(), dynamicBatching, true, context.AreGraphicsJobsEnabled());
    ForwardObjectLighting lighting(batcher, frame.lights);
    // Transparent lists receive no shadows; opaque ones collect their receivers where shadows
    // are rendered at all.
    ForwardShadowState shadowState;
    ForwardShadowState* shadows = nullptr;
    const Plane* shadowVolume = nullptr;
    // A view whose culling left its lights out has no per-pixel lights: every object draws
    // vertex-lit, and nothing receives shadows.
    const bool withoutPixelLights = frame.cullResults != nullptr && frame.cullResults->m_Parameters.m_CullLights == 0;
    if (opaque && !withoutPixelLights && ShadowsEnabled(true))
    {
        shadowState.m_Camera = &camera;
        shadowState.m_ViewMatrix = camera.GetWorldToCameraMatrix();
        if (const QualitySettings* quality = GetQualitySettingsForReading())
        {
            shadowState.m_ShadowDistance = quality->GetShadowDistance();
            shadowState.m_ShadowProjection = quality->GetCurrent().shadowProjection;
        }
        if (const RenderLoopData* data = frame.loopData)
        {
            shadowState.m_ShadowCache = data->m_ShadowCache;
            shadowVolume = data->m_ShadowCullingParameters.m_ShadowCullingPlanes;
        }
        shadows = &shadowState;
    }
    BuildForwardRenderItems(frame.queue, list.objects, list.materials, list.items, &lighting, shadows, shadowVolume,
        withoutPixelLights);
    PrepareGrabPasses(list, camera, frame.grabMap);

    MakeForwardSortRecords(list.objects.data(), uint32_t(list.objects.size()), frame.queue.GetNodes(), list.records);
    ForwardSortJob sort;
    // The desktop devices never ask to skip the distance sort.
    sort.context = ForwardSortContext {list.records.data(), UsesDistanceBuckets(camera.GetOpaqueSortMode(), false)};
    if (!opaque)
        LinkForwardSlotRecords(sort.context, list.records.data(), uint32_t(list.records.size()), list.items.data(),
            uint32_t(list.items.size()), list.slotOrder);
    sort.opaque = opaque;
    sort.items = list.items.data();
    sort.count = uint32_t(list.items.size());
    // Sized here: the sort may run on a worker, and the list's buffers allocate on this thread.
    if (opaque && list.sortKeys.reserve(ForwardOpaqueSortKeyCapacity(list.items.size()), kAllocateOptionReturnNullIfOutOfMemory))
        sort.keys = &list.sortKeys;
    JobFence sortFence;
    ScheduleForwardSort(sortFence, sort);
    // The shadow work of the receivers overlaps the sort. The sort is done before anything runs
    // scripts: an event's callbacks may destroy the camera, and its render loop with the items.
    std::optional<ForwardShadowScope> shadowScope;
    if (shadows != nullptr && RenderCollectedShadows(frame, shadowState, 0))
        shadowScope.emplace(frame, shadowState);
    SyncFence(sortFence);

    if (GfxDevice* device = GetGfxDevice())
        device->SetViewMatrix(camera.GetWorldToCameraMatrix());
    if (clearFirst)
        camera.SetupClearColor(false);
    if (!camera.ExecuteCommandBuffersForEvent(opaque ? kCameraEventBeforeForwardOpaque : kCameraEventBeforeForwardAlpha,
            context))
        return false;
    DrawForwardItems(frame, list, lighting, dynamicBatching, opaque);
    if (GfxDevice* device = GetGfxDevice())
        device->SetViewMatrix(camera.GetWorldToCameraMatrix());
    return camera.ExecuteCommandBuffersForEvent(opaque ? kCameraEventAfterForwardOpaque : kCameraEventAfterForwardAlpha,
        context);
}

/// The device's projection of the camera (jittered or not) and its view matrix.
void SetCameraViewProjection(Camera& camera, bool jittered)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    device->SetProjectionMatrix(jittered ? camera.GetProjectionMatrix() : camera.GetNonJitteredProjectionMatrix());
    device->SetViewMatrix(camera.GetWorldToCameraMatrix());
}

/// The device's wireframe state as a scene found it, put back however the scene ends.
class WireframeScope
{
public:
    explicit WireframeScope(GfxDevice* device) : m_Device(device), m_Wireframe(device != nullptr && device->GetWireframe()) {}
    ~WireframeScope()
    {
        if (m_Device != nullptr)
            m_Device->SetWireframe(m_Wireframe);
    }
    WireframeScope(const WireframeScope&) = delete;
    WireframeScope& operator=(const WireframeScope&) = delete;

private:
    GfxDevice* m_Device;
    bool m_Wireframe;
};

/// The buffers of one render: the render loop's own, or for a render inside one of its draws a set
/// of this render's alone. A camera that an event's callbacks destroyed took its own render loop
/// with it: nothing is given back to that.
class ForwardListScope
{
public:
    ForwardListScope(RenderLoop& loop, Camera& camera)
        : m_Loop(loop)
        , m_Camera(camera)
        , m_CameraID(camera.GetInstanceID())
        , m_CamerasOwnLoop(&camera.GetRenderLoop() == &loop)
        , m_Shared(loop.AcquireForwardListBuffers())
    {
    }
    ~ForwardListScope()
    {
        if (m_Shared != nullptr && (!m_CamerasOwnLoop || IsStillRegistered(m_CameraID, m_Camera)))
            m_Loop.ReturnForwardListBuffers();
    }
    ForwardListScope(const ForwardListScope&) = delete;
    ForwardListScope& operator=(const ForwardListScope&) = delete;
    ForwardListBuffers& Get() { return m_Shared != nullptr ? *m_Shared : m_Own; }

private:
    RenderLoop& m_Loop;
    Camera& m_Camera;
    int32_t m_CameraID;
    bool m_CamerasOwnLoop;
    ForwardListBuffers* m_Shared;
    ForwardListBuffers m_Own{kMemTempAlloc};
};
} // namespace

bool IsProjectorNode(const RenderNode& node)
{
    return node.GetRendererType() == kRendererTypeNone && node.m_RendererWord == kRenderNodeKindProjector;
}

void DrawDueProjectors(const RenderNodeQueue& queue, uint32_t& next, int32_t renderQueue, GlobalShaderState& context)
{
    const uint32_t count = queue.GetNodeCount();
    for (; next < count; ++next)
    {
        const RenderNode& node = queue.GetNode(next);
        if (!IsProjectorNode(node))
            continue;
        if (renderQueue < node.m_Layer)
            return;
        if (node.m_DrawCallback != nullptr)
            FromProjectorNodeSlot(node.m_DrawCallback)(queue, next, context);
    }
}

bool IsProjectorDue(const RenderNodeQueue& queue, uint32_t next, int32_t renderQueue)
{
    for (const uint32_t count = queue.GetNodeCount(); next < count; ++next)
    {
        const RenderNode& node = queue.GetNode(next);
        if (IsProjectorNode(node))
            return renderQueue >= node.m_Layer;
    }
    return false;
}

uint32_t SkipDueProjectors(const RenderNodeQueue& queue, uint32_t next, int32_t renderQueue)
{
    for (const uint32_t count = queue.GetNodeCount(); next < count; ++next)
    {
        const RenderNode& node = queue.GetNode(next);
        if (IsProjectorNode(node) && renderQueue < node.m_Layer)
            break;
    }
    return next;
}

bool UsesDistanceBuckets(int32_t opaqueSortMode, bool deviceSkipsDistanceSort)
{
    return opaqueSortMode == 1 || (opaqueSortMode == 0 && !deviceSkipsDistanceSort);
}

void BuildForwardRenderItems(const RenderNodeQueue& queue, dynamic_array<RenderObjectData>& objects,
    dynamic_array<Material*>& materials, dynamic_array<ForwardRenderItem>& items, ForwardObjectLighting* lighting,
    ForwardShadowState* shadows, const Plane* shadowVolume, bool withoutPixelLights)
{
    items.clear();
    materials.resize_uninitialized(objects.size());
    // Two items an object on average: a base pass and one more, or a grab and its pass.
    items.reserve(objects.size() * 2);
    const bool softVegetation = IsSoftVegetationEnabled();
    RenderObjectMaterialCache cache;
    for (size_t i = 0; i < objects.size(); ++i)
    {
        RenderObjectData& object = objects[i];
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        // Scripts run between the lists (the opaque image effects) may have destroyed a material.
        Material* material = RenderObjectMaterial(node, object.materialSlot, cache);
        materials[i] = material;
        if (material == nullptr)
            continue;
        uint8_t flags = 0;
        const uint16_t lightmap = node.m_RendererData.m_LightmapIndex[0];
        if (lightmap != kLightmapIndexNone && lightmap != kLightmapIndexNone - 1)
            flags |= kForwardObjectLightmapped;
        if (node.m_LightProbeProxyVolumeIndex >= 0)
            flags |= kForwardObjectProbeVolume;
        if (object.subShaderIndex < 0)
        {
            // The material's own shader as it is now; the sub-shader serving the forward path,
            // else (and always when the view has no per-pixel lights) the one of its vertex-lit
            // case. A shader whose first lit sub-shader is a vertex-lit one has no forward
            // sub-shader of its own: it draws vertex-lit.
            object.shader = cache.shader;
            const ParsedShader* form = object.shader != nullptr ? object.shader->GetParsedForm() : nullptr;
            if (form == nullptr || form->GetSubShaderCount() == 0)
                continue;
            int32_t chosen = withoutPixelLights ? -1 : form->GetPathSubShaderIndex(kLightingPathForward);
            if (chosen < 0)
            {
                chosen = form->GetPathSubShaderIndex((flags & kForwardObjectLightmapped) != 0 ? kLightingPathVertexLightmapped
                                                                                               : kLightingPathVertex);
                flags |= kForwardObjectVertexLit;
            }
            if (chosen < 0 || chosen >= form->GetSubShaderCount())
                continue;
            object.subShaderIndex = int16_t(chosen);
        }
        const ParsedShader* form = object.shader != nullptr ? object.shader->GetParsedForm() : nullptr;
        if (form == nullptr || object.subShaderIndex >= form->GetSubShaderCount())
            continue;
        const SubShader& passes = form->GetSubShader(object.subShaderIndex);
        // A vertex-lit object has neither per-pixel lights nor a main light: it receives no
        // shadows and draws no additive pass.
        const bool vertexLit = (flags & kForwardObjectVertexLit) != 0;
        const ForwardLightSet* set = lighting != nullptr && !vertexLit ? lighting->GetLightSet(object.nodeIndex) : nullptr;
        if (shadows != nullptr)
            CollectShadowReceivers(*shadows, shadowVolume, node, passes, set);
        ForwardPassFilter filter;
        filter.objectFlags = flags;
        filter.hasAdditionalPixelLights = set != nullptr && set->pixelLightCount > 0;
        filter.softVegetation = softVegetation;
        filter.state = material->GetSharedState();
        AppendForwardObjectItems(passes, int32_t(i), filter, items);
    }
}

void PrepareShadowsForCamera(Camera& camera, CullResults& cullResults, RenderLoop& loop)
{
    // The maps themselves are drawn by the forward loop, for the lights its opaque objects receive
    // shadows from; the camera's depth texture they are collected with is drawn before the render.
    if (RenderLoopData* data = loop.GetRenderLoopData())
        RecordShadowCulling(*data, cullResults, camera.GetShadowCache());
}

void RenderDepthPass(Camera& camera, CullResults& cullResults, RenderLoop& loop)
{
    // The opaque casters as a shadow-caster list: sorted by state and distance, batched where
    // consecutive entries draw alike, drawn by the device's render jobs.
    // The jobs may run after the camera's render let its culling results go: the list holds the scene.
    SharedSceneData& scene = CameraSceneData(&loop, cullResults);
    RenderShadowCasterQueue(scene.m_RenderNodeQueue, ShaderReplacement {}, false, camera.GetWorldToCameraMatrix(),
        GetGlobalShaderState(), &scene);
}

void RenderWithReplacementShader(Camera& camera, CullResults& cullResults, Shader& replacement, int32_t tagID,
    GlobalShaderState& context)
{
    SharedSceneData& scene = CameraSceneData(nullptr, cullResults);
    RenderReplacementQueue(scene.m_RenderNodeQueue, ShaderReplacement {&replacement, tagID}, camera.GetWorldToCameraMatrix(),
        context, &scene);
}

void RenderSceneForCamera(RenderLoop& loop, int32_t renderingPath, CullResults& cullResults,
    CameraShadowCache& shadowCache, Camera& camera)
{
    GlobalShaderState& context = GetGlobalShaderState();
    const bool replacing = cullResults.m_ReplacementShader != nullptr;
    RenderSortParameters ownSortParameters;
    RenderSortParameters* sortParameters = &ownSortParameters;
    if (RenderLoopData* data = loop.GetRenderLoopData())
    {
        data->m_CullingParameters = cullResults.m_Parameters;
        RecordShadowCulling(*data, cullResults, shadowCache);
        sortParameters = &data->m_SortParameters;
    }
    GfxDevice* device = GetGfxDevice();
    const WireframeScope wireframe(device);
    SetupSortParameters(*sortParameters, camera, false, replacing);

    SharedSceneData& scene = CameraSceneData(&loop, cullResults);
    const RenderNodeQueue& queue = scene.m_RenderNodeQueue;
    ForwardListScope buffers(loop, camera);
    ForwardListBuffers& lists = buffers.Get();
    BuildRenderObjectLists(queue, *sortParameters,
        ShaderReplacement {cullResults.m_ReplacementShader, cullResults.m_ReplacementTagID}, cullResults.m_SortingGroups.data(),
        uint32_t(cullResults.m_SortingGroups.size()), lists.opaque, lists.transparent);
    if (device != nullptr)
        device->SetSRGBWrite(GetActiveColorSpace() == 1);

    ForwardGrabPassScope grabPasses;
    // The objects' light lists were scheduled with the frame's scene data; their sets are this
    // frame's.
    SyncFence(scene.m_PerObjectLightsFence);
    ForwardLightSetBuffer& lightSets = loop.GetForwardLightSets();
    lightSets.BeginFrame();
    const ForwardRangeLights lights {queue.GetNodes(), &lightSets, scene.m_PerObjectLights, &scene.m_VisibleLights};
    ForwardFrame frame {queue, camera, loop.GetRenderLoopData(), context, grabPasses.Map(), lights, 0, &cullResults};
    // The deferred paths draw what their passes hold and hand the rest back; their final passes
    // have cleared the camera's target, so the forward items draw over it.
    RenderLoopData* loopData = loop.GetRenderLoopData();
    bool clearFirst = true;
    dynamic_array<RenderObjectData> handedBack(kMemTempAlloc);
    LegacyDeferredTexturesScope legacyTextures;
    // Every opaque object, for the motion vectors: the forward list's own, or after a deferred
    // path the list it handed its forward objects back in place of.
    const dynamic_array<RenderObjectData>* allOpaque = &lists.opaque;
    if (renderingPath == kRenderingPathDeferredShading && !replacing && loopData != nullptr)
    {
        DeferredShadingOutputs outputs;
        if (!DoDeferredShading(*loopData, camera, lists.opaque, scene.m_VisibleLights, &cullResults, handedBack, outputs, context))
            return;
        clearFirst = outputs.baseTexture == nullptr;
        lists.opaque.swap(handedBack);
        allOpaque = &handedBack;
    }
    else if (renderingPath == kRenderingPathLegacyDeferred && !replacing)
    {
        LegacyDeferredFrame legacy {camera, queue, context, &scene.m_VisibleLights, camera.GetWorldToCameraMatrix(),
            loopData != nullptr ? &loopData->m_ShadowCullingParameters : nullptr};
        legacy.loop = loopData;
        legacy.cullResults = &cullResults;
        legacyTextures.result = DoLegacyDeferredLighting(legacy, lists.opaque, handedBack);
        if (!legacyTextures.result.cameraAlive)
            return;
        clearFirst = false;
        lists.opaque.swap(handedBack);
        allOpaque = &handedBack;
    }
    // A false answer means an event's callbacks destroyed the camera: the caller sees that and
    // touches nothing of it again.
    if (!DoForwardRenderLoop(frame, lists, lists.opaque, true, false, clearFirst))
        return;
    // Motion vectors of every path, over the opaque objects' depth; the camera target is current
    // again afterwards.
    if (!replacing)
        RenderMotionVectors(camera, scene, *allOpaque, context);
    // The sky after the opaque objects, with its events around it.
    if (!camera.ClearWithSkyboxIfNeeded(context))
        return;
    camera.SetTempPoolStereoMode();
    const bool alive = RenderImageEffectPhase(camera, loop, true);
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->activeVRUsage = 0;
    if (!alive)
        return;
    SetCameraViewProjection(camera, camera.GetUseJitteredProjectionMatrixForTransparentRendering());
    if (!DoForwardRenderLoop(frame, lists, lists.transparent, false, false, false))
        return;
    // A projector keyed past every drawn queue (2501 over opaque objects only, or any key in an
    // empty scene) would otherwise never be drawn: those still due draw after the last object.
    DrawDueProjectors(queue, frame.nextProjector, std::numeric_limits<int32_t>::max(), context);
    SetCameraViewProjection(camera, true);
}

bool RenderImageEffectPhase(Camera& camera, RenderLoop& loop, bool opaque)
{
    // The callbacks may destroy the camera, and its render loop and lists with it.
    const int32_t id = camera.GetInstanceID();
    GlobalShaderState& context = GetGlobalShaderState();
    if (!camera.ExecuteCommandBuffersForEvent(opaque ? kCameraEventBeforeImageEffectsOpaque : kCameraEventBeforeImageEffects,
            context))
        return false;
    const ImageFilters& filters = loop.GetImageFilters();
    RenderTexture* target = opaque ? RenderOpaqueImageEffects(filters) : RenderImageEffects(filters);
    if (!IsStillRegistered(id, camera))
        return false;
    camera.SetCurrentTargetTexture(target);
    camera.SetupTargetViewport();
    return camera.ExecuteCommandBuffersForEvent(opaque ? kCameraEventAfterImageEffectsOpaque : kCameraEventAfterImageEffects,
        context);
}

#include "Runtime/Rendering/RenderLoops/ForwardRenderLoop.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/RenderNodes/MeshIntermediateRenderers.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/SharedSceneData.h"
#include "Runtime/Rendering/Culling/VisibleLightList.h"
#include "Runtime/Rendering/Lighting/PerObject/PassSelection.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/RenderLoops/ForwardObjectLighting.h"
#include "Runtime/Rendering/RenderLoops/RenderBatcher.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectList.h"
#include "Runtime/Rendering/RenderLoops/RenderLoop.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/GrabPassMap.h"
#include "Runtime/Rendering/Shaders/GrabPassTextures.h"
#include "Runtime/Rendering/Shaders/Passes/PassInstancing.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderState.h"
#include "Runtime/Rendering/Shaders/Shader.h"

namespace
{
// Camera events the forward ranges and the image-effect points run between.
constexpr int32_t kCameraEventBeforeForwardOpaque = 10;
constexpr int32_t kCameraEventAfterForwardOpaque = 11;
constexpr int32_t kCameraEventBeforeForwardAlpha = 16;
constexpr int32_t kCameraEventAfterForwardAlpha = 17;
constexpr int32_t kCameraEventBeforeImageEffectsOpaque = 12;
constexpr int32_t kCameraEventAfterImageEffectsOpaque = 13;
constexpr int32_t kCameraEventBeforeImageEffects = 18;
constexpr int32_t kCameraEventAfterImageEffects = 19;

bool IsProjectorNode(const RenderNode& node)
{
    return node.GetRendererType() == kRendererTypeNone && node.m_RendererWord == kRenderNodeKindProjector;
}

/// The material a node draws with in slot `index`: the renderer's, else the one whose state the
/// node holds (a fall-back material, or a renderer without components).
Material* NodeMaterial(const RenderNode& node, int32_t index)
{
    if (node.m_Renderer != nullptr && index < node.m_Renderer->GetMaterialCount())
    {
        if (Object* object = ResolveReferenceOfClass(node.m_Renderer->GetMaterialID(index), Material::GetClassTypeRecord()))
            return static_cast<Material*>(object);
    }
    const MaterialSharedState* state = node.m_Materials != nullptr ? node.m_Materials[index].m_SharedState : nullptr;
    if (state == nullptr)
        return nullptr;
    return static_cast<Material*>(ResolveReferenceOfClass(state->GetOwner(), Material::GetClassTypeRecord()));
}

bool DrawsBefore(const ForwardRenderItem& a, const ForwardRenderItem& b)
{
    const bool aOpaque = a.renderQueue <= kForwardOpaqueQueueLast;
    const bool bOpaque = b.renderQueue <= kForwardOpaqueQueueLast;
    if (aOpaque != bOpaque)
        return aOpaque;
    if (a.distance != b.distance)
        return aOpaque ? a.distance < b.distance : a.distance > b.distance;
    if (a.renderQueue != b.renderQueue)
        return a.renderQueue < b.renderQueue;
    if (a.materialID != b.materialID)
        return a.materialID < b.materialID;
    // A static batch's items before the others, then in the combined mesh's sub-mesh order, so
    // that its ranges follow each other and join into one draw.
    const bool aStatic = a.staticBatchID != 0;
    const bool bStatic = b.staticBatchID != 0;
    if (aStatic != bStatic)
        return aStatic;
    if (aStatic)
    {
        if (a.staticBatchID != b.staticBatchID)
            return a.staticBatchID < b.staticBatchID;
        if (a.subMeshIndex != b.subMeshIndex)
            return a.subMeshIndex < b.subMeshIndex;
    }
    if (a.nodeIndex != b.nodeIndex)
        return a.nodeIndex < b.nodeIndex;
    return a.subMeshIndex < b.subMeshIndex;
}

/// Gives the opaque items of each static batch and material the distance of the nearest of them,
/// so that the near-to-far order keeps them together.
void GroupStaticBatchDistances(dynamic_array<ForwardRenderItem>& items)
{
    dynamic_array<uint32_t> grouped(kMemTempAlloc);
    for (uint32_t i = 0; i < items.size(); ++i)
    {
        if (items[i].staticBatchID != 0 && items[i].renderQueue <= kForwardOpaqueQueueLast)
            grouped.push_back(i);
    }
    const auto sameGroup = [&items](uint32_t x, uint32_t y) {
        return items[x].staticBatchID == items[y].staticBatchID && items[x].materialID == items[y].materialID &&
            items[x].renderQueue == items[y].renderQueue;
    };
    std::sort(grouped.begin(), grouped.end(), [&items](uint32_t x, uint32_t y) {
        const ForwardRenderItem& a = items[x];
        const ForwardRenderItem& b = items[y];
        if (a.staticBatchID != b.staticBatchID)
            return a.staticBatchID < b.staticBatchID;
        if (a.materialID != b.materialID)
            return a.materialID < b.materialID;
        if (a.renderQueue != b.renderQueue)
            return a.renderQueue < b.renderQueue;
        return x < y;
    });
    for (size_t begin = 0; begin < grouped.size();)
    {
        size_t end = begin + 1;
        float nearest = items[grouped[begin]].distance;
        for (; end < grouped.size() && sameGroup(grouped[begin], grouped[end]); ++end)
            nearest = std::min(nearest, items[grouped[end]].distance);
        for (size_t k = begin; k < end; ++k)
            items[grouped[k]].distance = nearest;
        begin = end;
    }
}

/// The scene data the camera draws: the frame's the render was prepared with, else the culling
/// result's own.
SharedSceneData& CameraSceneData(RenderLoop* loop, CullResults& cullResults)
{
    if (loop != nullptr && loop->GetFrameSceneData() != nullptr)
        return *loop->GetFrameSceneData();
    return cullResults.GetOrCreateSharedSceneData();
}

/// The draw list of one pass. The forward loop runs once per camera on the main thread, and a
/// camera may render another camera from inside its own render only before its draws start, so
/// one list serves every pass; a pass that finds it in use (a draw callback rendering) takes its
/// own.
class ForwardDrawList
{
public:
    ForwardDrawList() : m_Items(s_InUse ? &m_Own : &s_Shared), m_Owner(!s_InUse) { s_InUse = true; }
    ~ForwardDrawList()
    {
        if (m_Owner)
            s_InUse = false;
    }
    dynamic_array<ForwardRenderItem>& Items() { return *m_Items; }

private:
    static inline dynamic_array<ForwardRenderItem> s_Shared{kMemRenderer};
    static inline bool s_InUse = false;
    dynamic_array<ForwardRenderItem> m_Own{kMemTempAlloc};
    dynamic_array<ForwardRenderItem>* m_Items;
    bool m_Owner;
};

/// Calls the projector nodes of `queue` from `next` on whose queue `renderQueue` has reached.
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

int32_t ActiveSubShader(const Material& material)
{
    const Shader* shader = material.GetShader();
    return shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
}

bool IsGrabPass(const Material& material, int32_t passIndex)
{
    const ShaderPass* pass = material.GetActiveSubShaderPass(passIndex);
    return pass != nullptr && pass->GetKind() == kShaderPassGrab;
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

/// Whether `next` continues the run that `first` opened: the same material and queue, and a node
/// that draws as the first one does (the same callbacks, flags, kind and property block) with the
/// same pass-level lighting.
bool ContinuesRun(const RenderNodeQueue& queue, const ForwardRenderItem& first, const ForwardRenderItem& next,
    ForwardObjectLighting& lighting)
{
    if (next.material != first.material || next.renderQueue != first.renderQueue)
        return false;
    const RenderNode& a = queue.GetNode(first.nodeIndex);
    const RenderNode& b = queue.GetNode(next.nodeIndex);
    return MayJoinRuns(a) && MayJoinRuns(b) && b.m_BatchedDrawCallback == a.m_BatchedDrawCallback &&
        b.m_DrawCallback == a.m_DrawCallback && b.m_DrawFlags == a.m_DrawFlags && b.m_RendererWord == a.m_RendererWord &&
        b.GetRendererType() == a.GetRendererType() && b.m_CustomPropertiesHash == a.m_CustomPropertiesHash &&
        ForwardObjectLighting::SharesPassState(a, b) && lighting.SharesLightKeywords(first.nodeIndex, next.nodeIndex);
}

/// Why `material` cannot draw pass `passIndex` instanced, or null when it can.
core::string InstancingRefusal(const Material& material, int32_t passIndex)
{
    if (!material.GetEnableInstancing())
        return "it doesn't enable instancing";
    const ShaderPass* pass = material.GetActiveSubShaderPass(passIndex);
    if (pass == nullptr || !pass->HasInstancingVariant())
    {
        const Shader* shader = material.GetShader();
        return FormatString("its shader '%s' has no instancing variant", shader != nullptr ? shader->GetName() : "");
    }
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

/// Applies pass `passIndex` of `material`'s sub-shader `subShader` through the batcher for the run
/// `item` opens; false when the item is not to be drawn (a script's instanced draw that cannot be
/// drawn instanced, warned about). The pass context's keywords are as before afterwards: the
/// instancing keywords only pick the variant the pass is applied with.
bool ApplyForwardPass(RenderBatcher& batcher, const RenderNode& node, Material& material, int32_t passIndex,
    int32_t subShader, GlobalShaderState& context, GrabPassMap& grabMap)
{
    const bool required = IsInstancedIntermediateNode(node);
    if (required)
    {
        const core::string refusal = InstancingRefusal(material, passIndex);
        if (!refusal.empty())
        {
            WarnNotDrawnInstanced(material, refusal);
            return false;
        }
    }
    Shader* shader = material.GetShader();
    const ParsedShader* form = shader != nullptr ? shader->GetParsedForm() : nullptr;
    if (form == nullptr || subShader < 0 || subShader >= form->GetSubShaderCount())
        return false;
    const SubShader& passes = form->GetSubShader(subShader);
    if (passIndex < 0 || passIndex >= passes.GetPassCount())
        return false;
    MaterialSharedState* state = material.AcquireSharedData();
    // The world matrix of the run's first node is the device's while the pass is applied, as for
    // a node drawn alone.
    SetWorldMatrixAndType(node.GetWorldMatrix(), node.GetTransformType());
    {
        PassKeywordScope keywords(context, -1);
        batcher.ApplyShaderPass(context, *state, shader, passes.GetPass(passIndex), passIndex, ForwardBatchingFlags(node),
            false, &grabMap);
    }
    state->Release();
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

/// Whether a projector node of `queue` from `next` falls due at `renderQueue`.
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

/// Draws the items of `items` from `begin` while their queue satisfies `inRange`, with pass 0 of
/// each material, the projectors due before each run; returns where it stopped. Grab passes
/// leading a material's passes copy the screen for the pass after them, which is the one drawn;
/// such an item is drawn alone, since each draw copies the screen anew. Consecutive items that
/// continue one run go to the batcher under one pass application; everything that draws by
/// itself in between (projectors, grabs) finds the run drawn first. Each item's per-object lighting
/// goes out before it is added (a change draws the items before it first); what the pass is applied
/// with (lightmaps, LOD fade and light keywords, handedness) before the pass of the run it opens.
/// The context's keywords are as before afterwards.
template<class InRange>
size_t DrawForwardRange(const RenderNodeQueue& queue, const dynamic_array<ForwardRenderItem>& items, size_t begin,
    InRange inRange, uint32_t& nextProjector, GlobalShaderState& context, GrabPassMap& grabMap,
    const ForwardRangeLights& lights)
{
    RenderBatcher batcher(queue.GetNodes(), IsDynamicBatchingAllowed(context), true, context.AreGraphicsJobsEnabled());
    ForwardObjectLighting lighting(batcher, lights);
    PassKeywordScope keywords(context, -1);
    const ShaderKeywordBits rangeKeywords = context.GetKeywords();
    constexpr size_t kNoRun = ~size_t(0);
    size_t runFirst = kNoRun;
    size_t i = begin;
    for (; i < items.size() && inRange(items[i].renderQueue); ++i)
    {
        const ForwardRenderItem& item = items[i];
        // Items of one run share their material, hence its queue: no projector falls due inside.
        if (runFirst != kNoRun && ContinuesRun(queue, items[runFirst], item, lighting))
        {
            lighting.ApplyObject(item.nodeIndex, queue.GetNode(item.nodeIndex), context);
            batcher.Add(item.nodeIndex, uint32_t(item.subMeshIndex));
            continue;
        }
        runFirst = kNoRun;
        batcher.Flush();
        if (IsProjectorDue(queue, nextProjector, item.renderQueue))
        {
            // A projector draws with the context as the range found it, not with the lightmap and
            // fade keywords of the object before it.
            context.GetKeywords() = rangeKeywords;
            DrawDueProjectors(queue, nextProjector, item.renderQueue, context);
        }
        Material* material = item.material;
        if (material == nullptr)
            continue;
        const RenderNode& node = queue.GetNode(item.nodeIndex);
        if (node.m_DrawCallback == nullptr && node.m_BatchedDrawCallback == nullptr)
            continue;
        const int32_t subShader = ActiveSubShader(*material);
        int32_t passIndex = 0;
        for (; IsGrabPass(*material, passIndex); ++passIndex)
            material->SetPass(passIndex, context, subShader, true, &grabMap);
        lighting.BeginRun(node, context);
        lighting.ApplyObject(item.nodeIndex, node, context);
        lighting.BindLightmaps(node, context);
        if (!ApplyForwardPass(batcher, node, *material, passIndex, subShader, context, grabMap))
            continue;
        batcher.Add(item.nodeIndex, uint32_t(item.subMeshIndex));
        if (passIndex == 0)
            runFirst = i;
    }
    batcher.Flush();
    return i;
}

/// One grab entry per grab pass of the items' materials, before anything is drawn.
void PrepareGrabPasses(const dynamic_array<ForwardRenderItem>& items, Camera& camera, GrabPassMap& grabMap)
{
    for (const ForwardRenderItem& item : items)
    {
        if (item.material == nullptr)
            continue;
        for (int32_t passIndex = 0; IsGrabPass(*item.material, passIndex); ++passIndex)
            grabMap.Prepare(*item.material->GetActiveSubShaderPass(passIndex), camera);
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

/// The opaque image effects between the two ranges run scripts, which may destroy materials: the
/// items from `begin` take theirs again by instance ID, and one whose material is gone draws
/// nothing.
void ResolveItemMaterialsAgain(dynamic_array<ForwardRenderItem>& items, size_t begin)
{
    for (size_t i = begin; i < items.size(); ++i)
    {
        Object* object = FindRegisteredObject(items[i].materialID);
        items[i].material = object != nullptr && object->IsDerivedFrom(*Material::GetClassTypeRecord())
            ? static_cast<Material*>(object)
            : nullptr;
    }
}
} // namespace

void BuildForwardRenderItems(const RenderNodeQueue& queue, const Matrix4x4f& worldToCamera,
    dynamic_array<ForwardRenderItem>& items)
{
    items.clear();
    const uint32_t count = queue.GetNodeCount();
    for (uint32_t index = 0; index < count; ++index)
    {
        const RenderNode& node = queue.GetNode(index);
        if (IsProjectorNode(node))
            continue;
        // View space looks down -Z: the distance in front of the camera is -z.
        float distance = -worldToCamera.MultiplyPoint3(node.m_RendererData.m_WorldBounds.m_Center).z;
        // A non-finite position gives NaN, which compares with nothing and would leave the sort
        // without a consistent order: such a node counts as the farthest.
        if (std::isnan(distance))
            distance = std::numeric_limits<float>::infinity();
        for (int32_t slot = 0; slot < node.m_MaterialCount; ++slot)
        {
            Material* material = NodeMaterial(node, slot);
            if (material == nullptr)
                continue;
            ForwardRenderItem item;
            item.nodeIndex = index;
            // A node without a renderer (the script's instanced draws) keeps its sub-mesh as the
            // first of its static-batch range.
            item.subMeshIndex = node.m_Renderer != nullptr ? node.m_Renderer->GetSubMeshForMaterial(slot)
                                                           : int32_t(node.m_RendererData.m_StaticBatchFirstSubMesh) + slot;
            const int32_t custom = node.m_Materials != nullptr ? node.m_Materials[slot].m_CustomRenderQueue : -1;
            item.renderQueue = custom >= 0 ? custom : material->GetActualRenderQueue();
            item.materialID = material->GetInstanceID();
            item.material = material;
            item.distance = distance;
            item.staticBatchID = node.m_RendererData.m_StaticBatchSubMeshCount != 0 ? node.m_MeshBatchID : 0;
            items.push_back(item);
        }
    }
    GroupStaticBatchDistances(items);
    // The order is total (node and sub-mesh last), so the unstable sort is deterministic.
    std::sort(items.begin(), items.end(), &DrawsBefore);
}

void PrepareShadowsForCamera(Camera& camera, CullResults& cullResults, RenderLoop& loop)
{
    // No light casts shadows yet: there are no shadow maps to render for this camera.
    (void)camera;
    (void)cullResults;
    (void)loop;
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

namespace
{
void DrawWithReplacementShader(const RenderNodeQueue& queue, Camera& camera, Shader& replacement, int32_t tagID,
    GlobalShaderState& context)
{
    const ParsedShader* replacementForm = replacement.GetParsedForm();
    if (replacementForm == nullptr || replacementForm->GetSubShaderCount() == 0)
        return;
    ForwardDrawList list;
    dynamic_array<ForwardRenderItem>& items = list.Items();
    BuildForwardRenderItems(queue, camera.GetWorldToCameraMatrix(), items);
    for (const ForwardRenderItem& item : items)
    {
        const int32_t subShader =
            FindReplacementSubShader(item.material->GetShader(), ShaderReplacement {&replacement, tagID}, *item.material);
        if (subShader < 0)
            continue;
        const SubShader& passes = replacementForm->GetSubShader(subShader);
        if (passes.GetPassCount() == 0)
            continue;
        const RenderNode& node = queue.GetNode(item.nodeIndex);
        if (node.m_DrawCallback == nullptr)
            continue;
        SetWorldMatrixAndType(node.GetWorldMatrix(), node.GetTransformType());
        const uint32_t channels = item.material->ApplyPassState(passes.GetPass(0), context, &replacement, 0, false);
        if (channels != kShaderStateNoProgramMask)
            node.m_DrawCallback(queue.GetNodes(), item.nodeIndex, channels, item.subMeshIndex);
    }
}
} // namespace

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
    // The deferred paths need their own loops; until they exist every path draws forward.
    (void)renderingPath;
    if (RenderLoopData* data = loop.GetRenderLoopData())
    {
        data->m_CullingParameters = cullResults.m_Parameters;
        if (const auto* shadowCulling = static_cast<const ShadowCullingContext*>(cullResults.m_ShadowCullingInput))
            data->m_ShadowCullingParameters = *shadowCulling;
        data->m_ShadowCache = &shadowCache;
    }
    SharedSceneData& scene = CameraSceneData(&loop, cullResults);
    const RenderNodeQueue& queue = scene.m_RenderNodeQueue;
    GlobalShaderState& context = GetGlobalShaderState();
    // A render with a replacement shader (a script's RenderWithShader or the camera's own) draws
    // the scene with that shader alone.
    if (cullResults.m_ReplacementShader != nullptr)
    {
        DrawWithReplacementShader(queue, camera, *cullResults.m_ReplacementShader, cullResults.m_ReplacementTagID, context);
        return;
    }
    ForwardDrawList list;
    dynamic_array<ForwardRenderItem>& items = list.Items();
    BuildForwardRenderItems(queue, camera.GetWorldToCameraMatrix(), items);
    ForwardGrabPassScope grabPasses;
    PrepareGrabPasses(items, camera, grabPasses.Map());
    // The objects' light lists were scheduled with the frame's scene data; their sets are this
    // frame's.
    SyncFence(scene.m_PerObjectLightsFence);
    ForwardLightSetBuffer& lightSets = loop.GetForwardLightSets();
    lightSets.BeginFrame();
    const ForwardRangeLights lights {queue.GetNodes(), &lightSets, scene.m_PerObjectLights, &scene.m_VisibleLights};
    uint32_t nextProjector = 0;
    // A false answer of an event means its callbacks destroyed the camera: the caller sees that
    // and touches nothing of it again.
    if (!camera.ExecuteCommandBuffersForEvent(kCameraEventBeforeForwardOpaque, context))
        return;
    const size_t opaqueEnd = DrawForwardRange(queue, items, 0,
        [](int32_t renderQueue) { return renderQueue <= kForwardOpaqueQueueLast; }, nextProjector, context,
        grabPasses.Map(), lights);
    if (!camera.ExecuteCommandBuffersForEvent(kCameraEventAfterForwardOpaque, context))
        return;
    if (!RenderImageEffectPhase(camera, loop, true))
        return;
    ResolveItemMaterialsAgain(items, opaqueEnd);
    if (!camera.ExecuteCommandBuffersForEvent(kCameraEventBeforeForwardAlpha, context))
        return;
    DrawForwardRange(queue, items, opaqueEnd, [](int32_t) { return true; }, nextProjector, context, grabPasses.Map(),
        lights);
    // A projector keyed past every drawn queue (2501 over opaque objects only, or any key in an
    // empty scene) would otherwise never be drawn: those still due draw after the last object.
    DrawDueProjectors(queue, nextProjector, std::numeric_limits<int32_t>::max(), context);
    (void)camera.ExecuteCommandBuffersForEvent(kCameraEventAfterForwardAlpha, context);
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

#include "Runtime/Rendering/RenderLoops/MotionVectors.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <cmath>

#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderNodes/RenderJobContext.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraStackRenderState.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/DeviceMatrices.h"
#include "Runtime/Rendering/Culling/SharedSceneData.h"
#include "Runtime/Rendering/Lighting/PerObject/LodFadeState.h"
#include "Runtime/Rendering/Lighting/PerObject/WorldTransformSign.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/RenderLoops/BuiltinShaderMaterialSlot.h"
#include "Runtime/Rendering/RenderLoops/ForwardRenderItems.h"
#include "Runtime/Rendering/RenderLoops/Deferred/LightShape.h"
#include "Runtime/Rendering/RenderLoops/RangeRenderJob.h"
#include "Runtime/Rendering/RenderLoops/RenderBatcher.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectData.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectList.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/PassTypes.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetBinding.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Rendering/Textures/TextureSheetProperties.h"

namespace
{
constexpr int32_t kMotionVectorsTargetKind = 15;
constexpr int32_t kMotionVectorsDepthFormat = 2;
constexpr int32_t kMotionVectorsCameraSize = -1;
constexpr int32_t kDepthTextureDepthBit = 1;
constexpr int32_t kDepthTextureMotionVectorsBit = 4;
constexpr float kMotionVectorMatrixTolerance = 1e-5f;
constexpr float kMotionVectorDynamicBatchingDepthBias = -0.001f;
constexpr uint8_t kMotionVectorLastPositionFlag = kRendererSpecificFlag;
constexpr uint32_t kMotionVectorEntriesPerJob = 128;

BuiltinShaderMaterialSlot s_MotionVectorMaterial(kBuiltinShaderMotionVectors, kMotionVectorsRequiredPassCount);

RegisterRuntimeInitializeAndCleanup s_MotionVectorMaterialCleanup(nullptr, &BuiltinShaderMaterialSlot::ForgetSlot, 0,
    &s_MotionVectorMaterial);

struct MotionVectorPropertyIDs
{
    int32_t hasLastPositionData;
    int32_t forceNoMotion;
    int32_t previousM;
    int32_t previousVP;
    int32_t nonJitteredVP;
    int32_t depthBias;
    int32_t texture;
};

const MotionVectorPropertyIDs& GetMotionVectorPropertyIDs()
{
    static const MotionVectorPropertyIDs ids {PropertyNameToId("_HasLastPositionData"), PropertyNameToId("_ForceNoMotion"),
        PropertyNameToId("_PreviousM"), PropertyNameToId("_PreviousVP"), PropertyNameToId("_NonJitteredVP"),
        PropertyNameToId("_MotionVectorDepthBias"), PropertyNameToId("_CameraMotionVectorsTexture")};
    return ids;
}

uint32_t MotionVectorModeOf(const RenderNode& node)
{
    return (node.m_RendererData.m_FlagsA & kRendererMotionVectorMask) >> kRendererMotionVectorShift;
}

bool HasLastPositionData(const RenderNode& node)
{
    return (node.m_RendererData.m_FlagsA & kMotionVectorLastPositionFlag) != 0;
}

/// The first pass of light-mode "MOTIONVECTORS" of `subShader`, with its index; null for none.
ShaderPass* FindMotionVectorPass(const SubShader& subShader, int32_t& passIndex)
{
    for (int32_t i = 0; i < subShader.GetPassCount(); ++i)
    {
        ShaderPass* pass = subShader.GetPass(i);
        if (pass != nullptr && pass->GetPassType() == kPassTypeMotionVectors)
        {
            passIndex = i;
            return pass;
        }
    }
    return nullptr;
}

bool MovedSinceLastFrame(const RendererData& data)
{
    return !CompareApproximately(data.m_WorldMatrix, data.m_PreviousWorldMatrix, kMotionVectorMatrixTolerance);
}

/// The target the pass draws into and the depth it draws over.
struct MotionVectorTarget
{
    RenderTexture* texture = nullptr;
    /// The depth surface the pass draws over: the camera's own, or the target's (`ownDepth`).
    RenderSurface* depth = nullptr;
    bool ownDepth = false;
    bool pooled = false;
};

/// The depth buffer a camera with explicit target buffers draws with (null for the back buffer's
/// stands for it), or null when the camera has none. A multisampled one cannot back the
/// single-sampled motion target: the pass then draws over a depth of its own.
RenderSurface* ExplicitMotionVectorDepth(const Camera& camera, GfxDevice& device)
{
    if (!camera.GetKeepExplicitTargetBuffers())
        return nullptr;
    RenderSurface* depth = camera.GetTargetDepthBuffer();
    if (depth == nullptr)
        depth = device.GetBackBufferDepthSurface();
    return depth != nullptr && depth->m_Samples < 2 ? depth : nullptr;
}

MotionVectorTarget AcquireMotionVectorTarget(const Camera& camera, GfxDevice& device)
{
    MotionVectorTarget target;
    RenderTexture* cameraTarget = camera.GetCurrentTargetTexture();
    RenderSurface* explicitDepth = ExplicitMotionVectorDepth(camera, device);
    target.ownDepth = explicitDepth == nullptr && (cameraTarget == nullptr || cameraTarget->GetAntiAliasing() >= 2);
    const int32_t depthFormat = target.ownDepth ? kMotionVectorsDepthFormat : 0;
    const RenderManager* manager = GetRenderManager();
    if (CameraStackRenderState* stack = manager != nullptr ? manager->GetCurrentStackState() : nullptr)
        target.texture = stack->GetBuiltinRenderTexture(kMotionVectorsTargetKind, kMotionVectorsCameraSize, kMotionVectorsCameraSize,
            depthFormat, kRTFormatColorHalf2, 0, 1, 0, 1);
    else if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
    {
        target.texture = pool->GetTempBufferWithFlags(kMotionVectorsCameraSize, kMotionVectorsCameraSize, depthFormat,
            kRTFormatColorHalf2, 0, 1, 1, 1, 0);
        target.pooled = target.texture != nullptr;
    }
    if (target.texture != nullptr)
        target.depth = explicitDepth != nullptr ? explicitDepth
            : target.ownDepth                   ? target.texture->GetDepthSurface()
                                                : cameraTarget->GetDepthSurface();
    return target;
}

void BindMotionVectorTarget(const MotionVectorTarget& target)
{
    RenderTexture* texture = target.texture;
    RenderSurface* color = texture->GetColorSurface();
    RenderTexture::BindRenderTargets(1, &color, target.depth, &texture, 0, -1, 0, 0);
}

/// The camera's target again for what draws after the pass: with explicit target buffers their
/// colours over their depth, else the current target texture (the back buffer without one).
void RestoreCameraTarget(Camera& camera)
{
    if (camera.GetKeepExplicitTargetBuffers())
        camera.BindTargets();
    else
        RenderTexture::SetActive(camera.GetCurrentTargetTexture());
}

/// The eye a stereo camera draws right now (its eyes draw one after the other, each with its own
/// view-projection history), or -1 for a camera that does not render stereo.
int32_t MotionVectorEye(const Camera& camera)
{
    if (!camera.GetStereoEnabled())
        return -1;
    const RenderManager* manager = GetRenderManager();
    const CameraStackRenderState* stack = manager != nullptr ? manager->GetCurrentStackState() : nullptr;
    return stack != nullptr && stack->GetCurrentEye() == 1 ? 1 : 0;
}

/// What the sort and the render jobs of one camera's objects share: a copy of the camera's opaque
/// objects, their entries, a reference on the scene data holding the nodes and one on the motion
/// material's state. Counted: the main thread drops its reference once the jobs are handed over,
/// and the last holder (the sort, a job, or the main thread) frees it, on whatever thread.
class MotionVectorItemList
{
public:
    static MotionVectorItemList* Create(SharedSceneData& scene, const dynamic_array<RenderObjectData>& opaque,
        MaterialSharedState& material)
    {
        void* block = AllocateMemory(sizeof(MotionVectorItemList), alignof(MotionVectorItemList), kMemTempJobAlloc,
            kAllocateOptionNone, __FILE__, __LINE__);
        return block != nullptr ? new (block) MotionVectorItemList(scene, opaque, material) : nullptr;
    }
    void AddReference() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        this->~MotionVectorItemList();
        FreeMemory(this, kMemTempJobAlloc);
    }
    const RenderNodeQueue& GetQueue() const { return m_Scene.m_RenderNodeQueue; }

    dynamic_array<RenderObjectData> m_Objects {kMemTempJobAlloc};
    dynamic_array<MotionVectorEntry> m_Entries {kMemTempJobAlloc};
    JobFence m_SortFence;
    float m_DepthBias = 0.0f;

private:
    MotionVectorItemList(SharedSceneData& scene, const dynamic_array<RenderObjectData>& opaque, MaterialSharedState& material)
        : m_Scene(scene), m_Material(material)
    {
        m_Scene.AddReference();
        m_Material.AddRef();
        // A copy the jobs may read after the camera's lists move on; without room the list is empty
        // and nothing draws.
        if (m_Objects.resize_uninitialized(opaque.size()))
            std::copy(opaque.begin(), opaque.end(), m_Objects.begin());
    }
    ~MotionVectorItemList()
    {
        m_Material.Release();
        m_Scene.Release();
    }

    SharedSceneData& m_Scene;
    MaterialSharedState& m_Material;
    std::atomic<int32_t> m_RefCount {1};
};

using MotionVectorRenderJob = RangeRenderJob<MotionVectorItemList>;

void SortMotionVectorEntriesJob(void* userData)
{
    MotionVectorItemList& list = *static_cast<MotionVectorItemList*>(userData);
    SortMotionVectorEntries(list.m_Objects, list.GetQueue(), list.m_Entries.data(), uint32_t(list.m_Entries.size()));
    list.Release();
}

/// The job's entries on their own, in sorted order, with their previous matrices and motion flags.
void RenderObjectMotionVectorsJob(RenderJobContext* context, void* userData)
{
    MotionVectorRenderJob& job = static_cast<MotionVectorRenderJob&>(*context);
    const MotionVectorItemList& list = *static_cast<const MotionVectorItemList*>(userData);
    const MotionVectorPropertyIDs& ids = GetMotionVectorPropertyIDs();
    const RenderNode* nodes = list.GetQueue().GetNodes();
    RenderBatcher batcher(nodes, false, false, job.m_Context.AreGraphicsJobsEnabled());
    for (uint32_t i = job.m_First; i < job.m_First + job.m_Count; ++i)
    {
        const MotionVectorEntry& entry = list.m_Entries[i];
        const RenderObjectData& object = list.m_Objects[entry.objectIndex];
        const RenderNode& node = nodes[object.nodeIndex];
        if (entry.material == nullptr || entry.pass == nullptr)
            continue;
        batcher.Flush();
        if (BuiltinShaderParamValues* builtins = batcher.GetBuiltinParams())
        {
            SetLodFadeDirect(*builtins, job.m_Context, float(GetLodFadeSignClass(node.m_LODFade)));
            SetWorldTransformSign(*builtins, (node.GetTransformType() & kTransformTypeOddNegativeScale) != 0);
        }
        batcher.RecordFloat(ids.hasLastPositionData, HasLastPositionData(node) ? 1.0f : 0.0f);
        batcher.RecordFloat(ids.forceNoMotion, MotionVectorModeOf(node) == kMotionVectorForceNoMotion ? 1.0f : 0.0f);
        batcher.RecordFloat(ids.depthBias, list.m_DepthBias);
        batcher.RecordMatrix(ids.nonJitteredVP, entry.nonJitteredViewProjection);
        batcher.RecordMatrix(ids.previousVP, entry.previousViewProjection);
        batcher.RecordMatrix(ids.previousM, entry.previousWorld);
        // A node with last frame's vertices (a skinned mesh's) draws through its previous-vertices
        // entry, which hands them to the pass beside this frame's.
        batcher.ApplyPassAndDrawSingle(job.m_Context, *entry.material, entry.shader, entry.pass, entry.passIndex, nullptr,
            object.nodeIndex, uint32_t(RenderObjectSubMesh(node, object.materialSlot)), HasLastPositionData(node));
    }
    batcher.Flush();
}

/// Ranges of at least 128 entries, one a job worker, drawn by the device's render jobs after the
/// sort's fence. Without every record the objects are left undrawn rather than drawn in part.
void ScheduleObjectMotionVectorJobs(MotionVectorItemList& list, GfxDevice& device, const GlobalShaderState& context)
{
    const uint32_t count = uint32_t(list.m_Entries.size());
    const JobQueue* queue = GetJobQueue();
    const uint32_t workers = uint32_t(std::max(1, queue != nullptr ? queue->GetWorkerCount() : 0));
    const uint32_t perJob = std::max<uint32_t>(count / workers + 1, kMotionVectorEntriesPerJob);
    const uint32_t jobs = (count + perJob - 1) / perJob;
    dynamic_array<RenderJobContext*> records(kMemTempAlloc);
    records.reserve(jobs);
    for (uint32_t first = 0; first < count; first += perJob)
    {
        void* block = AllocateMemory(sizeof(MotionVectorRenderJob), alignof(MotionVectorRenderJob), kMemTempJobAlloc,
            kAllocateOptionNone, __FILE__, __LINE__);
        if (block == nullptr)
            break;
        MotionVectorRenderJob* record = new (block) MotionVectorRenderJob(list, context, first, std::min(perJob, count - first));
        // One reference for the device's run, one for the release below.
        record->AddReference();
        records.push_back(record);
    }
    if (records.size() == jobs)
        device.ExecuteRenderJobs(int32_t(jobs), &RenderObjectMotionVectorsJob, records.data(), &list, &list.m_SortFence);
    else
        for (RenderJobContext* record : records)
            record->Release();
    SyncFence(list.m_SortFence);
    for (RenderJobContext* record : records)
        record->Release();
}
} // namespace

void CollectMotionVectorEntries(const RenderNodeQueue& queue, const dynamic_array<RenderObjectData>& opaque,
    const MotionVectorEntry& base, dynamic_array<MotionVectorEntry>& entries)
{
    entries.reserve(entries.size() + opaque.size());
    for (uint32_t i = 0; i < opaque.size(); ++i)
    {
        const RenderObjectData& object = opaque[i];
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        const uint32_t mode = MotionVectorModeOf(node);
        if (mode == kMotionVectorCameraOnly)
            continue;
        const ParsedShader* form = object.shader != nullptr ? object.shader->GetParsedForm() : nullptr;
        int32_t ownPassIndex = 0;
        ShaderPass* ownPass = form != nullptr && form->GetSubShaderCount() > 0
            ? FindMotionVectorPass(form->GetActiveSubShader(), ownPassIndex)
            : nullptr;
        if (!HasLastPositionData(node) && ownPass == nullptr && !MovedSinceLastFrame(node.m_RendererData) &&
            mode != kMotionVectorForceNoMotion)
            continue;
        MotionVectorEntry entry = base;
        entry.objectIndex = i;
        entry.previousWorld = node.m_RendererData.m_PreviousWorldMatrix;
        if (ownPass != nullptr)
        {
            Material* material = RenderObjectMaterial(node, object.materialSlot);
            entry.material = material != nullptr ? material->GetSharedState() : nullptr;
            entry.shader = object.shader;
            entry.pass = ownPass;
            entry.passIndex = ownPassIndex;
        }
        entries.push_back(entry);
    }
}

bool CompareMotionVectorEntries(const dynamic_array<RenderObjectData>& opaque, const RenderNodeQueue& queue,
    const MotionVectorEntry& a, const MotionVectorEntry& b)
{
    const RenderObjectData& oa = opaque[a.objectIndex];
    const RenderObjectData& ob = opaque[b.objectIndex];
    if (oa.sortingKey != ob.sortingKey)
        return oa.sortingKey < ob.sortingKey;
    if (oa.renderQueue != ob.renderQueue)
        return oa.renderQueue < ob.renderQueue;
    // NaN distances compare as the farthest, so that the order stays strict weak.
    const float da = std::isnan(oa.sortDistance) ? -INFINITY : oa.sortDistance;
    const float db = std::isnan(ob.sortDistance) ? -INFINITY : ob.sortDistance;
    if (SortDistanceBucket(da) != SortDistanceBucket(db))
        return SortDistanceBucket(da) < SortDistanceBucket(db);
    if (oa.staticBatchKey != ob.staticBatchKey)
        return oa.staticBatchKey > ob.staticBatchKey;
    if (da != db)
        return da > db;
    const uint16_t wa = queue.GetNode(oa.nodeIndex).m_RendererHalfword;
    const uint16_t wb = queue.GetNode(ob.nodeIndex).m_RendererHalfword;
    if (wa != wb)
        return wa > wb;
    return a.objectIndex < b.objectIndex;
}

void SortMotionVectorEntries(const dynamic_array<RenderObjectData>& opaque, const RenderNodeQueue& queue,
    MotionVectorEntry* entries, uint32_t count)
{
    std::sort(entries, entries + count, [&](const MotionVectorEntry& a, const MotionVectorEntry& b) {
        return CompareMotionVectorEntries(opaque, queue, a, b);
    });
}

bool MotionVectorPassSupported()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr || !GetGpuCapabilities().supportsRenderTextureFormat[kRTFormatColorHalf2])
        return false;
    const BuiltinShaderSettings& setting = settings->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors);
    if (setting.mode == BuiltinShaderSettings::kModeDisabled)
        return false;
    Object* object = setting.shader.m_InstanceID != 0 ? FindRegisteredObject(setting.shader.m_InstanceID) : nullptr;
    return object != nullptr && object->IsDerivedFrom(*Shader::GetClassTypeRecord()) && static_cast<Shader*>(object)->IsSupported();
}

void RenderMotionVectors(Camera& camera, SharedSceneData& scene, const dynamic_array<RenderObjectData>& opaque,
    GlobalShaderState& context)
{
    const int32_t mode = camera.GetDepthTextureMode();
    GfxDevice* device = GetGfxDevice();
    if ((mode & kDepthTextureMotionVectorsBit) == 0 || (mode & kDepthTextureDepthBit) == 0 || device == nullptr ||
        !MotionVectorPassSupported())
        return;
    Material* material = s_MotionVectorMaterial.Get();
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    if (shader == nullptr || shader->GetParsedForm() == nullptr)
        return;
    const SubShader& subShader = shader->GetParsedForm()->GetActiveSubShader();

    MotionVectorEntry base;
    base.material = material->GetSharedState();
    base.shader = shader;
    base.pass = FindMotionVectorPass(subShader, base.passIndex);
    if (base.pass == nullptr)
        return;
    const int32_t eye = MotionVectorEye(camera);
    base.previousViewProjection =
        eye >= 0 ? camera.GetPreviousStereoViewProjectionMatrix(eye) : camera.GetPreviousViewProjectionMatrix();

    // A target that cannot be made was reported by the camera stack: the frame has no motion
    // vectors, and the global texture keeps what it was.
    const MotionVectorTarget target = AcquireMotionVectorTarget(camera, *device);
    if (target.texture != nullptr)
        target.texture->SetName("_CameraMotionVectorsTexture");
    if (target.texture == nullptr || !RenderTexture::EnsureCreated(target.texture))
    {
        if (target.pooled)
            GetTempRenderTexturePool()->ReleaseTempBuffer(target.texture);
        return;
    }
    BindMotionVectorTarget(target);
    // In the convention of the motion texture, which the motion is read in: a device that draws
    // its back buffer the other way up from its textures would otherwise flip a screen camera's.
    base.nonJitteredViewProjection = camera.ComputeNonJitteredViewProjection();

    // The camera's own motion, over the whole view.
    const MotionVectorPropertyIDs& ids = GetMotionVectorPropertyIDs();
    SavedDeviceMatrices saved;
    SaveDeviceMatrices(saved, *device);
    LoadFullScreenOrtho(*device, 0.0f, camera.GetFar());
    material->SetMatrix(ids.previousVP, base.previousViewProjection);
    material->SetMatrix(ids.nonJitteredVP, base.nonJitteredViewProjection);
    const uint32_t channels =
        material->SetPass(target.ownDepth ? kMotionVectorsCameraPassOwnDepth : kMotionVectorsCameraPassSceneDepth, context);
    const float fullView[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    DrawLightQuadBothEyes(*device, camera, channels, fullView, camera.GetNear());
    RestoreDeviceMatrices(saved);

    // The objects' own motion over it: the entries sorted on a job, drawn by the device's render
    // jobs once the sort is done.
    if (MotionVectorItemList* list = MotionVectorItemList::Create(scene, opaque, *base.material))
    {
        CollectMotionVectorEntries(scene.m_RenderNodeQueue, list->m_Objects, base, list->m_Entries);
        const BuildSettings* build = GetBuildSettings();
        list->m_DepthBias = build != nullptr && build->IsDynamicBatchingEnabled() ? kMotionVectorDynamicBatchingDepthBias : 0.0f;
        device->SetViewMatrix(camera.GetWorldToCameraMatrix());
        list->AddReference();
        {
            JobBatchDispatcher dispatcher;
            dispatcher.ScheduleJob(list->m_SortFence, &SortMotionVectorEntriesJob, list);
            dispatcher.KickJobs();
        }
        ScheduleObjectMotionVectorJobs(*list, *device, context);
        list->Release();
    }

    RestoreCameraTarget(camera);
    const SheetTextureDescription description = DescribeTextureForSheet(*target.texture, false);
    context.GetGlobalSheet().SetTextureFromDescription(TexturePropertyNames(ids.texture), &description);
    if (eye >= 0)
        camera.SetCurrentStereoViewProjectionMatrix(eye, base.nonJitteredViewProjection);
    else
        camera.SetCurrentViewProjectionMatrix(base.nonJitteredViewProjection);
    // A pooled target (no camera stack renders) lives to the end of the frame's use: the pool's
    // next frame may hand it out again.
    if (target.pooled)
        GetTempRenderTexturePool()->ReleaseTempBuffer(target.texture);
}

void ReleaseMotionVectorMaterial()
{
    s_MotionVectorMaterial.Release();
}

/*
 * Fills the G-buffer for one camera in two halves: the calling thread prepares everything, then
 * render jobs draw. RenderGBufferPass gets the targets, clears them, binds the full set and runs
 * the camera's command buffers on either side of the draws. In between, DrawGBufferItems builds
 * one reference-counted GBufferJobList and cuts the items into ranges, and DrawGBufferRange draws
 * a range by reading that list alone, with its own context and device. The list has to be complete
 * before the first job starts, because the jobs treat it as read-only and take no locks.
 */
#include "Runtime/Rendering/RenderLoops/Deferred/GBufferPass.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraStackRenderState.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsClear.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/PerObject/LightProbeNodeBinding.h"
#include "Runtime/Rendering/Lighting/PerObject/LightProbeSHState.h"
#include "Runtime/Rendering/Lighting/PerObject/NodeLightingQueries.h"
#include "Runtime/Rendering/Lighting/PerObject/WorldTransformSign.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/RenderLoops/Deferred/DeferredFrameData.h"
#include "Runtime/Rendering/RenderLoops/Deferred/DeferredRenderItems.h"
#include "Runtime/Rendering/RenderLoops/ForwardRenderJobs.h"
#include "Runtime/Rendering/RenderLoops/RangeRenderJob.h"
#include "Runtime/Rendering/RenderLoops/RenderBatcher.h"
#include "Runtime/Rendering/RenderLoops/RenderLoop.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectData.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectList.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/PassTypes.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"

namespace
{
constexpr int32_t kEventBeforeGBuffer = 4;
constexpr int32_t kEventAfterGBuffer = 5;
constexpr uint32_t kCameraClearNothing = 4;
constexpr int32_t kFormatARGB32 = 0;
// Used both as the format asked for and as an index into the device's table of supported formats.
constexpr int32_t kFormatARGB2101010 = 8;
constexpr int32_t kReadWriteDefault = 0;
constexpr int32_t kReadWriteLinear = 1;
constexpr uint32_t kBindKeepAll = 5;
constexpr uint32_t kBindDiscardAll = 13;
constexpr int32_t kGBufferCompareAlways = 8;
constexpr int32_t kGBufferStencilReplace = 2;

// How one G-buffer slot gets its texture. The row's position is the slot number, so the order of
// the table is the order in which the targets are bound.
struct GBufferTargetRow
{
    // The built-in texture number handed to GetBuiltinRenderTexture.
    int32_t kind;
    // Asks for ten bits per colour channel. This is a wish, since GetGBufferTarget falls back to
    // ARGB32 where the device lacks the format.
    bool tenBit;
    int32_t readWrite;
};
// The lighting slot's row is used only when the camera is not HDR, and the fifth row only when the
// shadow mask has a target of its own.
const GBufferTargetRow kGBufferTargets[kGBufferMaxTargets] = {
    {10, false, kReadWriteDefault},
    {11, false, kReadWriteDefault},
    {12, true, kReadWriteLinear},
    {13, true, kReadWriteLinear},
    {16, false, kReadWriteLinear},
};

// Asks the current camera stack for the row's texture and makes sure it exists on the device. Null
// when there is no render manager or stack state, or when the texture cannot be had or created;
// RenderGBufferPass then gives up the whole G-buffer.
RenderTexture* GetGBufferTarget(const GBufferTargetRow& row)
{
    RenderManager* manager = GetRenderManager();
    CameraStackRenderState* state = manager != nullptr ? manager->GetCurrentStackState() : nullptr;
    if (state == nullptr)
        return nullptr;
    const int32_t format =
        row.tenBit && GetGpuCapabilities().supportsRenderTextureFormat[kFormatARGB2101010] ? kFormatARGB2101010 : kFormatARGB32;
    RenderTexture* texture = state->GetBuiltinRenderTexture(row.kind, -1, -1, 0, format, 0, row.readWrite, 0, 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Deferred GBuffer");
    texture->SetFilterMode(0);
    return RenderTexture::EnsureCreated(texture) ? texture : nullptr;
}

/// What the G-buffer's render jobs read, kept alive until the last of them ran (a device that
/// records jobs on workers may run them after the path returned): references on the path's frame
/// record (the items and their preparation) and on the render loop's data (the nodes), a copy of
/// the light-probe context, the stencil state every object draws with and each drawn item's
/// material state, taken on the calling thread: the objects' lookup and a state's build are the
/// main thread's, and a material destroyed before a job ran leaves its state with the list.
class GBufferJobList
{
public:
    // Null when memory runs out. Otherwise the caller owns the one reference the list starts with.
    // The input's prepared items, loop and render nodes must not be null, as the constructor
    // dereferences them unchecked.
    static GBufferJobList* Create(const GBufferPassInput& input, const DeviceStencilState* stencil, uint8_t reservedStencilBits)
    {
        void* block = AllocateMemory(sizeof(GBufferJobList), alignof(GBufferJobList), kMemTempJobAlloc);
        return block != nullptr ? new (block) GBufferJobList(input, stencil, reservedStencilBits) : nullptr;
    }
    void AddReference() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        // fetch_sub answers the count before the subtraction, so 1 means this was the last
        // reference. The list was built with placement new, hence the explicit destructor call and
        // the free under the same memory label as in Create.
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        this->~GBufferJobList();
        FreeMemory(this, kMemTempJobAlloc);
    }

    // Borrowed, like the prepared items and the nodes below: the frame record and the loop data
    // keep them alive, not the list itself.
    const RenderObjectData* items;
    size_t itemCount;
    const DeferredPreparedItems& prepared;
    const RenderNode* nodes;
    LightProbeContext probes;
    // Tells a real context from the empty one that stands in when the input has none; without it
    // no SH is applied.
    bool hasProbes;
    bool probesAvailable;
    bool proxyVolumesAvailable;
    Matrix4x4f worldToCamera;
    const DeviceStencilState* stencil;
    /// The device's reserved stencil bits, OR-ed into every object's value; read on the calling
    /// thread, so that every job writes the same ones.
    uint8_t reservedStencilBits;
    /// One per item: null for an item the G-buffer does not draw.
    dynamic_array<MaterialSharedState*> states {kMemTempJobAlloc};

private:
    GBufferJobList(const GBufferPassInput& input, const DeviceStencilState* stencilState, uint8_t reservedBits)
        : items(input.items), itemCount(input.itemCount), prepared(*input.prepared), nodes(input.loop->m_RenderNodes->GetNodes()),
          probes(input.probes != nullptr ? *input.probes : LightProbeContext()), hasProbes(input.probes != nullptr),
          probesAvailable(input.probesAvailable), proxyVolumesAvailable(input.proxyVolumesAvailable),
          worldToCamera(input.loop->m_SortParameters.worldToCamera), stencil(stencilState), reservedStencilBits(reservedBits), m_Frame(input.frame), m_Loop(*input.loop)
    {
        if (m_Frame != nullptr)
            m_Frame->AddReference();
        m_Loop.AddReference();
        // Starts every entry at null, so an item that the loop below skips is also skipped by the
        // jobs.
        states.resize_initialized(itemCount, nullptr);
        for (size_t i = 0; i < itemCount; ++i)
        {
            const RenderObjectData& item = items[i];
            // No subshader was chosen for the item, or it goes to the forward loop.
            if (item.subShaderIndex < 0 || (prepared.flags[i] & kDeferredItemForward) != 0)
                continue;
            const ParsedShader* form = item.shader != nullptr ? item.shader->GetParsedForm() : nullptr;
            // Together with the null check this is what lets DrawGBufferRange use the item's
            // shader, parsed form and subshader index without testing them again: a non-null state
            // implies all three are valid.
            if (form == nullptr || item.subShaderIndex >= form->GetSubShaderCount())
                continue;
            if (Material* material = RenderObjectMaterial(nodes[item.nodeIndex], item.materialSlot))
                states[i] = material->AcquireSharedData();
        }
    }
    // Runs on whichever thread drops the last reference, which can be a job's. The states go
    // first, then the loop and the frame that own the borrowed arrays.
    ~GBufferJobList()
    {
        for (MaterialSharedState* state : states)
            if (state != nullptr)
                state->Release();
        m_Loop.Release();
        if (m_Frame != nullptr)
            m_Frame->Release();
    }

    DeferredFrameData* m_Frame;
    RenderLoopData& m_Loop;
    std::atomic<int32_t> m_RefCount {1};
};

using GBufferRenderJob = RangeRenderJob<GBufferJobList>;

/// Items [first, first + count) of the list, each with its "DEFERRED" passes and its stencil
/// reference, on `device` with `context`.
void DrawGBufferRange(const GBufferJobList& list, uint32_t first, uint32_t count, GlobalShaderState& context, GfxDevice& device)
{
    // Set by each range for itself, since a range may run on a device other than the calling
    // thread's.
    device.SetViewMatrix(list.worldToCamera);
    RenderBatcher batcher(list.nodes, false, false, context.AreGraphicsJobsEnabled());
    // Each object's ambient goes into the lighting target with its G-buffer: its probes' SH, or the
    // scene's ambient probe, as its forward base pass would take it.
    LightProbeSHState sh;
    sh.Init(batcher);
    const DeferredPreparedItems& prepared = list.prepared;
    // The sum is taken in size_t so that it cannot wrap at 32 bits, and itemCount caps it: with 10
    // items, a range of 4 from item 8 draws items 8 and 9.
    for (size_t i = first; i < size_t(first) + count && i < list.itemCount; ++i)
    {
        const RenderObjectData& item = list.items[i];
        MaterialSharedState* state = list.states[i];
        if (state == nullptr)
            continue;
        const RenderNode& node = list.nodes[item.nodeIndex];
        const ParsedShader* form = item.shader->GetParsedForm();
        // Worked out once and used twice, so that the stencil reference and the ambient SH agree
        // on whether the object takes light probes.
        const bool probes = RenderNodeUsesLightProbes(node, list.probesAvailable, list.proxyVolumesAvailable);
        const uint8_t reference = GBufferStencilReference(node, probes,
            (prepared.flags[i] & kDeferredItemInShadowDistance) != 0, prepared.layers, list.reservedStencilBits);
        if (list.hasProbes)
            ApplyLightProbeSH(sh, list.probes, node, probes);
        const SubShader& passes = form->GetSubShader(item.subShaderIndex);
        for (int32_t p = 0; p < passes.GetPassCount(); ++p)
        {
            ShaderPass* pass = passes.GetPass(p);
            // A material can switch its deferred passes off by tag; the object then leaves nothing
            // in the G-buffer for that pass.
            if (pass->GetPassType() != kPassTypeDeferred || state->IsPassDisabled(GetShaderPassTypeTagID(kPassTypeDeferred)))
                continue;
            if (BuiltinShaderParamValues* builtins = batcher.GetBuiltinParams())
                SetWorldTransformSign(*builtins, (node.GetTransformType() & kTransformTypeOddNegativeScale) != 0);
            SetWorldMatrixAndType(node.GetWorldMatrix(), node.GetTransformType());
            // The pass is applied before the stencil state is set, so that the stencil state in
            // force at the draw is the G-buffer's with this object's reference.
            batcher.ApplyShaderPass(context, *state, item.shader, pass, p, 0, false);
            device.SetStencilState(list.stencil, reference);
            batcher.Add(item.nodeIndex, item.subMeshIndex);
            // The stencil reference is device state and differs between objects, so the queued
            // node must be drawn before the next one changes it. Leaving this to the final flush
            // would draw earlier objects with a later object's reference.
            batcher.Flush();
        }
    }
    batcher.Flush();
}

void RenderGBufferJob(RenderJobContext* context, void* userData)
{
    // The cast holds because DrawGBufferItems hands this callback only records it built as
    // GBufferRenderJob, with the list as user data.
    GBufferRenderJob& job = static_cast<GBufferRenderJob&>(*context);
    DrawGBufferRange(*static_cast<const GBufferJobList*>(userData), job.m_First, job.m_Count, job.m_Context, *job.m_Device);
}

/// The items in consecutive ranges, one a render job, each with its own copy of the pass context:
/// on job threads where the device offers graphics jobs, else one after the other. Without every
/// record nothing is drawn rather than a part.
void DrawGBufferItems(const GBufferPassInput& input, GlobalShaderState& context, GfxDevice& device)
{
    if (input.loop == nullptr || input.loop->m_RenderNodes == nullptr || input.itemCount == 0)
        return;
    GfxStencilState stencil;
    stencil.stencilEnable = true;
    stencil.readMask = 0xFF;
    // Bit 4 belongs to the light and probe volumes.
    stencil.writeMask = 0xEF;
    // With the comparison always passing, the reference is written wherever the pixel is drawn,
    // except for the masked bit: a stored 0x10 and a reference of 0xC3 give 0xD3.
    stencil.front.compareFunction = stencil.back.compareFunction = kGBufferCompareAlways;
    stencil.front.passOperation = stencil.back.passOperation = kGBufferStencilReplace;
    GBufferJobList* list =
        GBufferJobList::Create(input, device.CreateStencilState(stencil), uint8_t(device.GetGlobalStencilRefBits()));
    if (list == nullptr)
        return;
    const uint32_t count = uint32_t(input.itemCount);
    const int32_t jobs = ForwardRenderJobCount(false, device.GetRenderJobCount(int32_t(count)));
    const uint32_t perJob = ForwardItemsPerJob(count, jobs, device.GetMinRenderNodesPerJob());
    dynamic_array<RenderJobContext*> records(kMemTempAlloc);
    bool complete = true;
    // The last range takes what is left: 10 items at 4 a job give ranges of 4, 4 and 2.
    for (uint32_t first = 0; first < count; first += perJob)
    {
        void* block = AllocateMemory(sizeof(GBufferRenderJob), alignof(GBufferRenderJob), kMemTempJobAlloc);
        if (block == nullptr)
        {
            complete = false;
            break;
        }
        GBufferRenderJob* record = new (block) GBufferRenderJob(*list, context, first, std::min(perJob, count - first));
        // One reference for the device's run, one for the release below.
        record->AddReference();
        records.push_back(record);
    }
    // The device's run uses up one reference per record. When the run is skipped, the first loop
    // drops that reference instead, so the release that follows ends both paths at the same count.
    if (complete)
        device.ExecuteRenderJobs(int32_t(records.size()), &RenderGBufferJob, records.data(), list, nullptr);
    else
        for (RenderJobContext* record : records)
            record->Release();
    for (RenderJobContext* record : records)
        record->Release();
    // Gives up the creator's reference; the list may be gone after this line.
    list->Release();
}
} // namespace

// Answers whether the targets could be had, while `alive` answers separately whether the camera
// survived its command buffers. On false, count is 0 and nothing was drawn, though slots before
// the failing one may already be filled in. On true with `alive` false, the targets are valid but
// the camera must not be touched.
bool RenderGBufferPass(const GBufferPassInput& input, GlobalShaderState& context, RenderTexture* targets[kGBufferMaxTargets],
    int32_t& count, bool& alive)
{
    alive = true;
    count = 0;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || input.camera == nullptr || input.prepared == nullptr)
        return false;
    device->SetOddNegativeScale(false);
    Camera& camera = *input.camera;

    // Five targets when the shadow mask has its own, otherwise four; the fifth slot then stays
    // null.
    const int32_t wanted = input.shadowMaskMode == kDeferredShadowMaskTarget ? kGBufferMaxTargets : kGBufferMaxTargets - 1;
    for (int32_t slot = 0; slot < kGBufferMaxTargets; ++slot)
        targets[slot] = nullptr;
    for (int32_t slot = 0; slot < wanted; ++slot)
    {
        // An HDR camera is lit straight into its own target, so that target takes the lighting
        // slot and no texture is fetched for it.
        targets[slot] = slot == kGBufferLightingTarget && input.hdr ? input.cameraTarget : GetGBufferTarget(kGBufferTargets[slot]);
        if (targets[slot] == nullptr)
            return false;
    }
    count = wanted;

    if (input.hdr)
    {
        RenderTexture::SetActive(input.cameraTarget);
        camera.SetupClearColor(false);
    }
    // A camera that clears nothing keeps the depth and stencil already there, so what was drawn
    // earlier still hides its objects. The G-buffer colours are cleared either way.
    const bool keepDepth = camera.GetClearFlags() == kCameraClearNothing;
    const uint32_t clearFlags = keepDepth ? kGraphicsClearColor : (kGraphicsClearColor | kGraphicsClearDepth | kGraphicsClearStencil);
    const uint32_t bindFlags = keepDepth ? kBindKeepAll : kBindDiscardAll;
    if (count == kGBufferMaxTargets)
    {
        // A clear gives one colour to every bound target, so the shadow mask, which starts at
        // white rather than zero, is cleared alone. This changes the active target and so has to
        // come before the binding below.
        RenderTexture::SetActive(targets[4]);
        GraphicsClear(kGraphicsClearColor | kGraphicsClearDepth | kGraphicsClearStencil, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 0,
            context, 1.0f);
    }
    // The targets the G-buffer clears itself: all but the shadow mask and an HDR camera's own.
    RenderSurface* clearColors[kGBufferMaxTargets] = {};
    RenderTexture* clearTextures[kGBufferMaxTargets] = {};
    int32_t clearCount = 0;
    // Packs the targets to clear without gaps, keeping surface and texture at the same index. A
    // skipped lighting slot leaves three entries instead of four.
    for (int32_t slot = 0; slot < kGBufferMaxTargets - 1; ++slot)
    {
        if (slot == kGBufferLightingTarget && input.hdr)
            continue;
        clearColors[clearCount] = targets[slot]->GetColorSurface();
        clearTextures[clearCount++] = targets[slot];
    }
    RenderTexture::BindRenderTargets(clearCount, clearColors, input.depthSurface, clearTextures, 0, -1, 0, bindFlags);
    GraphicsClear(clearFlags, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 0, context, 1.0f);
    // The counts match only for a non-HDR camera without a shadow mask target, where four were
    // cleared and four are drawn to. An HDR camera with the mask cleared three and needs all five
    // bound, in slot order.
    if (clearCount != count)
    {
        RenderSurface* colors[kGBufferMaxTargets] = {};
        for (int32_t slot = 0; slot < count; ++slot)
            colors[slot] = targets[slot]->GetColorSurface();
        RenderTexture::BindRenderTargets(count, colors, input.depthSurface, targets, 0, -1, 0, bindFlags);
    }

    // A callback may destroy the camera. The function then returns at once, before the items are
    // drawn and without running the later event.
    if (!camera.ExecuteCommandBuffersForEvent(kEventBeforeGBuffer, context))
    {
        alive = false;
        return true;
    }
    DrawGBufferItems(input, context, *device);
    if (!camera.ExecuteCommandBuffersForEvent(kEventAfterGBuffer, context))
        alive = false;
    return true;
}

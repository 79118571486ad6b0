// Real-time reflection probe refresh: the probe's requests (RenderProbe), the manager's two queues
// and the pool of capture records they render into. A probe's capture renders the scene with the
// manager's hidden camera; scripts reached from that render (a camera's callbacks, say) may ask for
// refreshes or switch probes off, so processing refuses new steps and checks each queued step's
// probe before it runs.
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbeRefresh.h"

#include <algorithm>
#include <new>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Hashing/SpookyHash.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Lighting/CubemapFiltering.h"
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbe.h"
#include "Runtime/Rendering/Lighting/ReflectionProbeCapture.h"
#include "Runtime/Rendering/Lighting/ReflectionProbes.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
constexpr const char kDisabledProbeWarning[] = "Attempting to update a disabled Reflection Probe. Action will be ignored.";
constexpr const char kRecursiveRefreshWarning[] =
    "Reflection Probe '%s' cannot schedule a refresh at this point. Recursive rendering has been detected.";
constexpr const char kMinimumResolutionWarning[] = "The minimum cubemap resolution is %d. The reflection probe '%s' will "
                                                   "use this resolution instead when baking the cubemap.";
constexpr const char kMaximumResolutionWarning[] = "The maximum cubemap resolution is %d. The reflection probe '%s' will "
                                                   "use this resolution instead when baking the cubemap.";
/// Hide and don't save: probe textures are the engine's own.
constexpr uint32_t kProbeTextureHideFlags = 61;
/// ApplyLoadedState's mode for an object made at run time.
constexpr int32_t kProbeTextureApplyMode = 4;
constexpr int32_t kProbeTextureTrilinear = 2;
constexpr int32_t kLinearColorSpace = 1;

// Stamps both a request's ID and its finish, so the two can be compared. Without a time manager
// both are 0, which still compares as finished because an unfinished probe starts at -9999.
int32_t CurrentFrameCount()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFrameCount() : 0;
}

// Without render settings one bounce is assumed, the case in which RenderProbeFaces hides the
// probes from each other.
int32_t CurrentReflectionBounces()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->GetReflectionBounces() : 1;
}

bool RealtimeProbesEnabled()
{
    const QualitySettings* quality = GetQualitySettings();
    return quality != nullptr && quality->GetCurrent().realtimeReflectionProbes;
}

/// A missing runtime has nothing left to converge.
bool GlobalIlluminationConverged()
{
    const GIRuntimeManager& runtime = GetGIRuntimeManager();
    return !runtime.IsModulePresent() || runtime.IsConverged();
}

// Textures are kept as instance IDs and looked up at each use, so no pointer to one is held
// between frames. ID 0, an unregistered ID and an object that is not a render texture all give
// null.
RenderTexture* ResolveProbeRenderTexture(int32_t instanceID)
{
    return instanceID != 0 ? dynamic_cast<RenderTexture*>(FindRegisteredObject(instanceID)) : nullptr;
}

void ReportProbeWarning(const char* message, const ReflectionProbe& probe)
{
    ReportFixedPlace(message, kLogModeWarning, "", 0, probe.GetInstanceID());
}

// Gathers the settings and the Transform's pose into a value for the capture. A probe without a
// GameObject or Transform leaves the pose at the structure's defaults.
ReflectionProbeCaptureProbe MakeCaptureProbe(const ReflectionProbe& probe)
{
    const ReflectionProbeSettings& settings = probe.GetSettings();
    ReflectionProbeCaptureProbe capture;
    capture.type = settings.m_Type;
    capture.nearClip = settings.m_NearClip;
    capture.farClip = settings.m_FarClip;
    capture.shadowDistance = settings.m_ShadowDistance;
    capture.cullingMask = settings.m_CullingMask;
    capture.clearFlags = uint32_t(settings.m_ClearFlags);
    capture.backgroundColor = settings.m_BackGroundColor;
    capture.useOcclusionCulling = settings.m_UseOcclusionCulling;
    const GameObject* gameObject = probe.GetGameObjectPtr();
    if (const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr)
    {
        capture.position = transform->GetPosition();
        capture.rotation = transform->GetRotation();
        capture.scale = transform->GetLossyScale();
    }
    return capture;
}

void DestroyPooledRecord(ReflectionProbeCaptureRecord* record, bool destroyTextures)
{
    // Textures go only when the record is marked as having created them. They are looked up by ID,
    // so one that is already gone is skipped.
    if (destroyTextures && record->texturesCreated)
        for (int32_t id : {record->captureTexture, record->outputTexture})
            if (Object* texture = id != 0 ? FindRegisteredObject(id) : nullptr)
                DestroyObjectInstance(texture);
    // The record was built in place in a kMemRenderer block by AcquireTargets, so it takes an
    // explicit destructor call and a free with the same label, not delete.
    record->~ReflectionProbeCaptureRecord();
    FreeMemory(record, kMemRenderer);
}
} // namespace

// OpenGL ES 2.0 must also offer a maximum mip level; other renderers need only mips on render
// textures.
bool ProbeTargetsSupportMips()
{
    const GpuCapabilities& caps = GetGpuCapabilities();
    const GfxDevice* device = GetGfxDevice();
    if (device != nullptr && device->GetRenderer() == kGfxRendererOpenGLES20)
        return caps.supportsRenderTextureMips && caps.hasMipMaxLevel;
    return caps.supportsRenderTextureMips;
}

// Names the kind of textures a refresh needs. AcquireTargets reuses a free record with an equal
// key, so two probes of the same type, size and HDR setting can take turns with one pair of
// textures.
Hash128 ComputeProbeTargetsKey(const ReflectionProbe& probe)
{
    const ReflectionProbeSettings& settings = probe.GetSettings();
    const GfxDevice* device = GetGfxDevice();
    // Any value fixed for one device configuration serves: the device kind.
    const uint64_t deviceConfiguration = device != nullptr ? uint64_t(uint32_t(device->GetRenderer())) : 0;
    const RenderTexture* target = probe.ResolveTargetTexture();
    // A live target's width replaces the probe's resolution, as in CreateProbeTexture, so the
    // target must be set before the key is computed.
    const int32_t resolution = target != nullptr ? target->GetWidth() : settings.m_Resolution;
    const uint8_t hdr = settings.m_HDR ? 1 : 0;
    const int32_t colorSpace = GetActiveColorSpace();
    const uint8_t sRGB = colorSpace == kLinearColorSpace && !settings.m_HDR ? 1 : 0;
    Hash128 key;
    uint64_t& word0 = key.hashData.u64[0];
    uint64_t& word1 = key.hashData.u64[1];
    // SpookyHash128 reads the two words as seeds and writes the result back, so each call folds
    // one value into the hash so far. Changing the order changes the key.
    SpookyHash128(&deviceConfiguration, sizeof(deviceConfiguration), &word0, &word1);
    SpookyHash128(&settings.m_Type, sizeof(settings.m_Type), &word0, &word1);
    SpookyHash128(&resolution, sizeof(resolution), &word0, &word1);
    SpookyHash128(&hdr, sizeof(hdr), &word0, &word1);
    SpookyHash128(&colorSpace, sizeof(colorSpace), &word0, &word1);
    SpookyHash128(&sRGB, sizeof(sRGB), &word0, &word1);
    return key;
}

// The probe's side.

int32_t ReflectionProbe::RenderProbe(int32_t timeSlicing, int32_t targetTextureID, bool force)
{
    ReflectionProbes* manager = GetReflectionProbes();
    // Only warns: the request carries on, and ScheduleStep then refuses the steps of an unlisted
    // probe.
    if (manager == nullptr || !manager->IsListed(*this))
        ReportProbeWarning(kDisabledProbeWarning, *this);
    // Update asks again each frame for every-frame probes. This return lets a refresh spread over
    // eight frames run to its end instead of restarting each time.
    if (m_RefreshPending && !force)
        return m_PendingRenderID;
    // Cleared before queuing, since ScheduleStep sets it again only for an accepted at-once step
    // and the sliced path below sets it from its own result.
    m_RefreshPending = false;
    // A restarted refresh renders every face again, so what the old one rented goes back to the
    // pool rather than staying taken with nobody holding it.
    if (manager != nullptr)
        manager->ReleaseTargets(*this);
    m_RentedTargets = nullptr;
    // Set after the old record is released and before any step can run, so the next AcquireTargets
    // picks a record that fits the new target.
    m_TargetTexture = targetTextureID;
    m_Dirty = true;
    if (manager != nullptr)
    {
        // No result is read here because ScheduleStep itself marks the probe pending when it
        // accepts this kind.
        if (timeSlicing == kReflectionProbeNoSlicing)
            manager->ScheduleStep(kProbeStepRefreshAtOnce, *this, kProbeAllFaces);
        else
        {
            bool queued = true;
            if (timeSlicing == kReflectionProbeFacePerStep)
                for (int32_t face = 0; face < 6; ++face)
                    queued = manager->ScheduleStep(kProbeStepRenderFaces, *this, 1 << face) && queued;
            else
                queued = manager->ScheduleStep(kProbeStepRenderFaces, *this, kProbeAllFaces);
            queued = manager->ScheduleStep(kProbeStepFilterMips, *this, kProbeAllFaces) && queued;
            queued = manager->ScheduleStep(kProbeStepFinishRefresh, *this, kProbeAllFaces) && queued;
            // A refused request leaves nothing pending, so that a later one is not answered with
            // an ID that never finishes.
            m_RefreshPending = queued;
        }
    }
    // The ID is the current frame count, so requests made in the same frame share it. A request in
    // frame 100 whose eight steps run in frames 100 to 107 is stamped 107, and 107 >= 100 reports
    // it finished.
    m_PendingRenderID = CurrentFrameCount();
    return m_PendingRenderID;
}

RenderTexture* ReflectionProbe::ResolveTargetTexture() const
{
    return ResolveProbeRenderTexture(m_TargetTexture);
}

void ReflectionProbe::CopyToProbeTexture(ReflectionProbeCaptureRecord& targets)
{
    RenderTexture* faces = ResolveProbeRenderTexture(targets.captureTexture);
    RenderTexture* destination = ResolveTargetTexture();
    if (destination != nullptr)
    {
        // A refresh into a caller's texture has no use for the probe's own, so that one is
        // destroyed and its ID cleared.
        if (m_RealtimeTexture != 0)
        {
            if (Object* texture = ResolveInstanceID(m_RealtimeTexture))
                DestroyObjectInstance(texture);
            m_RealtimeTexture = 0;
        }
    }
    else
    {
        destination = ResolveProbeRenderTexture(m_RealtimeTexture);
        if (destination == nullptr)
        {
            // No live target exists on this path, so the new texture takes its size from the
            // probe's settings. A failure stores 0 and the next refresh tries again.
            destination = CreateProbeTexture(ProbeTargetsSupportMips());
            m_RealtimeTexture = destination != nullptr ? destination->GetInstanceID() : 0;
        }
    }
    // With either texture missing nothing is copied, but the refresh below still ends, so waiting
    // callers are not left hanging.
    if (faces != nullptr && destination != nullptr)
    {
        // The same cubemap is passed as both sources, which turns the blend into a plain copy of
        // the faces. Flat textures go through a blit.
        if (faces->GetDimension() == kRTDimensionCube && destination->GetDimension() == kRTDimensionCube)
            BlendReflectionCubemaps(faces, faces, destination, 1.0f);
        else
            Blit(GetGlobalShaderState(), faces, destination, 0);
    }
    m_RealtimeTextureValid = true;
    m_RefreshPending = false;
    m_LastFinishedFrame = CurrentFrameCount();
}

void ReflectionProbe::FinishEmptyRefresh()
{
    m_RefreshPending = false;
    m_LastFinishedFrame = CurrentFrameCount();
}

RenderTexture* ReflectionProbe::CreateProbeTexture(bool withMips) const
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return nullptr;
    int32_t size = m_Settings.m_Resolution;
    bool mips = withMips;
    // A live target dictates the size, and mips are made only if it has them too. The limits below
    // apply to its width as well: a 4096-texel target gets 2048-texel capture textures.
    if (const RenderTexture* target = ResolveTargetTexture())
    {
        size = target->GetWidth();
        mips = withMips && target->HasMipMap();
    }
    if (size < kMinBakedCubemapResolution)
    {
        ReportWarning(FormatString(kMinimumResolutionWarning, kMinBakedCubemapResolution, GetName()).c_str());
        size = kMinBakedCubemapResolution;
    }
    else if (size > kMaxBakedCubemapResolution)
    {
        ReportWarning(FormatString(kMaximumResolutionWarning, kMaxBakedCubemapResolution, GetName()).c_str());
        size = kMaxBakedCubemapResolution;
    }
    auto* texture = static_cast<RenderTexture*>(CreateObjectOfType(RenderTexture::GetClassTypeRecord()));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->SetHideFlags(kProbeTextureHideFlags);
    texture->SetName(GetName());
    texture->SetWidth(size);
    texture->SetHeight(size);
    texture->SetColorFormat(m_Settings.m_HDR ? device->GetDefaultHDRRTFormat() : device->GetDefaultRTFormat());
    texture->SetDepthFormat(kDepthFormatNone);
    texture->SetDimension(m_Settings.m_Type == 0 ? kRTDimensionCube : kRTDimension2D);
    // sRGB conversion is used only in linear colour space and without HDR, the same condition
    // ComputeProbeTargetsKey hashes.
    texture->SetSRGBReadWrite(GetActiveColorSpace() == kLinearColorSpace && !m_Settings.m_HDR);
    texture->SetMipMap(mips);
    // The filter steps fill the mips with blurred images; automatic generation would overwrite
    // them with plain downsamples.
    texture->SetAutoGenerateMips(false);
    if (mips)
        texture->SetFilterMode(kProbeTextureTrilinear);
    texture->SetAnisoLevel(0);
    texture->ApplyLoadedState(kProbeTextureApplyMode);
    if (!texture->Create())
    {
        // The object already exists when creating its GPU texture fails, so it must be destroyed
        // here or it would stay registered with no owner.
        DestroyObjectInstance(texture);
        return nullptr;
    }
    return texture;
}

// The manager's side.

bool ReflectionProbes::ScheduleStep(int32_t kind, ReflectionProbe& probe, int32_t faceMask)
{
    if (!IsListed(probe))
        return false;
    // False throughout ProcessRefreshQueue, so a script called from a capture cannot queue another
    // refresh from inside it.
    if (!m_MaySchedule)
    {
        ReportWarning(FormatString(kRecursiveRefreshWarning, probe.GetName()).c_str());
        return false;
    }
    // The instance ID travels with the pointer so that IsStepLive can later tell this probe from
    // another object at the same address.
    const ProbeRefreshStep step {&probe, probe.GetInstanceID(), faceMask, kind};
    if (kind == kProbeStepRefreshAtOnce)
    {
        // At most one at-once step waits for each probe, since it already renders everything.
        for (const ProbeRefreshStep& queued : m_ImmediateSteps)
            if (queued.probe == &probe)
                return false;
        probe.SetRefreshPending(true);
        m_ImmediateSteps.push_back(step);
        return true;
    }
    // Sliced steps keep the order of the requests. RenderProbe relies on this to have faces
    // rendered before they are filtered, and filtered before the finish.
    m_SlicedSteps.push_back(step);
    return true;
}

void ReflectionProbes::Update()
{
    // By index: a request only queues, but the list is the probes' own to change.
    for (size_t i = 0; i < m_Probes.size(); ++i)
    {
        ReflectionProbe& probe = *m_Probes[i];
        if (probe.IsRealtimeEveryFrame())
            probe.RenderProbe(probe.GetSettings().m_TimeSlicingMode, 0, false);
    }
    // Entries are brought up to date before the queue runs, because captures made there light
    // their scene with them.
    RebuildEntries();
    ProcessRefreshQueue();
}

// A step may wait for many frames, so its probe can be disabled or destroyed meanwhile. The list
// check covers the first; the lookup by ID covers a new probe that took the old one's address.
bool ReflectionProbes::IsStepLive(const ProbeRefreshStep& step) const
{
    return step.probe != nullptr && IsListed(*step.probe) && FindRegisteredObject(step.probeInstanceID) == step.probe;
}

// Runs the waiting at-once steps, then at most one sliced step, so sliced probes queue behind each
// other: two face-per-step refreshes take sixteen frames. Returns whether a finish step was taken
// from a queue in this call, even if its probe was no longer live.
bool ReflectionProbes::ProcessRefreshQueue()
{
    // Read each frame: a quality level may change between any two.
    if (!RealtimeProbesEnabled())
        return false;

    // Must be set back to true before leaving. A new early return between here and the end would
    // make ScheduleStep refuse every later request.
    m_MaySchedule = false;
    bool finishing = false;
    // Kept steps go back in order; the walk runs over a copy so that a probe switched off by a
    // capture leaves the list without moving the steps under the walk.
    m_ProcessingSteps.clear();
    for (const ProbeRefreshStep& step : m_ImmediateSteps)
        m_ProcessingSteps.push_back(step);
    m_ImmediateSteps.clear();
    for (const ProbeRefreshStep& step : m_ProcessingSteps)
    {
        finishing = finishing || step.kind == kProbeStepFinishRefresh;
        if (!IsStepLive(step))
            continue;
        // A probe refreshed on load waits until global illumination has converged, so that it does
        // not capture unfinished lighting. Its step goes back to the queue and is tried again at
        // the next call.
        if (step.probe->GetSettings().m_RefreshMode != kReflectionProbeRefreshOnLoad || GlobalIlluminationConverged())
            ExecuteStep(step);
        else
            m_ImmediateSteps.push_back(step);
    }
    m_ProcessingSteps.clear();

    if (m_SlicedHead < m_SlicedSteps.size())
    {
        // Copied by value, since the array may be cleared before the step runs. The head index
        // moves instead of the array being shifted, and both reset once the last step is taken.
        const ProbeRefreshStep step = m_SlicedSteps[m_SlicedHead++];
        if (m_SlicedHead == m_SlicedSteps.size())
        {
            m_SlicedSteps.clear();
            m_SlicedHead = 0;
        }
        finishing = finishing || step.kind == kProbeStepFinishRefresh;
        if (IsStepLive(step))
            ExecuteStep(step);
    }
    m_MaySchedule = true;
    return finishing;
}

void ReflectionProbes::ExecuteStep(const ProbeRefreshStep& step)
{
    ReflectionProbe& probe = *step.probe;
    switch (step.kind)
    {
    case kProbeStepRenderFaces:
        RenderProbeFaces(probe, step.faceMask);
        break;
    case kProbeStepFilterMips:
        FilterProbeTargets(probe, false);
        break;
    case kProbeStepFinishRefresh:
        FilterProbeTargets(probe, true);
        FinishProbe(probe);
        break;
    case kProbeStepRefreshAtOnce:
    {
        const int32_t bounces = CurrentReflectionBounces();
        // Without bounces nothing renders, but the request still ends.
        if (bounces <= 0)
            probe.FinishEmptyRefresh();
        // Read before the capture, because the probe may no longer exist when the step is checked
        // afterwards.
        const int32_t instanceID = probe.GetInstanceID();
        for (int32_t bounce = 0; bounce < bounces; ++bounce)
        {
            RenderProbeFaces(probe, kProbeAllFaces);
            // The capture may have switched the probe off or destroyed it.
            if (!IsStepLive(ProbeRefreshStep {&probe, instanceID, kProbeAllFaces, step.kind}))
                return;
            FilterProbeTargets(probe, false);
            FilterProbeTargets(probe, true);
            // Finishing inside the loop copies the result and rewrites the entry before the next
            // capture. With two bounces, the second capture can therefore reflect what the first
            // one rendered.
            FinishProbe(probe);
        }
        break;
    }
    default:
        break;
    }
}

void ReflectionProbes::RenderProbeFaces(ReflectionProbe& probe, int32_t faceMask)
{
    // Read once, so that the restore at the end matches the blanking at the start even if a script
    // changes the bounce count during the capture.
    const bool singleBounce = CurrentReflectionBounces() == 1;
    // With one bounce no probe is seen in another's capture: they all show the black cube.
    if (singleBounce)
        for (ReflectionProbe* listed : m_Probes)
            UpdateProbeEntryTexture(*listed, nullptr);
    // The first face step rents the record and later steps get the same one back, so faces
    // rendered in different frames collect in one cubemap until FinishProbe releases it.
    ReflectionProbeCaptureRecord* targets = AcquireTargets(probe);
    const int32_t type = probe.GetSettings().m_Type;
    if (targets != nullptr && (type == 0 || type == 1))
    {
        const ReflectionProbeCaptureProbe capture = MakeCaptureProbe(probe);
        ReflectionProbeCapture::Capture(*targets, &capture, faceMask, probe.GetSettings().m_UseOcclusionCulling);
    }
    // Puts the real textures back after the blanking, also when no targets could be had. Only the
    // manager is used here, since the capture may have destroyed the probe.
    if (singleBounce)
        RebuildEntries();
}

// The pass with `finalPass` false must run first, because the final one continues from the mip it
// leaves behind.
void ReflectionProbes::FilterProbeTargets(ReflectionProbe& probe, bool finalPass)
{
    ReflectionProbeCaptureRecord* targets = AcquireTargets(probe);
    if (targets == nullptr)
        return;
    // The blur draws cube faces: a flat probe's texture has none to filter.
    const RenderTexture* faces = ResolveProbeRenderTexture(targets->captureTexture);
    if (faces == nullptr || faces->GetDimension() != kRTDimensionCube)
        return;
    // The first pass blurs mip 1 alone; the last one the rest of the chain from it, then resamples.
    if (finalPass)
        ReflectionProbeCapture::Filter(*targets, true, kProbeAllFaces, 2, 0xFFFFFFFFu, true);
    else
        ReflectionProbeCapture::Filter(*targets, true, kProbeAllFaces, 1, 1, false);
}

void ReflectionProbes::FinishProbe(ReflectionProbe& probe)
{
    ReflectionProbeCaptureRecord* targets = AcquireTargets(probe);
    if (targets != nullptr)
        probe.CopyToProbeTexture(*targets);
    else
        probe.FinishEmptyRefresh();
    // Comes after the copy, which may have created or dropped the real-time texture the entry
    // refers to. With the entry rewritten, the dirty flag can go.
    if (probe.GetEntryIndex() != -1)
        UpdateProbeEntry(probe, probe.GetEntryIndex());
    probe.ClearDirty();
    // Released last: once free, the record may be handed to another probe and its faces
    // overwritten.
    ReleaseTargets(probe);
}

ReflectionProbeCaptureRecord* ReflectionProbes::AcquireTargets(ReflectionProbe& probe)
{
    if (ReflectionProbeCaptureRecord* rented = probe.GetRentedTargets())
        return rented;
    const Hash128 key = ComputeProbeTargetsKey(probe);
    for (ReflectionProbeCaptureRecord* record : m_TargetPool)
    {
        if (!record->free || !(record->key == key))
            continue;
        // The flag and the probe's pointer change together here and in ReleaseTargets, so a record
        // is never lent to two probes at once.
        record->free = false;
        probe.SetRentedTargets(record);
        return record;
    }
    const bool mips = ProbeTargetsSupportMips();
    RenderTexture* faces = probe.CreateProbeTexture(mips);
    // A record needs both textures. If the second fails the first is destroyed, and null tells the
    // caller to go without.
    RenderTexture* second = faces != nullptr ? probe.CreateProbeTexture(mips) : nullptr;
    if (second == nullptr)
    {
        if (faces != nullptr)
            DestroyObjectInstance(faces);
        return nullptr;
    }
    void* memory = AllocateMemory(sizeof(ReflectionProbeCaptureRecord), alignof(ReflectionProbeCaptureRecord),
        kMemRenderer, kAllocateOptionNone, __FILE__, __LINE__);
    auto* record = new (memory) ReflectionProbeCaptureRecord(faces, second, true);
    record->key = key;
    m_TargetPool.push_back(record);
    probe.SetRentedTargets(record);
    return record;
}

// Only lends the record back: its textures stay in the pool for the next refresh with the same
// key. Calling it for a probe that rents nothing is harmless.
void ReflectionProbes::ReleaseTargets(ReflectionProbe& probe)
{
    if (ReflectionProbeCaptureRecord* rented = probe.GetRentedTargets())
        rented->free = true;
    probe.SetRentedTargets(nullptr);
}

void ReflectionProbes::ReleaseFreeTargets(bool destroyTextures)
{
    // Compacts the pool in place. With A free, B taken and C free, B moves to slot 0 and two
    // entries are popped. Taken records must survive because a probe still points to them.
    size_t kept = 0;
    for (size_t i = 0; i < m_TargetPool.size(); ++i)
    {
        ReflectionProbeCaptureRecord* record = m_TargetPool[i];
        if (record->free)
            DestroyPooledRecord(record, destroyTextures);
        else
            m_TargetPool[kept++] = record;
    }
    while (m_TargetPool.size() > kept)
        m_TargetPool.pop_back();
}

void ReflectionProbes::OnActiveSceneChanged()
{
    ReleaseFreeTargets(true);
}

void ReflectionProbes::OnScreenResolutionChanged()
{
    // Restarts every listed probe with a forced whole refresh into its own texture, replacing any
    // refresh still pending. The steps are only queued here and run at the next
    // ProcessRefreshQueue.
    for (size_t i = 0; i < m_Probes.size(); ++i)
        m_Probes[i]->RenderProbe(kReflectionProbeNoSlicing, 0, true);
}

/*
 * Holds a reflection probe's settings and decides which texture it shows, leaving listing and
 * rendering to the ReflectionProbes manager. Loading, activation and the setters change the
 * settings, mark the probe dirty and queue refresh steps with the manager where the mode calls for
 * them. m_EntryIndex ties the probe to its entry there, with -1 for none, and texture changes are
 * passed on through it. The manager may be missing, so every use checks for null.
 */
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbe.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Formats/HDRDecodeValues.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Lighting/ReflectionProbes.h"
#include "Runtime/Rendering/Textures/Texture.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(ReflectionProbe, 215)

namespace
{
constexpr const char kHDRUnsupportedWarning[] = "HDR Render Texture not supported, disabling HDR on reflection probe.";
constexpr const char kNegativeImportanceMessage[] =
    "Reflection Probe importance should be positive. The new value will be 0.";
constexpr int32_t kReflectionProbeMinimumResolution = 2;
constexpr float kReflectionProbeMinimumNearClip = 0.01f;
// Smallest distance kept between the near and far planes, so that the far plane stays beyond the
// near one.
constexpr float kReflectionProbeClipGap = 0.00001f;
// Log mode of a plain message.
constexpr uint32_t kReflectionProbeLogMode = 4;

// The ID may be stale or name an object of another class; both give null, and the type check is
// what makes the cast valid.
const Texture* ResolveProbeTexture(int32_t instanceID)
{
    Object* object = ResolveInstanceID(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(*Texture::GetClassTypeRecord()))
        return nullptr;
    return static_cast<const Texture*>(object);
}
} // namespace

ReflectionProbe::ReflectionProbe(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    Reset();
}

ReflectionProbe::~ReflectionProbe()
{
    // Queued steps and rented targets of a probe destroyed while listed must not outlive it.
    if (ReflectionProbes* manager = GetReflectionProbes())
        manager->RemoveProbe(*this);
}

// Builds a full set of defaults and assigns it in one go. Only the stored settings change here;
// runtime state such as the entry index and the realtime texture is left as it is.
void ReflectionProbe::Reset()
{
    Behaviour::Reset();
    ReflectionProbeSettings settings;
    settings.m_Type = 0;
    settings.m_Mode = kReflectionProbeBaked;
    settings.m_RefreshMode = kReflectionProbeRefreshOnLoad;
    settings.m_TimeSlicingMode = 0;
    settings.m_Resolution = 128;
    settings.m_UpdateFrequency = 0;
    settings.m_BoxSize = Vector3f(10.0f, 10.0f, 10.0f);
    settings.m_BoxOffset = Vector3f(0.0f, 0.0f, 0.0f);
    settings.m_NearClip = 0.3f;
    settings.m_FarClip = 1000.0f;
    settings.m_ShadowDistance = 100.0f;
    settings.m_ClearFlags = 1;
    settings.m_BackGroundColor = ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);
    settings.m_CullingMask = 0xFFFFFFFFu;
    settings.m_IntensityMultiplier = 1.0f;
    settings.m_BlendDistance = 1.0f;
    settings.m_HDR = true;
    settings.m_BoxProjection = false;
    settings.m_RenderDynamicObjects = false;
    settings.m_UseOcclusionCulling = true;
    settings.m_Importance = 1;
    settings.m_CustomBakedTexture = 0;
    settings.m_BakedTexture = 0;
    m_Settings = settings;
}

// Pulls loaded or edited settings into range without reporting anything. The float tests are
// written so that a NaN fails the comparison and takes the fallback value.
void ReflectionProbe::CheckConsistency()
{
    Behaviour::CheckConsistency();
    ReflectionProbeSettings& s = m_Settings;
    s.m_Resolution = std::max(s.m_Resolution, kReflectionProbeMinimumResolution);
    // Written so that a NaN near plane also becomes the minimum.
    s.m_NearClip = s.m_NearClip > kReflectionProbeMinimumNearClip ? s.m_NearClip : kReflectionProbeMinimumNearClip;
    s.m_UpdateFrequency = std::max(s.m_UpdateFrequency, 0);
    s.m_ShadowDistance = s.m_ShadowDistance > 0.0f ? s.m_ShadowDistance : 0.0f;
    s.m_Importance = std::max<int16_t>(s.m_Importance, 0);
    // Depends on the near plane, so it must come after that was clamped. Near 0 and far 0 end up
    // as 0.01 and 0.01001.
    s.m_FarClip = s.m_FarClip > s.m_NearClip + kReflectionProbeClipGap ? s.m_FarClip : s.m_NearClip + kReflectionProbeClipGap;
    s.m_IntensityMultiplier = s.m_IntensityMultiplier >= 0.0f ? s.m_IntensityMultiplier : 0.0f;
    s.m_BlendDistance = s.m_BlendDistance >= 0.0f ? s.m_BlendDistance : 0.0f;
}

void ReflectionProbe::ApplyLoadedState(int32_t mode)
{
    Behaviour::ApplyLoadedState(mode);
    m_Dirty = true;
    ReflectionProbes* manager = GetReflectionProbes();
    // In a playing world only a realtime probe that refreshes on load queues a step here;
    // every-frame probes queue theirs in AddToManager.
    if (IsWorldPlaying())
    {
        if (manager != nullptr && m_Settings.m_Mode == kReflectionProbeRealtime &&
            m_Settings.m_RefreshMode == kReflectionProbeRefreshOnLoad)
            manager->ScheduleStep(kProbeStepRefreshAtOnce, *this, kProbeAllFaces);
    }
    else
    {
        // Dropped before GetTexture is asked, so that the entry cannot be given the texture just
        // destroyed; a realtime probe then falls back to its target or baked texture.
        DropRealtimeTexture();
        if (manager != nullptr)
        {
            if (m_EntryIndex != -1)
                manager->UpdateProbeEntryTexture(*this, ResolveProbeTexture(GetTexture()));
            manager->ScheduleStep(kProbeStepRefreshAtOnce, *this, kProbeAllFaces);
        }
    }
    if (m_Settings.m_Mode == kReflectionProbeRealtime && m_Settings.m_HDR)
    {
        if (GfxDevice* device = GetGfxDevice())
        {
            const int32_t format = device->GetDefaultHDRRTFormat();
            // The range check must come first, as the format is used as an index into the
            // capability table.
            const bool renderable = format >= 0 && format < kRenderTextureFormatCount &&
                GetGpuCapabilities().supportsRenderTextureFormat[format];
            if (!renderable)
            {
                ReportWarning(kHDRUnsupportedWarning);
                // Changes the setting itself, so later readers of m_HDR see it off as well.
                m_Settings.m_HDR = false;
            }
        }
    }
}

void ReflectionProbe::AddToManager()
{
    ReflectionProbes* manager = GetReflectionProbes();
    if (manager != nullptr)
        manager->AddProbe(*this);
    m_Dirty = true;
    if (manager != nullptr && IsRealtimeEveryFrame())
        manager->ScheduleStep(kProbeStepRefreshAtOnce, *this, kProbeAllFaces);
}

void ReflectionProbe::RemoveFromManager()
{
    // The manager drops the queued steps and takes the rented targets back.
    if (ReflectionProbes* manager = GetReflectionProbes())
        manager->RemoveProbe(*this);
    // Without an index, later texture changes no longer try to rewrite an entry the probe has
    // given up. DropRealtimeTexture follows RemoveProbe because it clears the pointer to the
    // rented targets.
    m_EntryIndex = -1;
    DropRealtimeTexture();
}

// Destroys the probe's own realtime texture if it still exists and forgets the ID either way. A
// target texture set from outside is not touched. Calling it again does no harm, since the ID is
// then 0.
void ReflectionProbe::DropRealtimeTexture()
{
    if (m_RealtimeTexture != 0)
    {
        if (Object* texture = ResolveInstanceID(m_RealtimeTexture))
            DestroyObjectInstance(texture);
        m_RealtimeTexture = 0;
    }
    m_RentedTargets = nullptr;
    m_RealtimeTextureValid = false;
}

// Shared by the setters, which must store the new value first because the test reads the settings.
// A probe that is not listed queues nothing; AddToManager does it when the probe is activated.
void ReflectionProbe::QueueRefreshIfRealtimeEveryFrame()
{
    ReflectionProbes* manager = GetReflectionProbes();
    if (manager != nullptr && IsRealtimeEveryFrame() && manager->IsListed(*this))
        manager->ScheduleStep(kProbeStepRefreshAtOnce, *this, kProbeAllFaces);
}

// Picks the texture ID by mode; 0 means no texture.
int32_t ReflectionProbe::GetTexture() const
{
    switch (m_Settings.m_Mode)
    {
    case kReflectionProbeBaked:
        return m_Settings.m_BakedTexture;
    case kReflectionProbeCustom:
        return m_Settings.m_CustomBakedTexture;
    case kReflectionProbeRealtime:
        // A realtime probe prefers its target texture as long as that object exists, then its own
        // texture once that is marked valid. Until then it shows the baked one.
        if (m_TargetTexture != 0 && ResolveInstanceID(m_TargetTexture) != nullptr)
            return m_TargetTexture;
        if (m_RealtimeTexture != 0 && m_RealtimeTextureValid)
            return m_RealtimeTexture;
        return m_Settings.m_BakedTexture;
    default:
        ReportError(FormatString("Unknown probe mode: %d", m_Settings.m_Mode).c_str());
        return 0;
    }
}

// The offset is added in world space, so the object's rotation and scale do not move the box.
// Without a transform the offset alone is the centre.
Vector3f ReflectionProbe::GetBoxCenter() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    return position + m_Settings.m_BoxOffset;
}

// Half the size on each axis, made positive: a size of -10 gives an extent of 5, so the bounds
// never turn inside out.
Vector3f ReflectionProbe::GetBoxExtents() const
{
    const Vector3f& size = m_Settings.m_BoxSize;
    return Vector3f(std::fabs(size.x * 0.5f), std::fabs(size.y * 0.5f), std::fabs(size.z * 0.5f));
}

// Compares the squared length of the extents, not the volume: a 2 x 2 x 20 box gives 1 + 1 + 100 =
// 102 and beats a 10 x 10 x 10 box with 75. Null counts as size zero. The strict comparison makes
// equal boxes false both ways, which a sort predicate needs.
bool IsReflectionProbeLarger(const ReflectionProbe* a, const ReflectionProbe* b)
{
    const Vector3f none(0.0f, 0.0f, 0.0f);
    return SqrMagnitude(a != nullptr ? a->GetBoxExtents() : none) > SqrMagnitude(b != nullptr ? b->GetBoxExtents() : none);
}

AABB ReflectionProbe::GetWorldBounds() const
{
    return AABB(GetBoxCenter(), GetBoxExtents());
}

Vector4f ReflectionProbe::GetTextureHDRDecodeValues() const
{
    return GetTextureHDRDecodeValues(ResolveProbeTexture(GetTexture()));
}

// Without a texture the values are those for no encoding, and the intensity multiplier plays no
// part.
Vector4f ReflectionProbe::GetTextureHDRDecodeValues(const Texture* texture) const
{
    Vector4f decode;
    if (texture == nullptr)
    {
        GetHDRDecodeValues(decode, kHDREncodingNone, false);
        return decode;
    }
    const int32_t colorSpace = GetActiveColorSpace();
    // Linearising takes both an active colour space of 1 and a texture stored in a colour space
    // other than 0.
    const bool linearise = colorSpace == 1 && texture->GetStoredColorSpace() != 0;
    GetHDRDecodeValuesWithIntensity(decode, texture->GetLightmapFormat(), linearise, colorSpace,
        m_Settings.m_IntensityMultiplier);
    return decode;
}

bool ReflectionProbe::IsRealtimeEveryFrame() const
{
    return m_Settings.m_Mode == kReflectionProbeRealtime && m_Settings.m_RefreshMode == kReflectionProbeRefreshEveryFrame;
}

// Unlike CheckConsistency, which clamps silently, this reports a negative value against the probe
// before storing 0.
void ReflectionProbe::SetImportance(int16_t importance)
{
    if (importance < 0)
    {
        ReportFixedPlace(kNegativeImportanceMessage, kReflectionProbeLogMode, "", 0, GetInstanceID());
        importance = 0;
    }
    m_Settings.m_Importance = importance;
}

void ReflectionProbe::SetMode(int32_t mode)
{
    // Setting the same value again returns early in each of these setters, so it neither dirties
    // the probe nor queues another render.
    if (m_Settings.m_Mode == mode)
        return;
    m_Settings.m_Mode = mode;
    m_Dirty = true;
    QueueRefreshIfRealtimeEveryFrame();
}

void ReflectionProbe::SetRefreshMode(int32_t mode)
{
    if (m_Settings.m_RefreshMode == mode)
        return;
    m_Settings.m_RefreshMode = mode;
    m_Dirty = true;
    QueueRefreshIfRealtimeEveryFrame();
}

void ReflectionProbe::SetBakedTexture(int32_t textureID)
{
    if (m_Settings.m_BakedTexture == textureID)
        return;
    m_Settings.m_BakedTexture = textureID;
    m_Dirty = true;
    QueueRefreshIfRealtimeEveryFrame();
    // Runs after the new ID is stored, so that the manager updates the entry from the current
    // settings.
    RewriteEntry();
}

void ReflectionProbe::SetCustomBakedTexture(int32_t textureID)
{
    if (m_Settings.m_CustomBakedTexture == textureID)
        return;
    m_Settings.m_CustomBakedTexture = textureID;
    m_Dirty = true;
    QueueRefreshIfRealtimeEveryFrame();
    RewriteEntry();
}

// Does nothing while the probe has no entry, so the texture setters may be called on an inactive
// probe.
void ReflectionProbe::RewriteEntry()
{
    if (m_EntryIndex == -1)
        return;
    if (ReflectionProbes* manager = GetReflectionProbes())
        manager->UpdateProbeEntry(*this, m_EntryIndex);
}

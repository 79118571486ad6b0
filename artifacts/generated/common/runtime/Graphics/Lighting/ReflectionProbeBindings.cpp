// The internal calls of ReflectionProbe. The probe component reaches the bindings through the
// probe operations its subsystem installs; without them every instance call finds no probe and
// raises the table style's NullReferenceException. The baked cubemap limits, the default
// reflection and its decode values are the probe manager's own. The plain settings are
// written into the probe's settings record; mode, refresh mode, time slicing, resolution,
// importance and the baked textures go through the probe, which reacts to them. The
// importance crosses as the probe stores it: the script's integer cut to its low 16 bits, sign
// kept, so 40000 reaches the probe as -25536.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/GfxDevice/Formats/HDRDecodeValues.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Rendering/Lighting/CubemapFiltering.h"
#include "Runtime/Rendering/Lighting/ReflectionProbeScriptOperations.h"
#include "Runtime/Rendering/Lighting/ReflectionProbes.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
/// The probe behind the wrapper with the operations that reach it; NullReferenceException when
/// there is no engine object, no operations or the object is no probe.
struct ReflectionProbeTarget
{
    // Three references into one live probe, filled together by ReflectionProbeOrRaise. Nothing
    // here is owned, so a target should not outlive the binding call that made it.
    Object& probe;
    ReflectionProbeScriptOperations& operations;
    ReflectionProbeSettings& settings;
};

// Resolves a wrapper in three steps: native object, installed operations, then the settings record
// those operations hand out for the object. A caller that gets a result back can use all three
// members without further checks.
ReflectionProbeTarget ReflectionProbeOrRaise(ScriptingObjectPtr self)
{
    Object* probe = NativeOrNull<Object>(self);
    ReflectionProbeScriptOperations* operations = GetReflectionProbeScriptOperations();
    // GetSettings takes the object by reference, so the condition has to prove both pointers
    // before the call. If either is null, settings stays null and the test below catches it.
    ReflectionProbeSettings* settings =
        probe != nullptr && operations != nullptr ? operations->GetSettings(*probe) : nullptr;
    // One test covers all the failures, because a missing object, missing operations and an object
    // without probe settings each leave settings null. The dereferences in the return rely on the
    // raise not coming back.
    if (settings == nullptr)
        RaiseNullReferenceException();
    return {*probe, *operations, *settings};
}

// Shorthand for accessors that need the record alone. The temporary target dies here, but its
// settings member is a reference, so the result still names the probe's own record and an
// assignment through it changes the probe.
ReflectionProbeSettings& ProbeSettings(ScriptingObjectPtr self) { return ReflectionProbeOrRaise(self).settings; }

int32_t ReflectionProbe_get_type(ScriptingObjectPtr self) { return ProbeSettings(self).m_Type; }

// Stored as given: no range check and no call to the probe's operations.
void ReflectionProbe_set_type(ScriptingObjectPtr self, int32_t type) { ProbeSettings(self).m_Type = type; }

bool ReflectionProbe_get_hdr(ScriptingObjectPtr self) { return ProbeSettings(self).m_HDR; }

// The script's boolean arrives as a byte and any non-zero value counts as true, so 2 stores true.
void ReflectionProbe_set_hdr(ScriptingObjectPtr self, uint8_t value) { ProbeSettings(self).m_HDR = value != 0; }

void ReflectionProbe_INTERNAL_get_size(ScriptingObjectPtr self, Vector3f* value)
{
    // The out pointer is checked before the probe is looked up. If both are bad, the script sees
    // the exception for the argument and not the one for the probe.
    RaiseArgumentNullIfNull(value, "value");
    *value = ProbeSettings(self).m_BoxSize;
}

void ReflectionProbe_INTERNAL_set_size(ScriptingObjectPtr self, const Vector3f* value)
{
    RaiseArgumentNullIfNull(value, "value");
    // The vector is copied out of the caller's memory before the lookup, so once the probe is
    // resolved the store is all that remains. The center and background color setters follow the
    // same order.
    const Vector3f size = *value;
    ProbeSettings(self).m_BoxSize = size;
}

void ReflectionProbe_INTERNAL_get_center(ScriptingObjectPtr self, Vector3f* value)
{
    RaiseArgumentNullIfNull(value, "value");
    *value = ProbeSettings(self).m_BoxOffset;
}

void ReflectionProbe_INTERNAL_set_center(ScriptingObjectPtr self, const Vector3f* value)
{
    RaiseArgumentNullIfNull(value, "value");
    const Vector3f center = *value;
    ProbeSettings(self).m_BoxOffset = center;
}

float ReflectionProbe_get_nearClipPlane(ScriptingObjectPtr self) { return ProbeSettings(self).m_NearClip; }

void ReflectionProbe_set_nearClipPlane(ScriptingObjectPtr self, float value) { ProbeSettings(self).m_NearClip = value; }

float ReflectionProbe_get_farClipPlane(ScriptingObjectPtr self) { return ProbeSettings(self).m_FarClip; }

void ReflectionProbe_set_farClipPlane(ScriptingObjectPtr self, float value) { ProbeSettings(self).m_FarClip = value; }

float ReflectionProbe_get_shadowDistance(ScriptingObjectPtr self) { return ProbeSettings(self).m_ShadowDistance; }

void ReflectionProbe_set_shadowDistance(ScriptingObjectPtr self, float value)
{
    ProbeSettings(self).m_ShadowDistance = value;
}

// The read comes straight from the record although the write goes through SetResolution, so a
// script reads back what the probe stored, which need not be the number it passed.
int32_t ReflectionProbe_get_resolution(ScriptingObjectPtr self) { return ProbeSettings(self).m_Resolution; }

void ReflectionProbe_set_resolution(ScriptingObjectPtr self, int32_t resolution)
{
    // The whole target is needed here, since the operation takes the probe object and not its
    // record.
    ReflectionProbeTarget target = ReflectionProbeOrRaise(self);
    target.operations.SetResolution(target.probe, resolution);
}

// The record keeps the mask unsigned while the script sees a signed integer. The cast keeps all 32
// bits, so a mask of 0xFFFFFFFF reads as -1.
int32_t ReflectionProbe_get_cullingMask(ScriptingObjectPtr self) { return int32_t(ProbeSettings(self).m_CullingMask); }

// The reverse of the getter's cast: -1 stores 0xFFFFFFFF, every layer bit set.
void ReflectionProbe_set_cullingMask(ScriptingObjectPtr self, int32_t mask) { ProbeSettings(self).m_CullingMask = uint32_t(mask); }

int32_t ReflectionProbe_get_clearFlags(ScriptingObjectPtr self) { return ProbeSettings(self).m_ClearFlags; }

void ReflectionProbe_set_clearFlags(ScriptingObjectPtr self, int32_t flags) { ProbeSettings(self).m_ClearFlags = flags; }

void ReflectionProbe_INTERNAL_get_backgroundColor(ScriptingObjectPtr self, ColorRGBAf* value)
{
    RaiseArgumentNullIfNull(value, "value");
    *value = ProbeSettings(self).m_BackGroundColor;
}

void ReflectionProbe_INTERNAL_set_backgroundColor(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    RaiseArgumentNullIfNull(value, "value");
    const ColorRGBAf color = *value;
    ProbeSettings(self).m_BackGroundColor = color;
}

float ReflectionProbe_get_intensity(ScriptingObjectPtr self) { return ProbeSettings(self).m_IntensityMultiplier; }

void ReflectionProbe_set_intensity(ScriptingObjectPtr self, float value) { ProbeSettings(self).m_IntensityMultiplier = value; }

float ReflectionProbe_get_blendDistance(ScriptingObjectPtr self) { return ProbeSettings(self).m_BlendDistance; }

void ReflectionProbe_set_blendDistance(ScriptingObjectPtr self, float value) { ProbeSettings(self).m_BlendDistance = value; }

bool ReflectionProbe_get_boxProjection(ScriptingObjectPtr self) { return ProbeSettings(self).m_BoxProjection; }

void ReflectionProbe_set_boxProjection(ScriptingObjectPtr self, uint8_t value) { ProbeSettings(self).m_BoxProjection = value != 0; }

void ReflectionProbe_INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* value)
{
    RaiseArgumentNullIfNull(value, "value");
    // The bounds are not a field of the record; they are asked of the probe on each call, so they
    // are not cached here.
    ReflectionProbeTarget target = ReflectionProbeOrRaise(self);
    *value = target.operations.GetWorldBounds(target.probe);
}

int32_t ReflectionProbe_get_mode(ScriptingObjectPtr self) { return ProbeSettings(self).m_Mode; }

void ReflectionProbe_set_mode(ScriptingObjectPtr self, int32_t mode)
{
    ReflectionProbeTarget target = ReflectionProbeOrRaise(self);
    target.operations.SetMode(target.probe, mode);
}

// Widens the stored value with its sign. After a script sets 40000 it reads back -25536, not
// 40000.
int32_t ReflectionProbe_get_importance(ScriptingObjectPtr self) { return int32_t(ProbeSettings(self).m_Importance); }

void ReflectionProbe_set_importance(ScriptingObjectPtr self, int32_t importance)
{
    ReflectionProbeTarget target = ReflectionProbeOrRaise(self);
    // The integer is made unsigned before masking, so negative input is cut by bit pattern: -1
    // becomes 0xFFFF and reaches the probe as -1 again, while 65537 keeps only its lowest bit and
    // arrives as 1.
    target.operations.SetImportance(target.probe, static_cast<int16_t>(static_cast<uint16_t>(uint32_t(importance) & 0xFFFFu)));
}

int32_t ReflectionProbe_get_refreshMode(ScriptingObjectPtr self) { return ProbeSettings(self).m_RefreshMode; }

void ReflectionProbe_set_refreshMode(ScriptingObjectPtr self, int32_t mode)
{
    ReflectionProbeTarget target = ReflectionProbeOrRaise(self);
    target.operations.SetRefreshMode(target.probe, mode);
}

int32_t ReflectionProbe_get_timeSlicingMode(ScriptingObjectPtr self) { return ProbeSettings(self).m_TimeSlicingMode; }

void ReflectionProbe_set_timeSlicingMode(ScriptingObjectPtr self, int32_t mode)
{
    ReflectionProbeTarget target = ReflectionProbeOrRaise(self);
    target.operations.SetTimeSlicingMode(target.probe, mode);
}

ScriptingObjectPtr ReflectionProbe_get_bakedTexture(ScriptingObjectPtr self)
{
    // The record refers to the texture by instance ID and not by pointer, so the wrapper is looked
    // up from that ID on each read.
    return GetManagedWrapperForInstanceID(ProbeSettings(self).m_BakedTexture);
}

void ReflectionProbe_set_bakedTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    ReflectionProbeTarget target = ReflectionProbeOrRaise(self);
    // The texture is handed over as an instance ID, the same form in which the record keeps it.
    target.operations.SetBakedTexture(target.probe, GetInstanceIDOfWrapper(texture));
}

ScriptingObjectPtr ReflectionProbe_get_customBakedTexture(ScriptingObjectPtr self)
{
    return GetManagedWrapperForInstanceID(ProbeSettings(self).m_CustomBakedTexture);
}

void ReflectionProbe_set_customBakedTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    ReflectionProbeTarget target = ReflectionProbeOrRaise(self);
    target.operations.SetCustomBakedTexture(target.probe, GetInstanceIDOfWrapper(texture));
}

ScriptingObjectPtr ReflectionProbe_get_texture(ScriptingObjectPtr self)
{
    ReflectionProbeTarget target = ReflectionProbeOrRaise(self);
    // Which texture the probe currently shows is the operations' decision; neither baked field of
    // the record is read here.
    return GetManagedWrapperForInstanceID(target.operations.GetTexture(target.probe));
}

void ReflectionProbe_INTERNAL_get_textureHDRDecodeValues(ScriptingObjectPtr self, Vector4f* value)
{
    RaiseArgumentNullIfNull(value, "value");
    ReflectionProbeTarget target = ReflectionProbeOrRaise(self);
    *value = target.operations.GetTextureHDRDecodeValues(target.probe);
}

int32_t ReflectionProbe_RenderProbe(ScriptingObjectPtr self, ScriptingObjectPtr targetTexture)
{
    ReflectionProbeTarget target = ReflectionProbeOrRaise(self);
    // The time slicing mode is read from the record at the moment of the call, so a script must
    // set it before rendering for it to count. The returned number is the one a script passes to
    // IsFinishedRendering as renderID.
    return target.operations.RenderProbe(
        target.probe, target.settings.m_TimeSlicingMode, GetInstanceIDOfWrapper(targetTexture), 0);
}

bool ReflectionProbe_IsFinishedRendering(ScriptingObjectPtr self, int32_t renderID)
{
    ReflectionProbeTarget target = ReflectionProbeOrRaise(self);
    return target.operations.IsFinishedRendering(target.probe, renderID);
}

bool ReflectionProbe_BlendCubemap(
    ScriptingObjectPtr source, ScriptingObjectPtr destination, float blend, ScriptingObjectPtr target)
{
    // A static call: no probe is resolved, so it works without installed operations. Missing
    // textures are passed on as null and the blend function decides the result. Mind the order, as
    // the render target comes before the blend factor here but after it in the script's signature.
    return BlendReflectionCubemaps(
        NativeOrNull<Texture>(source), NativeOrNull<Texture>(destination), NativeOrNull<RenderTexture>(target), blend);
}

int32_t ReflectionProbe_get_minBakedCubemapResolution() { return kMinBakedCubemapResolution; }

int32_t ReflectionProbe_get_maxBakedCubemapResolution() { return kMaxBakedCubemapResolution; }

void ReflectionProbe_INTERNAL_get_defaultTextureHDRDecodeValues(Vector4f* value)
{
    RaiseArgumentNullIfNull(value, "value");
    // These values come from the manager and not from a probe, so the installed operations play no
    // part.
    const ReflectionProbes* probes = GetReflectionProbes();
    if (probes == nullptr)
    {
        // No manager (outside the render settings' life): the values of no texture.
        GetHDRDecodeValues(*value, kHDREncodingNone, false);
        // The early return keeps the line below from going through a null manager.
        return;
    }
    *value = probes->GetTextureHDRDecodeValues(probes->GetDefaultReflectionTexture());
}

ScriptingObjectPtr ReflectionProbe_get_defaultTexture()
{
    const ReflectionProbes* probes = GetReflectionProbes();
    // The manager gives the texture itself and not an instance ID, hence a different wrapper call
    // from the instance getters. Without a manager the script gets null and no exception.
    return probes != nullptr ? GetOrCreateManagedWrapper(probes->GetDefaultReflectionTexture()) : nullptr;
}
} // namespace

#include "ReflectionProbeBindings.gen.h"

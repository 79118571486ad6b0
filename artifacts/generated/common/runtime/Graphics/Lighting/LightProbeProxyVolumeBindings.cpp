// The internal calls of LightProbeProxyVolume, over the volume itself. Every setter marks the
// volume for a rebuild only when the value really changes (floats and vectors compared component
// by component, so a NaN always counts as a change); a vector setter takes the caller's vector
// before it looks the volume up. Update marks it unconditionally. The volume keeps a box mode in
// 0-2 and each grid axis in 1-32.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Core/ActiveGraphicsTier.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"

namespace
{
// The shared lookup for the instance calls of this class. It raises when the wrapper has no volume
// behind it, so callers use the reference without a test.
LightProbeProxyVolume& VolumeOrRaise(ScriptingObjectPtr self) { return NativeOrRaise<LightProbeProxyVolume>(self); }

/// A negative grid axis from a script reads as 0, which the volume keeps as 1 (not as a huge
/// unsigned value kept as 32).
uint32_t ProbeVolumeScriptResolution(int32_t resolution) { return uint32_t(resolution > 0 ? resolution : 0); }

void LightProbeProxyVolume_INTERNAL_get_boundsGlobal(ScriptingObjectPtr self, AABB* value)
{
    // The pointer is checked before the lookup, so a null argument is reported as such even when
    // the volume is missing too. The other vector calls below keep this order.
    RaiseArgumentNullIfNull(value, "value");
    *value = VolumeOrRaise(self).GetBoundsGlobal();
}

void LightProbeProxyVolume_INTERNAL_get_sizeCustom(ScriptingObjectPtr self, Vector3f* value)
{
    RaiseArgumentNullIfNull(value, "value");
    *value = VolumeOrRaise(self).GetBoundingBoxSize();
}

void LightProbeProxyVolume_INTERNAL_set_sizeCustom(ScriptingObjectPtr self, const Vector3f* value)
{
    RaiseArgumentNullIfNull(value, "value");
    // The volume's setter is given this local copy and not a reference into the caller's memory.
    const Vector3f size = *value;
    VolumeOrRaise(self).SetBoundingBoxSize(size);
}

void LightProbeProxyVolume_INTERNAL_get_originCustom(ScriptingObjectPtr self, Vector3f* value)
{
    RaiseArgumentNullIfNull(value, "value");
    *value = VolumeOrRaise(self).GetBoundingBoxOrigin();
}

void LightProbeProxyVolume_INTERNAL_set_originCustom(ScriptingObjectPtr self, const Vector3f* value)
{
    RaiseArgumentNullIfNull(value, "value");
    // Copied for the same reason as the custom size.
    const Vector3f origin = *value;
    VolumeOrRaise(self).SetBoundingBoxOrigin(origin);
}

int32_t LightProbeProxyVolume_get_boundingBoxMode(ScriptingObjectPtr self) { return VolumeOrRaise(self).GetBoundingBoxMode(); }

// The mode is passed on unchecked; keeping it within 0 to 2 is the volume's task, so the getter
// may return a different number from the one set.
void LightProbeProxyVolume_set_boundingBoxMode(ScriptingObjectPtr self, int32_t mode) { VolumeOrRaise(self).SetBoundingBoxMode(mode); }

int32_t LightProbeProxyVolume_get_resolutionMode(ScriptingObjectPtr self) { return VolumeOrRaise(self).GetResolutionMode(); }

void LightProbeProxyVolume_set_resolutionMode(ScriptingObjectPtr self, int32_t mode) { VolumeOrRaise(self).SetResolutionMode(mode); }

int32_t LightProbeProxyVolume_get_probePositionMode(ScriptingObjectPtr self) { return VolumeOrRaise(self).GetProbePositionMode(); }

void LightProbeProxyVolume_set_probePositionMode(ScriptingObjectPtr self, int32_t mode)
{
    VolumeOrRaise(self).SetProbePositionMode(mode);
}

int32_t LightProbeProxyVolume_get_refreshMode(ScriptingObjectPtr self) { return VolumeOrRaise(self).GetRefreshMode(); }

void LightProbeProxyVolume_set_refreshMode(ScriptingObjectPtr self, int32_t mode) { VolumeOrRaise(self).SetRefreshMode(mode); }

float LightProbeProxyVolume_get_probeDensity(ScriptingObjectPtr self) { return VolumeOrRaise(self).GetProbeDensity(); }

void LightProbeProxyVolume_set_probeDensity(ScriptingObjectPtr self, float density) { VolumeOrRaise(self).SetProbeDensity(density); }

// The volume holds the axis unsigned, and its limit of 32 means the cast cannot change the value.
int32_t LightProbeProxyVolume_get_gridResolutionX(ScriptingObjectPtr self) { return int32_t(VolumeOrRaise(self).GetResolutionX()); }

void LightProbeProxyVolume_set_gridResolutionX(ScriptingObjectPtr self, int32_t resolution)
{
    LightProbeProxyVolume& volume = VolumeOrRaise(self);
    // The volume takes all three axes in one call, so the two that are not being set are fed back
    // with their current values. On a 4 by 8 by 16 grid, setting X to -3 passes 0, 8, 16 and the
    // volume keeps 1, 8, 16; setting X to 100 leaves 32, 8, 16.
    volume.SetResolution(ProbeVolumeScriptResolution(resolution), volume.GetResolutionY(), volume.GetResolutionZ());
}

int32_t LightProbeProxyVolume_get_gridResolutionY(ScriptingObjectPtr self) { return int32_t(VolumeOrRaise(self).GetResolutionY()); }

void LightProbeProxyVolume_set_gridResolutionY(ScriptingObjectPtr self, int32_t resolution)
{
    LightProbeProxyVolume& volume = VolumeOrRaise(self);
    // X and Z are read back and passed unchanged. The argument order must stay X, Y, Z, because
    // the three share one type and a swap would still compile.
    volume.SetResolution(volume.GetResolutionX(), ProbeVolumeScriptResolution(resolution), volume.GetResolutionZ());
}

int32_t LightProbeProxyVolume_get_gridResolutionZ(ScriptingObjectPtr self) { return int32_t(VolumeOrRaise(self).GetResolutionZ()); }

void LightProbeProxyVolume_set_gridResolutionZ(ScriptingObjectPtr self, int32_t resolution)
{
    LightProbeProxyVolume& volume = VolumeOrRaise(self);
    // Here X and Y are fed back. Setting Z to the value it already has repeats the current grid,
    // so the volume is not marked for a rebuild.
    volume.SetResolution(volume.GetResolutionX(), volume.GetResolutionY(), ProbeVolumeScriptResolution(resolution));
}

// The call only marks the volume, without comparing any setting; the rebuild is not carried out
// here.
void LightProbeProxyVolume_Update(ScriptingObjectPtr self) { VolumeOrRaise(self).MarkDirty(); }

bool LightProbeProxyVolume_get_isFeatureSupported()
{
    // General support is tested first; when it is lacking, the tier's setting is not consulted.
    if (!IsLightProbeProxyVolumeSupported())
        return false;
    const TierGraphicsSettings* tier = GetActiveTierSettings();
    // Both conditions are needed: the active tier must exist and must have the feature switched
    // on. A missing tier reads as unsupported and raises nothing.
    return tier != nullptr && tier->enableLPPV;
}
} // namespace

#include "LightProbeProxyVolumeBindings.gen.h"

// The internal calls of the managed QualitySettings class: the named levels and the index in force,
// every setting of the current level (each setter is the quality settings' own, which clamps and
// re-applies as that setting needs), the device's number of queued frames and the colour space.
// Static calls without a receiver. While no quality settings are loaded the getters answer a
// fresh level's values and the setters change nothing.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/ScriptingStringArrays.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"

namespace
{
// What a script reads before any quality settings exist.
const QualitySetting& QualityLevelForReading()
{
    static const QualitySetting s_FreshLevel;
    const QualitySettings* settings = GetQualitySettingsForReading();
    return settings != nullptr ? settings->GetCurrent() : s_FreshLevel;
}

// The device keeps at most this many queued frames; -1 asks for the platform's default.
constexpr int32_t kQualityMaxQueuedFramesLimit = 10;

ScriptingArrayPtr QualitySettings_get_names()
{
    dynamic_array<core::string> names(kMemTempAlloc);
    if (const QualitySettings* settings = GetQualitySettingsForReading())
        for (const core::string& name : settings->GetLevelNames())
            names.push_back(name);
    return NewScriptingStringArray(names);
}

int32_t QualitySettings_GetQualityLevel()
{
    const QualitySettings* settings = GetQualitySettingsForReading();
    return settings != nullptr ? settings->GetCurrentIndex() : 0;
}

void QualitySettings_SetQualityLevel(int32_t index, bool applyExpensiveChanges)
{
    if (QualitySettings* settings = GetQualitySettings())
        settings->ApplyQualityLevel(index, applyExpensiveChanges);
}

// ApplyQualityLevel clamps, so stepping past either end applies the end level again.
void QualitySettings_IncreaseLevel(bool applyExpensiveChanges)
{
    if (QualitySettings* settings = GetQualitySettings())
        settings->ApplyQualityLevel(settings->GetCurrentIndex() + 1, applyExpensiveChanges);
}

void QualitySettings_DecreaseLevel(bool applyExpensiveChanges)
{
    if (QualitySettings* settings = GetQualitySettings())
        settings->ApplyQualityLevel(settings->GetCurrentIndex() - 1, applyExpensiveChanges);
}

// A getter of the current level's field and the setter that stores it through the quality
// settings' own setter.
#define QUELT_QUALITY_PROPERTY(Type, Property, field, Setter)                                          \
    Type QualitySettings_get_##Property()                                                              \
    {                                                                                                  \
        return QualityLevelForReading().field;                                                         \
    }                                                                                                  \
    void QualitySettings_set_##Property(Type value)                                                    \
    {                                                                                                  \
        if (QualitySettings* settings = GetQualitySettings())                                          \
            settings->Setter(value);                                                                   \
    }

QUELT_QUALITY_PROPERTY(int32_t, pixelLightCount, pixelLightCount, SetPixelLightCount)
QUELT_QUALITY_PROPERTY(int32_t, shadows, shadows, SetShadows)
QUELT_QUALITY_PROPERTY(int32_t, shadowProjection, shadowProjection, SetShadowProjection)
QUELT_QUALITY_PROPERTY(int32_t, shadowCascades, shadowCascades, SetShadowCascades)
QUELT_QUALITY_PROPERTY(float, shadowDistance, shadowDistance, SetShadowDistance)
QUELT_QUALITY_PROPERTY(int32_t, shadowResolution, shadowResolution, SetShadowResolution)
QUELT_QUALITY_PROPERTY(float, shadowNearPlaneOffset, shadowNearPlaneOffset, SetShadowNearPlaneOffset)
QUELT_QUALITY_PROPERTY(float, shadowCascade2Split, shadowCascade2Split, SetShadowCascade2Split)
QUELT_QUALITY_PROPERTY(int32_t, shadowmaskMode, shadowmaskMode, SetShadowmaskMode)
QUELT_QUALITY_PROPERTY(int32_t, masterTextureLimit, textureQuality, SetTextureQuality)
QUELT_QUALITY_PROPERTY(int32_t, anisotropicFiltering, anisotropicTextures, SetAnisotropicTextures)
QUELT_QUALITY_PROPERTY(float, lodBias, lodBias, SetLodBias)
QUELT_QUALITY_PROPERTY(int32_t, maximumLODLevel, maximumLODLevel, SetMaximumLODLevel)
QUELT_QUALITY_PROPERTY(int32_t, particleRaycastBudget, particleRaycastBudget, SetParticleRaycastBudget)
QUELT_QUALITY_PROPERTY(bool, softParticles, softParticles, SetSoftParticles)
QUELT_QUALITY_PROPERTY(bool, softVegetation, softVegetation, SetSoftVegetation)
QUELT_QUALITY_PROPERTY(bool, realtimeReflectionProbes, realtimeReflectionProbes, SetRealtimeReflectionProbes)
QUELT_QUALITY_PROPERTY(bool, billboardsFaceCameraPosition, billboardsFaceCameraPosition, SetBillboardsFaceCameraPosition)
QUELT_QUALITY_PROPERTY(int32_t, vSyncCount, vSyncCount, SetVSyncCount)
QUELT_QUALITY_PROPERTY(int32_t, antiAliasing, antiAliasing, SetAntiAliasing)
QUELT_QUALITY_PROPERTY(int32_t, blendWeights, blendWeights, SetBlendWeights)
QUELT_QUALITY_PROPERTY(int32_t, asyncUploadTimeSlice, asyncUploadTimeSlice, SetAsyncUploadTimeSlice)
QUELT_QUALITY_PROPERTY(int32_t, asyncUploadBufferSize, asyncUploadBufferSize, SetAsyncUploadBufferSize)
QUELT_QUALITY_PROPERTY(float, resolutionScalingFixedDPIFactor, resolutionScalingFixedDPIFactor, SetResolutionScalingFixedDPIFactor)

#undef QUELT_QUALITY_PROPERTY

void QualitySettings_INTERNAL_get_shadowCascade4Split(Vector3f* value)
{
    *value = QualityLevelForReading().shadowCascade4Split;
}

void QualitySettings_INTERNAL_set_shadowCascade4Split(const Vector3f* value)
{
    if (QualitySettings* settings = GetQualitySettings())
        settings->SetShadowCascade4Split(value->x, value->y, value->z);
}

// Without a device on the calling thread nothing stores the count: it reads as the default.
int32_t QualitySettings_get_maxQueuedFrames()
{
    GfxDevice* device = GetGfxDevice();
    return device != nullptr ? device->GetMaxBufferedFrames() : -1;
}

void QualitySettings_set_maxQueuedFrames(int32_t frames)
{
    if (frames < 0)
        frames = -1;
    else if (frames > kQualityMaxQueuedFramesLimit)
        frames = kQualityMaxQueuedFramesLimit;
    if (GfxDevice* device = GetGfxDevice())
        device->SetMaxBufferedFrames(frames);
}

int32_t QualitySettings_get_desiredColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->GetColorSpace() : 0;
}

int32_t QualitySettings_get_activeColorSpace()
{
    return QualitySettings_get_desiredColorSpace();
}
} // namespace

#include "QualitySettingsBindings.gen.h"

#pragma once
// What the script bindings of reflection probes ask of the probe component. It belongs to the
// lights subsystem, which installs these operations when it starts; until then none are
// installed and every instance binding finds no probe (the script sees a probe-less wrapper). The
// stored settings live in the probe's settings record, which plain setters write directly; the
// settings with side effects go through the operations. Main thread only.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

class Object;
struct AABB;
struct Vector4f;

/// The serialized settings of one reflection probe.
struct ReflectionProbeSettings
{
    int32_t m_Type = 0;
    int32_t m_Mode = 0;
    int32_t m_RefreshMode = 0;
    int32_t m_TimeSlicingMode = 0;
    int32_t m_Resolution = 0;
    /// Signed 16 bits: the probe refuses negative values.
    int16_t m_Importance = 0;
    Vector3f m_BoxSize;
    Vector3f m_BoxOffset;
    float m_NearClip = 0.0f;
    float m_FarClip = 0.0f;
    float m_ShadowDistance = 0.0f;
    uint32_t m_CullingMask = 0;
    int32_t m_ClearFlags = 0;
    ColorRGBAf m_BackGroundColor;
    int32_t m_BakedTexture = 0;
    int32_t m_CustomBakedTexture = 0;
    float m_IntensityMultiplier = 0.0f;
    float m_BlendDistance = 0.0f;
    bool m_HDR = false;
    bool m_BoxProjection = false;
    /// Stored and clamped; nothing reads it.
    int32_t m_UpdateFrequency = 0;
    bool m_RenderDynamicObjects = false;
    bool m_UseOcclusionCulling = true;
};

class ReflectionProbeScriptOperations
{
public:
    virtual ~ReflectionProbeScriptOperations();

    /// The probe's settings, or null when `probe` is no reflection probe.
    virtual ReflectionProbeSettings* GetSettings(Object& probe) = 0;

    virtual void SetMode(Object& probe, int32_t mode) = 0;
    virtual void SetRefreshMode(Object& probe, int32_t mode) = 0;
    virtual void SetTimeSlicingMode(Object& probe, int32_t mode) = 0;
    virtual void SetResolution(Object& probe, int32_t resolution) = 0;
    /// A negative importance is logged and stored as 0.
    virtual void SetImportance(Object& probe, int16_t importance) = 0;
    /// Texture references by instance ID (0: none).
    virtual void SetBakedTexture(Object& probe, int32_t textureID) = 0;
    virtual void SetCustomBakedTexture(Object& probe, int32_t textureID) = 0;

    /// The probe's box in world space.
    virtual AABB GetWorldBounds(Object& probe) = 0;
    /// The instance ID of the texture the probe's mode chooses (baked, custom or real-time); 0 for none.
    virtual int32_t GetTexture(Object& probe) = 0;
    virtual Vector4f GetTextureHDRDecodeValues(Object& probe) = 0;
    /// Starts a render with `timeSlicingMode` into the render texture `targetID` (0: the probe's
    /// own); answers the render's ID.
    virtual int32_t RenderProbe(Object& probe, int32_t timeSlicingMode, int32_t targetID, int32_t flags) = 0;
    virtual bool IsFinishedRendering(Object& probe, int32_t renderID) = 0;
};

/// The installed operations, or null.
ReflectionProbeScriptOperations* GetReflectionProbeScriptOperations();
/// Installs `operations` (null removes them); the caller keeps ownership.
void SetReflectionProbeScriptOperations(ReflectionProbeScriptOperations* operations);

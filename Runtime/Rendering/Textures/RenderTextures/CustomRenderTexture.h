#pragma once
// A render texture that a material updates. This part holds what sits with the rendering core:
// its construction defaults, the second texture of double buffering, the batching of update
// zones into runs of one pass, and the remapping of its three object references. Main thread.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"

/// Zones drawn together with one pass; a zone that needs a swap always starts a new run.
struct CustomRenderTextureZoneRun
{
    int32_t pass;
    int32_t zoneCount;
    uint8_t needsSwap;
};

class CustomRenderTexture : public RenderTexture
{
    QUELT_DECLARE_OBJECT_CLASS(CustomRenderTexture, RenderTexture)

public:
    /// The most zones one run holds.
    static constexpr int32_t kMaxZonesPerRun = 16;

    CustomRenderTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CustomRenderTexture() override;

    /// Destroys the second texture, then the render texture part.
    void ReleaseBeforeDestroy() override;
    /// RenderTexture's fields; the reference remap then visits "m_Material", "m_InitMaterial" and
    /// "m_InitTexture" (the stored fields of the class itself are not written yet).
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Makes the second texture ("<name>_2", hidden, not saved) with this texture's formats, size,
    /// dimension and mip settings, and creates it. One made before is destroyed first.
    void CreateDoubleBuffer();
    RenderTexture* GetDoubleBufferTexture() const { return m_SecondTexture; }

    /// Appends one zone and extends the runs.
    void AddUpdateZone(const Vector4f& center, const Vector4f& sizeAndRotation, int32_t primitiveID, int32_t pass,
        bool needsSwap);
    /// Frees the zone lists (the runs are rebuilt with them by the update).
    void ClearUpdateZoneLists();
    const dynamic_array<Vector4f>& GetUpdateZoneCenters() const { return m_UpdateZoneCenters; }
    const dynamic_array<Vector4f>& GetUpdateZoneSizesAndRotations() const { return m_UpdateZoneSizesAndRotations; }
    const dynamic_array<float>& GetUpdateZonePrimitiveIDs() const { return m_UpdateZonePrimitiveIDs; }
    const dynamic_array<CustomRenderTextureZoneRun>& GetUpdateZoneRuns() const { return m_UpdateZoneRuns; }
    void ClearUpdateZoneRuns() { m_UpdateZoneRuns.clear(); }

    int32_t GetMaterialID() const { return m_MaterialID; }
    void SetMaterialID(int32_t id) { m_MaterialID = id; }
    int32_t GetInitMaterialID() const { return m_InitMaterialID; }
    void SetInitMaterialID(int32_t id) { m_InitMaterialID = id; }
    int32_t GetInitTextureID() const { return m_InitTextureID; }
    void SetInitTextureID(int32_t id) { m_InitTextureID = id; }
    int32_t GetShaderPass() const { return m_ShaderPass; }
    void SetShaderPass(int32_t pass) { m_ShaderPass = pass; }
    const ColorRGBAf& GetInitColor() const { return m_InitColor; }
    int32_t GetInitializationMode() const { return m_InitializationMode; }
    int32_t GetInitSource() const { return m_InitSource; }
    int32_t GetUpdateMode() const { return m_UpdateMode; }
    float GetUpdatePeriod() const { return m_UpdatePeriod; }
    int32_t GetUpdateZoneSpace() const { return m_UpdateZoneSpace; }
    int32_t GetCurrentUpdateZoneSpace() const { return m_CurrentUpdateZoneSpace; }
    int32_t GetCubemapFaceMask() const { return m_CubemapFaceMask; }
    bool GetDoubleBuffered() const { return m_DoubleBuffered; }
    bool GetWrapUpdateZones() const { return m_WrapUpdateZones; }

private:
    bool PassesMatch(int32_t a, int32_t b) const;

    int32_t m_MaterialID = 0;
    int32_t m_InitMaterialID = 0;
    int32_t m_InitTextureID = 0;
    int32_t m_ShaderPass = 0;
    ColorRGBAf m_InitColor;
    int32_t m_InitializationMode;
    int32_t m_InitSource;
    int32_t m_UpdateMode;
    float m_UpdatePeriod;
    int32_t m_UpdateZoneSpace;
    int32_t m_CurrentUpdateZoneSpace;
    /// Bit per cube face; -1: every face.
    int32_t m_CubemapFaceMask;
    bool m_DoubleBuffered;
    bool m_WrapUpdateZones;
    RenderTexture* m_SecondTexture = nullptr;
    dynamic_array<Vector4f> m_UpdateZoneCenters;
    dynamic_array<Vector4f> m_UpdateZoneSizesAndRotations;
    dynamic_array<float> m_UpdateZonePrimitiveIDs;
    dynamic_array<CustomRenderTextureZoneRun> m_UpdateZoneRuns;
};

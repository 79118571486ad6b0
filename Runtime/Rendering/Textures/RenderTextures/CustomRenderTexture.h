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

/// One update zone as scripts set it: centre, size, rotation, pass and the swap flag (36 bytes,
/// the last three padding). The texture stores the records as given; the update reads them.
struct CustomRenderTextureUpdateZoneRecord
{
    float center[3];
    float size[3];
    float rotation;
    int32_t pass;
    uint8_t needsSwap;
    uint8_t padding[3];
};
static_assert(sizeof(CustomRenderTextureUpdateZoneRecord) == 36, "scripts pass zones as 36-byte elements");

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

    // Requests for the update manager, which takes them when it runs the texture's updates.

    /// Asks for `count` more updates (a count of 0 or less asks for none).
    void Update(int32_t count);
    /// Asks for the texture to be initialised.
    void Initialize();
    int32_t GetRequestedUpdateCount() const { return m_RequestedUpdateCount; }
    bool IsInitializationRequested() const { return m_InitializationRequested; }
    /// The update manager took the requests.
    void ClearRequests()
    {
        m_RequestedUpdateCount = 0;
        m_InitializationRequested = false;
    }
    /// Set by every material change; the update manager reloads the material when it sees it.
    bool IsMaterialChanged() const { return m_MaterialChanged; }
    void ClearMaterialChanged() { m_MaterialChanged = false; }

    // The zones scripts set.

    /// Replaces the zone records with `count` records copied from `zones` (none for 0 or less);
    /// the array grows to exactly `count` when it is shorter.
    void SetUpdateZones(const CustomRenderTextureUpdateZoneRecord* zones, int32_t count);
    /// Empties the zone records and frees their memory.
    void ClearUpdateZones();
    const dynamic_array<CustomRenderTextureUpdateZoneRecord>& GetUpdateZones() const { return m_UpdateZones; }
    bool AreUpdateZonesChanged() const { return m_UpdateZonesChanged; }
    void ClearUpdateZonesChanged() { m_UpdateZonesChanged = false; }

    // The settings.

    /// Nothing for the current material; else stores it and marks the material changed.
    void SetMaterial(int32_t materialID);
    void SetInitializationMaterial(int32_t materialID) { m_InitMaterialID = materialID; }
    void SetInitializationTexture(int32_t textureID) { m_InitTextureID = textureID; }
    void SetInitializationSource(int32_t source) { m_InitSource = source; }
    void SetInitializationColor(const ColorRGBAf& color) { m_InitColor = color; }
    void SetUpdateMode(int32_t mode) { m_UpdateMode = mode; }
    void SetInitializationMode(int32_t mode) { m_InitializationMode = mode; }
    void SetUpdateZoneSpace(int32_t space) { m_UpdateZoneSpace = space; }
    void SetCubemapFaceMask(int32_t mask) { m_CubemapFaceMask = mask; }
    void SetDoubleBuffered(bool doubleBuffered) { m_DoubleBuffered = doubleBuffered; }
    void SetWrapUpdateZones(bool wrap) { m_WrapUpdateZones = wrap; }
    /// Stores `pass`; a pass the material does not have is reported as a warning and 0 stored.
    void SetShaderPass(int32_t pass);

    int32_t GetMaterialID() const { return m_MaterialID; }
    void SetMaterialID(int32_t id) { m_MaterialID = id; }
    int32_t GetInitMaterialID() const { return m_InitMaterialID; }
    void SetInitMaterialID(int32_t id) { m_InitMaterialID = id; }
    int32_t GetInitTextureID() const { return m_InitTextureID; }
    void SetInitTextureID(int32_t id) { m_InitTextureID = id; }
    int32_t GetShaderPass() const { return m_ShaderPass; }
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
    /// Under the texture's own label.
    dynamic_array<CustomRenderTextureUpdateZoneRecord> m_UpdateZones;
    bool m_UpdateZonesChanged = false;
    bool m_MaterialChanged = false;
    bool m_InitializationRequested = false;
    int32_t m_RequestedUpdateCount = 0;
};

#pragma once
// A render texture that a material draws into: its settings and stored form, the second texture
// of double buffering, the update zones and their batching into runs of one pass, and the links to
// the custom render textures it reads. The update manager (Rendering/CustomRenderTextures) draws
// it; the zone batching lives in CustomRenderTextureUpdateZones.cpp and the stored form in
// CustomRenderTextureTransfer.cpp. Main thread.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"

class Material;

/// Zones drawn together with one pass; a zone that needs a swap always starts a new run.
struct CustomRenderTextureZoneRun
{
    int32_t pass;
    int32_t zoneCount;
    uint8_t needsSwap;
};

/// One update zone as scripts set it and files store it: centre, size, rotation, pass (-1: the
/// texture's own) and the swap flag (36 bytes, the last three padding). A new zone covers the
/// whole texture in its own pass.
struct CustomRenderTextureUpdateZoneRecord
{
    float center[3] = {0.5f, 0.5f, 0.5f};
    float size[3] = {1.0f, 1.0f, 1.0f};
    float rotation = 0.0f;
    int32_t pass = -1;
    uint8_t needsSwap = 0;
    uint8_t padding[3] = {};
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

    /// Leaves the update manager, then releases the render texture part and destroys the second
    /// texture.
    void ReleaseBeforeDestroy() override;
    /// No depth buffer whatever the file held, the render texture's checks, the texture-id map,
    /// then the update manager's registration.
    void ApplyLoadedState(int32_t mode) override;
    /// Re-files the texture with the manager, clamps the period, marks the zones dirty and brings
    /// the stored zones into the space the file names.
    void CheckConsistency() override;
    /// RenderTexture's fields, then the fifteen of the class (CustomRenderTextureTransfer.cpp).
    QUELT_DECLARE_OBJECT_TRANSFERS

    // Double buffering.

    /// Makes the second texture ("<name>_2", hidden, not saved) with this texture's formats, size,
    /// dimension and mip settings, and creates it. One made before is destroyed first.
    void CreateDoubleBuffer();
    RenderTexture* GetDoubleBufferTexture() const { return m_SecondTexture; }
    /// Keeps the second texture in step with the settings and the descriptor: one that no longer
    /// matches, or any when double buffering is off, is released and destroyed.
    void UpdateDoubleBuffer();
    /// The second texture when double buffered (the updates draw into it), else this one.
    RenderTexture* GetRenderTarget();
    /// Copies the second texture into this one when double buffered.
    void SwapBuffers();
    /// True when the initialisation draws with its material (source 1 and a material that resolves).
    bool UsesInitializationMaterial() const;
    /// The three references as they resolve (loading them when needed); null for none, for one
    /// that does not resolve and for an object of another class.
    Material* ResolveMaterial() const;
    Material* ResolveInitializationMaterial() const;
    Texture* ResolveInitializationTexture() const;
    /// Tells the update manager that a mode, a material, the colour or the face mask changed.
    void NotifySettingsChanged();

    // Update zones (CustomRenderTextureUpdateZones.cpp).

    /// Rebuilds the zone lists and runs from the stored zones (one zone over the whole texture
    /// when there are none) when the zones are dirty, and clears the flag.
    void RebuildUpdateZoneArrays();
    /// Appends the copies of `zone` shifted across each edge it crosses (wrapping).
    void AddWrappedUpdateZones(const CustomRenderTextureUpdateZoneRecord& zone, int32_t index);
    /// Turns the stored zones from the other space into `m_UpdateZoneSpace`.
    void ConvertUpdateZonesToCurrentSpace();

    /// Appends one zone and extends the runs. The zone's index goes into the primitive IDs as the
    /// bits of a 32-bit integer.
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
    /// Set by every material change; the update manager rebuilds the texture's links when it sees it.
    bool IsMaterialChanged() const { return m_MaterialChanged; }
    void ClearMaterialChanged() { m_MaterialChanged = false; }

    // The zones scripts set.

    /// Replaces the zone records with `count` records copied from `zones` (none for 0 or less);
    /// the array grows to exactly `count` when it is shorter.
    void SetUpdateZones(const CustomRenderTextureUpdateZoneRecord* zones, int32_t count);
    /// Empties the zone records and frees their memory.
    void ClearUpdateZones();
    const dynamic_array<CustomRenderTextureUpdateZoneRecord>& GetUpdateZones() const { return m_UpdateZones; }
    /// The zones-dirty flag: the zone lists are rebuilt before the next draw.
    bool AreUpdateZonesChanged() const { return m_UpdateZonesChanged; }
    void ClearUpdateZonesChanged() { m_UpdateZonesChanged = false; }

    // The settings. A setter given the value already held does nothing.

    /// Stores the material, marks it changed and notifies.
    void SetMaterial(int32_t materialID);
    /// A material that resolves clears the initialisation texture and makes the colour white;
    /// notifies in every case.
    void SetInitializationMaterial(int32_t materialID);
    /// Stores the texture and forces the links to be rebuilt.
    void SetInitializationTexture(int32_t textureID);
    void SetInitializationSource(int32_t source);
    void SetInitializationColor(const ColorRGBAf& color);
    void SetUpdateMode(int32_t mode);
    void SetInitializationMode(int32_t mode);
    /// Stores the space in both fields and converts the stored zones into it.
    void SetUpdateZoneSpace(int32_t space);
    void SetCubemapFaceMask(int32_t mask);
    /// The second texture follows at the update manager's next frame step.
    void SetDoubleBuffered(bool doubleBuffered);
    void SetWrapUpdateZones(bool wrap);
    /// Never below 0 (NaN gives 0).
    void SetUpdatePeriod(float seconds);
    /// Stores `pass`; a pass the material does not have is reported as a warning and 0 stored.
    void SetShaderPass(int32_t pass);

    // The update manager's per-texture state.

    float GetTimeSinceUpdate() const { return m_TimeSinceUpdate; }
    void SetTimeSinceUpdate(float seconds) { m_TimeSinceUpdate = seconds; }
    /// The material checksums seen when the links were last built; 0 forces a rebuild.
    uint32_t GetMaterialHash() const { return m_MaterialHash; }
    uint32_t GetInitMaterialHash() const { return m_InitMaterialHash; }
    void SetMaterialHashes(uint32_t material, uint32_t initMaterial)
    {
        m_MaterialHash = material;
        m_InitMaterialHash = initMaterial;
    }
    /// The instance IDs of the custom render textures this one reads, ascending, and of those that
    /// read it (Rendering/CustomRenderTextures/CustomRenderTextureDependencies.h keeps both).
    dynamic_array<int32_t>& GetDependencies() { return m_Dependencies; }
    const dynamic_array<int32_t>& GetDependencies() const { return m_Dependencies; }
    dynamic_array<int32_t>& GetDependents() { return m_Dependents; }
    const dynamic_array<int32_t>& GetDependents() const { return m_Dependents; }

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
    /// Releases and destroys the second texture.
    void DropDoubleBuffer();
    bool DoubleBufferMatches() const;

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
    bool m_UpdateZonesChanged = true;
    bool m_MaterialChanged = false;
    bool m_InitializationRequested = false;
    int32_t m_RequestedUpdateCount = 0;
    float m_TimeSinceUpdate = 0.0f;
    uint32_t m_MaterialHash = 0;
    uint32_t m_InitMaterialHash = 0;
    dynamic_array<int32_t> m_Dependencies;
    dynamic_array<int32_t> m_Dependents;
};

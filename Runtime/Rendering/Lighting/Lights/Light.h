#pragma once
// The light component (class 108, a Behaviour). Its settings live in a counted SharedLightData
// record that culling results and render passes keep for the frame they were made for; the light
// writes the record only while no reader shares it and copies it first otherwise (copy on write),
// so a frame in flight never sees a script's change. The light manager holds one reference of its
// own on the record of every listed light; that reference does not count as sharing.
//
// While enabled on an active GameObject the light is in the light manager and owns its halo entry
// and flare slot. Main thread only.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

class Flare;
class RenderingCommandBuffer;
class Texture;
struct SharedLightData;

/// The version the light is stored with.
constexpr int32_t kLightStoredVersion = 8;

class Light : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(Light, Behaviour)

public:
    /// Enabled, a fresh record with one reference (its settings unset until Reset or a read), no
    /// flare, no halo, flare handle -1.
    Light(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Light() override;

    /// The behaviour's fields, then "m_Type", "m_Color", "m_Intensity", "m_Range", "m_SpotAngle",
    /// "m_CookieSize", "m_Shadows", "m_Cookie", "m_DrawHalo", "m_BakingOutput", "m_Flare",
    /// "m_RenderMode", "m_CullingMask", "m_Lightmapping", "m_AreaSize", "m_BounceIntensity",
    /// "m_ColorTemperature", "m_UseColorTemperature" (version 8). Every kind puts the record back
    /// on the default falloff table.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The class's field rename and animated properties (class initialisation).
    static void InitializeClass();
    /// Frees the animated-property table (class clean-up).
    static void CleanupClass();

    /// The default settings (the record's Reset) on a record of the light's own.
    void Reset() override;
    /// The record's checks and clamps on a record of the light's own.
    void CheckConsistency() override;
    /// Stores the owner, copies the Transform's matrices (unless bit 0 of `mode`) and recomputes.
    void ApplyLoadedState(int32_t mode) override;
    /// Detaches every command buffer and drops the light's reference on its record.
    void ReleaseBeforeDestroy() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    /// The current record (shared or not): for reading.
    SharedLightData& GetLightData() const { return *m_Data; }
    /// The record after copying it when another holder shares it: for writing.
    SharedLightData& EnsureUniqueLightData();
    /// Copies the record into a new one of the light's own whatever its count.
    void UnshareLightData();
    /// Re-resolves the cookie, recomputes the derived values, refreshes halo and flare.
    void OnSettingChanged();
    /// Copies the Transform's matrices into the record and recomputes the derived values.
    void RefreshTransformData();

    void SetType(int32_t type);
    void SetColor(const ColorRGBAf& color);
    /// Negative intensities store 0.
    void SetIntensity(float intensity);
    /// Negative ranges store 0.
    void SetRange(float range);
    /// Stored, then clamped by the record's checks.
    void SetSpotAngle(float angle);
    void SetCookieSize(float size);
    void SetCookie(Texture* cookie);
    void SetShadows(int32_t shadowType);
    void SetDrawHalo(bool drawHalo);
    /// Clears both probe indices; the mask is 0x20002 (baked) when set, else 0.
    void SetAlreadyLightmapped(bool lightmapped);
    /// The flare's instance ID (0 for none); an unchanged ID leaves the slot alone.
    void SetFlare(int32_t flareID);
    int32_t GetFlareID() const { return m_Flare; }
    /// The flare `m_Flare` resolves to; null for none or a missing object.
    Flare* GetFlare() const;
    /// The area range for an area light, the range otherwise.
    float GetRange() const;
    /// Count 0 puts the default table back, 13 installs a shared table of `values`; false (and
    /// nothing changed) for any other count.
    bool SetFalloffTable(const float* values, int32_t count);

    /// Appends `buffer` with `mask` to `event`'s list of the light's own record; a null buffer is
    /// reported against the light and changes nothing.
    bool AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer, int32_t mask);

    /// Joins, refreshes or leaves the halo list to match the settings.
    void UpdateHalo();
    /// Takes, refreshes or gives back the flare slot to match the settings.
    void UpdateFlare();

    int32_t GetHaloHandle() const { return m_HaloHandle; }
    int32_t GetFlareHandle() const { return m_FlareHandle; }
    /// The light whose current record `data` is; null when none is.
    static Light* FindLightOfData(const SharedLightData& data);

private:
    /// Enabled with an active GameObject.
    bool IsActiveAndEnabled() const;

    SharedLightData* m_Data = nullptr;
    int32_t m_Flare = 0;
    int32_t m_HaloHandle = 0;
    int32_t m_FlareHandle = -1;
    /// The light manager lists the record (and holds a reference on it).
    bool m_InLightManager = false;
};

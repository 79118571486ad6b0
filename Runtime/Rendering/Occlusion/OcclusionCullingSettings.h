#pragma once
// The per-scene level manager that ties a scene to its baked occlusion data (class 29,
// "OcclusionCullingSettings", manager slot 24): the asset that holds the blob, the scene's GUID
// that keys its entry in the asset's scene table, and, in bake order, the scene's static
// renderers and portals. Several scenes baked together name the same asset. Loading or destroying
// a settings object makes the renderer registry rebuild its static scene at its next update,
// which binds the renderers and portals of every scene loaded then. The class belongs to the
// occlusion culling module, which registers it. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Values/GUID.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

class OcclusionCullingData;

class OcclusionCullingSettings : public LevelGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(OcclusionCullingSettings, LevelGameManager)

public:
    /// No data, no renderers or portals, the zero GUID.
    OcclusionCullingSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~OcclusionCullingSettings() override;

    /// The registry's static scene is cleared and rebuilt at its next update.
    void ApplyLoadedState(int32_t mode) override;
    /// The registry's static scene is cleared, then the manager slots holding this one.
    void ReleaseBeforeDestroy() override;

    /// "m_SceneGUID", "m_OcclusionCullingData" ("PPtr<OcclusionCullingData>"),
    /// "m_StaticRenderers" ("PPtr<Renderer>", aligned) and "m_Portals" ("PPtr<OcclusionPortal>",
    /// aligned), version 2; version-1 data may still hold a blob of its own, which is dropped.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// A level manager carries content when its data reference resolves.
    bool HasContent() const override { return HasOcclusionData(); }
    /// Whether the data reference resolves to an asset (loading it when needed).
    bool HasOcclusionData() const;
    /// The referenced asset (loading it when needed), or null.
    OcclusionCullingData* GetOcclusionCullingData() const;
    int32_t GetOcclusionCullingDataID() const { return m_OcclusionCullingData; }
    void SetOcclusionCullingDataID(int32_t instanceID) { m_OcclusionCullingData = instanceID; }
    /// Instance IDs of the scene's static renderers in bake order.
    const dynamic_array<int32_t>& GetStaticRenderers() const { return m_StaticRenderers; }
    void SetStaticRenderers(const int32_t* instanceIDs, size_t count);
    /// Instance IDs of the scene's portals in bake order.
    const dynamic_array<int32_t>& GetPortals() const { return m_Portals; }
    void SetPortals(const int32_t* instanceIDs, size_t count);
    const GUID& GetSceneGUID() const { return m_SceneGUID; }
    void SetSceneGUID(const GUID& guid) { m_SceneGUID = guid; }

private:
    int32_t m_OcclusionCullingData = 0;
    dynamic_array<int32_t> m_StaticRenderers{kMemDynamicArray};
    dynamic_array<int32_t> m_Portals{kMemDynamicArray};
    GUID m_SceneGUID;
};

/// Registers class 29 with its factory; the occlusion culling module calls it first thing.
void RegisterOcclusionCullingSettingsClass();
/// The active scene's settings (manager slot 24), or null.
OcclusionCullingSettings* GetOcclusionCullingSettings();
/// The settings that `manager` (a scene's slot-24 level manager) is, or null when it is none.
OcclusionCullingSettings* AsOcclusionCullingSettings(Object* manager);

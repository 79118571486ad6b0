#pragma once
// The terrain asset (class 156, "TerrainData"): the heightmap and, as they are built, the splat,
// detail and tree databases. It keeps the instance IDs of the GameObjects whose terrains use it
// (ascending, no duplicates) and pushes every change to them as TerrainChangedFlags through
// "OnTerrainChanged". Main thread, except the read transfers and PrepareLoadedState, which run on
// the loading thread on an asset no other thread sees yet.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"
#include "Runtime/Terrain/Details/DetailDatabase.h"
#include "Runtime/Terrain/Heightmap/Heightmap.h"
#include "Runtime/Terrain/Splats/SplatDatabase.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"

class GameObject;

class TerrainData : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(TerrainData, NamedObject)

public:
    TerrainData(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TerrainData() override;

    /// Tells the users TerrainDataWillBeDestroyed while everything is still valid (not during
    /// DestroyAllTerrainData), then destroys the base maps and the tree prototypes' materials.
    void ReleaseBeforeDestroy() override;
    /// Builds the splat database's alphamaps and base maps and the tree prototypes' data (which
    /// tells the users EverythingChanged), tells them EverythingChanged and makes the physics
    /// height field.
    void ApplyLoadedState(int32_t mode) override;
    /// On the loading thread, right after the read: the base maps when every texture they need is
    /// in memory already.
    void ApplyLoadedStateThreaded() override;
    /// Makes the heightmap consistent with its stored levels.
    void CheckConsistency() override;

    /// After the name: "m_SplatDatabase", "m_DetailDatabase" (version 2, holding the tree
    /// arrays) and "m_Heightmap" (version 2).
    QUELT_DECLARE_OBJECT_TRANSFERS

    SplatDatabase& GetSplatDatabase() { return m_SplatDatabase; }
    TreeDatabase& GetTreeDatabase() { return m_TreeDatabase; }
    DetailDatabase& GetDetailDatabase() { return m_DetailDatabase; }
    Heightmap& GetHeightmap() { return m_Heightmap; }
    const Heightmap& GetHeightmap() const { return m_Heightmap; }

    /// Inserts the GameObject's instance ID (0 for null) at its sorted place unless present.
    void AddUser(const GameObject* user);
    void RemoveUser(const GameObject* user);
    bool HasUser(const GameObject* user) const;
    const dynamic_array<int32_t>& GetUsers() const { return m_Users; }

    /// Sends "OnTerrainChanged" with `flags` to every component of every user GameObject that
    /// still resolves, in ascending ID order.
    void NotifyUsers(int32_t flags);
    /// The same with TreeInstancesChanged for one tree instance.
    void NotifyTreeInstanceChanged(int32_t treeInstanceIndex);

    const Vector3f& GetPatchBoundsMultiplier() const { return m_PatchBoundsMultiplier; }
    void SetPatchBoundsMultiplier(const Vector3f& multiplier);

    /// The TerrainData registered under `instanceID`, loading it when stored in a file; null for
    /// none or an object of another class.
    static TerrainData* FindByInstanceID(int32_t instanceID);

    /// Class initialiser and clean-up: list DestroyAllTerrainData with the object clean-up at quit
    /// (a full list refuses it with "Callback registration failed. Increase kMaxCallback.") and
    /// take it out again.
    static void InitializeClass();
    static void CleanupClass();

private:
    SplatDatabase m_SplatDatabase;
    TreeDatabase m_TreeDatabase;
    DetailDatabase m_DetailDatabase;
    Heightmap m_Heightmap;
    dynamic_array<int32_t> m_Users;
    Vector3f m_PatchBoundsMultiplier{1.0f, 1.0f, 1.0f};
};

/// Registers class 156 with its factory and class callbacks; the terrain module's registration
/// calls it. Main thread, start-up.
void RegisterTerrainDataClass();

/// Deletes every remaining TerrainData without telling its users: the quit sequence runs it, under
/// the object registry's lock, while those users are going as well.
void DestroyAllTerrainData();

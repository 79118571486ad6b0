#pragma once
// The terrain's collider (class 154): one height-field shape over the terrain data's heightmap,
// placed at the Transform's position with no rotation and no scale (the heightmap's own scales
// size it), and, while the world plays, static cell actors carrying the trees' colliders. Never a
// trigger. The terrain data is reached through the terrain module's service; the heightmap keeps
// the collider in its list and calls it back through the terrain physics module's. Main thread.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Physics/Colliders/Collider.h"

class KitActor;

class TerrainCollider : public Collider
{
    QUELT_DECLARE_OBJECT_CLASS(TerrainCollider, Collider)

public:
    TerrainCollider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TerrainCollider() override;

    /// The class-initialise callback: the rename "m_CreateTreeColliders" → "m_EnableTreeColliders"
    /// and the "OnTerrainChanged" handler.
    static void InitializeClass();

    /// Leaves the heightmap's list, then the collider's own release.
    void ReleaseBeforeDestroy() override;

    /// The Collider fields without "m_IsTrigger", then "m_TerrainData" and
    /// "m_EnableTreeColliders".
    QUELT_DECLARE_OBJECT_TRANSFERS

    bool SupportsIsTrigger() const override { return false; }

    int32_t GetTerrainDataID() const { return m_TerrainData; }
    /// The terrain data object (loaded when needed), or null.
    Object* GetTerrainData() const;
    /// Another terrain data builds the shape again; the same one changes nothing.
    void SetTerrainData(int32_t instanceID);
    bool GetEnableTreeColliders() const { return m_EnableTreeColliders; }
    void SetEnableTreeColliders(bool on) { m_EnableTreeColliders = on; }

    /// Component-wise 1 / terrain size, as of the last shape built ((1, 1, 1) before).
    const Vector3f& GetInverseTerrainSize() const { return m_InverseTerrainSize; }
    /// The live shape takes up edited height samples (its geometry set again).
    void RefreshHeightFieldGeometry();
    /// The collider's shape, its tree cell actors and its place in the heightmap's list go.
    void DestroyShape() override;
    /// The height-field actor and every tree cell actor follow the Transform's position.
    void TransformChanged() override;

    /// The tree grid: n × n cells, entry c + r·n; an empty cell holds null.
    uint32_t GetNbTreeCells() const { return static_cast<uint32_t>(m_TreeCells.size()); }
    KitActor* GetTreeCellActor(uint32_t index) const { return index < m_TreeCells.size() ? m_TreeCells[index] : nullptr; }
    /// n for t trees: the integer part of √(t / 64) + 0.99999994, in single precision.
    static uint32_t TreeGridSize(uint32_t treeCount);

protected:
    bool BuildGeometry(KitGeometry& geometry) override;
    void CreateShape(const Rigidbody* ignored) override;
    /// Refuses the trigger flag, warning when a script turns it on.
    bool AcceptsIsTrigger(bool on) override;
    /// The Transform's world position, no rotation.
    void GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const override;

private:
    void SyncPose();
    void CreateTreeColliders();
    void DestroyTreeColliders();
    void Unlink();

    int32_t m_TerrainData = 0;
    bool m_EnableTreeColliders = true;
    Vector3f m_InverseTerrainSize = Vector3f(1.0f, 1.0f, 1.0f);
    dynamic_array<KitActor*> m_TreeCells;
    /// The terrain data whose heightmap list holds the collider (0: in none).
    int32_t m_LinkedTerrainData = 0;
};

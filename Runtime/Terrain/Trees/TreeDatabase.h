#pragma once
// The trees of a terrain asset: prototypes (a prefab and a bend factor), placed instances and,
// per prototype, what the tree renderers need of its prefab. The two lists are serialized inside
// the detail database's block as "m_TreeInstances" and "m_TreePrototypes". Main thread, except the
// read transfer on the loading thread.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Terrain/TerrainData/TerrainReferences.h"
#include "Runtime/Terrain/Trees/TreePrototypeData.h"

class TerrainData;

/// One placed tree (36 bytes stored): position normalised to the terrain, scales, rotation about
/// the vertical axis in radians, colours and the prototype index.
struct TreeInstance
{
    Vector3f position;
    float widthScale = 0.0f;
    float heightScale = 0.0f;
    float rotation = 0.0f;
    ColorRGBA32 color;
    ColorRGBA32 lightmapColor;
    int32_t index = 0;
    /// The tree renderer's scratch value; not stored.
    float distanceToCameraSq = 0.0f;

    static const char* GetTypeString() { return "TreeInstance"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

/// A prefab (none by default) and how much its trees bend in the wind.
struct TreePrototype
{
    GameObjectReference prefab;
    float bendFactor = 1.0f;

    static const char* GetTypeString() { return "TreePrototype"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class TreeDatabase
{
public:
    explicit TreeDatabase(TerrainData* owner) : m_Owner(owner) {}
    /// Destroys the prototypes' material copies.
    ~TreeDatabase();
    TreeDatabase(const TreeDatabase&) = delete;
    TreeDatabase& operator=(const TreeDatabase&) = delete;

    /// The asset that holds this database.
    TerrainData* GetOwner() const { return m_Owner; }
    const dynamic_array<TreeInstance>& GetInstances() const { return m_TreeInstances; }
    dynamic_array<TreeInstance>& GetInstances() { return m_TreeInstances; }
    const dynamic_array<TreePrototype>& GetTreePrototypes() const { return m_TreePrototypes; }
    /// The arrays themselves, for callers that replace them as a whole and then validate.
    dynamic_array<TreePrototype>& GetTreePrototypes() { return m_TreePrototypes; }

    /// Clamps every position into the unit cube (NaN becomes 0) and removes the instances whose
    /// prototype index is not valid, reporting each such index once, in ascending order, with
    /// the asset as context. Tells no one.
    void ValidateTrees();
    /// Appends the instance with its height snapped to the ground; false with an error, nothing
    /// changed, for an invalid prototype index.
    bool AddTree(const TreeInstance& instance);
    /// Removes the instances of `prototype` (−1: any) within `radius` of `point` across the
    /// terrain (normalised units, y ignored); answers how many went.
    int32_t RemoveTrees(const Vector2f& point, int32_t prototype, float radius);
    /// Snaps every instance's height to the ground.
    void RecalculateTreePositions();
    /// Copies `instance` over instance `index` (checked: an index outside the list is refused with
    /// an error) and tells the users.
    void SetTreeInstance(int32_t index, const TreeInstance& instance);
    /// After the caller replaced the instances as a whole: validates them and tells the users.
    void SetTreeInstances();
    /// Replaces the prototypes, validates the instances and rebuilds the prototype data.
    void SetTreePrototypes(const TreePrototype* prototypes, size_t count);
    /// Rebuilds every prototype's data from its prefab (a missing prefab leaves an Invalid record
    /// with an error naming the asset) and tells the users EverythingChanged.
    void RefreshPrototypes();
    /// Not available in the player: an error, nothing changed.
    void RemoveTreePrototype();
    /// True when the prototypes ignore their prefabs' scale (data of an older block) while some
    /// prefab's scale is not (1, 1, 1).
    bool NeedUpgradeScaledTreePrototypes() const;
    /// Destroys every record's material copies (billboard ones first).
    void DestroyPrototypeMaterials();
    const dynamic_array<TreePrototypeData>& GetPrototypeData() const { return m_PrototypeData; }
    bool GetPrototypesIgnoreScale() const { return m_PrototypesIgnoreScale; }
    /// Nothing is refreshed and nobody is told: the prototypes keep their data until the next
    /// refresh.
    void SetPrototypesIgnoreScale(bool ignore) { m_PrototypesIgnoreScale = ignore; }

    /// The two stored arrays, each aligned; `oldBlock` when the enclosing detail block is of
    /// version 1 or older, whose prototypes then ignore the prefab's scale.
    template<class TransferFunction>
    void TransferFields(TransferFunction& transfer, bool oldBlock);

private:
    TerrainData* m_Owner;
    dynamic_array<TreePrototype> m_TreePrototypes{kMemTerrain};
    dynamic_array<TreeInstance> m_TreeInstances{kMemTerrain};
    dynamic_array<TreePrototypeData> m_PrototypeData{kMemTerrain};
    bool m_PrototypesIgnoreScale = false;
};

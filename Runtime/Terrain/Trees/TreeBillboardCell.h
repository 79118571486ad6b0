#pragma once
// The cells a terrain's single-mesh trees are grouped in, so that whole groups of distant trees
// draw as one prebuilt billboard mesh: a binary tree split by vertical planes through the middle
// of each cell's trees (x or z, whichever spreads more), leaves of at most 500 trees after a
// build and 1000 after insertions. Culling walks it far child first: a leaf wholly beyond the
// mesh limit M is drawn whole, with its billboards ordered back to front for the camera's side
// (one of 9 directions); the trees of nearer leaves go one by one to the mesh-tree list (nearer
// than M) or the near-billboard list (between M and the tree distance T). Main thread.
#include <cstdint>
#include <limits>

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

struct Plane;
struct TreeInstance;
struct TreePrototypeData;

/// Where the cells read their trees: the instances (positions normalised over the terrain; the
/// culling writes each visited tree's squared camera distance into its scratch value) and the
/// prototype records of one tree database, and the terrain's place and size.
struct TreeCellSource
{
    dynamic_array<TreeInstance>* instances = nullptr;
    const dynamic_array<TreePrototypeData>* prototypes = nullptr;
    Vector3f terrainPosition{0.0f, 0.0f, 0.0f};
    Vector3f terrainSize{1.0f, 1.0f, 1.0f};

    Vector3f WorldPosition(const TreeInstance& instance) const;
    /// A tree of a single-mesh prototype.
    bool IsMeshTree(const TreeInstance& instance) const;
    /// The tree's box: its prototype's bounds scaled by (width, height, width) at its position.
    void GetTreeBox(const TreeInstance& instance, Vector3f& outMin, Vector3f& outMax) const;
};

/// One camera's culling of the cells.
struct TreeCellCullParameters
{
    /// Squared mesh limit and tree distance.
    float meshDistanceSquared = 0.0f;
    float treeDistanceSquared = 0.0f;
    const Plane* frustum = nullptr; // 6 planes
    Vector3f cameraPosition{0.0f, 0.0f, 0.0f};
    /// The imposter atlas cells per prototype record; without them the cells drawn whole get no
    /// mesh (their indices are still sorted).
    const dynamic_array<Rectf>* atlasCells = nullptr;
};

class Mesh;
class TreeBillboardCell;

/// What a culling found: the cells drawn whole, and the trees drawn as meshes or near billboards.
struct TreeCellCullResult
{
    dynamic_array<TreeBillboardCell*> cells{kMemTerrain};
    dynamic_array<int64_t> meshTrees{kMemTerrain};
    dynamic_array<int64_t> nearBillboards{kMemTerrain};
};

class TreeBillboardCell
{
public:
    static constexpr size_t kMaxBuiltLeafTrees = 500;
    static constexpr size_t kMaxLeafTrees = 1000;
    /// The direction index of no sorting (the camera inside the cell's x and z ranges).
    static constexpr int32_t kUnsortedDirection = 4;

    TreeBillboardCell() = default;
    /// Destroys its mesh and both children.
    ~TreeBillboardCell();
    TreeBillboardCell(const TreeBillboardCell&) = delete;
    TreeBillboardCell& operator=(const TreeBillboardCell&) = delete;

    /// The cell tree of every single-mesh tree of `source`; null when there is none.
    static TreeBillboardCell* Build(const TreeCellSource& source);
    /// Places instance `index` (the source's last); false when the leaf it reaches already holds
    /// kMaxLeafTrees trees, and the caller rebuilds the whole tree.
    bool Insert(const TreeCellSource& source, int64_t index);
    /// Appends what the camera sees of this cell and its children to `result`; a leaf drawn whole
    /// gets its wanted direction and, when it changed, its billboards sorted again.
    void Cull(const TreeCellSource& source, const TreeCellCullParameters& parameters, TreeCellCullResult& result);
    /// The cell's billboard mesh ("tree billboard", hide flags 61), built from its trees when it
    /// has none; the cell is then shown (state 1).
    Mesh* EnsureMesh(const TreeCellSource& source, const dynamic_array<Rectf>& atlasCells);
    /// Destroys the mesh (the cell left the view, or its trees changed): state 0.
    void ReleaseMesh();
    /// 0 no mesh, 1 shown, −1 shown last frame and not yet this one (the tree renderer's).
    int32_t GetState() const { return m_State; }
    void SetState(int32_t state) { m_State = state; }
    Mesh* GetMesh() const { return m_Mesh; }
    /// Orders the billboards for `direction` (farthest first for a camera on that side; the list's
    /// order for kUnsortedDirection) and writes the 16-bit triangle indices, six per tree, into the
    /// mesh too when it has one.
    void SortBillboards(const TreeCellSource& source, int32_t direction);
    /// The direction class of a camera at `camera` for a box: column (0-2) + row (0, 3, 6).
    static int32_t ComputeDirection(const Vector3f& camera, const Vector3f& boxMin, const Vector3f& boxMax);

    bool IsLeaf() const { return m_Children[0] == nullptr; }
    const TreeBillboardCell* GetChild(int32_t which) const { return m_Children[which & 1]; }
    const dynamic_array<int64_t>& GetInstances() const { return m_Instances; }
    const Vector3f& GetMin() const { return m_Min; }
    const Vector3f& GetMax() const { return m_Max; }
    const Vector3f& GetSplitNormal() const { return m_SplitNormal; }
    float GetSplitDistance() const { return m_SplitDistance; }
    int32_t GetCurrentDirection() const { return m_CurrentDirection; }
    int32_t GetWantedDirection() const { return m_WantedDirection; }
    /// The triangle indices the last sort wrote.
    const dynamic_array<uint16_t>& GetIndices() const { return m_Indices; }

private:
    void SetBoundsFromTrees(const TreeCellSource& source);
    void GrowBounds(const TreeCellSource& source, const TreeInstance& instance);
    void Split(const TreeCellSource& source);
    bool OnPositiveSide(const Vector3f& position) const;

    dynamic_array<int64_t> m_Instances{kMemTerrain};
    Vector3f m_Min{kInfinity, kInfinity, kInfinity};
    Vector3f m_Max{-kInfinity, -kInfinity, -kInfinity};
    int32_t m_CurrentDirection = -1;
    int32_t m_WantedDirection = 0;
    Vector3f m_SplitNormal{0.0f, 0.0f, 0.0f};
    float m_SplitDistance = 0.0f;
    TreeBillboardCell* m_Children[2] = {nullptr, nullptr};
    dynamic_array<uint16_t> m_Indices{kMemTerrain};
    Mesh* m_Mesh = nullptr;
    int32_t m_State = 0;

    static constexpr float kInfinity = std::numeric_limits<float>::infinity();
};

#pragma once
// The elevation grid of a terrain asset: W × H signed 16-bit samples (x the outer index, z the
// inner one, element (x, z) at x·H + z), normalised height sample/32766, world height
// sample·scale.y/32766. Square patches of 16 cells form levels 0 (finest) to L (one patch);
// each patch keeps its geometric error against the coarser surface and its height range, both
// normalised. A consistent heightmap has W = H = 16·2^L + 1, W·H samples, P errors and 2·P range
// values, P = offset(L) + 1 with offset(l) the patches of the levels below l.
// Main thread only; the read transfers run on the loading thread on an asset no one else sees.
#include <cstdint>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class Component;
class TerrainData;
struct PhysicsHeightField;
struct PhysicsHeightFieldDescription;
struct PhysicsHeightFieldSample;

/// The links of a terrain to the terrains across its borders: +z (top), +x (right), −z (bottom)
/// and −x (left), each null when absent, and the instance ID of the terrain's own asset. A
/// terrain's renderer keeps them; a neighbour's heightmap is reached through its asset's ID.
struct TerrainNeighborLinks
{
    const TerrainNeighborLinks* top = nullptr;
    const TerrainNeighborLinks* right = nullptr;
    const TerrainNeighborLinks* bottom = nullptr;
    const TerrainNeighborLinks* left = nullptr;
    int32_t terrainDataID = 0;
};

/// One output channel of a patch fill: `base` + index·`stride` bytes per vertex.
struct HeightmapVertexChannel
{
    void* base = nullptr;
    int32_t stride = 0;
};

/// The Sobel normals of a rectangle of samples, worked out once for many interpolated normals
/// inside it: the normal of sample (x, z) at (x − x0)·height + (z − z0).
struct HeightmapNormalWindow
{
    int32_t x0 = 0, z0 = 0, width = 0, height = 0;
    dynamic_array<Vector3f> normals{kMemTempAlloc};
};

class Heightmap
{
public:
    /// The largest value a sample holds, and the divisor of every normalised height.
    static constexpr int32_t kMaxHeight = 32766;
    /// Cells along a patch side, and the vertices along it.
    static constexpr int32_t kPatchCells = 16;
    static constexpr int32_t kPatchVertices = 17;
    /// The levels a stored heightmap may have: 11 gives 32769², the largest grid whose sample
    /// count fits a signed 32-bit count.
    static constexpr int32_t kMinLevels = 1;
    static constexpr int32_t kMaxLevels = 11;
    /// The largest requested resolution the setters accept.
    static constexpr int32_t kMaxResolution = 34816;

    /// Empty: no samples, L = 0, thickness 1, scale (1, 1, 1). `owner` is told of changes and is
    /// the context of messages; it may be null (no one is told).
    explicit Heightmap(TerrainData* owner);
    ~Heightmap();
    Heightmap(const Heightmap&) = delete;
    Heightmap& operator=(const Heightmap&) = delete;

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetLevels() const { return m_Levels; }
    float GetThickness() const { return m_Thickness; }
    const Vector3f& GetScale() const { return m_Scale; }
    const dynamic_array<int16_t>& GetRawHeights() const { return m_Heights; }
    const dynamic_array<float>& GetPrecomputedErrors() const { return m_PrecomputedError; }
    const dynamic_array<float>& GetMinMaxPatchHeights() const { return m_MinMaxPatchHeights; }
    /// P for the current L.
    int32_t GetTotalPatchCount() const;

    /// World height of the sample at the clamped (x, z).
    float GetHeight(int32_t x, int32_t z) const;
    /// World height on the triangulated surface at normalised (x, z); cells split along their
    /// (ix, iz)-(ix+1, iz+1) diagonal. Non-finite coordinates answer 0.
    float GetInterpolatedHeight(float x, float z) const;
    /// out[j·xCount + i] = sample(xBase+i, zBase+j)/32766; the caller checks the rectangle.
    void GetHeights(int32_t xBase, int32_t zBase, int32_t xCount, int32_t zCount, float* out) const;
    /// Stores values[j·xCount + i] (normalised, clamped to [0, 1]) at (xBase+i, zBase+j), updates
    /// the physics samples, recomputes the touched patches (errors left at +∞ with `defer`) and
    /// tells the users. The caller checks the rectangle.
    void SetHeights(int32_t xBase, int32_t zBase, int32_t xCount, int32_t zCount, const float* values, bool defer);

    Vector3f GetInterpolatedNormal(float x, float z) const;
    /// The same normal, its samples' normals taken from `window` where it holds them.
    Vector3f GetInterpolatedNormal(float x, float z, const HeightmapNormalWindow& window) const;
    /// The normals of samples [x0, x0 + width) × [z0, z0 + height), clipped to the grid.
    void FillNormalWindow(int32_t x0, int32_t z0, int32_t width, int32_t height, HeightmapNormalWindow& window) const;
    /// Degrees between the interpolated normal and the up axis.
    float GetSteepness(float x, float z) const;
    Vector3f CalculateNormalSobel(int32_t x, int32_t z) const;
    /// The world height at (x, z), which may lie across a border: the sample is taken from the
    /// linked neighbour there (−x, +x, −z, +z in that order), else clamped into this grid.
    float GetHeightRespectingNeighbors(int32_t x, int32_t z, const TerrainNeighborLinks* links) const;
    Vector3f CalculateNormalSobelRespectingNeighbors(int32_t x, int32_t z, const TerrainNeighborLinks* links) const;

    /// ((W−1)·scale.x, scale.y, (H−1)·scale.z).
    Vector3f GetSize() const;
    void SetSize(const Vector3f& size);
    void SetThickness(float thickness);
    /// 16·2^k + 1 for the requested resolution, the request first clamped to kMaxResolution.
    static int32_t GetAdjustedSize(int32_t requested);
    /// A zero grid of GetAdjustedSize(requested) samples a side.
    void SetResolution(int32_t requested);
    /// Makes the grid consistent with the stored L: an L outside [1, 11] is reported and reset to
    /// a 33 × 33 zero grid; a sample count that disagrees gives a zero grid; wrong patch arrays are
    /// recomputed.
    void CheckConsistency();

    int32_t GetPatchIndex(int32_t px, int32_t pz, int32_t level) const;
    /// Flat index → (px, pz, n); an index past the last patch leaves the outputs untouched.
    void GetPatchCoordinates(int32_t index, int32_t& px, int32_t& pz, int32_t& patchesPerSide) const;
    /// The stored error × scale.y.
    float GetPatchError(int32_t px, int32_t pz, int32_t level) const;
    /// The patch's box, extent.y at least 0.0001, extents times the owner's bounds multiplier.
    AABB GetPatchBounds(int32_t px, int32_t pz, int32_t level) const;
    /// Writes the 17 × 17 vertices of a patch (a along x outer, b along z inner): positions,
    /// neighbour-aware Sobel normals and normalised texture coordinates. A null base skips a channel.
    void FillPatchVertices(const HeightmapVertexChannel& positions, const HeightmapVertexChannel& normals,
        const HeightmapVertexChannel& uvs, int32_t px, int32_t pz, int32_t level, const TerrainNeighborLinks* links) const;
    void FillPatchPositions(const HeightmapVertexChannel& positions, int32_t px, int32_t pz, int32_t level) const;

    /// Recomputes the errors (or sets them to +∞ with `defer`) and ranges of every patch whose
    /// span, widened by one cell, touches the rectangle; finer levels first.
    void RecomputePatchData(int32_t xBase, int32_t zBase, int32_t xCount, int32_t zCount, bool defer);
    /// Recomputes every patch whose error is +∞ and lists their indices in level order.
    void RecomputeInvalidPatches(dynamic_array<int32_t>& outPatches);
    float GetMaximumHeightError(int32_t px, int32_t pz, int32_t level) const;

    /// The physics height field, made on first use; null without a physics module.
    PhysicsHeightField* GetPhysicsHeightField();
    void CreatePhysicsHeightFieldAndUpdateColliders();
    void ReleasePhysicsHeightField();
    /// Puts a terrain collider at the front of the colliders built on this heightmap's field (out
    /// of the list first when it is in it); they take up sample edits and rebuild their shapes
    /// when the field is made again. The colliders stay alive; a destroyed heightmap just forgets
    /// them.
    void LinkCollider(Component& collider);
    void UnlinkCollider(Component& collider);
    const dynamic_array<Component*>& GetColliders() const { return m_Colliders; }
    /// Header fields of a description over this grid: rows W, columns H, stride 4, thickness −t,
    /// convex-edge threshold 4.
    void FillHeightFieldHeader(PhysicsHeightFieldDescription& description) const;

    /// The stored form: heights (aligned twice), errors, ranges, width, height, thickness,
    /// levels, scale. A stored form of version 1 or below gets every patch recomputed.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "Heightmap"; }

private:
    /// The bilinear blend of the normals normalAt(ix, iz) of the cell's corners, normalised.
    template<class Normals>
    Vector3f InterpolateNormal(float x, float z, const Normals& normalAt) const;
    float ComputeMaximumHeightError(int32_t px, int32_t pz, int32_t level) const;
    /// The largest raw |sample − coarse surface| of coarse cell (cx, cz) of the patch at `level`
    /// whose first sample is (x0, z0): the samples the patch error attributes to that cell.
    float ComputeCellHeightError(int32_t x0, int32_t z0, int32_t level, int32_t cx, int32_t cz) const;
    /// The error of a patch of the kept top levels from its cells, recomputing the cells whose
    /// samples meet [xBase, xEnd) × [zBase, zEnd) (every cell when the patch's are not current);
    /// false when the cells cannot be kept.
    bool ComputeErrorFromCells(int32_t px, int32_t pz, int32_t level, int64_t xBase, int64_t zBase, int64_t xEnd,
        int64_t zEnd, float& error);
    void RecalculateMinMaxHeight(int32_t px, int32_t pz, int32_t level);
    /// Recomputes one patch after the samples in [xBase, xEnd) × [zBase, zEnd) changed.
    void RecomputePatch(int32_t px, int32_t pz, int32_t level, bool defer, int64_t xBase, int64_t zBase, int64_t xEnd,
        int64_t zEnd);
    /// Forgets every kept cell error: the samples changed other than through RecomputePatchData.
    void InvalidateCellErrors() { m_CellErrorsCurrent.resize_uninitialized(0); }
    /// Keeps every cell's error as 0, exact for a flat grid of zeros; kept none when they cannot be had.
    void KeepFlatCellErrors();
    /// Rebuilds the height field when one exists.
    void RecreatePhysicsHeightField();
    void CreatePhysicsHeightField();
    /// Every listed collider builds its shape again.
    void UpdateColliderShapes();
    /// A zero grid for L; errors and ranges zero too (exact for a flat terrain). A grid whose
    /// memory cannot be had is reported and replaced by the 33 × 33 one.
    void ResetToZeroGrid(int32_t levels);
    void NotifyOwner(int32_t flags);
    int32_t GetOwnerInstanceID() const;
    /// The asset's name for messages; empty without one.
    const char* GetOwnerName() const;
    int32_t ClampedIndex(int32_t x, int32_t z) const;
    float GetRawSample(int32_t x, int32_t z) const;

    TerrainData* m_Owner;
    dynamic_array<int16_t> m_Heights;
    dynamic_array<float> m_PrecomputedError;
    dynamic_array<float> m_MinMaxPatchHeights;
    /// The cell errors of the patches of the top kCellErrorLevels levels (256 per patch, in patch
    /// index order), so that an edit recomputes only the cells it touches of those large patches;
    /// per patch whether its cells are current. At most 341 patches: about 350 KB at any size.
    dynamic_array<float> m_CellErrors{kMemTerrain};
    dynamic_array<uint8_t> m_CellErrorsCurrent{kMemTerrain};
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Levels = 0;
    float m_Thickness = 1.0f;
    Vector3f m_Scale{1.0f, 1.0f, 1.0f};
    PhysicsHeightField* m_PhysicsHeightField = nullptr;
    dynamic_array<Component*> m_Colliders{kMemTerrain};
};

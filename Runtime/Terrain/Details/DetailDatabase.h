#pragma once
// The grass and detail meshes of a terrain asset, serialized as "m_DetailDatabase" (version 2),
// which also carries the tree database's arrays. The terrain is a square grid of patches; each
// patch keeps, per detail layer it uses (a slot), R x R object counts of one byte. This holds the
// stored form and the layer edits (DetailDatabase.cpp), the prototypes' geometry with the texture
// atlas (DetailPrototypeRefresh.cpp) and the patch meshes (DetailPatchMesh.cpp). Main thread,
// except the read transfer and PrepareLoadedState on the loading thread, and the patch geometry
// generation, which any thread may run while the database is not edited.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Terrain/TerrainData/TerrainReferences.h"

class Mesh;
class TerrainData;
class Texture2D;
class TreeDatabase;

/// One patch: its bounds, the layers it holds and R² counts per layer slot.
struct DetailPatch
{
    AABB bounds;
    dynamic_array<uint8_t> layerIndices{kMemTerrain};
    dynamic_array<uint8_t> numberOfObjects{kMemTerrain};
    /// A count changed since the last change notification; not stored.
    bool dirty = false;

    static const char* GetTypeString() { return "DetailPatch"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

/// One detail layer's prototype (version 2; 92 bytes stored).
struct DetailPrototype
{
    GameObjectReference prototype;
    Texture2DReference prototypeTexture;
    float minWidth = 1.0f;
    float maxWidth = 2.0f;
    float minHeight = 1.0f;
    float maxHeight = 2.0f;
    float noiseSpread = 10.0f;
    float bendFactor = 1.0f;
    ColorRGBAf healthyColor{67.0f / 255.0f, 249.0f / 255.0f, 42.0f / 255.0f, 1.0f};
    ColorRGBAf dryColor{205.0f / 255.0f, 188.0f / 255.0f, 26.0f / 255.0f, 1.0f};
    float lightmapFactor = 1.0f;
    int32_t renderMode = 2;
    int32_t usePrototypeMesh = 0;

    // One object's geometry, built by the prototype refresh and never stored: vertices, uvs
    // (mapped into the atlas), colours and triangles all filled or all empty; normals for mesh
    // prototypes only.
    dynamic_array<Vector3f> vertices{kMemTerrain};
    dynamic_array<Vector3f> normals{kMemTerrain};
    dynamic_array<Vector2f> uvs{kMemTerrain};
    dynamic_array<ColorRGBA32> colors{kMemTerrain};
    dynamic_array<uint16_t> triangles{kMemTerrain};

    static const char* GetTypeString() { return "DetailPrototype"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A patch's and a prototype's arrays hold no pointer into their owner.
template<>
struct IsByteRelocatable<DetailPatch> : std::true_type
{
};
template<>
struct IsByteRelocatable<DetailPrototype> : std::true_type
{
};

/// How a layer is built and drawn: camera-facing billboards on the ground point (waving), lit
/// meshes, or waving grass meshes lit with the terrain normal.
enum DetailRenderMode : int32_t
{
    kDetailRenderModeBillboard = 0,
    kDetailRenderModeVertexLit = 1,
    kDetailRenderModeGrass = 2,
};

/// The most vertices one patch mesh holds, so that its indices fit 16 bits, and the most indices:
/// six a vertex, as many as a closed mesh has, so that a prototype of a few vertices
/// and millions of triangles cannot make a patch of gigabytes.
constexpr int32_t kMaxDetailPatchVertices = 65000;
constexpr int32_t kMaxDetailPatchIndices = 6 * kMaxDetailPatchVertices;

/// Where a patch's generated vertices go: `base` + index·`stride` bytes per vertex, a null base
/// leaving the channel out. Positions and normals take three floats, colours four bytes, the two
/// texture coordinates two floats and the billboard corner (render mode 0) four floats.
struct DetailVertexChannel
{
    void* base = nullptr;
    uint32_t stride = 0;
};

struct DetailPatchStreams
{
    DetailVertexChannel positions, normals, colors, uv0, uv1, tangents;
    /// Room for the counted indices.
    uint16_t* indices = nullptr;
};

/// What a generation wrote, with the billboards' largest half width and height (for the bounds).
struct DetailPatchGenerated
{
    int32_t vertexCount = 0;
    int32_t indexCount = 0;
    float maxHalfWidth = 0.0f;
    float maxHeight = 0.0f;
};

/// The detail resolution limits the database keeps to: samples per patch side and patches per side.
constexpr int32_t kMinDetailPatchSamples = 8;
constexpr int32_t kMaxDetailPatchSamples = 1000;
constexpr int32_t kMaxDetailPatchCount = 10000;

class DetailDatabase
{
public:
    DetailDatabase(TerrainData* owner, TreeDatabase* trees) : m_Owner(owner), m_Trees(trees) {}
    /// Frees an atlas the owner's release step left (one packed while loading and never applied).
    ~DetailDatabase();
    DetailDatabase(const DetailDatabase&) = delete;
    DetailDatabase& operator=(const DetailDatabase&) = delete;

    /// Writes the counts (clamped to 0-255) of `layer` over the cells (xBase, yBase, width,
    /// height) of the whole-terrain detail grid from `values` (row-major, `width` a row); cells
    /// outside the grid are left alone. A slot left all zero is removed. Tells the users
    /// DetailLayersChanged, then clears the patches' dirty flags.
    void SetLayers(int32_t xBase, int32_t yBase, int32_t width, int32_t height, int32_t layer, const int32_t* values);
    /// Copies the counts of `layer` over the rectangle into `values`; cells of patches without
    /// the layer are left as they are.
    void GetLayer(int32_t xBase, int32_t yBase, int32_t width, int32_t height, int32_t layer, int32_t* values) const;
    /// The number of distinct layers the patches touched by the rectangle use; with `layers`,
    /// also those layers in ascending order.
    int32_t GetSupportedLayers(int32_t xBase, int32_t yBase, int32_t width, int32_t height,
        dynamic_array<int32_t>* layers) const;
    /// patchCount x patchCount empty patches of patchSamples cells a side, each clamped to its
    /// limits (0-10000 patches, 8-1000 samples); every count is discarded, nobody is told. A grid
    /// that cannot be allocated is refused with an error and leaves no patches.
    void SetDetailResolution(int32_t patchCount, int32_t patchSamples);
    int32_t GetDetailResolution() const { return m_PatchCount * m_PatchSamples; }
    /// Replaces the prototypes, rebuilds their geometry and the atlas, and tells the users
    /// EverythingChanged.
    void SetDetailPrototypes(const DetailPrototype* prototypes, size_t count);
    /// Rebuilds every prototype's geometry and packs their textures into the atlas (completing an
    /// atlas packed while loading instead); clears the prototypes-dirty flag.
    void RefreshPrototypes();
    void RefreshPrototypesIfDirty();
    /// The loading thread's half of the atlas: when every texture of the stored atlas list is
    /// already in memory, packs them into an atlas without instance ID or upload, which the next
    /// RefreshPrototypes registers and applies.
    void PrepareAtlasFromPreload();
    /// The owner's release step: destroys the atlas.
    void DestroyAtlas();
    /// The registered atlas, or null (also while it waits for the main thread).
    Texture2D* GetAtlas() const;
    void ResetDirtyDetails();
    /// Not available in the player: an error, nothing changed.
    void RemoveDetailPrototype(int32_t index);
    /// False for a patch outside the grid.
    bool IsPatchEmpty(int32_t x, int32_t y) const;
    bool IsPatchDirty(int32_t x, int32_t y) const;
    /// Makes stored patches safe to read: a patch list that is not P x P (or a grid outside the
    /// limits) leaves no patches and a patch count of 0, a patch whose counts are not
    /// slots x R x R loses its layers, each with an error naming the asset; then every slot of a
    /// layer that names no prototype goes, reported once per layer as "Detail removed: invalid
    /// detail layer %d".
    void ValidatePatches();
    /// The loading thread's step: the prototypes must be rebuilt before their next use, and the
    /// atlas is packed from the stored list when it can be.
    void PrepareLoadedState();
    bool ArePrototypesDirty() const { return m_PrototypesDirty.load(std::memory_order_relaxed); }

    /// The vertex and index counts of patch (x, y)'s mesh for a render mode and a density in
    /// [0, 1]: per cell trunc(count × density + dither), a layer cut where the patch would pass
    /// 65000 vertices (or 390000 indices) with one warning for that layer. Zero for a patch
    /// outside the grid.
    void CountPatchGeometry(int32_t x, int32_t y, int32_t renderMode, float density, int32_t& vertexCount,
        int32_t& indexCount) const;
    /// Scatters the prototypes of patch (x, y) over it for one render mode: every cell re-seeds the
    /// random generator, so the result depends on nothing but the patch, the mode, the density and
    /// `size` (the terrain's world size). Writes at most the given counts (those of
    /// CountPatchGeometry) into `streams`. Reads only; any thread while nothing edits the database.
    DetailPatchGenerated GeneratePatchGeometry(int32_t x, int32_t y, const Vector3f& size, int32_t renderMode,
        float density, const DetailPatchStreams& streams, int32_t vertexCapacity, int32_t indexCapacity) const;
    /// A new mesh (hide flags 61) holding patch (x, y)'s objects of one render mode, or null when
    /// the patch has none; the caller destroys it. Main thread.
    Mesh* BuildPatchMesh(int32_t x, int32_t y, const Vector3f& size, int32_t renderMode, float density) const;
    /// Replaces the mesh's geometry with the patch's (the counts from CountPatchGeometry).
    void FillPatchMesh(int32_t x, int32_t y, Mesh& mesh, const Vector3f& size, int32_t renderMode, float density,
        int32_t vertexCount, int32_t indexCount) const;

    /// The asset that holds this database.
    TerrainData* GetOwner() const { return m_Owner; }
    const dynamic_array<DetailPatch>& GetPatches() const { return m_Patches; }
    const dynamic_array<DetailPrototype>& GetDetailPrototypes() const { return m_DetailPrototypes; }
    int32_t GetPatchCount() const { return m_PatchCount; }
    int32_t GetPatchSamples() const { return m_PatchSamples; }
    const ColorRGBAf& GetWavingGrassTint() const { return m_WavingGrassTint; }
    float GetWavingGrassStrength() const { return m_WavingGrassStrength; }
    float GetWavingGrassAmount() const { return m_WavingGrassAmount; }
    float GetWavingGrassSpeed() const { return m_WavingGrassSpeed; }
    /// Read by the detail renderers at their next draw; nobody is told.
    void SetWavingGrassTint(const ColorRGBAf& tint) { m_WavingGrassTint = tint; }
    void SetWavingGrassStrength(float value) { m_WavingGrassStrength = value; }
    void SetWavingGrassAmount(float value) { m_WavingGrassAmount = value; }
    void SetWavingGrassSpeed(float value) { m_WavingGrassSpeed = value; }

    static const char* GetTypeString() { return "DetailDatabase"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    /// At least one patch of at least one sample, and P x P patches.
    bool HasDetailGrid() const;
    int32_t GetOwnerInstanceID() const;
    /// The patch at (x, y) of a valid grid.
    const DetailPatch& PatchAt(int32_t x, int32_t y) const { return m_Patches[size_t(x) + size_t(y) * size_t(m_PatchCount)]; }
    /// Removes slot `slot` of `patch` with its counts.
    void RemoveSlot(DetailPatch& patch, size_t slot) const;
    /// Fills every prototype's geometry and its atlas source texture (null when it has none).
    void ExtractPrototypeMeshes(Texture2D** textures);
    /// The prototype a layer slot draws in `renderMode`, or null (no such prototype, another
    /// mode, or no geometry).
    const DetailPrototype* SlotPrototype(uint8_t layer, int32_t renderMode) const;

    /// Set by the read on the loading thread, read on the main thread.
    std::atomic<bool> m_PrototypesDirty{true};
    TerrainData* m_Owner;
    TreeDatabase* m_Trees;
    dynamic_array<DetailPatch> m_Patches{kMemTerrain};
    dynamic_array<DetailPrototype> m_DetailPrototypes{kMemTerrain};
    int32_t m_PatchCount = 0;
    int32_t m_PatchSamples = 8;
    dynamic_array<Vector3f> m_RandomRotations{kMemTerrain};
    ColorRGBAf m_WavingGrassTint{0.7f, 0.6f, 0.5f, 0.0f};
    float m_WavingGrassStrength = 0.5f;
    float m_WavingGrassAmount = 0.5f;
    float m_WavingGrassSpeed = 0.5f;
    dynamic_array<Texture2DReference> m_PreloadTextureAtlasData{kMemTerrain};
    /// Made by RefreshPrototypes, or by PrepareAtlasFromPreload without an instance ID together
    /// with one rectangle per stored atlas texture for the next refresh.
    Texture2D* m_Atlas = nullptr;
    dynamic_array<Rectf> m_PreloadedAtlasRects{kMemGfxThread};
};

#pragma once
// The grass and detail meshes of a terrain asset, serialized as "m_DetailDatabase" (version 2),
// which also carries the tree database's arrays. The terrain is a square grid of patches; each
// patch keeps, per detail layer it uses (a slot), R x R object counts of one byte. This holds the
// stored form and the layer edits; the prototypes' geometry, the atlas and the patch meshes build
// on it. Main thread, except the read transfer and PrepareLoadedState on the loading thread.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Terrain/TerrainData/TerrainReferences.h"

class TerrainData;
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

    static const char* GetTypeString() { return "DetailPrototype"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A patch's arrays hold no pointer into the patch.
template<>
struct IsByteRelocatable<DetailPatch> : std::true_type
{
};

/// The detail resolution limits the database keeps to: samples per patch side and patches per side.
constexpr int32_t kMinDetailPatchSamples = 8;
constexpr int32_t kMaxDetailPatchSamples = 1000;
constexpr int32_t kMaxDetailPatchCount = 10000;

class DetailDatabase
{
public:
    DetailDatabase(TerrainData* owner, TreeDatabase* trees) : m_Owner(owner), m_Trees(trees) {}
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
    /// Replaces the prototypes and tells the users EverythingChanged.
    void SetDetailPrototypes(const DetailPrototype* prototypes, size_t count);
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
    /// The loading thread's step: the prototypes must be rebuilt before their next use.
    void PrepareLoadedState() { m_PrototypesDirty.store(true, std::memory_order_relaxed); }
    bool ArePrototypesDirty() const { return m_PrototypesDirty.load(std::memory_order_relaxed); }

    /// The asset that holds this database.
    TerrainData* GetOwner() const { return m_Owner; }
    const dynamic_array<DetailPatch>& GetPatches() const { return m_Patches; }
    const dynamic_array<DetailPrototype>& GetDetailPrototypes() const { return m_DetailPrototypes; }
    int32_t GetPatchCount() const { return m_PatchCount; }
    int32_t GetPatchSamples() const { return m_PatchSamples; }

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
};

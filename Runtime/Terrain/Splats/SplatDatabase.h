#pragma once
// The texture layers of a terrain asset, their alphamaps (four layer weights per texture, one per
// channel) and two small textures made from them: the base map (the layers' colours blended by
// their weights, smoothness in alpha) and the metallic base map. Serialized as "m_SplatDatabase".
// Main thread, except the read transfer and PrepareLoadedState on the loading thread, which make
// the base maps without instance IDs for the main thread to register.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Terrain/TerrainData/TerrainReferences.h"

class TerrainData;
class Texture2D;

/// One texture layer (60 bytes stored): texture, normal map, tiling, metallic and smoothness.
struct SplatPrototype
{
    Texture2DReference texture;
    Texture2DReference normalMap;
    Vector2f tileSize{15.0f, 15.0f};
    Vector2f tileOffset{0.0f, 0.0f};
    Vector4f specularMetallic{0.0f, 0.0f, 0.0f, 0.0f};
    float smoothness = 0.0f;

    static const char* GetTypeString() { return "SplatPrototype"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

/// The side limits of alphamaps and base maps.
constexpr int32_t kMinSplatMapResolution = 16;
constexpr int32_t kMaxSplatMapResolution = 2048;
/// A terrain draws its layers four to a pass in at most 8 passes, so a stored asset keeps at most
/// 32 layers: each further four would cost an alphamap of up to 2048 x 2048, made at load from
/// 240 bytes of records, for a pass that is never drawn.
constexpr int32_t kMaxSplatAlphamaps = 8;
constexpr int32_t kMaxSplatLayers = 4 * kMaxSplatAlphamaps;

class SplatDatabase
{
public:
    explicit SplatDatabase(TerrainData* owner) : m_Owner(owner) {}
    /// Frees the arrays and the base maps; the alphamaps are assets of their own and stay.
    ~SplatDatabase();
    SplatDatabase(const SplatDatabase&) = delete;
    SplatDatabase& operator=(const SplatDatabase&) = delete;

    /// The asset that holds this database.
    TerrainData* GetOwner() const { return m_Owner; }
    const dynamic_array<SplatPrototype>& GetSplatPrototypes() const { return m_Splats; }
    const dynamic_array<Texture2DReference>& GetAlphaTextures() const { return m_AlphaTextures; }
    int32_t GetAlphamapResolution() const { return m_AlphamapResolution; }
    int32_t GetBaseMapResolution() const { return m_BaseMapResolution; }
    bool GetMaterialRequiresMetallic() const { return m_MaterialRequiresMetallic; }
    bool GetMaterialRequiresSmoothness() const { return m_MaterialRequiresSmoothness; }
    int32_t GetColorSpace() const { return m_ColorSpace; }

    /// The weights of every layer over the alphamap rectangle (x, y, width, height), layer k of
    /// texel (x + col, y + row) at (row * width + col) * layers + k; `output` holds `count`
    /// floats, at least width * height * layers. A missing alphamap reads as 0 with an error.
    void GetAlphamaps(int32_t x, int32_t y, int32_t width, int32_t height, float* output, size_t count);
    /// Writes weights laid out as GetAlphamaps reads them, as given (not normalised); the base
    /// map becomes dirty.
    void SetAlphamaps(int32_t x, int32_t y, int32_t width, int32_t height, const float* input, size_t count);
    /// Every weight as a byte, R * R * layers (R the alphamap resolution after the check): the
    /// alphamaps are only looked up, never loaded, under the registry lock with `lock`. An alphamap
    /// 0 of another width sets the resolution to it (with a warning once); a later one that differs
    /// reads as 0.
    void GetAlphamapsAsBytes(dynamic_array<uint8_t>& output, bool lock);
    /// Resizes every alphamap to `resolution` (clamped to 16-2048), resets their weights to layer
    /// 0 and rebuilds the base maps.
    void SetAlphamapResolution(int32_t resolution);
    /// Stores `resolution` (clamped to 16-2048) and rebuilds the base maps.
    void SetBaseMapResolution(int32_t resolution);
    /// Replaces the layers: alphamaps are made or destroyed to hold ceil(count / 4) of them, the
    /// weights of the remaining layers kept; then the base maps are rebuilt.
    void SetSplatPrototypes(const SplatPrototype* prototypes, size_t count);
    /// Alphamap `index`, loaded when needed; null outside the list or when it cannot be found.
    Texture2D* GetAlphaTexture(int32_t index) const;

    /// The base map (rebuilt first when the active colour space changed), null until registered.
    Texture2D* GetBasemap();
    Texture2D* GetMetallicBasemap() const;
    /// Builds both base maps. On the loading thread (`loadingThread`) objects are looked up under
    /// the registry lock and the maps are left without instance IDs; otherwise they are registered
    /// and uploaded.
    void RecalculateBasemap(bool loadingThread);
    void RecalculateBasemapIfDirty();
    void SetBasemapDirty(bool dirty) { m_BasemapDirty.store(dirty, std::memory_order_relaxed); }
    bool IsBasemapDirty() const { return m_BasemapDirty.load(std::memory_order_relaxed); }
    /// A changed value makes the base map dirty.
    void SetMaterialRequiresMetallic(bool value);
    void SetMaterialRequiresSmoothness(bool value);

    /// Loading thread: builds the base maps when every layer texture and alphamap is in memory.
    void PrepareLoadedState();
    /// Main thread: makes missing alphamaps, then registers the base maps built while loading or
    /// builds them.
    void ApplyLoadedState();
    void DestroyBasemaps();

    static const char* GetTypeString() { return "SplatDatabase"; }
    /// "m_Splats", "m_AlphaTextures" (each aligned), "m_AlphamapResolution",
    /// "m_BaseMapResolution", "m_ColorSpace", "m_MaterialRequiresMetallic",
    /// "m_MaterialRequiresSmoothness", aligned.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    int32_t GetOwnerInstanceID() const;
    /// A new alphamap filled with the colour (r, g, b, a) and named after its index; null when it
    /// cannot be made.
    Texture2D* CreateAlphamap(const float (&color)[4]) const;
    void RecreateMissingAlphamaps();
    /// After a read: layers past kMaxSplatLayers are dropped with an error naming the asset; their
    /// alphamap entries stay as stored.
    void LimitStoredLayers();
    /// Gives base maps built while loading their instance IDs, then uploads both.
    void RegisterBasemaps();

    TerrainData* m_Owner;
    dynamic_array<SplatPrototype> m_Splats{kMemTerrain};
    dynamic_array<Texture2DReference> m_AlphaTextures{kMemTerrain};
    Texture2D* m_Basemap = nullptr;
    Texture2D* m_MetallicBasemap = nullptr;
    int32_t m_AlphamapResolution = 512;
    int32_t m_BaseMapResolution = 512;
    int32_t m_ColorSpace = -1;
    bool m_MaterialRequiresMetallic = true;
    bool m_MaterialRequiresSmoothness = true;
    /// Set by the read on the loading thread, read on the main thread.
    std::atomic<bool> m_BasemapDirty{true};
    /// Base maps built on the loading thread wait for their instance IDs.
    std::atomic<bool> m_BasemapsBuiltWhileLoading{false};
};

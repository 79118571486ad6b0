#pragma once
// The texture layers of a terrain asset and their alphamaps, serialized as "m_SplatDatabase".
// This holds the stored form; the alphamap and base-map operations build on it. Main thread,
// except the read transfer on the loading thread.
#include <cstdint>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Terrain/TerrainData/TerrainReferences.h"

class TerrainData;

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

class SplatDatabase
{
public:
    explicit SplatDatabase(TerrainData* owner) : m_Owner(owner) {}

    /// The asset that holds this database.
    TerrainData* GetOwner() const { return m_Owner; }
    const dynamic_array<SplatPrototype>& GetSplatPrototypes() const { return m_Splats; }
    const dynamic_array<Texture2DReference>& GetAlphaTextures() const { return m_AlphaTextures; }
    int32_t GetAlphamapResolution() const { return m_AlphamapResolution; }
    int32_t GetBaseMapResolution() const { return m_BaseMapResolution; }

    static const char* GetTypeString() { return "SplatDatabase"; }
    /// "m_Splats", "m_AlphaTextures" (each aligned), "m_AlphamapResolution",
    /// "m_BaseMapResolution", "m_ColorSpace", "m_MaterialRequiresMetallic",
    /// "m_MaterialRequiresSmoothness", aligned.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    TerrainData* m_Owner;
    dynamic_array<SplatPrototype> m_Splats{kMemTerrain};
    dynamic_array<Texture2DReference> m_AlphaTextures{kMemTerrain};
    int32_t m_AlphamapResolution = 512;
    int32_t m_BaseMapResolution = 512;
    int32_t m_ColorSpace = -1;
    bool m_MaterialRequiresMetallic = true;
    bool m_MaterialRequiresSmoothness = true;
};

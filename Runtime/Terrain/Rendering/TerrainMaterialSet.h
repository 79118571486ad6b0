#pragma once
// The materials a terrain's patches are drawn with: one splat material per alphamap texture (at
// least one, at most 8; pass i blends layers 4i to 4i + 3, the first pass with the first-pass
// shader, later ones with the add-pass shader, each on its shader's queue + i), and the base-map
// material of the far patches. The set finds its three shaders by name or from a template
// material's shader and its "AddPassShader" and "BaseMapShader" dependencies, falling back to
// "Diffuse", owns the materials (hide flags 61) and copies the terrain asset's layers into them
// on every Update. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class Material;
class Shader;
class TerrainData;
struct ColorRGBA32;

/// The shader names a terrain's material type picks: first pass, add pass, base map.
struct TerrainShaderNames
{
    const char* firstPass;
    const char* addPass;
    const char* baseMap;
};
/// The triples of the built-in material types (standard, legacy diffuse, legacy specular).
extern const TerrainShaderNames kTerrainStandardShaders;
extern const TerrainShaderNames kTerrainDiffuseShaders;
extern const TerrainShaderNames kTerrainSpecularShaders;

class TerrainMaterialSet
{
public:
    static constexpr int32_t kMaxPasses = 8;
    static constexpr int32_t kLayersPerPass = 4;

    TerrainMaterialSet() = default;
    /// Destroys the materials.
    ~TerrainMaterialSet() { ReleaseMaterials(); }
    TerrainMaterialSet(const TerrainMaterialSet&) = delete;
    TerrainMaterialSet& operator=(const TerrainMaterialSet&) = delete;

    /// Finds the shaders again when `names` (compared by identity) or the template's shader
    /// changed, recomputes the property flags when the template's CRC changed (re-copying it into
    /// every material), then brings the materials up to date with the asset (null: neutral
    /// layers). Without a template the legacy specular colour and shininess are applied.
    void Update(TerrainData* terrainData, Material* templateMaterial, const TerrainShaderNames* names,
        const ColorRGBA32& legacySpecular, float legacyShininess);
    /// The splat materials from pass 0 up to the first empty slot.
    void GetSplatMaterials(dynamic_array<Material*>& outMaterials) const;
    Material* GetSplatMaterial(int32_t pass) const { return pass >= 0 && pass < kMaxPasses ? m_SplatMaterials[pass] : nullptr; }
    Material* GetBaseMapMaterial() const { return m_BaseMapMaterial; }
    /// The interned "_MainTex": the base map's slot in the base-map material.
    static int32_t GetBaseMapTextureProperty();
    bool UsesMetallic() const;
    bool UsesSmoothness() const;
    /// Destroys every material; the next Update makes them again.
    void ReleaseMaterials();

    Shader* GetFirstPassShader() const { return m_FirstPassShader; }
    Shader* GetAddPassShader() const { return m_AddPassShader; }
    Shader* GetBaseMapShader() const { return m_BaseMapShader; }

private:
    /// Which properties the shaders and the template carry.
    struct PropertyFlags
    {
        bool splat[kLayersPerPass] = {};
        bool normal[kLayersPerPass] = {};
        bool specular[kLayersPerPass] = {};
        bool metallic[kLayersPerPass] = {};
        bool smoothness[kLayersPerPass] = {};
        bool mainTex = false;
        bool control = false;
        bool splatSpecColor = false;
        bool splatShininess = false;
        bool baseMapSpecColor = false;
        bool baseMapShininess = false;
    };

    void FindShaders(Shader* given, const TerrainShaderNames& names);
    void ComputePropertyFlags(Material* templateMaterial);
    void UpdateSplatMaterials(TerrainData* terrainData, Material* templateMaterial, bool force);
    void UpdateBaseMapMaterial(TerrainData* terrainData, Material* templateMaterial, bool force);
    void ApplyLegacySpecular(const ColorRGBA32& color, float shininess);
    void ResetLayer(Material& material, int32_t slot) const;

    int32_t m_TemplateCRC = -1;
    int32_t m_TemplateShaderID = 0;
    const TerrainShaderNames* m_ShaderNames = nullptr;
    Shader* m_BaseMapShader = nullptr;
    Shader* m_FirstPassShader = nullptr;
    Shader* m_AddPassShader = nullptr;
    Material* m_SplatMaterials[kMaxPasses] = {};
    Material* m_BaseMapMaterial = nullptr;
    PropertyFlags m_Flags;
};

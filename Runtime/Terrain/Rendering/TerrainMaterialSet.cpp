/*
 * Keeps a terrain's splat and base-map materials in step with its shaders, its template material
 * and its layers. Update drives everything: it finds the shaders when their source changed, works
 * out which properties they and the template carry, then writes the splat materials, the base-map
 * material and, without a template, the legacy specular values. The property flags decide which
 * layer values are written, so they have to be current before the materials are touched. Splat
 * materials sit in an array indexed by pass, where a null slot means there is no material.
 */
#include "Runtime/Terrain/Rendering/TerrainMaterialSet.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/SavedMaterialProperties.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Terrain/Splats/SplatDatabase.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"

// The second and third names are used just when the first-pass shader gives no such dependency.
// Update compares the address of the triple and not its text, so a copy with equal strings counts
// as a change.
const TerrainShaderNames kTerrainStandardShaders = {
    "Nature/Terrain/Standard", "Hidden/TerrainEngine/Splatmap/Standard-AddPass", "Diffuse"};
const TerrainShaderNames kTerrainDiffuseShaders = {
    "Nature/Terrain/Diffuse", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", "Diffuse"};
const TerrainShaderNames kTerrainSpecularShaders = {"Nature/Terrain/Specular",
    "Hidden/TerrainEngine/Splatmap/Specular-AddPass", "Hidden/TerrainEngine/Splatmap/Specular-Base"};

namespace
{
constexpr uint32_t kTerrainMaterialHideFlags = 61;
// Switched on per pass, when at least one of its four layers has a normal map.
constexpr const char* kTerrainNormalMapKeyword = "_TERRAIN_NORMAL_MAP";
constexpr const char* kTerrainFallbackShader = "Diffuse";
// A stored texture format of -1 reads as this one.
constexpr int32_t kTerrainUnknownTextureFormat = 5;

/// The properties the set writes, interned during static initialisation in this order.
struct TerrainMaterialNames
{
    int32_t control = -1, specColor = -1, shininess = -1, specularTex = -1, metallicTex = -1;
    int32_t splat[4] = {-1, -1, -1, -1};
    int32_t normal[4] = {-1, -1, -1, -1};
    int32_t specular[4] = {-1, -1, -1, -1};
    int32_t metallic[4] = {-1, -1, -1, -1};
    int32_t smoothness[4] = {-1, -1, -1, -1};
    int32_t mainTex = -1;
    TerrainMaterialNames()
    {
        InternPropertyName(control, "_Control");
        InternPropertyName(specColor, "_SpecColor");
        InternPropertyName(shininess, "_Shininess");
        InternPropertyName(specularTex, "_SpecularTex");
        InternPropertyName(metallicTex, "_MetallicTex");
        static constexpr const char* kSplat[4] = {"_Splat0", "_Splat1", "_Splat2", "_Splat3"};
        static constexpr const char* kNormal[4] = {"_Normal0", "_Normal1", "_Normal2", "_Normal3"};
        static constexpr const char* kSpecular[4] = {"_Specular0", "_Specular1", "_Specular2", "_Specular3"};
        static constexpr const char* kMetallic[4] = {"_Metallic0", "_Metallic1", "_Metallic2", "_Metallic3"};
        static constexpr const char* kSmoothness[4] = {"_Smoothness0", "_Smoothness1", "_Smoothness2", "_Smoothness3"};
        // Element j holds the ID of the name ending in j, so a layer's slot within its pass
        // indexes these arrays directly.
        for (int32_t j = 0; j < 4; ++j)
            InternPropertyName(splat[j], kSplat[j]);
        for (int32_t j = 0; j < 4; ++j)
            InternPropertyName(normal[j], kNormal[j]);
        for (int32_t j = 0; j < 4; ++j)
            InternPropertyName(specular[j], kSpecular[j]);
        for (int32_t j = 0; j < 4; ++j)
            InternPropertyName(metallic[j], kMetallic[j]);
        for (int32_t j = 0; j < 4; ++j)
            InternPropertyName(smoothness[j], kSmoothness[j]);
        InternPropertyName(mainTex, "_MainTex");
    }
};
// Filled during static initialisation, so static initialisers in other source files cannot rely on
// its IDs being there.
TerrainMaterialNames s_TerrainMaterialNames;

// Gives null when there is no mapper, no name or no match; callers go on to their next choice.
Shader* FindTerrainShader(const char* name)
{
    ScriptMapper* mapper = GetScriptMapper();
    return mapper != nullptr && name != nullptr ? mapper->FindShader(core::string(name, kMemTempAlloc)) : nullptr;
}

const ShaderParameterSheet* DefaultPropertiesOf(const Shader* shader)
{
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
    return parsed != nullptr ? parsed->GetDefaultProperties() : nullptr;
}

// Takes the slot by reference so that it is cleared along with the object. The null matters: the
// update methods create a material where they find one, and GetSplatMaterials stops there.
void DestroyTerrainMaterial(Material*& material)
{
    if (material != nullptr)
        DestroyObjectInstance(material);
    material = nullptr;
}

// The cast relies on the class passed to the lookup. The result can be null, which callers have to
// allow for.
Texture2D* ResolveTerrainTexture(const Texture2DReference& reference)
{
    return static_cast<Texture2D*>(ResolveReferenceOfClass(reference.m_InstanceID, Texture2D::GetClassTypeRecord()));
}

// The format of the pixel data, when there is any, takes precedence over the one the texture
// reports.
bool TerrainTextureHasAlpha(const Texture2D& texture)
{
    int32_t format = texture.GetTextureFormat();
    if (const SharedPixelData* pixels = texture.GetPixelData())
        format = pixels->m_Format;
    if (format == -1)
        format = kTerrainUnknownTextureFormat;
    return FormatHasAlpha(format);
}
} // namespace

// Each shader is chosen in steps. The first pass is the given shader or else the named one; the
// other two are dependencies of that first pass, or else the named ones. Whatever is still null
// then becomes the fallback shader. With no given shader and the diffuse triple, for example, the
// add pass comes from the dependency of "Nature/Terrain/Diffuse" if it has one, and otherwise from
// the triple's second name.
void TerrainMaterialSet::FindShaders(Shader* given, const TerrainShaderNames& names)
{
    m_FirstPassShader = given != nullptr ? given : FindTerrainShader(names.firstPass);
    // Cleared first, so that a dependency of the previous first-pass shader cannot survive when
    // the new one has none.
    m_AddPassShader = nullptr;
    m_BaseMapShader = nullptr;
    if (m_FirstPassShader != nullptr)
    {
        m_AddPassShader = m_FirstPassShader->GetDependency(core::string("AddPassShader", kMemTempAlloc));
        m_BaseMapShader = m_FirstPassShader->GetDependency(core::string("BaseMapShader", kMemTempAlloc));
    }
    if (m_AddPassShader == nullptr)
        m_AddPassShader = FindTerrainShader(names.addPass);
    if (m_BaseMapShader == nullptr)
        m_BaseMapShader = FindTerrainShader(names.baseMap);
    // The flag keeps the report to one entry however many of the three are missing. The fallback
    // lookup can itself give null, so the pointers may still be null afterwards.
    bool fellBack = false;
    for (Shader** shader : {&m_BaseMapShader, &m_FirstPassShader, &m_AddPassShader})
        if (*shader == nullptr)
        {
            *shader = FindTerrainShader(kTerrainFallbackShader);
            fellBack = true;
        }
    if (fellBack)
        ReportLogEntry("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in "
                       "Graphics settings.",
            0, __FILE__, __LINE__, kLogModeError, 0);
}

// Starts from all false and then only adds: a flag is set if any of the sources looked at has the
// property.
void TerrainMaterialSet::ComputePropertyFlags(Material* templateMaterial)
{
    const TerrainMaterialNames& n = s_TerrainMaterialNames;
    m_Flags = PropertyFlags();
    // Generic over the test, so one list of layer properties serves both shader default sheets and
    // the template material.
    auto addLayerFlags = [&](auto has) {
        for (int32_t j = 0; j < kLayersPerPass; ++j)
        {
            m_Flags.splat[j] |= has(n.splat[j]);
            m_Flags.normal[j] |= has(n.normal[j]);
            m_Flags.specular[j] |= has(n.specular[j]);
            m_Flags.metallic[j] |= has(n.metallic[j]);
            m_Flags.smoothness[j] |= has(n.smoothness[j]);
        }
        m_Flags.mainTex |= has(n.mainTex);
        m_Flags.control |= has(n.control);
    };
    // First and add pass share one set of flags, so a property found in just one of the two
    // shaders is written to the materials of both.
    for (const Shader* shader : {m_FirstPassShader, m_AddPassShader})
        if (const ShaderParameterSheet* sheet = DefaultPropertiesOf(shader))
        {
            auto has = [&](int32_t id) { return sheet->HasProperty(id); };
            addLayerFlags(has);
            m_Flags.splatSpecColor |= has(n.specColor);
            m_Flags.splatShininess |= has(n.shininess);
        }
    // The specular colour and shininess have separate flags for the base map, because its shader
    // may carry them when the splat shaders do not, or the other way round.
    if (const ShaderParameterSheet* sheet = DefaultPropertiesOf(m_BaseMapShader))
    {
        m_Flags.baseMapSpecColor |= sheet->HasProperty(n.specColor);
        m_Flags.baseMapShininess |= sheet->HasProperty(n.shininess);
    }
    if (templateMaterial != nullptr)
    {
        // Building again would rebuild the template's values from its stored ones, dropping those
        // a script or the scene set since: only a template never built is built here.
        if (!templateMaterial->IsSharedStateBuilt())
            templateMaterial->BuildProperties();
        auto has = [&](int32_t id) { return templateMaterial->HasProperty(id); };
        addLayerFlags(has);
        // The template is copied into splat and base-map materials alike, so a property it has
        // counts for both.
        if (has(n.specColor))
            m_Flags.splatSpecColor = m_Flags.baseMapSpecColor = true;
        if (has(n.shininess))
            m_Flags.splatShininess = m_Flags.baseMapShininess = true;
    }
}

// One layer with a metallic property is enough. The answer also picks which texture property of
// the base-map material receives the metallic base map.
bool TerrainMaterialSet::UsesMetallic() const
{
    return std::any_of(std::begin(m_Flags.metallic), std::end(m_Flags.metallic), [](bool flag) { return flag; });
}

bool TerrainMaterialSet::UsesSmoothness() const
{
    return std::any_of(std::begin(m_Flags.smoothness), std::end(m_Flags.smoothness), [](bool flag) { return flag; });
}

// Writes neutral values into one layer slot: no textures, black specular, metallic 0 and
// smoothness 1. It serves a terrain without data as well as slots past the last layer, where
// values of a removed layer would otherwise stay.
void TerrainMaterialSet::ResetLayer(Material& material, int32_t slot) const
{
    const TerrainMaterialNames& n = s_TerrainMaterialNames;
    if (m_Flags.splat[slot])
        material.SetTexture(n.splat[slot], nullptr);
    if (m_Flags.normal[slot])
        material.SetTexture(n.normal[slot], nullptr);
    if (m_Flags.specular[slot])
        material.SetColor(n.specular[slot], Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    if (m_Flags.metallic[slot])
        material.SetFloat(n.metallic[slot], 0.0f);
    if (m_Flags.smoothness[slot])
        material.SetFloat(n.smoothness[slot], 1.0f);
}

// Walks all eight slots so that surplus materials are destroyed too. With 2 alphamaps and 7
// layers, pass 0 takes layers 0 to 3, pass 1 takes 4 to 6 and resets its last slot, and passes 2
// to 7 are emptied. With no alphamap pass 0 still exists; alphamaps beyond the eighth get no
// material.
void TerrainMaterialSet::UpdateSplatMaterials(TerrainData* terrainData, Material* templateMaterial, bool force)
{
    const TerrainMaterialNames& n = s_TerrainMaterialNames;
    SplatDatabase* splats = terrainData != nullptr ? &terrainData->GetSplatDatabase() : nullptr;
    const int32_t alphamaps = splats != nullptr ? static_cast<int32_t>(splats->GetAlphaTextures().size()) : 0;
    const int32_t passes = std::max(alphamaps, 1);
    for (int32_t pass = 0; pass < kMaxPasses; ++pass)
    {
        // A reference to the array slot, so creating or destroying the material below updates the
        // array itself.
        Material*& material = m_SplatMaterials[pass];
        if (pass >= passes)
        {
            DestroyTerrainMaterial(material);
            continue;
        }
        bool copyTemplate = force;
        if (material == nullptr)
        {
            Shader* shader = pass == 0 ? m_FirstPassShader : m_AddPassShader;
            material = Material::CreateMaterial(shader, kTerrainMaterialHideFlags);
            // The slot stays null, so the next Update tries again.
            if (material == nullptr)
                continue;
            // Queues are drawn in ascending order, so the offset keeps the add passes behind the
            // first one: on a shader queue of 2000, pass 2 gets 2002.
            material->SetCustomRenderQueue(material->GetActualRenderQueue() + pass);
            // A new material lacks the template's values even when the template is unchanged, as
            // when an added alphamap brings one more pass.
            copyTemplate = true;
        }
        if (copyTemplate && templateMaterial != nullptr)
        {
            // The template's queue would put every pass on one queue: each keeps its own.
            const int32_t queue = material->GetActualRenderQueue();
            material->CopyPropertiesFromMaterial(*templateMaterial);
            material->SetCustomRenderQueue(queue);
        }
        if (splats == nullptr)
        {
            if (m_Flags.mainTex)
                material->SetTexture(n.mainTex, nullptr);
            if (m_Flags.control)
                material->SetTexture(n.control, nullptr);
            for (int32_t slot = 0; slot < kLayersPerPass; ++slot)
                ResetLayer(*material, slot);
            continue;
        }
        if (m_Flags.mainTex)
            material->SetTexture(n.mainTex, splats->GetBasemap());
        const Vector3f size = terrainData->GetHeightmap().GetSize();
        // Pass 0 exists even without alphamaps, so the index is checked before a texture is asked
        // for.
        if (m_Flags.control)
            material->SetTexture(n.control, pass < alphamaps ? splats->GetAlphaTexture(pass) : nullptr);
        // Starts from the keywords the material already has, so those copied from the template are
        // kept. Only the normal-map keyword is taken out and decided afresh, which also drops it
        // once the last normal map is gone.
        std::vector<core::string> keywords;
        material->GetShaderKeywords(keywords);
        std::erase(keywords, core::string(kTerrainNormalMapKeyword));
        bool normalMapped = false;
        const dynamic_array<SplatPrototype>& prototypes = splats->GetSplatPrototypes();
        for (int32_t slot = 0; slot < kLayersPerPass; ++slot)
        {
            // Pass 1, slot 2 is layer 1 * 4 + 2 = 6.
            const size_t layer = static_cast<size_t>(pass * kLayersPerPass + slot);
            if (layer >= prototypes.size())
            {
                ResetLayer(*material, slot);
                continue;
            }
            const SplatPrototype& prototype = prototypes[layer];
            // Resolved whether or not the splat property exists, because the smoothness choice
            // below needs the texture as well.
            Texture2D* texture = ResolveTerrainTexture(prototype.texture);
            if (m_Flags.splat[slot])
            {
                material->SetTexture(n.splat[slot], texture);
                // The scale is the number of tiles across the terrain, and the offset is turned
                // from terrain units into tiles. A terrain 500 wide with tiles of 10 gets scale
                // 50, and a tile offset of 5 becomes 5 / 500 * 50 = 0.5, half a tile. The y values
                // of the layer go with the terrain's z.
                const Vector2f scale(size.x / prototype.tileSize.x, size.z / prototype.tileSize.y);
                const Vector2f offset(prototype.tileOffset.x / size.x * scale.x, prototype.tileOffset.y / size.z * scale.y);
                material->SetTextureScaleAndOffset(n.splat[slot], scale, offset);
            }
            if (m_Flags.normal[slot])
            {
                Texture2D* normal = ResolveTerrainTexture(prototype.normalMap);
                normalMapped |= normal != nullptr;
                material->SetTexture(n.normal[slot], normal);
            }
            // One vector carries two settings: x, y and z are the specular colour and w is the
            // metallic value.
            const Vector4f& values = prototype.specularMetallic;
            if (m_Flags.specular[slot])
                material->SetColor(n.specular[slot], Vector4f(values.x, values.y, values.z, 0.0f));
            if (m_Flags.metallic[slot])
                material->SetFloat(n.metallic[slot], values.w);
            // The layer's own smoothness counts only when its texture is missing or has no alpha
            // channel; with alpha the value is 1.
            if (m_Flags.smoothness[slot])
                material->SetFloat(n.smoothness[slot],
                    texture != nullptr && TerrainTextureHasAlpha(*texture) ? 1.0f : prototype.smoothness);
        }
        if (normalMapped)
            keywords.push_back(core::string(kTerrainNormalMapKeyword));
        // Unchanged keywords leave the material as it is.
        material->SetShaderKeywords(keywords);
    }
}

// Unlike the splat materials, which are reset to neutral layers, the base-map material is
// destroyed when there is no terrain data.
void TerrainMaterialSet::UpdateBaseMapMaterial(TerrainData* terrainData, Material* templateMaterial, bool force)
{
    const TerrainMaterialNames& n = s_TerrainMaterialNames;
    if (m_BaseMapShader == nullptr || terrainData == nullptr)
    {
        DestroyTerrainMaterial(m_BaseMapMaterial);
        return;
    }
    if (m_BaseMapMaterial == nullptr)
    {
        m_BaseMapMaterial = Material::CreateMaterial(m_BaseMapShader, kTerrainMaterialHideFlags);
        if (m_BaseMapMaterial == nullptr)
            return;
        // A material made just now needs the template's values even if the template has not
        // changed since the last Update.
        force = true;
    }
    // The same base-map texture goes to one of two properties, depending on whether the shaders or
    // the template work with metallic values.
    const int32_t texName = UsesMetallic() ? n.metallicTex : n.specularTex;
    if (force && templateMaterial != nullptr)
    {
        m_BaseMapMaterial->CopyPropertiesFromMaterial(*templateMaterial);
        // The template may have no entry for these two textures. try_emplace adds an empty one
        // where it is missing and leaves an existing one as copied, so both names are present
        // before the textures are set.
        std::map<int32_t, QueltTexEnv>& textures = m_BaseMapMaterial->GetSavedProperties().m_TexEnvs;
        textures.try_emplace(n.mainTex);
        textures.try_emplace(texName);
    }
    SplatDatabase& splats = terrainData->GetSplatDatabase();
    m_BaseMapMaterial->SetTexture(n.mainTex, splats.GetBasemap());
    m_BaseMapMaterial->SetTexture(texName, splats.GetMetallicBasemap());
}

// Called only without a template, whose own specular values would otherwise be overwritten. Colour
// bytes are scaled to the range 0 to 1, so 51 becomes 0.2.
void TerrainMaterialSet::ApplyLegacySpecular(const ColorRGBA32& color, float shininess)
{
    const TerrainMaterialNames& n = s_TerrainMaterialNames;
    const Vector4f value(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
    for (Material* material : m_SplatMaterials)
    {
        // Slots are filled from pass 0 upwards, so the first empty one is taken as the end.
        if (material == nullptr)
            break;
        if (m_Flags.splatSpecColor)
            material->SetColor(n.specColor, value);
        if (m_Flags.splatShininess)
            material->SetFloat(n.shininess, shininess);
    }
    if (m_BaseMapMaterial == nullptr)
        return;
    if (m_Flags.baseMapSpecColor)
        m_BaseMapMaterial->SetColor(n.specColor, value);
    if (m_Flags.baseMapShininess)
        m_BaseMapMaterial->SetFloat(n.shininess, shininess);
}

// The steps depend on each other: shaders first, then the flags read from them, then the materials
// written by those flags. Layer values are written on each call, while the template is copied only
// after a change or into a new material.
void TerrainMaterialSet::Update(TerrainData* terrainData, Material* templateMaterial, const TerrainShaderNames* names,
    const ColorRGBA32& legacySpecular, float legacyShininess)
{
    const int32_t shaderID = templateMaterial != nullptr ? templateMaterial->GetShaderID() : 0;
    bool shadersChanged = false;
    if (names != m_ShaderNames || shaderID != m_TemplateShaderID)
    {
        // The old materials were made with the old shaders, so they go first. This call also
        // resets the stored CRC and shader ID, which is why the new ID is stored after it.
        ReleaseMaterials();
        Shader* given = static_cast<Shader*>(ResolveReferenceOfClass(shaderID, Shader::GetClassTypeRecord()));
        FindShaders(given, names != nullptr ? *names : kTerrainDiffuseShaders);
        m_ShaderNames = names;
        m_TemplateShaderID = shaderID;
        shadersChanged = true;
    }
    // No template counts as CRC 0. That differs from the -1 left by ReleaseMaterials, so the flags
    // are recomputed after a release even when there is no template.
    const int32_t crc = templateMaterial != nullptr ? static_cast<int32_t>(templateMaterial->ComputeCRC()) : 0;
    const bool templateChanged = crc != m_TemplateCRC;
    // The flags come from the shaders and the template together, so a change in either makes them
    // stale.
    if (templateChanged || shadersChanged)
    {
        ComputePropertyFlags(templateMaterial);
        m_TemplateCRC = crc;
    }
    // Changed shaders need no force of their own: the materials were released above, and newly
    // made ones copy the template anyway.
    UpdateSplatMaterials(terrainData, templateMaterial, templateChanged);
    UpdateBaseMapMaterial(terrainData, templateMaterial, templateChanged);
    if (templateMaterial == nullptr)
        ApplyLegacySpecular(legacySpecular, legacyShininess);
}

int32_t TerrainMaterialSet::GetBaseMapTextureProperty()
{
    return s_TerrainMaterialNames.mainTex;
}

// Appends to the caller's array, keeping what it holds, and reserves room for the largest possible
// number of passes up front.
void TerrainMaterialSet::GetSplatMaterials(dynamic_array<Material*>& outMaterials) const
{
    outMaterials.reserve(outMaterials.size() + kMaxPasses);
    for (Material* material : m_SplatMaterials)
    {
        if (material == nullptr)
            break;
        outMaterials.push_back(material);
    }
}

// Keeps the shader pointers and the name triple. With the same names and no template, the next
// Update therefore skips the shader search and just makes the materials again; with a template,
// the cleared ID normally differs from the template's and the shaders are found anew.
void TerrainMaterialSet::ReleaseMaterials()
{
    for (Material*& material : m_SplatMaterials)
        DestroyTerrainMaterial(material);
    DestroyTerrainMaterial(m_BaseMapMaterial);
    m_TemplateCRC = -1;
    m_TemplateShaderID = 0;
}

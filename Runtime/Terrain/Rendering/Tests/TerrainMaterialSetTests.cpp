// The terrain's material set with shaders made here and found through the shader name registry:
// one pass per alphamap texture (at least one) on its shader's queue + i, the layers' textures,
// tiling and values, neutral slots past the layers, the normal-map keyword, the "Diffuse" fall-back
// and its error, shaders found again only for another name triple, and the legacy specular values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Terrain/Rendering/TerrainMaterialSet.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"

namespace
{
// Runs a TerrainMaterialSet against a small terrain and reads back the shaders, materials and
// property values it ends up with. The fixture puts its own ScriptMapper in the global manager
// table, and Register adds hand-built shaders to it by name, so a test registers its shaders
// before it calls Update. SetLayers changes the terrain's layer list, and a following Update
// carries the change into the set. The set lives for a whole test, so repeated updates also show
// what is kept, recreated or cleared. TearDown releases the set's materials first and puts the
// previous mapper back before destroying its own.
constexpr const char* kTerrainShadersError =
    "Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in Graphics settings.";

SerializedProperty TerrainTestProperty(const char* name, int32_t type)
{
    SerializedProperty property;
    property.m_Name = name;
    property.m_Description = name;
    property.m_Type = type;
    return property;
}

/// The properties of a splat pass: the layers, the control map, the base map and the legacy values.
std::vector<SerializedProperty> SplatPassProperties()
{
    // These four are shared by the whole pass; the loop below adds four for each layer slot, 4 + 4
    // · 4 = 20 in all.
    std::vector<SerializedProperty> properties = {TerrainTestProperty("_Control", kSerializedPropertyTexture),
        TerrainTestProperty("_MainTex", kSerializedPropertyTexture), TerrainTestProperty("_SpecColor", kSerializedPropertyColor),
        TerrainTestProperty("_Shininess", kSerializedPropertyFloat)};
    // A pass holds four layers, so the names end in 0 to 3, the layer's slot within its pass.
    for (int j = 0; j < 4; ++j)
    {
        const std::string n = std::to_string(j);
        for (const char* texture : {"_Splat", "_Normal"})
            properties.push_back(TerrainTestProperty((texture + n).c_str(), kSerializedPropertyTexture));
        properties.push_back(TerrainTestProperty(("_Metallic" + n).c_str(), kSerializedPropertyFloat));
        properties.push_back(TerrainTestProperty(("_Smoothness" + n).c_str(), kSerializedPropertyFloat));
    }
    return properties;
}

class TerrainMaterialSetTest : public ShaderObjectTestBase
{
protected:
    // The base fixture comes first because the steps after it create objects. The mapper in the
    // table is remembered before it is replaced, since TearDown has to put it back.
    void SetUp() override
    {
        ShaderObjectTestBase::SetUp();
        Texture::InitializeClass();
        FillGlobalManagerTableTypes();
        m_PreviousMapper = GetScriptMapper();
        m_Mapper = static_cast<ScriptMapper*>(CreateObjectOfType(ScriptMapper::GetClassTypeRecord()));
        // A failure here ends SetUp, and the test body is then skipped, so no test looks shaders
        // up in the wrong mapper.
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerScriptMapper, m_Mapper));
        m_Terrain = static_cast<TerrainData*>(CreateObjectOfType(TerrainData::GetClassTypeRecord()));
        m_Terrain->GetHeightmap().SetResolution(33);
        // The tiling test divides by these sides: x is 200 and z is 100. They differ so that
        // swapped axes would show.
        m_Terrain->GetHeightmap().SetSize(Vector3f(200.0f, 30.0f, 100.0f));
    }
    void TearDown() override
    {
        // The set is a member and outlives TearDown, so its materials are released here, while the
        // object system is still up and the textures they refer to still exist.
        m_Set.ReleaseMaterials();
        DestroyObjectInstance(m_Terrain);
        // Holds what the tests made themselves, layer textures and template materials; the set's
        // own materials are not in this list.
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
        // The table must stop pointing at the test's mapper before that mapper is destroyed on the
        // next line.
        SetGlobalManagerByIndex(kGlobalManagerScriptMapper, m_PreviousMapper);
        DestroyObjectInstance(m_Mapper);
        ShaderObjectTestBase::TearDown();
    }

    /// A parsed shader named `name` with `properties`, registered under its name, on `queue`.
    struct Dependency
    {
        // The key a dependency is asked for by, such as "AddPassShader"; `to` is the registered
        // name of the shader that answers it.
        const char* from;
        const char* to;
        Shader* shader;
    };
    // Fills the serialized form by hand and then runs the loading steps on it, so the form has to
    // be complete before AfterStateRead. A null `queue` leaves the sub-shader without a Queue tag
    // of its own.
    Shader* Register(const char* name, std::vector<SerializedProperty> properties, const char* queue = nullptr,
        std::vector<Dependency> dependencies = {})
    {
        std::vector<SerializedSubShader> subShaders;
        if (queue != nullptr)
            subShaders.push_back(RunnableShaderTestSubShader({{"Queue", queue}}));
        else
            subShaders.push_back(RunnableShaderTestSubShader());
        Shader* shader = MakeEmptyShader();
        SerializedShader& form = *shader->GetSerializedForm();
        form.m_Name = name;
        form.m_SubShaders = std::move(subShaders);
        form.m_PropInfo.m_Props = std::move(properties);
        for (const Dependency& dependency : dependencies)
        {
            // The dependency is recorded twice, by name in the form and as an object on the
            // shader, so the shader depended on must already have been registered.
            form.m_Dependencies.push_back({core::string(dependency.from), core::string(dependency.to)});
            AddDependency(shader, dependency.shader);
        }
        shader->GetStoredForm().m_ShaderIsBaked = true;
        shader->AfterStateRead();
        shader->ApplyLoadedState(0);
        // This entry lets Update find the shader by name; a shader left out of the mapper counts
        // as missing.
        m_Mapper->GetShaders().Add(shader->GetInstanceID(), core::string(name));
        return shader;
    }
    /// The legacy diffuse triple; returns "Diffuse".
    Shader* RegisterDiffuseShaders()
    {
        // Geometry is queue 2000, so the first pass starts at 1900 and the add pass at 1901. The
        // different bases let a test tell which shader a material took its queue from.
        Register("Nature/Terrain/Diffuse", SplatPassProperties(), "Geometry-100");
        Register("Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", SplatPassProperties(), "Geometry-99");
        return Register("Diffuse", {TerrainTestProperty("_MainTex", kSerializedPropertyTexture),
                                TerrainTestProperty("_SpecColor", kSerializedPropertyColor)});
    }
    // The format is what matters to the tests: RGB24 has no alpha and RGBA32 has one, which
    // decides where smoothness comes from. The texture is destroyed in TearDown.
    Texture2D* MakeLayerTexture(int32_t format)
    {
        auto* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
        texture->Reset();
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(texture->Resize(4, 4, format, false));
        m_Objects.push_back(texture);
        return texture;
    }
    // Replaces the whole layer list; the set sees the change at the next Update.
    void SetLayers(const std::vector<SplatPrototype>& layers)
    {
        m_Terrain->GetSplatDatabase().SetSplatPrototypes(layers.data(), layers.size());
    }
    // The specular colour and shininess are fixed here, and the specular test expects them back as
    // (1, 128/255, 0) and 0.25.
    void Update(const TerrainShaderNames& names = kTerrainDiffuseShaders, Material* templateMaterial = nullptr)
    {
        m_Set.Update(m_Terrain, templateMaterial, &names, ColorRGBA32 {255, 128, 0, 255}, 0.25f);
    }
    int32_t PassCount() const
    {
        dynamic_array<Material*> materials(kMemTempAlloc);
        m_Set.GetSplatMaterials(materials);
        return int32_t(materials.size());
    }
    static int32_t Id(const char* name) { return PropertyNameToId(name); }

    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousMapper = nullptr;
    TerrainData* m_Terrain = nullptr;
    TerrainMaterialSet m_Set;
    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(TerrainMaterialSetTest, OnePassPerAlphamapTextureOnItsShadersQueuePlusItsIndex)
{
    RegisterDiffuseShaders();
    struct Case
    {
        size_t layers;
        // Four layers share a pass and there is at least one pass: 0 gives 1, 4 gives 1, 6 gives 2
        // and 9 gives 3. The counts go up and down on one set, so a pass left over from a larger
        // case would be found.
        int32_t passes;
    } const cases[] = {{0, 1}, {3, 1}, {6, 2}, {4, 1}, {9, 3}, {1, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.layers);
        SetLayers(std::vector<SplatPrototype>(c.layers));
        Update();
        EXPECT_EQ(PassCount(), c.passes);
        // Runs to the maximum, not to the expected count, so slots past the last pass are checked
        // to be null.
        for (int32_t pass = 0; pass < TerrainMaterialSet::kMaxPasses; ++pass)
        {
            Material* material = m_Set.GetSplatMaterial(pass);
            ASSERT_EQ(material != nullptr, pass < c.passes) << pass;
            if (material == nullptr)
                continue;
            EXPECT_EQ(material->GetShader(), pass == 0 ? m_Set.GetFirstPassShader() : m_Set.GetAddPassShader());
            // The index is added to the shader's own queue: pass 0 is at 1900, pass 1 at 1901 + 1
            // = 1902 and pass 2 at 1903, which keeps the passes in draw order.
            EXPECT_EQ(material->GetActualRenderQueue(), (pass == 0 ? 1900 : 1901) + pass);
            EXPECT_EQ(material->GetHideFlags(), 61u);
            // A pass can exist without an alphamap texture, as the first one does when there are
            // no layers; its control map is then expected to be null.
            EXPECT_EQ(material->GetTexture(Id("_Control")),
                pass < int32_t(m_Terrain->GetSplatDatabase().GetAlphaTextures().size()) ?
                    m_Terrain->GetSplatDatabase().GetAlphaTexture(pass) : nullptr);
        }
        ASSERT_NE(m_Set.GetBaseMapMaterial(), nullptr);
        EXPECT_EQ(m_Set.GetBaseMapMaterial()->GetShader(), m_Set.GetBaseMapShader());
    }
}

TEST_F(TerrainMaterialSetTest, LayersGiveTheirTexturesTilingAndValuesAndEmptySlotsTheNeutralOnes)
{
    RegisterDiffuseShaders();
    Texture2D* opaque = MakeLayerTexture(kTexFormatRGB24);
    Texture2D* alpha = MakeLayerTexture(kTexFormatRGBA32);
    Texture2D* normal = MakeLayerTexture(kTexFormatRGBA32);
    std::vector<SplatPrototype> layers(2);
    // Layers refer to textures by instance ID, and an ID of 0 means none.
    layers[0].texture.m_InstanceID = opaque->GetInstanceID();
    layers[0].tileSize = Vector2f(20.0f, 25.0f);
    layers[0].tileOffset = Vector2f(5.0f, 10.0f);
    // Of these four values the test looks for w alone, 0.7, as _Metallic0.
    layers[0].specularMetallic = Vector4f(0.1f, 0.2f, 0.3f, 0.7f);
    layers[0].smoothness = 0.4f;
    layers[1].texture.m_InstanceID = alpha->GetInstanceID();
    // Set to something other than 1 so that the 1.0 expected below shows the layer's value was
    // passed over for a texture with alpha.
    layers[1].smoothness = 0.3f;
    SetLayers(layers);
    Update();
    // Used up to the next Update; the checks after it fetch the material from the set again.
    Material& pass = *m_Set.GetSplatMaterial(0);
    EXPECT_EQ(pass.GetTexture(Id("_Splat0")), opaque);
    // Size 200 × 100: scale (200 / 20, 100 / 25), offset (5 / 200 · 10, 10 / 100 · 4).
    const Vector4f st = pass.GetTextureScaleAndOffset(Id("_Splat0"));
    EXPECT_FLOAT_EQ(st.x, 10.0f);
    EXPECT_FLOAT_EQ(st.y, 4.0f);
    EXPECT_FLOAT_EQ(st.z, 0.25f);
    EXPECT_FLOAT_EQ(st.w, 0.4f);
    EXPECT_FLOAT_EQ(pass.GetFloat(Id("_Metallic0")), 0.7f);
    EXPECT_FLOAT_EQ(pass.GetFloat(Id("_Smoothness0")), 0.4f) << "an opaque texture keeps the layer's smoothness";
    EXPECT_FLOAT_EQ(pass.GetFloat(Id("_Smoothness1")), 1.0f) << "a texture with alpha stores smoothness itself";
    EXPECT_TRUE(m_Set.UsesMetallic());
    EXPECT_TRUE(m_Set.UsesSmoothness());
    EXPECT_FALSE(pass.IsKeywordEnabled("_TERRAIN_NORMAL_MAP")) << "no layer of the pass has a normal map";
    // Two layers leave slots 2 and 3 of the pass empty. They must hold neutral values: no texture,
    // metallic 0 and smoothness 1.
    for (int slot : {2, 3})
    {
        SCOPED_TRACE(slot);
        const std::string n = std::to_string(slot);
        EXPECT_EQ(pass.GetTexture(Id(("_Splat" + n).c_str())), nullptr);
        EXPECT_FLOAT_EQ(pass.GetFloat(Id(("_Metallic" + n).c_str())), 0.0f);
        EXPECT_FLOAT_EQ(pass.GetFloat(Id(("_Smoothness" + n).c_str())), 1.0f);
    }

    // One normal map, in slot 1, is enough to turn the keyword on for the whole pass.
    layers[1].normalMap.m_InstanceID = normal->GetInstanceID();
    SetLayers(layers);
    Update();
    EXPECT_TRUE(m_Set.GetSplatMaterial(0)->IsKeywordEnabled("_TERRAIN_NORMAL_MAP"));
    EXPECT_EQ(m_Set.GetSplatMaterial(0)->GetTexture(Id("_Normal1")), normal);
    // Taking the map away must turn the keyword off again, not merely leave it unset on new
    // materials.
    layers[1].normalMap.m_InstanceID = 0;
    SetLayers(layers);
    Update();
    EXPECT_FALSE(m_Set.GetSplatMaterial(0)->IsKeywordEnabled("_TERRAIN_NORMAL_MAP"));

    // Without an asset every layer is neutral and the base map goes.
    m_Set.Update(nullptr, nullptr, &kTerrainDiffuseShaders, ColorRGBA32 {}, 0.0f);
    // The first pass outlives the loss of the asset, with its textures cleared, while the base map
    // material does not.
    EXPECT_EQ(m_Set.GetSplatMaterial(0)->GetTexture(Id("_Splat0")), nullptr);
    EXPECT_EQ(m_Set.GetSplatMaterial(0)->GetTexture(Id("_Control")), nullptr);
    EXPECT_EQ(m_Set.GetBaseMapMaterial(), nullptr);
}

TEST_F(TerrainMaterialSetTest, MissingShadersFallBackToDiffuseWithTheError)
{
    // Only "Diffuse" exists: the standard triple's first and add passes fall back to it (its base
    // map is "Diffuse" by name).
    Shader* diffuse = Register("Diffuse", {TerrainTestProperty("_MainTex", kSerializedPropertyTexture)});
    {
        // The inner scope ends this capture before the second one below starts, so each counts the
        // messages of a single Update.
        LogCapture log;
        Update(kTerrainStandardShaders);
        // Two shaders of the triple are missing, yet the error is logged once for both.
        EXPECT_EQ(log.CountContaining(kTerrainShadersError), 1u);
    }
    EXPECT_EQ(m_Set.GetFirstPassShader(), diffuse);
    EXPECT_EQ(m_Set.GetAddPassShader(), diffuse);
    EXPECT_EQ(m_Set.GetBaseMapShader(), diffuse);
    ASSERT_NE(m_Set.GetSplatMaterial(0), nullptr);
    EXPECT_EQ(m_Set.GetSplatMaterial(0)->GetShader(), diffuse);

    LogCapture log;
    Update(kTerrainStandardShaders);
    EXPECT_EQ(log.CountContaining(kTerrainShadersError), 0u) << "the same triple looks nothing up again";
}

TEST_F(TerrainMaterialSetTest, AnotherMaterialTypeRecreatesTheMaterialsAndTheSameKeepsThem)
{
    RegisterDiffuseShaders();
    Shader* first = Register("Nature/Terrain/Specular", SplatPassProperties(), "Geometry-100");
    Register("Hidden/TerrainEngine/Splatmap/Specular-AddPass", SplatPassProperties(), "Geometry-99");
    Shader* base = Register("Hidden/TerrainEngine/Splatmap/Specular-Base",
        {TerrainTestProperty("_MainTex", kSerializedPropertyTexture), TerrainTestProperty("_SpecColor", kSerializedPropertyColor),
            TerrainTestProperty("_Shininess", kSerializedPropertyFloat)});
    Update();
    // The ID is kept, not the pointer, because the material is destroyed later in the test and an
    // ID can still be looked up then.
    const int32_t diffuseMaterial = m_Set.GetSplatMaterial(0)->GetInstanceID();
    Update();
    EXPECT_EQ(m_Set.GetSplatMaterial(0)->GetInstanceID(), diffuseMaterial) << "the same type keeps its materials";

    Update(kTerrainSpecularShaders);
    EXPECT_EQ(m_Set.GetFirstPassShader(), first);
    EXPECT_EQ(m_Set.GetBaseMapShader(), base);
    EXPECT_NE(m_Set.GetSplatMaterial(0)->GetInstanceID(), diffuseMaterial);
    EXPECT_EQ(FindObjectByInstanceID(diffuseMaterial, false), nullptr) << "the old materials are destroyed";

    // Without a template the legacy specular colour and shininess reach every material that takes them.
    const Vector4f color = m_Set.GetSplatMaterial(0)->GetVector(Id("_SpecColor"));
    EXPECT_FLOAT_EQ(color.x, 1.0f);
    EXPECT_FLOAT_EQ(color.y, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(color.z, 0.0f);
    // Read from the base map material because this triple's base shader declares _Shininess, which
    // the "Diffuse" registered here does not.
    EXPECT_FLOAT_EQ(m_Set.GetBaseMapMaterial()->GetFloat(Id("_Shininess")), 0.25f);
}

TEST_F(TerrainMaterialSetTest, ATemplatesShaderDependenciesChooseTheOtherPasses)
{
    Shader* diffuse = RegisterDiffuseShaders();
    Shader* addPass = Register("Custom/TerrainAdd", SplatPassProperties(), "Geometry-50");
    // Registered after the add pass because the dependency needs that shader's pointer.
    Shader* first =
        Register("Custom/Terrain", SplatPassProperties(), "Geometry-60", {{"AddPassShader", "Custom/TerrainAdd", addPass}});
    Material* templateMaterial = Material::CreateMaterial(first, 0);
    m_Objects.push_back(templateMaterial);
    // Five layers need a second pass, so the add pass shader is really put to use.
    SetLayers(std::vector<SplatPrototype>(5));
    Update(kTerrainDiffuseShaders, templateMaterial);
    EXPECT_EQ(m_Set.GetFirstPassShader(), first);
    EXPECT_EQ(m_Set.GetAddPassShader(), addPass);
    EXPECT_EQ(m_Set.GetBaseMapShader(), diffuse) << "no BaseMapShader: the triple's";
    ASSERT_EQ(PassCount(), 2);
    // 2000 - 60 + 0 = 1940 for the first pass; the second, on the dependency's shader, is at 2000
    // - 50 + 1 = 1951.
    EXPECT_EQ(m_Set.GetSplatMaterial(0)->GetActualRenderQueue(), 1940) << "the template's copy keeps the pass queues";
    EXPECT_EQ(m_Set.GetSplatMaterial(1)->GetActualRenderQueue(), 1951);
}

// A custom material's own values, set on it after it was built, reach every pass, and the
// template keeps them.
TEST_F(TerrainMaterialSetTest, TheTemplatesOwnValuesReachEveryPass)
{
    RegisterDiffuseShaders();
    std::vector<SerializedProperty> properties = SplatPassProperties();
    // Of the shaders in this test, "Custom/Ramp" alone declares this property, and it names no add
    // pass. The second pass is still expected to carry the value.
    properties.push_back(TerrainTestProperty("_HeightRamp", kSerializedPropertyVector));
    Shader* first = Register("Custom/Ramp", properties, "Geometry-60", {});
    Material* templateMaterial = Material::CreateMaterial(first, 0);
    m_Objects.push_back(templateMaterial);
    const int32_t ramp = Id("_HeightRamp");
    // Set after the material was created and before Update, which is what copies it to the passes.
    // 0.0625 is 1/16, exact in a float.
    templateMaterial->SetVector(ramp, Vector4f(0.0625f, 0.0f, 0.0f, 0.0f));
    SetLayers(std::vector<SplatPrototype>(5));
    Update(kTerrainDiffuseShaders, templateMaterial);
    ASSERT_EQ(PassCount(), 2);
    for (int32_t pass = 0; pass < 2; ++pass)
        EXPECT_EQ(m_Set.GetSplatMaterial(pass)->GetVector(ramp), Vector4f(0.0625f, 0.0f, 0.0f, 0.0f)) << pass;

    // Checked after Update, to show that building the passes did not write to the template.
    EXPECT_EQ(templateMaterial->GetVector(ramp), Vector4f(0.0625f, 0.0f, 0.0f, 0.0f)) << "the template keeps its value";
}

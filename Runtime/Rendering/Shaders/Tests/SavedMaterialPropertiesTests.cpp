// Saved material properties merged with a live sheet, and their name-sorted exports.
#include <cstring>

#include <gtest/gtest.h>

#include "Runtime/Math/Vector4.h"
#include "Runtime/Rendering/Shaders/SavedMaterialProperties.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"

namespace
{
int32_t Id(const char* name)
{
    return PropertyNameToId(name);
}

float StoredFloat(const ShaderParameterSheet& sheet, ShaderParamType type, const char* name, int element = 0)
{
    float value;
    std::memcpy(&value, sheet.GetValueData(sheet.Find(type, Id(name))) + 4 * element, 4);
    return value;
}

ShaderTextureValue ResolveTestTexture(int32_t instanceID)
{
    return ShaderTextureValue {TextureID(instanceID * 10), 2};
}

// A shader's declarations: a float, a colour, a texture with its scale-and-offset vector and a
// texture without one.
void DeclareShaderProperties(ShaderParameterSheet& sheet)
{
    sheet.SetFloat(Id("_Glossiness"), 0.5f);
    sheet.SetVector(Id("_Color"), Vector4f(1, 1, 1, 1));
    sheet.SetTextureProperty(Id("_MainTex"), 0, 2);
    const int32_t st = sheet.AddNewProperty(Id("_MainTex_ST"), kShaderParamVector, 1);
    const float scaleOffset[4] = {2, 3, 0.25f, 0.5f};
    std::memcpy(sheet.GetWritableValueData(st), scaleOffset, 16);
    const_cast<uint32_t*>(sheet.GetPackedWords())[st] |= kShaderParamDerivedFlag;
    sheet.SetTextureProperty(Id("_BumpMap"), 0, 2);
}

TEST(SavedMaterialProperties, SavedValuesReachOnlyDeclaredProperties)
{
    SetSavedTextureResolver(&ResolveTestTexture);
    ShaderParameterSheet sheet;
    DeclareShaderProperties(sheet);
    QueltPropertySheet saved;
    saved.m_Floats[Id("_Glossiness")] = 0.75f;
    saved.m_Floats[Id("_NotDeclared")] = 9.0f;
    saved.m_Colors[Id("_Color")] = QueltSavedColor {0.1f, 0.2f, 0.3f, 0.4f};
    QueltTexEnv main;
    main.m_Texture = 4;
    main.m_Scale[0] = 5;
    main.m_Offset[1] = 6;
    saved.m_TexEnvs[Id("_MainTex")] = main;
    QueltTexEnv none;
    none.m_Texture = 0;
    saved.m_TexEnvs[Id("_BumpMap")] = none;

    const int32_t count = sheet.GetCount();
    saved.AssignDefinedPropertiesTo(sheet);
    EXPECT_EQ(sheet.GetCount(), count) << "nothing is added to the live sheet";
    EXPECT_FALSE(sheet.HasProperty(Id("_NotDeclared")));
    EXPECT_EQ(saved.m_Floats.count(Id("_NotDeclared")), 1u) << "and nothing is removed from the saved one";
    EXPECT_EQ(StoredFloat(sheet, kShaderParamFloat, "_Glossiness"), 0.75f);
    EXPECT_EQ(StoredFloat(sheet, kShaderParamVector, "_Color", 3), 0.4f);
    EXPECT_EQ(sheet.FindTexture(Id("_MainTex"))->textureID, 40u);
    EXPECT_EQ(StoredFloat(sheet, kShaderParamVector, "_MainTex_ST", 0), 5.0f);
    EXPECT_EQ(StoredFloat(sheet, kShaderParamVector, "_MainTex_ST", 3), 6.0f);
    EXPECT_EQ(sheet.FindTexture(Id("_BumpMap"))->textureID, 0u);
    SetSavedTextureResolver(nullptr);
}

TEST(SavedMaterialProperties, NewShaderPropertiesAreAddedOnceWithTheShadersValues)
{
    ShaderParameterSheet sheet;
    DeclareShaderProperties(sheet);
    QueltPropertySheet saved;
    saved.m_Floats[Id("_Glossiness")] = 0.9f;
    EXPECT_TRUE(saved.AddNewShaderProperties(sheet));
    EXPECT_EQ(saved.m_Floats[Id("_Glossiness")], 0.9f) << "an existing entry keeps its value";
    EXPECT_EQ(saved.m_Colors.count(Id("_Color")), 1u);
    EXPECT_EQ(saved.m_Colors.count(Id("_MainTex_ST")), 0u) << "derived vectors are not saved";
    const QueltTexEnv& main = saved.m_TexEnvs[Id("_MainTex")];
    EXPECT_EQ(main.m_Texture, 0);
    EXPECT_EQ(main.m_Scale[1], 3.0f);
    EXPECT_EQ(main.m_Offset[0], 0.25f);
    const QueltTexEnv& bump = saved.m_TexEnvs[Id("_BumpMap")];
    EXPECT_EQ(bump.m_Scale[0], 1.0f);
    EXPECT_EQ(bump.m_Offset[1], 0.0f);

    const QueltPropertySheet before = saved;
    EXPECT_FALSE(saved.AddNewShaderProperties(sheet));
    EXPECT_EQ(saved.m_Floats, before.m_Floats);
    EXPECT_EQ(saved.m_TexEnvs.size(), before.m_TexEnvs.size());
}

TEST(SavedMaterialProperties, MissingEntriesComeFromTheOtherSheet)
{
    QueltPropertySheet mine, other;
    mine.m_Floats[Id("_Cutoff")] = 1.0f;
    other.m_Floats[Id("_Cutoff")] = 2.0f;
    other.m_Floats[Id("_Shininess")] = 3.0f;
    other.m_Colors[Id("_Color")] = QueltSavedColor {1, 0, 0, 1};
    QueltTexEnv env;
    env.m_Texture = 12;
    other.m_TexEnvs[Id("_MainTex")] = env;
    mine.AddMissingFrom(other);
    EXPECT_EQ(mine.m_Floats[Id("_Cutoff")], 1.0f);
    EXPECT_EQ(mine.m_Floats[Id("_Shininess")], 3.0f);
    EXPECT_EQ(mine.m_Colors[Id("_Color")].r, 1.0f);
    EXPECT_EQ(mine.m_TexEnvs[Id("_MainTex")].m_Texture, 12);
}

TEST(SavedMaterialProperties, ExportsAreSortedByNameWhateverTheIds)
{
    QueltPropertySheet saved;
    // Interned in an order unlike the names' order.
    for (const char* name : {"_Shininess", "_SrcBlend", "_Cutoff"})
        saved.m_Floats[Id(name)] = 1.0f;
    const auto sorted = saved.GetSortedFloats();
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_STREQ(GetPropertyNameString(sorted[0].first), "_Cutoff");
    EXPECT_STREQ(GetPropertyNameString(sorted[1].first), "_Shininess");
    EXPECT_STREQ(GetPropertyNameString(sorted[2].first), "_SrcBlend");
}
} // namespace

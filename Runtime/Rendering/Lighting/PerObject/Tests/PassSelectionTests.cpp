// Choosing what an object draws with: passes that require soft vegetation only at a quality level
// with it on (a pass the sub-shader lacks never), and the replacement shader's sub-shader by the
// value the object's material answers for the replacement tag (its override, else its shader's).
#include <gtest/gtest.h>

#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Lighting/PerObject/PassSelection.h"
#include "Runtime/Rendering/Materials/Tests/MaterialTestSupport.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

namespace
{
// The tests swap in a QualitySettings object of their own, so they can switch soft vegetation
// without touching the settings that were installed. The replacement shader is a second fixture,
// separate from the object's shader, because the tests edit the tags of both.
class PassSelectionTest : public MaterialTestBase
{
protected:
    void SetUp() override
    {
        MaterialTestBase::SetUp();
        FillGlobalManagerTableTypes();
        m_PreviousQuality = GetGlobalManagerByIndex(kGlobalManagerQualitySettings);
        m_Quality = static_cast<QualitySettings*>(CreateObjectOfType(QualitySettings::GetClassTypeRecord()));
        m_Quality->Reset();
        SetGlobalManagerByIndex(kGlobalManagerQualitySettings, m_Quality);
        m_Shader = &LoadShader(kShaderFixtureTwoPass);
        m_Replacement = &LoadShader(kShaderFixturePass);
    }
    void TearDown() override
    {
        // The earlier manager goes back into the table before the test's own is destroyed, or the
        // table would point at a dead object. This also repairs the table after a test that set
        // the entry to null.
        SetGlobalManagerByIndex(kGlobalManagerQualitySettings, m_PreviousQuality);
        DestroyObjectInstance(m_Quality);
        MaterialTestBase::TearDown();
    }

    GameManager* m_PreviousQuality = nullptr;
    QualitySettings* m_Quality = nullptr;
    Shader* m_Shader = nullptr;
    Shader* m_Replacement = nullptr;
};

TEST_F(PassSelectionTest, ASoftVegetationPassDrawsOnlyWithSoftVegetationOn)
{
    SubShader& subShader = m_Shader->GetParsedForm()->GetActiveSubShader();
    // The rows below count on exactly two passes: 1 is the vegetation pass and 2 is the first
    // index past the end.
    ASSERT_EQ(subShader.GetPassCount(), 2);
    ShaderPass* vegetation = subShader.GetPass(1);
    vegetation->GetTags()[kShaderTagRequireOptions] = GetShaderTagID("SOFTVEGETATION");
    // The tag is put in the map first, so that the pass finds the requirement when it reads its
    // tags.
    vegetation->ReadTags();
    Material& material = MakeMaterial(m_Shader);
    struct Row
    {
        bool softVegetation;
        int32_t pass;
        bool enabled;
    };
    // The out-of-range rows have soft vegetation on, so their refusal can only come from the
    // index. Pass 0 asks for nothing and is drawn with the setting off.
    const Row rows[] = {
        {false, 0, true},
        {false, 1, false},
        {true, 1, true},
        {true, 2, false},   // past the sub-shader's passes
        {true, -1, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.softVegetation << " pass " << row.pass);
        m_Quality->SetSoftVegetation(row.softVegetation);
        EXPECT_EQ(IsSoftVegetationEnabled(), row.softVegetation);
        EXPECT_EQ(IsPassEnabledForQuality(row.pass, material), row.enabled);
    }
    // Without a settings object soft vegetation counts as off: the vegetation pass is refused,
    // while the pass without a requirement still draws.
    SetGlobalManagerByIndex(kGlobalManagerQualitySettings, nullptr);
    EXPECT_FALSE(IsSoftVegetationEnabled()) << "without quality settings";
    EXPECT_FALSE(IsPassEnabledForQuality(1, material));
    EXPECT_TRUE(IsPassEnabledForQuality(0, material));
}

TEST_F(PassSelectionTest, TheReplacementsSubShaderIsTheOneWithTheMaterialsValueForTheTag)
{
    // Both shaders' sub-shaders are tagged "RenderType" "Opaque"; the replacement's also "Kind"
    // "Leaf", which the object's shader lacks.
    const int32_t renderType = GetShaderTagID("RenderType");
    SubShader& own = m_Shader->GetParsedForm()->GetActiveSubShader();
    // The tags are copied, edited and handed back through SetTags, which leaves the other tags as
    // they were.
    ShaderTagMap ownTags = own.GetTags();
    ownTags[renderType] = GetShaderTagID("Opaque");
    // Erasing the tag makes sure that only a material's override can supply a value for it,
    // whatever the fixture shader declares.
    ownTags.erase(GetShaderTagID("Kind"));
    own.SetTags(ownTags);
    ShaderTagMap tags = m_Replacement->GetParsedForm()->GetSubShader(0).GetTags();
    tags[renderType] = GetShaderTagID("Opaque");
    tags[GetShaderTagID("Kind")] = GetShaderTagID("Leaf");
    m_Replacement->GetParsedForm()->GetSubShader(0).SetTags(tags);
    // The three materials share one shader and differ only in their override tags, so a different
    // result can come only from the override.
    Material& plain = MakeMaterial(m_Shader);
    Material& transparent = MakeMaterial(m_Shader);
    transparent.SetOverrideTag("RenderType", "Transparent");
    Material& leaf = MakeMaterial(m_Shader);
    leaf.SetOverrideTag("Kind", "Leaf");
    struct Row
    {
        const char* name;
        Material* material;
        Shader* replacement;
        const char* tag;
        int32_t expected;
    };
    // The result is an index into the sub-shaders, or -1 when none fits. The override is asked
    // before the shader: Transparent hides the shader's matching Opaque and gives -1. A material
    // with no value for the tag does not match just any sub-shader that has it, so the plain one
    // gets -1 for Kind, while Leaf as an override finds index 0.
    const Row rows[] = {
        {"no replacement: the own active sub-shader", &plain, nullptr, "RenderType", m_Shader->GetActiveSubShaderIndex()},
        {"no tag: the replacement's first", &transparent, m_Replacement, "", 0},
        {"the shader's own value matches", &plain, m_Replacement, "RenderType", 0},
        {"the material's override does not", &transparent, m_Replacement, "RenderType", -1},
        {"no value for the tag anywhere", &plain, m_Replacement, "Kind", -1},
        {"the override supplies the value", &leaf, m_Replacement, "Kind", 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const ShaderReplacement replacement {row.replacement, GetShaderTagID(row.tag)};
        EXPECT_EQ(FindReplacementSubShader(m_Shader, replacement, *row.material), row.expected);
    }
    // With neither an own shader nor a replacement the function still returns -1, so a null shader
    // is valid input.
    EXPECT_EQ(FindReplacementSubShader(nullptr, ShaderReplacement {}, plain), -1) << "nothing to draw with";
}
} // namespace

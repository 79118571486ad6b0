// The UI canvas's shaders written into a file of their own and read back by the real readers: one
// pass each, depth-tested by "quelt_GUIZTestMode" without depth write, alpha-blended (the overdraw
// view additive); a plain and a "QUELT_UI_CLIP_RECT" variant on both platforms, only the latter
// clipping; the textures bound where each platform's stages declare them, and valid SPIR-V.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/SpirvTestModules.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Tests/ShaderFixtures/Tests/ShaderFixtureFileReading.h"
#include "Tests/ShaderFixtures/UIFixtureShaders.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// Every test gets its own freshly written file: SetUp builds the three shaders in memory, writes
// them to a new temporary folder and opens the result, so the tests check what survives a write
// and a read rather than the objects as built. A failed ASSERT in SetUp keeps the test body from
// running.
class UIFixtureShaders : public ShaderFixtureFileReading
{
protected:
    void SetUp() override
    {
        ShaderFixtureFileReading::SetUp();
        // mkdtemp overwrites the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char folder[] = "/tmp/quelt-ui-shaders-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
        SerializedFileFixture fixture;
        fixture.version = 17;
        fixture.typeTrees = true;
        std::string error;
        ASSERT_TRUE(AddUIFixtureShaders(fixture, error)) << error;
        const std::string path = m_Folder + "/ui.assets";
        ASSERT_TRUE(WriteSerializedFileToPath(fixture, core::string(path.c_str())));
        OpenFile(path);
    }
    void TearDown() override
    {
        // The base lets go first, while the file it was given still exists; the folder is removed
        // after that.
        ShaderFixtureFileReading::TearDown();
        std::error_code ignored;
        // The overload with an error code reports a failed removal instead of throwing, so a
        // leftover folder does not fail a test.
        std::filesystem::remove_all(m_Folder, ignored);
    }

    std::string m_Folder;
};

// What one shader must read back as. The texture count serves twice: as the number of properties
// and as the number of texture names that must be bound.
struct ShaderRow
{
    int64_t pathID;
    const char* name;
    float sourceBlend;
    float destinationBlend;
    int textures;
};
const ShaderRow kShaders[] = {{kBuiltinUIDefaultLocalIdentifier, kUIDefaultShaderName, 5.0f, 10.0f, 1},
    {kBuiltinUIDefaultETC1LocalIdentifier, kUIDefaultETC1ShaderName, 5.0f, 10.0f, 2},
    {kBuiltinUIOverdrawLocalIdentifier, kUIOverdrawShaderName, 1.0f, 1.0f, 0}};
} // namespace

TEST_F(UIFixtureShaders, OnePassDepthTestedByTheGlobalModeWithAPlainAndAClippingVariant)
{
    for (const ShaderRow& row : kShaders)
    {
        SCOPED_TRACE(row.name);
        Shader& shader = ReadShader(row.pathID);
        // Stops this test before the dereference below if the shader was read without a parsed
        // form.
        ASSERT_NE(shader.GetStoredForm().GetParsedForm(), nullptr);
        const SerializedShader& parsed = *shader.GetStoredForm().GetParsedForm();
        EXPECT_EQ(parsed.m_Name, row.name);
        ASSERT_EQ(parsed.m_SubShaders.size(), 1u);
        ASSERT_EQ(parsed.m_SubShaders[0].m_Passes.size(), 1u);
        const SerializedPass& pass = parsed.m_SubShaders[0].m_Passes[0];
        EXPECT_EQ(std::string(GetPropertyNameString(pass.m_State.zTest.name)), "quelt_GUIZTestMode");
        EXPECT_EQ(pass.m_State.zWrite.val, 0.0f);
        EXPECT_EQ(pass.m_State.culling.val, 0.0f);
        EXPECT_EQ(pass.m_State.rtBlend[0].srcBlend.val, row.sourceBlend);
        EXPECT_EQ(pass.m_State.rtBlend[0].destBlend.val, row.destinationBlend);
        EXPECT_EQ(int(parsed.m_PropInfo.m_Props.size()), row.textures);
        const int32_t clip = GetShaderKeywordIndex("QUELT_UI_CLIP_RECT");
        // Stage 1 holds the vertex programs and stage 2 the fragment programs, in the order the
        // writer filled them.
        for (int stage = 1; stage <= 2; ++stage)
        {
            const auto& programs = pass.m_Programs[stage].m_SubPrograms;
            ASSERT_EQ(programs.size(), 4u) << "GLSL and Vulkan of each variant";
            for (size_t p = 0; p < 4; ++p)
            {
                // The four programs run plain GLSL, plain Vulkan, clipping GLSL, clipping Vulkan,
                // so the upper two carry the keyword.
                const bool clipped = p >= 2;
                EXPECT_EQ(programs[p].m_KeywordBits.IsEnabled(clip), clipped) << p;
                // Both platforms use the same index, each into its own slice. For stage 2 and p =
                // 3 it is 1 + 2 = 3, the clipping variant's fragment entry.
                EXPECT_EQ(programs[p].m_BlobIndex, uint32_t(stage - 1) + (clipped ? 2u : 0u)) << p;
            }
        }
    }
}

TEST_F(UIFixtureShaders, EachPlatformsStagesBindTheTexturesAndOnlyTheKeywordVariantClips)
{
    for (const GfxDeviceRenderer renderer : {kGfxRendererOpenGLCore, kGfxRendererVulkan})
    {
        const bool vulkan = renderer == kGfxRendererVulkan;
        SCOPED_TRACE(vulkan ? "Vulkan" : "GL");
        UseRenderer(renderer);
        for (const ShaderRow& row : kShaders)
        {
            SCOPED_TRACE(row.name);
            Shader& shader = ReadShader(row.pathID);
            for (uint32_t index = 0; index < 4; ++index)
            {
                SCOPED_TRACE(index);
                // Index 0 and 1 are the plain variant's vertex and fragment entries, 2 and 3 the
                // clipping variant's.
                std::unique_ptr<SerializedSubProgram> entry = Entry(shader, index);
                ASSERT_NE(entry, nullptr);
                // The vertex stage's entries list position, colour and uv0.
                EXPECT_EQ(entry->m_Channels.m_SourceMap, index % 2 == 0 ? 0xDu : 0u);
                const char* textures[] = {"_MainTex", "_AlphaTex"};
                for (int t = 0; t < 2; ++t)
                {
                    // A texture the shader does not read must give -1, as both names do for the
                    // overdraw view. For the ETC1 shader "_AlphaTex" is unit 1 on GL and the
                    // fragment word built from 1 and 1 on Vulkan. Both stages' entries list the
                    // textures, so the expectation does not depend on the index.
                    const int64_t expected = t < row.textures ? int64_t(vulkan ? MakeBindingWord(1, uint32_t(t), kBindingStageFragment) : t) : -1;
                    EXPECT_EQ(FixtureBoundTextureUnit(*entry, textures[t]), expected) << textures[t];
                }
                if (vulkan)
                {
                    // A Vulkan entry carries both modules whichever stage it is filed under, so
                    // each entry has two to validate.
                    for (int stage : {0, 1})
                        EXPECT_EQ(ValidateSpirv(FixtureProgramStage(*entry, stage)), "");
                    continue;
                }
                const std::string code(entry->m_Code.begin(), entry->m_Code.end());
                // The search includes ".zw" because the plain variant declares the "_ClipRect"
                // uniform too, and only the clipping code reads that swizzle. Vertex entries hold
                // the whole text with the fragment stage in it, so index 2 matches as well as 3.
                EXPECT_EQ(code.find("_ClipRect.zw") != std::string::npos, index >= 2);
            }
        }
    }
}

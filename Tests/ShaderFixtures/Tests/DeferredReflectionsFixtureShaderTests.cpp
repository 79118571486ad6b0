// "Hidden/Internal-DeferredReflections" written into a file of its own and read back by the real
// readers: the probe pass and the composite with the blend the reflections code sets through
// "_SrcBlend" / "_DstBlend", the probe pass's textures (the cube last) and the composite's
// reflections texture where each platform's stages declare them, valid SPIR-V with its blocks,
// and the GLSL composite alone defining COMPOSITE.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/SpirvTestModules.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Tests/ShaderFixtures/DeferredReflectionsFixtureShader.h"
#include "Tests/ShaderFixtures/Tests/ShaderFixtureFileReading.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// Writes the shader into a fresh temporary folder for each test and opens that file, so the tests
// depend on no fixture file made beforehand.
class DeferredReflectionsFixtureShader : public ShaderFixtureFileReading
{
protected:
    void SetUp() override
    {
        ShaderFixtureFileReading::SetUp();
        // mkdtemp replaces the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal. The unique name keeps test processes running at the same
        // time apart.
        char folder[] = "/tmp/quelt-deferred-reflections-XXXXXX";
        // A failed assertion leaves SetUp at once; gtest then skips the test body but still runs
        // TearDown, which finds m_Folder empty.
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
        SerializedFileFixture fixture;
        fixture.version = 17;
        fixture.typeTrees = true;
        std::string error;
        ASSERT_TRUE(AddDeferredReflectionsShader(fixture, error)) << error;
        const std::string path = m_Folder + "/reflections.assets";
        ASSERT_TRUE(WriteSerializedFileToPath(fixture, core::string(path.c_str())));
        OpenFile(path);
    }
    void TearDown() override
    {
        // The base class is taken down while the opened file still exists; the folder is removed
        // after that.
        ShaderFixtureFileReading::TearDown();
        // With an error code remove_all reports failure without throwing, so a folder that cannot
        // be removed does not fail the test. An empty path removes nothing.
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

    std::string m_Folder;
};

} // namespace

// Checks the parsed form only: pass order, fixed state, the names behind the blend factors, the
// program indices and the property defaults.
TEST_F(DeferredReflectionsFixtureShader, TheProbePassAndTheCompositeBlendAsTheMaterialSays)
{
    Shader& shader = ReadShader(kBuiltinDeferredReflectionsLocalIdentifier);
    ASSERT_NE(shader.GetStoredForm().GetParsedForm(), nullptr);
    const SerializedShader& parsed = *shader.GetStoredForm().GetParsedForm();
    EXPECT_EQ(parsed.m_Name, kDeferredReflectionsShaderName);
    ASSERT_EQ(parsed.m_SubShaders.size(), 1u);
    const auto& passes = parsed.m_SubShaders[0].m_Passes;
    // The graphics settings ask for one pass at least; the composite needs the second.
    ASSERT_EQ(passes.size(), 2u);
    // In pass order. The two passes differ in their depth test and share every other state value
    // checked here.
    const struct
    {
        const char* name;
        float zTest;
    } expected[] = {{"PROBE", 4.0f}, {"COMPOSITE", 8.0f}};
    for (size_t p = 0; p < 2; ++p)
    {
        SCOPED_TRACE(expected[p].name);
        const SerializedPass& pass = passes[p];
        EXPECT_EQ(pass.m_Name, expected[p].name);
        // A state value can be a constant, read through `val`, or name a material property, read
        // through `name`. Depth and culling are checked as constants, the blend factors as names.
        EXPECT_EQ(pass.m_State.zTest.val, expected[p].zTest);
        EXPECT_EQ(pass.m_State.zWrite.val, 0.0f);
        EXPECT_EQ(pass.m_State.culling.val, 0.0f);
        EXPECT_EQ(std::string(GetPropertyNameString(pass.m_State.rtBlend[0].srcBlend.name)), "_SrcBlend");
        EXPECT_EQ(std::string(GetPropertyNameString(pass.m_State.rtBlend[0].destBlend.name)), "_DstBlend");
        // Colour and alpha take their factors from the same two properties, so a material sets
        // both with one pair of values.
        EXPECT_EQ(std::string(GetPropertyNameString(pass.m_State.rtBlend[0].srcBlendAlpha.name)), "_SrcBlend");
        EXPECT_EQ(std::string(GetPropertyNameString(pass.m_State.rtBlend[0].destBlendAlpha.name)), "_DstBlend");
        for (int stage = 1; stage <= 2; ++stage)
        {
            // GLSL then Vulkan, on the pass's own entries.
            const auto& programs = pass.m_Programs[stage].m_SubPrograms;
            ASSERT_EQ(programs.size(), 2u);
            // Each pass owns two entries in a row, vertex then fragment: the probe pass has 0 and
            // 1, the composite 2 and 3. For the composite's fragment stage p is 1 and stage is 2,
            // giving 1 * 2 + 1 = 3. Both platforms use the same index, each within its own
            // entries.
            EXPECT_EQ(programs[0].m_BlobIndex, uint32_t(p * 2 + size_t(stage - 1)));
            EXPECT_EQ(programs[1].m_BlobIndex, uint32_t(p * 2 + size_t(stage - 1)));
            EXPECT_EQ(programs[0].m_GpuProgramType, kShaderFixtureGLSLProgramType);
        }
    }
    // A material made from it starts drawing the default reflection: One / Zero.
    ASSERT_EQ(parsed.m_PropInfo.m_Props.size(), 2u);
    EXPECT_EQ(parsed.m_PropInfo.m_Props[0].m_Name, "_SrcBlend");
    EXPECT_EQ(parsed.m_PropInfo.m_Props[0].m_DefValue[0], 1.0f);
    EXPECT_EQ(parsed.m_PropInfo.m_Props[1].m_Name, "_DstBlend");
    EXPECT_EQ(parsed.m_PropInfo.m_Props[1].m_DefValue[0], 0.0f);
}

// Goes through the four entries of each platform and checks where every texture is bound,
// including that the other pass's textures are absent.
TEST_F(DeferredReflectionsFixtureShader, EachPlatformBindsTheGBufferTheCubeAndTheReflectionsWhereItsStagesDeclareThem)
{
    for (const GfxDeviceRenderer renderer : {kGfxRendererOpenGLCore, kGfxRendererVulkan})
    {
        const bool vulkan = renderer == kGfxRendererVulkan;
        SCOPED_TRACE(vulkan ? "Vulkan" : "GL");
        // The renderer is chosen before the shader is read, so that the entries looked up below
        // are those of the platform under test.
        UseRenderer(renderer);
        Shader& shader = ReadShader(kBuiltinDeferredReflectionsLocalIdentifier);
        // The expected place of a texture: the plain unit on GL, a packed binding word for the
        // fragment stage on Vulkan. The signed 64-bit result can hold any such word and still be
        // compared with the -1 that stands for a texture the entry does not bind.
        const auto unit = [vulkan](uint32_t index) { return int64_t(vulkan ? MakeBindingWord(1, index, kBindingStageFragment) : index); };
        for (uint32_t index = 0; index < 4; ++index)
        {
            SCOPED_TRACE(index);
            // Entries 0 and 1 belong to the probe pass, 2 and 3 to the composite; even ones are
            // vertex entries. The texture checks ignore that second split, because both stages'
            // entries carry the same bindings.
            const bool composite = index >= 2;
            std::unique_ptr<SerializedSubProgram> entry = Entry(shader, index);
            ASSERT_NE(entry, nullptr);
            // Only the vertex stage's entry lists the channels: the position.
            EXPECT_EQ(entry->m_Channels.m_SourceMap, index % 2 == 0 ? 1u : 0u);
            int32_t cubeDimension = 0;
            EXPECT_EQ(FixtureBoundTextureUnit(*entry, "_CameraDepthTexture"), composite ? -1 : unit(0));
            EXPECT_EQ(FixtureBoundTextureUnit(*entry, "_CameraGBufferTexture1"), composite ? -1 : unit(1));
            EXPECT_EQ(FixtureBoundTextureUnit(*entry, "_CameraGBufferTexture2"), composite ? -1 : unit(2));
            EXPECT_EQ(FixtureBoundTextureUnit(*entry, "quelt_SpecCube0", &cubeDimension), composite ? -1 : unit(3));
            if (!composite)
            {
                EXPECT_EQ(cubeDimension, 4) << "the probe's texture is a cube";
            }
            EXPECT_EQ(FixtureBoundTextureUnit(*entry, "_CameraReflectionsTexture"), composite ? unit(0) : -1);
            if (vulkan)
            {
                EXPECT_EQ(entry->m_GpuProgramType, 25);
                // Every Vulkan entry holds the modules of both stages, so both are validated
                // whichever stage the entry stands for. The stages count from 0 here, unlike the 1
                // and 2 of m_Programs.
                for (int stage : {0, 1})
                {
                    const std::vector<uint32_t> words = FixtureProgramStage(*entry, stage);
                    EXPECT_FALSE(words.empty());
                    // An empty message means the validator found nothing to report; otherwise the
                    // failure prints its text.
                    EXPECT_EQ(ValidateSpirv(words), "");
                }
                ASSERT_EQ(entry->m_ConstantBuffers.size(), 2u);
                // The second block is the fragment stage's, and its name tells the two passes
                // apart.
                EXPECT_EQ(std::string(GetPropertyNameString(entry->m_ConstantBuffers[1].m_NameID)),
                    composite ? "DeferredReflectionsComposite" : "DeferredReflectionsFragment");
                EXPECT_EQ(uint32_t(entry->m_ConstantBufferBindings[1].m_Index), MakeBindingWord(2, 0, kBindingStageFragment));
                continue;
            }
            const std::string code(entry->m_Code.begin(), entry->m_Code.end());
            // Equality with `composite` tests both directions: the define must be in entries 2 and
            // 3 and must be missing from 0 and 1.
            EXPECT_EQ(code.find("#define COMPOSITE 1\n") != std::string::npos, composite);
        }
    }
}

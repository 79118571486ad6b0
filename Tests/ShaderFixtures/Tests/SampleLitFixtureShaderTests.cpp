// "Sample/Lit" as the sample game stores it, written into a file of its own and read back by the
// real readers: the three passes under their light modes and render states, each pass's two
// variants on both platforms with the blob entries the header lists (the additive pass's two more
// of a spot light's cone), the Vulkan programs' stages
// valid SPIR-V with their blocks and textures bound where the stages declare them, the GLSL
// programs holding the variant's defines. "Test/ShadowChannels" beside it: the same passes with
// every forward entry defining SHADOW_CHANNELS and one additive variant more, the spot light's
// depth map, whose fragment block ends with the shadow matrix. The legacy deferred path's passes:
// the normals, then the final pass over an LDR and an HDR light buffer. The G-buffer pass alone
// reads the material's specular colour and smoothness.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/vulkan/Descriptors/VKBindingWord.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/SpirvTestModules.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Tests/ShaderFixtures/SampleLitFixtureShader.h"
#include "Tests/ShaderFixtures/Tests/ShaderFixtureFileReading.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// Both shaders go into the same file, so their path IDs must differ; the tests pick the shader to
// read by them.
constexpr int64_t kSampleLitTestPathID = 5;
constexpr int64_t kShadowChannelsTestPathID = 6;

// Writes a fresh file into a folder of its own for each test, then opens it through the base. A
// failed ASSERT in SetUp skips the test body, but TearDown still runs and removes the folder.
class SampleLitFixtureShader : public ShaderFixtureFileReading
{
protected:
    void SetUp() override
    {
        ShaderFixtureFileReading::SetUp();
        // mkdtemp replaces the six X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char folder[] = "/tmp/quelt-sample-lit-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
        SerializedFileFixture fixture;
        fixture.version = 17;
        fixture.typeTrees = true;
        std::string error;
        ASSERT_TRUE(AddSampleLitFixtureShader(fixture, error, kSampleLitTestPathID)) << error;
        ASSERT_TRUE(AddShadowChannelsFixtureShader(fixture, error, kShadowChannelsTestPathID)) << error;
        const std::string path = m_Folder + "/lit.assets";
        ASSERT_TRUE(WriteSerializedFileToPath(fixture, core::string(path.c_str())));
        OpenFile(path);
    }
    void TearDown() override
    {
        // The base is torn down while the file still exists; the folder goes afterwards, with the
        // file in it. The error_code overload keeps a failed removal from throwing out of
        // TearDown.
        ShaderFixtureFileReading::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

    std::string m_Folder;
};

// What the first three passes are compared with. shadowKeyword is the one keyword of the pass's
// second variant, and the state values are floats because the parsed states hold floats, which are
// compared exactly.
struct SampleLitPassExpectation
{
    const char* name;
    const char* lightMode;
    const char* shadowKeyword;
    float zWrite, sourceBlend, destinationBlend;
};
// The order matters: row i is checked against pass i, whose first four programs use the blob
// entries from i * 4 on. The additive row differs from the other two in writing no depth and
// keeping the destination with factor 1.
const SampleLitPassExpectation kSampleLitPasses[] = {
    // Tag values are kept in capitals.
    {"FORWARD", "FORWARDBASE", "SHADOWS_SCREEN", 1, 1, 0},
    {"FORWARD_DELTA", "FORWARDADD", "SHADOWS_CUBE", 0, 1, 1},
    {"SHADOWCASTER", "SHADOWCASTER", "SHADOWS_CUBE", 1, 1, 0},
};

// For GLSL entries index is the plain texture unit, for Vulkan ones the packed binding word.
// Widening it to 64 bits keeps it from turning negative even when a word uses the top bit.
bool SampleLitHasBinding(const SerializedSubProgram& entry, const char* texture, uint32_t index)
{
    return FixtureBoundTextureUnit(entry, texture) == int64_t(index);
}
} // namespace

TEST_F(SampleLitFixtureShader, ThePassesCarryTheirLightModesStatesAndBothShadowVariantsOnBothPlatforms)
{
    Shader& shader = ReadShader(kSampleLitTestPathID);
    ASSERT_NE(shader.GetStoredForm().GetParsedForm(), nullptr);
    const SerializedShader& parsed = *shader.GetStoredForm().GetParsedForm();
    EXPECT_EQ(parsed.m_Name, "Sample/Lit");
    ASSERT_EQ(parsed.m_SubShaders.size(), 1u);
    const std::vector<SerializedPass>& passes = parsed.m_SubShaders[0].m_Passes;
    // The forward passes and the caster, then the deferred shading path's G-buffer pass and the
    // legacy deferred path's two.
    ASSERT_EQ(passes.size(), 6u);
    const int32_t lightMode = GetShaderTagID("LIGHTMODE");
    {
        // Checked apart from the table below because its second variant is keyed by QUELT_HDR_ON
        // instead of a shadow keyword, and its entries start at 12.
        const SerializedPass& deferred = passes[3];
        EXPECT_EQ(deferred.m_Name, "DEFERRED");
        ASSERT_EQ(deferred.m_State.m_Tags.tags.count(lightMode), 1u);
        EXPECT_EQ(GetShaderTagName(deferred.m_State.m_Tags.tags.at(lightMode)), "DEFERRED") << "tag values are kept in capitals";
        EXPECT_EQ(deferred.m_State.zWrite.val, 1.0f);
        for (int stage = 1; stage <= 2; ++stage)
        {
            // {} then {QUELT_HDR_ON}, GLSL and Vulkan each.
            const auto& programs = deferred.m_Programs[stage].m_SubPrograms;
            ASSERT_EQ(programs.size(), 4u);
            // Each variant takes two blob entries, the first for stage 1 and the second for stage
            // 2. The variant without keywords is on 12 and 13, the HDR one on 14 and 15.
            EXPECT_EQ(programs[0].m_BlobIndex, uint32_t(12 + stage - 1));
            EXPECT_EQ(programs[2].m_BlobIndex, uint32_t(14 + stage - 1));
            ShaderKeywordBits hdr;
            hdr.Enable(GetShaderKeywordIndex("QUELT_HDR_ON"));
            // The whole key is compared, so a further keyword on the variant would fail as well as
            // a missing one.
            EXPECT_TRUE(programs[2].m_KeywordBits == hdr);
        }
    }
    for (size_t i = 0; i < 3; ++i)
    {
        const SampleLitPassExpectation& expected = kSampleLitPasses[i];
        SCOPED_TRACE(expected.name);
        const SerializedPass& pass = passes[i];
        EXPECT_EQ(pass.m_Name, expected.name);
        ASSERT_EQ(pass.m_State.m_Tags.tags.count(lightMode), 1u);
        EXPECT_EQ(GetShaderTagName(pass.m_State.m_Tags.tags.at(lightMode)), expected.lightMode);
        EXPECT_EQ(pass.m_State.zTest.val, 4.0f);
        EXPECT_EQ(pass.m_State.zWrite.val, expected.zWrite);
        EXPECT_EQ(pass.m_State.rtBlend[0].srcBlend.val, expected.sourceBlend);
        EXPECT_EQ(pass.m_State.rtBlend[0].destBlend.val, expected.destinationBlend);
        ShaderKeywordBits shadowed;
        shadowed.Enable(GetShaderKeywordIndex(expected.shadowKeyword));
        for (int stage = 1; stage <= 2; ++stage)
        {
            SCOPED_TRACE(stage);
            // GLSL then Vulkan, {} then the shadow variant, each on the pass's own entries; the
            // additive pass then the cookie variants below.
            const auto& programs = pass.m_Programs[stage].m_SubPrograms;
            // The additive pass has its own 4 programs and 4 for each of the three cookie lights:
            // 4 + 3 * 4 = 16. The size check is fatal since the loops below index up to it.
            ASSERT_EQ(programs.size(), i == 1 ? 16u : 4u);
            for (size_t p = 0; p < 4; ++p)
            {
                EXPECT_TRUE(programs[p].m_KeywordBits == (p < 2 ? ShaderKeywordBits() : shadowed)) << p;
                // The GLSL and the Vulkan program of a variant share one index, as each platform's
                // entries are numbered alike. For the additive pass (i = 1), p = 2 and stage 2
                // give 4 + 2 + 1 = 7, and p = 3 gives 7 too.
                EXPECT_EQ(programs[p].m_BlobIndex, uint32_t(i * 4 + (p < 2 ? 0 : 2) + uint32_t(stage - 1))) << p;
            }
            if (i == 1)
            {
                // A light's cookie variants: its light keyword alone, then with a shadow keyword;
                // the spot light's on entries 16-19, the directional light's on 26-29, the point
                // light's cube on 30-33.
                const struct
                {
                    const char* light;
                    const char* shadow;
                    size_t firstProgram;
                    // The entries are not contiguous: 20 to 25 belong to the legacy deferred
                    // passes, so the directional light's start at 26. The program indices do run
                    // on, four to a light.
                    uint32_t firstEntry;
                } cookies[] = {{"SPOT", "SHADOWS_DEPTH", 4, 16}, {"DIRECTIONAL_COOKIE", "SHADOWS_SCREEN", 8, 26},
                    {"POINT_COOKIE", "SHADOWS_CUBE", 12, 30}};
                for (const auto& c : cookies)
                {
                    ShaderKeywordBits alone, withShadow;
                    alone.Enable(GetShaderKeywordIndex(c.light));
                    // Copied before the shadow keyword is added, so the second key holds both
                    // keywords and the first keeps the light's alone.
                    withShadow = alone;
                    withShadow.Enable(GetShaderKeywordIndex(c.shadow));
                    for (size_t p = c.firstProgram; p < c.firstProgram + 4; ++p)
                    {
                        // Hides the keyword bits of the same name declared outside; in this loop
                        // it tells whether the program is in the second half of its light's four.
                        const bool shadowed = p >= c.firstProgram + 2;
                        EXPECT_TRUE(programs[p].m_KeywordBits == (shadowed ? withShadow : alone)) << p;
                        // For the point light's cookie, p = 14 and stage 2 give 30 + 2 + 1 = 33,
                        // the last entry of the shader.
                        EXPECT_EQ(programs[p].m_BlobIndex, c.firstEntry + (shadowed ? 2u : 0u) + uint32_t(stage - 1)) << p;
                    }
                }
            }
            EXPECT_EQ(programs[0].m_GpuProgramType, kShaderFixtureGLSLProgramType);
        }
    }
}

TEST_F(SampleLitFixtureShader, EveryVulkanEntryIsValidSpirvWithItsBlocksAndTexturesBound)
{
    // Picks the platform whose entries are looked at below. In each test that compares entries the
    // renderer is set first and the shader is read after it, and the tests that cover both
    // renderers read it anew for each.
    UseRenderer(kGfxRendererVulkan);
    Shader& shader = ReadShader(kSampleLitTestPathID);
    const char* const vertexBlocks[] = {"SampleLitVertex", "SampleLitVertex", "SampleLitCasterVertex"};
    const char* const fragmentBlocks[] = {"SampleLitFragment", "SampleLitFragment", "SampleLitCasterFragment"};
    // Covers the forward passes and the caster: 3 passes of 2 variants of 2 stage entries. The
    // block name arrays above are indexed by the same pass number.
    for (uint32_t index = 0; index < 12; ++index)
    {
        SCOPED_TRACE(index);
        // An entry's index holds its pass, variant and stage. Index 7 is pass 7 / 4 = 1, the
        // shadow variant as (7 / 2) % 2 = 1, and the fragment stage's entry as it is odd.
        const size_t pass = index / 4;
        const bool shadowVariant = (index / 2) % 2 == 1;
        std::unique_ptr<SerializedSubProgram> entry = Entry(shader, index);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->m_GpuProgramType, 25);
        // Both stages are looked up in each entry, whichever stage the entry is listed for: the
        // two entries of a variant each carry a vertex and a fragment program.
        for (int stage : {0, 1})
        {
            const std::vector<uint32_t> words = FixtureProgramStage(*entry, stage);
            // Asked separately from the validation, so that a stage without code is reported as
            // such. ValidateSpirv's result is compared with an empty message, which stands for a
            // valid module.
            EXPECT_FALSE(words.empty());
            EXPECT_EQ(ValidateSpirv(words), "");
        }
        // The caster's depth variant reads no fragment values: its fragment block is left out.
        const bool fragmentBlock = pass != 2 || shadowVariant;
        // Fatal, because the second buffer is indexed below. Entries 8 and 9, the caster without
        // keywords, have one block; the other ten have two.
        ASSERT_EQ(entry->m_ConstantBuffers.size(), fragmentBlock ? 2u : 1u);
        EXPECT_EQ(std::string(GetPropertyNameString(entry->m_ConstantBuffers[0].m_NameID)), vertexBlocks[pass]);
        // The first argument keeps the kinds of resource apart: 0 for the vertex block, 1 for
        // textures, 2 for the fragment block. The second counts within the kind, so the shadow
        // map's 1 follows the main texture's 0.
        EXPECT_EQ(uint32_t(entry->m_ConstantBufferBindings[0].m_Index), MakeBindingWord(0, 0, kBindingStageVertex));
        if (fragmentBlock)
        {
            EXPECT_EQ(std::string(GetPropertyNameString(entry->m_ConstantBuffers[1].m_NameID)), fragmentBlocks[pass]);
            EXPECT_EQ(uint32_t(entry->m_ConstantBufferBindings[1].m_Index), MakeBindingWord(2, 0, kBindingStageFragment));
        }
        EXPECT_EQ(SampleLitHasBinding(*entry, "_MainTex", MakeBindingWord(1, 0, kBindingStageFragment)), pass != 2);
        // The caster's shadow keyword selects how it writes depth, not a map to sample, so neither
        // of its variants binds one.
        EXPECT_EQ(SampleLitHasBinding(*entry, "_ShadowMapTexture", MakeBindingWord(1, 1, kBindingStageFragment)), pass != 2 && shadowVariant);
        // Only the vertex stage's entry lists the channels: position, normal, uv0.
        EXPECT_EQ(entry->m_Channels.m_SourceMap, index % 2 == 0 ? ((1u << 0) | (1u << 1) | (1u << 3)) : 0u);
    }
}

TEST_F(SampleLitFixtureShader, EveryGLSLEntryDefinesItsPassAndVariantForBothStages)
{
    UseRenderer(kGfxRendererOpenGLCore);
    Shader& shader = ReadShader(kSampleLitTestPathID);
    for (uint32_t index = 0; index < 12; ++index)
    {
        SCOPED_TRACE(index);
        const size_t pass = index / 4;
        const bool shadowVariant = (index / 2) % 2 == 1;
        std::unique_ptr<SerializedSubProgram> entry = Entry(shader, index);
        ASSERT_NE(entry, nullptr);
        const std::string code(entry->m_Code.begin(), entry->m_Code.end());
        // One text holds both stages behind their own #ifdef, each with its own #version line.
        // Both are asserted first, since the define checks below count on two stages being
        // present.
        ASSERT_NE(code.find("#ifdef VERTEX\n#version 330\n"), std::string::npos);
        ASSERT_NE(code.find("#ifdef FRAGMENT\n#version 330\n"), std::string::npos);
        // True just when the line occurs at least twice, once for each stage, so a define that
        // reached a single stage fails where true is expected. The " 1" and line end in the search
        // text keep a name from matching a longer one that starts with it.
        const auto defined = [&](const char* name) {
            const std::string line = std::string("#define ") + name + " 1\n";
            const size_t first = code.find(line);
            // Once after each stage's #version, or not at all.
            return first != std::string::npos && code.find(line, first + 1) != std::string::npos;
        };
        EXPECT_EQ(defined("CASTER"), pass == 2);
        EXPECT_EQ(defined("FORWARD_ADD"), pass == 1);
        EXPECT_EQ(defined("SHADOWS_SCREEN"), pass == 0 && shadowVariant);
        // The additive pass and the caster share this keyword, while the base pass has
        // SHADOWS_SCREEN. Index 10, for example, is pass 2 with a shadow, so it defines CASTER and
        // SHADOWS_CUBE and binds neither texture.
        EXPECT_EQ(defined("SHADOWS_CUBE"), pass != 0 && shadowVariant);
        EXPECT_EQ(SampleLitHasBinding(*entry, "_MainTex", 0), pass != 2);
        EXPECT_EQ(SampleLitHasBinding(*entry, "_ShadowMapTexture", 1), pass != 2 && shadowVariant);
    }
}

TEST_F(SampleLitFixtureShader, TheLegacyDeferredPassesWriteNormalsThenReadTheLightBuffer)
{
    // PREPASS on entries 20/21; PREPASSFINAL {} on 22/23 and {QUELT_HDR_ON} on 24/25, which alone
    // sample "_LightBuffer", in the unit after "_MainTex".
    const struct
    {
        // The index into the subshader's passes. The two passes have different numbers of
        // variants, so each case brings its first entry instead of having it computed from the
        // pass.
        size_t pass;
        const char* name;
        const char* lightMode;
        float zWrite;
        uint32_t firstEntry;
        const char* define;
    } cases[] = {{4, "PREPASS", "PREPASSBASE", 1.0f, 20, "PREPASS_BASE"}, {5, "PREPASSFINAL", "PREPASSFINAL", 0.0f, 22, "PREPASS_FINAL"}};
    ShaderKeywordBits hdr;
    hdr.Enable(GetShaderKeywordIndex("QUELT_HDR_ON"));
    for (const GfxDeviceRenderer renderer : {kGfxRendererOpenGLCore, kGfxRendererVulkan})
    {
        UseRenderer(renderer);
        Shader& shader = ReadShader(kSampleLitTestPathID);
        const SerializedShader& parsed = *shader.GetStoredForm().GetParsedForm();
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "renderer " << int(renderer) << " pass " << c.name);
            const SerializedPass& pass = parsed.m_SubShaders[0].m_Passes[c.pass];
            EXPECT_EQ(pass.m_Name, c.name);
            EXPECT_EQ(GetShaderTagName(pass.m_State.m_Tags.tags.at(GetShaderTagID("LIGHTMODE"))), c.lightMode);
            EXPECT_EQ(pass.m_State.zTest.val, 4.0f);
            EXPECT_EQ(pass.m_State.zWrite.val, c.zWrite);
            const bool final = c.pass == 5;
            for (int stage = 1; stage <= 2; ++stage)
            {
                // GLSL then Vulkan per variant.
                const auto& programs = pass.m_Programs[stage].m_SubPrograms;
                // One variant on two platforms for the normals pass, two variants for the final
                // one. programs[0] and programs[2] are thus the GLSL programs of the first and
                // second variant, and index 2 exists just in the final pass.
                ASSERT_EQ(programs.size(), final ? 4u : 2u);
                EXPECT_EQ(programs[0].m_BlobIndex, c.firstEntry + uint32_t(stage - 1));
                EXPECT_TRUE(programs[0].m_KeywordBits == ShaderKeywordBits());
                if (final)
                {
                    // The HDR variant follows two entries after the plain one: for stage 2 that is
                    // 22 + 2 + 1 = 25.
                    EXPECT_EQ(programs[2].m_BlobIndex, c.firstEntry + 2 + uint32_t(stage - 1));
                    EXPECT_TRUE(programs[2].m_KeywordBits == hdr);
                }
            }
            // Runs over 20 and 21 for the normals pass and 22 to 25 for the final pass, this time
            // through the entries themselves instead of the pass's program list.
            for (uint32_t index = c.firstEntry; index < c.firstEntry + (final ? 4u : 2u); ++index)
            {
                SCOPED_TRACE(index);
                std::unique_ptr<SerializedSubProgram> entry = Entry(shader, index);
                ASSERT_NE(entry, nullptr);
                const bool vulkan = renderer == kGfxRendererVulkan;
                EXPECT_TRUE(SampleLitHasBinding(*entry, "_MainTex", vulkan ? MakeBindingWord(1, 0, kBindingStageFragment) : 0u));
                const uint32_t lightBuffer = vulkan ? MakeBindingWord(1, 1, kBindingStageFragment) : 1u;
                // Checked in both directions: the final pass must have the buffer in this place,
                // and the normals pass must not.
                EXPECT_EQ(SampleLitHasBinding(*entry, "_LightBuffer", lightBuffer), final);
                if (vulkan)
                {
                    for (int stage : {0, 1})
                        EXPECT_EQ(ValidateSpirv(FixtureProgramStage(*entry, stage)), "");
                    // The rest looks for #define lines in GLSL text, which a Vulkan entry's SPIR-V
                    // does not have.
                    continue;
                }
                const std::string code(entry->m_Code.begin(), entry->m_Code.end());
                EXPECT_NE(code.find(std::string("#define ") + c.define + " 1\n"), std::string::npos);
                // Entries 22 and 23 are the final pass for an LDR light buffer and must not have
                // the define; it starts with 24.
                EXPECT_EQ(code.find("#define QUELT_HDR_ON 1\n") != std::string::npos, index >= 24);
            }
        }
    }
}

TEST_F(SampleLitFixtureShader, OnlyTheDeferredEntriesReadTheMaterialsSpecularColourAndSmoothness)
{
    // The G-buffer pass's entries 12 to 15 read them after the light matrix; the shader declares
    // both with the default 0, so a material that sets neither writes no specular.
    const auto value = [](const dynamic_array<ValueParameter>& values, const char* name) -> const ValueParameter* {
        for (const ValueParameter& parameter : values)
        {
            if (std::string(GetPropertyNameString(parameter.m_NameID)) == name)
                return &parameter;
        }
        return nullptr;
    };
    // 12 entries of the forward passes and the caster, 4 of the G-buffer pass, 4 of the spot
    // cookie, 6 of the legacy deferred passes and 8 of the other two cookies. An entry added to
    // the shader has to be counted here to be covered.
    constexpr uint32_t kSampleLitEntries = 34;
    // 14 vectors, the light matrix, then the specular colour and the smoothness.
    constexpr int32_t kLightMatrixEnd = 14 * 16 + 64;
    for (const GfxDeviceRenderer renderer : {kGfxRendererOpenGLCore, kGfxRendererVulkan})
    {
        UseRenderer(renderer);
        Shader& shader = ReadShader(kSampleLitTestPathID);
        for (uint32_t index = 0; index < kSampleLitEntries; ++index)
        {
            SCOPED_TRACE(testing::Message() << "renderer " << int(renderer) << " entry " << index);
            std::unique_ptr<SerializedSubProgram> entry = Entry(shader, index);
            ASSERT_NE(entry, nullptr);
            const bool deferred = index >= 12 && index < 16;
            const bool vulkan = renderer == kGfxRendererVulkan;
            // An entry without a fragment block, such as the caster's depth variant on 8 and 9,
            // has no second buffer to index. It can't read the two values either, so it passes as
            // long as it is not one of the G-buffer entries.
            if (vulkan && entry->m_ConstantBuffers.size() < 2)
            {
                EXPECT_FALSE(deferred);
                continue;
            }
            // Vulkan entries keep their fragment values inside the second constant buffer, GLSL
            // entries list them directly on the entry.
            const dynamic_array<ValueParameter>& values = vulkan ? entry->m_ConstantBuffers[1].m_ValueParams : entry->m_VectorParams;
            const ValueParameter* color = value(values, kSampleLitSpecularColor);
            const ValueParameter* smoothness = value(values, kSampleLitSmoothness);
            // Covers both directions: the values must be there for entries 12 to 15 and missing
            // elsewhere. Being fatal, it also guards the dereferences below.
            ASSERT_EQ(color != nullptr, deferred);
            ASSERT_EQ(smoothness != nullptr, deferred);
            if (!deferred)
                continue;
            EXPECT_EQ(color->m_ColCount, 4);
            EXPECT_EQ(smoothness->m_ColCount, 1);
            if (vulkan)
            {
                EXPECT_EQ(color->m_Index, kLightMatrixEnd);
                EXPECT_EQ(smoothness->m_Index, kLightMatrixEnd + 16);
                EXPECT_EQ(entry->m_ConstantBuffers[1].m_Size, kLightMatrixEnd + 32);
            }
        }
        const SerializedShader& parsed = *shader.GetStoredForm().GetParsedForm();
        for (const char* name : {kSampleLitSpecularColor, kSampleLitSmoothness})
        {
            SCOPED_TRACE(name);
            const auto declared = std::find_if(parsed.m_PropInfo.m_Props.begin(), parsed.m_PropInfo.m_Props.end(),
                [&](const SerializedProperty& property) { return property.m_Name == name; });
            // Fatal, because the loop below dereferences the iterator. All components of the
            // default are compared, for the smoothness as well as for the colour.
            ASSERT_NE(declared, parsed.m_PropInfo.m_Props.end());
            for (const float component : declared->m_DefValue)
                EXPECT_EQ(component, 0.0f);
        }
    }
}

TEST_F(SampleLitFixtureShader, OnlyTheCookieEntriesBindTheCookieAfterTheirShadowMap)
{
    // Entries 16 and 17 {SPOT}, 18 and 19 {SPOT, SHADOWS_DEPTH}, 26 and 27 {DIRECTIONAL_COOKIE},
    // 28 and 29 {DIRECTIONAL_COOKIE, SHADOWS_SCREEN}, 30 and 31 {POINT_COOKIE}, 32 and 33
    // {POINT_COOKIE, SHADOWS_CUBE}: the cookie takes the unit after "_MainTex" and the shadow map;
    // every other entry samples none.
    const struct
    {
        uint32_t entry;
        // The texture unit expected for the cookie, or -1 for an entry that must not have one.
        // Without a shadow map the cookie follows "_MainTex" on unit 1; with one it moves to 2.
        // All twelve cookie entries are listed, the others by samples.
        int32_t unit;
    } cases[] = {{0, -1}, {3, -1}, {6, -1}, {9, -1}, {12, -1}, {15, -1}, {16, 1}, {17, 1}, {18, 2}, {19, 2}, {20, -1}, {25, -1},
        {26, 1}, {27, 1}, {28, 2}, {29, 2}, {30, 1}, {31, 1}, {32, 2}, {33, 2}};
    for (const GfxDeviceRenderer renderer : {kGfxRendererOpenGLCore, kGfxRendererVulkan})
    {
        UseRenderer(renderer);
        Shader& shader = ReadShader(kSampleLitTestPathID);
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "renderer " << int(renderer) << " entry " << c.entry);
            std::unique_ptr<SerializedSubProgram> entry = Entry(shader, c.entry);
            ASSERT_NE(entry, nullptr);
            if (c.unit < 0)
            {
                // Looks through all the entry's textures by name instead of asking for one unit,
                // so a cookie bound anywhere fails.
                for (const TextureParameter& parameter : entry->m_TextureParams)
                    EXPECT_NE(std::string(GetPropertyNameString(parameter.m_NameID)), "_LightTexture0");
                continue;
            }
            // Entry 29, for example, expects plain unit 2 in GLSL and the binding word of texture
            // 2 for the fragment stage in Vulkan.
            const uint32_t expected =
                renderer == kGfxRendererVulkan ? MakeBindingWord(1, uint32_t(c.unit), kBindingStageFragment) : uint32_t(c.unit);
            EXPECT_TRUE(SampleLitHasBinding(*entry, "_LightTexture0", expected));
            if (renderer == kGfxRendererOpenGLCore)
            {
                const std::string code(entry->m_Code.begin(), entry->m_Code.end());
                // Searches the text before any preprocessing, so it finds the declaration
                // whichever #ifdef branch it stands in.
                EXPECT_NE(code.find("uniform sampler2D _LightTexture0;"), std::string::npos);
            }
        }
    }
}

TEST_F(SampleLitFixtureShader, ShadowChannelsAddsTheSpotLightsDepthVariantWithItsShadowMatrix)
{
    UseRenderer(kGfxRendererVulkan);
    Shader& shader = ReadShader(kShadowChannelsTestPathID);
    ASSERT_NE(shader.GetStoredForm().GetParsedForm(), nullptr);
    const SerializedShader& parsed = *shader.GetStoredForm().GetParsedForm();
    EXPECT_EQ(parsed.m_Name, "Test/ShadowChannels");
    ASSERT_EQ(parsed.m_SubShaders.size(), 1u);
    ASSERT_EQ(parsed.m_SubShaders[0].m_Passes.size(), 3u);
    // The additive pass: {}, SHADOWS_CUBE, then SHADOWS_DEPTH on entries 12 and 13, GLSL then Vulkan.
    ShaderKeywordBits depth;
    // The added variant's entries come after the caster's 8 to 11, not next to the additive pass's
    // own 4 to 7, so the rule of four entries to a pass does not reach it.
    depth.Enable(GetShaderKeywordIndex("SHADOWS_DEPTH"));
    for (int stage = 1; stage <= 2; ++stage)
    {
        SCOPED_TRACE(stage);
        const auto& programs = parsed.m_SubShaders[0].m_Passes[1].m_Programs[stage].m_SubPrograms;
        ASSERT_EQ(programs.size(), 6u);
        for (size_t p = 4; p < 6; ++p)
        {
            EXPECT_TRUE(programs[p].m_KeywordBits == depth) << p;
            // Programs 4 and 5 are the same variant for the two platforms and share an index: 12
            // for stage 1, 13 for stage 2.
            EXPECT_EQ(programs[p].m_BlobIndex, uint32_t(12 + stage - 1)) << p;
        }
    }
    // 14 vectors, the light matrix and the shadow matrix.
    constexpr int32_t kChannelsFragmentBlockSize = 14 * 16 + 2 * 64;
    for (uint32_t index : {12u, 13u})
    {
        SCOPED_TRACE(index);
        std::unique_ptr<SerializedSubProgram> entry = Entry(shader, index);
        ASSERT_NE(entry, nullptr);
        for (int stage : {0, 1})
            EXPECT_EQ(ValidateSpirv(FixtureProgramStage(*entry, stage)), "");
        ASSERT_EQ(entry->m_ConstantBuffers.size(), 2u);
        EXPECT_EQ(entry->m_ConstantBuffers[1].m_Size, kChannelsFragmentBlockSize);
        // The spot light's depth map takes the same place as the other variants' shadow maps,
        // right after "_MainTex".
        EXPECT_TRUE(SampleLitHasBinding(*entry, "_ShadowMapTexture", MakeBindingWord(1, 1, kBindingStageFragment)));
    }
}

TEST_F(SampleLitFixtureShader, ShadowChannelsGLSLEntriesDefineTheChannelsOnTheForwardPassesOnly)
{
    UseRenderer(kGfxRendererOpenGLCore);
    Shader& shader = ReadShader(kShadowChannelsTestPathID);
    // Entries 0 to 7 the forward passes, 8 to 11 the casters, 12 and 13 the spot light's variant.
    for (uint32_t index = 0; index < 14; ++index)
    {
        SCOPED_TRACE(index);
        std::unique_ptr<SerializedSubProgram> entry = Entry(shader, index);
        ASSERT_NE(entry, nullptr);
        const std::string code(entry->m_Code.begin(), entry->m_Code.end());
        // The casters sit between two groups of forward entries, so the define is expected on 0 to
        // 7 and again on 12 and 13.
        const bool caster = index >= 8 && index < 12;
        EXPECT_EQ(code.find("#define SHADOW_CHANNELS 1\n") != std::string::npos, !caster);
        EXPECT_EQ(code.find("#define SHADOWS_DEPTH 1\n") != std::string::npos, index >= 12);
        if (index >= 12)
        {
            // Unit 1 as a plain number here; under Vulkan the same texture is checked by its
            // binding word.
            EXPECT_TRUE(SampleLitHasBinding(*entry, "_ShadowMapTexture", 1));
        }
    }
}

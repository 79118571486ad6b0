// Selection of the active and per-path sub-shaders under the LOD limit and render pipeline,
// the queue, the flags read from the active sub-shader, and the read accessors.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include <xxhash.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Shaders/Parsed/RenderQueueName.h"
#include "Runtime/Rendering/Shaders/Parsed/Tests/ParsedShaderTestSupport.h"
#include "Runtime/Rendering/Shaders/ShaderGlobals.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"

namespace
{
// Builds sub-shaders by hand, adds them to a fresh parsed shader and checks what selection picks.
// Sub-shaders go in first, then PostLoad or SetMaximumLOD runs the selection, and only then are
// the active index, path indices, queue and flags read. The LOD limit and the pipeline name are
// process-wide, so SetUp saves and neutralises them and TearDown puts them back. Tests looping
// over a table of sub-shaders replace m_Shader for each row, so TearDown always destroys the last
// one. The remaining tests cover queue names, tag and dependency lookups, default properties and
// the render state key.
class ParsedShaderSelection : public ParsedShaderTestBase
{
protected:
    void SetUp() override
    {
        ParsedShaderTestBase::SetUp();
        // Both globals are read before they are overwritten below; the other order would make
        // TearDown restore the test's values and leak them into later tests.
        m_SavedGlobalLOD = GetGlobalMaximumLOD();
        m_SavedPipeline = GlobalRenderPipelineName();
        // The largest int32_t, so the global limit rules out no sub-shader until a test lowers it.
        SetGlobalMaximumLOD(2147483647);
        SetGlobalRenderPipelineName(core::string());
        m_Shader = CreateParsedShader();
    }
    void TearDown() override
    {
        // The shader goes before the base class tears down what its SetUp installed, the reverse
        // of the order of creation.
        DestroyParsedShader(m_Shader);
        SetGlobalMaximumLOD(m_SavedGlobalLOD);
        SetGlobalRenderPipelineName(m_SavedPipeline);
        ParsedShaderTestBase::TearDown();
    }

    /// Sub-shader `index`'s path categories as a list of paths it was chosen for.
    std::vector<int32_t> PathIndices() const
    {
        // The position in the list is the path category and the value is the sub-shader index,
        // with -1 for a path that has none. {1, -1, 0, ...} reads as category 0 from sub-shader 1
        // and category 2 from sub-shader 0.
        std::vector<int32_t> paths;
        for (int32_t c = 0; c < kLightingPathCategoryCount; ++c)
            paths.push_back(m_Shader->GetPathSubShaderIndex(c));
        return paths;
    }

    ParsedShader* m_Shader = nullptr;
    int32_t m_SavedGlobalLOD = 0;
    core::string m_SavedPipeline;
};

TEST(RenderQueueNames, NamesAndOffsets)
{
    struct Row
    {
        const char* text;
        bool parses;
        // Compared only when `parses` is true; for the other rows the output has to stay
        // untouched.
        int32_t queue;
    };
    // Names match in any case and the offset is added to the base: "Transparent+100" is 3000 + 100
    // = 3100. A space works in place of a sign, and text after the digits is ignored. A sign
    // without digits, a longer word, a bare number and an empty text all fail. An offset too large
    // for int32_t ends at 2147483647 instead of wrapping.
    const Row rows[] = {
        {"Background", true, 1000},
        {"Geometry", true, 2000},
        {"AlphaTest", true, 2450},
        {"Transparent", true, 3000},
        {"overlay", true, 4000},
        {"Transparent+100", true, 3100},
        {"Transparent+1", true, 3001},
        {"Geometry-1", true, 1999},
        {"GEOMETRY-10", true, 1990},
        {"Overlay 5", true, 4005},
        {"Overlay 5 and more", true, 4005},
        {"Transparent+", false, 0},
        {"TRANSPARENTX", false, 0},
        {"3000", false, 0},
        {"2000", false, 0},
        {"", false, 0},
        {"Background+99999999999999999999", true, 2147483647},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        // A value no row produces, so a failed parse that still wrote to its output would show.
        int32_t queue = -7;
        EXPECT_EQ(ParseRenderQueueName(row.text, queue), row.parses);
        EXPECT_EQ(queue, row.parses ? row.queue : -7);
    }
}

TEST_F(ParsedShaderSelection, TheOnlySubShaderAboveTheLimitStaysActive)
{
    m_Shader->AddSubShader(MakeParsedTestSubShader({GrabPass("ForwardBase")}, {}, 600));
    // 600 is over the limit of 100, yet index 0 is still reported as active: that index falls back
    // to 0, while the path indices keep -1 to say nothing qualified.
    m_Shader->SetMaximumLOD(nullptr, 100);
    EXPECT_EQ(m_Shader->GetActiveSubShaderIndex(), 0);
    // Nothing qualifies, so no path has a sub-shader either.
    EXPECT_EQ(PathIndices(), (std::vector<int32_t> {-1, -1, -1, -1, -1, -1}));
}

TEST_F(ParsedShaderSelection, LODLimitSkipsToTheNextSubShader)
{
    m_Shader->AddSubShader(MakeParsedTestSubShader({GrabPass("ForwardBase")}, {}, 600));
    m_Shader->AddSubShader(MakeParsedTestSubShader({GrabPass("ForwardBase")}, {}, 200));
    m_Shader->PostLoad(nullptr);
    EXPECT_EQ(m_Shader->GetActiveSubShaderIndex(), 0);
    // The limit of 300 rules out LOD 600 but admits 200, so the second sub-shader becomes active.
    m_Shader->SetMaximumLOD(nullptr, 300);
    EXPECT_EQ(m_Shader->GetActiveSubShaderIndex(), 1);
    EXPECT_EQ(m_Shader->GetMaximumLOD(), 300);
    // Back to the global limit, which now cuts at 100: nothing qualifies.
    SetGlobalMaximumLOD(100);
    // -1 removes the shader's own limit. Both 600 and 200 exceed the global 100, so the active
    // index returns to 0 rather than staying at 1.
    m_Shader->SetMaximumLOD(nullptr, -1);
    EXPECT_EQ(m_Shader->GetActiveSubShaderIndex(), 0);
}

TEST_F(ParsedShaderSelection, PathsServedByEarlierSubShadersWin)
{
    struct Row
    {
        const char* first;
        const char* second;
        std::vector<int32_t> paths;
    };
    // The braces give path category numbers. A path is cleared when a lower-numbered path is
    // served by an earlier sub-shader, except category 1. In the first row category 2 comes from
    // sub-shader 0 and category 0 from the later sub-shader 1, so both stay.
    const Row rows[] = {
        // [A{2}, B{0}]: forward from A, vertex from B.
        {"ForwardBase", "Vertex", {1, -1, 0, -1, -1, -1}},
        // [A{0}, B{2}]: A serves vertex first, so the forward path has no sub-shader of its own.
        {"Vertex", "ForwardBase", {0, -1, -1, -1, -1, -1}},
        // [A{0}, B{1}]: the lightmapped vertex path is exempt from the rule.
        {"Vertex", "VertexLM", {0, 1, -1, -1, -1, -1}},
        // [A{2}, B{3}]: prepass after forward is cleared.
        {"ForwardBase", "PrepassBase", {-1, -1, 0, -1, -1, -1}},
        // [A{3}, B{5}]: motion vectors after prepass are cleared too.
        {"PrepassBase", "MotionVectors", {-1, -1, -1, 0, -1, -1}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.first) + ", " + row.second);
        // Sub-shaders accumulate in a parsed shader, so each row needs a new one; otherwise the
        // first row's pair would stay in front and decide every result.
        DestroyParsedShader(m_Shader);
        m_Shader = CreateParsedShader();
        m_Shader->AddSubShader(MakeParsedTestSubShader({GrabPass(row.first)}));
        m_Shader->AddSubShader(MakeParsedTestSubShader({GrabPass(row.second)}));
        m_Shader->PostLoad(nullptr);
        EXPECT_EQ(PathIndices(), row.paths);
        EXPECT_EQ(m_Shader->GetActiveSubShaderIndex(), 0);
    }
}

TEST_F(ParsedShaderSelection, SubShadersWithoutPassesAreNeverChosen)
{
    m_Shader->AddSubShader(MakeParsedTestSubShader({}));
    m_Shader->AddSubShader(MakeParsedTestSubShader({GrabPass("Vertex")}));
    m_Shader->PostLoad(nullptr);
    // The empty sub-shader is skipped but keeps its place, so the chosen index is 1, not 0.
    EXPECT_EQ(m_Shader->GetActiveSubShaderIndex(), 1);
    EXPECT_EQ(m_Shader->GetPathSubShaderIndex(0), 1);
}

TEST_F(ParsedShaderSelection, RenderPipelineTagMatchesByteForByte)
{
    m_Shader->AddSubShader(MakeParsedTestSubShader({GrabPass("ForwardBase")}, {{"RenderPipeline", "Custom"}}));
    m_Shader->AddSubShader(MakeParsedTestSubShader({GrabPass("ForwardBase")}));
    struct Row
    {
        const char* global;
        int32_t active;
    };
    // Only the exact text picks the tagged sub-shader 0. A different case, a trailing space or a
    // missing last letter falls through to the untagged sub-shader 1, as does an empty pipeline
    // name.
    const Row rows[] = {{"", 1}, {"custom", 1}, {"Custom ", 1}, {"Custo", 1}, {"Custom", 0}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.global);
        SetGlobalRenderPipelineName(core::string(row.global));
        // Confirms that the name was stored unchanged, trailing space included; if it were
        // trimmed, the "Custom " row would test the wrong text.
        ASSERT_STREQ(GlobalRenderPipelineName().c_str(), row.global);
        // The same shader serves all rows: calling PostLoad again selects afresh under the new
        // pipeline name.
        m_Shader->PostLoad(nullptr);
        EXPECT_EQ(m_Shader->GetActiveSubShaderIndex(), row.active);
        EXPECT_EQ(m_Shader->GetPathSubShaderIndex(2), row.active);
    }
}

TEST_F(ParsedShaderSelection, QueueOfTheActiveSubShader)
{
    struct Row
    {
        const char* value;
        int32_t queue;
        bool fails;
    };
    // The last two values do not parse as queue names, so the shader takes 2000 and the
    // sub-shader's own queue reads -1, meaning it has none.
    const Row rows[] = {
        {"Background", 1000, false},
        {"Transparent+100", 3100, false},
        {"Geometry-1", 1999, false},
        {"AlphaTest", 2450, false},
        {"Overlay 5", 4005, false},
        {"Transparent+", 2000, true},
        {"3000", 2000, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.value);
        DestroyParsedShader(m_Shader);
        m_Shader = CreateParsedShader();
        m_Shader->AddSubShader(MakeParsedTestSubShader({GrabPass(nullptr)}, {{"Queue", row.value}}));
        // Capturing starts after the sub-shader is built, so the errors counted below come from
        // PostLoad and the reads after it.
        LogCapture log;
        m_Shader->PostLoad(nullptr);
        EXPECT_EQ(m_Shader->GetRenderQueue(), row.queue);
        const std::string expected = std::string("Shader Unknown uses undefined Queue: '") + row.value + "'";
        // Once from the sub-shader's own queue, once for the shader's.
        int errors = 0;
        for (const CapturedLogEntry& entry : log.Entries())
        {
            if (entry.message == expected && entry.type == kLogTypeError && entry.instanceID == 0)
                ++errors;
        }
        EXPECT_EQ(errors, row.fails ? 2 : 0);
        EXPECT_EQ(m_Shader->GetSubShader(0).GetOwnQueue(), row.fails ? -1 : row.queue);
    }
}

TEST_F(ParsedShaderSelection, SettingTheSameMaximumLODDoesNotSelectAgain)
{
    // An undefined queue reports at every selection, which makes each one visible.
    m_Shader->AddSubShader(MakeParsedTestSubShader({GrabPass(nullptr)}, {{"Queue", "Nowhere"}}));
    LogCapture log;
    // A new shader's maximum is -1, so 250 is a change and runs the selection. Repeating 250 must
    // add no log entry, while 251 must add some again.
    m_Shader->SetMaximumLOD(nullptr, 250);
    const size_t afterFirst = log.Entries().size();
    EXPECT_GT(afterFirst, 0u);
    m_Shader->SetMaximumLOD(nullptr, 250);
    EXPECT_EQ(log.Entries().size(), afterFirst);
    m_Shader->SetMaximumLOD(nullptr, 251);
    EXPECT_GT(log.Entries().size(), afterFirst);
}

TEST_F(ParsedShaderSelection, FlagsOfTheActiveSubShader)
{
    struct Row
    {
        const char* tag;
        const char* value;
        int32_t disableBatching;
        bool ignoreProjector;
    };
    // Each row sets one tag, so the other flag is also checked at its default. DisableBatching has
    // three states, 0, 1 and 2; for IgnoreProjector "true" counts and "yes" does not.
    const Row rows[] = {
        {"DisableBatching", "True", 1, false},
        {"DisableBatching", "LodFading", 2, false},
        {"DisableBatching", "False", 0, false},
        {"IgnoreProjector", "true", 0, true},
        {"IgnoreProjector", "yes", 0, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.tag) + "=" + row.value);
        DestroyParsedShader(m_Shader);
        m_Shader = CreateParsedShader();
        m_Shader->AddSubShader(MakeParsedTestSubShader({GrabPass("Always")}, {{row.tag, row.value}}));
        m_Shader->PostLoad(nullptr);
        EXPECT_EQ(m_Shader->GetDisableBatching(), row.disableBatching);
        EXPECT_EQ(m_Shader->GetIgnoreProjector(), row.ignoreProjector);
        // Only ALWAYS passes: mask 5, but not lit.
        EXPECT_FALSE(m_Shader->HasLitPasses());
    }
}

TEST_F(ParsedShaderSelection, LitPassesOfAnySubShader)
{
    m_Shader->AddSubShader(MakeParsedTestSubShader({GrabPass("ShadowCaster")}));
    m_Shader->AddSubShader(MakeParsedTestSubShader({GrabPass("PrepassFinal")}, {}, 900));
    // The limit of 100 rules out the PrepassFinal sub-shader at LOD 900, yet its lit pass still
    // counts: HasLitPasses looks beyond the active sub-shader.
    m_Shader->SetMaximumLOD(nullptr, 100);
    EXPECT_TRUE(m_Shader->HasLitPasses());
}

TEST_F(ParsedShaderSelection, TagValuesOfTheActiveOrAnySubShader)
{
    m_Shader->AddSubShader(MakeParsedTestSubShader({GrabPass(nullptr)}, {{"RenderType", "Opaque"}}, 500));
    m_Shader->AddSubShader(MakeParsedTestSubShader({GrabPass(nullptr)}, {{"Other", "Thing"}}, 100));
    m_Shader->SetMaximumLOD(nullptr, 200);
    ASSERT_EQ(m_Shader->GetActiveSubShaderIndex(), 1);
    // With true only the active sub-shader is asked, and sub-shader 1 has no RenderType, hence 0.
    // With false the value is found in the inactive sub-shader 0. Values come back as tag IDs, and
    // 0 means not found.
    EXPECT_EQ(GetShaderTagValue(*m_Shader, kShaderTagRenderType, true), 0);
    EXPECT_EQ(GetShaderTagValue(*m_Shader, kShaderTagRenderType, false), GetShaderTagID("Opaque"));
    EXPECT_EQ(GetShaderTagValue(*m_Shader, GetShaderTagID("Other"), true), GetShaderTagID("Thing"));
    EXPECT_EQ(GetShaderTagValue(*m_Shader, GetShaderTagID("Missing"), false), 0);
}

TEST_F(ParsedShaderSelection, SubShaderQueuesFallBackToTheShaders)
{
    m_Shader->AddSubShader(MakeParsedTestSubShader({GrabPass(nullptr)}, {{"Queue", "AlphaTest"}}));
    m_Shader->AddSubShader(MakeParsedTestSubShader({GrabPass(nullptr)}));
    m_Shader->PostLoad(nullptr);
    EXPECT_EQ(m_Shader->GetSubShaderRenderQueue(0), 2450);
    // Sub-shader 1 has no Queue tag, so it reports the shader's queue, which was itself taken from
    // the active sub-shader 0.
    EXPECT_EQ(m_Shader->GetSubShaderRenderQueue(1), 2450);

    // No selection is run on this one, so it shows the starting values: queue 2000, active index 0
    // and no LOD limit of its own. TearDown knows only m_Shader, so the test destroys it itself.
    ParsedShader* fresh = CreateParsedShader();
    fresh->AddSubShader(MakeParsedTestSubShader({GrabPass(nullptr)}));
    EXPECT_EQ(fresh->GetSubShaderRenderQueue(0), 2000);
    EXPECT_EQ(fresh->GetActiveSubShaderIndex(), 0);
    EXPECT_EQ(fresh->GetMaximumLOD(), -1);
    DestroyParsedShader(fresh);
}

TEST_F(ParsedShaderSelection, DependenciesAreFoundByExactName)
{
    m_Shader->AddDependency(core::string("BaseMap"), core::string("Hidden/Base"));
    m_Shader->AddDependency(core::string("basemap"), core::string("Hidden/Lower"));
    m_Shader->AddDependency(core::string("BaseMap"), core::string("Hidden/Second"));
    // "BaseMap" was added twice with different targets; the entry added first wins, and the later
    // one does not replace it.
    const core::string* found = m_Shader->FindDependency(core::string("BaseMap"));
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->c_str(), "Hidden/Base");
    const core::string* lower = m_Shader->FindDependency(core::string("basemap"));
    ASSERT_NE(lower, nullptr);
    EXPECT_STREQ(lower->c_str(), "Hidden/Lower");
    EXPECT_EQ(m_Shader->FindDependency(core::string("BASEMAP")), nullptr);
    EXPECT_EQ(m_Shader->FindDependency(core::string("BaseMap2")), nullptr);
}

TEST_F(ParsedShaderSelection, DefaultPropertiesAreClonedUnderTheGivenLabel)
{
    void* block = AllocateMemory(sizeof(ShaderParameterSheet), 16, kMemShader);
    ShaderParameterSheet* defaults = new (block) ShaderParameterSheet(kMemShader);
    const int32_t name = PropertyNameToId("_ParsedCloneValue");
    defaults->SetFloat(name, 0.75f);
    // The test does not free `defaults` after handing it over, unlike the clone, which it destroys
    // itself.
    m_Shader->SetDefaultProperties(defaults);

    ShaderParameterSheet* clone = m_Shader->CloneDefaultProperties(kMemMaterial);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetLabel(), kMemMaterial);
    EXPECT_EQ(clone->GetRefCount(), 1);
    const int32_t index = clone->Find(kShaderParamFloat, name);
    ASSERT_GE(index, 0);
    EXPECT_EQ(clone->GetFloatAt(index), 0.75f);
    // The clone is a separate sheet: making it leaves the source's reference count at 1.
    EXPECT_EQ(defaults->GetRefCount(), 1);
    // The sheet lives in raw allocated memory, so the destructor is called by hand and the block
    // is then freed under the label it was cloned with.
    clone->~ShaderParameterSheet();
    FreeMemory(clone, kMemMaterial);
}

uint32_t ParsedTestFloatBits(float value)
{
    // Copying the bytes gives the exact bit pattern without breaking aliasing rules; 5.0f becomes
    // 0x40A00000. The key hashes these bits, not converted integers.
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

TEST_F(ParsedShaderSelection, RenderStateKeyHashesTheBoundValues)
{
    dynamic_array<int32_t> names(kMemDynamicArray);
    ShaderParameterSheet material(kMemMaterial);
    ShaderParameterSheet global(kMemMaterial);
    // An empty name list gives the key 0 directly; XXH32 is not expected to match here.
    EXPECT_EQ(ComputeRenderStateKey(names, &material, &global), 0);

    const int32_t src = PropertyNameToId("_ParsedKeySrc");
    const int32_t dst = PropertyNameToId("_ParsedKeyDst");
    const int32_t unset = PropertyNameToId("_ParsedKeyUnset");
    names.push_back(src);
    names.push_back(dst);
    names.push_back(unset);
    material.SetFloat(src, 5.0f);
    global.SetFloat(src, 1.0f);
    global.SetFloat(dst, 10.0f);
    // One word per name, in the order of `names`. The material's 5 hides the global 1, the second
    // name is only in the global sheet and gives 10, and a name found in neither contributes 0.
    const uint32_t words[] = {ParsedTestFloatBits(5.0f), ParsedTestFloatBits(10.0f), 0u};
    EXPECT_EQ(uint32_t(ComputeRenderStateKey(names, &material, &global)), XXH32(words, sizeof(words), 0x8f37154bu));

    // Two materials with equal values share a key; another value gives another one.
    ShaderParameterSheet other(kMemMaterial);
    other.SetFloat(src, 5.0f);
    EXPECT_EQ(ComputeRenderStateKey(names, &other, &global), ComputeRenderStateKey(names, &material, &global));
    other.SetFloat(src, 6.0f);
    EXPECT_NE(ComputeRenderStateKey(names, &other, &global), ComputeRenderStateKey(names, &material, &global));
}

TEST_F(ParsedShaderSelection, RenderStateKeyOfManyNamesLeavesTheStack)
{
    // 499 names fit the stack buffer; 600 take a temporary block. Both hash the same words.
    for (const size_t count : {size_t(499), size_t(500), size_t(600)})
    {
        SCOPED_TRACE(count);
        dynamic_array<int32_t> names(kMemDynamicArray);
        ShaderParameterSheet material(kMemMaterial);
        std::vector<uint32_t> words;
        for (size_t i = 0; i < count; ++i)
        {
            const int32_t name = PropertyNameToId(("_ParsedKeyMany" + std::to_string(i)).c_str());
            names.push_back(name);
            // Every name gets a different value, so a word dropped, repeated or put in another
            // order changes the hashed input.
            material.SetFloat(name, float(i));
            words.push_back(ParsedTestFloatBits(float(i)));
        }
        // The global sheet may be null; every name is found in the material here, so nothing has
        // to be looked up in it.
        EXPECT_EQ(uint32_t(ComputeRenderStateKey(names, &material, nullptr)),
            XXH32(words.data(), words.size() * sizeof(uint32_t), 0x8f37154bu));
    }
}
}

/*
 * Checks how shader plug-ins declare keywords and flags, and how the engine merges and queries
 * those declarations. Registering a plug-in calls its function, which fills a keyword interface;
 * names become bit indices through an installed lookup hook, here a small fixed table. The
 * declarations are merged into one process-wide record, while the flag and counting queries are
 * asked of the registered plug-ins. The fixture empties the list and sets the hook around each
 * test, because both outlive it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Core/Plugins/ShaderPlugins.h"

namespace
{
// A small keyword table standing in for the shaders subsystem's: indices at word edges.
int LookUpTestKeyword(const char* name)
{
    struct Keyword
    {
        const char* name;
        int index;
    };
    // An index selects word index / 64 and bit index % 64: 64 is word 1 bit 0, 65 is word 1 bit 1,
    // 255 is word 3 bit 63. -1 and 256 lie just outside the valid range 0 to 255.
    static const Keyword kKeywords[] = {{"FIRST", 0}, {"WORD1", 64}, {"MID", 65}, {"LAST", 255}, {"NEGATIVE", -1},
        {"BEYOND", 256}};
    for (const Keyword& keyword : kKeywords)
    {
        if (std::strcmp(keyword.name, name) == 0)
            return keyword.index;
    }
    // An unlisted name gets the same index as LAST, so a misspelt name in a test sets bit 255
    // instead of being ignored.
    return 255;
}

void DeclaresFlagsOnly(int event, ShaderPluginKeywordsInterface* keywords)
{
    // Declarations are made for event 4 alone; for other events the interface is left untouched.
    if (event != 4)
        return;
    keywords->AddFlagsA(0x3);
    keywords->AddFlagsB(0x4);
}

void DeclaresMidAndFlags(int event, ShaderPluginKeywordsInterface* keywords)
{
    if (event != 4)
        return;
    keywords->AddKeyword("MID");
    keywords->AddKeyword(nullptr);
    keywords->AddFlagsA(0x2);
    keywords->AddFlagsB(0x80000000u);
}

void DeclaresFirstAndLast(int event, ShaderPluginKeywordsInterface* keywords)
{
    if (event != 4)
        return;
    keywords->AddKeyword("FIRST");
    keywords->AddKeyword("LAST");
    keywords->AddFlagsA(0x10);
}

// The shader plug-in list and the keyword lookup are process-wide; each test starts clean.
class ShaderPluginTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ClearShaderPlugins();
        SetShaderKeywordIndexHook(&LookUpTestKeyword);
    }
    void TearDown() override
    {
        ClearShaderPlugins();
        SetShaderKeywordIndexHook(nullptr);
    }
};
} // namespace

// The refused plug-in declared A bits 0 and 1 and B bit 2. Asking for bits 0 and 2 shows that its
// flags were dropped along with it.
TEST_F(ShaderPluginTest, APluginThatDeclaresFlagsButNoKeywordsIsNotRegistered)
{
    EXPECT_FALSE(RegisterShaderPlugin(nullptr, &DeclaresFlagsOnly));
    EXPECT_FALSE(AnyShaderPluginHasFlagA(0));
    EXPECT_FALSE(AnyShaderPluginHasFlagB(2));
    EXPECT_EQ(GetShaderPluginKeywords().m_FlagsA, 0u);
}

TEST_F(ShaderPluginTest, RegisteredPluginsAddTheirKeywordsAndFlagsToTheGlobalDeclarations)
{
    EXPECT_TRUE(RegisterShaderPlugin(nullptr, &DeclaresMidAndFlags));
    EXPECT_TRUE(RegisterShaderPlugin(nullptr, &DeclaresFirstAndLast));

    const ShaderPluginKeywords& global = GetShaderPluginKeywords();
    EXPECT_EQ(global.m_KeywordMasks[0], 1ull);
    // MID has index 65, so it sets bit 1 of word 1, which is the value 2.
    EXPECT_EQ(global.m_KeywordMasks[1], 2ull);
    EXPECT_EQ(global.m_KeywordMasks[2], 0ull);
    EXPECT_EQ(global.m_KeywordMasks[3], 1ull << 63);
    // The flags of both plug-ins are combined by OR: 0x2 | 0x10 = 0x12.
    EXPECT_EQ(global.m_FlagsA, 0x12u);
    EXPECT_EQ(global.m_FlagsB, 0x80000000u);
}

TEST_F(ShaderPluginTest, FlagQueriesTestBitNumberModulo32OfEachRegisteredPlugin)
{
    ASSERT_TRUE(RegisterShaderPlugin(nullptr, &DeclaresMidAndFlags));
    ASSERT_TRUE(RegisterShaderPlugin(nullptr, &DeclaresFirstAndLast));
    struct Row
    {
        uint32_t bit;
        bool expectA;
        bool expectB;
    };
    const Row rows[] = {
        {1, true, false},   // flags A 0x2 of the first plug-in
        {33, true, false},  // the same bit, modulo 32
        {4, true, false},   // flags A 0x10 of the second plug-in
        {0, false, false},
        {31, false, true},  // flags B 0x80000000
        {63, false, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.bit);
        EXPECT_EQ(AnyShaderPluginHasFlagA(row.bit), row.expectA);
        EXPECT_EQ(AnyShaderPluginHasFlagB(row.bit), row.expectB);
    }
}

TEST_F(ShaderPluginTest, CountingKeywordsCountsOnlyThoseTheSetAndThePluginsShare)
{
    ASSERT_TRUE(RegisterShaderPlugin(nullptr, &DeclaresFirstAndLast)); // bits 0 and 255
    struct Row
    {
        const char* name;
        // The second row sets bit 1, all of word 2 and every bit of word 3 but the top one, so it
        // comes as close as possible to bits 0 and 255 without touching them.
        uint64_t set[kShaderPluginKeywordWords];
        int32_t expectCount;
    };
    const Row rows[] = {
        {"empty set", {0, 0, 0, 0}, 0},
        {"only undeclared keywords", {2, 0, ~0ull, 0x7FFFFFFFFFFFFFFFull}, 0},
        {"one shared keyword", {1, 0, 0, 0}, 1},
        {"both shared keywords", {~0ull, ~0ull, ~0ull, ~0ull}, 2},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Starts at -1 so that the rows expecting 0 prove that the count is written even when
        // nothing matches.
        int32_t count = -1;
        EXPECT_EQ(CountShaderPluginKeywords(row.set, count), row.expectCount != 0);
        EXPECT_EQ(count, row.expectCount);
    }
}

TEST_F(ShaderPluginTest, AddKeywordIgnoresNullNamesIndicesOutsideTheTableAndAMissingLookup)
{
    struct Row
    {
        const char* name;
        bool withLookup;
        uint64_t expectMasks[kShaderPluginKeywordWords];
    };
    const Row rows[] = {
        {"WORD1", true, {0, 1, 0, 0}},
        {nullptr, true, {0, 0, 0, 0}},
        {"NEGATIVE", true, {0, 0, 0, 0}},
        {"BEYOND", true, {0, 0, 0, 0}},
        {"WORD1", false, {0, 0, 0, 0}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name != nullptr ? row.name : "null");
        // Set again for each row, as the hook is process-wide. The last row repeats WORD1 without
        // a lookup, so its empty masks can only come from the missing hook.
        SetShaderKeywordIndexHook(row.withLookup ? &LookUpTestKeyword : nullptr);
        ShaderPluginKeywords keywords;
        keywords.AddKeyword(row.name);
        // Compares all the words, so a bit that lands in the wrong word, as an unchecked -1 or 256
        // might cause, is noticed too.
        for (int word = 0; word < kShaderPluginKeywordWords; ++word)
            EXPECT_EQ(keywords.m_KeywordMasks[word], row.expectMasks[word]) << "word " << word;
    }
}

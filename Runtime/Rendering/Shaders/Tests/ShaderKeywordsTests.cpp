// The keyword registry: built-in indices, text to set and back, the 256-name limit.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Plugins/ShaderPlugins.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"

namespace
{
// Each test gets its own registry, created before the body and destroyed after it, so names added
// by one test cannot shift the indices that another expects.
class ShaderKeywords : public testing::Test
{
protected:
    void SetUp() override { m_Registry.Create(); }
    void TearDown() override { m_Registry.Destroy(); }
    ShaderKeywordRegistry m_Registry;
};

TEST_F(ShaderKeywords, BuiltinsComeFirstAndNewNamesFollow)
{
    // The order of these lookups matters, because looking up an unknown name adds it. The built-in
    // names end at 31, so BILLBOARD_FACE_CAMERA_POS takes 32, its repeat finds 32 again, and
    // "spot" takes 33.
    EXPECT_EQ(m_Registry.GetIndex("SPOT"), 0);
    EXPECT_EQ(m_Registry.GetIndex("INSTANCING_ON"), 25);
    EXPECT_EQ(m_Registry.GetIndex("PROCEDURAL_INSTANCING_ON"), 26);
    EXPECT_EQ(m_Registry.GetIndex("EDITOR_VISUALIZATION"), 31);
    EXPECT_EQ(m_Registry.GetIndex("BILLBOARD_FACE_CAMERA_POS"), 32);
    EXPECT_EQ(m_Registry.GetIndex("BILLBOARD_FACE_CAMERA_POS"), 32);
    EXPECT_EQ(m_Registry.GetIndex("spot"), 33); // case-sensitive
    EXPECT_STREQ(m_Registry.GetName(31), "EDITOR_VISUALIZATION");
    // Two names were added, so 33 is the last index in use and 34 the first without a name. An
    // index out of range on either side gives an empty string, not null.
    EXPECT_STREQ(m_Registry.GetName(34), "");
    EXPECT_STREQ(m_Registry.GetName(-1), "");
}

TEST_F(ShaderKeywords, TextParsesToTheNamesItHolds)
{
    struct Row
    {
        const char* text;
        std::vector<int> bits;
    };
    // The rows cover empty text, runs of spaces, spaces at both ends, and a repeated name, which
    // sets its bit once.
    const std::vector<Row> rows = {
        {"", {}},
        {"SPOT", {0}},
        {"SPOT  POINT", {0, 3}},
        {"  FOG_EXP  ", {17}},
        {"POINT SPOT POINT", {0, 3}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        ShaderKeywordBits bits;
        bits.Enable(200); // parsing starts from an empty set
        m_Registry.Parse(row.text, bits);
        ShaderKeywordBits expected;
        for (int bit : row.bits)
            expected.Enable(bit);
        // Comparing whole sets also catches stray bits, such as a 200 left over from before the
        // parse.
        EXPECT_TRUE(bits == expected);
    }
}

TEST_F(ShaderKeywords, LongTextsParseLikeShortOnes)
{
    // Each step adds 16 characters, so the loop stops at exactly 4000 after 250 copies. The
    // different name comes last, so a parse that cut the text short would miss it.
    std::string text;
    while (text.size() < 4000)
        text += "SHADOWS_SOFT    ";
    text += "LIGHTMAP_ON";
    ShaderKeywordBits bits;
    m_Registry.Parse(text.c_str(), bits);
    EXPECT_EQ(bits.Count(), 2);
    EXPECT_TRUE(bits.IsEnabled(8));
    EXPECT_TRUE(bits.IsEnabled(11));
}

TEST_F(ShaderKeywords, SetsPrintSortedByName)
{
    ShaderKeywordBits bits;
    // In index order SPOT (0) would print before EDITOR_VISUALIZATION (31), so the expected text
    // can only come from sorting by name.
    bits.Enable(31);
    bits.Enable(0);
    EXPECT_STREQ(m_Registry.ToString(bits).c_str(), "EDITOR_VISUALIZATION SPOT");
    std::vector<core::string> names;
    m_Registry.ToNames(bits, names);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_STREQ(names[0].c_str(), "EDITOR_VISUALIZATION");
    EXPECT_STREQ(m_Registry.ToString(ShaderKeywordBits()).c_str(), "");
}

TEST(ShaderKeywordJoining, JoinsWithSingleSpaces)
{
    const std::vector<core::string> names = {core::string("b"), core::string("a"), core::string("c")};
    // The plain join keeps the order it is given; only the keyword join sorts. An empty list gives
    // an empty string.
    EXPECT_STREQ(JoinWithSpaces(names).c_str(), "b a c");
    EXPECT_STREQ(JoinSortedKeywordNames(names).c_str(), "a b c");
    EXPECT_STREQ(JoinWithSpaces({}).c_str(), "");
}

TEST_F(ShaderKeywords, The257thNameIsReportedWithEveryNameAndSetsNoBit)
{
    std::vector<std::string> added;
    // Fills the registry to its limit, checking that each new name takes the next free index.
    // Adding 1000 keeps every number at four digits, so no added name is the start of another and
    // the text search below cannot match the wrong one.
    for (int i = m_Registry.GetCount(); i < kShaderKeywordCount; ++i)
    {
        added.push_back("KEYWORD_" + std::to_string(1000 + i));
        ASSERT_EQ(m_Registry.GetIndex(added.back().c_str()), i);
    }
    ClearReportedMessages();
    LogCapture capture;
    EXPECT_EQ(m_Registry.GetIndex("ONE_TOO_MANY"), kInvalidShaderKeywordIndex);
    EXPECT_EQ(m_Registry.GetCount(), kShaderKeywordCount);
    const std::vector<std::string> messages = capture.Messages();
    ASSERT_EQ(messages.size(), 1u);
    const std::string& message = messages[0];
    // A search from the back that starts at position 0 can only match at the very start, so this
    // checks the prefix of the message.
    EXPECT_EQ(message.rfind("Maximum number (256) of shader keywords exceeded, keyword ONE_TOO_MANY will be ignored.\n"
                            "You will have to delete some shaders or make them use less keywords.\n"
                            "Keywords used in project now: DIRECTIONAL DIRECTIONAL_COOKIE ",
                  0),
        0u);
    for (const std::string& name : added)
        EXPECT_NE(message.find(" " + name), std::string::npos) << name;
    EXPECT_NE(message.find(" SPOT"), std::string::npos);

    // The same name again is reported once only; a parsed text sets no bit for it.
    ShaderKeywordBits bits;
    m_Registry.Parse("ONE_TOO_MANY SPOT", bits);
    EXPECT_EQ(bits.Count(), 1);
    EXPECT_TRUE(bits.IsEnabled(0));
    // 255 is the last valid index; the refused name must not end up on it.
    EXPECT_FALSE(bits.IsEnabled(255));
    EXPECT_EQ(capture.Messages().size(), 1u);
}

TEST(ShaderKeywordRegistryProcess, PluginKeywordsUseTheRegistry)
{
    // This test uses the process-wide registry instead of the fixture's, so that one must already
    // exist when the test starts.
    ASSERT_TRUE(GetShaderKeywordRegistry().IsCreated());
    EXPECT_EQ(GetShaderKeywordIndex("DIRECTIONAL"), 1);
    ShaderPluginKeywords keywords;
    keywords.AddKeyword("POINT_COOKIE");
    // POINT_COOKIE has index 4, so it is bit 4 of the first mask word, the value 16.
    EXPECT_EQ(keywords.m_KeywordMasks[0], uint64_t(1) << 4);
}
} // namespace

// The tag registry: case-blind ids, the well-known tags and pass types, unknown ids.
#include <gtest/gtest.h>

#include "Runtime/Rendering/Shaders/ShaderTags.h"

namespace
{
// Each test gets a registry of its own, so the first new name in it has a predictable id.
class ShaderTags : public testing::Test
{
protected:
    void SetUp() override { m_Registry.Create(); }
    void TearDown() override { m_Registry.Destroy(); }
    ShaderTagRegistry m_Registry;
};

TEST_F(ShaderTags, NamesGetCaseBlindIds)
{
    struct Row
    {
        const char* name;
        int32_t id;
        const char* readBack;
    };
    // Rows run in order on one registry. "Opaque" is new and takes 27, the first id after the
    // well-known ones; "OPAQUE" then finds that entry and reads back the spelling registered
    // first.
    const Row rows[] = {
        {"<invalid>", 0, ""},
        {"lightmode", 1, "LIGHTMODE"},
        {"LIGHTMODE", 1, "LIGHTMODE"},
        {"VERTEX", 4, "Vertex"},
        {"RenderPipeline", 17, "RenderPipeline"},
        {"always", 18, "ALWAYS"},
        {"NeverExecuted", 26, "NEVEREXECUTED"},
        {"Opaque", 27, "Opaque"},
        {"OPAQUE", 27, "Opaque"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(m_Registry.GetID(row.name), row.id);
        EXPECT_STREQ(m_Registry.GetName(row.id).c_str(), row.readBack);
    }
}

TEST_F(ShaderTags, EmptyNamesAndUnknownIds)
{
    EXPECT_EQ(m_Registry.GetID(""), 0);
    EXPECT_EQ(m_Registry.GetID("AfterEmpty"), 27); // "" registered nothing
    EXPECT_STREQ(m_Registry.GetName(0).c_str(), "");
    // 27 was the last id given out, so 28 is the first unknown one.
    EXPECT_STREQ(m_Registry.GetName(28).c_str(), "<unknown tag>");
    EXPECT_STREQ(m_Registry.GetName(-3).c_str(), "<unknown tag>");
}

TEST_F(ShaderTags, PassTypesShareTheWellKnownIds)
{
    // Indexed by pass type: type 0 gives 18, the id of "ALWAYS", and type 8 gives 2.
    const int32_t expected[kShaderPassTypeCount] = {18, 4, 5, 6, 19, 20, 21, 22, 2, 3, 23, 24, 25, 26};
    for (int32_t passType = 0; passType < kShaderPassTypeCount; ++passType)
        EXPECT_EQ(m_Registry.GetPassTypeTagID(passType), expected[passType]) << passType;
    // One past the last pass type gives 0, the id of the empty name.
    EXPECT_EQ(m_Registry.GetPassTypeTagID(14), 0);
}

// Uses the process-wide registry without creating it, so it must already be up when tests run.
TEST(ShaderTagRegistryProcess, StartsWithTheEngine)
{
    EXPECT_EQ(GetShaderTagID("lightmode"), kShaderTagLightMode);
    EXPECT_EQ(GetShaderPassTypeTagID(4), GetShaderTagID("FORWARDBASE"));
}
} // namespace

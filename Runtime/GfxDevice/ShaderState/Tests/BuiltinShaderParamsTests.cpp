/*
 * Pins down the built-in shader parameter tables through literal names and indices, so reordering
 * a table or dropping an alias shows up as a failing row. A name goes through a per-kind map to an
 * index, the index goes back to a table name, and the property-name registry packs kind and index
 * into one id. The maps and the registry are shared by all tests in the process, so a test that
 * tears them down or swaps them puts them back before it ends. The default contents of a fresh
 * value block are checked apart from the maps.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
// Each map numbers its entries on its own, so an index means nothing without its map:
// "glstate_matrix_projection" is 0 in the matrix map and 4 in the instance matrix map.
enum BuiltinMapKind
{
    kInstanceMatrixMap,
    kVectorMap,
    kMatrixMap,
    kTexMap,
};

// Gives the four lookups one signature so that a test row can name its map as data. The index
// pointer is handed on unchanged, null included.
bool FindInBuiltinMapForTest(BuiltinMapKind map, const char* name, int32_t* index)
{
    switch (map)
    {
        case kInstanceMatrixMap: return FindBuiltinInstanceMatrixParam(name, index);
        case kVectorMap: return FindBuiltinVectorParam(name, index);
        case kMatrixMap: return FindBuiltinMatrixParam(name, index);
        case kTexMap: return FindBuiltinTexParam(name, index);
    }
    // Reached only for a value that is none of the enumerators; it counts as a miss and leaves the
    // index unwritten.
    return false;
}

// The tables are built by the property-name registry's start-up; the fixture makes sure of it, so
// a test does not depend on whether anything interned a name before it.
class BuiltinShaderParamsTest : public testing::Test
{
protected:
    // Runs before each test of the fixture, including those that follow a cleanup; when the tables
    // are already there the call keeps them.
    void SetUp() override { BuildBuiltinShaderParamTables(); }
};

// The rows sit on both sides of a table's end: vector 113 is the last entry and 114 already
// answers the placeholder. Negative indices, down to INT32_MIN, must answer it too rather than
// read before the table.
TEST_F(BuiltinShaderParamsTest, NameQueriesAnswerTheTableNameOrNoninit)
{
    struct Row
    {
        const char* (*query)(int32_t);
        int32_t index;
        const char* name;
    };
    const Row rows[] = {
        {&GetBuiltinVectorParamName, 0, "quelt_LightColor0"},
        {&GetBuiltinVectorParamName, 113, "quelt_MotionVectorsParams"},
        {&GetBuiltinVectorParamName, 114, "<noninit>"},
        {&GetBuiltinVectorParamName, -1, "<noninit>"},
        {&GetBuiltinVectorParamName, 47, "_ShadowOffsets0"},
        {&GetBuiltinVectorParamName, 92, "quelt_CameraWorldClipPlanes5"},
        {&GetBuiltinMatrixParamName, 21, "quelt_MatrixNonJitteredVP"},
        {&GetBuiltinMatrixParamName, 22, "<noninit>"},
        {&GetBuiltinTexParamName, 22, "quelt_ProbeVolumeSH"},
        {&GetBuiltinTexParamName, 23, "<noninit>"},
        {&GetBuiltinInstanceMatrixParamName, 4, "glstate_matrix_projection"},
        {&GetBuiltinInstanceMatrixParamName, 6, "<noninit>"},
        {&GetBuiltinInstanceMatrixParamName, INT32_MIN, "<noninit>"},
    };
    for (const Row& row : rows)
    {
        // The same index can occur for two tables, as 22 does, so the expected name in the failure
        // text tells the rows apart.
        SCOPED_TRACE(row.index);
        EXPECT_STREQ(row.name, row.query(row.index));
    }
}

// A round trip from index to name and back. It also proves the names within a table distinct,
// since a name held twice could be found at only one of its indices.
TEST_F(BuiltinShaderParamsTest, EveryTableNameIsFoundAtItsOwnIndex)
{
    struct Table
    {
        BuiltinMapKind map;
        const char* (*name)(int32_t);
        int count;
    };
    const Table tables[] = {
        {kInstanceMatrixMap, &GetBuiltinInstanceMatrixParamName, kBuiltinInstanceMatrixParamCount},
        {kVectorMap, &GetBuiltinVectorParamName, kBuiltinVectorParamCount},
        {kMatrixMap, &GetBuiltinMatrixParamName, kBuiltinMatrixParamCount},
        {kTexMap, &GetBuiltinTexParamName, kBuiltinTexParamCount},
    };
    for (const Table& table : tables)
        for (int32_t i = 0; i < table.count; ++i)
        {
            SCOPED_TRACE(table.name(i));
            // No loop index is -1, so a lookup that reports success without writing the index is
            // caught.
            int32_t index = -1;
            EXPECT_TRUE(FindInBuiltinMapForTest(table.map, table.name(i), &index));
            EXPECT_EQ(i, index);
        }
}

// An array name leads to its first element, and an alias to the element it stands for:
// "quelt_LightAtten" starts at 24, so "glstate_light2_attenuation" is 24 + 2 = 26.
TEST_F(BuiltinShaderParamsTest, LookupsFindAliasesAndArrayNames)
{
    struct Row
    {
        BuiltinMapKind map;
        const char* name;
        bool found;
        int32_t index;
        int arraySize; // 0: not checked
    };
    const Row rows[] = {
        {kVectorMap, "quelt_LightColor", true, 0, 8},
        {kVectorMap, "quelt_LightColor3", true, 3, 1},
        {kVectorMap, "quelt_LightPosition", true, 8, 8},
        {kVectorMap, "quelt_SpotDirection", true, 16, 8},
        {kVectorMap, "quelt_LightAtten", true, 24, 8},
        {kVectorMap, "_ShadowOffsets", true, 47, 4},
        {kVectorMap, "quelt_ShadowSplitSpheres", true, 55, 4},
        {kVectorMap, "quelt_CameraWorldClipPlanes", true, 87, 6},
        {kVectorMap, "glstate_light2_attenuation", true, 26, 1},
        {kVectorMap, "glstate_light3_diffuse", true, 3, 0},
        {kVectorMap, "glstate_light0_position", true, 8, 0},
        {kVectorMap, "glstate_light1_spotDirection", true, 17, 0},
        {kVectorMap, "quelt_Light", false, 0, 0},
        {kVectorMap, "quelt_LightColor8", false, 0, 0},
        {kVectorMap, "", false, 0, 0},
        {kVectorMap, "white", false, 0, 0},
        {kMatrixMap, "_World2Shadow2", true, 8, 0},
        {kMatrixMap, "_World2Shadow", true, 6, 0},
        {kMatrixMap, "quelt_World2Shadow3", true, 9, 0},
        {kMatrixMap, "quelt_WorldToShadow", true, 6, 4},
        {kMatrixMap, "_LightMatrix0", true, 15, 0},
        {kMatrixMap, "_ProjectorClip", true, 13, 0},
        {kMatrixMap, "glstate_matrix_projection", true, 0, 1},
        {kMatrixMap, "white", false, 0, 0},
        {kInstanceMatrixMap, "glstate_matrix_projection", true, 4, 0},
        {kInstanceMatrixMap, "_Object2World", true, 0, 0},
        {kInstanceMatrixMap, "_World2Object", true, 1, 0},
        {kInstanceMatrixMap, "quelt_WorldToCamera", false, 0, 0},
        {kTexMap, "white", true, 0, 0},
        {kTexMap, "quelt_SpecCube1", true, 21, 0},
        {kTexMap, "White", false, 0, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Larger than any table index, so an untouched value cannot be mistaken for a hit.
        int32_t index = 12345;
        // An assertion that ends the whole test, because the checks below would otherwise use an
        // index that was never found.
        ASSERT_EQ(row.found, FindInBuiltinMapForTest(row.map, row.name, &index));
        if (!row.found)
        {
            EXPECT_EQ(12345, index) << "a miss leaves the index as it was";
            continue;
        }
        EXPECT_EQ(row.index, index);
        // A caller that only wants to know whether a name exists may pass no index.
        EXPECT_TRUE(FindInBuiltinMapForTest(row.map, row.name, nullptr));
        // The size belongs to the index, not to the name that led there: 0 answers 8 for the whole
        // light colour array, while 3, inside the same array, answers 1.
        if (row.arraySize != 0 && row.map == kVectorMap)
        {
            EXPECT_EQ(row.arraySize, GetBuiltinVectorParamArraySize(index));
        }
        if (row.arraySize != 0 && row.map == kMatrixMap)
        {
            EXPECT_EQ(row.arraySize, GetBuiltinMatrixParamArraySize(index));
        }
    }
}

// Here the spelling decides, not the index: "quelt_LightColor0" shares index 0 with
// "quelt_LightColor" but is not an array name. A null name is answered with false.
TEST_F(BuiltinShaderParamsTest, ExactlyTheEightArrayNamesAreArrays)
{
    const char* const arrays[] = {"quelt_LightColor", "quelt_LightPosition", "quelt_SpotDirection", "quelt_LightAtten",
        "_ShadowOffsets", "quelt_ShadowSplitSpheres", "quelt_CameraWorldClipPlanes", "quelt_WorldToShadow"};
    for (const char* name : arrays)
        EXPECT_TRUE(IsBuiltinArrayParamName(name)) << name;
    const char* const others[] = {"quelt_LightColor0", "_World2Shadow", "white", "", "quelt_Light"};
    for (const char* name : others)
        EXPECT_FALSE(IsBuiltinArrayParamName(name)) << name;
    EXPECT_FALSE(IsBuiltinArrayParamName(nullptr));
}

TEST_F(BuiltinShaderParamsTest, CleanupForgetsTheMapsAndABuildMakesThemAgain)
{
    BuildBuiltinShaderParamTables(); // a second build keeps the tables
    EXPECT_TRUE(FindBuiltinTexParam("white"));
    CleanupBuiltinShaderParamTables();
    EXPECT_FALSE(FindBuiltinTexParam("white"));
    EXPECT_FALSE(FindBuiltinVectorParam("quelt_LightColor0"));
    // Name queries are table reads and need no maps.
    EXPECT_STREQ("white", GetBuiltinTexParamName(0));
    CleanupBuiltinShaderParamTables(); // nothing built: nothing to free
    BuildBuiltinShaderParamTables();
    int32_t index = -1;
    // An alias is looked up on purpose: the rebuilt maps must hold the aliases as well as the
    // table names.
    EXPECT_TRUE(FindBuiltinMatrixParam("_World2Shadow2", &index));
    EXPECT_EQ(8, index);
}

// Needs no fixture, since the block and the name queries work without the maps.
TEST(BuiltinShaderParamValues, AFreshBlockHasOnlyTheLightPositionsSet)
{
    BuiltinShaderParamValues values;
    EXPECT_FALSE(values.IsDirty());
    for (int i = 0; i < kBuiltinVectorParamCount; ++i)
    {
        SCOPED_TRACE(GetBuiltinVectorParamName(i));
        // Indices 8 to 15 are the eight elements of "quelt_LightPosition"; each starts as (1, 0,
        // 0, 0), and still the block is not dirty.
        const bool lightPosition = i >= 8 && i < 16;
        const Vector4f& vector = values.GetVectorParam(i);
        EXPECT_EQ(lightPosition ? 1.0f : 0.0f, vector.x);
        EXPECT_EQ(0.0f, vector.y);
        EXPECT_EQ(0.0f, vector.z);
        EXPECT_EQ(0.0f, vector.w);
    }
    for (int i = 0; i < kBuiltinMatrixParamCount; ++i)
        for (float element : values.GetMatrixParam(i).m_Data)
            ASSERT_EQ(0.0f, element) << GetBuiltinMatrixParamName(i);
    for (int i = 0; i < kBuiltinTexParamCount; ++i)
    {
        // The defaults include 1 and -1, so filling a texture entry with zeros does not give a
        // fresh one.
        const BuiltinTexParam& texture = values.GetTexParam(i);
        EXPECT_EQ(0u, texture.m_TextureID);
        EXPECT_EQ(0, texture.m_Dimension);
        EXPECT_EQ(1, texture.m_Reserved[0]);
        EXPECT_EQ(0, texture.m_Reserved[1]);
        EXPECT_EQ(-1, texture.m_Reserved[2]);
    }
}

// The property-name registry of the layer below, with this layer's tables installed.
TEST_F(BuiltinShaderParamsTest, InternedBuiltinNamesAreTaggedVectorThenMatrixThenTexture)
{
    struct Row
    {
        const char* name;
        BuiltinPropertyKind kind;
        int32_t index;
        const char* tableName; // what the id is named back as
    };
    const Row rows[] = {
        {"quelt_LightColor", kBuiltinPropertyVector, 0, "quelt_LightColor0"},
        {"glstate_light2_attenuation", kBuiltinPropertyVector, 26, "quelt_LightAtten2"},
        {"_World2Shadow2", kBuiltinPropertyMatrix, 8, "quelt_WorldToShadow2"},
        // Also a per-object matrix name: the registry does not consult that map.
        {"glstate_matrix_projection", kBuiltinPropertyMatrix, 0, "glstate_matrix_projection"},
        {"white", kBuiltinPropertyTexture, 0, "white"},
        {"quelt_ProbeVolumeSH", kBuiltinPropertyTexture, 22, "quelt_ProbeVolumeSH"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        int32_t id = -1;
        InternPropertyName(id, row.name);
        EXPECT_EQ(row.kind, GetBuiltinPropertyKind(id));
        EXPECT_EQ(row.index, GetBuiltinPropertyIndex(id));
        // The kind fills the top two bits and the index the rest, so "_World2Shadow2" has 8 in its
        // low 30 bits. The shift is done unsigned because a kind can reach the sign bit, which
        // makes some built-in ids negative.
        EXPECT_EQ(int32_t((uint32_t(row.kind) << 30) | uint32_t(row.index)), id);
        // The id does not remember which spelling was interned; an alias comes back as the table
        // name at its index.
        EXPECT_STREQ(row.tableName, GetPropertyName(id));
    }
    int32_t lightColor = -1;
    InternPropertyName(lightColor, "quelt_LightColor");
    EXPECT_EQ(8, GetBuiltinVectorParamArraySize(GetBuiltinPropertyIndex(lightColor)));
}

TEST_F(BuiltinShaderParamsTest, OrdinaryNamesKeepTheTopBitsClearAndAreNamedBack)
{
    int32_t id = -1;
    InternPropertyName(id, "_BuiltinShaderParamsTestColor");
    EXPECT_EQ(kBuiltinPropertyNone, GetBuiltinPropertyKind(id));
    EXPECT_GE(id, 0);
    EXPECT_STREQ("_BuiltinShaderParamsTestColor", GetPropertyName(id));
    // -1 has both kind bits set and the next id has both clear, so the placeholder is checked for
    // built-in and ordinary ids alike.
    EXPECT_STREQ("<noninit>", GetPropertyName(-1));
    EXPECT_STREQ("<noninit>", GetPropertyName(0x3FFFFFF0)); // never interned
    // One past the last texture, which is 22: a well-formed kind does not make the index valid.
    EXPECT_STREQ("<noninit>", GetPropertyName(MakeBuiltinPropertyId(kBuiltinPropertyTexture, 23)));
    int32_t kept = 5;
    // The placeholder is not interned as a name, and the caller's id stays as it was.
    InternPropertyName(kept, "<noninit>");
    EXPECT_EQ(5, kept);
}

// Counts what a registry asks of the built-in tables.
int g_FakeBuiltinBuilds = 0;
// The fake's lambdas capture nothing, so the counters live outside the test, which sets them to 0
// before use.
int g_FakeBuiltinCleanups = 0;

TEST_F(BuiltinShaderParamsTest, InstallingTablesIntoAStartedRegistryBuildsThemAtOnce)
{
    int32_t started = -1;
    InternPropertyName(started, "_BuiltinShaderParamsTestStart"); // the registry's start-up
    // Kept so that the real tables can be installed again at the end. The checks after the next
    // one are EXPECTs, which carry on after a failure, so that step is still reached.
    const BuiltinPropertyNameServices* real = GetBuiltinPropertyNameServices();
    ASSERT_NE(nullptr, real);

    g_FakeBuiltinBuilds = 0;
    g_FakeBuiltinCleanups = 0;
    // Filled by position: build, cleanup, three finders, three name queries, with the texture one
    // last in each group. The texture finder writes 2 only on a match, and the comma then yields
    // true. This is a local, so it must be replaced before the test returns.
    const BuiltinPropertyNameServices fake = {
        []() { ++g_FakeBuiltinBuilds; },
        []() { ++g_FakeBuiltinCleanups; },
        [](const char*, int32_t*) { return false; },
        [](const char*, int32_t*) { return false; },
        [](const char* name, int32_t* index) { return std::strcmp(name, "fakeTexture") == 0 && (*index = 2, true); },
        [](int32_t) { return "<noninit>"; },
        [](int32_t) { return "<noninit>"; },
        [](int32_t index) { return index == 2 ? "fakeTexture" : "<noninit>"; },
    };
    SetBuiltinPropertyNameServices(&fake);
    EXPECT_EQ(1, g_FakeBuiltinBuilds);
    int32_t id = -1;
    EXPECT_TRUE(FindBuiltinPropertyName("fakeTexture", id));
    EXPECT_EQ(MakeBuiltinPropertyId(kBuiltinPropertyTexture, 2), id);
    EXPECT_STREQ("fakeTexture", GetBuiltinPropertyName(id));
    // Shutdown cleans the installed tables up once but leaves them installed, so the next start-up
    // builds them a second time.
    ShutdownPropertyNames();
    EXPECT_EQ(1, g_FakeBuiltinCleanups);
    StartupPropertyNames();
    EXPECT_EQ(2, g_FakeBuiltinBuilds);

    // With no tables installed, a built-in name is a miss and even an id with a valid index is
    // named by the placeholder.
    SetBuiltinPropertyNameServices(nullptr);
    EXPECT_FALSE(FindBuiltinPropertyName("white", id));
    EXPECT_STREQ("<noninit>", GetBuiltinPropertyName(MakeBuiltinPropertyId(kBuiltinPropertyTexture, 0)));
    SetBuiltinPropertyNameServices(real);
    EXPECT_TRUE(FindBuiltinPropertyName("white", id));
}
} // namespace

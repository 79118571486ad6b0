/*
 * Runs the two weld functions on small meshes and compares the lists they change in place with
 * expected results. Table rows cover position matching, refused input and skin tolerance, while
 * separate tests cover storage reuse, the largest vertex count, compaction of skins and the choice
 * among several matches. Because a weld overwrites its arguments, each run builds its lists anew
 * from constant rows or literals. Results are checked through the return value, the compacted
 * lists, the rewritten indices and the old-to-new remap together, since a mistake could show in
 * just one of them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Player/Geometry/BoneWeights4.h"
#include "Runtime/Player/Geometry/VertexWeld.h"

namespace
{
// Builds a list under the kMemGeometry label from a braced literal. T often has to be named by the
// caller, because nested braces such as {{1, 1, 1}} give the compiler nothing to deduce it from.
template<typename T>
dynamic_array<T> VertexWeldList(std::initializer_list<T> values)
{
    dynamic_array<T> list(kMemGeometry);
    for (const T& value : values)
        list.push_back(value);
    return list;
}

// Copies into a std::vector so that EXPECT_EQ can compare size and elements in one step against a
// literal.
template<typename T>
std::vector<T> VertexWeldCopy(const dynamic_array<T>& list)
{
    return std::vector<T>(list.begin(), list.end());
}

// Compares bytes rather than values, because == would reject a NaN that was kept correctly and
// would accept -0 where +0 was expected. The signed-zero row relies on this to prove that the
// first occurrence survives.
bool VertexWeldSameBits(const Vector3f& a, const Vector3f& b)
{
    return std::memcmp(&a, &b, sizeof(Vector3f)) == 0;
}

void ExpectVertexWeldPositions(const dynamic_array<Vector3f>& actual, const std::vector<Vector3f>& expected)
{
    // A size mismatch ends this helper before it can index past the shorter list. It returns from
    // the helper only, so the calling test carries on with its remaining checks.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_TRUE(VertexWeldSameBits(actual[i], expected[i]));
    }
}

// Gives all four components the same weight and consecutive bones: VertexWeldSkin(0.2f, 4) has
// weight 0.2 four times and bones 4, 5, 6, 7. The weights need not add up to 1, as the weld only
// compares them.
BoneWeights4 VertexWeldSkin(float weight, int32_t bone)
{
    BoneWeights4 skin;
    for (int c = 0; c < 4; ++c)
    {
        skin.weight[c] = weight;
        skin.boneIndex[c] = bone + c;
    }
    return skin;
}

constexpr float kVertexWeldNaN = std::numeric_limits<float>::quiet_NaN();

// One mesh before and after a weld. The expected remap is filled in even where merged is false,
// because the weld writes an identity remap when it finds no duplicates.
struct VertexWeldRow
{
    const char* name;
    std::vector<Vector3f> positions;
    std::vector<uint16_t> indices;
    // Expected return value: true only if at least one vertex went away.
    bool merged;
    std::vector<Vector3f> weldedPositions;
    std::vector<uint16_t> weldedIndices;
    // Old vertex number to new one, with one entry per input position, whether or not an index
    // uses it.
    std::vector<uint16_t> remap;
};

// The position-only cases; each also runs through the skin form with an empty skin list, which
// must give exactly the same result.
const VertexWeldRow kVertexWeldRows[] = {
    {"an empty list merges nothing and leaves the remap empty", {}, {}, false, {}, {}, {}},
    {"distinct positions keep everything and remap to themselves",
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {2, 1, 0},
        false, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {2, 1, 0}, {0, 1, 2}},
    {"two triangles with separate corners share their edge",
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 3, 4, 5},
        true, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2, 1, 3, 2}, {0, 1, 2, 1, 3, 2}},
    {"+0 and -0 are one position and the first occurrence is kept",
        {{0, 1, 2}, {-0.0f, 1, 2}}, {1, 0},
        true, {{0, 1, 2}}, {0, 0}, {0, 0}},
    {"mirrored positions share a bucket but stay apart",
        {{1, 2, 3}, {-1, -2, -3}, {1, 2, 3}}, {0, 1, 2},
        true, {{1, 2, 3}, {-1, -2, -3}}, {0, 1, 0}, {0, 1, 0}},
    {"a NaN coordinate matches nothing, not even its own bit pattern",
        {{kVertexWeldNaN, 0, 0}, {kVertexWeldNaN, 0, 0}, {0, 0, kVertexWeldNaN}}, {0, 1, 2},
        false, {{kVertexWeldNaN, 0, 0}, {kVertexWeldNaN, 0, 0}, {0, 0, kVertexWeldNaN}}, {0, 1, 2}, {0, 1, 2}},
    {"one vertex alone is kept", {{5, 5, 5}}, {0, 0, 0}, false, {{5, 5, 5}}, {0, 0, 0}, {0}},
    {"a vertex no index uses is still welded",
        {{3, 3, 3}, {4, 4, 4}, {3, 3, 3}}, {1},
        true, {{3, 3, 3}, {4, 4, 4}}, {1}, {0, 1, 0}},
};

// Takes each row through both entry points. An empty skin list has to switch skin comparison off
// instead of being refused for not matching the position count.
TEST(VertexWeld, PositionsWeldAsTheTableSaysWithAndWithoutAnEmptySkinList)
{
    for (const VertexWeldRow& row : kVertexWeldRows)
    {
        SCOPED_TRACE(row.name);
        for (const bool withSkin : {false, true})
        {
            SCOPED_TRACE(withSkin ? "WeldVertexPositionsAndSkin" : "WeldVertexPositions");
            // Filled again for each form, since the first weld has already compacted its own copy.
            dynamic_array<Vector3f> positions(kMemGeometry);
            for (const Vector3f& p : row.positions)
                positions.push_back(p);
            dynamic_array<uint16_t> indices(kMemGeometry);
            for (const uint16_t i : row.indices)
                indices.push_back(i);
            // Starts with nine stale entries, more than any row has vertices, so the comparison
            // below also proves that the weld shrinks the remap to the old vertex count, down to
            // zero for the empty row.
            dynamic_array<uint16_t> remap = VertexWeldList<uint16_t>({7, 7, 7, 7, 7, 7, 7, 7, 7});
            dynamic_array<BoneWeights4> skin(kMemGeometry);

            const bool merged = withSkin ? WeldVertexPositionsAndSkin(positions, skin, indices, remap)
                                         : WeldVertexPositions(positions, indices, remap);

            EXPECT_EQ(merged, row.merged);
            ExpectVertexWeldPositions(positions, row.weldedPositions);
            EXPECT_EQ(VertexWeldCopy(indices), row.weldedIndices);
            EXPECT_EQ(VertexWeldCopy(remap), row.remap);
            EXPECT_TRUE(skin.empty());
        }
    }
}

// Four positions shrink to two without a new allocation, so the data pointer and capacity taken
// beforehand must still hold afterwards.
TEST(VertexWeld, CompactingKeepsTheStorageOfThePositionList)
{
    dynamic_array<Vector3f> positions = VertexWeldList<Vector3f>({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {2, 2, 2}});
    const Vector3f* storage = positions.data();
    const size_t capacity = positions.capacity();
    dynamic_array<uint16_t> indices = VertexWeldList<uint16_t>({0, 1, 2, 3});
    dynamic_array<uint16_t> remap(kMemGeometry);

    ASSERT_TRUE(WeldVertexPositions(positions, indices, remap));
    EXPECT_EQ(positions.size(), 2u);
    EXPECT_EQ(positions.data(), storage);
    EXPECT_EQ(positions.capacity(), capacity);
}

// The count sits exactly on the limit, which is still accepted; one more position is refused, as
// the first refusal row shows.
TEST(VertexWeld, AllOfTheLargestCountAreWeldedAndTheirNumbersFitSixteenBits)
{
    // 65,536 vertices at 32,768 positions, each position twice: the last numbers still fit.
    dynamic_array<Vector3f> positions(kMemGeometry);
    dynamic_array<uint16_t> indices(kMemGeometry);
    for (uint32_t j = 0; j < 65536; ++j)
    {
        // Vertices j and j + 32768 get the same x and so form a pair. Whole numbers of this size
        // are exact in a float, so no other positions collide by rounding.
        positions.push_back(Vector3f(static_cast<float>(j % 32768), 1.0f, -2.0f));
        // Indices run backwards, so entry 0 names the last vertex, 65535, and shows that the
        // rewrite goes through the remap.
        indices.push_back(static_cast<uint16_t>(65535 - j));
    }
    dynamic_array<uint16_t> remap(kMemGeometry);

    ASSERT_TRUE(WeldVertexPositions(positions, indices, remap));
    ASSERT_EQ(positions.size(), 32768u);
    ASSERT_EQ(remap.size(), 65536u);
    // 65535 % 32768 is 32767, so the last vertex joins the last kept one, and vertex 32768 joins
    // vertex 0.
    EXPECT_EQ(remap[65535], 32767);
    EXPECT_EQ(remap[32768], 0);
    EXPECT_EQ(indices[0], 32767);
    EXPECT_EQ(positions[32767].x, 32767.0f);
}

// One broken promise per row, with the other arguments valid, so the expected message can come
// only from the check under test.
struct VertexWeldRefusalRow
{
    const char* name;
    size_t positionCount;
    std::vector<uint16_t> indices;
    size_t skinCount;
    // The log text without the leading function name, which the test adds for the form it called.
    const char* message;
};

// Broken promises of the caller: false, every list as it was, and the reason in the log.
const VertexWeldRefusalRow kVertexWeldRefusalRows[] = {
    {"more positions than 16-bit numbers address", 65537, {0, 1}, 0,
        "65537 positions are more than 16-bit vertex numbers can address (65536)."},
    {"an index past the last position", 4, {0, 1, 4}, 0, "index 4 at entry 2 is not below the 4 positions."},
    {"any index into an empty list", 0, {0}, 0, "index 0 at entry 0 is not below the 0 positions."},
    {"a skin list shorter than the positions", 4, {0, 1}, 3,
        "the skin list holds 3 records for 4 positions; it must be empty or hold one per position."},
};

TEST(VertexWeld, BrokenInputIsReportedAndLeavesEveryListUntouched)
{
    for (const VertexWeldRefusalRow& row : kVertexWeldRefusalRows)
    {
        SCOPED_TRACE(row.name);
        for (const bool withSkin : {false, true})
        {
            // The position-only form takes no skin list, so a wrong skin count cannot be expressed
            // there.
            if (row.skinCount != 0 && !withSkin)
                continue;
            const char* api = withSkin ? "WeldVertexPositionsAndSkin" : "WeldVertexPositions";
            SCOPED_TRACE(api);
            // Every position the same, so a weld that went ahead would change all lists.
            dynamic_array<Vector3f> positions(row.positionCount, Vector3f(1, 2, 3), kMemGeometry);
            // A skinCount of 0 gives an empty list, which is valid, so those rows get past the
            // skin check.
            dynamic_array<BoneWeights4> skin(row.skinCount, VertexWeldSkin(0.5f, 1), kMemGeometry);
            dynamic_array<uint16_t> indices(kMemGeometry);
            for (const uint16_t i : row.indices)
                indices.push_back(i);
            // These two values must survive, which shows that validation comes before the remap is
            // resized.
            dynamic_array<uint16_t> remap = VertexWeldList<uint16_t>({9, 8});

            LogCapture capture;
            const bool merged = withSkin ? WeldVertexPositionsAndSkin(positions, skin, indices, remap)
                                         : WeldVertexPositions(positions, indices, remap);

            EXPECT_FALSE(merged);
            EXPECT_EQ(positions.size(), row.positionCount);
            EXPECT_EQ(skin.size(), row.skinCount);
            EXPECT_EQ(VertexWeldCopy(indices), row.indices);
            EXPECT_EQ(VertexWeldCopy(remap), (std::vector<uint16_t>{9, 8}));
            // Validation stops at the first broken promise, so one entry is expected. The
            // assertion is fatal because entry 0 is read next.
            ASSERT_EQ(capture.Entries().size(), 1u);
            EXPECT_EQ(capture.Entries()[0].type, kLogTypeError);
            EXPECT_EQ(capture.Entries()[0].message, std::string(api) + ": " + row.message);
        }
    }
}

// Skin of the second vertex, and whether it is close enough to the first to merge.
struct VertexWeldSkinRow
{
    const char* name;
    BoneWeights4 second;
    bool merged;
};

// Changes one component of the reference skin and leaves the other three equal, so a row tests
// exactly that component. VertexWeldShifted(0.0f, 3, -1) keeps the weights and turns bones 3, 4,
// 5, 6 into 3, 4, 5, 5.
BoneWeights4 VertexWeldShifted(float delta, int component, int32_t boneDelta = 0)
{
    BoneWeights4 skin = VertexWeldSkin(0.25f, 3);
    skin.weight[component] += delta;
    skin.boneIndex[component] += boneDelta;
    return skin;
}

// Moves all four weights at once. With 5e-7 each, the total difference is 2e-6, so the merge
// succeeds only because the tolerance applies per component and not to the sum.
BoneWeights4 VertexWeldShiftedEverywhere(float delta)
{
    BoneWeights4 skin = VertexWeldSkin(0.25f, 3);
    for (float& weight : skin.weight)
        weight += delta;
    return skin;
}

// Two vertices at one position; the first has the skin VertexWeldSkin(0.25, 3).
const VertexWeldSkinRow kVertexWeldSkinRows[] = {
    {"an equal skin merges", VertexWeldSkin(0.25f, 3), true},
    {"weights within 5e-7 in every component merge", VertexWeldShiftedEverywhere(5e-7f), true},
    {"a weight 2e-6 off in the first component keeps them apart", VertexWeldShifted(2e-6f, 0), false},
    {"a weight 2e-6 off in the last component keeps them apart", VertexWeldShifted(-2e-6f, 3), false},
    {"a different first bone keeps them apart", VertexWeldShifted(0.0f, 0, 1), false},
    {"a different last bone keeps them apart", VertexWeldShifted(0.0f, 3, -1), false},
    {"a NaN weight keeps them apart", VertexWeldShifted(kVertexWeldNaN, 2), false},
};

TEST(VertexWeld, SkinsMustAgreeWithinTheToleranceForVerticesToMerge)
{
    for (const VertexWeldSkinRow& row : kVertexWeldSkinRows)
    {
        SCOPED_TRACE(row.name);
        dynamic_array<Vector3f> positions = VertexWeldList<Vector3f>({{1, 2, 3}, {1, 2, 3}});
        const BoneWeights4 first = VertexWeldSkin(0.25f, 3);
        dynamic_array<BoneWeights4> skin = VertexWeldList<BoneWeights4>({first, row.second});
        // Reversed order tells the outcomes apart: {1, 0} becomes {0, 0} after a merge and stays
        // as it is otherwise.
        dynamic_array<uint16_t> indices = VertexWeldList<uint16_t>({1, 0});
        dynamic_array<uint16_t> remap(kMemGeometry);

        EXPECT_EQ(WeldVertexPositionsAndSkin(positions, skin, indices, remap), row.merged);

        const size_t expectedCount = row.merged ? 1 : 2;
        EXPECT_EQ(positions.size(), expectedCount);
        ASSERT_EQ(skin.size(), expectedCount);
        // The surviving skin is the first one bit for bit; a merge neither averages the weights
        // nor takes over the later record.
        EXPECT_EQ(std::memcmp(&skin[0], &first, sizeof(BoneWeights4)), 0);
        EXPECT_EQ(VertexWeldCopy(remap), (row.merged ? std::vector<uint16_t>{0, 0} : std::vector<uint16_t>{0, 1}));
        EXPECT_EQ(VertexWeldCopy(indices), (row.merged ? std::vector<uint16_t>{0, 0} : std::vector<uint16_t>{1, 0}));
    }
}

// Vertex 1 shares vertex 0's position but has skin b, so it stays separate. Vertex 3 has skin a
// again and must look past vertex 1 in the chain to find vertex 0. Three vertices remain, and each
// skin must still sit beside its own position.
TEST(VertexWeld, SkinsAreCompactedWithTheirPositions)
{
    const BoneWeights4 a = VertexWeldSkin(0.1f, 0);
    const BoneWeights4 b = VertexWeldSkin(0.2f, 4);
    const BoneWeights4 c = VertexWeldSkin(0.3f, 8);
    dynamic_array<Vector3f> positions = VertexWeldList<Vector3f>({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}});
    dynamic_array<BoneWeights4> skin = VertexWeldList<BoneWeights4>({a, b, c, a});
    dynamic_array<uint16_t> indices = VertexWeldList<uint16_t>({3, 2, 1, 0});
    dynamic_array<uint16_t> remap(kMemGeometry);

    ASSERT_TRUE(WeldVertexPositionsAndSkin(positions, skin, indices, remap));
    ExpectVertexWeldPositions(positions, {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}});
    ASSERT_EQ(skin.size(), 3u);
    EXPECT_EQ(std::memcmp(&skin[1], &b, sizeof(BoneWeights4)), 0);
    EXPECT_EQ(std::memcmp(&skin[2], &c, sizeof(BoneWeights4)), 0);
    EXPECT_EQ(VertexWeldCopy(remap), (std::vector<uint16_t>{0, 1, 2, 0}));
    // Old indices 3, 2, 1, 0 pass through remap {0, 1, 2, 0} and give 0, 2, 1, 0.
    EXPECT_EQ(VertexWeldCopy(indices), (std::vector<uint16_t>{0, 2, 1, 0}));
}

TEST(VertexWeld, TheNewestOfSeveralMatchingSkinsWins)
{
    // The third skin lies within the tolerance of both earlier ones, which are too far apart to
    // merge with each other; the chain is walked newest first.
    dynamic_array<Vector3f> positions = VertexWeldList<Vector3f>({{2, 2, 2}, {2, 2, 2}, {2, 2, 2}});
    // Offsets in the first weight are 0, 1.6e-6 and 8e-7. The first two differ by more than 1e-6
    // and both stay; the third is 8e-7 from either.
    dynamic_array<BoneWeights4> skin = VertexWeldList<BoneWeights4>(
        {VertexWeldShifted(0.0f, 0), VertexWeldShifted(1.6e-6f, 0), VertexWeldShifted(8e-7f, 0)});
    // An empty index list is valid: the positions are still welded and there is nothing to
    // rewrite.
    dynamic_array<uint16_t> indices(kMemGeometry);
    dynamic_array<uint16_t> remap(kMemGeometry);

    ASSERT_TRUE(WeldVertexPositionsAndSkin(positions, skin, indices, remap));
    // The third vertex maps to 1, the later of its two candidates; a walk from the oldest would
    // give 0.
    EXPECT_EQ(VertexWeldCopy(remap), (std::vector<uint16_t>{0, 1, 1}));
    EXPECT_EQ(positions.size(), 2u);
}
} // namespace

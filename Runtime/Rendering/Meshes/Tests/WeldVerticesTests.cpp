#include <gtest/gtest.h>

#include <meshoptimizer.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Hashing/CityHash.h"
#include "Runtime/Rendering/Meshes/VertexData.h"
#include "Runtime/Rendering/Meshes/WeldVertices.h"

namespace
{
// Interleaved test vertex: position, normal and a byte colour.
struct WeldTestVertex
{
    float position[3];
    float normal[3];
    uint8_t color[4];
};

struct WeldTestResult
{
    std::vector<uint32_t> kept;
    std::vector<uint32_t> remap;
};

WeldTestResult WeldTestVertices(const std::vector<WeldTestVertex>& vertices, float tolerance, bool withColor = true)
{
    const WeldChannel channels[] = {
        {kWeldChannelFloat, 3, vertices.data()->position, sizeof(WeldTestVertex), tolerance},
        {kWeldChannelFloat, 3, vertices.data()->normal, sizeof(WeldTestVertex), tolerance},
        {kWeldChannelBytes2, 4, vertices.data()->color, sizeof(WeldTestVertex), 0.0f},
    };
    const WeldInput input = {channels, withColor ? 3u : 2u, static_cast<uint32_t>(vertices.size())};
    dynamic_array<uint32_t> kept;
    dynamic_array<uint32_t> remap;
    WeldVertices(input, kept, remap);
    return {std::vector<uint32_t>(kept.begin(), kept.end()), std::vector<uint32_t>(remap.begin(), remap.end())};
}

WeldTestVertex WeldTestAt(float x, float y, float z)
{
    return {{x, y, z}, {0, 1, 0}, {10, 20, 30, 255}};
}
} // namespace

TEST(WeldVertices, IdenticalVerticesKeepTheLowestIndexAndRemapInInputOrder)
{
    std::vector<WeldTestVertex> vertices;
    for (int i = 0; i < 6; ++i)
        vertices.push_back(WeldTestAt(float(i), 0, 0));
    vertices[5] = vertices[2];
    const WeldTestResult result = WeldTestVertices(vertices, 0.0f);
    EXPECT_EQ(result.kept, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(result.remap, (std::vector<uint32_t>{0, 1, 2, 3, 4, 2}));
}

TEST(WeldVertices, ChannelsDecideEqualityByTheirKind)
{
    struct Case
    {
        const char* name;
        WeldTestVertex second;
        float tolerance;
        bool welds;
    };
    const WeldTestVertex base = WeldTestAt(1, 2, 3);
    WeldTestVertex otherColor = base;
    otherColor.color[2] = 31;
    WeldTestVertex nearPosition = base;
    nearPosition.position[0] += 0.0005f;
    WeldTestVertex nearNormal = base;
    nearNormal.normal[1] += 0.0005f;
    WeldTestVertex farPosition = base;
    farPosition.position[1] += 0.002f;
    const Case cases[] = {
        {"identical at tolerance 0", base, 0.0f, true},
        {"one colour byte apart", otherColor, 0.1f, false},
        {"a position within the tolerance", nearPosition, 0.001f, true},
        {"a position within the tolerance, but tolerance 0", nearPosition, 0.0f, false},
        {"a normal within the tolerance", nearNormal, 0.001f, true},
        {"a position past the tolerance", farPosition, 0.001f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const WeldTestResult result = WeldTestVertices({base, c.second}, c.tolerance);
        EXPECT_EQ(result.kept.size(), c.welds ? 1u : 2u);
        EXPECT_EQ(result.remap[1], c.welds ? 0u : 1u);
    }
}

TEST(WeldVertices, NoVerticesGiveEmptyOutputs)
{
    dynamic_array<uint32_t> kept(3, 7u);
    dynamic_array<uint32_t> remap(3, 7u);
    const WeldTestVertex vertex = WeldTestAt(0, 0, 0);
    const WeldChannel channel = {kWeldChannelFloat, 3, vertex.position, sizeof(vertex), 0.0f};
    WeldVertices(WeldInput{&channel, 1, 0}, kept, remap);
    EXPECT_TRUE(kept.empty());
    EXPECT_TRUE(remap.empty());
}

TEST(WeldVertices, AFirstChannelThatIsNotFloat3PositionsIsRefusedAndLeavesTheOutputs)
{
    const std::vector<WeldTestVertex> vertices = {WeldTestAt(0, 0, 0), WeldTestAt(0, 0, 0)};
    const WeldChannel twoFloats = {kWeldChannelFloat, 2, vertices[0].position, sizeof(WeldTestVertex), 0.0f};
    const WeldChannel bytes = {kWeldChannelBytes4, 3, vertices[0].position, sizeof(WeldTestVertex), 0.0f};
    for (const WeldInput& input : {WeldInput{&twoFloats, 1, 2}, WeldInput{&bytes, 1, 2}, WeldInput{nullptr, 0, 2}})
    {
        dynamic_array<uint32_t> kept(1, 9u);
        dynamic_array<uint32_t> remap(1, 9u);
        LogCapture capture;
        WeldVertices(input, kept, remap);
        EXPECT_EQ(capture.CountContaining("WeldVertices expects float3 positions as first channel"), 1u);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0], 9u);
        ASSERT_EQ(remap.size(), 1u);
        EXPECT_EQ(remap[0], 9u);
    }
}

TEST(WeldVertices, AnUnsupportedKindIsReportedAndDoesNotDecideEquality)
{
    std::vector<WeldTestVertex> vertices = {WeldTestAt(0, 0, 0), WeldTestAt(0, 0, 0)};
    vertices[1].color[0] = 99;
    const WeldChannel channels[] = {
        {kWeldChannelFloat, 3, vertices[0].position, sizeof(WeldTestVertex), 0.0f},
        {7, 4, vertices[0].color, sizeof(WeldTestVertex), 0.0f},
    };
    dynamic_array<uint32_t> kept;
    dynamic_array<uint32_t> remap;
    LogCapture capture;
    WeldVertices(WeldInput{channels, 2, 2}, kept, remap);
    EXPECT_EQ(capture.CountContaining("Unsupported channel type in WeldVertices"), 1u);
    EXPECT_EQ(kept.size(), 1u);
}

// Keys along the weld direction order A, C, B; B lies within the tolerance of both A and C, which
// are apart (C sits off the direction). B joins A's group first, then C's group takes it, and A's
// group keeps the representative it had already taken.
TEST(WeldVertices, AVertexBetweenTwoGroupsEndsInTheLaterOne)
{
    const float t = 0.01f;
    const Vector3f along(0.5546361f, 0.5866002f, 0.5901517f);
    const Vector3f across = Vector3f(0.5866002f, -0.5546361f, 0.0f) / 0.8072906f;
    const Vector3f a(0, 0, 0);
    const Vector3f b = along * 0.009f;                      // 0.009 from A, 0.00985 from C
    const Vector3f c = along * 0.005f + across * 0.009f;    // 0.0103 from A
    // Input order B (0), A (1), C (2): A's group takes representative 0 when B joins it.
    const std::vector<WeldTestVertex> vertices = {WeldTestAt(b.x, b.y, b.z), WeldTestAt(a.x, a.y, a.z),
        WeldTestAt(c.x, c.y, c.z)};
    const WeldTestResult result = WeldTestVertices(vertices, t);
    // A's group (representative min(1, 0) = 0) and C's (min(2, 0) = 0) tie on the representative
    // and keep their group order.
    EXPECT_EQ(result.kept, (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(result.remap, (std::vector<uint32_t>{1, 0, 1}));
}

TEST(WeldVertices, NaNPositionsNeverWeld)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<WeldTestVertex> vertices = {WeldTestAt(nan, 0, 0), WeldTestAt(1, 0, 0), WeldTestAt(nan, 0, 0),
        WeldTestAt(1, 0, 0)};
    const WeldTestResult result = WeldTestVertices(vertices, 0.5f);
    EXPECT_EQ(result.kept, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(result.remap, (std::vector<uint32_t>{0, 1, 2, 1}));
}

// At tolerance 0 and with no negative zeros or NaNs, equal floats are equal bytes, so the weld
// agrees with an independent exact-byte remap.
TEST(WeldVertices, AtToleranceZeroTheRemapEqualsAnExactByteRemapOfTheSameVertices)
{
    std::mt19937 random(91);
    for (int mesh = 0; mesh < 50; ++mesh)
    {
        SCOPED_TRACE(mesh);
        const uint32_t unique = 1 + random() % 200;
        std::vector<WeldTestVertex> pool(unique);
        std::uniform_int_distribution<int> small(1, 4);
        for (WeldTestVertex& vertex : pool)
        {
            // Few distinct coordinates, so keys and single channels collide often.
            for (float& p : vertex.position)
                p = float(small(random)) * 0.25f;
            for (float& n : vertex.normal)
                n = float(small(random));
            for (uint8_t& c : vertex.color)
                c = uint8_t(small(random));
        }
        std::vector<WeldTestVertex> vertices;
        const uint32_t count = unique + random() % 400;
        for (uint32_t v = 0; v < count; ++v)
            vertices.push_back(pool[random() % unique]);
        const WeldTestResult result = WeldTestVertices(vertices, 0.0f);

        std::vector<unsigned int> peer(count);
        const size_t peerUnique =
            meshopt_generateVertexRemap(peer.data(), nullptr, count, vertices.data(), count, sizeof(WeldTestVertex));
        EXPECT_EQ(result.kept.size(), peerUnique);
        EXPECT_EQ(result.remap, std::vector<uint32_t>(peer.begin(), peer.end()));
        for (size_t k = 0; k < result.kept.size(); ++k)
            EXPECT_EQ(result.remap[result.kept[k]], k);
    }
}

TEST(WeldVertices, TheVertexDataFormDescribesEveryChannelAndTheValuesPerVertex)
{
    VertexData data;
    const uint32_t streams[kMaxVertexStreams] = {0x03, 0x04, 0, 0};
    data.Resize(4, 0x07, 0, streams, kDefaultChannelFormats);
    for (uint32_t v = 0; v < 4; ++v)
    {
        const float position[3] = {v < 2 ? 0.0f : 1.0f, 0, 0};
        const float normal[3] = {0, 1, 0};
        uint8_t color[4] = {1, 2, 3, uint8_t(v == 3 ? 9 : 4)};
        uint8_t* base = data.GetDataPtr();
        std::memcpy(base + data.GetStream(0).offset + v * data.GetStream(0).stride + data.GetChannel(0).offset, position, 12);
        std::memcpy(base + data.GetStream(0).offset + v * data.GetStream(0).stride + data.GetChannel(1).offset, normal, 12);
        std::memcpy(base + data.GetStream(1).offset + v * data.GetStream(1).stride + data.GetChannel(2).offset, color, 4);
    }
    dynamic_array<uint32_t> kept;
    dynamic_array<uint32_t> remap;
    // Vertices 0 and 1 are equal in every channel, 2 and 3 differ in the colour (second stream).
    WeldVertices(data, dynamic_array<uint32_t>(), 0.0f, kept, remap);
    EXPECT_EQ(std::vector<uint32_t>(remap.begin(), remap.end()), (std::vector<uint32_t>{0, 0, 1, 2}));

    // The per-vertex values take part when there is one per vertex, and are ignored otherwise.
    dynamic_array<uint32_t> values(4, 5u);
    values[1] = 6;
    WeldVertices(data, values, 0.0f, kept, remap);
    EXPECT_EQ(std::vector<uint32_t>(remap.begin(), remap.end()), (std::vector<uint32_t>{0, 1, 2, 3}));
    values.resize_initialized(3, 5u);
    WeldVertices(data, values, 0.0f, kept, remap);
    EXPECT_EQ(std::vector<uint32_t>(remap.begin(), remap.end()), (std::vector<uint32_t>{0, 0, 1, 2}));
}

// 20,000 jittered copies of a few hundred points at a tolerance that chains some of them, so
// windows hold several vertices, vertices move between groups and representatives tie; and the
// same at tolerance 0. The fingerprints of both tables were taken from the comparison sorts the
// weld used before its sorts became linear.
TEST(WeldVertices, LargeClusteredWeldsKeepTheirTables)
{
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> cell(0, 7);
    std::uniform_int_distribution<int> jitter(-3, 3);
    std::vector<WeldTestVertex> vertices;
    for (uint32_t v = 0; v < 20000; ++v)
    {
        // One draw a statement: the order of an expression's operands is the compiler's.
        const int cellX = cell(random);
        const int jitterX = jitter(random);
        const int cellY = cell(random);
        const int jitterY = jitter(random);
        const int cellZ = cell(random);
        const float x = float(cellX) + float(jitterX) * 0.004f;
        const float y = float(cellY) - float(jitterY == 0 ? 1 : 0) * 0.003f;
        const float z = float(cellZ % 4) * 2.0f;
        WeldTestVertex vertex = WeldTestAt(x, y, z);
        vertex.color[0] = uint8_t(random() % 2);
        vertices.push_back(vertex);
    }
    const auto fingerprint = [](const WeldTestResult& result) {
        return CityHash64WithSeed(result.remap.data(), result.remap.size() * sizeof(uint32_t),
            CityHash64(result.kept.data(), result.kept.size() * sizeof(uint32_t)));
    };
    const WeldTestResult chained = WeldTestVertices(vertices, 0.005f);
    const WeldTestResult exact = WeldTestVertices(vertices, 0.0f);
    EXPECT_EQ(chained.kept.size(), 2390u);
    EXPECT_EQ(fingerprint(chained), 0x0a46b218260da73aull);
    EXPECT_EQ(exact.kept.size(), 5526u);
    EXPECT_EQ(fingerprint(exact), 0x3cca1ea3c85029deull);
}

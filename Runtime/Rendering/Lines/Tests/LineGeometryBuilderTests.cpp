// The strip builder in an identity work space (camera-facing: points at z -1 lie in front): the
// exact number of vertices for every shape of line, the strip's edges, joints with and without
// corner fans, the rounded ends, colour bytes, u in each texture mode and the lit layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Rendering/Lines/LineGeometryBuilder.h"
#include "Runtime/Rendering/Renderers/LineParameters.h"

namespace
{
constexpr float kTolerance = 1e-5f;
constexpr uint8_t kUntouched = 0xCD;

/// A record the test owns, released at the end.
struct Parameters
{
    LineParameters* p = LineParameters::Create(kMemRenderer);
    Parameters() = default;
    Parameters(const Parameters&) = delete;
    Parameters& operator=(const Parameters&) = delete;
    ~Parameters() { p->Release(); }
    LineParameters* operator->() { return p; }
};

/// Builds into a region of exactly the reserved count followed by a guard of untouched bytes;
/// fails the test when the builder leaves a reserved byte unwritten or touches the guard.
struct BuiltStrip
{
    std::vector<uint8_t> bytes;
    int64_t vertexCount = 0;
    int32_t stride = 0;

    BuiltStrip(const LineParameters& parameters, const std::vector<Vector3f>& points, bool loop,
        const Matrix4x4f& toOutput = Matrix4x4f::identity)
    {
        vertexCount = ComputeLineVertexCount(int64_t(points.size()), loop, parameters);
        stride = GetLineVertexStride(parameters);
        const size_t reserved = size_t(vertexCount) * size_t(stride);
        const size_t guard = 4 * size_t(stride);
        bytes.assign(reserved + guard, kUntouched);
        // A closed line is handed its points plus one, as the renderers form the count.
        const int64_t passed = int64_t(points.size()) + (loop ? 1 : 0);
        BuildLineGeometry(bytes.data(), parameters, Matrix4x4f::identity, toOutput, points.data(), passed, loop);
        for (size_t i = reserved; i < bytes.size(); ++i)
            if (bytes[i] != kUntouched)
            {
                ADD_FAILURE() << "byte " << i << " past the " << vertexCount << " reserved vertices was written";
                break;
            }
        // Position x of every vertex is written; 0xCDCDCDCD would be a large negative float.
        for (int64_t v = 0; v < vertexCount; ++v)
        {
            uint32_t word;
            std::memcpy(&word, bytes.data() + size_t(v) * size_t(stride), 4);
            if (word == 0xCDCDCDCDu)
            {
                ADD_FAILURE() << "vertex " << v << " of " << vertexCount << " was not written";
                break;
            }
        }
    }

    LineVertex At(int64_t index) const
    {
        LineVertex vertex;
        std::memcpy(&vertex, bytes.data() + size_t(index) * sizeof(LineVertex), sizeof(vertex));
        return vertex;
    }
    LitLineVertex LitAt(int64_t index) const
    {
        LitLineVertex vertex;
        std::memcpy(&vertex, bytes.data() + size_t(index) * sizeof(LitLineVertex), sizeof(vertex));
        return vertex;
    }
};

void ExpectPosition(const LineVertex& vertex, float x, float y, float z, const char* what)
{
    EXPECT_NEAR(vertex.position[0], x, kTolerance) << what;
    EXPECT_NEAR(vertex.position[1], y, kTolerance) << what;
    EXPECT_NEAR(vertex.position[2], z, kTolerance) << what;
}
} // namespace

TEST(LineGeometryBuilder, WritesExactlyTheReservedVerticesForEveryShape)
{
    struct Case
    {
        int points;
        bool loop;
        int corners;
        int caps;
        bool lit;
        int64_t expected;
    };
    const Case cases[] = {
        {2, false, 0, 0, false, 4},
        {5, false, 3, 2, false, 44},
        {4, true, 2, 5, false, 26},
        {3, true, 2, 0, false, 20},
        {4, false, 2, 1, false, 28},
        {5, false, 3, 2, true, 44},
        {3, true, 2, 0, true, 20},
        {2, true, 0, 0, false, 6},
        {6, false, -4, 0, false, 12},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.points << " points, loop " << c.loop << ", corners " << c.corners << ", caps "
                                        << c.caps << ", lit " << c.lit);
        Parameters parameters;
        parameters->numCornerVertices = c.corners;
        parameters->numCapVertices = c.caps;
        parameters->generateLightingData = c.lit;
        std::vector<Vector3f> points;
        for (int i = 0; i < c.points; ++i)
            points.push_back(Vector3f(float(i), float(i % 2), -1.0f));
        const BuiltStrip strip(*parameters.p, points, c.loop);
        EXPECT_EQ(strip.vertexCount, c.expected);
    }
}

TEST(LineGeometryBuilder, TwoPointStripRunsUFromZeroToOneBetweenItsEdges)
{
    Parameters parameters;
    parameters->widthMultiplier = 2.0f;
    const BuiltStrip strip(*parameters.p, {Vector3f(0, 0, -1), Vector3f(4, 0, -1)}, false);
    ASSERT_EQ(strip.vertexCount, 4);
    // Seen from the origin looking down -z: the v = 1 edge is -y for a line running along +x.
    ExpectPosition(strip.At(0), 0, -1, -1, "first point, v 1");
    ExpectPosition(strip.At(1), 0, 1, -1, "first point, v 0");
    ExpectPosition(strip.At(2), 4, -1, -1, "last point, v 1");
    ExpectPosition(strip.At(3), 4, 1, -1, "last point, v 0");
    const float us[4] = {0, 0, 1, 1};
    const float vs[4] = {1, 0, 1, 0};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(strip.At(i).u, us[i], kTolerance);
        EXPECT_EQ(strip.At(i).v, vs[i]);
        EXPECT_EQ(strip.At(i).color[0], 255);
        EXPECT_EQ(strip.At(i).color[3], 255);
    }
}

TEST(LineGeometryBuilder, CollinearCornerFanStaysOnTheStripEdges)
{
    Parameters parameters;
    parameters->numCornerVertices = 4;
    const BuiltStrip strip(*parameters.p, {Vector3f(0, 0, -1), Vector3f(5, 0, -1), Vector3f(10, 0, -1)}, false);
    ASSERT_EQ(strip.vertexCount, 14);
    // Vertices 2..11 are the middle joint's ten: each pair again the v 1 and v 0 edge.
    for (int i = 2; i < 12; i += 2)
    {
        ExpectPosition(strip.At(i), 5, -0.5f, -1, "fan v 1");
        EXPECT_EQ(strip.At(i).v, 1.0f);
        ExpectPosition(strip.At(i + 1), 5, 0.5f, -1, "fan v 0");
        EXPECT_EQ(strip.At(i + 1).v, 0.0f);
    }
}

TEST(LineGeometryBuilder, RightAngleJointLiesOnTheMiterWithinItsLimit)
{
    Parameters parameters;
    const BuiltStrip strip(*parameters.p, {Vector3f(0, 0, -1), Vector3f(10, 0, -1), Vector3f(10, 10, -1)}, false);
    ASSERT_EQ(strip.vertexCount, 6);
    // Long segments on screen: the joint sits at h × sqrt(2) on the diagonal.
    ExpectPosition(strip.At(2), 10.5f, -0.5f, -1, "outer");
    ExpectPosition(strip.At(3), 9.5f, 0.5f, -1, "inner");

    // A short first segment caps the miter at h × max(1, 3 × ratio): ratio 0.2 → h.
    const BuiltStrip shortStrip(*parameters.p, {Vector3f(0, 0, -1), Vector3f(0.4f, 0, -1), Vector3f(0.4f, 10, -1)}, false);
    const LineVertex outer = shortStrip.At(2);
    const float dx = outer.position[0] - 0.4f;
    const float dy = outer.position[1];
    EXPECT_LE(std::sqrt(dx * dx + dy * dy), 0.5f + kTolerance);
}

TEST(LineGeometryBuilder, HairpinKeepsThePlainSide)
{
    Parameters parameters;
    const BuiltStrip strip(*parameters.p, {Vector3f(0, 0, -1), Vector3f(10, 0, -1), Vector3f(0, 0, -1)}, false);
    const LineVertex a = strip.At(2);
    const LineVertex b = strip.At(3);
    EXPECT_NEAR(std::fabs(a.position[1]), 0.5f, kTolerance);
    EXPECT_NEAR(std::fabs(b.position[1]), 0.5f, kTolerance);
    EXPECT_NEAR(a.position[0], 10.0f, kTolerance);
}

TEST(LineGeometryBuilder, CapRimsSweepHalfACircleFromOneEdgeToTheOther)
{
    Parameters parameters;
    parameters->numCapVertices = 1;
    const BuiltStrip strip(*parameters.p, {Vector3f(0, 0, -1), Vector3f(4, 0, -1)}, false);
    ASSERT_EQ(strip.vertexCount, 16);
    // Start cap: (rim, v k/2) then the centre (v 0.5) for k = 0, 1, 2, bulging behind the first
    // point; the side is (0, 1).
    struct Rim
    {
        float x, y, v;
    };
    const Rim startRims[3] = {{0, 0.5f, 0}, {-0.5f, 0, 0.5f}, {0, -0.5f, 1}};
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(k);
        ExpectPosition(strip.At(2 * k), startRims[k].x, startRims[k].y, -1, "start rim");
        EXPECT_NEAR(strip.At(2 * k).v, startRims[k].v, kTolerance);
        ExpectPosition(strip.At(2 * k + 1), 0, 0, -1, "start centre");
        EXPECT_EQ(strip.At(2 * k + 1).v, 0.5f);
    }
    // End cap after the last pair: the centre first, the rim turning the other way.
    const Rim endRims[3] = {{4, 0.5f, 0}, {4.5f, 0, 0.5f}, {4, -0.5f, 1}};
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(k);
        ExpectPosition(strip.At(10 + 2 * k), 4, 0, -1, "end centre");
        ExpectPosition(strip.At(10 + 2 * k + 1), endRims[k].x, endRims[k].y, -1, "end rim");
        EXPECT_NEAR(strip.At(10 + 2 * k + 1).v, endRims[k].v, kTolerance);
    }
}

TEST(LineGeometryBuilder, UFollowsTheTextureMode)
{
    // Uneven spacing: lengths 1, 3, 2, 4 (total 10).
    const std::vector<Vector3f> points = {Vector3f(0, 0, -1), Vector3f(1, 0, -1), Vector3f(4, 0, -1), Vector3f(6, 0, -1),
        Vector3f(10, 0, -1)};
    struct Case
    {
        int mode;
        float u[5];
    };
    const Case cases[] = {
        {0, {0.0f, 0.1f, 0.4f, 0.6f, 1.0f}},
        {1, {0.0f, 1.0f, 4.0f, 6.0f, 10.0f}},
        {2, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}},
        {3, {0.0f, 1.0f, 2.0f, 3.0f, 4.0f}},
        {7, {0.0f, 0.1f, 0.4f, 0.6f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        Parameters parameters;
        parameters->textureMode = c.mode;
        const BuiltStrip strip(*parameters.p, points, false);
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_NEAR(strip.At(2 * i).u, c.u[i], kTolerance) << i;
            EXPECT_EQ(strip.At(2 * i).u, strip.At(2 * i + 1).u);
        }
    }
}

TEST(LineGeometryBuilder, ColourBytesRoundAndClampEachChannel)
{
    Parameters parameters;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const GradientColorKey colors[2] = {{ColorRGBAf(0.5f, 1.2f, -0.5f, nan), 0.0f}, {ColorRGBAf(0.5f, 1.2f, -0.5f, nan), 1.0f}};
    // A stored gradient may carry a NaN: it becomes 0.
    const GradientAlphaKey alphas[2] = {{nan, 0.0f}, {nan, 1.0f}};
    parameters->colorGradient.SetKeys(colors, 2, alphas, 2);
    const BuiltStrip strip(*parameters.p, {Vector3f(0, 0, -1), Vector3f(1, 0, -1)}, false);
    const LineVertex vertex = strip.At(0);
    EXPECT_EQ(vertex.color[0], 128);
    EXPECT_EQ(vertex.color[1], 255);
    EXPECT_EQ(vertex.color[2], 0);
    EXPECT_EQ(vertex.color[3], 0);
}

// A device that reads vertex colours as b, g, r, a gets red and blue exchanged in every vertex,
// plain and lit; green and alpha stay.
TEST(LineGeometryBuilder, ADeviceReadingVertexColoursAsBGRAGetsRedAndBlueExchanged)
{
    Parameters parameters;
    const GradientColorKey colors[2] = {{ColorRGBAf(1.0f, 0.5f, 0.2f, 1.0f), 0.0f}, {ColorRGBAf(1.0f, 0.5f, 0.2f, 1.0f), 1.0f}};
    const GradientAlphaKey alphas[2] = {{0.25f, 0.0f}, {0.25f, 1.0f}};
    parameters->colorGradient.SetKeys(colors, 2, alphas, 2);
    GpuCapabilities& caps = GetGpuCapabilities();
    const bool saved = caps.bgraVertexColors;
    struct Row
    {
        bool bgra;
        bool lit;
        uint8_t expected[4];
    };
    const Row rows[] = {
        {false, false, {255, 128, 51, 64}},
        {true, false, {51, 128, 255, 64}},
        {true, true, {51, 128, 255, 64}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "bgra " << row.bgra << " lit " << row.lit);
        caps.bgraVertexColors = row.bgra;
        parameters->generateLightingData = row.lit;
        const BuiltStrip strip(*parameters.p, {Vector3f(0, 0, -1), Vector3f(1, 0, -1), Vector3f(2, 1, -1)}, false);
        ASSERT_GT(strip.vertexCount, 0);
        for (int64_t index = 0; index < strip.vertexCount; ++index)
        {
            uint8_t color[4];
            if (row.lit)
                std::memcpy(color, strip.LitAt(index).color, 4);
            else
                std::memcpy(color, strip.At(index).color, 4);
            EXPECT_EQ(std::vector<int>(color, color + 4), std::vector<int>(row.expected, row.expected + 4)) << "vertex " << index;
        }
    }
    caps.bgraVertexColors = saved;
}

// Every vertex carries its point's own evaluation of the gradient, whether or not the gradient is
// one colour throughout: keys that only look alike (one key apart, an infinite or negative-zero
// channel, a held mode) must give the bytes a per-point evaluation gives.
TEST(LineGeometryBuilder, EveryVertexTakesTheGradientAtItsPoint)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        const char* name;
        std::vector<ColorRGBAf> colors;  // the keys' rgb at times 0, 0.5, 1 (as many as given); a the alpha keys
        int mode;
    };
    const Row rows[] = {
        {"one colour", {ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f), ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f)}, kGradientModeBlend},
        {"three alike", {ColorRGBAf(1, 0.5f, 0, 1), ColorRGBAf(1, 0.5f, 0, 1), ColorRGBAf(1, 0.5f, 0, 1)}, kGradientModeBlend},
        {"middle colour apart", {ColorRGBAf(1, 1, 1, 1), ColorRGBAf(0, 0.5f, 1, 1), ColorRGBAf(1, 1, 1, 1)}, kGradientModeBlend},
        {"middle alpha apart", {ColorRGBAf(1, 1, 1, 1), ColorRGBAf(1, 1, 1, 0.1f), ColorRGBAf(1, 1, 1, 1)}, kGradientModeBlend},
        {"last alpha apart", {ColorRGBAf(1, 1, 1, 1), ColorRGBAf(1, 1, 1, 1), ColorRGBAf(1, 1, 1, 0.2f)}, kGradientModeBlend},
        {"first colour apart", {ColorRGBAf(0, 1, 1, 1), ColorRGBAf(1, 1, 1, 1), ColorRGBAf(1, 1, 1, 1)}, kGradientModeBlend},
        {"last apart, held", {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 0.5f)}, kGradientModeFixed},
        {"alike, held", {ColorRGBAf(0, 1, 0, 0.5f), ColorRGBAf(0, 1, 0, 0.5f)}, kGradientModeFixed},
        {"infinite channel", {ColorRGBAf(inf, 0.5f, 0.5f, 1), ColorRGBAf(inf, 0.5f, 0.5f, 1)}, kGradientModeBlend},
        {"infinite channel, held", {ColorRGBAf(inf, 0.5f, 0.5f, 1), ColorRGBAf(inf, 0.5f, 0.5f, 1)}, kGradientModeFixed},
        {"infinite alpha", {ColorRGBAf(0.5f, 0.5f, 0.5f, -inf), ColorRGBAf(0.5f, 0.5f, 0.5f, -inf)}, kGradientModeBlend},
        {"NaN channel", {ColorRGBAf(nan, 0.5f, 0.5f, 1), ColorRGBAf(nan, 0.5f, 0.5f, 1)}, kGradientModeBlend},
        {"NaN channel, held", {ColorRGBAf(nan, 0.5f, 0.5f, 1), ColorRGBAf(0.5f, 0.5f, 0.5f, 1)}, kGradientModeFixed},
        {"negative zero", {ColorRGBAf(-0.0f, 1, 1, -0.0f), ColorRGBAf(0.0f, 1, 1, 0.0f)}, kGradientModeBlend},
    };
    const std::vector<Vector3f> points = {Vector3f(0, 0, -1), Vector3f(0.3f, 0.1f, -1), Vector3f(1, 0.2f, -1),
        Vector3f(1.1f, 1, -1), Vector3f(3, 1.5f, -1), Vector3f(3.2f, 1.4f, -1)};
    const auto toByte = [](float channel) {
        const float positive = channel > 0.0f ? channel : 0.0f;
        return int(std::min(positive, 1.0f) * 255.0f + 0.5f);
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Parameters parameters;
        std::vector<GradientColorKey> colors;
        std::vector<GradientAlphaKey> alphas;
        const size_t count = row.colors.size();
        for (size_t i = 0; i < count; ++i)
        {
            const float time = float(i) / float(count - 1);
            colors.push_back({row.colors[i], time});
            alphas.push_back({row.colors[i].a, time});
        }
        parameters->colorGradient.SetKeys(colors.data(), int(count), alphas.data(), int(count));
        parameters->colorGradient.m_Mode = row.mode;
        const BuiltStrip strip(*parameters.p, points, false);
        ASSERT_EQ(strip.vertexCount, int64_t(2 * points.size()));
        for (int64_t index = 0; index < strip.vertexCount; ++index)
        {
            const LineVertex vertex = strip.At(index);
            // Stretched texture coordinates: u is the point's parameter.
            const ColorRGBAf expected = parameters->colorGradient.Evaluate(std::clamp(vertex.u, 0.0f, 1.0f));
            const std::vector<int> wanted = {toByte(expected.r), toByte(expected.g), toByte(expected.b), toByte(expected.a)};
            EXPECT_EQ(std::vector<int>(vertex.color, vertex.color + 4), wanted) << "vertex " << index << " u " << vertex.u;
        }
    }
}

TEST(LineGeometryBuilder, FixedGradientAndWidthCurveAreTakenAtEachPointsParameter)
{
    Parameters parameters;
    parameters->textureMode = 2;
    const GradientColorKey colors[2] = {{ColorRGBAf(1, 0, 0, 1), 0.3f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    parameters->colorGradient.SetColorKeys(colors, 2);
    parameters->colorGradient.m_Mode = kGradientModeFixed;
    parameters->widthCurve = AnimationCurve<float>();
    parameters->widthCurve.AddKey(Keyframe<float>(0.0f, 0.0f, 2.0f, 2.0f));
    parameters->widthCurve.AddKey(Keyframe<float>(1.0f, 2.0f, 2.0f, 2.0f));
    const BuiltStrip strip(*parameters.p, {Vector3f(0, 0, -1), Vector3f(1, 0, -1), Vector3f(2, 0, -1), Vector3f(3, 0, -1),
                                               Vector3f(9, 0, -1)}, false);
    const uint8_t reds[5] = {255, 255, 0, 0, 0};
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(strip.At(2 * i).color[0], reds[i]);
        // Width 2t at t = i / 4: the edges at ±t.
        EXPECT_NEAR(strip.At(2 * i + 1).position[1] - strip.At(2 * i).position[1], 0.5f * float(i), 1e-4f);
    }
}

TEST(LineGeometryBuilder, CoincidentPointsStillWriteEveryVertexAtTheStart)
{
    Parameters parameters;
    parameters->numCornerVertices = 2;
    parameters->numCapVertices = 2;
    const BuiltStrip strip(*parameters.p, {Vector3f(1, 1, -1), Vector3f(1, 1, -1), Vector3f(1, 1, -1)}, false);
    EXPECT_EQ(strip.vertexCount, 2 * 3 + 2 * 2 + 16);
    for (int64_t i = 0; i < strip.vertexCount; ++i)
        EXPECT_EQ(strip.At(i).u, 0.0f) << i;
}

TEST(LineGeometryBuilder, LitVerticesCarryTheOutputFrameAsNormalAndTangent)
{
    Parameters parameters;
    parameters->generateLightingData = true;
    Matrix4x4f toOutput = Matrix4x4f::identity;
    // X, Y and Z columns of a frame scaled and turned; translation (1, 2, 3).
    const float columns[4][3] = {{0, 2, 0}, {-2, 0, 0}, {0, 0, 3}, {1, 2, 3}};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            toOutput.Set(r, c, columns[c][r]);
    const BuiltStrip strip(*parameters.p, {Vector3f(0, 0, -1), Vector3f(4, 0, -1)}, false, toOutput);
    ASSERT_EQ(strip.stride, 52);
    const LitLineVertex vertex = strip.LitAt(0);
    // Work (0, -0.5, -1) → Y × -0.5 + Z × -1 + (1, 2, 3).
    EXPECT_NEAR(vertex.position[0], 2.0f, kTolerance);
    EXPECT_NEAR(vertex.position[1], 2.0f, kTolerance);
    EXPECT_NEAR(vertex.position[2], 0.0f, kTolerance);
    EXPECT_EQ(vertex.normal[0], 0.0f);
    EXPECT_EQ(vertex.normal[1], 0.0f);
    EXPECT_EQ(vertex.normal[2], 3.0f);
    // Side (0, 1): X column × 1 + Y column × 0.
    EXPECT_NEAR(vertex.tangent[0], 0.0f, kTolerance);
    EXPECT_NEAR(vertex.tangent[1], 2.0f, kTolerance);
    EXPECT_EQ(vertex.tangent[3], 1.0f);
    EXPECT_EQ(vertex.u, 0.0f);
    EXPECT_EQ(vertex.v, 1.0f);
}

TEST(LineGeometryBuilder, ClosedLineJoinsBackToItsFirstPoint)
{
    Parameters parameters;
    const BuiltStrip strip(*parameters.p, {Vector3f(0, 0, -1), Vector3f(4, 0, -1), Vector3f(4, 4, -1), Vector3f(0, 4, -1)}, true);
    ASSERT_EQ(strip.vertexCount, 10);
    // The first and the closing pair are the same joint at p0, u 0 and 1.
    for (int side = 0; side < 2; ++side)
    {
        const LineVertex first = strip.At(side);
        const LineVertex last = strip.At(8 + side);
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(first.position[a], last.position[a], kTolerance);
    }
    EXPECT_EQ(strip.At(0).u, 0.0f);
    EXPECT_NEAR(strip.At(8).u, 1.0f, kTolerance);
    // A square's corners are mitered: p0's outer vertex at (-0.5, -0.5).
    ExpectPosition(strip.At(0), -0.5f, -0.5f, -1, "p0 outer");
}

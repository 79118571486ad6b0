// The seam fix-up of one cube level, checked against the cube's geometry: texels are placed on
// the cube from each face's axes, so the corner and neighbour tables are checked, not restated.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/Rendering/Textures/Kinds/CubemapSeams.h"
#include "Runtime/Rendering/Textures/Kinds/Tests/CubeFaceGeometry.h"

namespace
{
// Six equally sized float faces, held in the face order that kSeamFaceAxes uses, so a CubeTexelRef
// can index them directly. CubeEdgeFixup changes them in place, so a test that needs the earlier
// values must save them first or fill a second instance the same way.
struct SeamFaces
{
    FloatFaceImage faces[6];

    SeamFaces(int32_t size, int32_t channels)
    {
        for (FloatFaceImage& face : faces)
            EXPECT_TRUE(face.Resize(size, size, channels));
    }
    // Takes a plain function pointer, so only lambdas without captures can be passed; a value that
    // varies per test must come from the four indices.
    void Fill(float (*value)(int32_t face, int32_t x, int32_t y, int32_t channel))
    {
        for (int32_t f = 0; f < 6; ++f)
            for (int32_t y = 0; y < faces[f].GetHeight(); ++y)
                for (int32_t x = 0; x < faces[f].GetWidth(); ++x)
                    for (int32_t c = 0; c < faces[f].GetChannelCount(); ++c)
                        faces[f].Texel(x, y)[c] = value(f, x, y, c);
    }
    // Reads each face as one unpadded run starting at Texel(0, 0). Two copies can be compared
    // index by index when size and channel count match.
    std::vector<float> Copy() const
    {
        std::vector<float> all;
        for (const FloatFaceImage& face : faces)
            all.insert(all.end(), face.Texel(0, 0), face.Texel(0, 0) + face.GetWidth() * face.GetHeight() * face.GetChannelCount());
        return all;
    }
};

// Repeatable values from 0 to 96/97 that differ between most neighbouring texels. Face 1, x 2, y
// 0, channel 0 gives 205 % 97 = 11, so 11/97. Being a pure function, it fills two instances
// identically.
float SeamNoise(int32_t face, int32_t x, int32_t y, int32_t channel)
{
    return float((face * 131 + x * 37 + y * 71 + channel * 13) % 97) / 97.0f;
}
} // namespace

// With one texel per face there is no band to fade over, so the width must not matter, even when
// negative. Channel c holds (1 + 2 + ... + 6) / 6 = 3.5 times c + 1, which also shows that
// channels are not mixed.
TEST(CubeEdgeFixup, AOneTexelLevelBecomesTheMeanOfTheSixFacesWhateverTheWidth)
{
    for (int32_t width : {1, 4, -3})
    {
        SCOPED_TRACE(width);
        SeamFaces level(1, 4);
        level.Fill([](int32_t face, int32_t, int32_t, int32_t channel) { return float(face + 1) * float(channel + 1); });
        CubeEdgeFixup(level.faces, width);
        for (const FloatFaceImage& face : level.faces)
            for (int32_t c = 0; c < 4; ++c)
                EXPECT_FLOAT_EQ(face.Texel(0, 0)[c], 3.5f * float(c + 1));
    }
}

TEST(CubeEdgeFixup, WidthZeroAndEqualFacesChangeNothing)
{
    SeamFaces noisy(8, 4);
    noisy.Fill(SeamNoise);
    const std::vector<float> before = noisy.Copy();
    CubeEdgeFixup(noisy.faces, 0);
    // Exact equality: width zero must leave every float untouched, not merely close.
    EXPECT_EQ(noisy.Copy(), before);

    SeamFaces equal(8, 4);
    equal.Fill([](int32_t, int32_t, int32_t, int32_t channel) { return 0.25f * float(channel); });
    const std::vector<float> flat = equal.Copy();
    // A width far beyond the face size; with equal faces there is no difference to spread, so only
    // rounding may show, hence the tolerance below.
    CubeEdgeFixup(equal.faces, 100);
    const std::vector<float> after = equal.Copy();
    for (size_t i = 0; i < flat.size(); ++i)
        EXPECT_NEAR(after[i], flat[i], 1e-6f) << i;
}

// The means are taken before the fix-up, because it overwrites the texels they come from. Size 5
// covers an odd face with inner texels, size 2 a face made of corners alone.
TEST(CubeEdgeFixup, TheThreeTexelsAtEachCubeCornerTakeTheirMean)
{
    for (int32_t size : {2, 5})
    {
        SCOPED_TRACE(size);
        SeamFaces level(size, 2);
        level.Fill(SeamNoise);
        const std::vector<std::vector<CubeTexelRef>> corners = CubeCornerTexels(size);
        ASSERT_EQ(corners.size(), 8u);
        std::vector<float> means;
        for (const std::vector<CubeTexelRef>& texels : corners)
        {
            ASSERT_EQ(texels.size(), 3u);
            float sum = 0.0f;
            for (const CubeTexelRef& t : texels)
                sum += level.faces[t.face].Texel(t.x, t.y)[1];
            means.push_back(sum / 3.0f);
        }
        CubeEdgeFixup(level.faces, 1);
        for (size_t corner = 0; corner < corners.size(); ++corner)
            for (const CubeTexelRef& t : corners[corner])
                EXPECT_NEAR(level.faces[t.face].Texel(t.x, t.y)[1], means[corner], 1e-6f) << "face " << t.face;
        if (size == 2)
        {
            // Every texel of a 2 x 2 level is a corner: nothing else changes it.
            SeamFaces again(2, 2);
            again.Fill(SeamNoise);
            CubeEdgeFixup(again.faces, 8);
            // Compares width 8 with width 1 exactly: without inner texels, a wider band has
            // nothing to act on.
            EXPECT_EQ(again.Copy(), level.Copy());
        }
    }
}

// Corners are left out, since they take a mean of three rather than two. Face 0's texel (0, y)
// pairs with face 4's (7, y), for instance.
TEST(CubeEdgeFixup, EdgeTexelsFacingEachOtherAcrossEverySeamEndEqualAtTheirMean)
{
    constexpr int32_t kSize = 8;
    SeamFaces level(kSize, 1);
    level.Fill(SeamNoise);
    SeamFaces original(kSize, 1);
    original.Fill(SeamNoise);
    CubeEdgeFixup(level.faces, 1);
    const auto pairs = CubeSeamNeighbours(kSize);
    // CubeSeamNeighbours silently drops a texel whose partner it cannot find, so the count must be
    // checked first: 6 faces * 4 edges * 6 texels = 144.
    ASSERT_EQ(pairs.size(), size_t(6 * 4 * (kSize - 2)));
    for (const auto& [a, b] : pairs)
    {
        const float mean = (original.faces[a.face].Texel(a.x, a.y)[0] + original.faces[b.face].Texel(b.x, b.y)[0]) * 0.5f;
        // Checking only the first texel is enough, because each pair is also listed the other way
        // round.
        EXPECT_FLOAT_EQ(level.faces[a.face].Texel(a.x, a.y)[0], mean) << "face " << a.face << " (" << a.x << ", " << a.y << ")";
    }
}

TEST(CubeEdgeFixup, TheChangeFadesIntoBothFacesOverTheBandOfTheWidth)
{
    // One bright texel in the middle of face 0's left edge; face 4's right edge faces it. The
    // fix-up is linear, so only that seam position and its two inward rows change.
    struct Row
    {
        int32_t width;
        int32_t band;
    };
    // The requested width and the band it must produce: 100 is cut to half of the 16-texel face,
    // and -5 still gives the one-texel band that evens out the edge itself.
    const Row rows[] = {{100, 8}, {3, 3}, {1, 1}, {-5, 1}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.width);
        constexpr int32_t kSize = 16;
        SeamFaces level(kSize, 1);
        level.Fill([](int32_t face, int32_t x, int32_t y, int32_t) { return face == 0 && x == 0 && y == 8 ? 1.0f : 0.0f; });
        CubeEdgeFixup(level.faces, row.width);
        std::vector<float> expected0(kSize, 0.0f);
        std::vector<float> expected4(kSize, 0.0f);
        expected0[0] = 0.5f;
        expected4[kSize - 1] = 0.5f;
        // The edge texels move by -0.5 on face 0 and +0.5 on face 4, and each row inward takes a
        // smoothstep share of that move. For band 3, d = 1 has t = 2/3 and w = 20/27, a change of
        // about 0.370; d = 2 has w = 7/27, about 0.130. At d = band the weight would be zero.
        for (int32_t d = 1; d < row.band; ++d)
        {
            const double t = double(row.band - d) / double(row.band);
            const double w = 3.0 * t * t - 2.0 * t * t * t;
            expected0[size_t(d)] = float(-w * 0.5);
            expected4[size_t(kSize - 1 - d)] = float(w * 0.5);
        }
        int32_t changedInner = 0;
        for (int32_t x = 0; x < kSize; ++x)
        {
            EXPECT_NEAR(level.faces[0].Texel(x, 8)[0], expected0[size_t(x)], 1e-6f) << x;
            EXPECT_NEAR(level.faces[4].Texel(x, 8)[0], expected4[size_t(x)], 1e-6f) << x;
            changedInner += x > 0 && level.faces[0].Texel(x, 8)[0] != 0.0f;
        }
        // Counts exact non-zeros, which the tolerance above cannot do: beyond the band the texels
        // must be precisely zero, and within it each one must have changed.
        EXPECT_EQ(changedInner, std::max(row.band - 1, 0));
        // Nothing else anywhere.
        float elsewhere = 0.0f;
        for (int32_t f = 0; f < 6; ++f)
            for (int32_t y = 0; y < kSize; ++y)
                for (int32_t x = 0; x < kSize; ++x)
                    if (!((f == 0 || f == 4) && y == 8))
                        elsewhere += std::fabs(level.faces[f].Texel(x, y)[0]);
        // Absolute values are summed so that opposite changes cannot cancel out.
        EXPECT_EQ(elsewhere, 0.0f);
    }
}

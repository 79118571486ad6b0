/*
 * Makes the borders of six float cube faces agree, so that neighbouring faces end in the same
 * values. CubeEdgeFixup averages the three texels at each cube corner, then the texel pairs along
 * the twelve edges, and spreads each edge's change inwards with a fading weight. The constant
 * tables say which texels meet on the cube, and a pair of CubeEdgeWalk objects steps along both
 * sides of an edge together. A FloatFaceImage may hold just a frame along its borders, since the
 * blend goes no deeper than its width; Resize or SetShape must fix its shape first.
 */
#include "Runtime/Rendering/Textures/Kinds/CubemapSeams.h"

#include <algorithm>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryLabels.h"

namespace
{
// The values take part in arithmetic: CubeEdgeFixup adds two of them to find the walking
// direction, so renumbering them would pair the wrong texels.
enum CubeFaceEdge : int32_t
{
    kCubeEdgeLeft = 0,
    kCubeEdgeRight = 1,
    kCubeEdgeTop = 2,
    kCubeEdgeBottom = 3,
};

// The cube corner (4 x [x > 0] + 2 x [y > 0] + [z > 0]) at each face's texels (0, 0),
// (size - 1, 0), (0, size - 1) and (size - 1, size - 1).
constexpr int32_t kCubeFaceCorners[6][4] = {
    {7, 6, 5, 4},
    {2, 3, 0, 1},
    {2, 6, 3, 7},
    {1, 5, 0, 4},
    {3, 7, 1, 5},
    {6, 2, 4, 0},
};

struct CubeEdgeNeighbour
{
    int32_t face;
    int32_t edge;
};

// The face and edge across each face's left, right, top and bottom edge.
constexpr CubeEdgeNeighbour kCubeEdgeNeighbours[6][4] = {
    {{4, kCubeEdgeRight}, {5, kCubeEdgeLeft}, {2, kCubeEdgeRight}, {3, kCubeEdgeRight}},
    {{5, kCubeEdgeRight}, {4, kCubeEdgeLeft}, {2, kCubeEdgeLeft}, {3, kCubeEdgeLeft}},
    {{1, kCubeEdgeTop}, {0, kCubeEdgeTop}, {5, kCubeEdgeTop}, {4, kCubeEdgeTop}},
    {{1, kCubeEdgeBottom}, {0, kCubeEdgeBottom}, {4, kCubeEdgeBottom}, {5, kCubeEdgeBottom}},
    {{1, kCubeEdgeRight}, {0, kCubeEdgeLeft}, {2, kCubeEdgeBottom}, {3, kCubeEdgeTop}},
    {{0, kCubeEdgeRight}, {1, kCubeEdgeLeft}, {2, kCubeEdgeTop}, {3, kCubeEdgeBottom}},
};

// Each of the twelve cube edges once, as one of its two face edges.
constexpr CubeEdgeNeighbour kCubeEdgeOrder[12] = {
    {0, kCubeEdgeLeft}, {0, kCubeEdgeRight}, {0, kCubeEdgeTop}, {0, kCubeEdgeBottom},
    {1, kCubeEdgeLeft}, {1, kCubeEdgeRight}, {1, kCubeEdgeTop}, {1, kCubeEdgeBottom},
    {4, kCubeEdgeTop}, {4, kCubeEdgeBottom}, {5, kCubeEdgeTop}, {5, kCubeEdgeBottom},
};

// A walk along one face edge: the current texel, the step along the edge and the step inwards.
struct CubeEdgeWalk
{
    int32_t x, y;
    int32_t stepX, stepY;
    int32_t inX, inY;

    // Forward walks run towards larger x or y. The right edge of a face of size 4, walked
    // backwards, starts at (3, 3), steps by (0, -1) and goes inwards by (-1, 0).
    CubeEdgeWalk(int32_t edge, int32_t size, bool backwards)
    {
        const int32_t last = size - 1;
        const bool vertical = edge == kCubeEdgeLeft || edge == kCubeEdgeRight;
        const int32_t along = backwards ? -1 : 1;
        stepX = vertical ? 0 : along;
        stepY = vertical ? along : 0;
        inX = edge == kCubeEdgeLeft ? 1 : edge == kCubeEdgeRight ? -1 : 0;
        inY = edge == kCubeEdgeTop ? 1 : edge == kCubeEdgeBottom ? -1 : 0;
        const int32_t first = backwards ? last : 0;
        x = edge == kCubeEdgeLeft ? 0 : edge == kCubeEdgeRight ? last : first;
        y = edge == kCubeEdgeTop ? 0 : edge == kCubeEdgeBottom ? last : first;
    }
    void Step()
    {
        x += stepX;
        y += stepY;
    }
};

// The smooth fade of an edge change over the inward band.
void FadeCubeEdgeChange(FloatFaceImage& face, const CubeEdgeWalk& walk, int32_t channel, int32_t k, float delta)
{
    // Distance 0 is the edge texel, which already holds the mean, and at distance k the weight
    // would be 0, so both are left out.
    for (int32_t distance = 1; distance < k; ++distance)
    {
        // The weight is 3t² - 2t³, flat at both ends so the band shows no crease. For k = 4 the
        // distances 1, 2 and 3 get 0.84375, 0.5 and 0.15625.
        const float t = float(k - distance) / float(k);
        const double weight = 3.0 * double(t) * double(t) - 2.0 * double(t) * double(t) * double(t);
        float& value = face.Texel(walk.x + walk.inX * distance, walk.y + walk.inY * distance)[channel];
        // The change is the old edge value minus the mean, so subtracting moves the inner texels
        // the same way the edge moved.
        value = float(double(value) - weight * double(delta));
    }
}
} // namespace

void FloatFaceImage::Clear()
{
    if (m_Data != nullptr)
        FreeMemory(m_Data, kMemDefault);
    m_Data = nullptr;
    m_Width = m_Height = m_ChannelCount = m_Band = 0;
}

namespace
{
// The band held, the height standing for a whole face.
int32_t HeldBand(int32_t width, int32_t height, int32_t band)
{
    // Once the bands from opposite sides meet, a frame saves nothing and the whole face is kept.
    // An 8 x 8 face with band 3 stays a frame; with band 4 it becomes whole and the result is 8.
    return band <= 0 || 2 * int64_t(band) >= std::min(width, height) ? std::max(height, 0) : band;
}
} // namespace

int64_t FloatFaceImage::HeldTexelCount(int32_t width, int32_t height, int32_t band)
{
    const int64_t w = std::max(width, 0);
    const int64_t h = std::max(height, 0);
    const int32_t held = HeldBand(width, height, band);
    if (held >= h)
        return w * h;
    // Full rows at top and bottom, then the left and right pieces of the rows between. A 16 x 16
    // face with band 2 holds 2 x 2 x 16 + 12 x 4 = 112 texels instead of 256.
    return 2 * int64_t(held) * w + (h - 2 * int64_t(held)) * 2 * int64_t(held);
}

// Earlier contents are dropped, not copied. When memory runs out the image stays empty and the
// result is false; a shape with no texels succeeds without a buffer.
bool FloatFaceImage::Resize(int32_t width, int32_t height, int32_t channelCount, int32_t band)
{
    Clear();
    const size_t count = size_t(HeldTexelCount(width, height, band)) * size_t(std::max(channelCount, 0));
    if (count != 0)
    {
        m_Data = static_cast<float*>(
            AllocateMemory(count * sizeof(float), 16, kMemDefault, kAllocateOptionReturnNullIfOutOfMemory));
        if (m_Data == nullptr)
            return false;
    }
    SetShape(width, height, channelCount, band);
    return true;
}

// Allocates nothing, so any buffer in use must already match this shape. The band goes through the
// same rule as the texel count, which keeps the two in step.
void FloatFaceImage::SetShape(int32_t width, int32_t height, int32_t channelCount, int32_t band)
{
    m_Width = width;
    m_Height = height;
    m_ChannelCount = channelCount;
    m_Band = HeldBand(width, height, band);
}

// Works in place on six square faces of equal size and channel count; only the first face is asked
// for them. Frames must be at least as deep as the blend.
void CubeEdgeFixup(FloatFaceImage (&faces)[6], int32_t width)
{
    if (width == 0)
        return;
    const int32_t size = faces[0].GetWidth();
    const int32_t channels = faces[0].GetChannelCount();
    if (size <= 0 || channels <= 0)
        return;
    // A single texel is all four corners of its face at once, so the corner pass would average it
    // repeatedly with differing results; one mean over the six faces replaces it.
    if (size == 1)
    {
        for (int32_t c = 0; c < channels; ++c)
        {
            float sum = 0.0f;
            for (FloatFaceImage& face : faces)
                sum += face.Texel(0, 0)[c];
            for (FloatFaceImage& face : faces)
                face.Texel(0, 0)[c] = sum / 6.0f;
        }
        return;
    }

    // Corners: the three texels meeting at each cube corner take their mean.
    float* cornerTexels[8][3] = {};
    // The next free slot for each corner. Every corner number occurs exactly three times in
    // kCubeFaceCorners, so the slots fill completely and never overrun.
    int32_t cornerFill[8] = {};
    const int32_t last = size - 1;
    const int32_t cornerX[4] = {0, last, 0, last};
    const int32_t cornerY[4] = {0, 0, last, last};
    for (int32_t f = 0; f < 6; ++f)
    {
        for (int32_t i = 0; i < 4; ++i)
        {
            const int32_t corner = kCubeFaceCorners[f][i];
            cornerTexels[corner][cornerFill[corner]++] = faces[f].Texel(cornerX[i], cornerY[i]);
        }
    }
    for (auto& texels : cornerTexels)
    {
        for (int32_t c = 0; c < channels; ++c)
        {
            const float mean = (texels[0][c] + texels[1][c] + texels[2][c]) * 0.33333334f;
            texels[0][c] = texels[1][c] = texels[2][c] = mean;
        }
    }

    // Edges, without their corner texels.
    const int32_t k = std::min(size / 2, width);
    for (const CubeEdgeNeighbour& edge : kCubeEdgeOrder)
    {
        const CubeEdgeNeighbour other = kCubeEdgeNeighbours[edge.face][edge.edge];
        // Two equal edges, left with bottom, and right with top run in opposite directions along
        // the shared cube edge. Face 0's top starts at corner 7, while face 2's right edge starts
        // at corner 6 and ends at 7.
        const bool backwards = edge.edge == other.edge || edge.edge + other.edge == 3;
        FloatFaceImage& faceA = faces[edge.face];
        FloatFaceImage& faceB = faces[other.face];
        CubeEdgeWalk walkA(edge.edge, size, false);
        CubeEdgeWalk walkB(other.edge, size, backwards);
        // Both walks skip the first texel and the loop stops before the last, since the corners
        // already hold three-way means. At size 2 no edge texels remain.
        walkA.Step();
        walkB.Step();
        for (int32_t i = 1; i <= size - 2; ++i)
        {
            float* a = faceA.Texel(walkA.x, walkA.y);
            float* b = faceB.Texel(walkB.x, walkB.y);
            for (int32_t c = 0; c < channels; ++c)
            {
                // Both old values are kept because the fades need them after the texels are
                // overwritten. With 8 and 4 the mean is 6: one side fades a change of 2, the other
                // of -2.
                const float valueA = a[c];
                const float valueB = b[c];
                const float mean = (valueA + valueB) * 0.5f;
                a[c] = b[c] = mean;
                // A band of one texel has nothing further in to change. The fades write only
                // interior texels, so they never disturb an edge that is already matched or still
                // to come.
                if (k > 1)
                {
                    FadeCubeEdgeChange(faceA, walkA, c, k, valueA - mean);
                    FadeCubeEdgeChange(faceB, walkB, c, k, valueB - mean);
                }
            }
            walkA.Step();
            walkB.Step();
        }
    }
}

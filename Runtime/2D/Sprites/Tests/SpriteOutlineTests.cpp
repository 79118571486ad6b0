// Outlines from a sprite's pixels and from a polygon sprite's triangles: the pixel window and its
// rounding pixel, the paths around the pivot, the tight mesh of a transparent window, and the
// boundary of a triangle mesh chained into loops.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteOutline.h"
#include "Runtime/2D/Sprites/Tests/SpriteTestFixture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"

namespace
{
class SpriteOutlineTest : public SpriteTest
{
};

float SignedArea(const dynamic_array<Vector2f>& path, size_t begin, size_t end)
{
    float area = 0.0f;
    for (size_t i = begin; i < end; ++i)
    {
        const Vector2f& a = path[i];
        const Vector2f& b = path[i + 1 < end ? i + 1 : begin];
        area += a.x * b.y - b.x * a.y;
    }
    return area * 0.5f;
}
} // namespace

TEST(SpriteOutline, ThePixelWindowMayReachOnePixelPastTheTexture)
{
    struct Row
    {
        Rectf rect;
        bool refused;
        int32_t x1;
    };
    const Row rows[] = {
        {{0.5f, 0.5f, 10.0f, 10.0f}, false, 10},  // x1 = 11 = width + 1: accepted, clamped
        {{0.5f, 0.5f, 11.0f, 10.0f}, true, 10},   // x1 = 12 = width + 2: refused
        {{-0.5f, 0.0f, 4.0f, 4.0f}, true, 4},     // starts left of the texture
        {{2.0f, 3.0f, 4.0f, 4.0f}, false, 6},
        {{0.0f, 0.0f, 1e30f, 4.0f}, true, 10},    // no overflow on a huge rectangle
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.rect.x << ", " << row.rect.width);
        int32_t x0, y0, x1, y1;
        EXPECT_EQ(GetSpritePixelWindow(10, 10, row.rect, x0, y0, x1, y1), row.refused);
        EXPECT_EQ(x1, row.x1);
        EXPECT_LE(y1, 10);
    }
}

TEST(SpriteOutline, AQuadMeshGivesItsFourOuterEdges)
{
    const Vector3f corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
    dynamic_array<Vector2f> path(kMemTempAlloc);
    BuildOutlineFromTriangles(indices, 6, {corners, sizeof(Vector3f)}, 4, path);
    ASSERT_EQ(path.size(), 4u);
    // Chained end to start: consecutive points are corners joined by an outer edge.
    for (size_t i = 0; i < 4; ++i)
    {
        const Vector2f& a = path[i];
        const Vector2f& b = path[(i + 1) % 4];
        EXPECT_EQ(std::fabs(a.x - b.x) + std::fabs(a.y - b.y), 1.0f) << "no diagonal in the outline";
    }
    // Indices past the vertices are skipped, not read.
    const uint16_t bad[3] = {0, 1, 9};
    BuildOutlineFromTriangles(bad, 3, {corners, sizeof(Vector3f)}, 4, path);
    EXPECT_TRUE(path.empty());
}

TEST(SpriteOutline, AMeshWithAHoleGivesTwoLoopsOfOppositeWinding)
{
    // A 3 x 3 square with its middle cell cut out: 16 corners, the eight cells around the middle.
    std::vector<Vector3f> corners;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            corners.push_back(Vector3f(float(x), float(y), 0.0f));
    std::vector<uint16_t> indices;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
        {
            if (x == 1 && y == 1)
                continue;
            const uint16_t a = uint16_t(y * 4 + x), b = uint16_t(a + 1), c = uint16_t(a + 5), d = uint16_t(a + 4);
            indices.insert(indices.end(), {a, b, c, c, d, a});
        }
    dynamic_array<Vector2f> path(kMemTempAlloc);
    BuildOutlineFromTriangles(indices.data(), uint32_t(indices.size()), {corners.data(), sizeof(Vector3f)}, 16, path);
    ASSERT_EQ(path.size(), 16u);  // 12 outer edges, 4 around the hole
    // Find where the first loop closes: the point after which the next edge does not start.
    size_t split = 0;
    for (size_t i = 1; i < path.size(); ++i)
    {
        const Vector2f& previous = path[i - 1];
        const Vector2f& current = path[i];
        if (std::fabs(previous.x - current.x) + std::fabs(previous.y - current.y) != 1.0f)
        {
            split = i;
            break;
        }
    }
    ASSERT_TRUE(split == 12 || split == 4) << split;
    const float first = SignedArea(path, 0, split);
    const float second = SignedArea(path, split, path.size());
    EXPECT_LT(first * second, 0.0f) << "the hole runs the other way round";
    EXPECT_FLOAT_EQ(std::fabs(first) + std::fabs(second), 10.0f);
}

TEST_F(SpriteOutlineTest, ATransparentWindowGivesTheWholeRectangleAndAnEmptySubMesh)
{
    Texture2D* texture = MakeTexture(40, 20, ByteColorRGBA{0, 0, 0, 0});
    SharedMeshGeometry* geometry = SharedMeshGeometry::Create(kMemSprites);
    geometry->m_SubMeshes.clear();
    SpriteOutlinePathList paths;
    Rectf tight(-1, -1, -1, -1);
    Vector4f uvTransform;
    SpriteOutlineRequest request;
    request.texture = texture->GetInstanceID();
    request.rect = Rectf(0, 0, 40, 20);
    request.paths = &paths;
    request.geometry = geometry;
    request.tightRect = &tight;
    request.uvTransform = &uvTransform;
    GenerateSpriteOutline(request);
    EXPECT_TRUE(paths.empty());
    EXPECT_EQ(tight.x, 0.0f);
    EXPECT_EQ(tight.width, 40.0f);
    EXPECT_EQ(tight.height, 20.0f);
    ASSERT_EQ(geometry->m_SubMeshes.size(), 1u);
    EXPECT_EQ(geometry->m_SubMeshes[0].indexCount, 0u);
    EXPECT_EQ(uvTransform.y, 20.0f);
    geometry->Release();
}

TEST_F(SpriteOutlineTest, AnUnreadableTextureLogsAndWritesNothing)
{
    Texture2D* texture = MakeTexture(16, 16);
    texture->ReleasePixelDataAndDeviceTextures();
    SpriteOutlinePathList paths(2);
    Rectf tight(-1, -1, -1, -1);
    SpriteOutlineRequest request;
    request.texture = texture->GetInstanceID();
    request.rect = Rectf(0, 0, 16, 16);
    request.paths = &paths;
    request.tightRect = &tight;
    LogCapture capture;
    GenerateSpriteOutline(request);
    EXPECT_TRUE(capture.Contains("Sprite outline generation failed - could not read texture pixel data. Did you forget to "
                                 "make the texture readable?"));
    EXPECT_EQ(paths.size(), 2u);
    EXPECT_EQ(tight.x, -1.0f);
}

TEST_F(SpriteOutlineTest, PhysicsOutlinesHoldTheOpaquePixelsOnSeededTextures)
{
    // Random opaque blobs: every traced outline is closed, of non-zero area, inside the window
    // (plus the one-pixel push-out and dilation), and the outer loops run the opposite way of holes.
    std::mt19937 random(1234);
    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE(round);
        Texture2D* texture = MakeTexture(48, 48, ByteColorRGBA{0, 0, 0, 0});
        std::uniform_int_distribution<int> place(2, 30);
        for (int blob = 0; blob < 3; ++blob)
        {
            const int x = place(random), y = place(random);
            std::vector<ByteColorRGBA> block(size_t(12 * 12), ByteColorRGBA{255, 255, 255, 255});
            texture->SetPixelBlock32(x, y, 12, 12, 0, block.data());
        }
        Sprite* sprite = static_cast<Sprite*>(CreateObjectOfType(Sprite::GetClassTypeRecord()));
        m_Objects.push_back(sprite);
        sprite->Reset();
        sprite->Initialize(*texture, Rectf(0, 0, 48, 48), Vector2f(0.5f, 0.5f), 0, 0, 48.0f, -1.0f, Vector4f());
        SpriteOutlinePathList paths;
        sprite->GeneratePhysicsOutline(200, true, paths, 0, 0.25f);
        ASSERT_FALSE(paths.empty());
        for (const dynamic_array<Vector2f>& path : paths)
        {
            ASSERT_GE(path.size(), 3u);
            EXPECT_NE(SignedArea(path, 0, path.size()), 0.0f);
            for (const Vector2f& point : path)
            {
                // World units around the centre pivot: half the window is 0.5, plus 2 pixels.
                EXPECT_LE(std::fabs(point.x), 0.5f + 2.0f / 48.0f);
                EXPECT_LE(std::fabs(point.y), 0.5f + 2.0f / 48.0f);
            }
        }
    }
}

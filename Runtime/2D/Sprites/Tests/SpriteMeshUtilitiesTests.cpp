// The shared sprite geometry routines: texture coordinates from positions with the packing flips
// and the downscale, sizing a geometry's channels and indices, the draw layouts and the packed
// device colour.
#include <gtest/gtest.h>

#include <cmath>

#include <vector>

#include "Runtime/2D/Sprites/SpriteMeshUtilities.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"

namespace
{
// A 64 x 32 sprite covering a 64 x 32 texture, pivot at its centre, 100 pixels per unit: its
// quad's corners in world units, as the render data places them.
const Vector3f kQuadCorners[4] = {{-0.32f, 0.16f, 0.0f}, {0.32f, 0.16f, 0.0f}, {-0.32f, -0.16f, 0.0f}, {0.32f, -0.16f, 0.0f}};

SpriteUVMapping FullTextureMapping()
{
    SpriteUVMapping mapping;
    mapping.pivot = Vector2f(0.5f, 0.5f);
    mapping.rect = Rectf(0.0f, 0.0f, 64.0f, 32.0f);
    mapping.uvTransform = Vector4f(100.0f, 32.0f, 100.0f, 16.0f);
    mapping.textureRect = Rectf(0.0f, 0.0f, 64.0f, 32.0f);
    return mapping;
}

std::vector<Vector2f> QuadUVs(const SpriteUVMapping& mapping)
{
    std::vector<Vector2f> uvs(4, Vector2f(-7.0f, -7.0f));
    ComputeSpriteUVs({uvs.data(), sizeof(Vector2f)}, 4, {kQuadCorners, sizeof(Vector3f)}, 64, 32, mapping);
    return uvs;
}

int s_ColorSpace = 0;
int TestColorSpace() { return s_ColorSpace; }
} // namespace

TEST(SpriteMeshUtilities, TextureCoordinatesFollowThePackingRotationAndTheDownscale)
{
    struct Row
    {
        int rotation;
        float downscale;
        // u, v of corner 0 (top left) and corner 3 (bottom right).
        float u0, v0, u3, v3;
    };
    const Row rows[] = {
        {0, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f},  // plain: the quad spans the texture
        {1, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f},  // mirrored horizontally: u runs from 1 to 0
        {2, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f},  // mirrored vertically
        {3, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f},  // half a turn
        {0, 0.5f, 0.0f, 0.5f, 0.5f, 0.0f},  // a texture stored at half size halves every coordinate
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "rotation " << row.rotation << ", downscale " << row.downscale);
        SpriteUVMapping mapping = FullTextureMapping();
        mapping.packingRotation = row.rotation;
        mapping.downscaleMultiplier = row.downscale;
        const std::vector<Vector2f> uvs = QuadUVs(mapping);
        EXPECT_NEAR(uvs[0].x, row.u0, 1e-6f);
        EXPECT_NEAR(uvs[0].y, row.v0, 1e-6f);
        EXPECT_NEAR(uvs[3].x, row.u3, 1e-6f);
        EXPECT_NEAR(uvs[3].y, row.v3, 1e-6f);
    }
}

TEST(SpriteMeshUtilities, ARotationBeyondThreeWritesNoCoordinate)
{
    SpriteUVMapping mapping = FullTextureMapping();
    mapping.packingRotation = 4;
    for (const Vector2f& uv : QuadUVs(mapping))
    {
        EXPECT_EQ(uv.x, -7.0f);
        EXPECT_EQ(uv.y, -7.0f);
    }
}

TEST(SpriteMeshUtilities, CoordinatesOfAnAtlasPlacementMirrorInsideThePlacement)
{
    // The sprite sits at texels (100, 50) of a 256 x 128 page; mirrored, u still stays inside its box.
    SpriteUVMapping mapping = FullTextureMapping();
    mapping.uvTransform = Vector4f(100.0f, 132.0f, 100.0f, 66.0f);
    mapping.packingRotation = 1;
    std::vector<Vector2f> uvs(4);
    ComputeSpriteUVs({uvs.data(), sizeof(Vector2f)}, 4, {kQuadCorners, sizeof(Vector3f)}, 256, 128, mapping);
    EXPECT_NEAR(uvs[0].x, 164.0f / 256.0f, 1e-6f);
    EXPECT_NEAR(uvs[1].x, 100.0f / 256.0f, 1e-6f);
    EXPECT_NEAR(uvs[0].y, 82.0f / 128.0f, 1e-6f);
}

TEST(SpriteMeshUtilities, SizingKeepsExactlyTheSpriteChannelsAndTheirContents)
{
    EnsureAllClassesRegistered();
    SharedMeshGeometry* geometry = SharedMeshGeometry::Create(kMemSprites);
    const uint32_t streams[kMaxVertexStreams] = {kAllVertexChannelsMask, 0, 0, 0};
    geometry->m_VertexData.Resize(3, 0x07, 0, streams, kDefaultChannelFormats);  // position, normal, colour
    const auto position = [&](int vertex) {
        VertexData& data = geometry->m_VertexData;
        return reinterpret_cast<Vector3f*>(data.GetChannelDataPtr(kVertexChannelVertex) + vertex * data.GetChannelStride(kVertexChannelVertex));
    };
    *position(2) = Vector3f(1, 2, 3);

    SetSpriteGeometryVertexCount(*geometry, 4);
    const VertexData& vertices = geometry->m_VertexData;
    EXPECT_EQ(vertices.GetChannelMask(), kSpriteGeometryChannels);
    EXPECT_EQ(vertices.GetVertexCount(), 4u);
    const Vector3f kept = *position(2);
    EXPECT_EQ(kept.x, 1.0f);
    EXPECT_EQ(kept.z, 3.0f);

    SetSpriteGeometryIndexCount(*geometry, 3);
    EXPECT_EQ(geometry->m_IndexBuffer.size(), 6u);
    const size_t capacity = geometry->m_IndexBuffer.capacity();
    SetSpriteGeometryIndexCount(*geometry, 0);
    EXPECT_TRUE(geometry->m_IndexBuffer.empty());
    EXPECT_EQ(geometry->m_IndexBuffer.capacity(), capacity) << "an empty index buffer keeps its storage";
    geometry->Release();
}

TEST(SpriteMeshUtilities, TheDrawLayoutHasNormalsAndTangentsOnlyWhenThePassReadsThem)
{
    struct Row
    {
        uint32_t passChannels;
        uint32_t layoutChannels;
    };
    const Row rows[] = {{0x09, 13}, {0x0B, 15}, {0x89, 141}, {0x8F, 143}, {0xFF, 143}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.passChannels);
        EXPECT_EQ(GetSpriteVertexLayout(row.passChannels).channels, row.layoutChannels);
    }
}

TEST(SpriteMeshUtilities, TheDeviceColourIsClampedRoundedAndOrderedForTheDevice)
{
    struct Row
    {
        int colorSpace;
        bool swapRedBlue;
        ColorRGBAf color;
        uint32_t packed;
    };
    const Row rows[] = {
        {0, false, {1.2f, 0.5f, -0.1f, 1.0f}, 0xFF0080FFu},  // 255, 128, 0, 255
        {0, true, {1.2f, 0.5f, -0.1f, 1.0f}, 0xFFFF8000u},   // red and blue trade places
        {1, false, {1.0f, 0.5f, 0.0f, 0.5f}, 0x800037FFu},   // linear: 0.5 becomes 0.214 (55); alpha stays
        {-1, false, {0.25f, 0.25f, 0.25f, 0.25f}, 0x40404040u},  // no player settings: gamma
        {0, false, {std::nanf(""), 1.0f, std::nanf(""), std::nanf("")}, 0x0000FF00u},  // NaN channels: 0
    };
    GpuCapabilities& caps = GetGpuCapabilities();
    const bool savedSwap = caps.swapRedBlueInColors;
    SetActiveColorSpaceHook(&TestColorSpace);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "colour space " << row.colorSpace << ", swap " << row.swapRedBlue);
        s_ColorSpace = row.colorSpace;
        caps.swapRedBlueInColors = row.swapRedBlue;
        EXPECT_EQ(ToDeviceColor32(row.color), row.packed);
    }
    SetActiveColorSpaceHook(nullptr);
    caps.swapRedBlueInColors = savedSwap;
}

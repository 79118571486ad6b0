/*
 * Checks the arithmetic behind the debug drawing with plain numbers, without drawing anything. One
 * table covers the overlay's rectangles for different texture, screen and scale values, another
 * the shader properties chosen for each texture type. Between them, the world box around an object
 * is checked edge by edge. The table tests print the row's inputs on failure, so a broken case can
 * be told from its neighbours.
 */
#include <gtest/gtest.h>

#include "Runtime/GI/Enlighten/Debug/GIDebugDraw.h"
#include "Runtime/GI/Enlighten/Debug/GIDebugOverlayLayout.h"
#include "Runtime/Math/Geometry/AABB.h"

TEST(GIDebugOverlayLayout, TheOverlayFitsTheScreenOrKeepsTheTexturesSize)
{
    // The expected sizes leave 5 pixels free on each side: 1034 by 778 leaves 1024 by 768. A 256
    // by 128 texture could grow 4 times in width and 6 in height, and the smaller factor gives
    // 1024 by 512. Scale 0.5 halves that, while 0 and -1 keep 256 by 128. The border lies one
    // pixel outside the texture, hence 2 more in each dimension. A 4 by 4 screen has no room left
    // and gives an empty texture rectangle, and a zero texture width empties both rectangles.
    const struct
    {
        int32_t textureWidth, textureHeight, screenWidth, screenHeight;
        float scale;
        GIDebugPixelRect texture, border;
    } cases[] = {
        {256, 128, 1034, 778, 1.0f, {5, 5, 1024, 512}, {4, 4, 1026, 514}},
        {256, 128, 1034, 778, 0.0f, {5, 5, 256, 128}, {4, 4, 258, 130}},
        {256, 128, 1034, 778, -1.0f, {5, 5, 256, 128}, {4, 4, 258, 130}},
        // A tall texture is limited by the screen's height.
        {64, 256, 1034, 778, 1.0f, {5, 5, 192, 768}, {4, 4, 194, 770}},
        {256, 128, 1034, 778, 0.5f, {5, 5, 512, 256}, {4, 4, 514, 258}},
        {256, 128, 4, 4, 1.0f, {5, 5, 0, 0}, {4, 4, 2, 2}},
        {0, 128, 1034, 778, 1.0f, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const auto& row : cases)
    {
        const GIDebugOverlayLayout layout =
            ComputeGIDebugOverlayLayout(row.textureWidth, row.textureHeight, row.screenWidth, row.screenHeight, row.scale);
        const GIDebugPixelRect* got[2] = {&layout.texture, &layout.border};
        const GIDebugPixelRect* want[2] = {&row.texture, &row.border};
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(got[i]->x, want[i]->x) << row.textureWidth << "x" << row.textureHeight << " scale " << row.scale;
            EXPECT_EQ(got[i]->y, want[i]->y) << row.textureWidth << "x" << row.textureHeight << " scale " << row.scale;
            EXPECT_EQ(got[i]->width, want[i]->width) << row.textureWidth << "x" << row.textureHeight << " scale " << row.scale;
            EXPECT_EQ(got[i]->height, want[i]->height) << row.textureWidth << "x" << row.textureHeight << " scale " << row.scale;
        }
    }
}

TEST(GIDebugOverlayLayout, TheBoundsBoxHasItsBottomTopAndVerticalEdgesWithAOnePercentMargin)
{
    // Twelve edges of two points each: 0 to 7 are the bottom face, 8 to 15 the top face and 16 to
    // 23 the verticals.
    Vector3f points[24];
    // The box has centre (1, 2, 3) and half sizes (100, 10, 1). One percent more makes them 101,
    // 10.1 and 1.01, so y runs from -8.1 to 12.1. Three different half sizes expose a mix-up of
    // axes.
    GetGIDebugBoundsEdges(AABB(Vector3f(1, 2, 3), Vector3f(100, 10, 1)), points);
    for (int e = 0; e < 4; ++e)
    {
        EXPECT_FLOAT_EQ(points[2 * e].y, 2 - 10.1f) << "bottom edge " << e;
        EXPECT_FLOAT_EQ(points[2 * e + 1].y, 2 - 10.1f) << "bottom edge " << e;
        EXPECT_FLOAT_EQ(points[8 + 2 * e].y, 2 + 10.1f) << "top edge " << e;
        EXPECT_FLOAT_EQ(points[16 + 2 * e].y, 2 - 10.1f) << "vertical edge " << e;
        EXPECT_FLOAT_EQ(points[17 + 2 * e].y, 2 + 10.1f) << "vertical edge " << e;
        // A vertical edge may differ between its ends in y alone.
        EXPECT_FLOAT_EQ(points[16 + 2 * e].x, points[17 + 2 * e].x);
        EXPECT_FLOAT_EQ(points[16 + 2 * e].z, points[17 + 2 * e].z);
    }
    // Each face edge is one side of the box: exactly one of x and z changes along it.
    for (int e = 0; e < 8; ++e)
    {
        // If neither coordinate changed the edge would be a point, and if both did it would be a
        // diagonal of the face.
        const bool alongX = points[2 * e].x != points[2 * e + 1].x;
        const bool alongZ = points[2 * e].z != points[2 * e + 1].z;
        EXPECT_NE(alongX, alongZ) << "edge " << e;
    }
    // The first point is the corner with the lowest x and z: -100 and 1.99.
    EXPECT_FLOAT_EQ(points[0].x, 1 - 101.0f);
    EXPECT_FLOAT_EQ(points[0].z, 3 - 1.01f);
}

TEST(GIDebugTextureProperties, EachTypeReadsItsUVSetDecodeAndColourSpace)
{
    // The x of 2 differs from the -1 and 5 expected in the other rows, so the type 5 row passes
    // only if this vector was used for the decode.
    const Vector4f baked(2.0f, 3.0f, 0.0f, 0.0f);
    const struct
    {
        int32_t type;
        bool rgb9e5;
        int32_t colorSpace;
        float staticUV1, decodeX, convert;
    } cases[] = {
        {1, true, 0, 0, -1, 0},  // albedo: dynamic UVs, sRGB data
        {9, true, 0, 1, -1, 0},  // baked albedo: static UVs
        {2, true, 0, 0, -1, 1},  // emission, linear data shown in gamma space
        {2, true, 1, 0, -1, 0},  // ... and in linear space
        {3, true, 0, 0, -1, 1},  // irradiance RGB9e5
        {3, false, 0, 0, 5, 1},  // irradiance RGBM
        {3, false, 1, 0, 5, 0},
        {5, true, 0, 1, 2, 0},   // baked: the baked lightmap's decode
        {4, false, 0, 0, -1, 0}, // directionality
    };
    for (const auto& row : cases)
    {
        // The same type appears with different formats and colour spaces: for type 3, the format
        // changes decodeX from -1 to 5, and colour space 1 turns the conversion off.
        const GIDebugTextureProperties properties = GetGIDebugTextureProperties(row.type, row.rgb9e5, row.colorSpace, baked);
        EXPECT_EQ(properties.staticUV1, row.staticUV1) << "type " << row.type;
        EXPECT_EQ(properties.decodeHDR.x, row.decodeX) << "type " << row.type << (row.rgb9e5 ? " RGB9e5" : " RGBM");
        EXPECT_EQ(properties.convertToLinearSpace, row.convert) << "type " << row.type << " colour space " << row.colorSpace;
    }
}

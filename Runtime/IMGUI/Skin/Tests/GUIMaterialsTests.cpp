/*
 * Checks the clip texture's texel rule on the ring, in the interior and at the edges of the
 * sampled range, without needing a device.
 */
#include <gtest/gtest.h>

#include "Runtime/IMGUI/Skin/GUIMaterials.h"

TEST(GUIClipTextureTest, TexelsAreOpaqueInsideATransparentFrame)
{
    struct Row
    {
        int32_t x, y;
        uint8_t expected;
    };
    const Row rows[] = {
        {0, 0, 0}, {15, 15, 0}, {0, 7, 0}, {7, 0, 0}, {15, 7, 0}, {7, 15, 0}, // the outer ring
        {1, 1, 255}, {14, 14, 255}, {7, 7, 255}, {1, 14, 255},               // the interior
    };
    for (const Row& row : rows)
        EXPECT_EQ(GetGUIClipTexel(row.x, row.y, kGUIClipTextureSize, kGUIClipTextureSize), row.expected) << row.x << ", " << row.y;
    // Texture coordinates 0.0625 and 0.9375 sample the interior's first and last texels.
    EXPECT_EQ(GetGUIClipTexel(static_cast<int32_t>(0.0625f * 16.0f), 8, 16, 16), 255);
    // 0.9375 * 16 is 15, the far edge of texel 14. Taking off half a texel gives 14.5, which
    // truncates to 14, the last opaque column.
    EXPECT_EQ(GetGUIClipTexel(static_cast<int32_t>(0.9375f * 16.0f - 0.5f), 8, 16, 16), 255);
}

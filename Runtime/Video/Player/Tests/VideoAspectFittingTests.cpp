// Where the video lands in its target for each aspect-ratio setting: the rectangle in the unit
// square the composite quad covers.
#include <gtest/gtest.h>

#include "Runtime/Video/Player/VideoAspectFitting.h"

TEST(VideoAspectFittingTests, EachSettingPlacesTheVideoCentredAtItsSize)
{
    struct Case
    {
        const char* name;
        int32_t aspect;
        float vw, vh, w, h;
        VideoDrawRect expected;
    };
    // 1600x900 (16:9) into 800x600 (4:3) unless named otherwise.
    const Case cases[] = {
        // Fit inside fills the width and leaves equal bands of 75 px above and below.
        {"fit inside, wide video", 3, 1600, 900, 800, 600, {0.0f, 0.125f, 1.0f, 0.875f}},
        // Fit outside fills the height and overflows 133.3 px left and right.
        {"fit outside, wide video", 4, 1600, 900, 800, 600, {-1.0f / 6.0f, 0.0f, 7.0f / 6.0f, 1.0f}},
        {"fit inside, tall video", 3, 300, 600, 800, 600, {0.3125f, 0.0f, 0.6875f, 1.0f}},
        {"fit outside, tall video", 4, 300, 600, 800, 600, {0.0f, -5.0f / 6.0f, 1.0f, 11.0f / 6.0f}},
        {"fit vertically", 1, 1600, 900, 800, 600, {-1.0f / 6.0f, 0.0f, 7.0f / 6.0f, 1.0f}},
        {"fit horizontally", 2, 1600, 900, 800, 600, {0.0f, 0.125f, 1.0f, 0.875f}},
        // No scaling: 320x240 at its own pixel size in the middle of 640x480.
        {"no scaling", 0, 320, 240, 640, 480, {0.25f, 0.25f, 0.75f, 0.75f}},
        {"stretch", 5, 1600, 900, 800, 600, {0.0f, 0.0f, 1.0f, 1.0f}},
        {"unknown setting stretches", 17, 1600, 900, 800, 600, {0.0f, 0.0f, 1.0f, 1.0f}},
        {"same shape fits exactly", 3, 320, 240, 640, 480, {0.0f, 0.0f, 1.0f, 1.0f}},
        // Zero sizes stand as 1 in the divisions: finite, never NaN.
        {"video of height 0", 3, 320, 0, 640, 480, {0.0f, 0.5f, 1.0f, 0.5f}},
        {"target of height 0", 4, 320, 240, 640, 0, {0.0f, -240.0f, 1.0f, 240.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const VideoDrawRect rect = FitVideoRect(c.aspect, c.vw, c.vh, c.w, c.h);
        EXPECT_NEAR(c.expected.x0, rect.x0, 1e-5f);
        EXPECT_NEAR(c.expected.y0, rect.y0, 1e-4f);
        EXPECT_NEAR(c.expected.x1, rect.x1, 1e-5f);
        EXPECT_NEAR(c.expected.y1, rect.y1, 1e-4f);
    }
}

/*
 * Checks renderer numbers against their expected names: gaps in the table give an empty name,
 * numbers outside it the unknown one.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/GfxDevice/RenderNodes/GfxDeviceRenderer.h"

namespace
{
struct RendererNameRow
{
    // A plain integer, so that rows can also hold numbers outside the table, such as -1 and
    // 0x7FFFFFFF.
    int32_t renderer;
    const char* name;
};

TEST(GfxDeviceRendererTest, NamesFollowTheTableWithGapsEmptyAndNumbersPastItUnknown)
{
    const RendererNameRow rows[] = {
        {0, "OpenGL"}, {2, "Direct3D 11"}, {3, ""}, {4, "Null"}, {5, ""}, {6, ""}, {7, ""}, {8, "OpenGL ES 2"},
        {9, ""}, {10, ""}, {11, "OpenGL ES 3"}, {16, "Metal"}, {17, "OpenGL Core"}, {21, "Vulkan"},
        {22, "Nintendo Switch (NVN)"}, {23, "Unknown device type"}, {-1, "Unknown device type"},
        {0x7FFFFFFF, "Unknown device type"},
    };
    for (const RendererNameRow& row : rows)
        EXPECT_EQ(std::string(GetGfxDeviceRendererName(static_cast<GfxDeviceRenderer>(row.renderer))), row.name)
            << "renderer " << row.renderer;
}
} // namespace

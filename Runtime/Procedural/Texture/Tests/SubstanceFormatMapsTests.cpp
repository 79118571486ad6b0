/*
 * Table tests for the texture format mapping in both directions, between one-byte kit codes and
 * engine format numbers.
 */
#include <gtest/gtest.h>

#include "Runtime/Procedural/Texture/SubstanceFormatMaps.h"

TEST(SubstanceFormatMaps, KitCodesMapToEngineFormats)
{
    const struct
    {
        uint8_t kit;
        int32_t engine;
        bool known;
    } rows[] = {{0, 4, true}, {1, 10, true}, {7, 33, true}, {11, 34, true}, {17, 12, true}, {64, 20, true},
        {80, 19, true}, {2, 4, false}, {255, 4, false}};
    for (const auto& row : rows)
    {
        // Starts as the opposite of the expected flag, so a call that leaves it unwritten fails.
        bool known = !row.known;
        EXPECT_EQ(KitToEngineTextureFormat(row.kit, known), row.engine) << int(row.kit);
        EXPECT_EQ(known, row.known) << int(row.kit);
    }
}

TEST(SubstanceFormatMaps, EngineFormatsMapToKitCodes)
{
    const struct
    {
        int32_t engine;
        // Engine formats 32 and 33 share kit code 7.
        uint32_t kit;
    } rows[] = {{10, 1}, {12, 17}, {19, 80}, {20, 64}, {32, 7}, {33, 7}, {34, 11}, {4, 0}, {5, 0}, {3, 0}, {-1, 0}};
    for (const auto& row : rows)
        EXPECT_EQ(EngineToKitTextureFormat(row.engine), row.kit) << row.engine;
}

#include <gtest/gtest.h>

#include "Runtime/Web/Transport/CurlResult.h"

TEST(CurlResult, EveryCurlCodeMapsToItsRequestError)
{
    struct Row
    {
        int32_t curl;
        int32_t error;
    };
    const Row rows[] = {{0, 0}, {1, 2}, {2, 3}, {3, 5}, {4, 2}, {5, 6}, {6, 7}, {7, 8}, {8, 2}, {9, 9}, {18, 2}, {22, 10},
        {23, 11}, {26, 12}, {27, 13}, {28, 14}, {34, 15}, {35, 16}, {42, 17}, {47, 18}, {51, 2}, {52, 19}, {53, 20},
        {54, 20}, {55, 21}, {56, 22}, {58, 23}, {59, 24}, {60, 25}, {61, 26}, {64, 20}, {65, 2}, {66, 20}, {67, 27},
        {79, 2}, {80, 28}, {81, 2}, {99, 2}, {-1, 2}};
    for (const Row& row : rows)
        EXPECT_EQ(row.error, MapCurlResult(row.curl)) << "CURLcode " << row.curl;
}

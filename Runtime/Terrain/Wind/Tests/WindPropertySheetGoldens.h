#pragma once
// What a wind property sheet must hold, worked out from the wind's shader-value table and the
// tree's clocks alone: the layouts' table rows and the places where the full sheet takes the
// tree's own clock instead of the wind's total.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Terrain/Wind/SpeedTreeWind.h"

struct WindSheetLayout
{
    bool reduced;
    /// The shader-value table rows of the vectors, in sheet order.
    std::vector<int32_t> rows;
};

inline const WindSheetLayout kWindSheetLayouts[] = {
    {false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
    {true, {0, 1, 6}},
};

inline const WindSheetLayout& GetWindSheetLayout(bool reduced)
{
    return kWindSheetLayouts[reduced ? 1 : 0];
}

/// The sheet's value `index` read as a vector or as a float.
inline Vector4f WindSheetVector(const ShaderParameterSheet& sheet, int32_t index)
{
    Vector4f value;
    std::memcpy(&value, sheet.GetValueData(index), sizeof(value));
    return value;
}

inline float WindSheetFloat(const ShaderParameterSheet& sheet, int32_t index)
{
    float value;
    std::memcpy(&value, sheet.GetValueData(index), sizeof(value));
    return value;
}

inline void ExpectWindVector(const Vector4f& actual, const Vector4f& expected)
{
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.z, expected.z);
    EXPECT_EQ(actual.w, expected.w);
}

/// The vector a filled sheet of `reduced` layout holds for table row `row`: the table's value,
/// with the tree's clocks in their places in the full sheet and the global clock zeroed in the
/// reduced one.
inline Vector4f ExpectedWindSheetVector(const Vector4f* table, const TreeWindState& state, bool reduced, int32_t row)
{
    struct ClockPlace
    {
        int32_t row;
        int32_t component;
    };
    static const ClockPlace kClocks[SpeedTreeWind::kClocks] = {
        {1, 0}, {2, 0}, {2, 2}, {8, 0}, {9, 0}, {10, 2}, {11, 0}, {12, 0}, {13, 2}, {14, 0}};
    Vector4f expected = table[row];
    float* components = &expected.x;
    if (reduced)
    {
        if (row == 1)
            components[0] = 0.0f;
        return expected;
    }
    for (int32_t clock = 0; clock < SpeedTreeWind::kClocks; ++clock)
        if (kClocks[clock].row == row)
            components[kClocks[clock].component] = state.clocks[clock];
    return expected;
}

/// Checks a sheet filled from a live wind: "_WindEnabled" 1, then each vector of the layout as
/// the table and the tree's clocks give it.
inline void ExpectFilledWindSheet(const ShaderParameterSheet& sheet, bool reduced, const Vector4f* table, const TreeWindState& state)
{
    const WindSheetLayout& layout = GetWindSheetLayout(reduced);
    ASSERT_EQ(sheet.GetCount(), int32_t(1 + layout.rows.size()));
    EXPECT_EQ(WindSheetFloat(sheet, 0), 1.0f);
    for (size_t vector = 0; vector < layout.rows.size(); ++vector)
    {
        SCOPED_TRACE(layout.rows[vector]);
        ExpectWindVector(WindSheetVector(sheet, int32_t(1 + vector)),
            ExpectedWindSheetVector(table, state, reduced, layout.rows[vector]));
    }
}

#include "Runtime/Math/HalfFloat.h"

namespace
{
constexpr HalfConversionTable BuildHalfConversionTable()
{
    HalfConversionTable table{};
    for (int biased = 0; biased < 256; ++biased)
    {
        const int e = biased - 127;
        uint16_t base = 0;
        uint8_t shift = 24;
        if (e < -25)
        {
            // Below half the smallest denormal: rounds to zero.
        }
        else if (e < -14)
        {
            // Half denormals: the implicit one lands inside the mantissa field.
            base = static_cast<uint16_t>(0x400 >> (-e - 15));
            shift = static_cast<uint8_t>(-e - 2);
        }
        else if (e <= 15)
        {
            base = static_cast<uint16_t>((e + 15) << 11);
            shift = 12;
        }
        else if (e < 128)
        {
            // Too large: infinity, the mantissa is dropped entirely.
            base = 0xF800;
        }
        else
        {
            // Infinity and NaN keep their mantissa's top bits.
            base = 0xF800;
            shift = 12;
        }
        table.base[biased] = base;
        table.shift[biased] = shift;
    }
    return table;
}
} // namespace

// All zero until the runtime initialisations run InitHalfConversionTables (registered by the math
// start-up, MathConstants.cpp).
constinit HalfConversionTable g_HalfConversionTable{};

void InitHalfConversionTables()
{
    g_HalfConversionTable = BuildHalfConversionTable();
}

#pragma once
// Row-level pixel work under the image copies: converting a run of pixels between formats,
// point and bilinear scaling of a run in 16.16 fixed point, masked fills and row swaps, and the
// float/half conversions. Integer formats of 8 bits per channel or fewer meet in ARGB32; the float
// and half formats convert directly among themselves and meet the integer ones through ARGB32.
// Row functions allocate nothing and keep no state: any thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/HalfFloat.h" // the half conversions the rows use, HalfToFloat among them

/// One call of a row converter or scaler.
struct BlitRowArgs
{
    void* destination;
    const void* source;       // row 0 (the upper row for scalers)
    const void* secondSource; // row 1, read by the bilinear scalers only
    uint64_t count;           // output pixels
    uint32_t start;           // 16.16 position of output pixel 0 (scalers)
    uint32_t step;            // 16.16 advance per output pixel (scalers)
    union
    {
        uint32_t integer; // 0..65535: weight of row 1 against row 0
        float real;       // [0, 1) for the float scalers
    } verticalWeight;
    /// Pixels in a source row: a right neighbour at or past it counts as zero and is never read.
    uint64_t sourceCount;
};

using BlitRowFunction = void (*)(const BlitRowArgs& args);
/// Converts `count` pixels from source to destination.
using RowConvertFunction = void (*)(void* destination, const void* source, uint64_t count);

/// Whether the format is one of the eleven integer formats with row converters.
bool IsIntegerBlitFormat(int32_t textureFormat);
/// 0..7 for RFloat, RGFloat, RGBFloat, RGBAFloat, ARGBFloat, RHalf, RGHalf, RGBAHalf; -1 otherwise.
int32_t GetFloatBlitIndex(int32_t textureFormat);

/// kind 0: the direct integer converter source to destination (null where the pair runs through
/// ARGB32); 1: the point scaler for the source's pixel size; 2: the integer bilinear scaler of the
/// source format (none for ARGB1555). Null for anything else.
BlitRowFunction GetBlitRowFunction(int32_t sourceFormat, int32_t destinationFormat, int32_t kind);
/// The float bilinear scaler of a float or half format; null otherwise.
BlitRowFunction GetFloatBilinearScaler(int32_t textureFormat);
/// Between two distinct float or half formats; null otherwise.
RowConvertFunction GetFloatRowConverter(int32_t sourceFormat, int32_t destinationFormat);

/// A row converter picked once per copy: one direct stage, or two through an ARGB32 row that it
/// owns and grows only for a longer row.
class PixelRowConverter
{
public:
    PixelRowConverter() = default;
    PixelRowConverter(const PixelRowConverter&) = delete;
    PixelRowConverter& operator=(const PixelRowConverter&) = delete;
    ~PixelRowConverter() { Release(); }

    /// Between two integer formats; false when either has no converters (the pair converts nothing).
    bool Init(int32_t sourceFormat, int32_t destinationFormat);
    /// From an integer format into a float or half format.
    bool InitToFloat(int32_t sourceFormat, int32_t destinationFormat);
    /// From a float or half format into an integer format.
    bool InitFromFloat(int32_t sourceFormat, int32_t destinationFormat);
    /// A single stage with a given converter.
    void InitSingle(RowConvertFunction function);
    void Convert(void* destination, const void* source, uint64_t count);
    void Release();
    bool IsValid() const { return m_First != nullptr; }

private:
    RowConvertFunction m_First = nullptr;
    RowConvertFunction m_Second = nullptr;
    uint8_t* m_Buffer = nullptr;
    uint64_t m_Capacity = 0;
};

/// Every pixel of the row becomes value | (pixel & keepMask); bytesPerPixel 1 to 4.
void FillRowMasked(void* row, uint64_t count, uint32_t value, uint32_t keepMask, int32_t bytesPerPixel);
/// Exchanges `count` units of `unitBytes` (1 to 4) between two rows.
void SwapRows(void* rowA, void* rowB, uint64_t count, int32_t unitBytes);

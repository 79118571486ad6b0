/*
 * Copies, converts, scales, flips and fills pixel images described by views, with Image as the
 * view that owns its memory. CopyAt sends a copy with a nonzero position to the clipped, unscaled
 * path and lets the mode decide otherwise. CopyConverted then picks a plain row copy, the float
 * path, a row conversion or CopyScaled. Scaling steps through the source in 16.16 fixed point on
 * the grids from MakeGrid. Views without pixels turn these operations into no-ops, and so do
 * format pairs that have no converter.
 */
#include "Runtime/Rendering/Textures/Image.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Math/HalfFloat.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Rendering/Textures/ImageResize.h"
#include "Runtime/Rendering/Textures/PixelConverters.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
bool HasPixels(const ImageView& view)
{
    return view.data != nullptr && view.width > 0 && view.height > 0;
}

// The offset is computed in 64 bits, and rowBytes may be negative, as it is in the views
// FlippedView makes.
uint8_t* RowOf(const ImageView& view, int64_t y)
{
    return static_cast<uint8_t*>(view.data) + y * int64_t(view.rowBytes);
}

int32_t Bpp(int32_t format)
{
    return BytesPerPixelOfFormat(format);
}

bool IsFloatOrHalf(int32_t format)
{
    return FormatIsHalf(format) || FormatIsFloat(format);
}

// Points data at the last row and negates the pitch, so the image reads upside down without moving
// a pixel. With 4 rows of 64 bytes, row 1 resolves to 192 - 64 = 128, which is the old row 2. The
// result shares the original's memory.
ImageView FlippedView(const ImageView& view)
{
    ImageView flipped = view;
    if (HasPixels(view))
    {
        flipped.data = RowOf(view, view.height - 1);
        flipped.rowBytes = -view.rowBytes;
    }
    return flipped;
}

// 16.16 grid of one axis from P source to Q destination pixels.
struct Grid
{
    uint32_t start;
    uint32_t step;
};

Grid MakeGrid(int32_t mode, int64_t source, int64_t destination)
{
    // Shrinking samples around the centre of each destination pixel. From 4 to 2 pixels the step
    // is 2.0 and the start 0.5, so the positions are 0.5 and 2.5, each halfway between two source
    // pixels. The step is at least 1.0 here, so the subtraction cannot go below zero.
    if (mode == kImageCopyBilinear && destination < source)
    {
        const uint32_t step = uint32_t((uint64_t(source) << 16) / uint64_t(destination));
        return {(step >> 1) - 32768u, step};
    }
    // Enlarging maps first pixel to first and last to last: from 3 to 5 the step is 2 / 4 = 0.5,
    // giving 0, 0.5, 1, 1.5 and 2. The max avoids a division by zero for a single destination
    // pixel.
    if (mode == kImageCopyBilinear)
        return {0, uint32_t((uint64_t(source - 1) << 16) / uint64_t(std::max<int64_t>(destination - 1, 1)))};
    // Point sampling takes the source pixel under each destination centre: from 4 to 2 the
    // positions are 1 and 3.
    const uint32_t step = uint32_t((uint64_t(source) << 16) / uint64_t(destination));
    return {step >> 1, step};
}

// Converts only the overlap of the two sizes and releases the converter at the end. Callers use a
// converter for a single pass and do not release it themselves.
void ConvertRowsFrom(const ImageView& destination, const ImageView& source, PixelRowConverter& converter)
{
    const int64_t count = std::min(destination.width, source.width);
    const int32_t rows = std::min(destination.height, source.height);
    for (int32_t y = 0; y < rows; ++y)
        converter.Convert(RowOf(destination, y), RowOf(source, y), uint64_t(count));
    converter.Release();
}

// Scales within one format only; a format mismatch or a missing scaler returns without writing.
// Callers therefore convert before or after it, through a temporary image.
void ScaleBilinearFloat(const ImageView& source, const ImageView& destination)
{
    const BlitRowFunction scaler = GetFloatBilinearScaler(source.format);
    if (scaler == nullptr || source.format != destination.format)
        return;
    const Grid horizontal = MakeGrid(kImageCopyBilinear, source.width, destination.width);
    const Grid vertical = MakeGrid(kImageCopyBilinear, source.height, destination.height);
    uint32_t o = vertical.start;
    for (int32_t y = 0; y < destination.height; ++y, o += vertical.step)
    {
        // Both indices are clamped to the source, so on the last row r1 equals r0 and the blend
        // has no row beyond the image to read.
        const int32_t r0 = std::min<int32_t>(int32_t(o >> 16), source.height - 1);
        const int32_t r1 = std::min(r0 + 1, source.height - 1);
        BlitRowArgs args{RowOf(destination, y), RowOf(source, r0), RowOf(source, r1), uint64_t(destination.width),
            horizontal.start, horizontal.step, {0}, uint64_t(source.width)};
        // The fraction of the position becomes a float weight: 32768 gives 0.5. CopyScaled passes
        // the raw 16-bit fraction instead.
        args.verticalWeight.real = float(o & 65535u) * (1.0f / 65536.0f);
        scaler(args);
    }
}

// Covers pairs where at least one side is half or float. Scaling is done in the floating format,
// so an integer source is converted before it and an integer destination after it. Any scaling
// here is bilinear, even when point mode was asked for.
void CopyConvertedFloat(const ImageView& source, const ImageView& destination, bool scaling)
{
    const bool sourceFloat = IsFloatOrHalf(source.format);
    const bool destinationFloat = IsFloatOrHalf(destination.format);
    PixelRowConverter converter;
    if (!sourceFloat)
    {
        if (!converter.InitToFloat(source.format, destination.format))
            return;
        if (!scaling)
        {
            ConvertRowsFrom(destination, source, converter);
            return;
        }
        // Has the source's size but the destination's format, so the scaler sees equal formats on
        // both sides.
        Image temporary(source.width, source.height, destination.format);
        ConvertRowsFrom(temporary, source, converter);
        ScaleBilinearFloat(temporary, destination);
        return;
    }
    if (destinationFloat)
    {
        if (scaling)
        {
            if (source.format == destination.format)
                ScaleBilinearFloat(source, destination);
            else
                ReportError("Bilinear floating-point blitter is not supported for different pixel formats");
            return;
        }
        const RowConvertFunction function = GetFloatRowConverter(source.format, destination.format);
        if (function == nullptr)
            return;
        converter.InitSingle(function);
        ConvertRowsFrom(destination, source, converter);
        return;
    }
    if (!converter.InitFromFloat(source.format, destination.format))
        return;
    if (!scaling)
    {
        ConvertRowsFrom(destination, source, converter);
        return;
    }
    // Has the destination's size but the source's format, since the conversion to integers comes
    // last.
    Image temporary(destination.width, destination.height, source.format);
    ScaleBilinearFloat(source, temporary);
    ConvertRowsFrom(destination, temporary, converter);
}

int32_t WorkingFormatForScaling(const ImageView& source, const ImageView& destination, int32_t mode)
{
    if (source.format == destination.format)
        return source.format;
    // Converts whichever row is shorter. Going from 100 to 50 pixels wide, the row is scaled in
    // the source format and only 50 pixels are converted; when enlarging, the source row is
    // converted first.
    if (mode == kImageCopyPoint)
        return source.width > destination.width ? source.format : destination.format;
    // The order decides when both formats are listed: from RGB565 to RGBA32 the work is done in
    // RGBA32. A pair with neither listed yields none, which CopyScaled replaces with ARGB32.
    const int32_t order[] = {kTexFormatARGB32, kTexFormatABGR32, kTexFormatBGRA32, kTexFormatRGBA32, kTexFormatRGB24,
        kTexFormatBGR24, kTexFormatRGB565, kTexFormatARGB4444, kTexFormatRGBA4444, kTexFormatAlpha8};
    for (int32_t format : order)
        if (format == source.format || format == destination.format)
            return format;
    return kTexFormatNone;
}

// Works one destination row at a time: convert the needed source rows to the working format, scale
// them, then convert the result. Either conversion is skipped when that side already has the
// working format.
void CopyScaled(const ImageView& source, const ImageView& destination, int32_t mode)
{
    int32_t working = WorkingFormatForScaling(source, destination, mode);
    const int32_t kind = mode == kImageCopyPoint ? 1 : 2;
    BlitRowFunction scaler = working != kTexFormatNone && working != kTexFormatARGB1555
        ? GetBlitRowFunction(working, working, kind)
        : nullptr;
    // Reached for no working format, for ARGB1555 and for formats without a scaler. The choice has
    // to be final before the two convert flags are derived from it.
    if (scaler == nullptr)
    {
        working = kTexFormatARGB32;
        scaler = GetBlitRowFunction(working, working, kind);
    }
    PixelRowConverter sourceConverter;
    PixelRowConverter destinationConverter;
    const bool convertSource = working != source.format;
    const bool convertDestination = working != destination.format;
    // A format without converters leaves the destination as it was.
    if (convertSource && !sourceConverter.Init(source.format, working))
        return;
    if (convertDestination && !destinationConverter.Init(working, destination.format))
        return;

    const Grid horizontal = MakeGrid(mode, source.width, destination.width);
    const Grid vertical = MakeGrid(mode, source.height, destination.height);
    const int64_t workingBpp = Bpp(working);
    // One row size serves both the source cache and the scaled row, so it takes the longer of
    // those in use. The extra pixel, together with the zeroing below, leaves defined bytes just
    // past a converted row.
    const int64_t rowPixels = std::max<int64_t>(convertSource ? source.width : 0, convertDestination ? destination.width : 0) + 1;
    const int cacheRows = convertSource ? (mode == kImageCopyBilinear ? 2 : 1) : 0;
    const int bufferCount = cacheRows + (convertDestination ? 1 : 0);
    dynamic_array<uint8_t> buffers(kMemNewDelete);
    if (bufferCount > 0)
    {
        buffers.resize_uninitialized(size_t(rowPixels * workingBpp * bufferCount));
        std::memset(buffers.data(), 0, buffers.size());
    }
    // The buffer holds the cache rows first and the scaled output row after them. The second cache
    // row exists only for bilinear, which blends two source rows.
    uint8_t* cache[2] = {buffers.data(), cacheRows == 2 ? buffers.data() + rowPixels * workingBpp : nullptr};
    // The source row held by each cache slot; -1 matches no row, so the first use converts.
    int64_t tag[2] = {-1, -1};
    uint8_t* scaled = convertDestination ? buffers.data() + cacheRows * rowPixels * workingBpp : nullptr;

    uint32_t o = vertical.start;
    for (int32_t y = 0; y < destination.height; ++y, o += vertical.step)
    {
        const int64_t r0 = std::min<int64_t>(o >> 16, source.height - 1);
        const int64_t r1 = r0 + 1 < source.height ? r0 + 1 : r0;
        const uint8_t* row0 = RowOf(source, r0);
        const uint8_t* row1 = RowOf(source, r1);
        if (convertSource)
        {
            if (tag[0] != r0)
            {
                // Moving from source rows 3 and 4 to 4 and 5, slot 1 already holds row 4. The swap
                // makes it slot 0, and only row 5 still needs converting. Tags have to move with
                // their rows, or a stale row would be taken for a current one.
                if (cacheRows == 2 && tag[1] == r0)
                {
                    std::swap(cache[0], cache[1]);
                    std::swap(tag[0], tag[1]);
                }
                else
                {
                    sourceConverter.Convert(cache[0], RowOf(source, r0), uint64_t(source.width));
                    tag[0] = r0;
                }
            }
            row0 = row1 = cache[0];
            if (cacheRows == 2)
            {
                if (tag[1] != r1)
                {
                    sourceConverter.Convert(cache[1], RowOf(source, r1), uint64_t(source.width));
                    tag[1] = r1;
                }
                row1 = cache[1];
            }
        }
        // Without a final conversion the scaler writes straight into the destination row.
        BlitRowArgs args{convertDestination ? scaled : RowOf(destination, y), row0, row1, uint64_t(destination.width),
            horizontal.start, horizontal.step, {o & 65535u}, uint64_t(source.width)};
        scaler(args);
        if (convertDestination)
            destinationConverter.Convert(RowOf(destination, y), scaled, uint64_t(destination.width));
    }
}

// Mode 3's working format: the format both images can be resized in.
int32_t HighQualityWorkingFormat(int32_t source, int32_t destination)
{
    const int32_t candidates[] = {kTexFormatAlpha8, kTexFormatRGB24, kTexFormatBGR24, kTexFormatRGBA32, kTexFormatBGRA32,
        kTexFormatARGB32, kTexFormatRGBFloat, kTexFormatARGBFloat, kTexFormatRGBAFloat};
    // When only the source has alpha, the destination's format is passed over: RGBA32 to RGB24 is
    // resized in RGBA32, so alpha is still present during the resize and dropped afterwards.
    const bool sourceOnly = FormatHasAlpha(source) && !FormatHasAlpha(destination);
    for (int32_t candidate : candidates)
        if (candidate == source || (!sourceOnly && candidate == destination))
            return candidate;
    // Formats with 4, 5 or 6 bits a channel are worked on in an 8-bit format. The order matters
    // for mixed pairs: ARGB4444 with RGBA4444 uses ARGB32.
    if (source == kTexFormatARGB4444 || destination == kTexFormatARGB4444)
        return kTexFormatARGB32;
    if (source == kTexFormatRGBA4444 || destination == kTexFormatRGBA4444)
        return kTexFormatRGBA32;
    if (source == kTexFormatRGB565 || destination == kTexFormatRGB565)
        return kTexFormatRGB24;
    return kTexFormatNone;
}

// Resizes in a single working format and puts a same-size conversion before it, after it or on
// both sides, depending on which images already have that format. Equal sizes need no resize and
// become a plain conversion.
void CopyHighQuality(const ImageView& source, const ImageView& destination, int32_t colorSpace)
{
    if (source.width == destination.width && source.height == destination.height)
    {
        CopyConverted(source, destination, kImageCopyNoScale);
        return;
    }
    const int32_t working = HighQualityWorkingFormat(source.format, destination.format);
    // No common working format leaves the destination as it was.
    if (working == kTexFormatNone)
        return;
    const bool sourceIsWorking = source.format == working;
    const bool destinationIsWorking = destination.format == working;
    if (sourceIsWorking && destinationIsWorking)
        ResizeImageInto(source, destination, colorSpace);
    else if (destinationIsWorking)
    {
        Image temporary(source.width, source.height, working);
        CopyConverted(source, temporary, kImageCopyNoScale);
        ResizeImageInto(temporary, destination, colorSpace);
    }
    else if (sourceIsWorking)
    {
        Image temporary(destination.width, destination.height, working);
        ResizeImageInto(source, temporary, colorSpace);
        CopyConverted(temporary, destination, kImageCopyNoScale);
    }
    else
    {
        Image converted(source.width, source.height, working);
        Image resized(destination.width, destination.height, working);
        CopyConverted(source, converted, kImageCopyNoScale);
        ResizeImageInto(converted, resized, colorSpace);
        CopyConverted(resized, destination, kImageCopyNoScale);
    }
}

// Lines up the top bit of the 8-bit value with the top bit of the mask and cuts off what falls
// outside. For mask 0x07E0 the shift is 10 - 7 = 3, so 255 becomes 0x7F8 and then 0x7E0. For mask
// 0x1F the shift is -3 and 255 becomes 31.
uint32_t ShiftToMask(uint8_t value, uint32_t mask)
{
    if (mask == 0)
        return 0;
    const int top = 31 - std::countl_zero(mask);
    const int shift = top - 7;
    const uint32_t placed = shift >= 0 ? uint32_t(value) << shift : uint32_t(value) >> -shift;
    return placed & mask;
}
} // namespace

// Gate for both views and storage: MakeImageView nulls the pointer of a refused format, and
// Image::Allocate reserves nothing for it.
bool IsImageFormatAccepted(int32_t format)
{
    return (format >= kTexFormatAlpha8 && format <= kTexFormatBGR24) ||
        (format >= kTexFormatRGBA4444 && format <= kTexFormatRGBFloat) || format == kTexFormatRG16 ||
        format == kTexFormatR8 || format == kTexFormatABGR32 || format == kTexFormatARGB1555;
}

ImageView MakeImageView(int32_t width, int32_t height, int32_t rowBytes, int32_t format, void* data)
{
    ImageView view;
    view.format = format;
    view.width = width;
    view.height = height;
    view.rowBytes = rowBytes;
    // An unusable size or format drops the pointer instead of reporting, so later HasPixels tests
    // skip the view.
    view.data = width > 0 && height > 0 && IsImageFormatAccepted(format) ? data : nullptr;
    return view;
}

ImageView MakeImageView(int32_t width, int32_t height, int32_t format)
{
    return MakeImageView(width, height, width * Bpp(format), format, nullptr);
}

bool IsValidImage(const ImageView& view)
{
    return HasPixels(view) && IsImageFormatAccepted(view.format);
}

bool NeedsReformat(const ImageView& view, int32_t width, int32_t height, int32_t format)
{
    return view.width != width || view.height != height || view.format != format;
}

// Keeps the parent's pitch, so the part addresses the parent's own memory and must not outlive it.
// A clip that leaves no area comes back with null data.
ImageView SubRect(const ImageView& view, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (view.data == nullptr)
        return MakeImageView(0, 0, 0, view.format, nullptr);
    const ImageView clipped = view.SubRect(x, y, width, height);
    return MakeImageView(clipped.width, clipped.height, view.rowBytes, view.format, clipped.data);
}

void CopyConverted(const ImageView& source, const ImageView& destination, int32_t mode)
{
    if (!HasPixels(source) || !HasPixels(destination))
        return;
    // Other modes do not scale; when sizes differ they handle only the overlap, starting at pixel
    // 0 of row 0.
    const bool scaling = (source.width != destination.width || source.height != destination.height) &&
        (mode == kImageCopyPoint || mode == kImageCopyBilinear);
    if (source.format == destination.format && !scaling)
    {
        const size_t bytes = size_t(std::min(source.width, destination.width)) * size_t(Bpp(source.format));
        const int32_t rows = std::min(source.height, destination.height);
        for (int32_t y = 0; y < rows; ++y)
            std::memmove(RowOf(destination, y), RowOf(source, y), bytes);
        return;
    }
    // Tested after the same-format copy, which needs no float handling, and before the integer
    // converters and scalers below.
    if (IsFloatOrHalf(source.format) || IsFloatOrHalf(destination.format))
    {
        CopyConvertedFloat(source, destination, scaling);
        return;
    }
    if (!scaling)
    {
        PixelRowConverter converter;
        if (converter.Init(source.format, destination.format))
            ConvertRowsFrom(destination, source, converter);
        return;
    }
    CopyScaled(source, destination, mode);
}

void CopyIntoAt(const ImageView& source, const ImageView& destination, int64_t x, int64_t y)
{
    if (!HasPixels(source) || !HasPixels(destination))
        return;
    // Clips against the destination and skips the same amount in the source. With x = -3 and a
    // source 10 wide, x0 is 0, at most 7 pixels remain and reading starts at source pixel 3. The
    // 64-bit arithmetic keeps x + width from overflowing.
    const int64_t x0 = std::max<int64_t>(x, 0);
    const int64_t y0 = std::max<int64_t>(y, 0);
    const int64_t w = std::min<int64_t>(destination.width, x + source.width) - x0;
    const int64_t h = std::min<int64_t>(destination.height, y + source.height) - y0;
    if (w <= 0 || h <= 0)
        return;
    const ImageView to = MakeImageView(int32_t(w), int32_t(h), destination.rowBytes, destination.format,
        RowOf(destination, y0) + x0 * Bpp(destination.format));
    const ImageView from = MakeImageView(int32_t(w), int32_t(h), source.rowBytes, source.format,
        RowOf(source, y0 - y) + (x0 - x) * Bpp(source.format));
    CopyConverted(from, to, kImageCopyNoScale);
}

void CopyFlippedVertically(const ImageView& source, const ImageView& destination, int32_t mode)
{
    CopyConverted(FlippedView(source), destination, mode);
}

// Only the source's rows are reversed; x and y still name the destination position of the top left
// corner.
void CopyFlippedVerticallyAt(const ImageView& source, const ImageView& destination, int64_t x, int64_t y)
{
    CopyIntoAt(FlippedView(source), destination, x, y);
}

void CopyAt(const ImageView& destination, int32_t x, int32_t y, const ImageView& source, int32_t colorSpace,
    int32_t mode, bool flip)
{
    if (destination.data == nullptr || source.data == nullptr)
        return;
    // A nonzero position always means an unscaled copy: mode and colorSpace are ignored on this
    // path.
    if (x != 0 || y != 0)
    {
        if (flip)
            CopyFlippedVerticallyAt(source, destination, x, y);
        else
            CopyIntoAt(source, destination, x, y);
        return;
    }
    if (mode < kImageCopyNoScale || mode > kImageCopyHighQuality)
        return;
    if (mode != kImageCopyHighQuality)
    {
        if (flip)
            CopyFlippedVertically(source, destination, mode);
        else
            CopyConverted(source, destination, mode);
        return;
    }
    CopyHighQuality(source, destination, colorSpace);
    // This mode flips the finished destination in place, while the others read the source upside
    // down.
    if (flip)
        FlipVertically(destination);
}

// Swaps rows in units whose size depends on the layout: 2 bytes for half, 4 for float and a whole
// pixel for integer formats. A row of 10 four-channel float pixels is 40 units of 4 bytes. A
// format that fits none of these stays unflipped.
void FlipVertically(const ImageView& view)
{
    if (!HasPixels(view))
        return;
    const PixelFormatLayout& layout = GetPixelFormatLayout(view.format);
    int32_t unit = 0;
    uint64_t units = 0;
    if (layout.isHalf)
    {
        unit = 2;
        units = uint64_t(view.width) * uint64_t(layout.bytesPerPixel) / 2;
    }
    else if (layout.isFloat)
    {
        unit = 4;
        units = uint64_t(view.width) * uint64_t(layout.bytesPerPixel) / 4;
    }
    else if (layout.isInteger && layout.bytesPerPixel >= 1 && layout.bytesPerPixel <= 4)
    {
        unit = layout.bytesPerPixel;
        units = uint64_t(view.width);
    }
    else
        return;
    // Stops at half the height, so the middle row of an odd height stays put: 5 rows swap 0 with 4
    // and 1 with 3.
    for (int32_t i = 0; i < view.height / 2; ++i)
        SwapRows(RowOf(view, i), RowOf(view, view.height - 1 - i), units, unit);
}

void FillColor(const ImageView& view, const uint8_t (&rgba)[4], int32_t channelMask)
{
    if (!HasPixels(view))
        return;
    if (IsFloatOrHalf(view.format))
    {
        ReportError("Clearing float images not supported in player");
        return;
    }
    const PixelFormatLayout& layout = GetPixelFormatLayout(view.format);
    // Bit 0 of channelMask selects red, green and blue together, bit 1 selects alpha. Bits outside
    // write go to FillRowMasked as the complement, so unselected channels can keep their content.
    uint32_t write = 0;
    if (channelMask & 1)
        write |= layout.red.mask | layout.green.mask | layout.blue.mask;
    if (channelMask & 2)
        write |= layout.alpha.mask;
    const uint32_t value = ShiftToMask(rgba[0], layout.red.mask) | ShiftToMask(rgba[1], layout.green.mask) |
        ShiftToMask(rgba[2], layout.blue.mask) | ShiftToMask(rgba[3], layout.alpha.mask);
    for (int32_t y = 0; y < view.height; ++y)
        FillRowMasked(RowOf(view, y), uint64_t(view.width), value & write, ~write, layout.bytesPerPixel);
}

// Fills the area outside the valid part by repeating its border. In a view 4 wide with 2 valid
// pixels, a b becomes a b b b. The valid size is limited to the view, and one of zero or less
// changes nothing, as there is no pixel to repeat.
void ExtendEdges(const ImageView& view, int32_t validWidth, int32_t validHeight)
{
    if (!HasPixels(view) || validWidth <= 0 || validHeight <= 0)
        return;
    const int64_t bpp = Bpp(view.format);
    const int32_t w = std::min(validWidth, view.width);
    const int32_t h = std::min(validHeight, view.height);
    if (w < view.width)
        for (int32_t y = 0; y < h; ++y)
        {
            uint8_t* row = RowOf(view, y);
            for (int32_t x = w; x < view.width; ++x)
                std::memcpy(row + x * bpp, row + (w - 1) * bpp, size_t(bpp));
        }
    // Rows below repeat row h - 1, and the corner takes that row's pixel w - 1.
    if (h < view.height)
    {
        const uint8_t* last = RowOf(view, h - 1);
        for (int32_t y = h; y < view.height; ++y)
        {
            uint8_t* row = RowOf(view, y);
            std::memcpy(row, last, size_t(w * bpp));
            for (int32_t x = w; x < view.width; ++x)
                std::memcpy(row + x * bpp, last + (w - 1) * bpp, size_t(bpp));
        }
    }
}

// The fields are set first because Allocate sizes the block from them. A refused format or size
// leaves the description in place with null data.
Image::Image(int32_t width, int32_t height, int32_t format)
{
    this->format = format;
    this->width = width;
    this->height = height;
    rowBytes = width * Bpp(format);
    Allocate();
}

// Running out of memory is allowed here and shows as null data, which the caller has to test.
Image::Image(int32_t width, int32_t height, int32_t format, MayFail)
{
    this->format = format;
    this->width = width;
    this->height = height;
    rowBytes = width * Bpp(format);
    Allocate(true);
}

Image::Image(int32_t width, int32_t height, int32_t sourceRowBytes, int32_t format, const void* sourcePixels)
    : Image(width, height, format)
{
    // The const is cast away only because a view holds a mutable pointer; this copy just reads
    // from it.
    if (sourcePixels != nullptr && data != nullptr)
        CopyAt(*this, 0, 0, MakeImageView(width, height, sourceRowBytes, format, const_cast<void*>(sourcePixels)), 0,
            kImageCopyNoScale, false);
}

Image::~Image()
{
    Free();
}

// Does not release an earlier block, so Free has to come first on an image that already owns one,
// as in Reformat.
void Image::Allocate(bool mayFail)
{
    data = nullptr;
    if (width <= 0 || height <= 0 || !IsImageFormatAccepted(format))
        return;
    const uint64_t pixels = uint64_t(rowBytes) * uint64_t(height);
    m_StorageBytes = pixels + kImageAllocationPadding;
    m_Storage = static_cast<uint8_t*>(AllocateMemory(size_t(m_StorageBytes), 16, kMemNewDelete,
        mayFail ? kAllocateOptionReturnNullIfOutOfMemory : kAllocateOptionNone, __FILE__, __LINE__));
    if (m_Storage == nullptr)
    {
        m_StorageBytes = 0;
        return;
    }
    // Only the padding is cleared; the pixels stay uninitialised until something writes them.
    std::memset(m_Storage + pixels, 0, kImageAllocationPadding);
    data = m_Storage;
}

// Clearing the pointer along with the memory keeps the destructor from releasing the same block
// again.
void Image::Free()
{
    FreeMemory(m_Storage, kMemNewDelete);
    m_Storage = nullptr;
    m_StorageBytes = 0;
    data = nullptr;
}

void Image::Reformat(int32_t newWidth, int32_t newHeight, int32_t newFormat, bool exact)
{
    // Taken before the fields are overwritten, and from the current description rather than
    // m_StorageBytes. After shrinking from 10x10 to 5x5 in place, going back to 10x10 allocates
    // anew.
    const int64_t oldSize = int64_t(rowBytes) * height + Bpp(format);
    format = newFormat;
    width = newWidth;
    height = newHeight;
    rowBytes = newWidth * Bpp(newFormat);
    const int64_t newSize = int64_t(rowBytes) * newHeight + Bpp(newFormat);
    // With exact the block is reused only for an equal size, otherwise also for a smaller one. Old
    // pixels are neither converted nor cleared, so the contents have to be written again.
    const bool keep = m_Storage != nullptr && IsImageFormatAccepted(newFormat) && newWidth > 0 && newHeight > 0 &&
        (exact ? oldSize == newSize : oldSize >= newSize);
    if (keep)
    {
        data = m_Storage;
        return;
    }
    Free();
    if (newFormat != kTexFormatNone)
        Allocate();
}

void Image::Assign(const Image& source, bool exact)
{
    if (&source == this)
        return;
    // Taking on the source's size and format first reduces the copy to plain row moves.
    Reformat(source.width, source.height, source.format, exact);
    CopyAt(*this, 0, 0, source, 0, kImageCopyNoScale, false);
}

// The source may be this very image, as it is in Resize, so the copy has to finish before Free
// releases the old pixels.
void Image::ResizeFrom(const ImageView& source, int32_t newWidth, int32_t newHeight, int32_t newFormat, int32_t mode)
{
    Image resized(newWidth, newHeight, newFormat);
    CopyAt(resized, 0, 0, source, 0, mode, false);
    Free();
    format = resized.format;
    width = resized.width;
    height = resized.height;
    rowBytes = resized.rowBytes;
    m_Storage = resized.m_Storage;
    m_StorageBytes = resized.m_StorageBytes;
    data = resized.data;
    // Emptying the temporary stops its destructor from freeing the block this image has just taken
    // over.
    resized.m_Storage = nullptr;
    resized.m_StorageBytes = 0;
    resized.data = nullptr;
}

void Image::Resize(int32_t newWidth, int32_t newHeight, int32_t newFormat, int32_t mode)
{
    if (NeedsReformat(*this, newWidth, newHeight, newFormat))
        ResizeFrom(*this, newWidth, newHeight, newFormat, mode);
}

int32_t CountMipLevelsOfImage(uint32_t width, uint32_t height, uint32_t depth)
{
    // The bit width of the largest side counts the halvings down to 1: 256 gives 9, and 5 gives 3
    // for sizes 5, 2 and 1.
    return int32_t(std::bit_width(std::max({width, height, depth})));
}

uint64_t ComputeMipChainSize(int32_t width, int32_t height, int32_t format)
{
    if (width <= 0 || height <= 0)
        return 0;
    const int32_t levels = CountMipLevelsOfImage(uint32_t(width), uint32_t(height), 1);
    uint64_t total = 0;
    // The shorter side reaches 1 first and stays there. A 4x2 image at 4 bytes a pixel has levels
    // 4x2, 2x1 and 1x1, or 32 + 8 + 4 = 44 bytes.
    for (int32_t level = 0; level < levels; ++level)
        total += ImageByteSizeOfFormat(std::max(width >> level, 1), std::max(height >> level, 1), format);
    return total;
}

// Expects level 0 at the start of data and room for the full chain after it, with no gaps between
// levels. Each level is reduced from the one before, so the order of the loop matters.
void BuildMipChain(void* data, int32_t width, int32_t height, int32_t depth, int32_t format)
{
    if (width == 0 || height == 0)
    {
        ReportWarning(FormatString("Invalid width (%d) or height (%d) used for creating mipmaps.", width, height).c_str());
        return;
    }
    if (data == nullptr || width < 0 || height < 0 || depth < 1)
        return;
    const int64_t bpp = Bpp(format);
    const int32_t count = CountMipLevelsOfImage(uint32_t(width), uint32_t(height), uint32_t(depth));
    dynamic_array<uint8_t> slice(kMemTempAlloc);
    auto* level = static_cast<uint8_t*>(data);
    int32_t w = width, h = height, d = depth;
    for (int32_t i = 1; i < count; ++i)
    {
        const int32_t w2 = std::max(1, w / 2), h2 = std::max(1, h / 2), d2 = std::max(1, d / 2);
        uint8_t* next = level + int64_t(w) * h * d * bpp;
        const int64_t sliceBytes = int64_t(w) * h * bpp;
        const int64_t nextSliceBytes = int64_t(w2) * h2 * bpp;
        // A single slice needs just the bilinear reduction; deeper volumes also average pairs of
        // slices.
        if (d < 2)
        {
            CopyAt(MakeImageView(w2, h2, int32_t(w2 * bpp), format, next), 0, 0,
                MakeImageView(w, h, int32_t(w * bpp), format, level), 0, kImageCopyBilinear, false);
        }
        else
        {
            // Sized once, at the first and largest reduction, so the smaller levels that follow
            // fit as well.
            if (slice.empty())
                slice.resize_uninitialized(size_t((int64_t(w2) * h2 + 1) * bpp));
            const ImageView spare = MakeImageView(w2, h2, int32_t(w2 * bpp), format, slice.data());
            // Slice j is the mean of slices 2j and 2j + 1, each first reduced in width and height:
            // one into its final place, the other into the spare. For depth 5, d2 is 2 and slices
            // 0 to 3 are read.
            for (int32_t j = 0; j < d2; ++j)
            {
                uint8_t* target = next + j * nextSliceBytes;
                const ImageView out = MakeImageView(w2, h2, int32_t(w2 * bpp), format, target);
                CopyAt(out, 0, 0, MakeImageView(w, h, int32_t(w * bpp), format, level + 2 * j * sliceBytes), 0,
                    kImageCopyBilinear, false);
                CopyAt(spare, 0, 0, MakeImageView(w, h, int32_t(w * bpp), format, level + (2 * j + 1) * sliceBytes), 0,
                    kImageCopyBilinear, false);
                if (FormatIsHalf(format))
                {
                    // The means as floats a chunk at a time, then one run of the half conversion.
                    constexpr int64_t kChunk = 256;
                    float means[kChunk];
                    for (int64_t first = 0; first < nextSliceBytes / 2; first += kChunk)
                    {
                        const int64_t count = std::min(kChunk, nextSliceBytes / 2 - first);
                        for (int64_t k = 0; k < count; ++k)
                        {
                            uint16_t a, b;
                            std::memcpy(&a, target + 2 * (first + k), 2);
                            std::memcpy(&b, slice.data() + 2 * (first + k), 2);
                            means[k] = (HalfToFloat(a) + HalfToFloat(b)) * 0.5f;
                        }
                        FloatsToHalves(means, target + 2 * first, size_t(count));
                    }
                }
                else if (FormatIsFloat(format))
                {
                    for (int64_t k = 0; k < nextSliceBytes / 4; ++k)
                    {
                        float a, b;
                        std::memcpy(&a, target + 4 * k, 4);
                        std::memcpy(&b, slice.data() + 4 * k, 4);
                        const float mean = (a + b) * 0.5f;
                        std::memcpy(target + 4 * k, &mean, 4);
                    }
                }
                else
                {
                    // The sum is formed as int, so it cannot wrap: 255 and 254 add to 509 and give
                    // 254, rounded down.
                    for (int64_t k = 0; k < nextSliceBytes; ++k)
                        target[k] = uint8_t((target[k] + slice.data()[k]) >> 1);
                }
            }
        }
        // The level just written becomes the source of the next one.
        level = next;
        w = w2;
        h = h2;
        d = d2;
    }
}

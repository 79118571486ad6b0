#pragma once
// Passes over raw image memory beside the general blitter: linear/gamma and RGBM row passes over
// ARGBFloat images (one job per slice of rows), whole block rows of compressed data copied into a
// larger block image, DXT1 blocks widened to DXT5, and two-channel packed normals expanded.
// Slices of one image may run in parallel over disjoint rows; the rest are single calls.
#include <cstdint>

struct ImageView;

/// One job's rows [firstRow, endRow) of an ARGBFloat image.
struct ImageRowSlice
{
    const ImageView* image;
    int32_t firstRow;
    int32_t endRow;
};

void ConvertRowsLinearToGamma(const ImageRowSlice* slices, uint32_t index);
void ConvertRowsGammaToLinear(const ImageRowSlice* slices, uint32_t index);
/// Linear colour into RGBM: alpha holds the multiplier M, colour the gamma-encoded remainder.
void EncodeRowsRGBM(const ImageRowSlice* slices, uint32_t index);

float LinearToGammaValue(float c);
float GammaToLinearValue(float c);

/// Copies the block rows of a compressed image of sourceWidth x sourceHeight into one of
/// destinationWidth x destinationHeight (not smaller); with clearRest the rest of every row and
/// the rows below are zeroed.
void CopyBlockRowsInto(int32_t format, const void* source, int32_t sourceWidth, int32_t sourceHeight, void* destination,
    int32_t destinationWidth, int32_t destinationHeight, bool clearRest);
/// Each DXT1 block becomes a DXT5 block with an opaque alpha half; destination block rows are
/// ceil(destinationWidth / 4) x 16 bytes apart.
void ExpandDXT1ToDXT5(const void* source, int32_t width, int32_t height, void* destination, int32_t destinationWidth);
/// RGBA32 packed normals (x in alpha, y in green) into full normals with z in blue, alpha 255.
void ExpandPackedNormals(uint8_t* pixels, uint64_t count);
void ExpandPackedNormals(const ImageView& image);

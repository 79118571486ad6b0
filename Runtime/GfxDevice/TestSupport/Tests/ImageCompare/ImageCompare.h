#pragma once
// Compares two rendered frames stored as 8-bit RGB or RGBA PNG files, on the CPU alone. The graphics
// tests link it to compare in process; the QueltImageCompare program wraps it for scripts:
//
//     QueltImageCompare A.png B.png [--tolerance N] [--max-differing K] [--diff OUT.png] [--mask M.png]
//
// A mask is a PNG of the images' size: its pixels with any of red, green or blue above 0 are not
// compared (the pixels along projected edges, where two rasterizers may round apart).
//
// Images are held and written top row first. A frame read back bottom row first is flipped by the
// code that writes its file, never here, so a flipped frame shows up as a difference.
//
// Files are untrusted: a missing, truncated or corrupt file, an unsupported PNG kind or a size
// mismatch gives kImageCompareError with a plain message, never a crash.
#include <cstdint>
#include <string>
#include <vector>

/// An image with four 8-bit channels per pixel (RGBA), rows top first; an RGB file reads with
/// alpha 255.
struct ComparedImage
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;

    /// An image of the size with every pixel the colour.
    static ComparedImage Filled(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
    /// The first of the pixel's four channels.
    uint8_t* Pixel(uint32_t x, uint32_t y) { return rgba.data() + (size_t(y) * width + x) * 4; }
    const uint8_t* Pixel(uint32_t x, uint32_t y) const { return rgba.data() + (size_t(y) * width + x) * 4; }
};

/// Reads an 8-bit RGB or RGBA PNG file. False with a plain message when the file cannot be opened,
/// is truncated or corrupt, is another kind of PNG or is too large.
bool ReadPngImage(const std::string& path, ComparedImage& image, std::string& error);

/// Writes the image as an 8-bit RGBA PNG file (alpha dropped to RGB when `withAlpha` is false).
bool WritePngImage(const std::string& path, const ComparedImage& image, std::string& error, bool withAlpha = true);

/// The program's exit statuses.
enum ImageCompareStatus : int32_t
{
    kImagesMatch = 0,
    kImagesDiffer = 1,
    kImageCompareError = 2,
};

struct ImageCompareOptions
{
    /// Largest difference of one channel that still counts as equal (0-255).
    int32_t tolerance = 0;
    /// The images still match when at most this many pixels differ.
    uint64_t maxDifferingPixels = 0;
    /// When not empty, the difference image is written there (differing pixels red, the others a
    /// dimmed grey copy of the first image).
    std::string diffPath;
    /// When not empty, the mask file (see above) whose set pixels are left out of the comparison.
    std::string maskPath;
};

struct ImageCompareResult
{
    ImageCompareStatus status = kImageCompareError;
    /// Pixels with at least one channel differing by more than the tolerance.
    uint64_t differingPixels = 0;
    /// The largest difference of one channel over the whole image.
    int32_t largestDifference = 0;
    /// The first differing pixel in row order (top row first); meaningful when one differs.
    uint32_t firstX = 0;
    uint32_t firstY = 0;
    /// Pixels the mask left out.
    uint64_t maskedPixels = 0;
    /// The line the program prints.
    std::string message;
};

/// Compares two images of equal size, leaving out the pixels set in `mask` (when given, of the same
/// size); fills `diff` (when given) with the difference image, masked pixels dark blue.
ImageCompareResult CompareImages(const ComparedImage& a, const ComparedImage& b, const ImageCompareOptions& options,
    ComparedImage* diff = nullptr, const ComparedImage* mask = nullptr);

/// Reads both files (and the mask the options name) and compares them; writes the difference image
/// when the options name one.
ImageCompareResult CompareImageFiles(const std::string& pathA, const std::string& pathB, const ImageCompareOptions& options);

/// The program: parses the arguments (without the program name) and compares; the result's status
/// is the exit status and its message the line to print.
ImageCompareResult RunImageCompare(const std::vector<std::string>& arguments);

/*
 * Decides whether two PNG images are equal within a tolerance per channel and explains the outcome
 * in a status and a message. RunImageCompare parses the arguments, CompareImageFiles loads the
 * files and writes the optional difference image, and CompareImages does the pixel work on images
 * in memory. Pixels are held as four RGBA bytes whatever the file had, so there is one layout to
 * compare. Reading is split into small steps because libpng reports errors by jumping.
 */
#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Frames are at most a few thousand pixels wide; anything above this is refused before a single
// row is allocated, so a forged header cannot ask for gigabytes.
constexpr uint64_t kMaxComparedPixels = uint64_t(1) << 26;
// Limit for one side, enforced by libpng while it reads the header. The pixel limit is still
// needed, since 65536 x 65536 is 64 times as many pixels as it allows.
constexpr uint32_t kMaxComparedSide = 65536;

// Handed to libpng as its error pointer, so it has to outlive the read structure. The message is
// stored here because it must survive the jump.
struct PngReadContext
{
    std::jmp_buf jump;
    char message[256] = {};
};

// A libpng error handler must not return, so this one keeps the text, cut to 255 characters, and
// jumps to the setjmp made last.
void ImageComparePngError(png_structp png, png_const_charp text)
{
    PngReadContext* context = static_cast<PngReadContext*>(png_get_error_ptr(png));
    std::snprintf(context->message, sizeof(context->message), "%s", text != nullptr ? text : "PNG error");
    std::longjmp(context->jump, 1);
}

void ImageComparePngWarning(png_structp, png_const_charp)
{
    // Warnings (unknown ancillary chunks, odd gamma values) do not change the pixels read.
}

// Owns the handle, so each return path of ReadPngImage closes the file. Get gives null when the
// file could not be opened.
class PngFile
{
public:
    explicit PngFile(const std::string& path) : m_File(std::fopen(path.c_str(), "rb")) {}
    ~PngFile()
    {
        if (m_File != nullptr)
            std::fclose(m_File);
    }
    PngFile(const PngFile&) = delete;
    PngFile& operator=(const PngFile&) = delete;
    FILE* Get() const { return m_File; }

private:
    FILE* m_File;
};

// Holds plain numbers only, so a jump skips no destructor. rowBytes stays 0 unless the file is
// 8-bit RGB or RGBA.
struct PngHeaderFacts
{
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    size_t rowBytes = 0;
};

// Owns both libpng structures. Either pointer can be null after construction, so both must be
// checked before use.
class PngReadStruct
{
public:
    explicit PngReadStruct(PngReadContext& context)
    {
        m_Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, ImageComparePngError, ImageComparePngWarning);
        if (m_Png != nullptr)
            m_Info = png_create_info_struct(m_Png);
    }
    ~PngReadStruct()
    {
        if (m_Png != nullptr)
            png_destroy_read_struct(&m_Png, m_Info != nullptr ? &m_Info : nullptr, nullptr);
    }
    PngReadStruct(const PngReadStruct&) = delete;
    PngReadStruct& operator=(const PngReadStruct&) = delete;
    png_structp m_Png = nullptr;
    png_infop m_Info = nullptr;
};

// The two steps that call libpng. Each sets its own jump point and has no local with a destructor
// (a jump would skip it): messages are made and memory is taken by the caller between them.
bool ReadPngHeader(PngReadStruct& read, FILE* file, PngReadContext& context, PngHeaderFacts& facts)
{
    // setjmp gives 0 when the jump point is set and non-zero when the error handler jumps back, so
    // this one test is the failure path of all libpng calls below.
    if (setjmp(context.jump) != 0)
        return false;
    // Must come before png_read_info, which checks the size against these limits.
    png_set_user_limits(read.m_Png, kMaxComparedSide, kMaxComparedSide);
    png_init_io(read.m_Png, file);
    png_read_info(read.m_Png, read.m_Info);
    facts.width = png_get_image_width(read.m_Png, read.m_Info);
    facts.height = png_get_image_height(read.m_Png, read.m_Info);
    facts.bitDepth = png_get_bit_depth(read.m_Png, read.m_Info);
    facts.colorType = png_get_color_type(read.m_Png, read.m_Info);
    // Other formats skip this set-up but still count as read, so the caller can name their bit
    // depth and colour type in its message.
    if (facts.bitDepth == 8 && (facts.colorType == PNG_COLOR_TYPE_RGB || facts.colorType == PNG_COLOR_TYPE_RGB_ALPHA))
    {
        // Asked for before png_read_update_info, so that png_read_image runs all passes of an
        // interlaced file. The row size is read afterwards because the update can change it.
        png_set_interlace_handling(read.m_Png);
        png_read_update_info(read.m_Png, read.m_Info);
        facts.rowBytes = png_get_rowbytes(read.m_Png, read.m_Info);
    }
    return true;
}

bool ReadPngPixels(PngReadStruct& read, PngReadContext& context, png_bytep* rows)
{
    // Set anew, because the jump point from ReadPngHeader died when that function returned and
    // jumping to it would be undefined.
    if (setjmp(context.jump) != 0)
        return false;
    png_read_image(read.m_Png, rows);
    // Reads on to the end of the file, so one cut off after its pixel data is still refused.
    png_read_end(read.m_Png, nullptr);
    return true;
}

bool ReadPngRows(FILE* file, ComparedImage& image, PngReadContext& context, std::string& error)
{
    PngReadStruct read(context);
    if (read.m_Png == nullptr || read.m_Info == nullptr)
    {
        error = "out of memory for the PNG reader";
        return false;
    }
    PngHeaderFacts facts;
    if (!ReadPngHeader(read, file, context, facts))
    {
        error = context.message;
        return false;
    }
    if (facts.bitDepth != 8 || (facts.colorType != PNG_COLOR_TYPE_RGB && facts.colorType != PNG_COLOR_TYPE_RGB_ALPHA))
    {
        error = "not an 8-bit RGB or RGBA PNG (bit depth " + std::to_string(facts.bitDepth) + ", colour type " +
            std::to_string(facts.colorType) + ")";
        return false;
    }
    // Widened to 64 bits first, so the product of two 32-bit sides cannot wrap. 8192 x 8192 is
    // exactly the limit and passes; 8193 x 8192 is refused, before pixel memory is taken.
    if (facts.width == 0 || facts.height == 0 || uint64_t(facts.width) * facts.height > kMaxComparedPixels)
    {
        error = "image size " + std::to_string(facts.width) + "x" + std::to_string(facts.height) + " is not supported";
        return false;
    }
    const bool hasAlpha = facts.colorType == PNG_COLOR_TYPE_RGB_ALPHA;
    const size_t pixelCount = size_t(facts.width) * facts.height;
    const size_t rowBytes = size_t(facts.width) * (hasAlpha ? 4 : 3);
    // The row pointers below are spaced by the computed size; if libpng wrote longer rows, each
    // would run into the next.
    if (facts.rowBytes != rowBytes)
    {
        error = "unexpected PNG row size";
        return false;
    }
    // RGB rows are read into their own block and widened afterwards.
    image.width = facts.width;
    image.height = facts.height;
    // The 255 becomes the alpha of an RGB file, since widening copies just three bytes a pixel.
    image.rgba.assign(pixelCount * 4, 255);
    // Stays empty for RGBA, whose rows are read straight into image.rgba.
    std::vector<uint8_t> rgb(hasAlpha ? 0 : rowBytes * facts.height);
    std::vector<png_bytep> rows(facts.height);
    for (png_uint_32 y = 0; y < facts.height; ++y)
        rows[y] = (hasAlpha ? image.rgba.data() : rgb.data()) + size_t(y) * rowBytes;
    // A failure can leave the image partly filled; ReadPngImage empties it again.
    if (!ReadPngPixels(read, context, rows.data()))
    {
        error = context.message;
        return false;
    }
    if (!hasAlpha)
    {
        // Pixel 5, for example, moves from bytes 15 to 17 of rgb to bytes 20 to 22 of rgba, and
        // byte 23 keeps its 255.
        for (size_t pixel = 0; pixel < pixelCount; ++pixel)
            std::memcpy(image.rgba.data() + pixel * 4, rgb.data() + pixel * 3, 3);
    }
    return true;
}

std::string SizeText(const ComparedImage& image)
{
    return std::to_string(image.width) + "x" + std::to_string(image.height);
}

// Takes decimal digits only, so the signs and blanks that strtoull would accept are refused.
// Twenty digits are enough for the largest 64-bit number. The value is written only on success.
bool ParseUnsigned(const std::string& text, uint64_t maximum, uint64_t& value)
{
    if (text.empty() || text.size() > 20)
        return false;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return false;
    }
    // strtoull reports overflow through errno and does not clear it on success, so it is zeroed
    // first. Twenty nines pass the length test and are caught this way.
    errno = 0;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed > maximum)
        return false;
    value = parsed;
    return true;
}

// Alpha is ignored, so opaque black leaves a pixel unmasked; otherwise an RGB mask, read with
// alpha 255, would mask the whole image.
bool IsMaskPixelSet(const uint8_t* pixel)
{
    return pixel[0] != 0 || pixel[1] != 0 || pixel[2] != 0;
}

ImageCompareResult ImageCompareError(const std::string& message)
{
    ImageCompareResult result;
    result.status = kImageCompareError;
    result.message = message;
    return result;
}
} // namespace

ComparedImage ComparedImage::Filled(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    ComparedImage image;
    image.width = width;
    image.height = height;
    image.rgba.resize(size_t(width) * height * 4);
    for (size_t pixel = 0; pixel < size_t(width) * height; ++pixel)
    {
        uint8_t* p = image.rgba.data() + pixel * 4;
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = a;
    }
    return image;
}

bool ReadPngImage(const std::string& path, ComparedImage& image, std::string& error)
{
    // Emptied first, so a failed read never leaves pixels of an earlier image with the caller.
    image = ComparedImage();
    PngFile file(path);
    if (file.Get() == nullptr)
    {
        error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    unsigned char signature[8] = {};
    if (std::fread(signature, 1, sizeof(signature), file.Get()) != sizeof(signature) ||
        png_sig_cmp(signature, 0, sizeof(signature)) != 0)
    {
        error = "'" + path + "' is not a PNG file";
        return false;
    }
    // The reader is not told that the signature was consumed, so libpng expects to find it at the
    // start of the file.
    std::rewind(file.Get());
    PngReadContext context;
    std::string reason;
    if (!ReadPngRows(file.Get(), image, context, reason))
    {
        image = ComparedImage();
        error = "cannot read '" + path + "': " + reason;
        return false;
    }
    return true;
}

bool WritePngImage(const std::string& path, const ComparedImage& image, std::string& error, bool withAlpha)
{
    // libpng gets a bare pointer and trusts the width and height, so a pixel block of another size
    // has to be stopped here.
    if (image.width == 0 || image.height == 0 || image.rgba.size() != size_t(image.width) * image.height * 4)
    {
        error = "cannot write '" + path + "': the image is empty or its pixels do not match its size";
        return false;
    }
    std::vector<uint8_t> rgb;
    const void* pixels = image.rgba.data();
    if (!withAlpha)
    {
        rgb.resize(size_t(image.width) * image.height * 3);
        for (size_t pixel = 0; pixel < size_t(image.width) * image.height; ++pixel)
            std::memcpy(rgb.data() + pixel * 3, image.rgba.data() + pixel * 4, 3);
        pixels = rgb.data();
    }
    png_image png;
    // The simplified libpng interface wants the structure zeroed and its version set before use.
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    // Also fixes the row size: the stride of 0 passed below means packed rows of 4 or 3 bytes a
    // pixel, which both buffers have.
    png.format = withAlpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // A positive row stride: the first row in memory is the top row of the file.
    if (png_image_write_to_file(&png, path.c_str(), 0, pixels, 0, nullptr) == 0)
    {
        error = "cannot write '" + path + "': " + png.message;
        png_image_free(&png);
        return false;
    }
    png_image_free(&png);
    return true;
}

// The difference image is overwritten before the inputs are read, so it must not be one of them.
// When a size check fails, it is left untouched.
ImageCompareResult CompareImages(const ComparedImage& a, const ComparedImage& b, const ImageCompareOptions& options,
    ComparedImage* diff, const ComparedImage* mask)
{
    if (a.width != b.width || a.height != b.height)
        return ImageCompareError("size mismatch: the first image is " + SizeText(a) + ", the second " + SizeText(b));
    if (a.rgba.size() != size_t(a.width) * a.height * 4 || b.rgba.size() != a.rgba.size())
        return ImageCompareError("an image's pixels do not match its size");
    if (mask != nullptr && (mask->width != a.width || mask->height != a.height))
        return ImageCompareError("mask size mismatch: the mask is " + SizeText(*mask) + ", the images " + SizeText(a));
    if (mask != nullptr && mask->rgba.size() != a.rgba.size())
        return ImageCompareError("the mask's pixels do not match its size");

    ImageCompareResult result;
    if (diff != nullptr)
        *diff = ComparedImage::Filled(a.width, a.height, 0, 0, 0);
    for (uint32_t y = 0; y < a.height; ++y)
    {
        for (uint32_t x = 0; x < a.width; ++x)
        {
            // A masked pixel neither counts as differing nor raises the largest difference; it
            // shows as dark blue in the difference image.
            if (mask != nullptr && IsMaskPixelSet(mask->Pixel(x, y)))
            {
                ++result.maskedPixels;
                if (diff != nullptr)
                {
                    uint8_t* pd = diff->Pixel(x, y);
                    pd[0] = pd[1] = 0;
                    pd[2] = 128;
                    pd[3] = 255;
                }
                continue;
            }
            const uint8_t* pa = a.Pixel(x, y);
            const uint8_t* pb = b.Pixel(x, y);
            int32_t largest = 0;
            // The worst channel decides, alpha included. (10, 20, 30, 255) against (12, 20, 25,
            // 255) gives 5, which differs at tolerance 4 but not at 5.
            for (int channel = 0; channel < 4; ++channel)
                largest = std::max(largest, std::abs(int32_t(pa[channel]) - int32_t(pb[channel])));
            // Taken before the tolerance is applied, so the message also shows how far the
            // accepted pixels are off.
            result.largestDifference = std::max(result.largestDifference, largest);
            const bool differs = largest > options.tolerance;
            if (differs)
            {
                // The scan goes row by row from the top, so this is the leftmost differing pixel
                // of the topmost row that has one.
                if (result.differingPixels == 0)
                {
                    result.firstX = x;
                    result.firstY = y;
                }
                ++result.differingPixels;
            }
            if (diff != nullptr)
            {
                uint8_t* pd = diff->Pixel(x, y);
                if (differs)
                {
                    pd[0] = 255;
                    pd[1] = 0;
                    pd[2] = 0;
                }
                else
                {
                    // The weights add up to 256, so a shift by 8 would keep full brightness; 10
                    // gives a quarter of it. White becomes 63, dark enough for the red pixels to
                    // stand out.
                    const uint8_t grey = uint8_t((int32_t(pa[0]) * 77 + int32_t(pa[1]) * 150 + int32_t(pa[2]) * 29) >> 10);
                    pd[0] = pd[1] = pd[2] = grey;
                }
                pd[3] = 255;
            }
        }
    }

    // The total includes masked pixels: a 10x10 image with 20 masked still reports "of 100".
    const std::string counts = std::to_string(result.differingPixels) + " of " +
        std::to_string(uint64_t(a.width) * a.height) + " pixels differ by more than " +
        std::to_string(options.tolerance) + ", largest channel difference " + std::to_string(result.largestDifference) +
        (mask != nullptr ? ", " + std::to_string(result.maskedPixels) + " masked" : std::string());
    // The limit is inclusive: with 5 allowed, 5 differing pixels match and 6 do not.
    if (result.differingPixels <= options.maxDifferingPixels)
    {
        result.status = kImagesMatch;
        result.message = "images match: " + counts;
    }
    else
    {
        result.status = kImagesDiffer;
        result.message = "images differ: " + counts + ", first differing pixel (" + std::to_string(result.firstX) +
            ", " + std::to_string(result.firstY) + ")";
    }
    return result;
}

ImageCompareResult CompareImageFiles(const std::string& pathA, const std::string& pathB, const ImageCompareOptions& options)
{
    ComparedImage a;
    ComparedImage b;
    std::string error;
    // Stops at the first file that fails, so the error names that one even when both are
    // unreadable.
    if (!ReadPngImage(pathA, a, error) || !ReadPngImage(pathB, b, error))
        return ImageCompareError(error);
    // CompareImages checks the sizes too, but only here can the message name the files.
    if (a.width != b.width || a.height != b.height)
    {
        return ImageCompareError(
            "size mismatch: '" + pathA + "' is " + SizeText(a) + ", '" + pathB + "' is " + SizeText(b));
    }
    ComparedImage mask;
    if (!options.maskPath.empty())
    {
        if (!ReadPngImage(options.maskPath, mask, error))
            return ImageCompareError("mask: " + error);
        if (mask.width != a.width || mask.height != a.height)
        {
            return ImageCompareError("mask size mismatch: '" + options.maskPath + "' is " + SizeText(mask) + ", the images are " +
                SizeText(a));
        }
    }
    ComparedImage diff;
    ImageCompareResult result = CompareImages(a, b, options, options.diffPath.empty() ? nullptr : &diff,
        options.maskPath.empty() ? nullptr : &mask);
    // The difference image is written for matching images as well. If that fails, the error
    // replaces the outcome of the comparison.
    if (result.status != kImageCompareError && !options.diffPath.empty() && !WritePngImage(options.diffPath, diff, error))
        return ImageCompareError(error);
    return result;
}

// Expects the words after the program name only, since a word that is no option counts as an image
// file. A repeated option keeps its last value.
ImageCompareResult RunImageCompare(const std::vector<std::string>& arguments)
{
    static const char* const kUsage =
        "usage: QueltImageCompare A.png B.png [--tolerance N] [--max-differing K] [--diff OUT.png] [--mask M.png]";
    std::vector<std::string> files;
    ImageCompareOptions options;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        // Stays bound to the option itself when i moves on to its value.
        const std::string& argument = arguments[i];
        const bool takesValue = argument == "--tolerance" || argument == "--max-differing" || argument == "--diff" ||
                               argument == "--mask";
        // Checked once for the four options, so each ++i below stays in range. The next word is
        // taken as the value even if it starts with a dash.
        if (takesValue && i + 1 >= arguments.size())
            return ImageCompareError(argument + " needs a value; " + kUsage);
        if (argument == "--tolerance")
        {
            uint64_t value = 0;
            if (!ParseUnsigned(arguments[++i], 255, value))
                return ImageCompareError("--tolerance takes a whole number from 0 to 255, not '" + arguments[i] + "'");
            // 255 is the largest difference a channel can have, so that tolerance lets all pixels
            // pass.
            options.tolerance = int32_t(value);
        }
        else if (argument == "--max-differing")
        {
            if (!ParseUnsigned(arguments[++i], UINT64_MAX, options.maxDifferingPixels))
                return ImageCompareError("--max-differing takes a whole number of pixels, not '" + arguments[i] + "'");
        }
        else if (argument == "--diff")
            options.diffPath = arguments[++i];
        else if (argument == "--mask")
            options.maskPath = arguments[++i];
        else if (argument.size() > 1 && argument[0] == '-')
            return ImageCompareError("unknown option '" + argument + "'; " + kUsage);
        else
            files.push_back(argument);
    }
    // A lone "-" counts as a file name, because only longer words with a leading dash are treated
    // as options.
    if (files.size() != 2)
        return ImageCompareError(std::string("two image files are needed; ") + kUsage);
    return CompareImageFiles(files[0], files[1], options);
}

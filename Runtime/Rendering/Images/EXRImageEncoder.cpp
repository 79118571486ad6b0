// EXR writing over tinyexr: planar float channels "A" (with alpha), "B", "G", "R", stored as half
// or float, compressed by the script's flags, the image's last stored row written first.
#include <cstdlib>
#include <cstring>

#include <tinyexr.h>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Images/ImageEncoding.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
// The tests run in order of precedence and the first match wins: 0xC (RLE and PIZ) gives RLE,
// while 0x1 alone, which only picks float storage, gives no compression.
int EXRCompressionForFlags(uint32_t flags)
{
    if (flags & kEXREncodeZIP)
        return TINYEXR_COMPRESSIONTYPE_ZIP;
    if (flags & kEXREncodeRLE)
        return TINYEXR_COMPRESSIONTYPE_RLE;
    if (flags & kEXREncodePIZ)
        return TINYEXR_COMPRESSIONTYPE_PIZ;
    return TINYEXR_COMPRESSIONTYPE_NONE;
}

// Grows the array, shifts the old content up by count and copies the new bytes into the gap. With
// 3 old bytes and 5 new ones the size becomes 8, the old bytes move to 5..7 and the new fill 0..4.
// The source must not lie inside output, whose storage may move when it grows.
bool PrependBytes(dynamic_array<uint8_t>& output, const uint8_t* bytes, size_t count)
{
    const size_t oldSize = output.size();
    if (!output.resize_uninitialized(oldSize + count))
        return false;
    // The two ranges overlap when count is smaller than oldSize, hence memmove; it must run before
    // the copy below overwrites the front.
    if (oldSize != 0)
        std::memmove(output.data() + count, output.data(), oldSize);
    std::memcpy(output.data(), bytes, count);
    return true;
}
} // namespace

// Brings the image to float rows, splits them into one plane per channel, lets tinyexr build the
// whole file in memory and puts that in front of the output. Each early return happens before the
// output is touched.
bool EncodeImageToEXR(const ImageView& image, dynamic_array<uint8_t>& output, uint32_t flags)
{
    if (image.data == nullptr || image.width <= 0 || image.height <= 0)
        return false;
    const bool alpha = FormatHasAlpha(image.format);
    const bool floats = image.format == kTexFormatRGBAFloat || image.format == kTexFormatRGBFloat;
    // Must live until the save is done, because source may point to it. Float images are used as
    // they are; others become RGBAFloat or RGBFloat, depending on alpha.
    Image converted;
    const ImageView* source =
        ImageInEncodingFormat(image, floats ? image.format : alpha ? kTexFormatRGBAFloat : kTexFormatRGBFloat, converted);
    if (source == nullptr)
        return false;
    const int32_t sourceChannels = source->format == kTexFormatRGBAFloat ? 4 : 3;
    const int32_t channelCount = alpha ? 4 : 3;
    const size_t pixelCount = size_t(source->width) * size_t(source->height);

    // Planar channels in the file's order: A (with alpha), B, G, R.
    dynamic_array<float> planes(kMemTempAlloc);
    if (!planes.resize_uninitialized(pixelCount * size_t(channelCount)))
        return false;
    // Planes in the file's order: A (with alpha), B, G, R.
    float* plane[4] = {};
    for (int32_t c = 0; c < channelCount; ++c)
        plane[c] = planes.data() + size_t(c) * pixelCount;
    // Counting from the end gives the right plane either way: red, green and blue are planes 3, 2,
    // 1 with alpha and 2, 1, 0 without.
    float* const red = plane[channelCount - 1];
    float* const green = plane[channelCount - 2];
    float* const blue = plane[channelCount - 3];
    float* const alphaPlane = alpha ? plane[0] : nullptr;
    const uint8_t* base = static_cast<const uint8_t*>(source->data);
    size_t out = 0;
    // The signed counter lets the loop end below row 0. Rows are found by rowBytes, so padding is
    // skipped, while out advances by width and keeps the planes tightly packed.
    for (int32_t row = source->height - 1; row >= 0; --row)
    {
        const float* line = reinterpret_cast<const float*>(base + int64_t(row) * source->rowBytes);
        const int32_t width = source->width;
        if (sourceChannels == 4)
        {
            for (int32_t x = 0; x < width; ++x)
            {
                red[out + size_t(x)] = line[x * 4 + 0];
                green[out + size_t(x)] = line[x * 4 + 1];
                blue[out + size_t(x)] = line[x * 4 + 2];
            }
            if (alphaPlane != nullptr)
                for (int32_t x = 0; x < width; ++x)
                    alphaPlane[out + size_t(x)] = line[x * 4 + 3];
        }
        else
        {
            for (int32_t x = 0; x < width; ++x)
            {
                red[out + size_t(x)] = line[x * 3 + 0];
                green[out + size_t(x)] = line[x * 3 + 1];
                blue[out + size_t(x)] = line[x * 3 + 2];
            }
        }
        out += size_t(width);
    }

    // The names must follow the plane order, since tinyexr pairs channel i with image i.
    static const char* const kEXRChannelNames[2][4] = {{"B", "G", "R", ""}, {"A", "B", "G", "R"}};
    dynamic_array<EXRChannelInfo> channels(kMemTempAlloc);
    dynamic_array<int> pixelTypes(kMemTempAlloc);
    dynamic_array<int> storedTypes(kMemTempAlloc);
    if (!channels.resize_initialized(size_t(channelCount)) || !pixelTypes.resize_initialized(size_t(channelCount)) ||
        !storedTypes.resize_initialized(size_t(channelCount)))
        return false;
    // Only the type in the file varies; the planes in memory are floats in both cases.
    const int storedType = (flags & kEXREncodeFloat) ? TINYEXR_PIXELTYPE_FLOAT : TINYEXR_PIXELTYPE_HALF;
    for (int32_t c = 0; c < channelCount; ++c)
    {
        std::strncpy(channels[size_t(c)].name, kEXRChannelNames[alpha ? 1 : 0][c], sizeof(channels[0].name) - 1);
        pixelTypes[size_t(c)] = TINYEXR_PIXELTYPE_FLOAT;
        storedTypes[size_t(c)] = storedType;
    }

    EXRHeader header;
    InitEXRHeader(&header);
    header.num_channels = channelCount;
    // The header borrows the three arrays and the image borrows the planes, so all of them have to
    // outlive the save call.
    header.channels = channels.data();
    header.pixel_types = pixelTypes.data();
    header.requested_pixel_types = storedTypes.data();
    header.compression_type = EXRCompressionForFlags(flags);

    EXRImage exrImage;
    InitEXRImage(&exrImage);
    exrImage.num_channels = channelCount;
    exrImage.images = reinterpret_cast<unsigned char**>(plane);
    exrImage.width = source->width;
    exrImage.height = source->height;

    unsigned char* memory = nullptr;
    const char* error = nullptr;
    // The save reports failure with size 0, and the message it may allocate belongs to the caller.
    const size_t size = SaveEXRImageToMemory(&exrImage, &header, &memory, &error);
    if (error != nullptr)
        FreeEXRErrorMessage(error);
    bool stored = false;
    if (memory != nullptr && size != 0)
        stored = PrependBytes(output, memory, size);
    // PrependBytes has copied the bytes by now, so tinyexr's buffer is released on success and
    // failure alike.
    std::free(memory);
    return stored && !output.empty();
}

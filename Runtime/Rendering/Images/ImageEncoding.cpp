// The byte-array stream the encoders write into, and the scripts' quality rule.
#include "Runtime/Rendering/Images/ImageEncoding.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/PixelConverters.h"

void AppendToByteArrayStream(void* byteArray, const void* bytes, size_t count)
{
    dynamic_array<uint8_t>& output = *static_cast<dynamic_array<uint8_t>*>(byteArray);
    const size_t oldSize = output.size();
    const size_t needed = oldSize + count;
    if (needed > output.capacity())
        output.reserve(std::max(needed, output.capacity() + output.capacity() / 2));
    if (!output.resize_uninitialized(needed))
        return;
    if (count != 0)
        std::memcpy(output.data() + oldSize, bytes, count);
}

const ImageView* ImageInEncodingFormat(const ImageView& image, int32_t format, Image& temporary)
{
    if (image.format == format)
        return &image;
    // The encoders' formats (RGBA32, RGB24, RGBAFloat, RGBFloat) are reached from every integer
    // and float format with row converters; from any other the copy would leave its rows unset.
    if (!IsIntegerBlitFormat(image.format) && GetFloatBlitIndex(image.format) < 0)
        return nullptr;
    temporary.ResizeFrom(image, image.width, image.height, format, kImageCopyNoScale);
    return temporary.data != nullptr ? &temporary : nullptr;
}

int32_t ClampJPGQuality(int32_t quality)
{
    return std::clamp(quality, 0, 100);
}

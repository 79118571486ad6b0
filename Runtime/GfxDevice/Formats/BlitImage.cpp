/*
 * Forwards image copies and block decoding to the installed conversion services, which are fetched
 * anew on each call. A missing service entry makes the call return false. The positioned copy
 * first clips both images to their overlap and then goes through the plain copy.
 */
#include "Runtime/GfxDevice/Formats/BlitImage.h"

#include <algorithm>

#include "Runtime/GfxDevice/Services/ImageConversionServices.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"

bool BlitImage(const ImageView& destination, const ImageView& source)
{
    const ImageConversionServices& services = GetImageConversionServices();
    return services.blitImage != nullptr && services.blitImage(destination, source);
}

bool BlitImage(const ImageView& destination, const ImageView& source, int32_t x, int32_t y)
{
    // The origin case skips the cutting into sub-rectangles, so a source made of blocks can pass.
    if (x == 0 && y == 0)
        return BlitImage(destination, source);
    if (destination.data == nullptr || source.data == nullptr)
        return false;
    // The source's part that lands inside the destination, and where it lands.
    const int64_t skipX = x < 0 ? -int64_t(x) : 0;
    // Widened before the negation, since negating the lowest int32 would overflow. With x = -3, a
    // source 8 wide and a destination 16 wide, source columns 3 to 7 land at columns 0 to 4.
    const int64_t skipY = y < 0 ? -int64_t(y) : 0;
    const int64_t width = std::min<int64_t>(source.width - skipX, int64_t(destination.width) - std::max(x, 0));
    const int64_t height = std::min<int64_t>(source.height - skipY, int64_t(destination.height) - std::max(y, 0));
    // No overlap counts as success, as there is nothing to copy.
    if (width <= 0 || height <= 0)
        return true;
    const ImageView from = source.SubRect(int32_t(skipX), int32_t(skipY), int32_t(width), int32_t(height));
    const ImageView to = destination.SubRect(std::max(x, 0), std::max(y, 0), int32_t(width), int32_t(height));
    return from.data != nullptr && to.data != nullptr && BlitImage(to, from);
}

bool CanDecodeCompressedBlocksToRGBA(int32_t sourceFormat, int32_t destinationFormat)
{
    const ImageConversionServices& services = GetImageConversionServices();
    // Both entries must be present, so a yes is not given without a decoder to act on it.
    return services.canDecodeCompressedBlocksToRGBA != nullptr && services.decodeCompressedBlocksToRGBA != nullptr &&
        services.canDecodeCompressedBlocksToRGBA(sourceFormat, destinationFormat);
}

bool DecodeCompressedBlocksToRGBA(int32_t sourceFormat, int32_t destinationFormat, int32_t width, int32_t height,
    const void* source, int32_t destinationWidth, int32_t destinationHeight, void* destination)
{
    const ImageConversionServices& services = GetImageConversionServices();
    return services.decodeCompressedBlocksToRGBA != nullptr &&
        services.decodeCompressedBlocksToRGBA(sourceFormat, destinationFormat, width, height, source, destinationWidth,
            destinationHeight, destination);
}

// LoadImage over untrusted file bytes: each input is loaded into an RGBA32 texture with mips, an
// RGB24 texture without, and a DXT1 texture with mips on a device that samples DXT5, each upload
// going to the null device, and every uncompressed result is encoded as a PNG again. Checked on
// every input:
// - the load answers true and leaves either an image of the size the file's header names (in
//   ARGB32 for a PNG, RGB24 for a JPEG, DXT5 for the DXT texture) or the 8 x 8 RGB24 error image
//   with its exact pixels;
// - the pixel storage has exactly the recomputed size, and the PNG re-encode of an uncompressed
//   result gives bytes;
// - a header a decoder accepts declares at most 8256 pixels per byte of input past a free 4
//   megapixels: deflate codes at most 1032 bytes of 1-bit samples in one, and a JPEG's scans spend
//   at least a bit on each block of its largest component past its first 16384 blocks (a block
//   covers at most 256 pixels, under the most lopsided sampling), however they are coded.
// The decoders read only the given bytes and write only the rows allocated: the sanitizers watch.
// Every size up to the 16384 limit is tried on the header; pictures of more than 4 megapixels
// within it are not decoded, to keep each input's memory (tens of MiB over the three textures)
// and time small. Headers past the limit are loaded, and the storage refuses them.
#include <cstdint>
#include <cstring>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTexturePixels.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Images/ImageEncoding.h"
#include "Runtime/Rendering/Images/JPEGImageDecoder.h"
#include "Runtime/Rendering/Images/LoadImage.h"
#include "Runtime/Rendering/Images/PNGImageDecoder.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
constexpr uint64_t kLoadImageFuzzMaxPixels = uint64_t(4) << 20;
constexpr uint64_t kLoadImageMostPixelsPerByte = 8256;
constexpr uint64_t kLoadImageFreePixels = uint64_t(256) * 16384;

struct LoadImageFuzzState
{
    LoadImageFuzzState()
    {
        SetGfxDevice(&device);
        SetExecutingGfxDevice(&device);
        GpuCapabilities& caps = GetGpuCapabilities();
        caps.supportsTextureFormat[kTexFormatDXT1] = true;
        caps.supportsTextureFormat[kTexFormatDXT5] = true;
        for (Texture2D*& texture : textures)
            texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    }
    NullGfxDevice device;
    Texture2D* textures[3] = {};
};

struct LoadImageFuzzKind
{
    int32_t format;
    bool mips;
};
constexpr LoadImageFuzzKind kLoadImageFuzzKinds[3] = {
    {kTexFormatRGBA32, true}, {kTexFormatRGB24, false}, {kTexFormatDXT1, true}};

// The header's size, as the loader's decoder will read it; false when the header does not read.
bool ReadFuzzHeader(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height)
{
    if (data[0] == 0xFF)
    {
        JPEGImageDecoder decoder;
        if (!decoder.OpenMemory(data, size))
            return false;
        width = decoder.GetWidth();
        height = decoder.GetHeight();
        return true;
    }
    if (data[0] == 0x89)
    {
        PNGImageDecoder decoder;
        if (!decoder.OpenMemory(data, size))
            return false;
        width = decoder.GetWidth();
        height = decoder.GetHeight();
        return true;
    }
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    LoadImageFuzzState& state = FuzzObjectState<LoadImageFuzzState>();
    uint32_t width = 0;
    uint32_t height = 0;
    const bool header = ReadFuzzHeader(data, size, width, height);
    QUELT_FUZZ_CHECK(!header || uint64_t(width) * height <= kLoadImageMostPixelsPerByte * (uint64_t(size) + 1) + kLoadImageFreePixels,
        "a header declares more pixels than its bytes can code");
    const bool withinLimit = width <= uint32_t(kTexture2DMaxSide) && height <= uint32_t(kTexture2DMaxSide);
    if (header && withinLimit && uint64_t(width) * height > kLoadImageFuzzMaxPixels)
        return 0;
    for (int i = 0; i < 3; ++i)
    {
        Texture2D& texture = *state.textures[i];
        const LoadImageFuzzKind kind = kLoadImageFuzzKinds[i];
        QUELT_FUZZ_CHECK(texture.CreatePixelStorage(4, 4, kind.format, kind.mips ? uint32_t(kTexCreateMipMaps) : 0u, 1,
                             -1, 0),
            "the starting storage was refused");
        const int32_t compression = LoadImageCompressionFor(texture);
        QUELT_FUZZ_CHECK(LoadImageAndUpload(texture, data, size, compression, false), "a load answered false");
        const SharedPixelData* pixels = texture.GetPixelData();
        QUELT_FUZZ_CHECK(pixels != nullptr, "a load left no pixels");
        CheckTexture2DPixelStorage(texture);
        const bool errorImage = pixels->m_Width == kLoadImageErrorSide && pixels->m_Height == kLoadImageErrorSide &&
                                pixels->m_Format == kTexFormatRGB24 &&
                                std::memcmp(pixels->GetBytes(), GetLoadImageErrorPixels(), 192) == 0;
        const int32_t decodedFormat = compression != 0 ? kTexFormatDXT5 : data[0] == 0xFF ? kTexFormatRGB24 : kTexFormatARGB32;
        const bool decoded = header && uint32_t(pixels->m_Width) == width && uint32_t(pixels->m_Height) == height &&
                             pixels->m_Format == decodedFormat;
        QUELT_FUZZ_CHECK(decoded || errorImage, "a load ended in neither the decoded size nor the error image");
        if (!IsCompressedTextureFormat(pixels->m_Format))
        {
            dynamic_array<uint8_t> png(kMemTempAlloc);
            QUELT_FUZZ_CHECK(texture.EncodeTo(png, kImageEncodingPNG, 0) && !png.empty(), "the PNG re-encode failed");
        }
    }
    return 0;
}

// A Texture2D's stored form from untrusted bytes (the binary read in either byte order and the
// type-checked read under the class's own layout), then its upload to the null device. Checked on
// every input:
// - the read is refused (no pixel data) or yields pixel storage of exactly the recomputed size:
//   image count x the image size of its width, height, format and mip count (plus the slack texel
//   of an uncompressed format);
// - the upload hands the device no more bytes than that storage holds, and no more levels than
//   it has.
// RenderTexture objects join once their class exists.
//
// Input: byte 0 picks the read (bit 0 the other byte order, bit 1 the type-checked kind); the rest
// is the object's bytes.
#include <cstdint>
#include <cstring>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ImageView.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Serialization/TransferOptions.h"

namespace
{
// The null device, checking what each 2D upload is given against the texture being uploaded.
class TextureFuzzDevice : public NullGfxDevice
{
public:
    void UploadTexture2D(TextureID texture, int32_t dimension, const uint8_t* data, size_t dataSize, int32_t width,
        int32_t height, int32_t format, int32_t mipCount, uint32_t uploadFlags, int32_t passThrough) override
    {
        QUELT_FUZZ_CHECK(mipCount >= 1 && mipCount <= 15, "an upload of no levels or more than a side has");
        QUELT_FUZZ_CHECK(width >= 1 && height >= 1 && width <= 16384 && height <= 16384, "an upload of a size out of range");
        if (data != nullptr && dataSize != 0 && uploaded != nullptr)
        {
            const uint8_t* begin = uploaded->GetBytes();
            const uint8_t* end = begin + uploaded->GetByteSize();
            // Device-sized copies and decrunched buffers are the upload's own memory; an upload from
            // the texture's pixels stays inside them.
            if (data >= begin && data < end)
                QUELT_FUZZ_CHECK(dataSize <= size_t(end - data), "an upload that starts inside the pixels runs past them");
        }
        NullGfxDevice::UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount, uploadFlags,
            passThrough);
    }
    const SharedPixelData* uploaded = nullptr;
};

struct TextureFuzzState
{
    TextureFuzzState()
    {
        SetGfxDevice(&device);
        SetExecutingGfxDevice(&device);
    }
    TextureFuzzDevice device;
    FuzzObjectTarget<Texture2D> target{"Texture2D", FuzzObjectReset::kBeforeEachRead};
};

void CheckPixelStorage(const Texture2D& texture)
{
    const SharedPixelData* data = texture.GetPixelData();
    if (data == nullptr)
        return;
    const int32_t format = data->m_Format;
    QUELT_FUZZ_CHECK(IsValidTextureFormat(format), "pixel storage of an invalid format");
    uint64_t imageSize = data->m_ImageSize;
    if (!IsCrunchedTextureFormat(format))
    {
        imageSize = data->m_MipCount > 1 ? ComputeMipLevelOffset(data->m_Width, data->m_Height, format, data->m_MipCount)
                                         : ComputeImageByteSize(data->m_Width, data->m_Height, format);
        QUELT_FUZZ_CHECK(imageSize == data->m_ImageSize, "pixel storage of another image size");
    }
    const uint64_t slack = IsCompressedTextureFormat(format) ? 0 : uint64_t(BytesPerPixelOfFormat(format));
    QUELT_FUZZ_CHECK(data->GetByteSize() == imageSize * uint64_t(data->m_ImageCount) + slack,
        "pixel storage of another size than recomputed");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    TextureFuzzState& state = FuzzObjectState<TextureFuzzState>();
    const bool swapped = (data[0] & 1) != 0;
    const bool typeChecked = (data[0] & 2) != 0;
    Texture2D& texture = *state.target.read;
    texture.ReleaseDeviceTexture(true);
    texture.Reset();
    texture.GetStreamDataForWrite() = StreamingInfo();
    if (typeChecked)
        ReadTypeCheckedFuzzRoot(state.target.layout, texture, "Texture2D", data + 1, size - 1,
            swapped ? uint32_t(kTransferSwapByteOrder) : 0u);
    else if (swapped)
        ReadFuzzRoot<SwappedBinaryStreamReadTransfer>(texture, "Texture2D", data + 1, size - 1);
    else
        ReadFuzzRoot<BinaryStreamReadTransfer>(texture, "Texture2D", data + 1, size - 1);
    CheckPixelStorage(texture);
    // Streamed pixels are not fetched here: the file names in fuzzed bytes go nowhere.
    texture.GetStreamDataForWrite() = StreamingInfo();
    state.device.uploaded = texture.GetPixelData();
    if (texture.GetPixelData() != nullptr)
        texture.UploadAllMips();
    state.device.uploaded = nullptr;
    return 0;
}

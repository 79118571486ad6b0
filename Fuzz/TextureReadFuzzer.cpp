// A Texture2D's stored form from untrusted bytes (the binary read in either byte order and the
// type-checked read under the class's own layout), then its upload to the null device. Checked on
// every input:
// - the read is refused (no pixel data) or yields pixel storage of exactly the recomputed size:
//   image count x the image size of its width, height, format and mip count (plus the slack texel
//   of an uncompressed format);
// - the upload hands the device no more bytes than that storage holds, and no more levels than
//   it has.
// A RenderTexture's stored form the same way (bit 2 of byte 0), then its loaded state and its
// creation on the null device. Checked: after ApplyLoadedState every size is at least 1, the
// sample count 1..32 and the colour format, depth format and dimension inside their tables;
// creation either refuses or charges exactly the texture's memory size, and its release gives it
// back.
//
// A custom render texture's stored form (bit 3 of byte 0 with bit 2) the same way, then its double
// buffer made beside it: both surfaces created or refused as a render texture's, released again;
// then its consistency check and its update zones rebuilt: every run holds 1 to 16 zones, the runs
// together hold every zone written, and the period is neither negative nor NaN.
//
// A streamed 2D texture (bit 3 of byte 0 without bit 2): the input carries a resource file the
// target writes to a scratch file, and a stored stream record (any offset and size) is pointed at
// that file; the upload is queued as loading queues it, its file read and upload run through the
// upload manager and the apply waits for it. Checked: no read or copy runs outside the ring, the
// file's bytes or the decoded images (the sanitizers watch them), the device gets only uploads of
// 1..15 levels and sides of 1..16384, and the apply ends with the upload done and no request left
// (a read that never finishes is a hang). A stored size whose chain is above 64 MiB is not
// streamed here: the ring holds a device-sized copy of that size beside the bytes read.
//
// Input: byte 0 picks the read (bit 0 the other byte order, bit 1 the type-checked kind, bit 2 a
// render texture instead of a 2D texture, bit 3 a custom render texture or a streamed 2D texture);
// for a streamed texture two bytes (little-endian) give the length of the resource file's bytes
// that follow them; the rest is the object's bytes.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzStreamedTexture.h"
#include "Fuzz/FuzzTexturePixels.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/RenderTextures/CustomRenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Serialization/TransferOptions.h"

namespace
{
// Streamed chains above this are not streamed here (see the header comment).
constexpr uint64_t kTextureFuzzMaxStreamedBytes = 64ull << 20;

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
        CreateRenderSurfaceRegistry();
    }
    TextureFuzzDevice device;
    FuzzObjectTarget<Texture2D> target{"Texture2D", FuzzObjectReset::kBeforeEachRead};
    FuzzObjectTarget<RenderTexture> renderTarget{"RenderTexture", FuzzObjectReset::kBeforeEachRead};
    FuzzObjectTarget<CustomRenderTexture> customTarget{"CustomRenderTexture", FuzzObjectReset::kBeforeEachRead};
    FuzzStreamedTextureFile streamFile;
};

template<class T>
void ReadTextureInput(FuzzObjectTarget<T>& target, T& texture, const char* rootName, bool swapped, bool typeChecked,
    const uint8_t* data, size_t size)
{
    if (typeChecked)
        ReadTypeCheckedFuzzRoot(target.layout, texture, rootName, data, size, swapped ? uint32_t(kTransferSwapByteOrder) : 0u);
    else if (swapped)
        ReadFuzzRoot<SwappedBinaryStreamReadTransfer>(texture, rootName, data, size);
    else
        ReadFuzzRoot<BinaryStreamReadTransfer>(texture, rootName, data, size);
}

void CheckRenderTexture(TextureFuzzState& state, RenderTexture& texture)
{
    texture.ApplyLoadedState(0);
    const RenderTextureDescriptor& desc = texture.GetDescriptor();
    QUELT_FUZZ_CHECK(desc.width >= 1 && desc.height >= 1 && desc.volumeDepth >= 1, "a loaded size below 1");
    QUELT_FUZZ_CHECK(desc.antiAliasing >= 1 && desc.antiAliasing <= 32, "a loaded sample count outside 1..32");
    QUELT_FUZZ_CHECK(IsValidRenderTextureColorFormat(desc.colorFormat) && IsValidRenderTextureDepthFormat(desc.depthFormat) &&
            IsValidRenderTextureDimension(desc.dimension),
        "a loaded code outside its table");
    uint64_t& bytes = state.device.GetFrameStats().renderTextureBytes;
    const uint64_t before = bytes;
    if (texture.Create())
        QUELT_FUZZ_CHECK(bytes - before == uint64_t(texture.GetRuntimeMemorySize()), "creation charged another size");
    else
        QUELT_FUZZ_CHECK(bytes == before && !texture.IsCreated(), "a refused creation kept surfaces or bytes");
    RenderTexture::Release(&texture);
    QUELT_FUZZ_CHECK(bytes == before, "the release left bytes charged");
}

// The custom render texture as a render texture, then its second surface made from its
// description and both released.
void CheckCustomRenderTexture(TextureFuzzState& state, CustomRenderTexture& texture)
{
    CheckRenderTexture(state, texture);
    uint64_t& bytes = state.device.GetFrameStats().renderTextureBytes;
    const uint64_t before = bytes;
    texture.CreateDoubleBuffer();
    RenderTexture* second = texture.GetDoubleBufferTexture();
    if (second != nullptr)
    {
        const RenderTextureDescriptor& desc = second->GetDescriptor();
        QUELT_FUZZ_CHECK(desc.width >= 1 && desc.height >= 1 && desc.volumeDepth >= 1, "a second surface's size below 1");
        RenderTexture::Release(second);
    }
    texture.Create();
    RenderTexture::Release(&texture);
    QUELT_FUZZ_CHECK(bytes == before, "the double buffer's release left bytes charged");

    texture.CheckConsistency();
    QUELT_FUZZ_CHECK(texture.GetUpdatePeriod() >= 0.0f, "a negative or NaN update period after the consistency check");
    texture.RebuildUpdateZoneArrays();
    size_t zones = 0;
    for (const CustomRenderTextureZoneRun& run : texture.GetUpdateZoneRuns())
    {
        QUELT_FUZZ_CHECK(run.zoneCount >= 1 && run.zoneCount <= CustomRenderTexture::kMaxZonesPerRun, "a zone run of 0 or more than 16");
        zones += size_t(run.zoneCount);
    }
    QUELT_FUZZ_CHECK(zones == texture.GetUpdateZoneCenters().size() && zones == texture.GetUpdateZonePrimitiveIDs().size(),
        "the runs do not cover the zones written");
    texture.ClearUpdateZones();
    texture.ClearUpdateZoneLists();
}

// A render texture kind read from its defaults, then checked.
template<class T>
void ReadRenderTextureInput(TextureFuzzState& state, FuzzObjectTarget<T>& target, bool swapped, bool typeChecked,
    const uint8_t* data, size_t size, void (*check)(TextureFuzzState&, T&))
{
    T& texture = *target.read;
    RenderTexture::Release(&texture);
    texture.Reset();
    texture.SetRenderTextureDesc(RenderTextureDescriptor());
    ReadTextureInput(target, texture, target.rootName, swapped, typeChecked, data, size);
    check(state, texture);
}

// The stored chain's bytes, or 0 for a geometry that has none.
uint64_t StoredChainBytes(const Texture2D& texture)
{
    const int32_t width = texture.GetWidth();
    const int32_t height = texture.GetHeight();
    const int32_t format = texture.GetTextureFormat();
    if (width < 1 || height < 1 || width > 16384 || height > 16384 || !IsValidTextureFormat(format))
        return 0;
    return ComputeMipChainSize(width, height, format) * uint64_t(std::max(1, texture.GetImageCount()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    TextureFuzzState& state = FuzzObjectState<TextureFuzzState>();
    const bool swapped = (data[0] & 1) != 0;
    const bool typeChecked = (data[0] & 2) != 0;
    const bool streamedOrCustom = (data[0] & 8) != 0;
    if ((data[0] & 4) != 0 && streamedOrCustom)
    {
        ReadRenderTextureInput(state, state.customTarget, swapped, typeChecked, data + 1, size - 1, &CheckCustomRenderTexture);
        return 0;
    }
    if ((data[0] & 4) != 0)
    {
        ReadRenderTextureInput(state, state.renderTarget, swapped, typeChecked, data + 1, size - 1, &CheckRenderTexture);
        return 0;
    }
    Texture2D& texture = *state.target.read;
    texture.ReleaseDeviceTexture(true);
    texture.Reset();
    texture.GetStreamDataForWrite() = StreamingInfo();
    const uint8_t* object = data + 1;
    size_t objectSize = size - 1;
    if (streamedOrCustom)
    {
        const FuzzStreamedInput input = SplitFuzzStreamedInput(data + 1, size - 1);
        state.streamFile.Write(input.file, input.fileSize);
        object = input.object;
        objectSize = input.objectSize;
    }
    ReadTextureInput(state.target, texture, "Texture2D", swapped, typeChecked, object, objectSize);
    CheckTexture2DPixelStorage(texture);
    // The file names in fuzzed bytes go nowhere: a streamed input's record reads the scratch file.
    if (streamedOrCustom && StoredChainBytes(texture) <= kTextureFuzzMaxStreamedBytes)
        state.streamFile.PointAt(texture);
    else
        texture.GetStreamDataForWrite() = StreamingInfo();
    state.device.uploaded = texture.GetPixelData();
    if (!texture.GetStreamData().path.empty())
    {
        texture.ApplyLoadedStateThreaded();
        texture.ApplyLoadedState(0);
        CheckFuzzStreamedUploadSettled(texture);
    }
    else if (texture.GetPixelData() != nullptr)
        texture.UploadAllMips();
    state.device.uploaded = nullptr;
    return 0;
}

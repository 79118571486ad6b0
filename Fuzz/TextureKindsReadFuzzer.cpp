// The stored forms of the texture kinds beside Texture2D from untrusted bytes (the binary read in
// either byte order, or the type-checked read under the class's own layout), then their upload to
// the null device and GetPixels32 of every level of every layer. Checked on every input:
// - the read is refused (no pixel data) or yields pixel data of exactly the recomputed size:
//   layers x the chain of the stored width, height, format and mip count, or the volume chain of
//   a volume texture (or an empty block, which holds none; for a cubemap, its six images as a 2D
//   texture's storage is checked);
// - the upload hands the device a range that lies inside that pixel data;
// - no pixel call reads outside it (the sanitizers watch the block's bounds);
// - a sparse texture read from the bytes is never created on the device and none of its tiles
//   reach it; created anew from the read description, its tiles reach the device only inside
//   the grid of their level, with at least a tile's bytes.
//
// Streamed (bit 5 of byte 0): the input carries a resource file the target writes to a scratch
// file, and a stored stream record (any offset and size) is pointed at it; the upload is queued as
// loading queues it and the kind's apply waits for it. Checked besides: a streamed upload hands the
// device no more than the read geometry's layers (a volume exactly its chain; the sanitizers watch
// the ring and the file's bytes), and the apply ends with the upload done and no request left (a read that never
// finishes is a hang). Chains above 64 MiB are not streamed here: the ring may hold copies of
// that size beside the bytes read.
//
// Input: byte 0 picks the kind (bits 0-2, modulo 5: 0 a cubemap, 1 a 2D array, 2 a cubemap array,
// 3 a volume texture, 4 a sparse texture) and the read (bit 3 the other byte order, bit 4 the
// type-checked kind, bit 5 streamed); for a streamed input two bytes (little-endian) give the
// length of the resource file's bytes that follow them; the rest is the object's bytes.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzStreamedTexture.h"
#include "Fuzz/FuzzTexturePixels.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/Kinds/Cubemap.h"
#include "Runtime/Rendering/Textures/Kinds/CubemapArray.h"
#include "Runtime/Rendering/Textures/Kinds/SparseTexture.h"
#include "Runtime/Rendering/Textures/Kinds/Texture2DArray.h"
#include "Runtime/Rendering/Textures/Kinds/Texture3D.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Serialization/TransferOptions.h"

namespace
{
constexpr uint8_t kTextureKindsFuzzKindCount = 5;
// Small limits keep every accepted block within a few tens of MB.
constexpr int32_t kTextureKindsFuzzMaxSize = 256;
constexpr int32_t kTextureKindsFuzzMaxSlices = 32;
// The tiles the fuzz device gives a sparse texture, as a device with sparse textures would.
constexpr int32_t kTextureKindsFuzzTileSize = 128;
// Streamed chains above this are not streamed here (see the header comment).
constexpr uint64_t kTextureKindsFuzzMaxStreamedBytes = 64ull << 20;

// The null device, checking each array upload against the block of the texture being uploaded.
class TextureKindsFuzzDevice : public NullGfxDevice
{
public:
    void CheckUpload(const uint8_t* data, size_t layerSize, int64_t layers)
    {
        QUELT_FUZZ_CHECK(layers >= 1 && layerSize != 0, "an upload of no layers or empty layers");
        QUELT_FUZZ_CHECK(storage != nullptr, "an upload of a texture not being applied");
        if (streamed)
        {
            // From the upload ring: no more than the read geometry's chains.
            QUELT_FUZZ_CHECK(uint64_t(layerSize) * uint64_t(layers) <= streamedBytes, "a streamed upload past the chains");
            return;
        }
        QUELT_FUZZ_CHECK(data == storage->data, "an upload from another block than the texture's");
        QUELT_FUZZ_CHECK(uint64_t(layerSize) * uint64_t(layers) <= storage->dataSize, "an upload that runs past the pixels");
    }
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t sliceSize, int32_t width, int32_t height,
        int32_t sliceCount, int32_t format, int32_t mipCount, uint32_t uploadFlags) override
    {
        CheckUpload(data, sliceSize, sliceCount);
        NullGfxDevice::UploadTexture2DArray(texture, data, sliceSize, width, height, sliceCount, format, mipCount, uploadFlags);
    }
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceSize, int32_t width,
        int32_t cubemapCount, int32_t format, int32_t mipCount, uint32_t uploadFlags) override
    {
        CheckUpload(data, faceSize, int64_t(cubemapCount) * 6);
        NullGfxDevice::UploadTextureCubeArray(texture, data, faceSize, width, cubemapCount, format, mipCount, uploadFlags);
    }
    void UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceSize, int32_t width,
        int32_t format, int32_t mipCount, uint32_t uploadFlags) override
    {
        // Decrunched faces are the upload's own memory; an upload from the cubemap's pixels stays
        // inside them.
        if (data != nullptr && dataSize != 0 && pixels != nullptr)
        {
            const uint8_t* begin = pixels->GetBytes();
            const uint8_t* end = begin + pixels->GetByteSize();
            if (data >= begin && data < end)
                QUELT_FUZZ_CHECK(dataSize <= size_t(end - data), "a cube upload that starts inside the pixels runs past them");
        }
        NullGfxDevice::UploadTextureCube(texture, data, dataSize, faceSize, width, format, mipCount, uploadFlags);
    }
    void UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int32_t width, int32_t height,
        int32_t depth, int32_t format, int32_t mipCount, uint32_t uploadFlags) override
    {
        if (data != nullptr && streamed)
            QUELT_FUZZ_CHECK(dataSize == streamedBytes, "a streamed volume upload of another size than its chain");
        else if (data != nullptr)
        {
            QUELT_FUZZ_CHECK(storage != nullptr && data == storage->data, "a volume upload from another block than the texture's");
            QUELT_FUZZ_CHECK(dataSize <= storage->dataSize, "a volume upload that runs past the pixels");
        }
        else
            QUELT_FUZZ_CHECK(dataSize == 0, "a volume upload of a size without data");
        NullGfxDevice::UploadTexture3D(texture, data, dataSize, width, height, depth, format, mipCount, uploadFlags);
    }
    SparseTextureInfo CreateSparseTexture(TextureID texture, int32_t width, int32_t height, int32_t format, int32_t mipCount) override
    {
        QUELT_FUZZ_CHECK(sparse != nullptr, "a sparse texture created on the device by a read");
        NullGfxDevice::CreateSparseTexture(texture, width, height, format, mipCount);
        return SparseTextureInfo {kTextureKindsFuzzTileSize, kTextureKindsFuzzTileSize};
    }
    void UploadSparseTextureTile(TextureID texture, int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* data,
        int32_t dataSize, int32_t dataStride) override
    {
        QUELT_FUZZ_CHECK(sparse != nullptr && sparse->IsCreated(), "a tile of a sparse texture not created reached the device");
        int32_t across = 0, down = 0, tileWidth = 0, tileHeight = 0;
        sparse->GetTileCounts(mip, across, down);
        sparse->GetTileTexelSize(mip, tileWidth, tileHeight);
        QUELT_FUZZ_CHECK(mip >= 0 && mip < sparse->GetMipmapCount(), "a tile of a level the texture lacks");
        QUELT_FUZZ_CHECK(tileX >= 0 && tileX < across && tileY >= 0 && tileY < down, "a tile outside its level's grid");
        if (data != nullptr)
            QUELT_FUZZ_CHECK(uint64_t(dataSize) >= ComputeImageByteSize(tileWidth, tileHeight, sparse->GetTextureFormat()),
                "a tile upload of fewer bytes than the tile");
        NullGfxDevice::UploadSparseTextureTile(texture, tileX, tileY, mip, data, dataSize, dataStride);
    }
    const ArrayTextureStorage* storage = nullptr;
    const SharedPixelData* pixels = nullptr;
    /// The texture being applied streams its pixels, of at most this many bytes (its chains).
    bool streamed = false;
    uint64_t streamedBytes = 0;
    /// The sparse texture that may reach the device: set only while one is created anew.
    const SparseTexture* sparse = nullptr;
};

struct TextureKindsFuzzState
{
    TextureKindsFuzzState()
    {
        SetGfxDevice(&device);
        SetExecutingGfxDevice(&device);
        FillNullGpuCapabilities(GetGpuCapabilities());
        GpuCapabilities& caps = GetGpuCapabilities();
        caps.supports2DArrayTextures = true;
        caps.supportsCubemapArrayTextures = true;
        caps.maxTextureSize = kTextureKindsFuzzMaxSize;
        caps.maxTextureArraySlices = kTextureKindsFuzzMaxSlices;
        caps.supports3DTextures = true;
        caps.sparseTextureSupport = 1;
        for (bool& supported : caps.supportsTextureFormat)
            supported = true;
    }
    TextureKindsFuzzDevice device;
    FuzzObjectTarget<Cubemap> cubemap{"Cubemap", FuzzObjectReset::kBeforeEachRead};
    FuzzObjectTarget<Texture2DArray> array{"Texture2DArray", FuzzObjectReset::kBeforeEachRead};
    FuzzObjectTarget<CubemapArray> cubeArray{"CubemapArray", FuzzObjectReset::kBeforeEachRead};
    FuzzObjectTarget<Texture3D> volume{"Texture3D", FuzzObjectReset::kBeforeEachRead};
    FuzzObjectTarget<SparseTexture> sparse{"SparseTexture", FuzzObjectReset::kBeforeEachRead};
    std::vector<uint8_t> tileBytes;
    std::vector<ColorRGBA32> colors;
    FuzzStreamedTextureFile streamFile;
};

/// The input's parts: the object's bytes, and for a streamed input the resource file written.
struct TextureKindsFuzzInput
{
    const uint8_t* object;
    size_t objectSize;
    bool streamed;
};

// The chain bytes the read geometry gives a streamed texture, for the bound above.
uint64_t StreamedChainBytes(const Cubemap& texture)
{
    const int32_t width = texture.GetWidth();
    const int32_t height = texture.GetHeight();
    if (width < 1 || height < 1 || width > 16384 || height > 16384 || !IsValidTextureFormat(texture.GetTextureFormat()))
        return 0;
    return ComputeMipChainSize(width, height, texture.GetTextureFormat()) * kCubemapFaceCount;
}
// Layers of the read geometry's chain; 0 for a geometry creation refuses.
uint64_t StreamedLayerBytes(int32_t width, int32_t height, int32_t format, int32_t mipCount, int64_t layers)
{
    if (width < 1 || height < 1 || width > 16384 || height > 16384 || mipCount < 1 || mipCount > 15 || layers < 1 ||
        !IsValidTextureFormat(format))
        return 0;
    return ComputeMipLevelOffset(width, height, format, mipCount) * uint64_t(layers);
}
uint64_t StreamedChainBytes(const Texture2DArray& texture)
{
    return StreamedLayerBytes(texture.GetWidth(), texture.GetHeight(), texture.GetTextureFormat(), texture.GetMipmapCount(),
        texture.GetDepth());
}
uint64_t StreamedChainBytes(const CubemapArray& texture)
{
    return StreamedLayerBytes(texture.GetFaceSize(), texture.GetFaceSize(), texture.GetTextureFormat(),
        texture.GetMipmapCount(), int64_t(texture.GetCubemapCount()) * 6);
}
// As the read accepts a volume: a side of 0 is one texel wide.
uint64_t StreamedChainBytes(const Texture3D& texture)
{
    const int32_t width = texture.GetWidth(), height = texture.GetHeight(), depth = texture.GetDepth();
    const int32_t format = texture.GetTextureFormat(), mipCount = texture.GetMipmapCount();
    if (width < 0 || height < 0 || depth < 0 || width > kTexture3DMaxSize || height > kTexture3DMaxSize ||
        depth > kTexture3DMaxSize || !IsValidTextureFormat(format) || mipCount < 1 ||
        mipCount > CountMipLevelsOfImage(uint32_t(std::max(width, 1)), uint32_t(std::max(height, 1)), uint32_t(std::max(depth, 1))))
        return 0;
    return ComputeVolumeChainSize(width, height, depth, format, mipCount);
}
uint64_t StreamedChainBytes(const SparseTexture&)
{
    return 0;
}

template<class T>
void ReadTextureKindInput(TextureKindsFuzzState& state, FuzzObjectTarget<T>& target, T& texture, bool swapped,
    bool typeChecked, const TextureKindsFuzzInput& input)
{
    texture.ReleaseDeviceTexture(true);
    texture.Reset();
    texture.GetStreamDataForWrite() = StreamingInfo();
    const uint8_t* data = input.object;
    const size_t size = input.objectSize;
    if (typeChecked)
        ReadTypeCheckedFuzzRoot(target.layout, texture, target.rootName, data, size,
            swapped ? uint32_t(kTransferSwapByteOrder) : 0u);
    else if (swapped)
        ReadFuzzRoot<SwappedBinaryStreamReadTransfer>(texture, target.rootName, data, size);
    else
        ReadFuzzRoot<BinaryStreamReadTransfer>(texture, target.rootName, data, size);
    // The file names in fuzzed bytes go nowhere: a streamed input's record reads the scratch file.
    const uint64_t chainBytes = StreamedChainBytes(texture);
    if (input.streamed && chainBytes <= kTextureKindsFuzzMaxStreamedBytes)
        state.streamFile.PointAt(texture);
    else
        texture.GetStreamDataForWrite() = StreamingInfo();
    state.device.streamed = !texture.GetStreamData().path.empty();
    state.device.streamedBytes = chainBytes;
    // Queued as loading queues it; the kind's apply below waits for it.
    if (state.device.streamed)
        texture.ApplyLoadedStateThreaded();
}

// After the kind's apply: a streamed upload is settled.
void SettleTextureKindInput(TextureKindsFuzzState& state, const Texture& texture)
{
    if (state.device.streamed)
        CheckFuzzStreamedUploadSettled(texture);
    state.device.streamed = false;
}

void CheckArrayStorage(const ArrayTextureStorage& storage, int32_t width, int32_t height, int32_t format, int32_t mipCount,
    int64_t layers)
{
    if (storage.layerSize == 0)
    {
        QUELT_FUZZ_CHECK(storage.dataSize == 0, "pixel data without a layer size");
        return;
    }
    QUELT_FUZZ_CHECK(IsValidTextureFormat(format) && width >= 1 && height >= 1 && layers >= 1 && mipCount >= 1,
        "a layer size for a geometry creation refuses");
    QUELT_FUZZ_CHECK(storage.layerSize == ComputeMipLevelOffset(width, height, format, mipCount),
        "a layer size other than the recomputed chain");
    // An empty block (a readable texture whose pixels were streamed) holds no pixel data.
    if (storage.data != nullptr && storage.dataSize != 0)
        QUELT_FUZZ_CHECK(storage.dataSize == storage.layerSize * uint64_t(layers), "pixel data of another size than recomputed");
}

void CheckVolumeStorage(const Texture3D& texture)
{
    const ArrayTextureStorage& storage = texture.GetStorage();
    if (storage.layerSize == 0)
    {
        QUELT_FUZZ_CHECK(storage.dataSize == 0, "volume pixel data without a chain size");
        return;
    }
    QUELT_FUZZ_CHECK(IsValidTextureFormat(texture.GetTextureFormat()) && texture.GetMipmapCount() >= 1,
        "a chain size for a geometry creation refuses");
    QUELT_FUZZ_CHECK(storage.layerSize == ComputeVolumeChainSize(texture.GetWidth(), texture.GetHeight(), texture.GetDepth(),
                                              texture.GetTextureFormat(), texture.GetMipmapCount()),
        "a volume chain size other than the recomputed chain");
    if (storage.data != nullptr && storage.dataSize != 0)
        QUELT_FUZZ_CHECK(storage.dataSize == storage.layerSize, "volume pixel data of another size than recomputed");
}

// GetPixels32 of every level of every layer into a buffer of exactly the level's size.
template<class Read>
void ReadEveryLevel(TextureKindsFuzzState& state, int32_t width, int32_t height, int32_t mipCount, int32_t layers, Read read,
    int32_t minimumSide = 1)
{
    for (int32_t layer = 0; layer < layers; ++layer)
    {
        for (int32_t mip = 0; mip < mipCount; ++mip)
        {
            const int32_t w = std::max(minimumSide, width >> mip);
            const int32_t h = std::max(minimumSide, height >> mip);
            state.colors.resize(size_t(w) * size_t(h));
            read(int32_t(state.colors.size()), state.colors.data(), layer, mip);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    TextureKindsFuzzState& state = FuzzObjectState<TextureKindsFuzzState>();
    const uint8_t kind = uint8_t((data[0] & 7) % kTextureKindsFuzzKindCount);
    const bool swapped = (data[0] & 8) != 0;
    const bool typeChecked = (data[0] & 16) != 0;
    TextureKindsFuzzInput input{data + 1, size - 1, (data[0] & 32) != 0};
    if (input.streamed)
    {
        const FuzzStreamedInput parts = SplitFuzzStreamedInput(data + 1, size - 1);
        state.streamFile.Write(parts.file, parts.fileSize);
        input.object = parts.object;
        input.objectSize = parts.objectSize;
    }
    if (kind == 0)
    {
        Cubemap& texture = *state.cubemap.read;
        ReadTextureKindInput(state, state.cubemap, texture, swapped, typeChecked, input);
        CheckTexture2DPixelStorage(texture);
        if (state.device.streamed)
        {
            texture.ApplyLoadedState(0);
            SettleTextureKindInput(state, texture);
            texture.ReleaseDeviceTexture(true);
            return 0;
        }
        const SharedPixelData* pixels = texture.GetPixelData();
        if (pixels == nullptr)
            return 0;
        state.device.pixels = pixels;
        texture.UploadAllMips();
        state.device.pixels = nullptr;
        // A cubemap that is not readable gives up its pixels at the upload.
        pixels = texture.GetPixelData();
        if (pixels == nullptr)
            return 0;
        // Whole levels of every face; block formats fill at least a block each way.
        ReadEveryLevel(state, pixels->m_Width, pixels->m_Height, texture.GetMipmapCount(),
            kCubemapFaceCount, [&](int32_t count, ColorRGBA32* out, int32_t face, int32_t mip) {
                ByteColorRGBA* colors = reinterpret_cast<ByteColorRGBA*>(out);
                if (face == 0)
                    texture.GetPixels32(mip, colors, count);
                else
                    texture.GetPixelBlock32(0, 0, std::max(1, pixels->m_Width >> mip), std::max(1, pixels->m_Height >> mip),
                        mip, colors, face);
            },
            4);
        texture.ReleaseDeviceTexture(true);
    }
    else if (kind == 1)
    {
        Texture2DArray& texture = *state.array.read;
        ReadTextureKindInput(state, state.array, texture, swapped, typeChecked, input);
        CheckArrayStorage(texture.GetStorage(), texture.GetWidth(), texture.GetHeight(), texture.GetTextureFormat(),
            texture.GetMipmapCount(), texture.GetDepth());
        state.device.storage = &texture.GetStorage();
        texture.ApplyLoadedState(3);
        SettleTextureKindInput(state, texture);
        state.device.storage = nullptr;
        ReadEveryLevel(state, texture.GetWidth(), texture.GetHeight(), texture.GetMipmapCount(), texture.GetDepth(),
            [&](int32_t count, ColorRGBA32* out, int32_t layer, int32_t mip) { texture.GetPixels32(count, out, layer, mip); });
        texture.ReleaseDeviceTexture(true);
    }
    else if (kind == 2)
    {
        CubemapArray& texture = *state.cubeArray.read;
        ReadTextureKindInput(state, state.cubeArray, texture, swapped, typeChecked, input);
        CheckArrayStorage(texture.GetStorage(), texture.GetFaceSize(), texture.GetFaceSize(), texture.GetTextureFormat(),
            texture.GetMipmapCount(), int64_t(texture.GetCubemapCount()) * 6);
        state.device.storage = &texture.GetStorage();
        texture.ApplyLoadedState(3);
        SettleTextureKindInput(state, texture);
        state.device.storage = nullptr;
        ReadEveryLevel(state, texture.GetFaceSize(), texture.GetFaceSize(), texture.GetMipmapCount(), texture.GetSliceCount(),
            [&](int32_t count, ColorRGBA32* out, int32_t layer, int32_t mip) {
                texture.GetPixels32(count, out, layer % 6, layer / 6, mip);
            });
        texture.ReleaseDeviceTexture(true);
    }
    else if (kind == 3)
    {
        Texture3D& texture = *state.volume.read;
        ReadTextureKindInput(state, state.volume, texture, swapped, typeChecked, input);
        CheckVolumeStorage(texture);
        state.device.storage = &texture.GetStorage();
        texture.ApplyLoadedState(3);
        SettleTextureKindInput(state, texture);
        texture.UpdateImageData(true);
        state.device.storage = nullptr;
        // Whole levels as w x (h x d) images, into buffers of exactly their size; a texture whose
        // block does not hold its chain gets one entry, which its refusal must leave untouched.
        const bool holdsChain = texture.GetStorage().HoldsLayers(1);
        for (int32_t mip = 0; mip < texture.GetMipmapCount() && mip < 32; ++mip)
        {
            const size_t texels = size_t(std::max(1, texture.GetWidth() >> mip)) *
                size_t(std::max(1, texture.GetHeight() >> mip)) * size_t(std::max(1, texture.GetDepth() >> mip));
            state.colors.resize(holdsChain ? texels : 1);
            texture.GetPixels32(state.colors.data(), mip);
        }
        texture.ReleaseDeviceTexture(true);
    }
    else
    {
        SparseTexture& texture = *state.sparse.read;
        ReadTextureKindInput(state, state.sparse, texture, swapped, typeChecked, input);
        // The read description alone: nothing reaches the device.
        texture.ApplyLoadedState(3);
        SettleTextureKindInput(state, texture);
        texture.UploadPixelsToDevice();
        texture.UpdateTileRaw(0, 0, 0, nullptr, 0);
        QUELT_FUZZ_CHECK(!texture.IsCreated(), "a sparse texture read from a file is created");
        // Created anew from it: the last tile of each level's grid and the one past it.
        state.device.sparse = &texture;
        if (texture.Create(texture.GetWidth(), texture.GetHeight(), texture.GetTextureFormat(), texture.GetMipmapCount(),
                texture.GetStoredColorSpace()))
        {
            for (int32_t mip = 0; mip <= texture.GetMipmapCount(); ++mip)
            {
                int32_t across = 0, down = 0, tileWidth = 0, tileHeight = 0;
                texture.GetTileCounts(mip, across, down);
                texture.GetTileTexelSize(mip, tileWidth, tileHeight);
                state.colors.assign(size_t(tileWidth) * size_t(tileHeight), ColorRGBA32(1, 2, 3, 4));
                texture.UpdateTile(across - 1, down - 1, mip, state.colors.data(), int32_t(state.colors.size()));
                texture.UpdateTile(across, 0, mip, state.colors.data(), int32_t(state.colors.size()));
                state.tileBytes.assign(size_t(ComputeImageByteSize(tileWidth, tileHeight, texture.GetTextureFormat())), 0x5A);
                texture.UpdateTileRaw(0, down - 1, mip, state.tileBytes.data(), int32_t(state.tileBytes.size()));
                texture.UpdateTileRaw(0, down, mip, nullptr, 0);
            }
            texture.ReleaseDeviceTexture(false);
        }
        state.device.sparse = nullptr;
    }
    return 0;
}

#pragma once
// What the array textures (2D arrays and cubemap arrays) and the volume texture share: one block
// under "Texture" (32-byte aligned) that holds every layer with its mip chain, layer after layer
// (a volume is one layer: its whole chain, with a spare texel past it), its sizes, and the
// uploaded / readable / device-copy-only flags; the release rules of that block and of the device
// texture; the whole-level pixel calls; and the checks and block sizing of the stored form.
//
// Every level a pixel call addresses is checked in 64 bits against the block, so no geometry can
// make a call touch bytes outside it. Main thread, except the stored-form helpers (reading thread).
#include <cstdint>

#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/Memory/Containers/String.h"

struct AsyncUploadRequest;
struct ColorRGBAf;
struct ColorRGBA32;
struct ImageView;
class Texture;

/// The largest block an array texture may have (2 GiB less one byte).
constexpr uint64_t kArrayTextureMaxBytes = 0x7FFFFFFF;

/// One mip level of one layer: its texels and the bytes they span. Data is null when the level
/// does not lie inside the block.
struct ArrayTextureLevel
{
    uint8_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = 0;
};

class ArrayTextureStorage
{
public:
    ~ArrayTextureStorage() { FreeBlock(); }

    /// A block of `size` bytes and `slack` more (at least one is allocated, so an empty block is
    /// not null), or null when the allocation fails or `size` is over the limit.
    static uint8_t* AllocateBlock(uint64_t size, uint64_t slack = 0);

    /// Frees the old block and takes `block` with its sizes.
    void Adopt(uint8_t* block, uint64_t size, uint64_t layerSize);
    /// Frees the block; data size 0, the layer size kept (a streamed texture still describes its data).
    void FreeBlock();
    /// Frees the block (both sizes 0) and deletes the device texture when uploaded.
    void ReleasePixelData(TextureID texture);
    /// Deletes the device texture when uploaded, unless it is the only copy and `force` is unset.
    void ReleaseDeviceTexture(TextureID texture, bool force);

    /// Level `mip` of layer `layer` of a chain of `width` x `height` texels.
    ArrayTextureLevel GetLevel(int64_t layer, int32_t width, int32_t height, int32_t format, int32_t mip) const;

    /// The block holds `layers` whole layers. A readable texture whose pixels were streamed has an
    /// empty block with the layer size of its stream: it holds none.
    bool HoldsLayers(int64_t layers) const
    {
        return data != nullptr && layerSize != 0 && layers > 0 && dataSize == layerSize * uint64_t(layers);
    }
    /// When an array texture uploads: on a device with the kind, from a block of all its layers.
    bool CanUpload(bool deviceSupportsKind, int64_t layers) const { return deviceSupportsKind && HoldsLayers(layers); }
    /// The script Apply's makeNoLongerReadable: the readable copy goes at the next upload.
    void MakeDeviceCopyOnly()
    {
        readable = false;
        deviceCopyOnly = true;
    }
    /// The re-upload after a change of the global mip limit has nothing more to do: the device
    /// texture is the only copy, or the texture was reloaded from the file it was read from.
    bool ReuploadIsHandled(Texture& texture) const;
    /// Rebuilds the chains of the `layers` layers of `width` x `height` texels when the block holds
    /// them all and there are mips; a compressed format gets `compressedMessage` instead.
    void RebuildLayerMips(int64_t layers, int32_t width, int32_t height, int32_t format, int32_t mipCount,
        const char* compressedMessage, int32_t instanceID);
    /// After the device call: registers the id, pushes the sampler settings, names the device
    /// texture, marks it uploaded, and frees the block of a texture that is not readable.
    void FinishUpload(Texture& texture);

    uint8_t* data = nullptr;
    uint64_t dataSize = 0;
    /// Bytes of one layer (element or face) with all its mip levels.
    uint64_t layerSize = 0;
    bool uploaded = false;
    bool readable = true;
    bool deviceCopyOnly = false;
};

/// What a script creation of an array kind asks for, with the names its messages use.
struct ArrayTextureCreation
{
    /// The kind as the messages name it.
    const char* kind = "";
    /// What the count is called in its range message ("depth", "cubemap count").
    const char* countName = "";
    bool deviceSupportsKind = false;
    /// The layers' chain: `width` x `height` texels; `checkedHeight` is the height the caller gave.
    int32_t width = 0;
    int32_t height = 0;
    int32_t checkedHeight = 0;
    int32_t count = 0;
    int32_t maxCount = 0;
    int32_t layersPerCount = 1;
    int32_t format = 0;
    bool mipmap = false;
};

/// The sized block of a creation, or null (block) after its message or a failed allocation.
struct ArrayTextureBlock
{
    uint8_t* block = nullptr;
    uint64_t size = 0;
    uint64_t layerSize = 0;
    int32_t mipCount = 1;
};

/// Checks the device, format, sizes and count in that order, then allocates the 0xFF-filled block.
ArrayTextureBlock CreateArrayTextureBlock(const ArrayTextureCreation& creation, int32_t instanceID);

/// The fields every stored-pixel kind sets in its streamed upload request: format, native stream
/// path and offset, the upload size from the request's own, `sliceCount`, the byte size (the
/// stream's for a crunched format, else `uncompressedBytes`), no scaled copy or second texture,
/// and the mips flag. Marks the storage uploaded: the asynchronous upload creates the device
/// texture.
void FillStoredPixelsUploadRequest(const Texture& texture, ArrayTextureStorage& storage, int32_t format,
    int32_t sliceCount, uint64_t uncompressedBytes, AsyncUploadRequest& request);

/// The array kinds' request: the fields above, with `sliceCount` layers of the storage's layer
/// size, each the chain of the request's size.
void FillArrayUploadRequest(const Texture& texture, ArrayTextureStorage& storage, int32_t format, int32_t sliceCount,
    AsyncUploadRequest& request);

/// Blits `height` rows of `level` (level.width texels each) into `image`; false without data.
bool BlitStoredLevel(ImageView& image, const ArrayTextureLevel& level, int32_t height, int32_t blitMode);

/// The element and mip of a pixel call lie in the texture named `kind`; false after the message.
bool CheckArrayElementAndMip(const char* kind, int32_t element, int32_t elementCount, int32_t mip, int32_t mipCount,
    int32_t instanceID);

/// The graphics format an array texture uploads with: the table entry for the format and colour
/// index, falling back to the linear entry when the sRGB one is missing.
int32_t ArrayTextureGraphicsFormat(int32_t format, int32_t colorIndex);

// The whole-level pixel calls, after the kind has checked its indices: the colour rectangle writer
// and readers report their own refusals, the 32-bit write and the reads their count messages. All
// report errors under the texture's instance ID.
void WriteArrayLevel(const ArrayTextureLevel& level, int32_t count, const ColorRGBAf* colors, int32_t instanceID);
void WriteArrayLevel32(const ArrayTextureLevel& level, int32_t count, const ColorRGBA32* colors, int32_t instanceID);
bool ReadArrayLevel(const ArrayTextureLevel& level, int32_t count, ColorRGBAf* out, int32_t instanceID);
bool ReadArrayLevel32(const ArrayTextureLevel& level, int32_t count, ColorRGBA32* out, int32_t instanceID);

/// The stored geometry of an array texture as its creation would accept it: layers x the chain of
/// (width, height, format, mip count), the stored total "m_DataSize" and the inline byte count.
struct StoredArrayGeometry
{
    int32_t width = 0;
    int32_t height = 0;
    /// Layers that the limit counts: elements, or cubemaps (then 6 layers each).
    int32_t count = 0;
    int32_t layersPerCount = 1;
    int32_t maxCount = 0;
    int32_t format = 0;
    int32_t mipCount = 0;
    uint32_t storedDataSize = 0;
    uint32_t byteCount = 0;
};

/// Empty when the geometry fits (or is the all-zero header of a texture without pixels), else what
/// disagrees, for the error message. `layerSize` gets the bytes of one layer.
core::string CheckStoredArrayGeometry(const StoredArrayGeometry& stored, uint64_t& layerSize);
/// What disagrees in a stored array texture whose pixels are streamed without a layer size.
core::string DescribeStreamedArrayWithoutLayerSize(const StoredArrayGeometry& stored);
/// The message of a stored array texture loaded without its pixels.
void ReportStoredArrayMismatch(const char* kind, const char* name, const core::string& what, int32_t instanceID);

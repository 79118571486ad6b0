// The client's texture uploads. They go through the queue whenever the client is threaded or
// recording, also while this thread owns the real device, so that an upload is never overtaken
// by the commands before it. A recorded upload makes the block impossible to replay later.
// Bytes given by reference (bit 0 of the upload flags) stay the caller's until replayed.
#include "Runtime/GfxDevice/threaded/Recording/RecordingGfxDevice.h"

#include <cstring>

#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormat.h"

namespace
{
// Nine four-byte fields leave no padding, so the struct's bytes are the record itself. The record
// is copied as raw bytes, so adding, moving or resizing a field changes the format that both sides
// of the queue use.
struct Upload2DPayload
{
    uint32_t texture, dimension, size, width, height, format, mipCount, flags;
    int32_t passThrough;
};
static_assert(sizeof(Upload2DPayload) == 36);

struct UploadSubData2DPayload
{
    uint32_t texture, size, mip, x, y, width, height, format;
};
static_assert(sizeof(UploadSubData2DPayload) == 32);

struct UploadCubePayload
{
    uint32_t texture, size, faceSize, width, format, mipCount, flags;
};
static_assert(sizeof(UploadCubePayload) == 28);

struct Upload3DPayload
{
    uint32_t texture, size, width, height, depth, format, mipCount, flags;
};
static_assert(sizeof(Upload3DPayload) == 32);

struct Upload2DArrayPayload
{
    // The unused word puts sliceSize at offset 8, its natural alignment. The sum is then 4 + 4 + 8
    // + 6 * 4 = 40 bytes without hidden padding.
    uint32_t texture, unused;
    uint64_t sliceSize;
    uint32_t width, height, sliceCount, format, mipCount, flags;
};
static_assert(sizeof(Upload2DArrayPayload) == 40);

struct UploadCubeArrayPayload
{
    // As in the 2D array record, the unused word aligns the 64-bit size that follows.
    uint32_t texture, unused;
    uint64_t faceSize;
    // The five real fields end at byte 36, and the eight-byte alignment of faceSize would round
    // the struct up to 40. Naming the last word unused2 lets the client write it as zero instead
    // of copying indeterminate padding.
    uint32_t width, cubemapCount, format, mipCount, flags, unused2;
};
static_assert(sizeof(UploadCubeArrayPayload) == 40);

struct SparseTilePayload
{
    uint32_t texture, tileX, tileY, mip, size, rowPitch;
};
static_assert(sizeof(SparseTilePayload) == 24);
} // namespace

// The table's writer takes the data block's size and form from the record, as the worker's reader
// does: the record says exactly what travels.
template<typename Command, typename Record>
void RecordingGfxDevice::RecordUpload(const Record& record, const uint8_t* data)
{
    // The block is marked before anything is written, so no path through this method queues an
    // upload and leaves the block replayable.
    SetNotReplayable();
    Command command;
    // The copy below takes its length from the command's element. A record of another size would
    // be cut short or read past its end, so a mismatch stops the build.
    static_assert(sizeof(record) == sizeof(command.upload.bytes), "the record fills the command's upload element");
    std::memcpy(command.upload.bytes, &record, sizeof(command.upload.bytes));
    // Just the pointer is set here. No length goes with it, because the writer works that out from
    // the record copied above.
    command.data = data;
    WriteClientCommand(m_CurrentQueue, command).Publish();
}

void RecordingGfxDevice::UploadTexture2D(TextureID texture, int32_t dimension, const uint8_t* data, size_t dataSize, int32_t width,
    int32_t height, int32_t format, int32_t mipCount, uint32_t uploadFlags, int32_t passThrough)
{
    // Both flags must be clear for the direct call. An unthreaded client that is recording has
    // m_Serialize set, and a threaded one takes the queue through m_Threaded even when m_Serialize
    // is clear.
    if (!m_Threaded && !m_Serialize)
    {
        m_RealDevice->UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount, uploadFlags, passThrough);
        return;
    }
    // The record holds the byte count in 32 bits, so dataSize has to fit in them. Signed arguments
    // are cast to unsigned with their bits kept, while passThrough stays signed.
    const Upload2DPayload payload {texture, uint32_t(dimension), uint32_t(dataSize), uint32_t(width), uint32_t(height), uint32_t(format),
        uint32_t(mipCount), uploadFlags, passThrough};
    RecordUpload<GfxUploadTexture2DPayload>(payload, data);
}

void RecordingGfxDevice::UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int32_t mipLevel, int32_t x,
    int32_t y, int32_t width, int32_t height, int32_t format)
{
    if (!m_Threaded && !m_Serialize)
    {
        m_RealDevice->UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, width, height, format);
        return;
    }
    // The initializers follow the record's field order, not the parameter order: size comes before
    // mip, and the format comes last. All fields but texture are plain uint32_t, so the compiler
    // would not notice two of them swapped.
    const UploadSubData2DPayload payload {texture, uint32_t(dataSize), uint32_t(mipLevel), uint32_t(x), uint32_t(y), uint32_t(width),
        uint32_t(height), uint32_t(format)};
    RecordUpload<GfxUploadTextureSubData2DPayload>(payload, data);
}

void RecordingGfxDevice::UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceSize, int32_t width,
    int32_t format, int32_t mipCount, uint32_t uploadFlags)
{
    if (!m_Threaded && !m_Serialize)
    {
        m_RealDevice->UploadTextureCube(texture, data, dataSize, faceSize, width, format, mipCount, uploadFlags);
        return;
    }
    // The total size and the size of one face both travel, each narrowed to 32 bits.
    const UploadCubePayload payload {texture, uint32_t(dataSize), uint32_t(faceSize), uint32_t(width), uint32_t(format), uint32_t(mipCount),
        uploadFlags};
    RecordUpload<GfxUploadTextureCubePayload>(payload, data);
}

void RecordingGfxDevice::UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int32_t width, int32_t height,
    int32_t depth, int32_t format, int32_t mipCount, uint32_t uploadFlags)
{
    if (!m_Threaded && !m_Serialize)
    {
        m_RealDevice->UploadTexture3D(texture, data, dataSize, width, height, depth, format, mipCount, uploadFlags);
        return;
    }
    // Depth sits between height and format, which is the one difference in layout from a plain
    // width and height record.
    const Upload3DPayload payload {texture, uint32_t(dataSize), uint32_t(width), uint32_t(height), uint32_t(depth), uint32_t(format),
        uint32_t(mipCount), uploadFlags};
    RecordUpload<GfxUploadTexture3DPayload>(payload, data);
}

void RecordingGfxDevice::UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t sliceSize, int32_t width, int32_t height,
    int32_t sliceCount, int32_t format, int32_t mipCount, uint32_t uploadFlags)
{
    if (!m_Threaded && !m_Serialize)
    {
        m_RealDevice->UploadTexture2DArray(texture, data, sliceSize, width, height, sliceCount, format, mipCount, uploadFlags);
        return;
    }
    // No slices travel for a negative count: the record must not ask the reader for more bytes than
    // the client writes.
    const Upload2DArrayPayload payload {texture, 0, sliceSize, uint32_t(width), uint32_t(height), uint32_t(sliceCount > 0 ? sliceCount : 0),
        uint32_t(format), uint32_t(mipCount), uploadFlags};
    // The slice size stays 64 bits wide in this record, so unlike the 2D upload it is not narrowed
    // on the way.
    RecordUpload<GfxUploadTexture2DArrayPayload>(payload, data);
}

void RecordingGfxDevice::UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceSize, int32_t width, int32_t cubemapCount,
    int32_t format, int32_t mipCount, uint32_t uploadFlags)
{
    if (!m_Threaded && !m_Serialize)
    {
        m_RealDevice->UploadTextureCubeArray(texture, data, faceSize, width, cubemapCount, format, mipCount, uploadFlags);
        return;
    }
    // A negative cubemap count is recorded as 0 for the same reason as a negative slice count: -1
    // cast directly would become 4294967295. Both unused words are written as zero.
    const UploadCubeArrayPayload payload {texture, 0, faceSize, uint32_t(width), uint32_t(cubemapCount > 0 ? cubemapCount : 0),
        uint32_t(format), uint32_t(mipCount), uploadFlags, 0};
    RecordUpload<GfxUploadTextureCubeArrayPayload>(payload, data);
}

void RecordingGfxDevice::UploadSparseTextureTile(TextureID texture, int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* data,
    int32_t dataSize, int32_t dataStride)
{
    if (!m_Serialize)
    {
        m_RealDevice->UploadSparseTextureTile(texture, tileX, tileY, mip, data, dataSize, dataStride);
        return;
    }
    // No bytes travel without data: the worker then uploads none.
    const uint32_t size = data != nullptr && dataSize > 0 ? uint32_t(dataSize) : 0;
    // The size here is the checked one, not dataSize. A null pointer with dataSize 64, or a valid
    // pointer with dataSize -4, both record 0.
    const SparseTilePayload payload {texture, uint32_t(tileX), uint32_t(tileY), uint32_t(mip), size, uint32_t(dataStride)};
    SetNotReplayable();
    // This command names its record element tile instead of upload, so the shared template cannot
    // fill it. The steps are repeated here in the same order, and a change to the template may be
    // needed here too.
    GfxUploadSparseTextureTilePayload command;
    static_assert(sizeof(payload) == sizeof(command.tile.bytes), "the record fills the command's tile element");
    std::memcpy(command.tile.bytes, &payload, sizeof(command.tile.bytes));
    command.data = data;
    GfxCommandWriter writer = WriteClientCommand(m_CurrentQueue, command);
    if (size != 0)
        writer.Publish();
}

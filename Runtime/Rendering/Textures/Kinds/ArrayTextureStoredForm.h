#pragma once
// The tail of the array and volume textures' stored forms, after each kind's own fields: the
// "image data" block (an int32 byte count, the bytes, alignment) and "m_StreamData". Reading
// releases the old pixels and device texture, checks the stored geometry (for the arrays
// CheckStoredArrayGeometry, for a volume its own chain) and sizes the new block from the byte
// count only when it fits; a record that does not fit passes over its bytes, so the fields after
// it read in place, and loads without pixel data or stream data.
#include "Runtime/Rendering/Textures/GLTextureSettingsTransfer.h"
#include "Runtime/Rendering/Textures/Kinds/ArrayTextureStorage.h"
#include "Runtime/Rendering/Textures/Kinds/StoredPixelsTexture.h"
#include "Runtime/Rendering/Textures/Texture.h"
#include "Runtime/Serialization/TransferMetaFlags.h"

/// The meta flag of the sizes and counts in the array textures' stored forms.
constexpr uint32_t kArrayTextureMetaSize = 16;

/// Reads the tail into `storage`, `check`(byte count, layer size out) saying what of the stored
/// geometry disagrees (empty when it fits) and `checkStreamedWithoutLayerSize`() what is wrong with
/// streamed pixels that have no layer size (empty when the kind accepts them); the block gets
/// `slackBytes` more than the byte count. False (after the message naming the texture and what
/// disagreed) when the geometry does not fit.
template<class TransferFunction, class Check, class StreamedCheck>
bool ReadCheckedTexturePixels(TransferFunction& transfer, Texture& texture, ArrayTextureStorage& storage, Check check,
    StreamedCheck checkStreamedWithoutLayerSize, const char* kind, uint64_t slackBytes = 0)
{
    uint32_t byteCount = 0;
    transfer.TransferTypelessData(byteCount, "image data", kTransferMetaHidden);
    storage.ReleasePixelData(texture.GetOwnTextureID());
    uint64_t layerSize = 0;
    core::string mismatch = check(byteCount, layerSize);
    // Without inline bytes the pixels of a texture that is not readable come from its stream
    // data; any other texture gets an empty block.
    uint8_t* block = nullptr;
    if (mismatch.empty() && (byteCount != 0 || !texture.ShouldStripImageData(transfer.GetOptions())))
        block = ArrayTextureStorage::AllocateBlock(byteCount, slackBytes);
    storage.Adopt(block, byteCount, layerSize);
    transfer.TransferTypelessDataBytes(byteCount, byteCount != 0 ? block : nullptr, kTransferMetaHidden);
    transfer.TransferStreamingInfo("m_StreamData", texture.GetStreamDataForWrite());
    // Streamed pixels are laid out by the layer size "m_DataSize" gives; without one the device
    // would get layers of no bytes.
    if (mismatch.empty() && layerSize == 0 && !texture.GetStreamData().path.empty())
    {
        mismatch = checkStreamedWithoutLayerSize();
        if (!mismatch.empty())
            storage.ReleasePixelData(texture.GetOwnTextureID());
    }
    if (mismatch.empty())
        return true;
    ReportStoredArrayMismatch(kind, texture.GetName(), mismatch, texture.GetInstanceID());
    texture.GetStreamDataForWrite() = StreamingInfo();
    return false;
}

/// The array kinds' tail: the geometry checked by CheckStoredArrayGeometry.
template<class TransferFunction>
bool ReadArrayTexturePixels(TransferFunction& transfer, Texture& texture, ArrayTextureStorage& storage,
    StoredArrayGeometry& stored, const char* kind)
{
    return ReadCheckedTexturePixels(
        transfer, texture, storage,
        [&stored](uint32_t byteCount, uint64_t& layerSize) {
            stored.byteCount = byteCount;
            return CheckStoredArrayGeometry(stored, layerSize);
        },
        [&stored] { return DescribeStreamedArrayWithoutLayerSize(stored); }, kind);
}

/// Writes (or describes) the tail: the block's bytes when writing, none otherwise.
template<class TransferFunction>
void WriteArrayTexturePixels(TransferFunction& transfer, Texture& texture, ArrayTextureStorage& storage)
{
    uint32_t byteCount = TransferFunction::kIsWriting && storage.data != nullptr ? uint32_t(storage.dataSize) : 0;
    transfer.TransferTypelessData(byteCount, "image data", kTransferMetaHidden);
    transfer.TransferTypelessDataBytes(byteCount, byteCount != 0 ? storage.data : nullptr, kTransferMetaHidden);
    transfer.TransferStreamingInfo("m_StreamData", texture.GetStreamDataForWrite());
}

template<class TransferFunction>
void StoredPixelsTexture::TransferArrayFields(TransferFunction& transfer, int32_t& mipCount, uint32_t& storedDataSize)
{
    transfer.Transfer(m_Format, "m_Format");
    transfer.Transfer(mipCount, "m_MipCount", kArrayTextureMetaSize);
    transfer.Transfer(storedDataSize, "m_DataSize", kArrayTextureMetaSize);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_Storage.readable, "m_IsReadable", kTransferMetaAlignBytes);
    transfer.Align();
}

#pragma once
// The stored form of VertexData ("VertexData": "m_CurrentChannels", "m_VertexCount", "m_Channels",
// "m_DataSize") for every transfer kind. Include where a field list transfers vertex data.
//
// Writers store eight channel records; readers also take the six-record and the record-less older
// forms, and rebuild the layout from the records' stream, format and dimension (stored offsets are
// ignored). File bytes are hostile: a record naming a stream above 3, a format above 12 or a
// dimension above 4, or a byte count other than the rebuilt layout's data size, is refused with an
// error and the record is left empty, so no read or draw runs past the block.
#include <cstdint>
#include <cstring>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Meshes/VertexData.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferKind.h"
#include "Runtime/Serialization/TransferMetaFlags.h"

template<>
struct SerializeTraits<ChannelInfo>
{
    static const char* GetTypeString() { return "ChannelInfo"; }
    template<class TransferFunction>
    static void Transfer(ChannelInfo& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.stream, "stream", kTransferMetaHidden);
        transfer.Transfer(data.offset, "offset", kTransferMetaHidden);
        transfer.Transfer(data.format, "format", kTransferMetaHidden);
        transfer.Transfer(data.dimension, "dimension", kTransferMetaHidden);
    }
};
template<>
inline constexpr size_t kTransferMinimumBytes<ChannelInfo> = 4;
template<>
inline constexpr bool kTransferMayHoldReferences<ChannelInfo> = false;

/// The reader's steps that do not depend on the kind (VertexDataTransfer.cpp).
struct VertexDataReading
{
    /// Maps `count` stored records onto the eight channels and rebuilds the layout; false (after
    /// the error) when the records are refused, with the record left empty. Only a count of 6 or
    /// 8 reads `records`.
    static bool RebuildLayout(VertexData& data, const ChannelInfo* records, uint32_t count);
    /// True when `byteCount` is the rebuilt layout's data size; else reports and empties the record.
    static bool AcceptByteCount(VertexData& data, uint32_t byteCount);
    /// Frees the block and makes the record empty (no channels, no vertices).
    static void Clear(VertexData& data);
    /// Replaces the block by a zeroed one of `size` bytes (+ the spare).
    static uint8_t* ReplaceBlock(VertexData& data, uint32_t size);
};

template<class TransferFunction>
void VertexData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_CurrentChannels, "m_CurrentChannels", kTransferMetaHidden);
    transfer.Transfer(m_VertexCount, "m_VertexCount", kTransferMetaHidden);
    if constexpr (TransferFunction::kIsReading)
    {
        bool layoutValid = false;
        constexpr TransferKind kKind = TransferFunction::kKind;
        if constexpr (kKind == TransferKind::BinaryRead || kKind == TransferKind::SwappedBinaryRead)
        {
            // The records are bytes stored as they lie in memory, and at most eight are ever taken:
            // they are read into place in one move (no list, no allocation); the records past the
            // eighth of a longer list, which is refused whole, are passed over. A count the bytes
            // left cannot hold is refused as the list read refuses it, and reads as none.
            int32_t count = 0;
            transfer.TransferBasicData(count);
            ChannelInfo records[kVertexChannelCount] = {};
            uint32_t stored = 0;
            if (transfer.GetCache().CheckStoredCount(count, kTransferMinimumBytes<ChannelInfo>))
            {
                stored = uint32_t(count);
                const uint32_t kept = stored < kVertexChannelCount ? stored : uint32_t(kVertexChannelCount);
                transfer.ReadDirect(records, kept * sizeof(ChannelInfo));
                transfer.GetCache().Skip(uint64_t(stored - kept) * sizeof(ChannelInfo));
                transfer.Align();
            }
            transfer.Align();
            layoutValid = VertexDataReading::RebuildLayout(*this, records, stored);
        }
        else
        {
            dynamic_array<ChannelInfo> records(kMemDynamicArray);
            transfer.Transfer(records, "m_Channels", kTransferMetaHidden);
            transfer.Align();
            layoutValid = VertexDataReading::RebuildLayout(*this, records.data(), uint32_t(records.size()));
        }
        uint32_t byteCount = 0;
        transfer.TransferTypelessData(byteCount, "m_DataSize", kTransferMetaHidden);
        uint8_t* target = nullptr;
        if (layoutValid && VertexDataReading::AcceptByteCount(*this, byteCount))
            target = VertexDataReading::ReplaceBlock(*this, byteCount);
        // A refused record still passes over its bytes, so the fields after it read in place.
        transfer.TransferTypelessDataBytes(byteCount, target, kTransferMetaHidden);
    }
    else
    {
        dynamic_array<ChannelInfo> records(kMemDynamicArray);
        records.resize_uninitialized(kVertexChannelCount);
        std::memcpy(records.data(), m_Channels.channels, sizeof(m_Channels.channels));
        transfer.Transfer(records, "m_Channels", kTransferMetaHidden);
        transfer.Align();
        uint32_t byteCount = m_Data != nullptr ? static_cast<uint32_t>(m_DataSize) : 0;
        transfer.TransferTypelessData(byteCount, "m_DataSize", kTransferMetaHidden);
        transfer.TransferTypelessDataBytes(byteCount, m_Data, kTransferMetaHidden);
    }
}

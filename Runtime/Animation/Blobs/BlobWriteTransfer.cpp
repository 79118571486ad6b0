/*
 * Lays records out in one growing byte array, driven by a stack of frames that hold where a record
 * starts in the output and how far it has been written. Push reserves and zeroes a record's whole
 * range, the write methods fill it field by field, and Pop returns to the owner. A pointer field
 * must be written before its pointee is pushed, because its offset is worked out from the output
 * size at that moment. Init comes first, since it resets the measuring, folding and plan settings.
 */
#include "Runtime/Animation/Blobs/BlobWriteTransfer.h"

#include "Runtime/Serialization/TransferOptions.h"

namespace
{
void StoreReversed(uint8_t* to, const void* from, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(from);
    for (size_t i = 0; i < size; ++i)
        to[i] = bytes[size - 1 - i];
}
} // namespace

bool BlobWriteTargetIs64Bit(int32_t targetPlatform)
{
    return targetPlatform == 19 || targetPlatform == 24 || targetPlatform == 25 || targetPlatform == -2;
}

bool BlobWriteTransfer::Init(dynamic_array<uint8_t>& output, uint32_t options, int32_t targetPlatform)
{
    m_Options = options;
    m_UserData = nullptr;
    m_Output = &output;
    m_Plan = nullptr;
    m_Frames.clear();
    m_OutputSize = 0;
    m_TargetPlatform = targetPlatform;
    m_ReduceCopy = false;
    m_MeasureOnly = false;
    m_WideOffsets = BlobWriteTargetIs64Bit(targetPlatform);
    m_Swap = (options & kTransferSwapByteOrder) != 0;
    m_Valid = m_WideOffsets;
    output.clear();
    return m_Valid;
}

void BlobWriteTransfer::Push(uint64_t size, const void* source, uint64_t alignment)
{
    const uint64_t start = BlobSizeTransfer::RoundUp(m_OutputSize, alignment);
    // The output size covers the whole record from here on, so pointees pushed while its fields
    // are being written land behind it.
    m_Frames.push_back(Frame{start, 0, source, size});
    m_OutputSize = start + size;
    if (m_MeasureOnly)
        return;
    // Exactly the new size when the output must grow: a caller that measured first reserved it all.
    dynamic_array<uint8_t>& output = *m_Output;
    const size_t before = output.size();
    if (output.capacity() < m_OutputSize)
        output.reserve(size_t(m_OutputSize));
    output.resize_uninitialized(size_t(m_OutputSize));
    // Gaps left by alignment must read as zero: ReduceCopy compares raw bytes, and leftovers in
    // the padding would keep equal pointees from matching.
    std::memset(output.data() + before, 0, size_t(m_OutputSize) - before);
}

void BlobWriteTransfer::Pop()
{
    m_Frames.pop_back();
}

void BlobWriteTransfer::AlignTo(uint64_t alignment)
{
    Frame& frame = Top();
    // Rounds the position in the whole block, not the one in the record: with start 8, position 4
    // and alignment 16, 12 becomes 16 and the new position is 8.
    frame.position = BlobSizeTransfer::RoundUp(frame.start + frame.position, alignment) - frame.start;
}

void BlobWriteTransfer::CaptureCopy(const void* value, uint64_t position, size_t size)
{
    const Frame& frame = Top();
    const uintptr_t at = reinterpret_cast<uintptr_t>(value);
    const uintptr_t source = reinterpret_cast<uintptr_t>(frame.source);
    // The offset is checked before it is subtracted from the size, so the unsigned difference
    // cannot wrap. In a 32-byte source, 8 bytes at offset 28 fail because only 4 remain.
    if (frame.source != nullptr && at >= source && at - source <= frame.size && size <= frame.size - (at - source))
        m_Plan->AddCopy(value, position, size);
    else
        m_Plan->Refuse();
}

void BlobWriteTransfer::WriteArrayCount(uint32_t count)
{
    // The count is a local copy outside the frame's source, so capturing it would make CaptureCopy
    // refuse the whole plan.
    WriteScalar(&count, sizeof count, false);
}

void BlobWriteTransfer::WriteScalar(const void* value, size_t size, bool fromSource)
{
    AlignTo(size);
    Frame& frame = Top();
    if (m_Plan != nullptr && fromSource)
        CaptureCopy(value, frame.start + frame.position, size);
    if (!m_MeasureOnly)
    {
        uint8_t* to = m_Output->data() + frame.start + frame.position;
        if (m_Swap && size > 1)
            StoreReversed(to, value, size);
        else
            std::memcpy(to, value, size);
    }
    frame.position += size;
}

void BlobWriteTransfer::WriteLanes(const float* lanes, size_t count, uint64_t alignment)
{
    AlignTo(alignment);
    Frame& frame = Top();
    if (m_Plan != nullptr)
        CaptureCopy(lanes, frame.start + frame.position, 4 * count);
    if (!m_MeasureOnly)
    {
        uint8_t* to = m_Output->data() + frame.start + frame.position;
        for (size_t i = 0; i < count; ++i)
        {
            // Each lane is reversed on its own, which keeps the order of the lanes.
            if (m_Swap)
                StoreReversed(to + 4 * i, lanes + i, 4);
            else
                std::memcpy(to + 4 * i, lanes + i, 4);
        }
    }
    frame.position += 4 * count;
}

void BlobWriteTransfer::WriteOffsetPtr(bool hasPointee, BlobPointerRecord* out, uint64_t alignment, const void* sourceField,
    size_t fieldSize, const uint32_t* count)
{
    if (m_Plan != nullptr)
    {
        m_Plan->AddCheck(sourceField, fieldSize);
        // Checked even for an empty array: a count that grows under the same pointer is a new layout.
        if (count != nullptr)
            m_Plan->AddCheck(count, sizeof *count);
    }
    AlignTo(8);
    Frame& frame = Top();
    const uint64_t field = frame.start + frame.position;
    // Push rounds the same output size up, so the pointee lands here if it is pushed next with the
    // same alignment. With the field at 8, an output size of 20 and alignment 16, the target is 32
    // and the stored offset 24.
    const uint64_t target = BlobSizeTransfer::RoundUp(m_OutputSize, alignment);
    WriteOffset(field, hasPointee ? int64_t(target) - int64_t(field) : 0);
    if (out != nullptr)
        *out = hasPointee ? BlobPointerRecord{field, target, m_OutputSize} : BlobPointerRecord{};
    frame.position += m_WideOffsets ? 8 : 4;
}

void BlobWriteTransfer::WriteOffset(uint64_t position, int64_t value)
{
    if (m_MeasureOnly)
        return;
    uint8_t* to = m_Output->data() + position;
    if (m_WideOffsets)
    {
        if (m_Swap)
            StoreReversed(to, &value, 8);
        else
            std::memcpy(to, &value, 8);
        return;
    }
    const int32_t narrow = int32_t(value);
    if (m_Swap)
        StoreReversed(to, &narrow, 4);
    else
        std::memcpy(to, &narrow, 4);
}

void BlobWriteTransfer::ReduceCopy(const BlobPointerRecord& record, uint64_t step)
{
    if (!m_ReduceCopy || m_MeasureOnly || record.target == BlobPointerRecord::kNullBlobPointer || record.target == 0)
        return;
    // A step of 0 would keep the search below at the same position forever.
    if (step == 0)
        step = 1;
    const uint8_t* bytes = m_Output->data();
    // Takes in everything from the pointee to the end of the output, so it must run before
    // anything else is appended. With target 64, output size 80 and 60 bytes before it, 16 bytes
    // are compared at 0, 16 and 32 for step 16; a match cuts the output back to 60, padding
    // included.
    const uint64_t length = m_OutputSize - record.target;
    for (uint64_t d = 0; d < record.target && d + length <= record.sizeBefore; d += step)
    {
        if (std::memcmp(bytes + d, bytes + record.target, size_t(length)) == 0)
        {
            WriteOffset(record.field, int64_t(d) - int64_t(record.field));
            m_OutputSize = record.sizeBefore;
            m_Output->resize_uninitialized(size_t(m_OutputSize));
            return;
        }
    }
}

#pragma once
// The two kinds that lay a scattered blob out as one contiguous block: BlobSizeTransfer measures
// the bytes one record reserves, BlobWriteTransfer writes the block. Every value sits at a
// multiple of its alignment from the block's start with zero padding; a pointee (a record, or the
// elements of a blob array) is appended at the end of the block when its pointer is written and
// filled, depth first, before its owner's next field; a blob array of count 0 is written as a null
// pointer; a static vector's elements stand inline. For the 64-bit targets (and −2, the target of
// every block this program makes) offsets are 8 bytes wide and the block is the in-memory layout,
// so it is used in place right after it is written. Records run their ordinary field lists: the
// blob helpers of BlobTransfer.h take the blob branch for these kinds.
//
//     dynamic_array<uint8_t> bytes(kMemDynamicArray);
//     BlobWriteTransfer writer;
//     writer.Init(bytes, 0, -2);
//     writer.WriteRoot(pose);
//
// One thread; the output array is the caller's.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/Animation/Blobs/BlobCopyPlan.h"
#include "Runtime/Animation/Blobs/Xform.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferBase.h"
#include "Runtime/Serialization/TransferKind.h"

/// Whether a target's blobs use 8-byte offsets: the codes 19, 24, 25 and −2.
bool BlobWriteTargetIs64Bit(int32_t targetPlatform);

/// What WriteOffsetPtr records of one pointer field: the field's and the pointee's byte positions
/// and the output size before the pointee; all kNullBlobPointer for a null pointer.
struct BlobPointerRecord
{
    static constexpr uint64_t kNullBlobPointer = 0xFFFFF;
    uint64_t field = kNullBlobPointer;
    uint64_t target = kNullBlobPointer;
    uint64_t sizeBefore = kNullBlobPointer;
};

/// The bytes a record reserves in a contiguous blob and its alignment.
struct BlobRecordLayout
{
    uint64_t size = 0;
    uint64_t alignment = 1;
};

/// Measures one record: its values in order at their alignments, a pointer as its 8 bytes (the
/// pointee lies elsewhere and is not counted), the end rounded up to the record's alignment.
class BlobSizeTransfer final : public TransferBase
{
public:
    static constexpr TransferKind kKind = TransferKind::None;
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = false;
    static constexpr bool kIsBlobLayoutKind = true;

    /// The layout of `record`'s type, read from its field list (`record` is only walked).
    template<class T>
    static BlobRecordLayout Measure(const T& record)
    {
        BlobSizeTransfer size;
        size.AddRecordFields(const_cast<T&>(record));
        size.m_Size = RoundUp(size.m_Size, size.m_Alignment);
        return BlobRecordLayout{size.m_Size, size.m_Alignment};
    }

    template<class T>
    void Transfer(T& data, const char* /*name*/ = nullptr, uint32_t /*metaFlags*/ = 0)
    {
        if constexpr (std::is_arithmetic_v<T>)
            AddValue(sizeof(T), sizeof(T));
        else if constexpr (std::is_same_v<T, BlobFloat3> || std::is_same_v<T, BlobFloat4>)
            AddValue(16, 16);
        else if constexpr (std::is_same_v<T, Xform>)
            AddValue(48, 16);
        else
        {
            const BlobRecordLayout inner = Measure(data);
            AddValue(inner.size, inner.alignment);
        }
    }
    /// A pointer field: 8 bytes at 8 (its pointee is not part of this record).
    void AddPointer() { AddValue(8, 8); }
    /// Rounds the size so far up to `alignment`, which the record then has at least.
    void AlignTo(uint64_t alignment) { AddValue(0, alignment); }
    /// `count` values of one layout in a row (a static vector's elements).
    void AddElements(const BlobRecordLayout& element, uint64_t count)
    {
        if (count == 0)
            return;
        AddValue(element.size, element.alignment);
        m_Size += element.size * (count - 1);
    }
    void Align() {}
    void SetVersion(int32_t) {}
    static uint64_t RoundUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

private:
    template<class T>
    void AddRecordFields(T& record)
    {
        SerializeTraits<T>::Transfer(record, *this);
    }
    void AddValue(uint64_t size, uint64_t alignment)
    {
        m_Size = RoundUp(m_Size, alignment) + size;
        if (alignment > m_Alignment)
            m_Alignment = alignment;
    }

    uint64_t m_Size = 0;
    uint64_t m_Alignment = 1;
};

/// Writes a blob as one contiguous block into the caller's byte array.
class BlobWriteTransfer final : public TransferBase
{
public:
    static constexpr TransferKind kKind = TransferKind::None;
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = true;
    static constexpr bool kIsBlobLayoutKind = true;

    /// Starts a block in `output` (emptied) for `targetPlatform`; option 0x200 reverses the bytes
    /// of every 4-byte value and 8-byte offset. Only the 64-bit targets are accepted (a 4-byte
    /// offset layout would not agree with the size pass): false, and nothing will be written, for
    /// any other target.
    BlobWriteTransfer() = default;
    /// A writer kept between blocks (a recorder's, once a frame) keeps its stack under `label`,
    /// not the thread's temporary allocator, so that the stack is not allocated again each time.
    explicit BlobWriteTransfer(MemLabelIdentifier label) : m_Frames(label) {}

    bool Init(dynamic_array<uint8_t>& output, uint32_t options, int32_t targetPlatform);
    /// Lays the blob out without writing a byte: the output size grows as in a write, so a first
    /// pass measures the block that a second, with the output reserved once, writes. Init turns
    /// it off.
    void SetMeasureOnly(bool measure) { m_MeasureOnly = measure; }
    /// Folds a pointee whose bytes repeat earlier output into a back-reference (off by default).
    void SetReduceCopy(bool reduce) { m_ReduceCopy = reduce; }
    /// The next WriteRoot also captures `plan` (see BlobCopyPlan.h): a write that swaps bytes,
    /// reduces copies or only measures gives none. Init turns it off.
    void CapturePlan(BlobCopyPlan* plan) { m_Plan = plan; }
    bool IsTarget64Bit() const { return m_WideOffsets; }
    /// The bytes written so far (the blob's size once the root is popped).
    uint64_t GetOutputSize() const { return m_OutputSize; }

    /// `root` as the block's first record at `alignment` (0: its own), with everything it reaches.
    template<class T>
    void WriteRoot(T& root, uint64_t alignment = 0)
    {
        if (!m_Valid)
            return;
        const BlobRecordLayout layout = BlobSizeTransfer::Measure(root);
        const uint64_t a = alignment != 0 ? alignment : layout.alignment;
        if (m_Plan != nullptr)
        {
            m_Plan->BeginCapture(&root);
            if (m_Swap || m_ReduceCopy || m_MeasureOnly)
                m_Plan->Refuse();
        }
        Push(BlobSizeTransfer::RoundUp(layout.size, a), &root, a);
        SerializeTraits<T>::Transfer(root, *this);
        Pop();
        if (m_Plan != nullptr)
        {
            m_Plan->EndCapture(*m_Output);
            m_Plan = nullptr;
        }
    }

    /// Starts a record or array of `size` bytes at the end of the output rounded up to `alignment`.
    void Push(uint64_t size, const void* source, uint64_t alignment);
    /// Ends the innermost record.
    void Pop();
    /// Writes one pointer field of the current record: the offset to where the pointee will start
    /// (0 without one), and what `out` (may be null) needs for a later ReduceCopy. `sourceField` is the
    /// source's pointer field and `count`, for an array, its element count: a captured plan checks
    /// both (a capture without `sourceField` gives no plan).
    void WriteOffsetPtr(bool hasPointee, BlobPointerRecord* out, uint64_t alignment, const void* sourceField = nullptr,
        size_t fieldSize = 0, const uint32_t* count = nullptr);
    /// Writes an array's count that is not a field of the source (0 for an empty array) as a value
    /// of the current record; the array's pointer field, written next, accounts for it in a plan.
    void WriteArrayCount(uint32_t count);
    /// With reduce-copy on: when the pointee just written repeats bytes written before it at a
    /// multiple of `step`, points its field back there and drops the copy.
    void ReduceCopy(const BlobPointerRecord& record, uint64_t step);
    /// Stores an offset at a byte position of the output, 8 or 4 bytes wide, reversed on swap.
    void WriteOffset(uint64_t position, int64_t value);

    /// A value of the record being written, or a record inline in it.
    template<class T>
    void Transfer(T& data, const char* /*name*/ = nullptr, uint32_t /*metaFlags*/ = 0)
    {
        if constexpr (std::is_arithmetic_v<T>)
            WriteScalar(&data, sizeof(T));
        else if constexpr (std::is_same_v<T, BlobFloat3> || std::is_same_v<T, BlobFloat4>)
            WriteLanes(&data.x, 4, 16);
        else if constexpr (std::is_same_v<T, Xform>)
        {
            // 48 bytes at 16: the three vectors already fall on 16.
            WriteLanes(&data.t.x, 4, 16);
            WriteLanes(&data.q.x, 4, 16);
            WriteLanes(&data.s.x, 4, 16);
        }
        else
        {
            const BlobRecordLayout layout = BlobSizeTransfer::Measure(data);
            AlignTo(layout.alignment);
            const uint64_t begin = Top().position;
            SerializeTraits<T>::Transfer(data, *this);
            // The record's slot ends at its rounded size, whatever its last field left.
            Top().position = begin + layout.size;
        }
    }
    /// The elements of an array just pushed (or a static vector inline), one after the other.
    template<class T>
    void WriteElements(T* elements, uint64_t count)
    {
        for (uint64_t i = 0; i < count; ++i)
            Transfer(elements[i]);
    }
    /// Moves the write position of the current record up to a multiple of `alignment`.
    void AlignTo(uint64_t alignment);
    void Align() {}
    void SetVersion(int32_t) {}

private:
    struct Frame
    {
        uint64_t start;
        uint64_t position;
        const void* source;
        uint64_t size;
    };

    Frame& Top() { return m_Frames.back(); }
    void WriteScalar(const void* value, size_t size, bool fromSource = true);
    /// `count` 4-byte lanes at `alignment`.
    void WriteLanes(const float* lanes, size_t count, uint64_t alignment);
    // A plan's copy of `size` source bytes at `value`, written at `position`: they must lie in the
    // source of the record being written, or the plan could not find them again.
    void CaptureCopy(const void* value, uint64_t position, size_t size);

    dynamic_array<uint8_t>* m_Output = nullptr;
    BlobCopyPlan* m_Plan = nullptr;
    dynamic_array<Frame> m_Frames{kMemTempAlloc};
    uint64_t m_OutputSize = 0;
    int32_t m_TargetPlatform = -2;
    bool m_Valid = false;
    bool m_ReduceCopy = false;
    bool m_WideOffsets = true;
    bool m_Swap = false;
    bool m_MeasureOnly = false;
};

template<class TransferFunction>
inline constexpr bool kIsBlobLayoutKind = requires { TransferFunction::kIsBlobLayoutKind; };

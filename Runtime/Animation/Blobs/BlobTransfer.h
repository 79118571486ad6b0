#pragma once
// The stored form of animation blobs, one field list for every transfer kind. A blob array is
// stored as a "vector" of its elements, its memory carved from the transfer's blob allocator when
// read (count 0 gives a null pointer); a static vector is stored as a "vector" whose count is its
// capacity, and a read of more stored elements keeps the first capacity ones and passes the rest
// by, within the stored data; a pointer to one record is stored as "OffsetPtr" with the record as
// "data", the record allocated when a read finds none (a write of a null pointer stores a default
// record and leaves the pointer null). The reading kinds check every
// stored count against the bytes left before anything is allocated. Blob records hold no object
// references, so the reference remap passes them by.
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Blobs/BlobArray.h"
#include "Runtime/Animation/Blobs/BlobWriteTransfer.h"
#include "Runtime/Animation/Blobs/Clip.h"
#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/Blobs/HumanPose.h"
#include "Runtime/Animation/Blobs/OffsetPtr.h"
#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Animation/Blobs/Xform.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Serialization/CacheIO/BlockCacheReader.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/SwapEndianBytes.h"
#include "Runtime/Serialization/TransferKind.h"
#include "Runtime/Serialization/TransferMetaFlags.h"

/// A blob array seen as a container: what the kinds' array transfer reads and writes. The count
/// may live apart from the pointer (a skeleton's two arrays share one).
template<typename T>
struct BlobArrayField
{
    using value_type = T;
    uint32_t* count;
    OffsetPtr<T>* pointer;
    BlobAllocator* allocator;
    /// The element count a read could get no block for (0: none refused).
    uint64_t refused = 0;

    size_t size() const { return pointer->IsNull() ? 0 : *count; }
    bool empty() const { return size() == 0; }
    T* data() { return pointer->Get(); }
    const T* data() const { return pointer->Get(); }
    T& operator[](size_t index) { return data()[index]; }
    T* begin() { return data(); }
    T* end() { return data() + size(); }
};

/// A static vector seen as a container of the stored count; elements past its capacity go to a
/// scratch array that is dropped afterwards.
template<typename T, uint32_t Capacity>
struct StaticVectorField
{
    using value_type = T;
    StaticVector<T, Capacity>* vector;
    size_t count = Capacity;
    dynamic_array<T> surplus{kMemTempAlloc};

    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    T* data() { return count <= Capacity ? vector->data() : surplus.data(); }
    const T* data() const { return count <= Capacity ? vector->data() : surplus.data(); }
    T& operator[](size_t index) { return data()[index]; }
    T* begin() { return data(); }
    T* end() { return data() + count; }
    /// Keeps the first capacity elements of a read that stored more.
    void Finish()
    {
        if (count > Capacity)
            for (uint32_t i = 0; i < Capacity; ++i)
                (*vector)[i] = surplus[i];
    }
};

template<typename T>
struct OffsetPtrField
{
    OffsetPtr<T>* pointer;
    BlobAllocator* allocator;

    static const char* GetTypeString() { return "OffsetPtr"; }
    static constexpr bool kTransferHoldsNoReferences = true;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if (pointer->IsNull())
        {
            // Described and written from a default record, the source left as it is; a read makes
            // one, since the stored form always holds a record.
            T* record = nullptr;
            if constexpr (TransferFunction::kIsReading)
            {
                void* memory = allocator != nullptr ? allocator->Allocate(sizeof(T), alignof(T) > 8 ? alignof(T) : 8) : nullptr;
                if (memory != nullptr)
                {
                    record = new (memory) T();
                    pointer->Set(record);
                }
            }
            T local{};
            transfer.Transfer(record != nullptr ? *record : local, "data");
            return;
        }
        transfer.Transfer(*pointer->Get(), "data");
    }
};

template<typename T>
struct SerializeTraits<BlobArrayField<T>>
{
    static const char* GetTypeString() { return "vector"; }
    template<class TransferFunction>
    static void Transfer(BlobArrayField<T>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
    }
    static void ResizeSTLStyleArray(BlobArrayField<T>& data, size_t count)
    {
        // The reader checked the count against the bytes left; a count past 32 bits cannot fit.
        *data.count = 0;
        data.pointer->Set(nullptr);
        if (count == 0)
            return;
        const size_t alignment = alignof(T) > 4 ? alignof(T) : 4;
        void* memory = data.allocator != nullptr && count <= UINT32_MAX ? data.allocator->Allocate(count * sizeof(T), alignment)
                                                                       : nullptr;
        if (memory == nullptr)
        {
            data.refused = count;
            return;
        }
        T* elements = static_cast<T*>(memory);
        for (size_t i = 0; i < count; ++i)
            new (&elements[i]) T();
        data.pointer->Set(elements);
        *data.count = static_cast<uint32_t>(count);
    }
};

template<typename T, uint32_t Capacity>
struct SerializeTraits<StaticVectorField<T, Capacity>>
{
    static const char* GetTypeString() { return "staticvector"; }
    template<class TransferFunction>
    static void Transfer(StaticVectorField<T, Capacity>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
        data.Finish();
    }
    static void ResizeSTLStyleArray(StaticVectorField<T, Capacity>& data, size_t count)
    {
        data.count = count;
        if (count > Capacity)
            data.surplus.resize_initialized(count);
    }
};

template<typename T>
inline constexpr bool kTransferMayHoldReferences<BlobArrayField<T>> = false;
template<typename T, uint32_t Capacity>
inline constexpr bool kTransferMayHoldReferences<StaticVectorField<T, Capacity>> = false;

/// Set for an `OffsetPtr<Record>` whose stored form is its record as "data", allocated by a read
/// (see OffsetPtrField): an array of them may take its records from one block.
template<typename T>
inline constexpr bool kStoredAsRecordPointer = false;

namespace BlobStoredRead
{
template<class TransferFunction>
concept BinaryRead = TransferFunction::kIsReading && requires { TransferFunction::kSwapsBytes; };

// Each names the data by the reader's source.
void ReportCountPastData(const BlockCacheReader& source, const char* field, uint64_t count);
void ReportRefusedBlock(const BlockCacheReader& source, const char* field, uint64_t count);

template<typename T>
struct PointerTarget;
template<typename T>
struct PointerTarget<OffsetPtr<T>>
{
    using type = T;
};

/// The binary read of a non-empty array whose stored count (`stored`, at the position, checked
/// against the bytes left) lies in the pinned block, done without the container path: elements
/// stored as their own bytes are copied from the block in one move, and the records behind an
/// array of record pointers come from one allocation. The array ends exactly as the container
/// path leaves it. False, with nothing read or kept, where that path must run instead (elements
/// of another kind, bytes past the block, an allocator that refuses).
template<class TransferFunction, typename T>
bool ReadArrayInBlock(TransferFunction& transfer, BlockCacheReader& cache, uint32_t stored, uint32_t& count,
    OffsetPtr<T>& pointer)
{
    BlobAllocator* allocator = transfer.GetBlobAllocator();
    if (allocator == nullptr)
        return false;
    if constexpr ((std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) || kTransferPlainWordSize<T> != 0)
    {
        const uint64_t bytes = uint64_t(stored) * sizeof(T);
        if (bytes > uint64_t(INT32_MAX) - 4)
            return false;
        const uint64_t at = cache.GetPosition();
        const uint8_t* source = cache.TryTakeInBlock(int32_t(4 + bytes));
        if (source == nullptr)
            return false;
        void* memory = allocator->Allocate(size_t(bytes), alignof(T) > 4 ? alignof(T) : 4);
        if (memory == nullptr)
        {
            cache.SetPosition(at);
            return false;
        }
        std::memcpy(memory, source + 4, size_t(bytes));
        pointer.Set(static_cast<T*>(memory));
        count = stored;
        cache.Align4();
        return true;
    }
    else if constexpr (kStoredAsRecordPointer<T>)
    {
        using Record = typename PointerTarget<T>::type;
        // Each record at the alignment the one-by-one path gives it.
        constexpr size_t kAlignment = alignof(Record) > 8 ? alignof(Record) : 8;
        constexpr size_t kStride = (sizeof(Record) + kAlignment - 1) & ~(kAlignment - 1);
        static_assert(alignof(T) <= kAlignment);
        // The pointers, then the records, in one allocation.
        const size_t slotBytes = (size_t(stored) * sizeof(T) + kAlignment - 1) & ~(kAlignment - 1);
        uint8_t* memory = static_cast<uint8_t*>(allocator->Allocate(slotBytes + size_t(stored) * kStride, kAlignment));
        if (memory == nullptr)
            return false;
        cache.Skip(4);
        T* elements = reinterpret_cast<T*>(memory);
        uint8_t* record = memory + slotBytes;
        for (uint32_t i = 0; i < stored; ++i, record += kStride)
            (new (&elements[i]) T())->Set(new (record) Record());
        pointer.Set(elements);
        count = stored;
        for (uint32_t i = 0; i < stored; ++i)
            transfer.Transfer(*elements[i].Get(), "data");
        cache.Align4();
        return true;
    }
    else
    {
        return false;
    }
}
} // namespace BlobStoredRead

namespace BlobStoredRead
{
/// TransferStoredBlobArray past an empty array's inline path.
template<class TransferFunction, typename T>
void TransferArray(TransferFunction& transfer, uint32_t& count, OffsetPtr<T>& pointer, const char* name)
{
    if constexpr (BlobStoredRead::BinaryRead<TransferFunction>)
    {
        // Most arrays of a controller are short or empty: the count is looked at where it lies,
        // and only one that straddles a block is read and stepped back over.
        BlockCacheReader& cache = transfer.GetCache();
        const uint64_t at = cache.GetPosition();
        if (!cache.IsOutOfRange() && at + 4 <= cache.GetRangeEnd())
        {
            int32_t stored = 0;
            if (cache.PeekInBlock(stored))
            {
                if (stored == 0)
                {
                    cache.Skip(4);
                    count = 0;
                    pointer.Set(nullptr);
                    return;
                }
                if constexpr (!TransferFunction::kSwapsBytes)
                {
                    const uint64_t left = cache.GetRangeEnd() - (at + 4);
                    if (stored > 0 && uint64_t(uint32_t(stored)) * kTransferMinimumBytes<T> <= left &&
                        BlobStoredRead::ReadArrayInBlock(transfer, cache, uint32_t(stored), count, pointer))
                        return;
                }
            }
            else
            {
                cache.Read(stored);
                cache.SetPosition(at);
            }
            if constexpr (TransferFunction::kSwapsBytes)
                SwapEndianBytes(stored);
            const uint64_t left = cache.GetRangeEnd() - (at + 4);
            if (stored < 0 || uint64_t(uint32_t(stored)) * kTransferMinimumBytes<T> > left)
                BlobStoredRead::ReportCountPastData(cache, name, uint64_t(uint32_t(stored)));
        }
    }
    size_t depth = 0;
    if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
        depth = transfer.GetArrayDepth();
    BlobArrayField<T> field{&count, &pointer, transfer.GetBlobAllocator()};
    transfer.Transfer(field, name);
    if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
    {
        // The reader refused the count itself, at the position its stored layout gave the field.
        int32_t refused = 0;
        if (transfer.TakeRefusedArrayCount(depth, refused))
            BlobStoredRead::ReportCountPastData(transfer.GetCache(), name, uint64_t(uint32_t(refused)));
    }
    if constexpr (TransferFunction::kIsReading)
    {
        if (field.refused != 0)
        {
            BlockCacheReader& cache = transfer.GetCache();
            BlobStoredRead::ReportRefusedBlock(cache, name, field.refused);
            if (!cache.IsOutOfRange())
                cache.SetPosition(cache.GetRangeEnd() + 1);
        }
    }
}
} // namespace BlobStoredRead

/// A blob array in a stored read or write. A binary read names a stored count that the bytes
/// left cannot hold before the reader refuses it; a count the allocator has no block for leaves
/// the array empty, is reported, and fails the read, since the elements it skipped leave the
/// stream out of step.
template<class TransferFunction, typename T>
[[gnu::always_inline]] inline void TransferStoredBlobArray(TransferFunction& transfer, uint32_t& count,
    OffsetPtr<T>& pointer, const char* name)
{
    if constexpr (BlobStoredRead::BinaryRead<TransferFunction>)
    {
        // An empty array is its count alone, and most arrays of a controller are empty: one whose
        // count lies in the pinned block (which ends at the range end) is passed over in line.
        BlockCacheReader& cache = transfer.GetCache();
        int32_t stored = 0;
        if (!cache.IsOutOfRange() && cache.PeekInBlock(stored) && stored == 0)
        {
            cache.TryTakeInBlock(4);
            count = 0;
            pointer.Set(nullptr);
            return;
        }
    }
    BlobStoredRead::TransferArray(transfer, count, pointer, name);
}

/// The layout of one element of type T in a contiguous blob (`element` is walked for records).
template<typename T>
BlobRecordLayout BlobElementLayout(const T& element)
{
    if constexpr (std::is_arithmetic_v<T>)
        return BlobRecordLayout{sizeof(T), sizeof(T)};
    else if constexpr (std::is_same_v<T, BlobFloat3> || std::is_same_v<T, BlobFloat4>)
        return BlobRecordLayout{16, 16};
    else if constexpr (std::is_same_v<T, Xform>)
        return BlobRecordLayout{48, 16};
    else
        return BlobSizeTransfer::Measure(element);
}

/// Transfers a blob array field, its memory from the transfer's blob allocator. The blob kinds
/// take the count as a field of its own, then the pointer, the elements appended (none, and a
/// null pointer, for count 0 whatever the pointer holds); count and pointer start at a multiple
/// of 8 together, as the array record lies in memory.
template<class TransferFunction, typename T>
void TransferBlobArray(TransferFunction& transfer, BlobArray<T>& array, const char* name)
{
    if constexpr (std::is_same_v<TransferFunction, BlobSizeTransfer>)
    {
        transfer.AlignTo(8);
        transfer.Transfer(array.m_Count);
        transfer.AddPointer();
    }
    else if constexpr (std::is_same_v<TransferFunction, BlobWriteTransfer>)
    {
        uint32_t count = array.m_Data.IsNull() ? 0 : array.m_Count;
        transfer.AlignTo(8);
        transfer.WriteArrayCount(count);
        const BlobRecordLayout element = count != 0 ? BlobElementLayout(array[0]) : BlobRecordLayout{};
        BlobPointerRecord record;
        transfer.WriteOffsetPtr(count != 0, &record, element.alignment, &array.m_Data, sizeof array.m_Data, &array.m_Count);
        if (count != 0)
        {
            transfer.Push(element.size * count, array.data(), element.alignment);
            transfer.WriteElements(array.data(), count);
            transfer.Pop();
        }
        transfer.ReduceCopy(record, element.alignment);
    }
    else
    {
        TransferStoredBlobArray(transfer, array.m_Count, array.m_Data, name);
    }
}

/// An array whose count field the record transfers itself (or shares with another array): the
/// blob kinds take only the pointer with the elements appended; the stored kinds a "vector" whose
/// size a read stores in `count`.
template<class TransferFunction, typename T>
void TransferCountedArray(TransferFunction& transfer, uint32_t& count, OffsetPtr<T>& pointer, const char* name)
{
    if constexpr (std::is_same_v<TransferFunction, BlobSizeTransfer>)
        transfer.AddPointer();
    else if constexpr (std::is_same_v<TransferFunction, BlobWriteTransfer>)
    {
        const uint32_t written = pointer.IsNull() ? 0 : count;
        const BlobRecordLayout element = written != 0 ? BlobElementLayout(pointer[0]) : BlobRecordLayout{};
        BlobPointerRecord record;
        transfer.WriteOffsetPtr(written != 0, &record, element.alignment, &pointer, sizeof pointer, &count);
        if (written != 0)
        {
            transfer.Push(element.size * written, pointer.Get(), element.alignment);
            transfer.WriteElements(pointer.Get(), written);
            transfer.Pop();
        }
        transfer.ReduceCopy(record, element.alignment);
    }
    else
    {
        TransferStoredBlobArray(transfer, count, pointer, name);
    }
}

/// The blob kinds take a static vector's elements inline, without a count; `storedCount`, when
/// given, receives the element count a read found stored.
template<class TransferFunction, typename T, uint32_t Capacity>
void TransferStaticVector(TransferFunction& transfer, StaticVector<T, Capacity>& vector, const char* name,
    size_t* storedCount = nullptr)
{
    if constexpr (std::is_same_v<TransferFunction, BlobSizeTransfer>)
        transfer.AddElements(BlobElementLayout(vector[0]), Capacity);
    else if constexpr (std::is_same_v<TransferFunction, BlobWriteTransfer>)
        transfer.WriteElements(vector.data(), Capacity);
    else
    {
        // The count a read found stored (the capacity when the field is absent or written).
        StaticVectorField<T, Capacity> field{&vector};
        transfer.Transfer(field, name);
        if (storedCount != nullptr)
            *storedCount = field.count;
    }
}

/// The blob kinds take a pointer as its offset with the record appended; a null pointer is 0.
template<class TransferFunction, typename T>
void TransferOffsetPtr(TransferFunction& transfer, OffsetPtr<T>& pointer, const char* name)
{
    if constexpr (std::is_same_v<TransferFunction, BlobSizeTransfer>)
        transfer.AddPointer();
    else if constexpr (std::is_same_v<TransferFunction, BlobWriteTransfer>)
    {
        T* target = pointer.Get();
        const BlobRecordLayout layout = target != nullptr ? BlobSizeTransfer::Measure(*target) : BlobRecordLayout{};
        BlobPointerRecord record;
        transfer.WriteOffsetPtr(target != nullptr, &record, layout.alignment, &pointer, sizeof pointer);
        if (target != nullptr)
        {
            transfer.Push(layout.size, target, layout.alignment);
            SerializeTraits<T>::Transfer(*target, transfer);
            transfer.Pop();
        }
        transfer.ReduceCopy(record, layout.alignment);
    }
    else
    {
        OffsetPtrField<T> field{&pointer, transfer.GetBlobAllocator()};
        transfer.Transfer(field, name);
    }
}

// The records.

template<>
struct SerializeTraits<BlobFloat3>
{
    static const char* GetTypeString() { return "float3"; }
    template<class TransferFunction>
    static void Transfer(BlobFloat3& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
    }
};

template<>
struct SerializeTraits<BlobFloat4>
{
    static const char* GetTypeString() { return "float4"; }
    template<class TransferFunction>
    static void Transfer(BlobFloat4& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};

template<>
struct SerializeTraits<Xform>
{
    static const char* GetTypeString() { return "xform"; }
    template<class TransferFunction>
    static void Transfer(Xform& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.t, "t", kTransferMetaVectorValue);
        transfer.Transfer(data.q, "q", kTransferMetaVectorValue);
        transfer.Transfer(data.s, "s", kTransferMetaVectorValue);
    }
};

template<>
struct SerializeTraits<HumanGoal>
{
    static const char* GetTypeString() { return "HumanGoal"; }
    template<class TransferFunction>
    static void Transfer(HumanGoal& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_X, "m_X");
        transfer.Transfer(data.m_WeightT, "m_WeightT");
        transfer.Transfer(data.m_WeightR, "m_WeightR");
        transfer.Transfer(data.m_HintT, "m_HintT", kTransferMetaVectorValue);
        transfer.Transfer(data.m_HintWeightT, "m_HintWeightT");
    }
};

template<>
struct SerializeTraits<HandPose>
{
    static const char* GetTypeString() { return "HandPose"; }
    template<class TransferFunction>
    static void Transfer(HandPose& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_GrabX, "m_GrabX");
        TransferStaticVector(transfer, data.m_DoFArray, "m_DoFArray");
        transfer.Transfer(data.m_Override, "m_Override");
        transfer.Transfer(data.m_CloseOpen, "m_CloseOpen");
        transfer.Transfer(data.m_InOut, "m_InOut");
        transfer.Transfer(data.m_Grab, "m_Grab");
    }
};

template<>
struct SerializeTraits<HumanPose>
{
    static const char* GetTypeString() { return "HumanPose"; }
    template<class TransferFunction>
    static void Transfer(HumanPose& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_RootX, "m_RootX");
        transfer.Transfer(data.m_LookAtPosition, "m_LookAtPosition", kTransferMetaVectorValue);
        transfer.Transfer(data.m_LookAtWeight, "m_LookAtWeight", kTransferMetaVectorValue);
        TransferStaticVector(transfer, data.m_GoalArray, "m_GoalArray");
        transfer.Transfer(data.m_LeftHandPose, "m_LeftHandPose");
        transfer.Transfer(data.m_RightHandPose, "m_RightHandPose");
        TransferStaticVector(transfer, data.m_DoFArray, "m_DoFArray");
        TransferStaticVector(transfer, data.m_TDoFArray, "m_TDoFArray");
    }
};

template<>
struct SerializeTraits<ValueConstant>
{
    static const char* GetTypeString() { return "ValueConstant"; }
    template<class TransferFunction>
    static void Transfer(ValueConstant& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_ID, "m_ID");
        transfer.Transfer(data.m_Type, "m_Type");
        transfer.Transfer(data.m_Index, "m_Index");
    }
};

template<>
struct SerializeTraits<ValueArrayConstant>
{
    static const char* GetTypeString() { return "ValueArrayConstant"; }
    template<class TransferFunction>
    static void Transfer(ValueArrayConstant& data, TransferFunction& transfer)
    {
        TransferBlobArray(transfer, data.m_ValueArray, "m_ValueArray");
    }
};

template<>
struct SerializeTraits<StreamedClip>
{
    static const char* GetTypeString() { return "StreamedClip"; }
    template<class TransferFunction>
    static void Transfer(StreamedClip& data, TransferFunction& transfer)
    {
        TransferBlobArray(transfer, data.data, "data");
        transfer.Transfer(data.curveCount, "curveCount");
    }
};

template<>
struct SerializeTraits<DenseClip>
{
    static const char* GetTypeString() { return "DenseClip"; }
    template<class TransferFunction>
    static void Transfer(DenseClip& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_FrameCount, "m_FrameCount");
        transfer.Transfer(data.m_CurveCount, "m_CurveCount");
        transfer.Transfer(data.m_SampleRate, "m_SampleRate");
        transfer.Transfer(data.m_BeginTime, "m_BeginTime");
        TransferBlobArray(transfer, data.m_SampleArray, "m_SampleArray");
    }
};

template<>
struct SerializeTraits<ConstantClip>
{
    static const char* GetTypeString() { return "ConstantClip"; }
    template<class TransferFunction>
    static void Transfer(ConstantClip& data, TransferFunction& transfer)
    {
        TransferBlobArray(transfer, data.data, "data");
    }
};

template<>
struct SerializeTraits<Clip>
{
    static const char* GetTypeString() { return "Clip"; }
    template<class TransferFunction>
    static void Transfer(Clip& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_StreamedClip, "m_StreamedClip");
        transfer.Transfer(data.m_DenseClip, "m_DenseClip");
        transfer.Transfer(data.m_ConstantClip, "m_ConstantClip");
        TransferOffsetPtr(transfer, data.m_Binding, "m_Binding");
    }
};

template<>
struct SerializeTraits<ValueDelta>
{
    static const char* GetTypeString() { return "ValueDelta"; }
    template<class TransferFunction>
    static void Transfer(ValueDelta& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Start, "m_Start");
        transfer.Transfer(data.m_Stop, "m_Stop");
    }
};

template<>
struct SerializeTraits<SkeletonNode>
{
    static const char* GetTypeString() { return "Node"; }
    template<class TransferFunction>
    static void Transfer(SkeletonNode& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_ParentId, "m_ParentId");
        transfer.Transfer(data.m_AxesId, "m_AxesId");
    }
};

template<>
struct SerializeTraits<SkeletonLimit>
{
    static const char* GetTypeString() { return "Limit"; }
    template<class TransferFunction>
    static void Transfer(SkeletonLimit& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Min, "m_Min", kTransferMetaVectorValue);
        transfer.Transfer(data.m_Max, "m_Max", kTransferMetaVectorValue);
    }
};

template<>
struct SerializeTraits<SkeletonAxes>
{
    static const char* GetTypeString() { return "Axes"; }
    template<class TransferFunction>
    static void Transfer(SkeletonAxes& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_PreQ, "m_PreQ", kTransferMetaVectorValue);
        transfer.Transfer(data.m_PostQ, "m_PostQ", kTransferMetaVectorValue);
        transfer.Transfer(data.m_Sgn, "m_Sgn", kTransferMetaVectorValue);
        transfer.Transfer(data.m_Limit, "m_Limit");
        transfer.Transfer(data.m_Length, "m_Length");
        transfer.Transfer(data.m_Type, "m_Type");
    }
};

/// The node and ID arrays share m_Count: the blob kinds write it once before both pointers; the
/// stored kinds carry one "vector" each, and a read keeps the smaller of the two stored sizes so
/// that both arrays hold m_Count entries.
template<>
struct SerializeTraits<Skeleton>
{
    static const char* GetTypeString() { return "Skeleton"; }
    template<class TransferFunction>
    static void Transfer(Skeleton& data, TransferFunction& transfer)
    {
        if constexpr (kIsBlobLayoutKind<TransferFunction>)
        {
            transfer.Transfer(data.m_Count, "m_Count");
            TransferCountedArray(transfer, data.m_Count, data.m_Node, "m_Node");
            TransferCountedArray(transfer, data.m_Count, data.m_ID, "m_ID");
            transfer.Transfer(data.m_AxesCount, "m_AxesCount");
            TransferCountedArray(transfer, data.m_AxesCount, data.m_AxesArray, "m_AxesArray");
        }
        else
        {
            uint32_t nodes = data.m_Count;
            uint32_t ids = data.m_Count;
            TransferCountedArray(transfer, nodes, data.m_Node, "m_Node");
            TransferCountedArray(transfer, ids, data.m_ID, "m_ID");
            if constexpr (TransferFunction::kIsReading)
                data.m_Count = nodes < ids ? nodes : ids;
            TransferCountedArray(transfer, data.m_AxesCount, data.m_AxesArray, "m_AxesArray");
        }
    }
};

template<>
struct SerializeTraits<SkeletonPose>
{
    static const char* GetTypeString() { return "SkeletonPose"; }
    template<class TransferFunction>
    static void Transfer(SkeletonPose& data, TransferFunction& transfer)
    {
        TransferBlobArray(transfer, data.m_X, "m_X");
    }
};

/// The stored version of the muscle clip. Version 1 had no loop-time flag of its own (the
/// loop-blend flag stood for both); version 2 lacked three curve slots at 48 to 50.
constexpr int32_t kClipMuscleConstantVersion = 3;

template<>
struct SerializeTraits<ClipMuscleConstant>
{
    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    template<class TransferFunction>
    static void Transfer(ClipMuscleConstant& data, TransferFunction& transfer)
    {
        constexpr bool kTypeChecked = TransferFunction::kKind == TransferKind::TypeCheckedRead;
        transfer.SetVersion(kClipMuscleConstantVersion);
        transfer.Transfer(data.m_DeltaPose, "m_DeltaPose");
        transfer.Transfer(data.m_StartX, "m_StartX");
        transfer.Transfer(data.m_StopX, "m_StopX");
        transfer.Transfer(data.m_LeftFootStartX, "m_LeftFootStartX");
        transfer.Transfer(data.m_RightFootStartX, "m_RightFootStartX");
        transfer.Transfer(data.m_AverageSpeed, "m_AverageSpeed", kTransferMetaVectorValue);
        TransferOffsetPtr(transfer, data.m_Clip, "m_Clip");
        transfer.Transfer(data.m_StartTime, "m_StartTime");
        transfer.Transfer(data.m_StopTime, "m_StopTime");
        transfer.Transfer(data.m_OrientationOffsetY, "m_OrientationOffsetY");
        transfer.Transfer(data.m_Level, "m_Level");
        transfer.Transfer(data.m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(data.m_AverageAngularSpeed, "m_AverageAngularSpeed");
        TransferStaticVector(transfer, data.m_IndexArray, "m_IndexArray");
        TransferBlobArray(transfer, data.m_ValueArrayDelta, "m_ValueArrayDelta");
        TransferBlobArray(transfer, data.m_ValueArrayReferencePose, "m_ValueArrayReferencePose");
        transfer.Transfer(data.m_Mirror, "m_Mirror");
        transfer.Transfer(data.m_LoopTime, "m_LoopTime");
        transfer.Transfer(data.m_LoopBlend, "m_LoopBlend");
        if constexpr (kTypeChecked)
        {
            if (transfer.IsVersionAtMost(1))
                data.m_LoopTime = data.m_LoopBlend;
        }
        transfer.Transfer(data.m_LoopBlendOrientation, "m_LoopBlendOrientation");
        transfer.Transfer(data.m_LoopBlendPositionY, "m_LoopBlendPositionY");
        transfer.Transfer(data.m_LoopBlendPositionXZ, "m_LoopBlendPositionXZ");
        transfer.Transfer(data.m_StartAtOrigin, "m_StartAtOrigin");
        transfer.Transfer(data.m_KeepOriginalOrientation, "m_KeepOriginalOrientation");
        transfer.Transfer(data.m_KeepOriginalPositionY, "m_KeepOriginalPositionY");
        transfer.Transfer(data.m_KeepOriginalPositionXZ, "m_KeepOriginalPositionXZ");
        transfer.Transfer(data.m_HeightFromFeet, "m_HeightFromFeet");
        transfer.Align();
        if constexpr (kTypeChecked)
        {
            if (transfer.IsVersionAtMost(2))
            {
                // Slots 48 to 157 move up to 51 to 160, from the top down; 48 to 50 keep theirs.
                for (uint32_t slot = 160; slot >= 51; --slot)
                    data.m_IndexArray[slot] = data.m_IndexArray[slot - 3];
            }
        }
    }
};

#define QUELT_BLOB_RECORD_HOLDS_NO_REFERENCES(Type) \
    template<> \
    inline constexpr bool kTransferMayHoldReferences<Type> = false;
QUELT_BLOB_RECORD_HOLDS_NO_REFERENCES(BlobFloat3)
QUELT_BLOB_RECORD_HOLDS_NO_REFERENCES(BlobFloat4)
QUELT_BLOB_RECORD_HOLDS_NO_REFERENCES(Xform)
QUELT_BLOB_RECORD_HOLDS_NO_REFERENCES(HumanGoal)
QUELT_BLOB_RECORD_HOLDS_NO_REFERENCES(HandPose)
QUELT_BLOB_RECORD_HOLDS_NO_REFERENCES(HumanPose)
QUELT_BLOB_RECORD_HOLDS_NO_REFERENCES(ValueConstant)
QUELT_BLOB_RECORD_HOLDS_NO_REFERENCES(ValueArrayConstant)
QUELT_BLOB_RECORD_HOLDS_NO_REFERENCES(StreamedClip)
QUELT_BLOB_RECORD_HOLDS_NO_REFERENCES(DenseClip)
QUELT_BLOB_RECORD_HOLDS_NO_REFERENCES(ConstantClip)
QUELT_BLOB_RECORD_HOLDS_NO_REFERENCES(Clip)
QUELT_BLOB_RECORD_HOLDS_NO_REFERENCES(ValueDelta)
QUELT_BLOB_RECORD_HOLDS_NO_REFERENCES(ClipMuscleConstant)
QUELT_BLOB_RECORD_HOLDS_NO_REFERENCES(SkeletonPose)
QUELT_BLOB_RECORD_HOLDS_NO_REFERENCES(SkeletonNode)
QUELT_BLOB_RECORD_HOLDS_NO_REFERENCES(SkeletonLimit)
QUELT_BLOB_RECORD_HOLDS_NO_REFERENCES(SkeletonAxes)
QUELT_BLOB_RECORD_HOLDS_NO_REFERENCES(Skeleton)
#undef QUELT_BLOB_RECORD_HOLDS_NO_REFERENCES

// The least stored sizes, which bound the element counts a read accepts.
template<>
inline constexpr size_t kTransferMinimumBytes<BlobFloat3> = 12;
template<>
inline constexpr size_t kTransferMinimumBytes<HumanGoal> = 64;
template<>
inline constexpr size_t kTransferMinimumBytes<ValueConstant> = 12;
template<>
inline constexpr size_t kTransferMinimumBytes<ValueDelta> = 8;
template<>
inline constexpr size_t kTransferMinimumBytes<SkeletonNode> = 8;
template<>
inline constexpr size_t kTransferMinimumBytes<SkeletonAxes> = 76;
template<>
inline constexpr size_t kTransferMinimumBytes<Xform> = 40;

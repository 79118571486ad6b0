#pragma once
// The whole mutable state of a running controller: one state machine memory per state machine,
// the layer weights, the parameter values, the first-evaluation stage and the playback flag. A
// blob like the constants: the blob writer copies it (controller copies, recorder frames). In
// serialized files the arrays are vectors (a state machine memory's motion set count is its
// auto-weight vector's size); a read builds every array and record from the transfer's blob
// allocator, and DestroyStoredControllerMemory frees what it built.
#include <cstdint>
#include <type_traits>

#include "Runtime/Animation/Blobs/BlobTransfer.h"
#include "Runtime/Animation/Blobs/BlobWriteTransfer.h"
#include "Runtime/Animation/StateMachine/StateMachineRecords.h"
#include "Runtime/Animation/Values/ValueArrayTransfer.h"

class BlobAllocator;
struct ControllerConstant;

struct ControllerMemory
{
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineMemory>> m_StateMachineMemory;
    uint32_t m_LayerCount = 0;
    OffsetPtr<float> m_LayerWeights;
    OffsetPtr<ValueArray> m_Values;
    /// 0 before the first evaluation with a time step, 1 during it, 2 after.
    int32_t m_FirstEval = 0;
    bool m_InPlayback = false;

    StateMachineMemory* GetStateMachineMemory(uint32_t index) const { return m_StateMachineMemory.Get()[index].Get(); }
};
static_assert(sizeof(ControllerMemory) == 48, "the controller memory is 48 bytes");

/// Layer weights from the layers' default weights, values from the defaults, one state machine
/// memory per state machine at its default state.
ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, BlobAllocator& allocator);
void DestroyControllerMemory(ControllerMemory* memory, BlobAllocator& allocator);

/// Advances a blob size pass over the memory record's fields.
void ControllerMemorySizePass(ControllerMemory& memory, BlobSizeTransfer& size);
/// The blob writer's copy of `memory` as one block (target −2, used in place); empty when the
/// writer refuses.
void WriteControllerMemoryBlob(ControllerMemory& memory, dynamic_array<uint8_t>& block);
/// Frees the arrays and records a stored read built into `memory`, each its own block, leaving the
/// record empty (the record itself is the caller's).
void DestroyStoredControllerMemory(ControllerMemory& memory, BlobAllocator& allocator);

/// Reports "Animator controller data is truncated: field NAME holds COUNT elements".
void ReportTruncatedControllerData(const char* field, uint64_t count);

/// A vector of the memory's stored form. A binary read refuses a stored count that the bytes left
/// cannot hold (computed in 64 bits, before anything is allocated): it is reported and the read
/// fails, since the stream is out of step from there.
template<class TransferFunction, typename T>
void TransferControllerMemoryArray(TransferFunction& transfer, uint32_t& count, OffsetPtr<T>& pointer, const char* name)
{
    if constexpr (BlobStoredRead::BinaryRead<TransferFunction>)
    {
        BlockCacheReader& cache = transfer.GetCache();
        const uint64_t at = cache.GetPosition();
        if (!cache.IsOutOfRange() && at + 4 <= cache.GetRangeEnd())
        {
            int32_t stored = 0;
            cache.Read(stored);
            if constexpr (TransferFunction::kSwapsBytes)
                SwapEndianBytes(stored);
            cache.SetPosition(at);
            const uint64_t left = cache.GetRangeEnd() - (at + 4);
            if (stored < 0 || uint64_t(uint32_t(stored)) * kTransferMinimumBytes<T> > left)
            {
                ReportTruncatedControllerData(name, uint64_t(uint32_t(stored)));
                cache.SetPosition(cache.GetRangeEnd() + 1);
                return;
            }
        }
    }
    TransferCountedArray(transfer, count, pointer, name);
}

template<>
struct SerializeTraits<StateMachineMemory>
{
    static const char* GetTypeString() { return "StateMachineMemory"; }
    template<class TransferFunction>
    static void Transfer(StateMachineMemory& data, TransferFunction& transfer)
    {
        // The blob walk keeps the count as a field; the stored form has it as the vector's size.
        if constexpr (kIsBlobLayoutKind<TransferFunction>)
            transfer.Transfer(data.m_MotionSetCount);
        TransferControllerMemoryArray(transfer, data.m_MotionSetCount, data.m_MotionSetAutoWeightArray, "m_MotionSetAutoWeightArray");
        transfer.Transfer(data.m_CurrentStateIndex, "m_CurrentStateIndex");
        transfer.Transfer(data.m_NextStateIndex, "m_NextStateIndex");
        transfer.Transfer(data.m_ExitStateIndex, "m_ExitStateIndex");
        transfer.Transfer(data.m_InterruptedStateIndex, "m_InterruptedStateIndex");
        transfer.Transfer(data.m_TransitionIndex, "m_TransitionIndex");
        transfer.Transfer(data.m_TransitionSourceStateIndex, "m_TransitionSourceStateIndex");
        transfer.Transfer(data.m_TransitionType, "m_TransitionType");
        transfer.Transfer(data.m_CurrentStatePreviousTime, "m_CurrentStatePreviousTime");
        transfer.Transfer(data.m_NextStatePreviousTime, "m_NextStatePreviousTime");
        transfer.Transfer(data.m_InterruptedStatePreviousTime, "m_InterruptedStatePreviousTime");
        transfer.Transfer(data.m_ExitStatePreviousTime, "m_ExitStatePreviousTime");
        transfer.Transfer(data.m_CurrentStateDuration, "m_CurrentStateDuration");
        transfer.Transfer(data.m_NextStateDuration, "m_NextStateDuration");
        transfer.Transfer(data.m_NextStateBaseDuration, "m_NextStateBaseDuration");
        transfer.Transfer(data.m_ExitStateDuration, "m_ExitStateDuration");
        transfer.Transfer(data.m_InterruptedStateDuration, "m_InterruptedStateDuration");
        transfer.Transfer(data.m_CurrentStateSpeedModifier, "m_CurrentStateSpeedModifier");
        transfer.Transfer(data.m_NextStateSpeedModifier, "m_NextStateSpeedModifier");
        transfer.Transfer(data.m_ExitStateSpeedModifier, "m_ExitStateSpeedModifier");
        transfer.Transfer(data.m_InterruptedStateSpeedModifier, "m_InterruptedStateSpeedModifier");
        transfer.Transfer(data.m_TransitionStartTime, "m_TransitionStartTime");
        transfer.Transfer(data.m_TransitionTime, "m_TransitionTime");
        transfer.Transfer(data.m_TransitionDuration, "m_TransitionDuration");
        transfer.Transfer(data.m_TransitionOffset, "m_TransitionOffset");
        transfer.Transfer(data.m_InInterruptedTransition, "m_InInterruptedTransition");
        transfer.Transfer(data.m_InTransition, "m_InTransition");
        transfer.Transfer(data.m_InDynamicTransition, "m_InDynamicTransition");
        transfer.Transfer(data.m_ActiveGotoState, "m_ActiveGotoState");
        transfer.Transfer(data.m_FixedTransition, "m_FixedTransition");
        transfer.Transfer(data.m_CleanAfterTransition, "m_CleanAfterTransition");
        transfer.Transfer(data.m_ResetPlayableGraph, "m_ResetPlayableGraph");
        transfer.Align();
    }
};

// One element of the memory's pointer array: the pointer with its memory appended.
template<>
struct SerializeTraits<OffsetPtr<StateMachineMemory>>
{
    static const char* GetTypeString() { return "OffsetPtr"; }
    template<class TransferFunction>
    static void Transfer(OffsetPtr<StateMachineMemory>& data, TransferFunction& transfer)
    {
        if constexpr (kIsBlobLayoutKind<TransferFunction>)
            TransferOffsetPtr(transfer, data, "data");
        else
        {
            // The element is the pointer itself: its record is the element's "data".
            OffsetPtrField<StateMachineMemory> field{&data, transfer.GetBlobAllocator()};
            field.Transfer(transfer);
        }
    }
};

template<>
struct SerializeTraits<ControllerMemory>
{
    static const char* GetTypeString() { return "ControllerMemory"; }
    template<class TransferFunction>
    static void Transfer(ControllerMemory& data, TransferFunction& transfer)
    {
        if constexpr (kIsBlobLayoutKind<TransferFunction>)
            transfer.Transfer(data.m_StateMachineCount);
        TransferControllerMemoryArray(transfer, data.m_StateMachineCount, data.m_StateMachineMemory, "m_StateMachineMemory");
        if constexpr (kIsBlobLayoutKind<TransferFunction>)
            transfer.Transfer(data.m_LayerCount);
        TransferControllerMemoryArray(transfer, data.m_LayerCount, data.m_LayerWeights, "m_LayerWeights");
        TransferOffsetPtr(transfer, data.m_Values, "m_Values");
        transfer.Transfer(data.m_FirstEval, "m_FirstEval");
        transfer.Transfer(data.m_InPlayback, "m_InPlayback");
        if constexpr (!kIsBlobLayoutKind<TransferFunction>)
            transfer.Align();
    }
};
template<>
inline constexpr bool kTransferMayHoldReferences<ControllerMemory> = false;
template<>
inline constexpr bool kTransferMayHoldReferences<StateMachineMemory> = false;

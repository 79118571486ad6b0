#pragma once
// The whole mutable state of a running controller: one state machine memory per state machine,
// the layer weights, the parameter values, the first-evaluation stage and the playback flag. A
// blob like the constants: the blob writer copies it (controller copies, recorder frames).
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
    uint8_t m_InPlayback = 0;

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

template<>
struct SerializeTraits<StateMachineMemory>
{
    static const char* GetTypeString() { return "StateMachineMemory"; }
    template<class TransferFunction>
    static void Transfer(StateMachineMemory& data, TransferFunction& transfer)
    {
        static_assert(kIsBlobLayoutKind<TransferFunction>, "only the blob walk of the state machine memory is built");
        transfer.Transfer(data.m_MotionSetCount);
        TransferCountedArray(transfer, data.m_MotionSetCount, data.m_MotionSetAutoWeightArray, "m_MotionSetAutoWeightArray");
        transfer.Transfer(data.m_CurrentStateIndex);
        transfer.Transfer(data.m_NextStateIndex);
        transfer.Transfer(data.m_ExitStateIndex);
        transfer.Transfer(data.m_InterruptedStateIndex);
        transfer.Transfer(data.m_TransitionIndex);
        transfer.Transfer(data.m_TransitionSourceStateIndex);
        transfer.Transfer(data.m_TransitionType);
        float* floats[] = {&data.m_CurrentStatePreviousTime, &data.m_NextStatePreviousTime, &data.m_InterruptedStatePreviousTime,
            &data.m_ExitStatePreviousTime, &data.m_CurrentStateDuration, &data.m_NextStateDuration, &data.m_NextStateBaseDuration,
            &data.m_ExitStateDuration, &data.m_InterruptedStateDuration, &data.m_CurrentStateSpeedModifier,
            &data.m_NextStateSpeedModifier, &data.m_ExitStateSpeedModifier, &data.m_InterruptedStateSpeedModifier,
            &data.m_TransitionStartTime, &data.m_TransitionTime, &data.m_TransitionDuration, &data.m_TransitionOffset};
        for (float* value : floats)
            transfer.Transfer(*value);
        bool* flags[] = {&data.m_InInterruptedTransition, &data.m_InTransition, &data.m_InDynamicTransition,
            &data.m_ActiveGotoState, &data.m_FixedTransition, &data.m_CleanAfterTransition, &data.m_ResetPlayableGraph};
        for (bool* flag : flags)
            transfer.Transfer(*flag);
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
        TransferOffsetPtr(transfer, data, "data");
    }
};

template<>
struct SerializeTraits<ControllerMemory>
{
    static const char* GetTypeString() { return "ControllerMemory"; }
    template<class TransferFunction>
    static void Transfer(ControllerMemory& data, TransferFunction& transfer)
    {
        static_assert(kIsBlobLayoutKind<TransferFunction>, "only the blob walk of the controller memory is built");
        transfer.Transfer(data.m_StateMachineCount);
        TransferCountedArray(transfer, data.m_StateMachineCount, data.m_StateMachineMemory, "m_StateMachineMemory");
        transfer.Transfer(data.m_LayerCount);
        TransferCountedArray(transfer, data.m_LayerCount, data.m_LayerWeights, "m_LayerWeights");
        TransferOffsetPtr(transfer, data.m_Values, "m_Values");
        transfer.Transfer(data.m_FirstEval);
        transfer.Transfer(data.m_InPlayback);
    }
};
template<>
inline constexpr bool kTransferMayHoldReferences<ControllerMemory> = false;
template<>
inline constexpr bool kTransferMayHoldReferences<StateMachineMemory> = false;

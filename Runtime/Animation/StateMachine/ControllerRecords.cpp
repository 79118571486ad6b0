/*
 * Builds and frees the blocks behind a running controller: the constant with its layer records,
 * the mutable memory, the evaluation workspace and the requests. The makers share one pattern:
 * take a zeroed block, construct the record in place, then attach arrays sized from the constant,
 * which therefore has to be complete first. The constant only points at records that others own,
 * while the memory and the workspace own their per-state-machine parts and take them down with
 * them. Memory that came from a stored read has its own teardown, because its pieces were
 * allocated separately.
 */
#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/StateMachine/ControllerConstant.h"
#include "Runtime/Animation/StateMachine/ControllerMemory.h"
#include "Runtime/Animation/StateMachine/ControllerWorkspace.h"
#include "Runtime/Animation/StateMachine/StateMachineBuilders.h"
#include "Runtime/Animation/StateMachine/StateMachineConstant.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

namespace
{
// Size 0 and a refused allocation both come back as null, so callers test one pointer and leave
// the matching count untouched. The zero fill matters for pointer arrays: slots that are not
// filled yet can be walked as empty.
void* AllocateZeroedBlock(BlobAllocator& allocator, size_t size, size_t alignment)
{
    if (size == 0)
        return nullptr;
    void* memory = allocator.Allocate(size, alignment);
    if (memory != nullptr)
        std::memset(memory, 0, size);
    return memory;
}

template<typename T>
OffsetPtr<T>* AllocatePointerSlots(BlobAllocator& allocator, uint32_t count)
{
    return static_cast<OffsetPtr<T>*>(AllocateZeroedBlock(allocator, sizeof(OffsetPtr<T>) * count, 8));
}

// Triggers live among the bools and their indices run over both kinds, so they are counted
// together: a layout of two bools, one trigger and a float gives 2 + 1 = 3. A null layout gives 0.
uint32_t CountBoolParameters(const ValueArrayConstant* values)
{
    uint32_t count = 0;
    if (values != nullptr)
        for (const ValueConstant& value : values->m_ValueArray)
            count += value.m_Type == kValueTypeBool || value.m_Type == kValueTypeTrigger ? 1 : 0;
    return count;
}
}

void RegisterControllerConstantRenames()
{
    RegisterFieldRename("ControllerConstant", "m_HumanLayerCount", "m_LayerCount");
    RegisterFieldRename("ControllerConstant", "m_HumanLayerArray", "m_LayerArray");
}

// Links the given records instead of copying them, so layers, state machines, values and defaults
// have to outlive the constant. The caller's pointer arrays are only read during the call.
ControllerConstant* CreateControllerConstant(uint32_t layerCount, LayerConstant* const* layers, uint32_t stateMachineCount,
    StateMachineConstant* const* stateMachines, ValueArrayConstant* values, ValueArray* defaultValues, BlobAllocator& allocator)
{
    void* memory = AllocateZeroedBlock(allocator, sizeof(ControllerConstant), 8);
    if (memory == nullptr)
        return nullptr;
    ControllerConstant* constant = new (memory) ControllerConstant();
    if (OffsetPtr<LayerConstant>* slots = AllocatePointerSlots<LayerConstant>(allocator, layerCount))
    {
        for (uint32_t i = 0; i < layerCount; ++i)
            slots[i].Set(layers[i]);
        constant->m_LayerArray.Set(slots);
        // The count is raised only once the slots exist. With no layers, or after a failed
        // allocation, it stays 0 beside a null array, and loops over the layers do nothing.
        constant->m_LayerCount = layerCount;
    }
    if (OffsetPtr<StateMachineConstant>* slots = AllocatePointerSlots<StateMachineConstant>(allocator, stateMachineCount))
    {
        for (uint32_t i = 0; i < stateMachineCount; ++i)
            slots[i].Set(stateMachines[i]);
        constant->m_StateMachineArray.Set(slots);
        constant->m_StateMachineCount = stateMachineCount;
    }
    constant->m_Values.Set(values);
    constant->m_DefaultValues.Set(defaultValues);
    return constant;
}

// Frees just what CreateControllerConstant allocated: the two slot arrays and the record. The
// record goes last because the array pointers are read from it.
void DestroyControllerConstant(ControllerConstant* constant, BlobAllocator& allocator)
{
    if (constant == nullptr)
        return;
    if (!constant->m_LayerArray.IsNull())
        allocator.Deallocate(constant->m_LayerArray.Get());
    if (!constant->m_StateMachineArray.IsNull())
        allocator.Deallocate(constant->m_StateMachineArray.Get());
    allocator.Deallocate(constant);
}

LayerConstant* CreateLayerConstant(uint32_t stateMachineIndex, uint32_t motionSetIndex, BlobAllocator& allocator)
{
    void* memory = AllocateZeroedBlock(allocator, sizeof(LayerConstant), 8);
    if (memory == nullptr)
        return nullptr;
    // The constructor supplies the defaults: m_IKPass starts at 1, the other numeric fields at 0.
    LayerConstant* layer = new (memory) LayerConstant();
    layer->m_StateMachineIndex = stateMachineIndex;
    layer->m_StateMachineMotionSetIndex = motionSetIndex;
    return layer;
}

void DestroyLayerConstant(LayerConstant* layer, BlobAllocator& allocator)
{
    if (layer != nullptr)
        allocator.Deallocate(layer);
}

// Each part is attached on its own, so null means that the record itself could not be allocated; a
// part that could not be made is left null or empty in the returned memory.
ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, BlobAllocator& allocator)
{
    void* block = AllocateZeroedBlock(allocator, sizeof(ControllerMemory), 8);
    if (block == nullptr)
        return nullptr;
    ControllerMemory* memory = new (block) ControllerMemory();
    if (OffsetPtr<StateMachineMemory>* slots = AllocatePointerSlots<StateMachineMemory>(allocator, constant.m_StateMachineCount))
    {
        memory->m_StateMachineMemory.Set(slots);
        memory->m_StateMachineCount = constant.m_StateMachineCount;
    }
    if (auto* weights = static_cast<float*>(AllocateZeroedBlock(allocator, sizeof(float) * constant.m_LayerCount, 4)))
    {
        memory->m_LayerWeights.Set(weights);
        memory->m_LayerCount = constant.m_LayerCount;
        // A null layer keeps the weight 0 of the zeroed block. Default weights of 1 and 0.5 give
        // the array {1, 0.5}.
        for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
            if (const LayerConstant* layer = constant.GetLayer(i))
                weights[i] = layer->m_DefaultWeight;
    }
    // Without a layout there is no value array at all. With a layout but no defaults, the values
    // stay as CreateValueArray made them.
    if (const ValueArrayConstant* layout = constant.m_Values.Get())
        if (ValueArray* values = CreateValueArray(*layout, allocator))
        {
            if (const ValueArray* defaults = constant.m_DefaultValues.Get())
                ValueArrayCopy(*defaults, *values);
            memory->m_Values.Set(values);
        }
    // Loops to the memory's own count, not the constant's: it is 0 when the slot array could not
    // be allocated, so no write goes through a null array.
    for (uint32_t i = 0; i < memory->m_StateMachineCount; ++i)
        if (const StateMachineConstant* stateMachine = constant.GetStateMachine(i))
            memory->m_StateMachineMemory[i].Set(CreateStateMachineMemory(*stateMachine, allocator));
    return memory;
}

// The state machine memories go before the slot array that holds their pointers, and the record
// goes last.
void DestroyControllerMemory(ControllerMemory* memory, BlobAllocator& allocator)
{
    if (memory == nullptr)
        return;
    for (uint32_t i = 0; i < memory->m_StateMachineCount; ++i)
        DestroyStateMachineMemory(memory->GetStateMachineMemory(i), allocator);
    BlobFree(memory->m_Values.Get(), allocator);
    if (!memory->m_LayerWeights.IsNull())
        allocator.Deallocate(memory->m_LayerWeights.Get());
    if (!memory->m_StateMachineMemory.IsNull())
        allocator.Deallocate(memory->m_StateMachineMemory.Get());
    allocator.Deallocate(memory);
}

// Uses the same field walk as the other transfers of the memory, so a field added to
// SerializeTraits is counted here too.
void ControllerMemorySizePass(ControllerMemory& memory, BlobSizeTransfer& size)
{
    SerializeTraits<ControllerMemory>::Transfer(memory, size);
}

void WriteControllerMemoryBlob(ControllerMemory& memory, dynamic_array<uint8_t>& block)
{
    BlobWriteTransfer writer;
    if (!writer.Init(block, 0, -2))
    {
        block.clear();
        return;
    }
    writer.WriteRoot(memory);
}

void ReportTruncatedControllerData(const char* field, uint64_t count)
{
    // The cast makes the argument fit %llu on platforms where uint64_t is unsigned long. A stored
    // count of -1 arrives from the array transfer as 4294967295 and is printed so.
    const core::string message = FormatString("Animator controller data is truncated: field %s holds %llu elements", field,
        static_cast<unsigned long long>(count));
    ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError, 0);
}

void DestroyStoredControllerMemory(ControllerMemory& memory, BlobAllocator& allocator)
{
    // The loop also tests the array, so a count without an array frees nothing.
    for (uint32_t i = 0; i < memory.m_StateMachineCount && !memory.m_StateMachineMemory.IsNull(); ++i)
        if (StateMachineMemory* machine = memory.GetStateMachineMemory(i))
        {
            if (!machine->m_MotionSetAutoWeightArray.IsNull())
                allocator.Deallocate(machine->m_MotionSetAutoWeightArray.Get());
            allocator.Deallocate(machine);
        }
    if (!memory.m_StateMachineMemory.IsNull())
        allocator.Deallocate(memory.m_StateMachineMemory.Get());
    if (!memory.m_LayerWeights.IsNull())
        allocator.Deallocate(memory.m_LayerWeights.Get());
    if (ValueArray* values = memory.m_Values.Get())
    {
        DestroyStoredValueArray(*values, allocator);
        allocator.Deallocate(values);
    }
    // Clears the counts and pointers that now lead to freed blocks; a second call on the same
    // record then finds nothing to free.
    memory = ControllerMemory();
}

// Returns null when the record or either per-state-machine array is missing. A constant with no
// state machines ends there too, since arrays of size 0 are null.
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, BlobAllocator& allocator)
{
    void* block = AllocateZeroedBlock(allocator, sizeof(ControllerWorkspace), 8);
    if (block == nullptr)
        return nullptr;
    ControllerWorkspace* workspace = new (block) ControllerWorkspace();
    const uint32_t count = constant.m_StateMachineCount;
    workspace->m_StateMachineWorkspaces =
        static_cast<StateMachineWorkspace**>(AllocateZeroedBlock(allocator, sizeof(void*) * count, 8));
    workspace->m_StateMachineOutputs = static_cast<StateMachineOutput**>(AllocateZeroedBlock(allocator, sizeof(void*) * count, 8));
    if (workspace->m_StateMachineWorkspaces == nullptr || workspace->m_StateMachineOutputs == nullptr)
    {
        DestroyControllerWorkspace(workspace, allocator);
        return nullptr;
    }
    // Set only after both arrays exist, because DestroyControllerWorkspace indexes both of them up
    // to this count.
    workspace->m_StateMachineCount = count;
    // One scratch array serves all state machines, so it takes the largest motion set count: 1, 3
    // and 2 motion sets give three entries, not six.
    uint32_t largestMotionSets = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (const StateMachineConstant* stateMachine = constant.GetStateMachine(i))
            largestMotionSets = std::max(largestMotionSets, stateMachine->m_MotionSetCount);
    workspace->m_MotionSetScratch =
        static_cast<int32_t*>(AllocateZeroedBlock(allocator, sizeof(int32_t) * largestMotionSets, 4));
    for (uint32_t i = 0; i < count; ++i)
        if (const StateMachineConstant* stateMachine = constant.GetStateMachine(i))
        {
            workspace->m_StateMachineOutputs[i] = CreateStateMachineOutput(allocator);
            workspace->m_StateMachineWorkspaces[i] =
                CreateStateMachineWorkspace(*stateMachine, GetLargestBlendTreeNodeCount(*stateMachine), allocator);
        }
    // One byte per bool or trigger parameter; null when the controller has neither.
    workspace->m_ConsumedTriggers =
        static_cast<uint8_t*>(AllocateZeroedBlock(allocator, CountBoolParameters(constant.m_Values.Get()), 1));
    return workspace;
}

// Also cleans up after a creation that stopped halfway, which is why each array is tested before
// it is freed.
void DestroyControllerWorkspace(ControllerWorkspace* workspace, BlobAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    for (uint32_t i = 0; i < workspace->m_StateMachineCount; ++i)
    {
        DestroyStateMachineOutput(workspace->m_StateMachineOutputs[i], allocator);
        DestroyStateMachineWorkspace(workspace->m_StateMachineWorkspaces[i], allocator);
    }
    if (workspace->m_MotionSetScratch != nullptr)
        allocator.Deallocate(workspace->m_MotionSetScratch);
    if (workspace->m_ConsumedTriggers != nullptr)
        allocator.Deallocate(workspace->m_ConsumedTriggers);
    if (workspace->m_StateMachineOutputs != nullptr)
        allocator.Deallocate(workspace->m_StateMachineOutputs);
    if (workspace->m_StateMachineWorkspaces != nullptr)
        allocator.Deallocate(workspace->m_StateMachineWorkspaces);
    allocator.Deallocate(workspace);
}

// Holds one zeroed goto request per layer, indexed like the constant's layers; with no layers the
// array stays null.
ControllerRequests* CreateControllerRequests(const ControllerConstant& constant, BlobAllocator& allocator)
{
    void* block = AllocateZeroedBlock(allocator, sizeof(ControllerRequests), 8);
    if (block == nullptr)
        return nullptr;
    ControllerRequests* requests = new (block) ControllerRequests();
    requests->m_GotoRequests =
        static_cast<GotoStateRequest*>(AllocateZeroedBlock(allocator, sizeof(GotoStateRequest) * constant.m_LayerCount, 4));
    return requests;
}

void DestroyControllerRequests(ControllerRequests* requests, BlobAllocator& allocator)
{
    if (requests == nullptr)
        return;
    if (requests->m_GotoRequests != nullptr)
        allocator.Deallocate(requests->m_GotoRequests);
    allocator.Deallocate(requests);
}

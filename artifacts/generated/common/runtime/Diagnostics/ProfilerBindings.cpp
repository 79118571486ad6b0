// The internal calls of the profiler, sampler and recorder classes, the player connection and the
// runtime undo. The player carries no profiler capture, no connection to a development host and no
// undo, so these answer neutrally; only the memory totals and the temporary allocator size are
// real, from the memory manager.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptingTypes.h"
namespace
{
// Shared by the setters of the log file, the binary log and the enabled switch: the value is
// dropped and one error entry tells the script so.
void ReportProfilerNotSupported()
{
    ReportFixedPlace("Profiler is not supported in this build", kLogModeError);
}

// Profiling.Sampler and Profiling.CustomSampler

ScriptingStringPtr Sampler_get_name(ScriptingObjectPtr) { return nullptr; }
ScriptingObjectPtr Sampler_GetRecorderInternal(ScriptingObjectPtr) { return nullptr; }
ScriptingObjectPtr Sampler_GetSamplerInternal(ScriptingStringPtr) { return nullptr; }
// Answers zero names and leaves the list passed in untouched.
int32_t Sampler_GetSamplerNamesInternal(ScriptingObjectPtr) { return 0; }
ScriptingObjectPtr CustomSampler_CreateInternal(ScriptingStringPtr) { return nullptr; }
// Begin and End keep no state, so an unmatched or nested pair has no effect here.
void CustomSampler_Begin(ScriptingObjectPtr) {}
void CustomSampler_BeginWithObject(ScriptingObjectPtr, ScriptingObjectPtr) {}
void CustomSampler_End(ScriptingObjectPtr) {}

// Profiling.Recorder

void Recorder_DisposeNative(ScriptingObjectPtr) {}
// Stays false after a script sets it to true, because the setter below stores nothing.
bool Recorder_get_enabled(ScriptingObjectPtr) { return false; }
void Recorder_set_enabled(ScriptingObjectPtr, bool) {}
int64_t Recorder_get_elapsedNanoseconds(ScriptingObjectPtr) { return 0; }
int32_t Recorder_get_sampleBlockCount(ScriptingObjectPtr) { return 0; }

// Profiling.Profiler

bool Profiler_get_supported() { return true; }
ScriptingStringPtr Profiler_get_logFile() { return nullptr; }
// After the error is reported the getter still returns null: no path is kept.
void Profiler_set_logFile(ScriptingStringPtr) { ReportProfilerNotSupported(); }
bool Profiler_get_enableBinaryLog() { return false; }
void Profiler_set_enableBinaryLog(bool) { ReportProfilerNotSupported(); }
bool Profiler_get_enabled() { return false; }
// Even switching the profiler off reports the error, since the value is not looked at.
void Profiler_set_enabled(bool) { ReportProfilerNotSupported(); }
// Ignored without a message, unlike the three setters above that report an error.
void Profiler_AddFramesFromFile(ScriptingStringPtr) {}
void Profiler_BeginSample(ScriptingStringPtr, ScriptingObjectPtr) {}
void Profiler_BeginSampleOnly(ScriptingStringPtr) {}
void Profiler_EndSample() {}
int32_t Profiler_get_maxNumberOfSamplesPerFrame() { return 0; }
void Profiler_set_maxNumberOfSamplesPerFrame(int32_t) {}
// The heap and object sizes from here to GetMonoUsedSizeLong are fixed zeros, not measurements, so
// a script must not divide by them or read them as an empty heap.
uint32_t Profiler_get_usedHeapSize() { return 0; }
int64_t Profiler_get_usedHeapSizeLong() { return 0; }
int64_t Profiler_GetRuntimeMemorySizeLong(ScriptingObjectPtr) { return 0; }
int64_t Profiler_GetMonoHeapSizeLong() { return 0; }
int64_t Profiler_GetMonoUsedSizeLong() { return 0; }

bool Profiler_SetTempAllocatorRequestedSize(uint32_t size)
{
    // The memory manager decides whether the size is taken, and its answer goes back to the script
    // unchanged.
    return GetMemoryManager().SetTempAllocatorRequestedSize(size);
}

uint32_t Profiler_GetTempAllocatorSize()
{
    // The managed side takes 32 bits here, so only the low 32 bits of the manager's figure cross.
    return static_cast<uint32_t>(GetMemoryManager().GetTempAllocatorSize());
}

int64_t Profiler_GetTotalAllocatedMemoryLong()
{
    // Managed long is signed, hence the cast. This total and the two below are separate queries,
    // so other threads may allocate between them and the three need not add up exactly.
    return static_cast<int64_t>(GetMemoryManager().GetTotalAllocatedMemory());
}

int64_t Profiler_GetTotalUnusedReservedMemoryLong()
{
    return static_cast<int64_t>(GetMemoryManager().GetTotalUnusedReservedMemory());
}

int64_t Profiler_GetTotalReservedMemoryLong()
{
    return static_cast<int64_t>(GetMemoryManager().GetTotalReservedMemory());
}

// PlayerConnectionInternal

bool PlayerConnectionInternal_IsConnected() { return false; }
void PlayerConnectionInternal_Initialize() {}
void PlayerConnectionInternal_RegisterInternal(ScriptingStringPtr) {}
void PlayerConnectionInternal_UnregisterInternal(ScriptingStringPtr) {}
// The data is dropped without an error, in line with IsConnected answering false.
void PlayerConnectionInternal_SendMessage(ScriptingStringPtr, ScriptingArrayPtr, int32_t) {}
void PlayerConnectionInternal_DisconnectAll() {}

// RuntimeUndo

void RuntimeUndo_SetTransformParent(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingStringPtr) {}
// Takes no snapshot of the object, so a script's later changes to it cannot be rolled back through
// this call.
void RuntimeUndo_RecordObject(ScriptingObjectPtr, ScriptingStringPtr) {}
void RuntimeUndo_RecordObjects(ScriptingArrayPtr, ScriptingStringPtr) {}
} // namespace

#include "ProfilerBindings.gen.h"

#pragma once
// GPU programs that a thread other than the executing one asks for: the request travels in the
// worker's queue of requests, and command 10185 creates every queued program in arrival order on
// the executing thread, posting each request's semaphore.
//
//     GpuProgramRequest* request = EnqueueGpuProgramRequest(queue, type, bytes, size, &record, &program);
//     ... append command 10185, publish ...
//     request->m_Done.WaitForSignal();
//     DestroyGpuProgramRequest(request);
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class AtomicQueue;
class GfxDevice;
class GpuProgram;
struct GpuProgramCreationRecord;

struct GpuProgramRequest
{
    int32_t m_ProgramType = 0;
    /// A copy of the caller's source bytes.
    dynamic_array<uint8_t> m_Source{kMemDynamicArray};
    /// Passed to the real device unchanged.
    GpuProgramCreationRecord* m_Record = nullptr;
    /// Where the created program is stored.
    GpuProgram** m_Result = nullptr;
    /// False when the source could not be copied: the request then gives a null program.
    bool m_HasSource = true;
    /// Posted once the program was created.
    Semaphore m_Done;
};

/// A new request (label "TempJobAlloc") appended to `queue`. Any thread.
GpuProgramRequest* EnqueueGpuProgramRequest(AtomicQueue& queue, int32_t programType, const void* source, size_t size,
    GpuProgramCreationRecord* record, GpuProgram** result);
/// Frees a request whose semaphore was posted. The requesting thread.
void DestroyGpuProgramRequest(GpuProgramRequest* request);
/// Creates every queued program on `device` in arrival order. The executing thread.
void ProcessGpuProgramRequests(AtomicQueue& queue, GfxDevice& device);

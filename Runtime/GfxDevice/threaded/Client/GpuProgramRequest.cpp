/*
 * Passes GPU program creation from a requesting thread to the thread that owns the device.
 * Enqueueing copies the source into a request and queues it; processing drains the queue, creates
 * each program, stores the result and signals the request. Processing does not free requests: that
 * is left to DestroyGpuProgramRequest, which must wait until the request is signalled.
 */
#include "Runtime/GfxDevice/threaded/Client/GpuProgramRequest.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Runtime/Core/Threads/AtomicNode.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Threads/AtomicQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Memory/Allocation.h"

GpuProgramRequest* EnqueueGpuProgramRequest(AtomicQueue& queue, int32_t programType, const void* source, size_t size,
    GpuProgramCreationRecord* record, GpuProgram** result)
{
    void* memory = AllocateMemory(sizeof(GpuProgramRequest), 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    AtomicNode* node = static_cast<AtomicNode*>(AllocateMemory(sizeof(AtomicNode), 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__));
    // One of the two allocations may have succeeded, so both are given back.
    if (memory == nullptr || node == nullptr)
    {
        FreeMemory(memory, kMemTempJobAlloc);
        FreeMemory(node, kMemThread);
        return nullptr;
    }
    GpuProgramRequest* request = new (memory) GpuProgramRequest();
    request->m_ProgramType = programType;
    if (size != 0)
    {
        // The request owns a copy, so the caller's source need not outlive this call; `record` and
        // `result` are kept as pointers and must stay alive until the signal.
        if (request->m_Source.resize_uninitialized(size))
            memcpy(request->m_Source.data(), source, size);
        else
        {
            // A program built from no source would look valid and render nothing.
            char message[96];
            snprintf(message, sizeof(message), "GPU program source of %zu bytes cannot be copied: out of memory", size);
            ReportError(message);
            request->m_HasSource = false;
        }
    }
    request->m_Record = record;
    request->m_Result = result;
    node->m_Next = nullptr;
    node->m_Data[0] = request;
    // Queued last: from here the processing thread may read the request, so its fields must
    // already be set.
    queue.Enqueue(node);
    return request;
}

void DestroyGpuProgramRequest(GpuProgramRequest* request)
{
    if (request == nullptr)
        return;
    request->~GpuProgramRequest();
    FreeMemory(request, kMemTempJobAlloc);
}

void ProcessGpuProgramRequests(AtomicQueue& queue, GfxDevice& device)
{
    // Dequeue hands back a node carrying the oldest entry; nodes rotate, so each one received is
    // freed here whether it was the request's own or the queue's old dummy.
    while (AtomicNode* node = queue.Dequeue())
    {
        GpuProgramRequest* request = static_cast<GpuProgramRequest*>(node->m_Data[0]);
        FreeMemory(node, kMemThread);
        if (request == nullptr)
            continue;
        GpuProgram* program = request->m_HasSource ? device.CreateGpuProgram(request->m_ProgramType, request->m_Source.data(),
            request->m_Source.size(), *request->m_Record) : nullptr;
        // Written before the signal, so a waiter that wakes up finds the result in place. A
        // request whose source could not be copied yields null.
        if (request->m_Result != nullptr)
            *request->m_Result = program;
        // Must stay the last use of the request, since a waiter may destroy it once signalled.
        request->m_Done.Signal();
    }
}

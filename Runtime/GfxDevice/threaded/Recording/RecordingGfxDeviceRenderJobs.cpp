// Context copies, render jobs recorded in parallel through job devices, and render passes.
//
// A render job records into a job device of its own on a job thread. The calling client appends,
// in scheduling order, a command naming each job device's queue; the worker replays the job
// queues there, so jobs recorded in parallel replay in the order they were scheduled.
#include "Runtime/GfxDevice/threaded/Recording/RecordingGfxDevice.h"

#include <new>

#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/RenderNodes/RenderJobContext.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/RenderPasses/RenderTargetValidation.h"
#include "Runtime/GfxDevice/threaded/Client/ClientDeviceList.h"
#include "Runtime/GfxDevice/threaded/Client/ClientResourceRecords.h"
#include "Runtime/GfxDevice/threaded/Client/ClientTransientGeometryBuffer.h"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormat.h"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandStream.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
struct RenderJobRecord
{
    RenderJobFunction* function;
    RenderJobContext* context;
    void* userData;
    RecordingGfxDevice* jobDevice;
};

void RenderJobTrampoline(void* userData)
{
    RenderJobRecord* record = static_cast<RenderJobRecord*>(userData);
    RecordingGfxDevice& jobDevice = *record->jobDevice;
    GfxDevice* previous = GetGfxDevice();
    jobDevice.SetAsThreadDevice();
    // The job thread fills the job device's transient geometry while the job runs.
    if (ClientTransientGeometryBuffer* geometry = jobDevice.GetClientTransientGeometryBuffer())
        geometry->SetOwnerThread(CurrentThread::GetID());
    jobDevice.ReemitJobSensitiveState();

    record->function(record->context, record->userData);

    jobDevice.EndJobQueue();
    record->context->m_Device = nullptr;
    record->context->Release();
    // A pooled job thread had no device before: it must not keep naming the job device.
    SetThreadGfxDevice(previous);
    FreeMemory(record, kMemTempJobAlloc);
}
} // namespace

void RecordingGfxDevice::EndJobQueue()
{
    WriteClientCommand(m_CurrentQueue, GfxEndJobQueuePayload{.device = this});
    PublishQueue();
}

void RecordingGfxDevice::ReemitJobSensitiveState()
{
    const GfxDeviceTransformContext& context = GetTransformContext();
    // The projection flag goes out even when unchanged: a job may have flipped the real device's.
    if (m_Serialize)
    {
        WriteClientCommand(m_CurrentQueue,
            GfxSetInvertProjectionMatrixPayload{.invert = context.m_InvertProjectionMatrix ? 1u : 0u});
    }
    else
        m_RealDevice->SetInvertProjectionMatrix(context.m_InvertProjectionMatrix);
    SetUserBackfaceMode(context.m_UserBackfaceMode);
    SetForceCullMode(context.m_ForcedCullMode);
    SetGlobalDepthBias(context.m_GlobalDepthBias, context.m_GlobalSlopeDepthBias);
    SetSRGBWrite(m_SRGBWrite);
}

void RecordingGfxDevice::CopyContextDataFrom(GfxDevice& other)
{
    if (&other == this)
        return;
    GfxDevice::CopyContextDataFrom(other);
    std::fill(m_ActiveColorSurfaces, m_ActiveColorSurfaces + 8, nullptr);
    m_ActiveDepthSurface = nullptr;
    m_ActiveColorCount = 0;
    m_SRGBWrite = other.GetSRGBWrite();
}

void RecordingGfxDevice::ExecuteRenderJobs(int32_t count, RenderJobFunction* jobFunction, RenderJobContext** contexts, void* userData,
    JobFence* fence)
{
    if (!m_Serialize || !GetGlobalShaderState().AreGraphicsJobsEnabled())
    {
        GfxDevice::ExecuteRenderJobs(count, jobFunction, contexts, userData, fence);
        return;
    }

    JobBatchDispatcher batch;
    const JobFence dependency = fence != nullptr ? *fence : JobFence();
    GfxDevice& caller = GetGfxDevice() != nullptr ? *GetGfxDevice() : *this;
    for (int32_t index = 0; index < count; ++index)
    {
        // The device comes last: a device taken from the list cannot go back from this thread.
        JobFence* jobFence = AddRenderJobFence();
        void* memory = jobFence != nullptr
            ? AllocateMemory(sizeof(RenderJobRecord), 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__)
            : nullptr;
        RecordingGfxDevice* jobDevice = memory != nullptr ? AcquireClientDevice() : nullptr;
        if (jobDevice == nullptr)
        {
            // Nothing could record the job apart: it records here, into this client, instead.
            FreeMemory(memory, kMemTempJobAlloc);
            contexts[index]->m_Device = this;
            jobFunction(contexts[index], userData);
            contexts[index]->Release();
            continue;
        }
        RenderJobRecord* record = ::new (memory) RenderJobRecord {jobFunction, contexts[index], userData, jobDevice};
        jobDevice->CopyContextDataFrom(caller);
        contexts[index]->m_Device = jobDevice;

        WriteClientCommand(m_CurrentQueue, GfxReplayJobQueuePayload{.queue = jobDevice->GetCurrentQueue()});
        batch.ScheduleJob(*jobFence, RenderJobTrampoline, record, dependency);
    }

    ReemitJobSensitiveState();
    PublishQueue();
    batch.KickJobs();
}

void RecordingGfxDevice::BeginRenderPass(int32_t width, int32_t height, int32_t samples, const RenderPassAttachment* attachments,
    int32_t attachmentCount, int32_t depthAttachmentIndex, const RenderSubPass* subPasses, int32_t subPassCount)
{
    (void)width;
    (void)height;
    (void)samples;
    // One copy of the pass for either path: the worker's command carries the client's surfaces,
    // the real device checks and begins its own copy, made of the real surfaces.
    RenderPassSetup pass;
    for (int32_t i = 0; i < subPassCount; ++i)
    {
        RenderSubPass copy;
        copy.inputAttachments = subPasses[i].inputAttachments;
        copy.colorAttachments = subPasses[i].colorAttachments;
        copy.readOnlyDepth = subPasses[i].readOnlyDepth;
        pass.subPasses.push_back(copy);
    }
    for (int32_t i = 0; i < attachmentCount; ++i)
    {
        RenderPassAttachment attachment = attachments[i];
        if (!m_Serialize)
            attachment.surface = GetRealSurface(attachment.surface);
        pass.attachments.push_back(attachment);
    }
    pass.depthAttachment = depthAttachmentIndex;
    if (m_Serialize)
    {
        WriteClientCommand(m_CurrentQueue, GfxBeginRenderPassPayload{.pass = &pass}).Publish();
        return;
    }
    BeginRenderPassValidate(*m_RealDevice, pass);
}

void RecordingGfxDevice::NextSubPass()
{
    if (m_Serialize)
    {
        WriteClientCommand(m_CurrentQueue, GfxNextSubPassPayload{});
        PublishQueue();
        return;
    }
    NextSubPassValidate(*m_RealDevice);
}

void RecordingGfxDevice::EndRenderPass()
{
    if (m_Serialize)
    {
        WriteClientCommand(m_CurrentQueue, GfxEndRenderPassPayload{});
        PublishQueue();
        return;
    }
    EndRenderPassValidate(*m_RealDevice);
}

/*
 * Turns graphics calls made on a client thread into commands that a worker executes on the real
 * device, or hands them straight to that device. A typical method updates the client's mirror of
 * the state, tests m_Serialize or m_Threaded, and then either calls m_RealDevice with the real
 * objects behind the client's records or writes a payload to m_CurrentQueue. m_Serialize starts
 * equal to m_Threaded; AcquireThreadOwnership turns it off and ReleaseThreadOwnership turns it on
 * again. Calls that need an answer go through RouteWaitingCall, publish their command and block
 * until the worker has written the result. Payload offsets and field widths are a contract with
 * the worker's reader, so both sides must change together.
 */
#include "Runtime/GfxDevice/threaded/Recording/RecordingGfxDevice.h"

// [SECTION] Construction, queues, the real device and destruction
// [SECTION] Queue helpers and synchronous waits
// [SECTION] Device-wide settings, render state and their mirrors
// [SECTION] Textures, samplers and GPU programs
// [SECTION] Drawing, geometry jobs, dynamic batching and shared data release
// [SECTION] Surfaces and textures that need no client record
// [SECTION] Frames, presentation, validity, fences and ownership
// [SECTION] Immediate mode
// [SECTION] Screenshots, read-back, contexts and frame statistics
// [SECTION] Debug names, formats and native objects
// [SECTION] Plug-ins, compute buffers, random-write targets and procedural draws
// [SECTION] Displays, stereo, background uploads and the transient geometry buffer

#include <algorithm>
#include <cstring>
#include <string>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Core/Threads/BlockingRingBuffer.h"
#include "Runtime/Core/Threads/ChainedRingBuffer.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobs.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryChunk.h"
#include "Runtime/GfxDevice/threaded/Client/ClientRecordSlots.h"
#include "Runtime/GfxDevice/threaded/Client/ClientResourceRecords.h"
#include "Runtime/GfxDevice/threaded/Client/ClientTransientGeometryBuffer.h"
#include "Runtime/GfxDevice/threaded/Client/ClientVertexDeclarationCache.h"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormat.h"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/Worker/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/Worker/GfxWaitTime.h"
#include "Runtime/GfxDevice/threaded/Client/GpuProgramRequest.h"
#include "Runtime/GfxDevice/threaded/Commands/JobStreamChunkPool.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/Settings/PlayerSettings.h"

namespace
{
// The text of a debug name with its terminating zero; an absent name is the empty text.
uint32_t ClientNameLength(const char* name)
{
    // "Sun" gives 3 + 1 = 4, while null and "" both give 1. The length is therefore at least 1,
    // and callers can send "" in place of a null name.
    return name != nullptr ? uint32_t(strlen(name) + 1) : 1;
}


// A draw's vertex streams as the stream's 16-byte records (buffer record, stride, zero), at most
// as many as the direct path hands on; the count of records filled.
constexpr uint32_t kClientStreamRecordSize = 16;
// The caller's array must have room for kGfxMaxCommandVertexStreams records. Streams beyond that
// limit are dropped without a report: with a limit of eight, ten streams give 8. The count
// returned here, not the caller's own, belongs in the command's head.
uint32_t FillClientStreamRecords(const VertexStreamSource* vertexStreams, uint32_t streams, uint8_t* out)
{
    // Only the entries the draw has are written, each whole with its zero padding: value-
    // initialising all eight records cost as much as the rest of the draw's recording.
    const uint32_t used = streams < kGfxMaxCommandVertexStreams ? streams : kGfxMaxCommandVertexStreams;
    for (uint32_t i = 0; i < used; ++i)
    {
        // Stream 2, for example, fills bytes 32 to 47: the buffer at 32, the stride at 40 and the
        // zero at 44.
        uint8_t* entry = out + i * kClientStreamRecordSize;
        GfxBuffer* const buffer = vertexStreams[i].m_Buffer;
        const uint32_t stride = vertexStreams[i].m_Stride;
        const uint32_t padding = 0;
        // The address written is that of the client's buffer record, not of the real buffer that
        // the direct path looks up with GetRealBuffer.
        memcpy(entry, &buffer, 8);
        memcpy(entry + 8, &stride, 4);
        memcpy(entry + 12, &padding, 4);
    }
    return used;
}

// Missing player settings count as graphics jobs being off. EndFrame then flushes the job vertex
// declarations and CanAdvanceFrame answers true.
bool ClientGraphicsJobsEnabled()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->m_GraphicsJobs;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] Construction, queues, the real device and destruction

RecordingGfxDevice::RecordingGfxDevice(int32_t memLabel, uint32_t creationFlags, uint32_t mainQueueSize)
    : GfxDevice(memLabel)
    , m_CreationFlags(creationFlags)
    , m_Threaded((creationFlags & kRecordingGfxDeviceThreadedFlag) != 0)
    , m_Serialize(m_Threaded)
{
    // The queues come first because a recording context refers to one of them through its m_Queue.
    // m_Serialize is initialised from m_Threaded, which therefore has to be declared before it in
    // the class: members are initialised in the order of their declaration.
    CreateQueues(mainQueueSize);
    CreateRecordingContexts();
    CreateBackBufferRecords();
    ResetTransformState();
    // The reference is taken before the shared cache is fetched below, and the destructor gives it
    // back with ReleaseVertexDeclarationCache.
    ReferenceVertexDeclarationCache();
    // Every client answers from the one shared cache: the mesh layouts keep its declarations
    // across draws and devices instead of asking for them again at every draw.
    m_VertexDeclarationCache = GetClientVertexDeclarationCache();
}

// Takes things down in the order of their dependencies: declarations and shared resources while
// commands can still be executed, then the worker, then the queues it reads, and last the client's
// own records. A borrowed worker is neither stopped nor deleted, because this device does not own
// it.
RecordingGfxDevice::~RecordingGfxDevice()
{
    FlushJobVertexDeclarations();
    // The pointer is dropped before the reference is given back, so the device holds no address
    // into a cache that may go away with its last user.
    m_VertexDeclarationCache = nullptr;
    ReleaseVertexDeclarationCache();
    ReleaseSharedResources();

    // The quit command is for a worker this device owns. Sent through a borrowed one, it would end
    // a thread that its owner still relies on.
    if (m_Threaded && m_RealDevice != nullptr && !m_BorrowedWorker && m_Worker != nullptr && m_CurrentQueue != nullptr)
    {
        // The worker executes everything queued before the quit command, then leaves its loop.
        WriteClientCommand(m_CurrentQueue, GfxQuitPayload{});
        // The worker has to see the quit command before this thread starts to wait for its answer.
        PublishQueue();
        m_Worker->WaitForCommandDone();
    }

    // The worker thread still releases the main queue after it answered the quit command: it is
    // joined (the worker deleted) before the queues go.
    if (!m_BorrowedWorker && m_Worker != nullptr)
    {
        // Fetched before the delete, since afterwards there is no worker left to ask. Below, the
        // pointer is only compared and not followed.
        GfxDevice* realDevice = m_Worker->GetRealDevice();
        delete m_Worker;
        // The worker destroyed the real device: nothing may reach it as the executing device.
        if (realDevice != nullptr && GetExecutingGfxDevice() == realDevice)
            SetExecutingGfxDevice(nullptr);
    }
    m_Worker = nullptr;
    DestroyQueues();
    // Forgotten rather than deleted: an owned worker has already destroyed the real device, and
    // with a borrowed worker it is not this client's to destroy.
    m_RealDevice = nullptr;

    ClearStateObjectCaches();
    DestroyBackBufferRecords();
    DestroyRecordingContexts();
}

void* RecordingGfxDevice::operator new(size_t size)
{
    // The block is aligned to 32 bytes and counted under kMemGfxDevice, the label that operator
    // delete has to name again when it frees the block.
    return AllocateMemory(size, 32, kMemGfxDevice);
}

void RecordingGfxDevice::operator delete(void* block)
{
    FreeMemory(block, kMemGfxDevice);
}

// Picks the main queue by the kind of device. A threaded job device gets a chained buffer and does
// not use mainQueueSize, another threaded device gets a blocking ring of that size, and an
// unthreaded device gets no main queue. The growing queue for recorded blocks is made in all three
// cases.
void RecordingGfxDevice::CreateQueues(uint32_t mainQueueSize)
{
    if (m_Threaded && IsJobDevice())
    {
        // The queue is constructed in place in memory from AllocateMemory, so a plain delete would
        // hand it to the wrong allocator. DestroyQueues calls the destructor and frees the block
        // under the same label instead.
        void* block = AllocateMemory(sizeof(ChainedRingBuffer), 64, kMemGfxThread);
        ChainedRingBuffer* queue = new (block) ChainedRingBuffer();
        ConfigureJobStreamQueue(*queue);
        m_MainQueue = queue;
    }
    else if (m_Threaded)
    {
        void* block = AllocateMemory(sizeof(BlockingRingBuffer), 64, kMemGfxThread);
        m_MainQueue = new (block)
            BlockingRingBuffer(BlockingRingBuffer::kModeBlockingRing, mainQueueSize, MemLabelIdentifier(GetMemLabel()));
        // The hook measures the time the writer spends blocked on a full ring. EndFrameStats takes
        // that time off the client's frame time.
        m_MainQueue->SetWriterBlockingHook(&TrackClientWaitTime);
    }
    void* block = AllocateMemory(sizeof(BlockingRingBuffer), 64, kMemGfxThread);
    m_RecordingQueue = new (block) BlockingRingBuffer(BlockingRingBuffer::kModeGrowingBuffer, 0, kMemGfxThread);
    // Writing starts in the main queue. On an unthreaded device this leaves m_CurrentQueue null,
    // which is why methods test their flags before they write and PublishQueue checks the pointer.
    m_CurrentQueue = m_MainQueue;
}

// Undoes CreateQueues for both queues. Null entries are skipped and freed ones set to null, so an
// unthreaded device without a main queue passes through, and a second call does nothing.
void RecordingGfxDevice::DestroyQueues()
{
    for (BlockingRingBuffer** queue : {&m_MainQueue, &m_RecordingQueue})
    {
        if (*queue == nullptr)
            continue;
        (*queue)->~BlockingRingBuffer();
        FreeMemory(*queue, kMemGfxThread);
        *queue = nullptr;
    }
    // m_CurrentQueue is a second pointer to one of the queues just freed, not an owner, so it only
    // has to be cleared.
    m_CurrentQueue = nullptr;
}

// A borrowed worker changes three things: the destructor leaves it running, WaitForWorkerCommand
// returns at once, and RouteWaitingCall refuses calls that need an answer.
void RecordingGfxDevice::SetWorker(GfxDeviceWorker* worker, bool borrowed)
{
    m_Worker = worker;
    m_BorrowedWorker = borrowed;
}

// Copies the values the client answers from, so that its getters need no trip to the worker. A
// null device resets the renderer, the frame count and the cache key, and leaves the stencil bits
// and back-buffer records as they are.
void RecordingGfxDevice::SetRealDevice(GfxDevice* device)
{
    m_RealDevice = device;
    if (device == nullptr)
    {
        m_Renderer = kGfxRendererNull;
        m_MaxBufferedFrames = 1;
        m_DeviceCacheKey = 0;
        return;
    }
    m_Renderer = device->GetRenderer();
    m_MaxBufferedFrames = device->GetMaxBufferedFrames();
    m_GlobalStencilRefBits = device->GetGlobalStencilRefBits();
    m_DeviceCacheKey = device->GetDeviceCacheKey();
    // Ties the client's back-buffer records to the real device's surfaces, so that client code can
    // keep using the same records whichever real surfaces lie behind them.
    AttachBackBufferRecords(device->GetBackBufferColorSurface(), device->GetBackBufferDepthSurface());
}

ClientTransientGeometryBuffer* RecordingGfxDevice::GetClientTransientGeometryBuffer() const
{
    // The cast relies on CreateDynamicVBO, which makes the buffer as a
    // ClientTransientGeometryBuffer. Callers have to allow for null while no buffer has been
    // created.
    return static_cast<ClientTransientGeometryBuffer*>(GetTransientGeometryBufferIfCreated());
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Queue helpers and synchronous waits

void RecordingGfxDevice::PublishQueue()
{
    // An unthreaded device may have no current queue, and then there is nothing to publish.
    if (m_CurrentQueue != nullptr)
        m_CurrentQueue->SubmitData();
}

// Call this only after the command has been published: the worker cannot answer what it cannot
// see, and the wait would not end. Callers that pass the address of a local result depend on this
// wait, because the worker writes into their stack frame.
void RecordingGfxDevice::WaitForWorkerCommand()
{
    // A job device's commands run only when the main queue reaches them: nothing to wait for.
    if (m_Worker != nullptr && !m_BorrowedWorker)
        m_Worker->WaitForCommandDone();
}

// Decides where a call that needs an answer goes. If refused is set, the caller returns a default
// answer, the error being reported already. A null queue without a refusal means calling the real
// device directly. Otherwise the caller writes to the queue it gets, publishes and waits.
BlockingRingBuffer* RecordingGfxDevice::RouteWaitingCall(const char* operation, bool& refused)
{
    refused = false;
    if (m_Worker != nullptr && m_BorrowedWorker)
    {
        std::string message = operation;
        message += ": a render job cannot wait for the graphics thread; call it outside the job";
        ReportError(message.c_str());
        refused = true;
        return nullptr;
    }
    // Outside a block the current queue will do. A client that has taken ownership has m_Serialize
    // off and gets null, which sends it to the real device.
    if (m_RecordingDepth == 0)
        return m_Serialize ? m_CurrentQueue : nullptr;
    // The answer is fetched once, now. Replaying the block later could not deliver it again, so
    // the block is marked as not replayable.
    SetNotReplayable();
    // The main queue is used even though a block is being recorded: a command inside the block
    // would not run before the replay, and the caller would wait for it in vain. An ownership
    // count above 0 means that this thread drives the real device itself, so no queue is needed.
    return m_Threaded && m_OwnershipCount == 0 ? m_MainQueue : nullptr;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Device-wide settings, render state and their mirrors

void RecordingGfxDevice::SetMaxBufferedFrames(int32_t frameCount)
{
    // The mirror is set before the two paths part. The client's value is thus current at once,
    // although the worker may apply the change later.
    m_MaxBufferedFrames = frameCount;
    if (!m_Serialize)
    {
        m_RealDevice->SetMaxBufferedFrames(frameCount);
        return;
    }
    // There is no Publish() here: the setting is handed over together with a later command that
    // does publish. The same holds for the other state changes that end in a bare
    // WriteClientCommand.
    WriteClientCommand(m_CurrentQueue, GfxSetMaxBufferedFramesPayload{.frames = uint32_t(frameCount)});
}

void RecordingGfxDevice::RenderTargetBarrier()
{
    if (!m_Serialize)
    {
        m_RealDevice->RenderTargetBarrier();
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxRenderTargetBarrierPayload{});
}

int32_t RecordingGfxDevice::GetRenderJobCount(int32_t nodeCount)
{
    // The question goes straight to the real device and past the queue, so commands still waiting
    // there have no part in the answer. Without a real device the base class answers.
    return m_RealDevice != nullptr ? m_RealDevice->GetRenderJobCount(nodeCount) : GfxDevice::GetRenderJobCount(nodeCount);
}

int32_t RecordingGfxDevice::GetMinRenderNodesPerJob()
{
    return m_RealDevice != nullptr ? m_RealDevice->GetMinRenderNodesPerJob() : GfxDevice::GetMinRenderNodesPerJob();
}

void RecordingGfxDevice::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
    if (!m_Serialize)
    {
        m_RealDevice->SetSRGBWrite(enable);
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxSetSRGBWritePayload{.enable = enable ? 1u : 0u});
}

bool RecordingGfxDevice::GetSRGBWrite()
{
    // Answers from the mirror, so a change that is still in the queue is already visible to the
    // client.
    return m_SRGBWrite;
}

void RecordingGfxDevice::SetUserBackfaceMode(bool enable)
{
    // The mode and the dirty mark are set on the direct path too, so m_Context describes the state
    // the client asked for no matter which thread applies it.
    m_Context.m_UserBackfaceMode = enable;
    m_Context.m_StateDirty = true;
    if (!m_Serialize)
    {
        m_RealDevice->SetUserBackfaceMode(enable);
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxSetUserBackfaceModePayload{.enable = enable ? 1u : 0u});
}

void RecordingGfxDevice::SetForceCullMode(int32_t cullMode)
{
    m_Context.m_ForcedCullMode = cullMode;
    m_Context.m_StateDirty = true;
    if (!m_Serialize)
    {
        m_RealDevice->SetForceCullMode(cullMode);
        return;
    }
    // The cast keeps the bits: a mode of -1 travels as 0xFFFFFFFF and becomes -1 again when it is
    // read as a signed value.
    WriteClientCommand(m_CurrentQueue, GfxSetForceCullModePayload{.cullMode = uint32_t(cullMode)});
}

void RecordingGfxDevice::SetWireframe(bool wire)
{
    m_Wireframe = wire;
    if (!m_Serialize)
    {
        m_RealDevice->SetWireframe(wire);
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxSetWireframePayload{.wire = wire ? 1u : 0u});
}

bool RecordingGfxDevice::GetWireframe()
{
    return m_Wireframe;
}

void RecordingGfxDevice::SetOddNegativeScale(bool oddNegativeScale)
{
    if (!m_Serialize)
    {
        m_RealDevice->SetOddNegativeScale(oddNegativeScale);
        return;
    }
    // This flag travels as a single byte, where SetWireframe and SetSRGBWrite send 1u or 0u.
    // Changing its width here means changing it in the worker's reader as well.
    WriteClientCommand(m_CurrentQueue, GfxSetOddNegativeScalePayload{.oddNegativeScale = uint8_t(oddNegativeScale ? 1 : 0)});
}

void RecordingGfxDevice::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    if (!m_Serialize)
    {
        m_RealDevice->SetViewport(rect);
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxSetViewportPayload{.rect = rect});
}

RectInt RecordingGfxDevice::GetViewport()
{
    return m_Viewport;
}

void RecordingGfxDevice::SetScissorRect(const RectInt& rect)
{
    // Giving a rectangle also switches scissoring on. DisableScissor clears the flag alone, so
    // GetScissorRect still returns the last rectangle afterwards.
    m_ScissorRect = rect;
    m_ScissorEnabled = 1;
    if (!m_Serialize)
    {
        m_RealDevice->SetScissorRect(rect);
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxSetScissorRectPayload{.rect = rect});
}

void RecordingGfxDevice::DisableScissor()
{
    m_ScissorEnabled = 0;
    if (!m_Serialize)
    {
        m_RealDevice->DisableScissor();
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxDisableScissorPayload{});
}

bool RecordingGfxDevice::IsScissorEnabled()
{
    // The flag is compared with 1, so a value other than 1 reads as off.
    return m_ScissorEnabled == 1;
}

RectInt RecordingGfxDevice::GetScissorRect()
{
    return m_ScissorRect;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Textures, samplers and GPU programs

void RecordingGfxDevice::SetTextures(int32_t shaderStage, int32_t count, const GfxTextureBinding* textures)
{
    if (!m_Serialize)
    {
        m_RealDevice->SetTextures(shaderStage, count, textures);
        return;
    }
    static_assert(sizeof(GfxTextureBinding) == 12, "texture bindings travel as 12 bytes");
    // A negative count is sent as 0. Cast directly, -1 would turn into 4294967295 bindings.
    const uint32_t bindingCount = count > 0 ? uint32_t(count) : 0;
    GfxSetTexturesPayload p;
    // The stage lies at byte 0 of the head and the count at byte 4; the bindings go with them at
    // 12 bytes each, so three textures add 36 bytes.
    p.head.Set<uint32_t>(0, uint32_t(shaderStage));
    p.head.Set<uint32_t>(4, bindingCount);
    p.bindings = textures;
    WriteClientCommand(m_CurrentQueue, p);
}

void RecordingGfxDevice::SetSamplers(int32_t shaderStage, int32_t count, const GfxSamplerBinding* samplers)
{
    if (!m_Serialize)
    {
        m_RealDevice->SetSamplers(shaderStage, count, samplers);
        return;
    }
    // As in SetTextures, a negative count is sent as an empty list.
    const uint32_t bindingCount = count > 0 ? uint32_t(count) : 0;
    GfxSetSamplersPayload p;
    p.head.Set<uint32_t>(0, uint32_t(shaderStage));
    p.head.Set<uint32_t>(4, bindingCount);
    p.bindings = samplers;
    WriteClientCommand(m_CurrentQueue, p);
}

void RecordingGfxDevice::SetTextureParams(TextureID texture, int32_t dimension, const GfxTextureSamplerSettings& settings)
{
    // The direct path needs both flags off, so a threaded client queues this command even while it
    // owns the real device.
    if (!m_Threaded && !m_Serialize)
    {
        m_RealDevice->SetTextureParams(texture, dimension, settings);
        return;
    }
    // The command carries the texture and its sampler settings; the dimension stays behind.
    GfxSetTextureParamsPayload p;
    p.texture = texture;
    // The size of the payload sets the length of the copy, so GfxTextureSamplerSettings must be at
    // least that large.
    std::memcpy(p.parameters.bytes, &settings, sizeof(p.parameters.bytes));
    WriteClientCommand(m_CurrentQueue, p).Publish();
}

// Creates the program directly when there is no worker to ask or the caller already is the
// execution thread, where waiting for a worker would mean waiting for itself. Otherwise a request
// is put into the worker's list and a command tells the worker to look there. The request holds
// the addresses of record and of the local result, so the method must not return before the
// signal.
GpuProgram* RecordingGfxDevice::CreateGpuProgram(int32_t programType, const void* source, size_t size, GpuProgramCreationRecord& record)
{
    if (!m_Threaded || IsGfxExecutionThread() || m_Worker == nullptr)
        return m_RealDevice->CreateGpuProgram(programType, source, size, record);

    GpuProgram* result = nullptr;
    GpuProgramRequest* request =
        EnqueueGpuProgramRequest(*m_Worker->GetProgramRequests(), programType, source, size, &record, &result);
    // Without a request the worker has nothing to answer: leave the program unmade.
    if (request == nullptr)
        return nullptr;
    // Always through the main queue, even while a block is being recorded.
    WriteClientCommand(m_MainQueue, GfxProcessGpuProgramRequestsPayload{}).Publish();
    // The request carries its own signal, so this wait ends with this request and does not depend
    // on WaitForCommandDone. Destroying the request has to come after it, because the worker
    // signals through the same object.
    request->m_Done.WaitForSignal();
    DestroyGpuProgramRequest(request);
    return result;
}

void RecordingGfxDevice::DestroySubProgram(ShaderSubProgram* subProgram)
{
    if (!m_Serialize)
    {
        m_RealDevice->DestroySubProgram(subProgram);
        return;
    }
    // A replay would destroy the same sub-program a second time, so a block that holds this
    // command must not be replayed.
    SetNotReplayable();
    WriteClientCommand(m_CurrentQueue, GfxDestroySubProgramPayload{.subProgram = uint64_t(uintptr_t(subProgram))});
}

void RecordingGfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    // The calling thread is tested here instead of m_Serialize. AcquireThreadOwnership registers
    // its caller as the execution thread, so a client that owns the device takes the direct path
    // as well.
    if (!m_Threaded || IsGfxExecutionThread())
    {
        m_RealDevice->DestroyGpuProgram(program);
        return;
    }
    SetNotReplayable();
    WriteClientCommand(m_CurrentQueue, GfxDestroyGpuProgramPayload{.program = uint64_t(uintptr_t(program))});
}

void RecordingGfxDevice::UpdateConstantBuffer(int32_t index, uint32_t byteSize, const void* data)
{
    if (!m_Serialize)
    {
        m_RealDevice->UpdateConstantBuffer(index, byteSize, data);
        return;
    }
    GfxUpdateConstantBufferPayload p;
    // The head holds the index at 0, the size widened to 64 bits at 8, and at 16 a byte that tells
    // whether data follows. The worker needs that byte to tell a null pointer from data that was
    // sent.
    p.head.Set(0, uint32_t(index));
    p.head.Set(8, uint64_t(byteSize));
    p.head.Set(16, uint8_t(data != nullptr ? 1 : 0));
    p.data = data;
    // The check counts 32 fixed bytes plus the data rounded up by AlignGfxStreamSize. An update
    // that does not fit is dropped whole instead of being written in part. Without data only the
    // small fixed part is written, and the check is skipped.
    if (data != nullptr && !GfxCommandFitsQueue(*m_CurrentQueue, 32 + AlignGfxStreamSize(byteSize), "UpdateConstantBuffer"))
        return;
    WriteClientCommand(m_CurrentQueue, p);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Drawing, geometry jobs, dynamic batching and shared data release

void RecordingGfxDevice::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* vertexStreams, int32_t streamCount,
    const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask)
{
    // Negative counts become 0 before they are used as unsigned lengths.
    const uint32_t streams = streamCount > 0 ? uint32_t(streamCount) : 0;
    const uint32_t rangeTotal = rangeCount > 0 ? uint32_t(rangeCount) : 0;
    // Without a worker this method does the translation itself: the client's buffer records and
    // vertex declaration are replaced by the real ones, which are what the real device
    // understands.
    if (!m_Threaded)
    {
        VertexStreamSource realStreams[kGfxMaxCommandVertexStreams];
        // Uses the same limit as FillClientStreamRecords, so both paths draw with the same streams
        // when a caller passes too many.
        const uint32_t used = streams < kGfxMaxCommandVertexStreams ? streams : kGfxMaxCommandVertexStreams;
        for (uint32_t i = 0; i < used; ++i)
            realStreams[i] = {GetRealBuffer(vertexStreams[i].m_Buffer), vertexStreams[i].m_Stride};
        m_RealDevice->DrawBuffers(GetRealBuffer(indexBuffer), realStreams, int32_t(used), ranges, rangeCount,
            GetRealVertexDeclaration(declaration, *m_RealDevice), channelMask);
        return;
    }
    // Scratch space for the largest draw. Just the first used records are filled and the rest
    // stays uninitialised, so a reader must go by the count in the head.
    alignas(8) uint8_t streamRecords[kClientStreamRecordSize * kGfxMaxCommandVertexStreams];
    GfxDrawBuffersPayload p;
    const uint32_t used = FillClientStreamRecords(vertexStreams, streams, streamRecords);
    // Index buffer at 0, stream count at 8, range count at 12, declaration at 16, channel mask at
    // 24. The two counts fill the 8 bytes between the pointers, which keeps both pointers on
    // multiples of 8. Buffer and declaration are the client's records, left for the worker to
    // translate.
    p.draw.Set(0, indexBuffer);
    p.draw.Set(8, used);
    p.draw.Set(12, rangeTotal);
    p.draw.Set(16, declaration);
    p.draw.Set(24, channelMask);
    p.streams = streamRecords;
    p.ranges = ranges;
    // Draws are published one by one, so the worker can start on them while the client is still
    // recording the next.
    WriteClientCommand(m_CurrentQueue, p).Publish();
}

void RecordingGfxDevice::DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* vertexStreams, int32_t streamCount,
    int32_t topology, ComputeBufferID argumentBuffer, uint32_t argumentOffset, VertexDeclaration* declaration, uint32_t channelMask)
{
    const uint32_t streams = streamCount > 0 ? uint32_t(streamCount) : 0;
    if (!m_Threaded)
    {
        VertexStreamSource realStreams[kGfxMaxCommandVertexStreams];
        const uint32_t used = streams < kGfxMaxCommandVertexStreams ? streams : kGfxMaxCommandVertexStreams;
        for (uint32_t i = 0; i < used; ++i)
            realStreams[i] = {GetRealBuffer(vertexStreams[i].m_Buffer), vertexStreams[i].m_Stride};
        // The index and vertex buffers are client records and get translated. The argument buffer
        // is named by an ID, which is passed on as it is.
        m_RealDevice->DrawBuffersIndirect(GetRealBuffer(indexBuffer), realStreams, int32_t(used), topology, argumentBuffer,
            argumentOffset, GetRealVertexDeclaration(declaration, *m_RealDevice), channelMask);
        return;
    }
    alignas(8) uint8_t streamRecords[kClientStreamRecordSize * kGfxMaxCommandVertexStreams];
    GfxDrawBuffersIndirectPayload p;
    const uint32_t used = FillClientStreamRecords(vertexStreams, streams, streamRecords);
    // The amounts to draw come from the argument buffer, so there is no range count and bytes 12
    // to 15 are not set. Topology, argument buffer and offset follow the channel mask at 28, 32
    // and 36.
    p.draw.Set(0, indexBuffer);
    p.draw.Set(8, used);
    p.draw.Set(16, declaration);
    p.draw.Set(24, channelMask);
    p.draw.Set(28, uint32_t(topology));
    p.draw.Set(32, argumentBuffer);
    p.draw.Set(36, argumentOffset);
    p.streams = streamRecords;
    WriteClientCommand(m_CurrentQueue, p).Publish();
}

void RecordingGfxDevice::ScheduleGeometryJobs(GeometryJobFunction* jobFunction, const GeometryJobData* jobs, uint32_t jobCount)
{
    if (!m_Threaded)
    {
        // The records name client buffers; the real device maps the real ones, as on the worker.
        dynamic_array<GeometryJobData> realJobs(kMemTempAlloc);
        // An empty list and a failed allocation end the same way: the real device is called with
        // null and 0, so it still gets the call but has nothing to schedule.
        if (jobs == nullptr || jobCount == 0 || !realJobs.resize_uninitialized(jobCount))
        {
            m_RealDevice->ScheduleGeometryJobs(jobFunction, nullptr, 0);
            return;
        }
        for (uint32_t index = 0; index < jobCount; ++index)
        {
            // The whole record is copied first and its two buffers are replaced afterwards, which
            // leaves the caller's array untouched.
            realJobs[index] = jobs[index];
            realJobs[index].m_VertexBuffer = RealBufferOf(jobs[index].m_VertexBuffer);
            realJobs[index].m_IndexBuffer = RealBufferOf(jobs[index].m_IndexBuffer);
        }
        // realJobs is temporary and freed on return, so the real device has to take what it needs
        // from the records during this call.
        m_RealDevice->ScheduleGeometryJobs(jobFunction, realJobs.data(), jobCount);
        return;
    }
    static_assert(sizeof(GeometryJobData) == 48, "geometry job records travel as 48 bytes");
    GfxScheduleGeometryJobsPayload p;
    p.jobFunction = uint64_t(uintptr_t(jobFunction));
    p.count = jobCount;
    // The records go out with the client's buffers still in them. At 48 bytes each, ten jobs make
    // 480 bytes.
    p.jobs = jobs;
    WriteClientCommand(m_CurrentQueue, p).Publish();
}

void RecordingGfxDevice::ScheduleDynamicVBOGeometryJobs(TransientGeometryJobFunction* jobFunction,
    GeometryJobCombineFunction* combineFunction, GeometryJobFenceCallback* fenceCallback, TransientGeometryJobData* jobData,
    uint32_t jobCount, int32_t topology, TransientGeometryChunk* outChunk)
{
    if (!m_Threaded)
    {
        m_RealDevice->ScheduleDynamicVBOGeometryJobs(jobFunction, combineFunction, fenceCallback, jobData, jobCount, topology, outChunk);
        return;
    }
    // The caller's chunk handle gets a number of this frame on the main thread.
    TransientGeometryChunk chunk;
    // Stamping the handle here lets the caller use outChunk as soon as the method returns, before
    // the worker has scheduled anything. The same stamped bytes go into the command below, so both
    // threads mean the same chunk. Without a transient buffer the handle keeps its default value.
    if (TransientGeometryBuffer* buffer = GetDeviceTransientGeometryBuffer(*this))
        StampChunk(chunk, *buffer);
    if (outChunk != nullptr)
        *outChunk = chunk;
    static_assert(sizeof(TransientGeometryChunk) == 24, "chunk handles travel as 24 bytes");
    GfxScheduleDynamicVBOGeometryJobsPayload p;
    p.jobFunction = uint64_t(uintptr_t(jobFunction));
    p.combineFunction = uint64_t(uintptr_t(combineFunction));
    p.fenceCallback = uint64_t(uintptr_t(fenceCallback));
    p.count = jobCount;
    // Only the address of the job data travels, unlike the records in ScheduleGeometryJobs. The
    // array must stay alive until the worker and the jobs are done with it.
    p.jobData = uint64_t(uintptr_t(jobData));
    p.topology = uint32_t(topology);
    std::memcpy(p.chunk.bytes, &chunk, sizeof(chunk));
    WriteClientCommand(m_CurrentQueue, p).Publish();
}

// The client's handle is given back before anything is sent. A handle that FreeHandle does not
// accept ends the call without a command.
void RecordingGfxDevice::SyncGeometryJob(uint32_t jobHandle)
{
    // Handles come from this client's list (AllocateGeometryJobHandle), never the real device's:
    // the client checks and frees them, and the real device syncs the entry by its index.
    if (!HasGeometryJobs() || !GetGeometryJobs().FreeHandle(jobHandle))
        return;
    if (!m_Threaded)
    {
        // A real device without geometry jobs has no entry to sync, so it is asked before its list
        // is touched.
        if (m_RealDevice->HasGeometryJobs())
            m_RealDevice->GetGeometryJobs().SyncEntryAt(*m_RealDevice, jobHandle & IndexFreeList::kIndexMask);
        return;
    }
    // The low 24 bits are the entry's index: handle 0x03000005 gives entry 5. The upper bits serve
    // the client's own check and do not travel.
    WriteClientCommand(m_CurrentQueue, GfxSyncGeometryJobPayload{.entryIndex = int32_t(jobHandle & 0xFFFFFF)});
}

void RecordingGfxDevice::SyncAllGeometryJobs()
{
    // Client and real device each keep a list. The client's handles are freed here, and the
    // entries behind them are synced by the real device, now or when the worker reaches the
    // command.
    if (HasGeometryJobs())
        GetGeometryJobs().FreeAllHandles();
    if (!m_Threaded)
    {
        m_RealDevice->SyncAllGeometryJobs();
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxSyncAllGeometryJobsPayload{}).Publish();
}

bool RecordingGfxDevice::BeginDynamicBatching(uint32_t drawChannelMask, uint32_t vertexChannelMask, uint32_t stride,
    VertexDeclaration* declaration, uint32_t maxVertices, uint32_t maxIndices, int32_t topology)
{
    if (!m_Threaded)
    {
        return m_RealDevice->BeginDynamicBatching(drawChannelMask, vertexChannelMask, stride,
            GetRealVertexDeclaration(declaration, *m_RealDevice), maxVertices, maxIndices, topology);
    }
    // Published together with a later command, such as the first DynamicBatchMesh, since there is
    // nothing to draw yet.
    GfxBeginDynamicBatchingPayload p;
    p.batch.Set(0, drawChannelMask);
    p.batch.Set(4, vertexChannelMask);
    p.batch.Set(8, stride);
    p.batch.Set(16, declaration);
    // Both limits are widened to 64 bits and take 8 bytes each, at 24 and 32. The topology
    // therefore starts at 40.
    p.batch.Set(24, uint64_t(maxVertices));
    p.batch.Set(32, uint64_t(maxIndices));
    p.batch.Set(40, uint32_t(topology));
    WriteClientCommand(m_CurrentQueue, p);
    // A threaded client does not wait for the worker, so it answers true without knowing how the
    // real device responded. Only the direct path returns the real device's own answer.
    return true;
}

void RecordingGfxDevice::DynamicBatchMesh(const Matrix4x4f& matrix, const MeshVertexDataInfo& vertexData, uint32_t firstVertex,
    uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, uint32_t transformFlags, uint32_t transformColor)
{
    if (!m_Threaded)
    {
        m_RealDevice->DynamicBatchMesh(matrix, vertexData, firstVertex, vertexCount, indices, indexCount, transformFlags,
            transformColor);
        return;
    }
    static_assert(sizeof(MeshVertexDataInfo) == 96, "mesh vertex descriptions travel as 96 bytes");
    GfxDynamicBatchMeshPayload p;
    // The matrix takes bytes 0 to 63 and the vertex description bytes 64 to 159, since 64 + 96 =
    // 160. The single values follow from 160 on.
    std::memcpy(p.mesh.bytes, &matrix, 64);
    std::memcpy(p.mesh.bytes + 64, &vertexData, 96);
    p.mesh.Set(160, firstVertex);
    p.mesh.Set(164, vertexCount);
    // The indices go as an address and are not copied into this record, so they must stay valid
    // until the worker has executed the command.
    p.mesh.Set(168, uint64_t(uintptr_t(indices)));
    p.mesh.Set(176, int32_t(indexCount));
    p.mesh.Set(180, int32_t(transformFlags));
    p.mesh.Set(184, int32_t(transformColor));
    WriteClientCommand(m_CurrentQueue, p).Publish();
}

void RecordingGfxDevice::DynamicBatchSpriteRun(const BatchSpriteShape& shape, const DynamicBatchSprite* sprites, uint32_t count)
{
    if (!m_Threaded)
    {
        m_RealDevice->DynamicBatchSpriteRun(shape, sprites, count);
        return;
    }
    static_assert(sizeof(BatchSpriteShape) == 32 && sizeof(DynamicBatchSprite) == 48,
        "sprite runs travel as a 32-byte shape and 48-byte sprites");
    // The worker's copy is of a fixed size; a longer run goes as several. The matrices travel
    // beside the sprites: the nodes that hold them may be gone before the worker runs.
    for (uint32_t first = 0; first < count; first += kRecordedSpriteRunLength)
    {
        // If the run length were 100, then 250 sprites would go as commands of 100, 100 and 50.
        // With a count of 0 the loop does not start and no command is written.
        const uint32_t length = std::min(count - first, kRecordedSpriteRunLength);
        Matrix4x4f matrices[kRecordedSpriteRunLength];
        // A sprite without a matrix leaves its slot unfilled, but the slot keeps its place, so
        // matrix i still belongs to sprite i of the run.
        for (uint32_t i = 0; i < length; ++i)
            if (sprites[first + i].m_WorldMatrix != nullptr)
                matrices[i] = *sprites[first + i].m_WorldMatrix;
        GfxDynamicBatchSpriteRunPayload p;
        std::memcpy(p.shape.bytes, &shape, sizeof(shape));
        p.count = length;
        // Points into the caller's array at the start of this run. Both this pointer and the local
        // matrices are only good while the command is being written, as the next pass has its own
        // matrices.
        p.sprites = sprites + first;
        p.matrices = matrices;
        WriteClientCommand(m_CurrentQueue, p).Publish();
    }
}

void RecordingGfxDevice::EndDynamicBatching(int32_t transformType)
{
    if (!m_Threaded)
    {
        m_RealDevice->EndDynamicBatching(transformType);
        return;
    }
    // Published at once, so that the worker can finish the batch without waiting for a later
    // command.
    WriteClientCommand(m_CurrentQueue, GfxEndDynamicBatchingPayload{.transformType = uint32_t(transformType)}).Publish();
}

void RecordingGfxDevice::IncrementSetPassCalls()
{
    if (!m_Threaded)
    {
        m_RealDevice->IncrementSetPassCalls();
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxIncrementSetPassCallsPayload{});
}

void RecordingGfxDevice::ReleaseSharedMeshData(SharedMeshData* data)
{
    if (!m_Threaded)
    {
        m_RealDevice->ReleaseSharedMeshData(data);
        return;
    }
    // Releasing through the queue keeps the order: commands written earlier that still use the
    // mesh data are executed before it is released.
    WriteClientCommand(m_CurrentQueue, GfxReleaseSharedMeshDataPayload{.data = data});
}

void RecordingGfxDevice::ReleaseSharedTextureData(SharedTextureData* data)
{
    if (!m_Threaded)
    {
        m_RealDevice->ReleaseSharedTextureData(data);
        return;
    }
    // As with mesh data, the release takes its place behind the commands already in the queue.
    WriteClientCommand(m_CurrentQueue, GfxReleaseSharedTextureDataPayload{.data = data});
}

void RecordingGfxDevice::ReleaseAsyncCommandHeader(AsyncCommandHeader* header)
{
    if (!m_Threaded)
    {
        m_RealDevice->ReleaseAsyncCommandHeader(header);
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxReleaseAsyncCommandHeaderPayload{.header = header});
}

void RecordingGfxDevice::UpdateSkinPoseComputeBuffer(ComputeBufferID buffer, SkinPoseJobData* jobData)
{
    if (!m_Threaded)
    {
        m_RealDevice->UpdateSkinPoseComputeBuffer(buffer, jobData);
        return;
    }
    // The pose data goes as an address, so it has to stay alive until the worker has reached this
    // command.
    WriteClientCommand(m_CurrentQueue,
        GfxUpdateSkinPoseComputeBufferPayload{.buffer = buffer, .poseJob = uint64_t(uintptr_t(jobData))}).Publish();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Surfaces and textures that need no client record

size_t RecordingGfxDevice::GetRenderSurfaceSize(bool)
{
    return 48;
}

bool RecordingGfxDevice::CheckRenderTextureSize(int32_t width, int32_t height)
{
    return m_RealDevice != nullptr ? m_RealDevice->CheckRenderTextureSize(width, height)
                                   : GfxDevice::CheckRenderTextureSize(width, height);
}

void RecordingGfxDevice::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, int32_t dimension)
{
    if (!m_Serialize)
    {
        m_RealDevice->RegisterNativeTexture(texture, nativeTexture, dimension);
        return;
    }
    GfxRegisterNativeTexturePayload p;
    // The texture ID takes the first 4 bytes, and the native handle starts at 8 so that the 64-bit
    // value is aligned.
    p.texture.Set(0, texture);
    p.texture.Set(8, uint64_t(nativeTexture));
    p.texture.Set(16, uint32_t(dimension));
    WriteClientCommand(m_CurrentQueue, p).Publish();
}

void RecordingGfxDevice::UnregisterNativeTexture(TextureID texture)
{
    if (!m_Serialize)
    {
        m_RealDevice->UnregisterNativeTexture(texture);
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxUnregisterNativeTexturePayload{.texture = texture}).Publish();
}

void RecordingGfxDevice::DeleteTexture(TextureID texture)
{
    // Runs before the paths part, on the device that GetGfxDevice returns, which need not be this
    // one. Its async job frame is closed before the texture goes.
    if (GfxDevice* threadDevice = GetGfxDevice())
        threadDevice->EndAsyncJobFrame();
    if (!m_Serialize)
    {
        m_RealDevice->DeleteTexture(texture);
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxDeleteTexturePayload{.texture = texture});
}

void RecordingGfxDevice::CopyTexture(TextureID source, TextureID destination)
{
    if (!m_Threaded && !m_Serialize)
    {
        m_RealDevice->CopyTexture(source, destination);
        return;
    }
    // The source may hold other contents by the time a block is replayed, so a copy counts as a
    // command that cannot be repeated later.
    SetNotReplayable();
    GfxCopyTexturePayload p;
    p.copy.Set<uint32_t>(0, source);
    p.copy.Set<uint32_t>(4, destination);
    WriteClientCommand(m_CurrentQueue, p);
}

void RecordingGfxDevice::CopyTexture(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t sourceMipCount, TextureID destination,
    int32_t destinationElement, int32_t destinationMip, int32_t destinationMipCount)
{
    if (!m_Threaded && !m_Serialize)
    {
        m_RealDevice->CopyTexture(source, sourceElement, sourceMip, sourceMipCount, destination, destinationElement, destinationMip, destinationMipCount);
        return;
    }
    SetNotReplayable();
    // The order of the array is the layout the worker reads: four values for the source, then four
    // for the destination. The destination texture thus lies at byte 4 * 4 = 16.
    const uint32_t values[8] = {source, uint32_t(sourceElement), uint32_t(sourceMip), uint32_t(sourceMipCount), destination,
        uint32_t(destinationElement), uint32_t(destinationMip), uint32_t(destinationMipCount)};
    GfxCopyTextureElementPayload p;
    static_assert(sizeof(values) == sizeof(p.copy.bytes), "the copy's eight values fill its record");
    std::memcpy(p.copy.bytes, values, sizeof(values));
    WriteClientCommand(m_CurrentQueue, p);
}

void RecordingGfxDevice::CopyTexture(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t sourceMipCount, int32_t sourceX, int32_t sourceY,
    int32_t width, int32_t height, TextureID destination, int32_t destinationElement, int32_t destinationMip, int32_t destinationMipCount, int32_t destinationX,
    int32_t destinationY)
{
    if (!m_Threaded && !m_Serialize)
    {
        m_RealDevice->CopyTexture(source, sourceElement, sourceMip, sourceMipCount, sourceX, sourceY, width, height, destination,
            destinationElement, destinationMip, destinationMipCount, destinationX, destinationY);
        return;
    }
    SetNotReplayable();
    // Source, region and size fill values 0 to 7 and the destination values 8 to 13. The
    // destination texture is at byte 8 * 4 = 32, and the record is 14 * 4 = 56 bytes long.
    const uint32_t values[14] = {source, uint32_t(sourceElement), uint32_t(sourceMip), uint32_t(sourceMipCount), uint32_t(sourceX),
        uint32_t(sourceY), uint32_t(width), uint32_t(height), destination, uint32_t(destinationElement), uint32_t(destinationMip),
        uint32_t(destinationMipCount), uint32_t(destinationX), uint32_t(destinationY)};
    GfxCopyTextureRegionPayload p;
    static_assert(sizeof(values) == sizeof(p.copy.bytes), "the copy's fourteen values fill its record");
    std::memcpy(p.copy.bytes, values, sizeof(values));
    WriteClientCommand(m_CurrentQueue, p);
}

SparseTextureInfo RecordingGfxDevice::CreateSparseTexture(TextureID texture, int32_t width, int32_t height, int32_t format, int32_t mipCount)
{
    bool refused = false;
    BlockingRingBuffer* queue = RouteWaitingCall("CreateSparseTexture", refused);
    // The error is already reported, so the caller just gets an empty description.
    if (refused)
        return SparseTextureInfo{};
    if (queue == nullptr)
        return m_RealDevice->CreateSparseTexture(texture, width, height, format, mipCount);
    // The worker writes into this local through the address in the payload. That works because the
    // method does not return before WaitForWorkerCommand does.
    SparseTextureInfo result{};
    GfxCreateSparseTexturePayload p;
    p.sparse.Set(0, texture);
    p.sparse.Set(4, width);
    p.sparse.Set(8, height);
    p.sparse.Set(12, format);
    p.sparse.Set(16, mipCount);
    // Five 32-bit values end at byte 20, and the pointer goes to 24, the next multiple of 8.
    p.sparse.Set(24, &result);
    WriteClientCommand(queue, p).Publish();
    WaitForWorkerCommand();
    return result;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Frames, presentation, validity, fences and ownership

int32_t RecordingGfxDevice::GetPresentTiming()
{
    // A threaded client gives this fixed answer without asking the real device. An unthreaded one
    // without a real device answers 0.
    if (m_Threaded)
        return 1;
    return m_RealDevice != nullptr ? m_RealDevice->GetPresentTiming() : 0;
}

void RecordingGfxDevice::BeginFrame()
{
    m_Context.m_InsideFrame = true;
    m_Context.m_StateDirty = true;
    if (m_Serialize)
    {
        // The main thread runs at most one present ahead of the worker, unless the XR device
        // paces the frames itself.
        if (m_PresentPending && !GetVRDeviceInterface().PacesFramesItself())
        {
            // A borrowed worker is not waited for, yet the mark below is cleared in either case,
            // so the next present again counts as the first.
            if (m_Worker != nullptr && !m_BorrowedWorker)
                m_Worker->WaitForPresent();
            m_PresentPending = false;
        }
        WriteClientCommand(m_CurrentQueue, GfxBeginFramePayload{});
    }
    else
    {
        m_RealDevice->BeginFrame();
    }
    // Refreshed once per frame, because GetDeviceCacheKey answers from this copy without asking
    // the real device.
    if (m_RealDevice != nullptr)
        m_DeviceCacheKey = m_RealDevice->GetDeviceCacheKey();
}

void RecordingGfxDevice::EndFrame()
{
    // An end without a begin is ignored, so no unmatched end of frame reaches the worker or the
    // real device.
    if (!m_Context.m_InsideFrame)
        return;
    m_Context.m_InsideFrame = false;
    m_Context.m_StateDirty = true;
    if (m_Serialize)
        WriteClientCommand(m_CurrentQueue, GfxEndFramePayload{});
    else
        m_RealDevice->EndFrame();
    // With graphics jobs on, the declarations are kept beyond the end of the frame. The destructor
    // flushes them at the latest.
    if (!ClientGraphicsJobsEnabled())
        FlushJobVertexDeclarations();
}

void RecordingGfxDevice::PresentFrame()
{
    // A pass of -1 means no blit: on the direct path PresentFrameWithBlit turns it back into a
    // plain PresentFrame.
    PresentFrameWithBlit(-1);
}

void RecordingGfxDevice::PresentFrameWithBlit(int32_t blitPass)
{
    ResetBackBufferContentState();
    if (!m_Serialize)
    {
        if (blitPass == -1)
            m_RealDevice->PresentFrame();
        else
            m_RealDevice->PresentFrameWithBlit(blitPass);
        return;
    }
    // The counter and the pending mark belong to the queued path. They let BeginFrame hold the
    // client back when the worker still has a present to do.
    ++m_PresentCount;
    // Read before the mark is set, because the payload has to tell the old state.
    const bool wasPending = m_PresentPending;
    m_PresentPending = true;
    GfxPresentFramePayload p;
    // The first byte is 1 when no earlier present was pending. The first present after BeginFrame
    // has cleared the mark sends 1; a second one with no BeginFrame in between sends 0.
    p.present.Set(0, uint8_t(wasPending ? 0 : 1));
    p.present.Set(4, blitPass);
    p.present.Set(8, m_PresentCount);
    WriteClientCommand(m_CurrentQueue, p).Publish();
}

void RecordingGfxDevice::BeginTransientGeometryFrame(uint32_t frameNumber)
{
    if (!m_Threaded)
    {
        m_RealDevice->BeginTransientGeometryFrame(frameNumber);
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxBeginTransientGeometryFramePayload{.frameNumber = frameNumber}).Publish();
}

bool RecordingGfxDevice::IsValidState()
{
    // Without a real device there is nothing that could have become invalid, so the answer is
    // true.
    return m_RealDevice == nullptr || m_RealDevice->IsValidState();
}

// Lets the real device recover on the calling thread. Geometry jobs are synced and an open frame
// is ended first, so neither spans the recovery, and ownership keeps the worker off the device
// meanwhile. The frame is opened again only if the recovery succeeded.
bool RecordingGfxDevice::HandleInvalidState()
{
    if (IsValidState())
        return true;
    SyncAllGeometryJobs();
    // Remembered here because EndFrame clears the flag in the context.
    const bool insideFrame = m_Context.m_InsideFrame;
    if (insideFrame)
        EndFrame();
    AcquireThreadOwnership();
    // m_RealDevice cannot be null at this point: without one, IsValidState answers true and the
    // method has already returned.
    const bool valid = m_RealDevice->HandleInvalidState();
    ReleaseThreadOwnership();
    if (valid && insideFrame)
        BeginFrame();
    return valid;
}

void RecordingGfxDevice::NotifyExecutingDevice(int32_t value)
{
    // The call goes past the queue to whichever device is registered as executing. With none
    // registered, the notification is dropped.
    if (GfxDevice* executing = GetExecutingGfxDevice())
        executing->NotifyExecutingDevice(value);
}

void RecordingGfxDevice::Flush()
{
    if (!m_Serialize)
    {
        m_RealDevice->Flush();
        return;
    }
    // The client does not wait here. Publishing hands over all that was written so far, and
    // FinishRendering is the call that also waits until it has been executed.
    WriteClientCommand(m_CurrentQueue, GfxFlushPayload{}).Publish();
}

void RecordingGfxDevice::FinishRendering()
{
    bool refused = false;
    BlockingRingBuffer* queue = RouteWaitingCall("FinishRendering", refused);
    if (refused)
        return;
    if (queue == nullptr)
    {
        m_RealDevice->FinishRendering();
        return;
    }
    // The worker takes commands in order, so when the wait ends, the main queue's earlier commands
    // have been executed. Commands of a block still being recorded sit in the other queue and are
    // not covered.
    WriteClientCommand(queue, GfxFinishRenderingPayload{}).Publish();
    WaitForWorkerCommand();
}

uint32_t RecordingGfxDevice::InsertCPUFence()
{
    // 0 stands for having no fence, which is why the count below leaves it out.
    if (!m_Threaded)
        return 0;
    // The worker counts fences as it meets them: one inside a block would count once per replay.
    WriteClientCommand(m_MainQueue, GfxInsertCPUFencePayload{}).Publish();
    // Fences count 1, 2, 3 and so on. After 4294967295 the sum wraps to 0, and 1 is taken instead.
    // The worker's count has to skip 0 in the same way, or the two sides would disagree from then
    // on.
    m_LastCPUFence = m_LastCPUFence + 1 == 0 ? 1 : m_LastCPUFence + 1;
    return m_LastCPUFence;
}

uint32_t RecordingGfxDevice::GetNextCPUFence()
{
    if (!m_Threaded)
        return 0;
    // Gives the number InsertCPUFence will hand out next without using it up, so both must treat
    // the wrap alike: after 4294967295 comes 1.
    return m_LastCPUFence == UINT32_MAX ? 1 : m_LastCPUFence + 1;
}

void RecordingGfxDevice::WaitOnCPUFence(uint32_t fence)
{
    if (!m_Threaded)
        return;
    // A wrapping difference: 0 or negative means the fence was inserted already.
    if (int32_t(fence - m_LastCPUFence) > 0)
    {
        // With 10 as the last fence, fence 12 gives 2 and is reported, because waiting for a fence
        // that was not inserted might never end. Fence 8 gives -2 and is waited for. Across the
        // wrap, fence 4294967295 with 1 as the last gives -2 and is accepted too.
        ReportError("CPU fence is invalid or very old!");
        return;
    }
    if (m_Worker != nullptr)
        m_Worker->WaitForFence(fence);
}

// Moves the real device from the worker to the calling thread. Calls nest: the first one does the
// handover, later ones just raise the count, and each needs its own ReleaseThreadOwnership.
void RecordingGfxDevice::AcquireThreadOwnership()
{
    if (!m_Threaded)
        return;
    if (++m_OwnershipCount > 1)
        return;
    // The command is named from the worker's side: the worker lets go of the device so that this
    // thread can take it. The wait has to end before AcquireThreadOwnership is called below,
    // otherwise both threads would hold the device.
    WriteClientCommand(m_CurrentQueue, GfxReleaseThreadOwnershipPayload{}).Publish();
    WaitForWorkerCommand();
    if (m_RealDevice != nullptr)
        m_RealDevice->AcquireThreadOwnership();
    SetGfxExecutionThreadId(CurrentThread::GetID());
    // From here on, methods that test m_Serialize call the real device directly. It is switched
    // off last, when the device really belongs to this thread.
    m_Serialize = false;
}

void RecordingGfxDevice::ReleaseThreadOwnership()
{
    if (!m_Threaded)
        return;
    // The comparison sees the count before it is lowered. With 2 holds it sees 2, leaves 1 and
    // returns; with 1 it goes on, leaving 0, and gives the device back.
    if (m_OwnershipCount-- >= 2)
        return;
    // The mirror image of AcquireThreadOwnership: this thread lets go first, and only then is the
    // worker told to take the device.
    if (m_RealDevice != nullptr)
        m_RealDevice->ReleaseThreadOwnership();
    m_Serialize = true;
    WriteClientCommand(m_CurrentQueue, GfxAcquireThreadOwnershipPayload{}).Publish();
    // Waiting here means the worker holds the device again by the time the caller goes on.
    WaitForWorkerCommand();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Immediate mode

void RecordingGfxDevice::ImmediateVertex(float x, float y, float z)
{
    if (!m_Serialize)
    {
        m_RealDevice->ImmediateVertex(x, y, z);
        return;
    }
    // A vertex is published at once, and with it the normal, colour and texture coordinates
    // written before it.
    WriteClientCommand(m_CurrentQueue, GfxImmediateVertexPayload{.x = x, .y = y, .z = z}).Publish();
}

void RecordingGfxDevice::ImmediateNormal(float x, float y, float z)
{
    if (!m_Serialize)
    {
        m_RealDevice->ImmediateNormal(x, y, z);
        return;
    }
    // Left unpublished: a normal, like a colour or a texture coordinate, matters to the vertices
    // that follow, and ImmediateVertex publishes.
    WriteClientCommand(m_CurrentQueue, GfxImmediateNormalPayload{.x = x, .y = y, .z = z});
}

void RecordingGfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    if (!m_Serialize)
    {
        m_RealDevice->ImmediateColor(r, g, b, a);
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxImmediateColorPayload{.r = r, .g = g, .b = b, .a = a});
}

void RecordingGfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    if (!m_Serialize)
    {
        m_RealDevice->ImmediateTexCoordAll(x, y, z);
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxImmediateTexCoordAllPayload{.x = x, .y = y, .z = z});
}

void RecordingGfxDevice::ImmediateTexCoord(int32_t unit, float x, float y, float z)
{
    if (!m_Serialize)
    {
        m_RealDevice->ImmediateTexCoord(unit, x, y, z);
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxImmediateTexCoordPayload{.unit = uint32_t(unit), .x = x, .y = y, .z = z});
}

void RecordingGfxDevice::ImmediateBegin(int32_t primitiveKind, int32_t channelMask)
{
    if (!m_Serialize)
    {
        m_RealDevice->ImmediateBegin(primitiveKind, channelMask);
        return;
    }
    GfxImmediateBeginPayload p;
    // The primitive kind is at byte 0 and the channel mask at byte 4, both sent with their bits
    // unchanged.
    p.begin.Set(0, uint32_t(primitiveKind));
    p.begin.Set(4, uint32_t(channelMask));
    WriteClientCommand(m_CurrentQueue, p).Publish();
}

void RecordingGfxDevice::ImmediateEnd()
{
    // The end of an immediate sequence is where its vertices become a draw, so the preparation for
    // draw calls runs here, on both paths, before the end is passed on.
    BeforeDrawCall();
    if (!m_Serialize)
    {
        m_RealDevice->ImmediateEnd();
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxImmediateEndPayload{}).Publish();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Screenshots, read-back, contexts and frame statistics

bool RecordingGfxDevice::CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* outRGBA)
{
    bool refused = false;
    BlockingRingBuffer* queue = RouteWaitingCall("CaptureScreenshot", refused);
    if (refused)
        return false;
    if (queue == nullptr)
        return m_RealDevice->CaptureScreenshot(left, bottom, width, height, outRGBA);
    // The worker writes the answer into this frame before it signals.
    bool result = false;
    GfxCaptureScreenshotPayload payload;
    payload.capture.Set(0, left);
    payload.capture.Set(4, bottom);
    payload.capture.Set(8, width);
    payload.capture.Set(12, height);
    // The worker writes the pixels straight into the caller's memory. The wait below ensures that
    // this is over when the method returns, so the caller can use or free the memory then.
    payload.capture.Set(16, outRGBA);
    payload.capture.Set(24, &result);
    WriteClientCommand(queue, payload).Publish();
    WaitForWorkerCommand();
    return result;
}

bool RecordingGfxDevice::ReadbackImage(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* outPixels, int32_t format)
{
    bool refused = false;
    BlockingRingBuffer* queue = RouteWaitingCall("ReadbackImage", refused);
    if (refused)
        return false;
    if (queue == nullptr)
        return m_RealDevice->ReadbackImage(left, bottom, width, height, outPixels, format);
    bool result = false;
    GfxReadbackImagePayload payload;
    // The layout differs from CaptureScreenshot: the pixel pointer comes first, at 0, and the
    // address of the result is at 32 instead of 24.
    payload.readback.Set(0, outPixels);
    payload.readback.Set(8, left);
    payload.readback.Set(12, bottom);
    payload.readback.Set(16, width);
    payload.readback.Set(20, height);
    // The destination x slot carries the pixel format; destination y is unused by this device.
    payload.readback.Set(24, format);
    payload.readback.Set(28, int32_t(0));
    payload.readback.Set(32, &result);
    WriteClientCommand(queue, payload).Publish();
    WaitForWorkerCommand();
    return result;
}

void RecordingGfxDevice::GrabIntoRenderTexture(RenderSurface* color, RenderSurface* depth, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!m_Serialize)
    {
        // The direct path looks up the real surfaces itself. The queued form below sends the
        // client's records and leaves the lookup to the worker.
        m_RealDevice->GrabIntoRenderTexture(GetRealSurface(color), GetRealSurface(depth), x, y, width, height);
        return;
    }
    GfxGrabIntoRenderTexturePayload payload;
    payload.grab.Set(0, color);
    payload.grab.Set(8, depth);
    payload.grab.Set(16, x);
    payload.grab.Set(20, y);
    payload.grab.Set(24, width);
    payload.grab.Set(28, height);
    WriteClientCommand(m_CurrentQueue, payload).Publish();
}

void RecordingGfxDevice::SetActiveContext(void* context)
{
    bool refused = false;
    BlockingRingBuffer* queue = RouteWaitingCall("SetActiveContext", refused);
    if (refused)
        return;
    if (queue == nullptr)
    {
        m_RealDevice->SetActiveContext(context);
        // Asked in the order the worker asks them, colour first.
        RenderSurface* color = m_RealDevice->GetBackBufferColorSurface();
        // Another context can bring other back-buffer surfaces, so the client's records are
        // attached anew. On the queued path the records travel with the command, which gives the
        // worker what it needs to do the same.
        AttachBackBufferRecords(color, m_RealDevice->GetBackBufferDepthSurface());
        return;
    }
    WriteClientCommand(queue, GfxSetActiveContextPayload{.context = context, .backBufferColor = m_BackBufferColor,
        .backBufferDepth = m_BackBufferDepth}).Publish();
    WaitForWorkerCommand();
}

void RecordingGfxDevice::ResetFrameStats()
{
    // The client keeps frame statistics of its own beside those of the real device, so both sets
    // have to be reset.
    m_FrameStats.ResetFrame();
    if (!m_Serialize)
    {
        m_RealDevice->ResetFrameStats();
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxResetFrameStatsPayload{});
}

void RecordingGfxDevice::BeginFrameStats()
{
    ResetBackBufferContentState();
    m_FrameStats.BeginFrameStats();
    if (!m_Serialize)
    {
        m_RealDevice->BeginFrameStats();
        return;
    }
    // Counting starts at zero for the new frame, so that EndFrameStats subtracts just the waits of
    // this frame.
    ResetClientWaitTime();
    WriteClientCommand(m_CurrentQueue, GfxBeginFrameStatsPayload{});
}

void RecordingGfxDevice::EndFrameStats()
{
    if (!m_Serialize)
    {
        m_FrameStats.EndFrameStats();
        m_RealDevice->EndFrameStats();
        return;
    }
    // Time spent waiting for queue space is not the frame's own work.
    m_FrameStats.EndFrameStats();
    // Nanoseconds become seconds, in double precision until the last step: 2000000 ns give 0.002.
    // The subtraction follows EndFrameStats, because the frame's time must be known before
    // anything can be taken off it.
    m_FrameStats.SubtractFrameTime(float(double(GetClientWaitTimeNanoseconds()) * 1e-9));
    WriteClientCommand(m_CurrentQueue, GfxEndFrameStatsPayload{});
}

void RecordingGfxDevice::SaveFrameStats()
{
    // There is one saved set, so a second save replaces the first. RestoreFrameStats copies it
    // back without using it up.
    m_SavedFrameStats.CopyFrom(m_FrameStats);
    if (!m_Serialize)
    {
        m_RealDevice->SaveFrameStats();
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxSaveFrameStatsPayload{});
}

void RecordingGfxDevice::RestoreFrameStats()
{
    m_FrameStats.CopyFrom(m_SavedFrameStats);
    if (!m_Serialize)
    {
        m_RealDevice->RestoreFrameStats();
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxRestoreFrameStatsPayload{});
}

void RecordingGfxDevice::SynchronizeFrameStats()
{
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
        {
            // The real device has to synchronise before its numbers are copied, or the client
            // would take over the old ones.
            m_RealDevice->SynchronizeFrameStats();
            m_FrameStats.CopyFrom(m_RealDevice->GetFrameStats());
        }
        return;
    }
    // The client takes the numbers the worker has at hand and then asks for a new synchronisation.
    // It does not wait, so what it reads can be older than the command it sends.
    if (m_Worker != nullptr)
        m_Worker->GetFrameStats(m_FrameStats);
    WriteClientCommand(m_CurrentQueue, GfxSynchronizeFrameStatsPayload{});
}

void RecordingGfxDevice::SetGlobalDepthBias(float bias, float slopeBias)
{
    // Kept in the context as well as passed on, so the client knows the bias while the command is
    // still in the queue.
    m_Context.m_GlobalDepthBias = bias;
    m_Context.m_GlobalSlopeDepthBias = slopeBias;
    m_Context.m_StateDirty = true;
    if (!m_Serialize)
    {
        m_RealDevice->SetGlobalDepthBias(bias, slopeBias);
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxSetGlobalDepthBiasPayload{.bias = bias, .slopeBias = slopeBias});
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Debug names, formats and native objects

void RecordingGfxDevice::SetTextureName(TextureID texture, const char* name)
{
    if (!m_Serialize)
    {
        m_RealDevice->SetTextureName(texture, name);
        return;
    }
    // Set before the size check, so a block is marked even if the name turns out too long and is
    // dropped.
    SetNotReplayable();
    const uint32_t length = ClientNameLength(name);
    // The check counts 12 fixed bytes and the padded text with its zero. A name that does not fit
    // is left out, and the texture merely stays without it.
    if (!GfxCommandFitsQueue(*m_CurrentQueue, 12 + AlignGfxStreamSize(length), "SetTextureName"))
        return;
    // The empty text replaces a null pointer, so that the length of 1 has one real byte behind it.
    WriteClientCommand(m_CurrentQueue,
        GfxSetTextureNamePayload{.texture = texture, .nameSize = length, .name = name != nullptr ? name : ""});
}

namespace
{
// The four name commands that carry a 16-byte head: the object at 0 and the text length at 8.
template<class Payload>
void WriteClientNamedObject(BlockingRingBuffer* queue, const void* object, const char* name)
{
    const uint32_t length = ClientNameLength(name);
    // The fixed part is 24 bytes, of which the head takes 16. As with SetTextureName, a name that
    // does not fit is dropped.
    if (!GfxCommandFitsQueue(*queue, 24 + AlignGfxStreamSize(length), "Naming a device object"))
        return;
    Payload payload;
    // Stores the pointer itself, which for surfaces and buffers is the client's record. The text
    // length follows in the next 4 bytes.
    payload.head.Set(0, object);
    payload.head.Set(8, length);
    payload.name = name != nullptr ? name : "";
    WriteClientCommand(queue, payload);
}
} // namespace

void RecordingGfxDevice::SetRenderSurfaceName(RenderSurface* surface, const char* name)
{
    if (!m_Serialize)
    {
        m_RealDevice->SetRenderSurfaceName(GetRealSurface(surface), name);
        return;
    }
    SetNotReplayable();
    WriteClientNamedObject<GfxSetRenderSurfaceNamePayload>(m_CurrentQueue, surface, name);
}

void RecordingGfxDevice::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (!m_Serialize)
    {
        m_RealDevice->SetBufferName(GetRealBuffer(buffer), name);
        return;
    }
    SetNotReplayable();
    WriteClientNamedObject<GfxSetBufferNamePayload>(m_CurrentQueue, buffer, name);
}

void RecordingGfxDevice::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (!m_Serialize)
    {
        // The program is passed on untranslated: CreateGpuProgram returns the pointer it got from
        // the real device, so there is no client record in between.
        m_RealDevice->SetGpuProgramName(program, name);
        return;
    }
    SetNotReplayable();
    WriteClientNamedObject<GfxSetGpuProgramNamePayload>(m_CurrentQueue, program, name);
}

void RecordingGfxDevice::SetComputeProgramName(ComputeProgramHandle program, const char* name)
{
    if (!m_Serialize)
    {
        m_RealDevice->SetComputeProgramName(GetRealComputeProgram(program), name);
        return;
    }
    SetNotReplayable();
    // The handle is turned into a pointer only to fit the shared helper. Nothing here follows it.
    WriteClientNamedObject<GfxSetComputeProgramNamePayload>(m_CurrentQueue, reinterpret_cast<const void*>(program), name);
}

int32_t RecordingGfxDevice::GetDefaultRTFormat()
{
    return m_RealDevice != nullptr ? m_RealDevice->GetDefaultRTFormat() : 0;
}

int32_t RecordingGfxDevice::GetDefaultHDRRTFormat()
{
    // Before a real device is set, the base class supplies the format.
    return m_RealDevice != nullptr ? m_RealDevice->GetDefaultHDRRTFormat() : GfxDevice::GetDefaultHDRRTFormat();
}

void* RecordingGfxDevice::GetNativeGfxDevice()
{
    // Native objects are asked for on the calling thread, so the worker must be off the device.
    // Unless ownership is already held, this costs a threaded client two waits: one to take the
    // device and one to give it back.
    AcquireThreadOwnership();
    void* answer = m_RealDevice != nullptr ? m_RealDevice->GetNativeGfxDevice() : nullptr;
    ReleaseThreadOwnership();
    return answer;
}

intptr_t RecordingGfxDevice::GetNativeTexturePointer(TextureID texture)
{
    // The handover runs behind the commands already in the current queue, so a texture created by
    // one of them exists by the time it is asked for.
    AcquireThreadOwnership();
    const intptr_t answer = m_RealDevice != nullptr ? m_RealDevice->GetNativeTexturePointer(texture) : 0;
    ReleaseThreadOwnership();
    return answer;
}

void* RecordingGfxDevice::GetNativeVertexBufferPointer(GfxBuffer* buffer)
{
    // A null buffer is answered before ownership is taken, which saves both waits.
    if (buffer == nullptr)
        return nullptr;
    AcquireThreadOwnership();
    // The buffer is a client record, and the native pointer belongs to the real buffer behind it.
    void* answer = m_RealDevice != nullptr ? m_RealDevice->GetNativeVertexBufferPointer(GetRealBuffer(buffer)) : nullptr;
    ReleaseThreadOwnership();
    return answer;
}

void* RecordingGfxDevice::GetNativeIndexBufferPointer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return nullptr;
    AcquireThreadOwnership();
    void* answer = m_RealDevice != nullptr ? m_RealDevice->GetNativeIndexBufferPointer(GetRealBuffer(buffer)) : nullptr;
    ReleaseThreadOwnership();
    return answer;
}

void* RecordingGfxDevice::GetNativeComputeBufferPointer(ComputeBufferID buffer)
{
    // An ID of 0 means no buffer and is answered without a handover.
    if (buffer == 0)
        return nullptr;
    AcquireThreadOwnership();
    void* answer = m_RealDevice != nullptr ? m_RealDevice->GetNativeComputeBufferPointer(buffer) : nullptr;
    ReleaseThreadOwnership();
    return answer;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Plug-ins, compute buffers, random-write targets and procedural draws

void RecordingGfxDevice::InvokePluginCallback(GfxPluginCallback callback, int32_t eventId, void* data, int32_t reserved)
{
    if (!m_Serialize)
    {
        m_RealDevice->InvokePluginCallback(callback, eventId, data, reserved);
        return;
    }
    // A size in the last argument asks for the data to be copied; without one its address goes.
    const uint64_t size = reserved > 0 && data != nullptr ? uint64_t(reserved) : 0;
    // When nothing is copied the size is 0, and the check covers just the 32 fixed bytes. A call
    // that does not fit is dropped, so the callback does not run.
    if (!GfxCommandFitsQueue(*m_CurrentQueue, 32 + AlignGfxStreamSize(size), "InvokePluginCallback"))
        return;
    GfxInvokePluginCallbackPayload p;
    p.callback = uint64_t(uintptr_t(callback));
    p.eventId = uint32_t(eventId);
    // A reserved of 48 with data sends a copy of 48 bytes, and the caller may free its block after
    // the call. A reserved of 0 or less, or null data, gives size 0: then the address counts, and
    // the memory behind it must last until the worker has run the callback.
    p.size = size;
    p.data = data;
    p.address = uint64_t(uintptr_t(data));
    WriteClientCommand(m_CurrentQueue, p).Publish();
}

void RecordingGfxDevice::IssuePluginCustomBlit(GfxPluginCallback callback, void* blitParameters)
{
    if (!m_Serialize)
    {
        m_RealDevice->IssuePluginCustomBlit(callback, blitParameters);
        return;
    }
    GfxIssuePluginCustomBlitPayload p;
    p.callback = uint64_t(uintptr_t(callback));
    // The 32 bytes are copied, so the caller's block may go once the method returns. A block that
    // is not null must therefore be at least 32 bytes long. On the direct path the plug-in gets
    // the caller's own pointer instead.
    if (blitParameters != nullptr)
        memcpy(p.parameters.bytes, blitParameters, 32);
    WriteClientCommand(m_CurrentQueue, p).Publish();
}

void RecordingGfxDevice::IssuePluginCustomTextureUpdate(GfxPluginCallback callback, void* updateParameters)
{
    if (!m_Serialize)
    {
        m_RealDevice->IssuePluginCustomTextureUpdate(callback, updateParameters);
        return;
    }
    GfxIssuePluginCustomTextureUpdatePayload p;
    p.callback = uint64_t(uintptr_t(callback));
    // As in IssuePluginCustomBlit, 32 bytes are read from a block that is not null and travel with
    // the command.
    if (updateParameters != nullptr)
        memcpy(p.parameters.bytes, updateParameters, 32);
    WriteClientCommand(m_CurrentQueue, p).Publish();
}

void RecordingGfxDevice::IssuePluginEvent(int32_t eventId)
{
    if (!m_Serialize)
    {
        m_RealDevice->IssuePluginEvent(eventId);
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxIssuePluginEventPayload{.eventId = uint32_t(eventId)});
}

void RecordingGfxDevice::IssuePluginEventAndData(GfxPluginEventCallback callback, int32_t eventId)
{
    if (!m_Serialize)
    {
        m_RealDevice->IssuePluginEventAndData(callback, eventId);
        return;
    }
    // The callback goes as a bare address, so the plug-in's code has to stay loaded until the
    // worker has reached the command.
    WriteClientCommand(m_CurrentQueue,
        GfxIssuePluginEventAndDataPayload{.callback = uint64_t(uintptr_t(callback)), .eventId = uint32_t(eventId)});
}

void RecordingGfxDevice::SetComputeBufferCounterValue(ComputeBufferID buffer, uint32_t value)
{
    if (!m_Serialize)
    {
        m_RealDevice->SetComputeBufferCounterValue(buffer, value);
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxSetComputeBufferCounterValuePayload{.buffer = buffer, .value = value});
}

void RecordingGfxDevice::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t byteOffset)
{
    if (!m_Serialize)
    {
        m_RealDevice->CopyComputeBufferCount(source, destination, byteOffset);
        return;
    }
    // The worker performs the copy in queue order, after the earlier commands that may still
    // change the counter.
    WriteClientCommand(m_CurrentQueue,
        GfxCopyComputeBufferCountPayload{.source = source, .destination = destination, .byteOffset = byteOffset});
}

void RecordingGfxDevice::SetRandomWriteTargetTexture(int32_t index, TextureID texture)
{
    // One flag serves all slots. Binding again does not lower it, and ClearRandomWriteTargets is
    // what resets it.
    m_RandomWriteTargetsBound = true;
    if (!m_Serialize)
    {
        m_RealDevice->SetRandomWriteTargetTexture(index, texture);
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxSetRandomWriteTargetTexturePayload{.index = uint32_t(index), .texture = texture});
}

void RecordingGfxDevice::SetRandomWriteTargetBuffer(int32_t index, ComputeBufferID buffer)
{
    m_RandomWriteTargetsBound = true;
    if (!m_Serialize)
    {
        m_RealDevice->SetRandomWriteTargetBuffer(index, buffer);
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxSetRandomWriteTargetBufferPayload{.index = uint32_t(index), .buffer = buffer});
}

void RecordingGfxDevice::ClearRandomWriteTargets()
{
    m_RandomWriteTargetsBound = false;
    if (!m_Serialize)
    {
        m_RealDevice->ClearRandomWriteTargets();
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxClearRandomWriteTargetsPayload{});
}

// Both conditions are needed: bit 15 is the mask 0x8000, and without it the answer is false even
// if a target was set.
bool RecordingGfxDevice::HasActiveRandomWriteTarget()
{
    // Only devices whose shaders can write to random targets report them (capability bit 15).
    return (GetGpuCapabilities().shaderCaps & (1u << 15)) != 0 && m_RandomWriteTargetsBound;
}

void RecordingGfxDevice::DrawNullGeometry(int32_t topology, int32_t vertexCount, int32_t instanceCount)
{
    if (!m_Serialize)
    {
        m_RealDevice->DrawNullGeometry(topology, vertexCount, instanceCount);
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxDrawNullGeometryPayload{.topology = uint32_t(topology),
        .vertexCount = uint32_t(vertexCount), .instanceCount = uint32_t(instanceCount)});
}

void RecordingGfxDevice::DrawNullGeometryIndirect(int32_t topology, ComputeBufferID argumentBuffer, uint32_t argumentOffset)
{
    if (!m_Serialize)
    {
        // Compute buffers are named by IDs that the real device takes as they are, so this path
        // has nothing to translate.
        m_RealDevice->DrawNullGeometryIndirect(topology, argumentBuffer, argumentOffset);
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxDrawNullGeometryIndirectPayload{.topology = uint32_t(topology),
        .argumentBuffer = argumentBuffer, .offset = argumentOffset});
}

void RecordingGfxDevice::DrawNullGeometryIndexed(int32_t topology, GfxBuffer* indexBuffer, int32_t indexCount, int32_t instanceCount, int32_t startIndex)
{
    if (!m_Serialize)
    {
        // The index buffer is a client record and has to be replaced by the real one. The queued
        // form sends the record itself.
        m_RealDevice->DrawNullGeometryIndexed(topology, GetRealBuffer(indexBuffer), indexCount, instanceCount, startIndex);
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxDrawNullGeometryIndexedPayload{.topology = uint32_t(topology), .indexBuffer = indexBuffer,
        .indexCount = uint32_t(indexCount), .instanceCount = uint32_t(instanceCount), .startIndex = uint32_t(startIndex)});
}

void RecordingGfxDevice::DrawNullGeometryIndexedIndirect(int32_t topology, GfxBuffer* indexBuffer, ComputeBufferID argumentBuffer, uint32_t argumentOffset)
{
    if (!m_Serialize)
    {
        // Of the two buffers just the index buffer is translated, since the argument buffer is an
        // ID.
        m_RealDevice->DrawNullGeometryIndexedIndirect(topology, GetRealBuffer(indexBuffer), argumentBuffer, argumentOffset);
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxDrawNullGeometryIndexedIndirectPayload{.topology = uint32_t(topology),
        .indexBuffer = indexBuffer, .argumentBuffer = argumentBuffer, .offset = argumentOffset});
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Displays, stereo, background uploads and the transient geometry buffer

void RecordingGfxDevice::SetDisplayRenderingActive(bool active)
{
    if (!m_Serialize)
    {
        m_RealDevice->SetDisplayRenderingActive(active);
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxSetDisplayRenderingActivePayload{.active = active ? 1u : 0u});
}

void RecordingGfxDevice::ResetBackBufferState()
{
    if (!m_Serialize)
    {
        m_RealDevice->ResetBackBufferState();
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxResetBackBufferStatePayload{.value = 0});
}

void RecordingGfxDevice::SetStereoRenderingMode(int32_t mode)
{
    // The comparison is with the client's own copy, so it holds even while an earlier change is
    // still in the queue. Setting the same mode again sends nothing and leaves the dirty mark
    // alone.
    if (mode == m_Context.m_StereoRenderingMode)
        return;
    m_Context.m_StereoRenderingMode = mode;
    m_Context.m_StateDirty = true;
    if (!m_Serialize)
    {
        m_RealDevice->SetStereoRenderingMode(mode);
        return;
    }
    WriteClientCommand(m_CurrentQueue, GfxSetStereoRenderingModePayload{.mode = uint32_t(mode)});
}

void RecordingGfxDevice::IssueVRDeviceEvent(int32_t eventKind, uint32_t value)
{
    if (!m_Serialize)
    {
        m_RealDevice->IssueVRDeviceEvent(eventKind, value);
        return;
    }
    GfxIssueVRDeviceEventPayload p;
    p.event.Set(0, uint32_t(eventKind));
    p.event.Set(4, uint32_t(value));
    WriteClientCommand(m_CurrentQueue, p);
}

bool RecordingGfxDevice::IsDisplayOutputReady()
{
    // Without a real device the output counts as ready, so a caller that polls for it does not
    // hang.
    return m_RealDevice == nullptr || m_RealDevice->IsDisplayOutputReady();
}

uint32_t RecordingGfxDevice::GetDeviceCacheKey()
{
    // The copy is refreshed by SetRealDevice and by BeginFrame.
    return m_DeviceCacheKey;
}

int32_t RecordingGfxDevice::SetActiveDisplay(int32_t displayIndex)
{
    if (!m_Serialize)
        return m_RealDevice->SetActiveDisplay(displayIndex);
    WriteClientCommand(m_CurrentQueue, GfxSetActiveDisplayPayload{.displayIndex = uint32_t(displayIndex)}).Publish();
    // The queued path does not wait for the worker, so 1 only says that the command was sent. The
    // direct path returns the real device's own answer.
    return 1;
}

void RecordingGfxDevice::ProcessAsyncUploads(int32_t timeSliceMilliseconds, int32_t bufferSize, bool persistentBuffer)
{
    if (!m_Serialize)
    {
        m_RealDevice->ProcessAsyncUploads(timeSliceMilliseconds, bufferSize, persistentBuffer);
        return;
    }
    // The time slice is spent by the thread that executes the command, so on this path the client
    // goes on at once.
    WriteClientCommand(m_CurrentQueue, GfxProcessAsyncUploadsPayload{.timeSlice = uint32_t(timeSliceMilliseconds),
        .bufferSize = uint32_t(bufferSize), .persistentBuffer = persistentBuffer ? 1u : 0u}).Publish();
}

void RecordingGfxDevice::WaitForAsyncUpload(int32_t persistentBuffer, AsyncUploadRequest* upload, int32_t completionBufferSize, int32_t bufferSize)
{
    // On the queued path the client itself does not wait: it publishes the command and returns.
    // The upload goes as an address and must stay alive until the worker has executed the command.
    if (!m_Serialize)
    {
        m_RealDevice->WaitForAsyncUpload(persistentBuffer, upload, completionBufferSize, bufferSize);
        return;
    }
    GfxWaitForAsyncUploadPayload payload;
    payload.persistentBuffer = uint32_t(persistentBuffer);
    payload.upload.Set(0, uint64_t(uintptr_t(upload)));
    // The step through uint32_t keeps a negative value from spreading its sign over the upper
    // half: -1 becomes 0x00000000FFFFFFFF.
    payload.upload.Set(8, uint64_t(uint32_t(completionBufferSize)));
    payload.bufferSize = uint32_t(bufferSize);
    WriteClientCommand(m_CurrentQueue, payload).Publish();
}

bool RecordingGfxDevice::CanAdvanceFrame()
{
    return !ClientGraphicsJobsEnabled();
}

// The device keeps the buffer (made once, under the device mutex) and destroys it.
TransientGeometryBuffer* RecordingGfxDevice::CreateDynamicVBO()
{
    // GetClientTransientGeometryBuffer casts to this type, so another kind of buffer made here
    // would break that cast.
    return new ClientTransientGeometryBuffer(*this);
}

/*
 * Implements the part of the graphics device that does not depend on a particular graphics API.
 * Methods with trivial bodies are generated from the slot table, and the rest are written out
 * below it. The constructor makes the geometry jobs and then calls InitState for the
 * immediate-mode state and the other defaults; the destructor waits for the jobs before it frees
 * anything. Geometry, upload, immediate-mode and statistics calls are passed on to helper objects,
 * while render jobs leave fences that EndAsyncJobFrame waits for. Texture and compute-buffer ids
 * come from counters shared by the whole process.
 */
#include "Runtime/GfxDevice/Interface/GfxDevice.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "Runtime/Core/Logging/Assert.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Services/AsyncUploadServices.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobs.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/ImmediateModeState.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderNodes/RenderJobContext.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/Interface/SharedDeviceData.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/Plugins/NativePluginEvents.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

// ---------------------------------------------------------------------------------------------
// The trivial default bodies, generated from the slot table.

#define QUELT_GFX_DEFINE_PURE(result, name, parameters)
#define QUELT_GFX_DEFINE_BODY(result, name, parameters)
#define QUELT_GFX_DEFINE_DTOR(result, name, parameters)
#define QUELT_GFX_DEFINE_NOOP(result, name, parameters) result GfxDevice::name parameters {}
// The empty braces value-initialise the result, so the same body yields 0, false, a null pointer
// or a zeroed struct.
#define QUELT_GFX_DEFINE_ZERO(result, name, parameters) result GfxDevice::name parameters { return {}; }
#define QUELT_GFX_DEFINE_TRUE(result, name, parameters) result GfxDevice::name parameters { return true; }
// The base column of each row is pasted into a macro name and so selects the body. PURE, BODY and
// DTOR rows generate nothing here. The helper macros must therefore exist before the table is
// included, and they are undefined straight after it.
#define QUELT_GFX_SLOT(number, name, base, result, parameters, arguments) \
    QUELT_GFX_DEFINE_##base(result, name, parameters)
#include "Runtime/GfxDevice/Interface/GfxDeviceSlots.def"
#undef QUELT_GFX_DEFINE_PURE
#undef QUELT_GFX_DEFINE_BODY
#undef QUELT_GFX_DEFINE_DTOR
#undef QUELT_GFX_DEFINE_NOOP
#undef QUELT_GFX_DEFINE_ZERO
#undef QUELT_GFX_DEFINE_TRUE

namespace
{
// Texture ids 1-10 are never handed out; compute-buffer ids start at 1.
std::atomic<uint32_t> g_TextureIdCounter{10};
std::atomic<uint32_t> g_ComputeBufferIdCounter{0};

// Guards only the lazy creation of a device's transient geometry buffer.
std::recursive_mutex& GetGfxDeviceMutex()
{
    // Built on first use, which the language makes thread-safe. Being recursive, it can be taken
    // again by the thread that holds it, for example from within CreateDynamicVBO.
    static std::recursive_mutex mutex;
    return mutex;
}

// The player setting "graphicsJobs"; off before the settings are loaded.
bool AreGraphicsJobsEnabled()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->m_GraphicsJobs;
}

// Rounds up to a power of two: 5 gives 8, while 0 and 1 give 1. The loop stops at 0x80000000,
// because one more shift would give 0 and never end; a larger value has no 32-bit power above it
// and is returned unchanged.
uint32_t NextPowerOfTwo(uint32_t value)
{
    uint32_t result = 1;
    while (result < value && result != 0x80000000u)
        result <<= 1;
    return result < value ? value : result;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and base state

GfxDevice::GfxDevice(int32_t memLabel)
    : m_MemLabel(memLabel), m_RenderJobFences(static_cast<MemLabelIdentifier>(memLabel))
{
    char name[] = "_QueltFBInput0";
    for (int index = 0; index < 8; ++index)
    {
        // The array ends in a digit and the terminator, so sizeof - 2 is the index of the digit.
        // The loop interns _QueltFBInput0 to _QueltFBInput7.
        name[sizeof(name) - 2] = static_cast<char>('0' + index);
        InternPropertyName(m_FramebufferInputNames[index], name);
    }
    // Out of memory (already reported) the device works on without geometry jobs: scheduling
    // then runs nothing and synchronising has nothing to wait for.
    void* jobsBlock = AllocateMemory(sizeof(GeometryJobs), alignof(GeometryJobs), static_cast<MemLabelIdentifier>(memLabel));
    if (jobsBlock != nullptr)
        m_GeometryJobs = new (jobsBlock) GeometryJobs(memLabel);
    InitState();
}

GfxDevice::~GfxDevice()
{
    // Jobs come first, since one that is still running could use the transient buffer or the
    // GeometryJobs object released below. Calls made from a destructor reach GfxDevice's own
    // versions, so a derived device has to release what its overrides own in its own destructor.
    SyncAllGeometryJobs();
    DestroyDynamicVBO();
    ReleaseImmediateModeState();
    if (m_GeometryJobs != nullptr)
    {
        // The object was built with placement new in a block from AllocateMemory, so it is
        // destroyed by hand and its block goes back under the same label.
        m_GeometryJobs->~GeometryJobs();
        FreeMemory(m_GeometryJobs, static_cast<MemLabelIdentifier>(m_MemLabel));
        m_GeometryJobs = nullptr;
    }
}

GeometryJobs& GfxDevice::GetGeometryJobs()
{
    // The reference cannot express a missing object, so a caller needs the constructor's
    // allocation to have succeeded. The forwarding methods below accept its absence instead.
    QUELT_ASSERT(m_GeometryJobs != nullptr, "the device has no geometry jobs");
    return *m_GeometryJobs;
}

uint32_t GfxDevice::AllocateGeometryJobHandle()
{
    // Without geometry jobs the handle is 0, and SyncGeometryJob then returns without looking at
    // it.
    return m_GeometryJobs != nullptr ? m_GeometryJobs->AllocateHandle() : 0;
}

void GfxDevice::ScheduleGeometryJobs(GeometryJobFunction* jobFunction, const GeometryJobData* jobs, uint32_t jobCount)
{
    if (m_GeometryJobs != nullptr)
        m_GeometryJobs->ScheduleGeometryJobs(*this, jobFunction, jobs, jobCount);
}

void GfxDevice::ScheduleDynamicVBOGeometryJobs(TransientGeometryJobFunction* jobFunction, GeometryJobCombineFunction* combineFunction,
    GeometryJobFenceCallback* fenceCallback, TransientGeometryJobData* jobData, uint32_t jobCount, int32_t topology,
    TransientGeometryChunk* outChunk)
{
    if (m_GeometryJobs != nullptr)
        m_GeometryJobs->ScheduleDynamicVBOGeometryJobs(*this, jobFunction, combineFunction, fenceCallback, jobData, jobCount,
            topology, outChunk);
}

void GfxDevice::SyncGeometryJob(uint32_t jobHandle)
{
    if (m_GeometryJobs != nullptr)
        m_GeometryJobs->SyncGeometryJob(*this, jobHandle);
}

void GfxDevice::SyncAllGeometryJobs()
{
    if (m_GeometryJobs != nullptr)
        m_GeometryJobs->SyncAllGeometryJobs(*this);
}

// ---------------------------------------------------------------------------------------------
// Immediate mode: every operation acts on the device's state, which InitState makes.

void GfxDevice::ImmediateBegin(int32_t primitiveKind, int32_t channelMask)
{
    // The state is null when its allocation failed and after ReleaseImmediateModeState; immediate
    // calls are then dropped until InitState makes a new one.
    if (m_Immediate != nullptr)
        m_Immediate->Begin(primitiveKind, channelMask);
}

void GfxDevice::ImmediateVertex(float x, float y, float z)
{
    if (m_Immediate != nullptr)
        m_Immediate->Vertex(x, y, z);
}

void GfxDevice::ImmediateNormal(float x, float y, float z)
{
    if (m_Immediate != nullptr)
        m_Immediate->Normal(x, y, z);
}

void GfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    if (m_Immediate != nullptr)
        m_Immediate->Color(r, g, b, a);
}

void GfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    if (m_Immediate != nullptr)
        m_Immediate->TexCoordAll(x, y, z);
}

void GfxDevice::ImmediateTexCoord(int32_t unit, float x, float y, float z)
{
    if (m_Immediate != nullptr)
        m_Immediate->TexCoord(unit, x, y, z);
}

void GfxDevice::ImmediateEnd()
{
    if (m_Immediate != nullptr)
        m_Immediate->End();
}

void GfxDevice::SkinOnGPUWithCompute(GfxBuffer* sourceVertices, GfxBuffer* skinWeights, SkinPoseBufferHolder* bones,
    GfxBuffer* destination, int32_t vertexCount, int32_t bonesPerVertex, uint32_t channelMask)
{
    if (m_GeometryJobs != nullptr)
        m_GeometryJobs->SkinOnGPUWithCompute(sourceVertices, skinWeights, bones, destination, vertexCount, bonesPerVertex, channelMask);
}

// The frame's pass stops at no texture; the third argument is not used by the manager.
void GfxDevice::ProcessAsyncUploads(int32_t timeSliceMilliseconds, int32_t bufferSize, bool persistentBuffer)
{
    (void)persistentBuffer;
    GetAsyncUploadServices().ProcessUploads(*this, timeSliceMilliseconds, bufferSize, 0);
}

// The recorded call carries its arguments in this order: the first is the texture whose upload
// each round stops after, the second and third are the handle (request and its sequence number
// when queued), the last is the ring size each round runs with.
void GfxDevice::WaitForAsyncUpload(int32_t persistentBuffer, AsyncUploadRequest* upload, int32_t completionBufferSize, int32_t bufferSize)
{
    AsyncUploadServices& uploads = GetAsyncUploadServices();
    // The test comes before the work, so a finished upload returns at once. Otherwise the waiting
    // thread processes uploads itself, in rounds with a time slice of 2 ms, and pauses between
    // them until the request is complete.
    while (!uploads.IsUploadComplete(upload, uint32_t(completionBufferSize)))
    {
        uploads.ProcessUploads(*this, 2, bufferSize, TextureID(persistentBuffer));
        uploads.WaitBetweenRounds();
    }
}

// The base device reads nothing after the call: shared data is released at once.
void GfxDevice::ReleaseSharedTextureData(SharedTextureData* data)
{
    if (data != nullptr)
        data->Release();
}

void GfxDevice::ReleaseAsyncCommandHeader(AsyncCommandHeader* header)
{
    if (header != nullptr)
        header->Release();
}

GpuProgram* GfxDevice::CreateGpuProgram(int32_t programType, const void* source, size_t size, GpuProgramCreationRecord& record)
{
    return CreateGpuProgramFromSource(programType, source, &record.m_Parameters, record.m_ShaderName, size, &record);
}

void GfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    delete program;
}

void GfxDevice::InitState()
{
    // An existing immediate-mode object is kept when InitState runs again; the members below are
    // reset each time.
    if (m_Immediate == nullptr)
    {
        void* block = AllocateMemory(sizeof(ImmediateModeState), alignof(ImmediateModeState), static_cast<MemLabelIdentifier>(m_MemLabel));
        if (block != nullptr) // out of memory, already reported: immediate mode draws nothing
            m_Immediate = new (block) ImmediateModeState(*this);
    }
    m_Context = GfxDeviceTransformContext();
    m_TransformChangedBits = 0;
    m_GlobalStencilRefBits = 0;
    m_CurrentSubPass = -1;
    m_DynamicBatch = DeviceDynamicBatch();
    // The list is circular and its head is a member of the device, so an empty list is a head that
    // points at itself. Resetting the head does not touch the links of buffers that were in the
    // list.
    m_BufferList.m_Previous = &m_BufferList;
    m_BufferList.m_Next = &m_BufferList;
    m_Stereo.Initialize(this, nullptr);
}

void GfxDevice::ReleaseImmediateModeState()
{
    if (m_Immediate == nullptr)
        return;
    m_Immediate->~ImmediateModeState();
    FreeMemory(m_Immediate, static_cast<MemLabelIdentifier>(m_MemLabel));
    // Clearing the pointer makes a second release do nothing, which matters because both
    // ReleaseSharedResources and the destructor come here.
    m_Immediate = nullptr;
}

void GfxDevice::ReleaseSharedResources()
{
    ReleaseImmediateModeState();
    // The destructor does not delete these buffers, so this has to run while the device can still
    // carry out DeleteBuffer. The slots are cleared, and GetDefaultVertexBuffer would create a
    // buffer anew.
    for (GfxBuffer*& buffer : m_DefaultVertexBuffers)
    {
        if (buffer != nullptr)
            DeleteBuffer(buffer);
        buffer = nullptr;
    }
}

void GfxDevice::SetAsThreadDevice()
{
    SetThreadGfxDevice(this);
}

// ---------------------------------------------------------------------------------------------
// Buffer list and default vertex buffers

void GfxDevice::RegisterBuffer(GfxBuffer* buffer)
{
    // Unlinking first lets a buffer that is already listed be registered again: it moves to the
    // front instead of leaving its old neighbours pointing at it. The buffer must not be null.
    UnregisterBuffer(buffer);
    buffer->m_Previous = &m_BufferList;
    buffer->m_Next = m_BufferList.m_Next;
    // The old first entry has to be updated before the head's m_Next changes, as that is the only
    // path to it. In an empty list the entry is the head itself, which ends up with the buffer on
    // both sides.
    m_BufferList.m_Next->m_Previous = buffer;
    m_BufferList.m_Next = buffer;
}

void GfxDevice::UnregisterBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr || !buffer->IsLinked())
        return;
    // The head serves as neighbour at both ends, so the first and the last buffer need no special
    // case.
    buffer->m_Previous->m_Next = buffer->m_Next;
    buffer->m_Next->m_Previous = buffer->m_Previous;
    buffer->m_Previous = nullptr;
    buffer->m_Next = nullptr;
}

// Returns a buffer that repeats one constant element for at least vertexCount vertices, for meshes
// that lack the stream. The device owns it and keeps one per kind. A request that outgrows the
// buffer deletes and replaces it, so a pointer from an earlier call must not be kept. The result
// is null for an unknown kind, for a count that is too large and when memory runs out; outStride
// is 0 only for the unknown kind.
GfxBuffer* GfxDevice::GetDefaultVertexBuffer(int32_t kind, uint32_t vertexCount, uint32_t& outStride)
{
    if (kind < 0 || kind >= kDefaultVertexBufferKindCount)
    {
        outStride = 0;
        return nullptr;
    }
    // 28 bytes are the seven floats of normal and tangent; the other kinds use two 32-bit words.
    const uint32_t stride = kind == kDefaultVertexBufferNormalTangent ? 28 : 8;
    outStride = stride;
    const uint32_t count = vertexCount == 0 ? 1 : vertexCount;
    // A count whose byte size passes 32 bits cannot be a vertex stream.
    if (count > UINT32_MAX / stride / 2)
        return nullptr;
    GfxBuffer*& buffer = m_DefaultVertexBuffers[kind];
    // The limit above keeps this 32-bit product from wrapping, so a huge count cannot pass as one
    // that fits.
    if (buffer != nullptr && buffer->m_Desc.m_Size >= count * stride)
        return buffer;
    if (buffer != nullptr)
        DeleteBuffer(buffer);
    // Cleared before the steps that can fail, so an early return leaves an empty slot and not a
    // pointer to the deleted buffer. The next call then tries again.
    buffer = nullptr;

    // Rounding up saves re-creation while counts grow slowly: 100 vertices get room for 128. The
    // extra division by 2 in the limit leaves space for it. At stride 28 the largest count,
    // 76695844, becomes 134217728 vertices or 3758096384 bytes, which still fits the 32-bit
    // m_Size.
    const uint32_t capacity = NextPowerOfTwo(count);
    const size_t byteSize = static_cast<size_t>(capacity) * stride;
    uint32_t element[7];
    switch (kind)
    {
        case kDefaultVertexBufferWhiteColor:
            element[0] = 0xFFFFFFFFu;
            element[1] = 0;
            break;
        case kDefaultVertexBufferColorOrder:
            // The two words trade places on a device that swaps red and blue in colours.
            if (GetGpuCapabilities().swapRedBlueInColors)
            {
                element[0] = 0x000000FFu;
                element[1] = 0x00FF0000u;
            }
            else
            {
                element[0] = 0x00FF0000u;
                element[1] = 0x000000FFu;
            }
            break;
        default:
        {
            // Three floats of normal (0, 0, -1) are followed by four of tangent (1, 0, 0, -1),
            // which fill all seven words of the element.
            const float normalTangent[7] = {0.0f, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, -1.0f};
            std::memcpy(element, normalTangent, sizeof(normalTangent));
            break;
        }
    }
    uint8_t* data = static_cast<uint8_t*>(
        AllocateMemory(byteSize, kDefaultMemoryAlignment, static_cast<MemLabelIdentifier>(m_MemLabel),
            kAllocateOptionReturnNullIfOutOfMemory));
    if (data == nullptr)
        return nullptr;
    // The whole capacity is filled, not just the requested count, because later calls hand out the
    // same buffer for larger counts up to that capacity.
    for (uint32_t index = 0; index < capacity; ++index)
        std::memcpy(data + static_cast<size_t>(index) * stride, element, stride);

    GfxBufferDesc desc;
    desc.m_Size = static_cast<uint32_t>(byteSize);
    desc.m_Target = 1;
    desc.m_Mode = 0;
    desc.m_Usage = 1;
    desc.m_Stride = 0;
    desc.m_Flags = 0;
    buffer = CreateBuffer(desc, data, 0);
    // The data is freed as soon as CreateBuffer returns, so an implementation has to upload or
    // copy it before then.
    FreeMemory(data, static_cast<MemLabelIdentifier>(m_MemLabel));
    return buffer;
}

// ---------------------------------------------------------------------------------------------
// Transient geometry and render jobs

TransientGeometryBuffer* GetDeviceTransientGeometryBuffer(GfxDevice& device)
{
    // The look without the lock keeps the common case cheap. Two threads that both find nothing
    // queue at the mutex, and the method called under it checks again, so just one of them creates
    // the buffer.
    TransientGeometryBuffer* buffer = device.GetTransientGeometryBufferIfCreated();
    if (buffer != nullptr)
        return buffer;
    std::lock_guard<std::recursive_mutex> lock(GetGfxDeviceMutex());
    return device.GetOrCreateTransientGeometryBufferLocked();
}

TransientGeometryBuffer* GfxDevice::GetOrCreateTransientGeometryBufferLocked()
{
    // A relaxed load is enough, since creation happens with the mutex held. The release store
    // below publishes the finished object to threads that load the pointer with acquire semantics
    // outside the lock. If creation yields null, null is stored and the next call tries again.
    TransientGeometryBuffer* buffer = m_TransientGeometry.load(std::memory_order_relaxed);
    if (buffer == nullptr)
    {
        buffer = CreateDynamicVBO();
        m_TransientGeometry.store(buffer, std::memory_order_release);
    }
    return buffer;
}

void GfxDevice::DestroyDynamicVBO()
{
    // The exchange hands the pointer to a single caller, so repeated calls cannot delete it twice;
    // deleting null does nothing.
    delete m_TransientGeometry.exchange(nullptr, std::memory_order_acq_rel);
}

JobFence* GfxDevice::AddRenderJobFence()
{
    // The result is null when the array cannot grow, and ScheduleRenderJob checks for that.
    return m_RenderJobFences.emplace_back();
}

void ScheduleRenderJob(GfxDevice& device, void (*jobFunction)(void*), void* jobData)
{
    // Without room for its fence nothing could wait for the job: it runs here instead.
    JobFence* fence = device.AddRenderJobFence();
    if (fence == nullptr)
    {
        jobFunction(jobData);
        return;
    }
    ScheduleJob(*fence, jobFunction, jobData);
}

void GfxDevice::EndAsyncJobFrame()
{
    // Every fence is waited for before the array is cleared, because clearing ends the fences'
    // lifetime while their jobs might still run. The vertex declarations are flushed after that,
    // when no render job of the frame is left.
    for (size_t index = m_RenderJobFences.size(); index > 0; --index)
        SyncFence(m_RenderJobFences[index - 1]);
    m_RenderJobFences.clear();
    if (AreGraphicsJobsEnabled())
        FlushJobVertexDeclarations();
}

void GfxDevice::ExecuteRenderJobs(int32_t count, RenderJobFunction* jobFunction, RenderJobContext** contexts,
    void* userData, JobFence* fence)
{
    // This implementation runs the jobs one after another on the calling thread, so what they
    // depend on has to be finished first. The fence is not cleared, and others can still wait on
    // it.
    if (fence != nullptr)
        SyncFenceNoClear(*fence);
    for (int32_t index = 0; index < count; ++index)
    {
        RenderJobContext* context = contexts[index];
        // The context must know its device before the job function uses it. Release afterwards
        // gives up the reference passed in, so the caller must not rely on the contexts once this
        // returns.
        context->m_Device = this;
        jobFunction(context, userData);
        context->Release();
    }
}

// The setting as the global shader state copied it, so that a frame's job split stays as it was
// when rendering started.
int32_t GfxDevice::GetRenderJobCount(int32_t)
{
    const JobQueue* queue = GetJobQueue();
    if (!GetGlobalShaderState().AreGraphicsJobsEnabled() || queue == nullptr)
        return 1;
    // The count is at least 1, so work can be divided by it: 7 workers give 7 jobs, while an empty
    // queue, a missing queue or the setting turned off gives 1.
    return queue->GetWorkerCount() > 0 ? queue->GetWorkerCount() : 1;
}

int32_t GfxDevice::GetMinRenderNodesPerJob()
{
    return 128;
}

void GfxDevice::BeginTransientGeometryFrame(uint32_t frameNumber)
{
    // Creates the buffer if this is its first use, so a null here means that creation itself
    // failed and there is no frame to advance.
    TransientGeometryBuffer* buffer = GetDeviceTransientGeometryBuffer(*this);
    if (buffer != nullptr)
        buffer->AdvanceFrame(frameNumber);
}

// ---------------------------------------------------------------------------------------------
// Device-wide settings, plug-in brackets and presentation

void GfxDevice::BeginPluginEvent()
{
    InvalidateState();
}

void GfxDevice::EndPluginEvent()
{
    InvalidateState();
}

void GfxDevice::SetActiveTier(int32_t tier)
{
    // The tier is stored in the capabilities that GetGpuCapabilities returns, not in a member of
    // this device.
    GetGpuCapabilities().activeTier = tier;
}

void GfxDevice::SetMaxBufferedFrames(int32_t frameCount)
{
    m_MaxBufferedFrames = frameCount;
}

void GfxDevice::SetGlobalStencilRefBits(int32_t bits)
{
    m_GlobalStencilRefBits = bits;
}

RectInt GfxDevice::GetViewportForReadback()
{
    return GetViewport();
}

void GfxDevice::ApplySharedPropertiesToCurrentProgram(const ShaderParameterSheet& properties)
{
    ApplyPropertiesToCurrentProgram(properties);
}

void GfxDevice::PresentFrameWithBlit(int32_t)
{
    // No blit happens at this level: the argument is ignored and the frame is presented in the
    // ordinary way.
    PresentFrame();
}

void GfxDevice::IncrementSetPassCalls()
{
    ++m_FrameStats.GetCounters().m_SetPassCalls;
}

SparseTextureInfo GfxDevice::CreateSparseTexture(TextureID, int32_t, int32_t, int32_t, int32_t)
{
    return SparseTextureInfo{1, 1};
}

int32_t GfxDevice::GetDefaultHDRRTFormat()
{
    return 2;
}

void* GfxDevice::GetNativeRenderBufferPtr(RenderSurface* surface)
{
    return surface;
}

void GfxDevice::InvokePluginCallback(GfxPluginCallback callback, int32_t eventId, void* data, int32_t)
{
    // A null callback is skipped. The call is not bracketed by BeginPluginEvent and EndPluginEvent
    // here, unlike the one in IssuePluginEventAndData.
    if (callback != nullptr)
        callback(eventId, data);
}

void GfxDevice::IssuePluginCustomBlit(GfxPluginCallback callback, void* blitParameters)
{
    InvokePluginCallback(callback, 6, blitParameters, 0);
}

void GfxDevice::IssuePluginEvent(int32_t eventId)
{
    SendRenderEventToPlugins(eventId);
}

void GfxDevice::IssuePluginEventAndData(GfxPluginEventCallback callback, int32_t eventId)
{
    // A plug-in may change graphics state that the device does not see, so the device's state is
    // invalidated before the callback and again after it. The bracket runs even when the callback
    // is null.
    BeginPluginEvent();
    if (callback != nullptr)
        callback(eventId);
    EndPluginEvent();
}

void GfxDevice::SetStereoRenderingMode(int32_t mode)
{
    m_Context.m_StereoRenderingMode = mode;
}

void GfxDevice::UpdateExternalBufferRef(void*& handle, void* buffer, size_t)
{
    // Only the pointer is stored: no reference is taken and the size is ignored, so the external
    // buffer stays the caller's to keep alive. ReleaseExternalBufferRef accordingly just clears
    // the handle.
    handle = buffer;
}

void GfxDevice::ReleaseExternalBufferRef(void*& handle)
{
    handle = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Frame statistics and depth bias

void GfxDevice::ResetFrameStats()
{
    m_FrameStats.ResetFrame();
}

void GfxDevice::BeginFrameStats()
{
    m_FrameStats.BeginFrameStats();
}

void GfxDevice::EndFrameStats()
{
    m_FrameStats.EndFrameStats();
}

void GfxDevice::SaveFrameStats()
{
    // There is one saved copy, so a second save overwrites the first and save and restore pairs
    // cannot be nested.
    m_SavedFrameStats.CopyFrom(m_FrameStats);
}

void GfxDevice::RestoreFrameStats()
{
    m_FrameStats.CopyFrom(m_SavedFrameStats);
}

void GfxDevice::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_Context.m_GlobalDepthBias = bias;
    m_Context.m_GlobalSlopeDepthBias = slopeBias;
    // Set even when both values are unchanged; there is no comparison with the old bias.
    m_Context.m_StateDirty = true;
}

void GfxDevice::GetGlobalDepthBias(float& outBias, float& outSlopeBias)
{
    outBias = m_Context.m_GlobalDepthBias;
    outSlopeBias = m_Context.m_GlobalSlopeDepthBias;
}

// ---------------------------------------------------------------------------------------------
// Identifiers

TextureID GfxDevice::CreateTextureID()
{
    // fetch_add returns the value before the addition, so the added 1 makes the first id 11.
    // Relaxed order suffices because an id only has to be unique; it publishes no other data.
    return g_TextureIdCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// An outside texture object stands for the id in the process-wide map, as the device's own
// textures do; the map's lock guards both.
void GfxDevice::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, int32_t)
{
    TextureIdMap::Insert(texture, reinterpret_cast<void*>(nativeTexture));
}

void GfxDevice::UnregisterNativeTexture(TextureID texture)
{
    TextureIdMap::Erase(texture);
}

ComputeBufferID GfxDevice::CreateComputeBufferID()
{
    return g_ComputeBufferIdCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// ---------------------------------------------------------------------------------------------
// Free helpers

const Rectf& GetStereoEyeRect(GfxDevice& device, int32_t eye)
{
    return device.GetStereoSupport().GetEyeViewport(eye);
}

int32_t GetActiveStereoEye(GfxDevice& device)
{
    return device.GetActiveEye();
}

void GfxDevice::IssueVRDeviceEvent(int32_t eventKind, uint32_t value)
{
    // The device that executes commands hands the XR event to the XR device on its own thread: the
    // threaded client records it, and the worker's replay of the record lands here, in command order.
    GetVRDeviceInterface().OnGraphicsThreadEvent(eventKind, value);
}

void IssueVRDeviceEventFloat(GfxDevice& device, int32_t eventKind, float value)
{
    uint32_t bits;
    // Copies the bit pattern, because a conversion to uint32_t would drop the fraction: 1.5
    // travels as 0x3FC00000, not as 1. The receiver has to turn the bits back into a float for
    // these event kinds.
    std::memcpy(&bits, &value, sizeof(bits));
    device.IssueVRDeviceEvent(eventKind, bits);
}

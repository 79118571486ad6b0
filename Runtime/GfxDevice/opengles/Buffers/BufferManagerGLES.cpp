// The pool of the device's GL buffers: frame counting, fence polling, pending and pooled buffers,
// reuse by size and the purge of buffers that went unused for long.
#include "Runtime/GfxDevice/opengles/Buffers/BufferManagerGLES.h"

#include <algorithm>
#include <new>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
BufferManagerGLES* gBufferManagerGLES = nullptr;

constexpr size_t kMinimumPooledBufferSize = 64;
// Age plus a size bonus (one frame per 6000 bytes, at most 50) at which a pooled buffer goes.
constexpr float kPurgeAge = 59.0f;
constexpr float kPurgeFramesPerByte = 0.00016666666f;
constexpr float kPurgeMaxSizeBonus = 50.0f;
} // namespace

BufferManagerGLES::BufferManagerGLES() : m_Pending(kMemGfxDevice), m_Fences(kMemGfxDevice)
{
}

BufferManagerGLES::~BufferManagerGLES()
{
    ForgetAllBuffers();
}

void* BufferManagerGLES::operator new(size_t size)
{
    void* block = AllocateMemory(size, 16, kMemGfxDevice);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void BufferManagerGLES::operator delete(void* block)
{
    FreeMemory(block, kMemGfxDevice);
}

bool BufferManagerGLES::IsInFlight(uint32_t useFrame) const
{
    // Unsigned on purpose: a use frame ahead of the current one (after wrap-around) is not in flight.
    return m_CurrentFrame >= useFrame && m_CompletedFrame < useFrame;
}

DataBufferGLES* BufferManagerGLES::AcquireBuffer(size_t size, uint32_t usage, bool clear)
{
    if (usage >= kDataBufferUsageCount)
    {
        PrintConsole("ERROR: Invalid DataBufferGLES usage: %d", static_cast<int32_t>(usage));
        return nullptr;
    }
    Pool& pool = m_Pools[usage];
    const auto found = std::lower_bound(pool.begin(), pool.end(), uint64_t(size),
        [](const PooledBuffer& entry, uint64_t wanted) { return entry.size < wanted; });
    if (found != pool.end())
    {
        const uint64_t minimum = std::max<uint64_t>(GetGpuCapabilities().gles.minBufferAllocationSize, kMinimumPooledBufferSize);
        const uint64_t acceptable = usage == kDataBufferCompute ? size : std::max<uint64_t>(minimum, uint64_t(size) * 3 / 2);
        if (found->size <= acceptable)
        {
            DataBufferGLES* buffer = found->buffer;
            std::copy(found + 1, pool.end(), found);
            pool.pop_back();
            if (clear)
                buffer->Clear(0, size);
            return buffer;
        }
    }
    const size_t created = usage == kDataBufferCompute ? size : std::max(size, kMinimumPooledBufferSize);
    return new DataBufferGLES(*this, created, usage, clear);
}

void BufferManagerGLES::ReleaseBuffer(DataBufferGLES* buffer)
{
    if (buffer == nullptr)
        return;
    if (buffer->IsStale())
    {
        FreeRecord(buffer, false);
        return;
    }
    if (buffer->m_Usage >= kDataBufferUsageCount)
    {
        FreeRecord(buffer, true);
        return;
    }
    if (!IsInFlight(buffer->m_UseFrame))
        AddToPool(buffer);
    else if (!m_Pending.push_back(buffer))
        FreeRecord(buffer, true);
}

void BufferManagerGLES::AddToPool(DataBufferGLES* buffer)
{
    Pool& pool = m_Pools[buffer->m_Usage];
    if (!pool.push_back(PooledBuffer {buffer->m_Size, buffer}))
    {
        FreeRecord(buffer, true);
        return;
    }
    const auto place = std::upper_bound(pool.begin(), pool.end() - 1, uint64_t(buffer->m_Size),
        [](uint64_t size, const PooledBuffer& entry) { return size < entry.size; });
    std::rotate(place, pool.end() - 1, pool.end());
}

void BufferManagerGLES::PollFences()
{
    GLApiWrapper* gl = gGL;
    if (!GetGpuCapabilities().gles.hasFenceSync || gl == nullptr || gl->glFenceSync == nullptr)
    {
        ++m_CompletedFrame;
        return;
    }
    size_t signalled = 0;
    for (; signalled < m_Fences.size(); ++signalled)
    {
        // A fence of a context that is gone (a process that made its GL context anew) is no
        // object here; it is dropped without a GL call and tells nothing.
        if (m_Fences[signalled].context != gl->GetContext())
            continue;
        GLsync sync = static_cast<GLsync>(m_Fences[signalled].sync);
        // Timeout 0: a poll, never a wait.
        if (gl->glClientWaitSync(sync, 0, 0) != GL_ALREADY_SIGNALED)
            break;
        m_CompletedFrame = m_Fences[signalled].frame;
        gl->glDeleteSync(sync);
    }
    if (signalled != 0)
    {
        std::copy(m_Fences.begin() + signalled, m_Fences.end(), m_Fences.begin());
        m_Fences.resize_uninitialized(m_Fences.size() - signalled);
    }
    m_Fences.push_back(Fence {gl->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0), m_CurrentFrame, gl->GetContext()});
}

void BufferManagerGLES::AdvanceFrame()
{
    PollFences();
    ++m_CurrentFrame;
    for (size_t i = 0; i < m_Pending.size();)
    {
        DataBufferGLES* buffer = m_Pending[i];
        if (IsInFlight(buffer->m_UseFrame))
        {
            ++i;
            continue;
        }
        AddToPool(buffer);
        m_Pending[i] = m_Pending.back();
        m_Pending.pop_back();
    }
    if (m_CurrentFrame % kPurgeInterval == 0)
        Purge();
}

void BufferManagerGLES::Purge()
{
    for (Pool& pool : m_Pools)
    {
        size_t kept = 0;
        for (const PooledBuffer& entry : pool)
        {
            DataBufferGLES* buffer = entry.buffer;
            const uint32_t age = m_CurrentFrame - buffer->m_UseFrame;
            const float sizeBonus = std::min(static_cast<float>(buffer->m_Size) * kPurgeFramesPerByte, kPurgeMaxSizeBonus);
            if (IsInFlight(buffer->m_UseFrame) || static_cast<float>(age) + sizeBonus < kPurgeAge)
                pool[kept++] = entry;
            else
                FreeRecord(buffer, true);
        }
        pool.resize_uninitialized(kept);
    }
}

void BufferManagerGLES::FreeRecord(DataBufferGLES* buffer, bool deleteGLObject)
{
    if (deleteGLObject && buffer->m_Name != 0 && gGL != nullptr)
        gGL->DeleteBuffer(buffer->m_Name);
    delete buffer;
}

void BufferManagerGLES::ForgetAllBuffers()
{
    // The sync objects went with the lost context. Polled in its successor they would answer
    // GL_WAIT_FAILED for ever (a new context may even carry the old one's handle), so that no
    // buffer would leave the pending list again; the frame counters stay.
    m_Fences.clear();
    ++m_Generation;
    for (DataBufferGLES* buffer : m_Pending)
        FreeRecord(buffer, false);
    m_Pending.clear();
    for (Pool& pool : m_Pools)
    {
        for (const PooledBuffer& entry : pool)
            FreeRecord(entry.buffer, false);
        pool.clear();
    }
}

void BufferManagerGLES::DeleteAllBuffers()
{
    for (DataBufferGLES* buffer : m_Pending)
        FreeRecord(buffer, true);
    m_Pending.clear();
    for (Pool& pool : m_Pools)
    {
        for (const PooledBuffer& entry : pool)
            FreeRecord(entry.buffer, true);
        pool.clear();
    }
}

uint64_t BufferManagerGLES::GetHeldBytes() const
{
    uint64_t bytes = 0;
    for (const DataBufferGLES* buffer : m_Pending)
        bytes += buffer->m_Size;
    for (const Pool& pool : m_Pools)
        for (const PooledBuffer& entry : pool)
            bytes += entry.size;
    return bytes;
}

BufferManagerGLES& GetBufferManagerGLES()
{
    if (gBufferManagerGLES == nullptr)
        gBufferManagerGLES = new BufferManagerGLES();
    return *gBufferManagerGLES;
}

BufferManagerGLES* GetBufferManagerGLESIfCreated()
{
    return gBufferManagerGLES;
}

void AdvanceBufferManagerFrame()
{
    GetBufferManagerGLES().AdvanceFrame();
}

void DestroyBufferManagerGLES()
{
    if (gBufferManagerGLES == nullptr)
        return;
    gBufferManagerGLES->DeleteAllBuffers();
    // The fence records go with the manager; their sync objects die with the context.
    delete gBufferManagerGLES;
    gBufferManagerGLES = nullptr;
}

/*
 * Stages a transient chunk in client memory and turns its release and its draw into commands for
 * the worker. GetChunk stamps the chunk and sizes the arrays of an open entry, ReleaseChunk
 * streams the written part and remembers the final counts, and DrawChunk uses those counts to
 * decide whether a draw without ranges has anything to show. Open entries are matched by chunk id
 * and stamp, so the same chunk value has to be passed through all three calls. When the client is
 * not serialising, the three calls go straight to the executing device's buffer.
 */
#include "Runtime/GfxDevice/threaded/Client/ClientTransientGeometryBuffer.h"

#include <cstring>
#include <new>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormat.h"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/Recording/RecordingGfxDevice.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// The executing device's own buffer, for a client that does not serialise.
TransientGeometryBuffer* ExecutingTransientGeometryBuffer()
{
    GfxDevice* executing = GetExecutingGfxDevice();
    return executing != nullptr ? GetDeviceTransientGeometryBuffer(*executing) : nullptr;
}
} // namespace

ClientTransientGeometryBuffer::ClientTransientGeometryBuffer(RecordingGfxDevice& client)
    : m_Client(&client), m_OwnerThread(CurrentThread::GetID())
{
}

ClientTransientGeometryBuffer::~ClientTransientGeometryBuffer()
{
    for (OpenChunk* open : m_OpenChunks)
    {
        // Entries are built with placement new, so the destructor is run by hand; it releases the
        // staging arrays before the block itself goes.
        open->~OpenChunk();
        FreeMemory(open, kMemTempAlloc);
    }
}

size_t ClientTransientGeometryBuffer::GetStagingCapacity() const
{
    size_t bytes = 0;
    // Capacities count elements and an index takes two bytes: 400 vertex bytes and 60 indices give
    // 400 + 120 = 520.
    for (const OpenChunk* open : m_OpenChunks)
        bytes += open->m_Vertices.capacity() + open->m_Indices.capacity() * 2;
    return bytes;
}

// Looks for the entry with the chunk's id and stamp. Without a match, and only if `create` is set,
// it takes over the first stale entry or allocates a new one; null means not found or out of
// memory.
ClientTransientGeometryBuffer::OpenChunk* ClientTransientGeometryBuffer::FindOpenChunk(const TransientGeometryChunk& chunk,
    bool create)
{
    OpenChunk* free = nullptr;
    for (OpenChunk* open : m_OpenChunks)
    {
        if (open->m_Id == chunk.m_Id && open->m_Stamp == chunk.m_Stamp)
            return open;
        // A chunk of an ended frame can no longer be released: its entry is free again.
        const bool stale = open->m_Id == -1 || (open->m_Stamp & kTransientChunkFrameMask) !=
            (GetTransientGeometryFrame(IsRenderThreadBuffer()) & kTransientChunkFrameMask);
        // The search goes on after a stale entry is noted, since an exact match may still follow.
        if (free == nullptr && stale)
            free = open;
    }
    if (!create)
        return nullptr;
    if (free == nullptr)
    {
        void* block = AllocateMemory(sizeof(OpenChunk), alignof(OpenChunk), kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory,
            __FILE__, __LINE__);
        if (block == nullptr)
            return nullptr;
        free = new (block) OpenChunk();
        if (!m_OpenChunks.push_back(free))
        {
            // The list did not take the entry, so the destructor would never find it; it has to be
            // destroyed here.
            free->~OpenChunk();
            FreeMemory(block, kMemTempAlloc);
            return nullptr;
        }
    }
    // A stale entry may still hold the arrays of a chunk that was never released. This must come
    // before the id and stamp are set, because it resets both.
    FreeStaging(*free);
    free->m_Id = chunk.m_Id;
    free->m_Stamp = chunk.m_Stamp;
    return free;
}

void ClientTransientGeometryBuffer::FreeStaging(OpenChunk& open)
{
    open.m_Vertices.clear();
    // Clearing alone would keep the capacity, which GetStagingCapacity counts as memory held.
    open.m_Vertices.shrink_to_fit();
    open.m_Indices.clear();
    open.m_Indices.shrink_to_fit();
    open.m_Id = -1;
    open.m_Stamp = 0;
    open.m_Valid = false;
}

void ClientTransientGeometryBuffer::RememberRelease(const TransientGeometryChunk& chunk, uint32_t stride, uint32_t vertexCount,
    uint32_t indexCount)
{
    if (chunk.m_Id < 0)
        return;
    const size_t index = size_t(chunk.m_Id);
    // The table grows to reach the id: id 7 in an empty table makes 8 entries, the other seven
    // unset. If it cannot grow, the release is not remembered and a whole draw of the chunk
    // records nothing.
    if (index >= m_Released.size() && !m_Released.resize_initialized(index + 1, ReleasedChunk()))
        return;
    ReleasedChunk& released = m_Released[index];
    released.m_Stamp = chunk.m_Stamp;
    released.m_Set = true;
    released.m_Stride = stride;
    released.m_VertexCount = vertexCount;
    released.m_IndexCount = indexCount;
}

const ClientTransientGeometryBuffer::ReleasedChunk* ClientTransientGeometryBuffer::FindRelease(
    const TransientGeometryChunk& chunk) const
{
    if (chunk.m_Id < 0 || size_t(chunk.m_Id) >= m_Released.size() || !IsChunkValid(*this, chunk))
        return nullptr;
    const ReleasedChunk& released = m_Released[size_t(chunk.m_Id)];
    // Ids index the table directly, so the stamp is what rejects an entry left by another chunk
    // that had the same id.
    return released.m_Set && released.m_Stamp == chunk.m_Stamp ? &released : nullptr;
}

bool ClientTransientGeometryBuffer::GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, int32_t topology,
    TransientGeometryChunk& chunk)
{
    if (!m_Client->IsSerializing())
    {
        TransientGeometryBuffer* real = ExecutingTransientGeometryBuffer();
        return real != nullptr && real->GetChunk(stride, maxVertices, maxIndices, topology, chunk);
    }
    // A chunk that is still valid keeps its id and stamp, so asking again finds the entry it
    // already has.
    if (!IsChunkValid(*this, chunk))
        StampChunk(chunk, *this);
    chunk.m_Vertices = nullptr;
    chunk.m_Indices = nullptr;
    if (maxVertices == 0 && maxIndices == 0)
    {
        // Nothing to stage: a release finds no open entry and streams nothing.
        if (OpenChunk* open = FindOpenChunk(chunk, false))
            FreeStaging(*open);
        return true;
    }
    OpenChunk* open = FindOpenChunk(chunk, true);
    if (open == nullptr)
        return false;
    open->m_Stride = stride;
    open->m_Topology = topology;
    // Kept for the release, which must tell an indexed chunk that got no indices from one that
    // never had any.
    open->m_IndicesRequested = maxIndices != 0;

    bool valid = true;
    if (maxVertices != 0)
    {
        // Widened before multiplying: with a 64-bit size_t, stride 64 and 100,000,000 vertices
        // give 6,400,000,000 bytes, which 32 bits cannot hold.
        const size_t bytes = size_t(stride) * maxVertices;
        valid = open->m_Vertices.resize_uninitialized(bytes) && open->m_Vertices.data() != nullptr;
        chunk.m_Vertices = valid ? open->m_Vertices.data() : nullptr;
    }
    if (maxIndices != 0)
    {
        const bool indicesValid = open->m_Indices.resize_uninitialized(maxIndices) && open->m_Indices.data() != nullptr;
        chunk.m_Indices = indicesValid ? open->m_Indices.data() : nullptr;
        valid = valid && indicesValid;
    }
    // If either array fails the whole chunk is invalid, yet its entry stays open; the release then
    // remembers zero counts and frees it.
    open->m_Valid = valid;
    return valid;
}

void ClientTransientGeometryBuffer::ReleaseChunk(TransientGeometryChunk& chunk, uint32_t vertexCount, uint32_t indexCount)
{
    if (!m_Client->IsSerializing())
    {
        if (TransientGeometryBuffer* real = ExecutingTransientGeometryBuffer())
            real->ReleaseChunk(chunk, vertexCount, indexCount);
        return;
    }
    OpenChunk* open = IsChunkValid(*this, chunk) ? FindOpenChunk(chunk, false) : nullptr;
    if (open == nullptr || !open->m_Valid)
    {
        // Nothing was staged (or the staging failed): nothing streams and a whole draw finds nothing.
        if (IsChunkValid(*this, chunk))
            RememberRelease(chunk, open != nullptr ? open->m_Stride : 0, 0, 0);
        if (open != nullptr)
            FreeStaging(*open);
        return;
    }
    const uint32_t stride = open->m_Stride;
    // The room that was staged, as limits for the caller's counts: 4096 bytes at stride 32 hold
    // 128 vertices. A stride of 0 is caught before the division.
    ClampReleasedCounts(stride != 0 ? uint32_t(open->m_Vertices.size() / stride) : 0, uint32_t(open->m_Indices.size()),
        vertexCount, indexCount);
    // Remembered even if nothing is streamed below, so that a later whole draw sees the final
    // counts.
    RememberRelease(chunk, stride, vertexCount, indexCount);
    // A chunk without indices streams with an index count of 0; one that asked for indices does
    // not.
    if (vertexCount != 0 && (!open->m_IndicesRequested || indexCount != 0) && m_Client->GetCurrentQueue() != nullptr)
    {
        GfxFillTransientChunkPayload p;
        // Four 4-byte values fill bytes 0 to 15 and the chunk follows at 16, with at most 24 bytes
        // up to offset 40.
        p.fill.Set(0, stride);
        p.fill.Set(4, vertexCount);
        p.fill.Set(8, indexCount);
        p.fill.Set(12, open->m_Topology);
        static_assert(sizeof(TransientGeometryChunk) <= 24, "the chunk fits its place in the fill record");
        memcpy(p.fill.bytes + 16, &chunk, sizeof(TransientGeometryChunk));
        p.vertices = open->m_Vertices.data();
        p.indices = open->m_Indices.data();
        WriteClientCommand(m_Client->GetCurrentQueue(), p).Publish();
    }
    // The arrays go away right after publishing, so the worker must not depend on them.
    FreeStaging(*open);
}

void ClientTransientGeometryBuffer::DrawChunk(const TransientGeometryChunk& chunk, uint32_t wantedChannels,
    uint32_t availableChannels, VertexDeclaration* declaration, const TransientGeometryDrawRange* ranges, int32_t rangeCount)
{
    if (!m_Client->IsSerializing())
    {
        GfxDevice* executing = GetExecutingGfxDevice();
        TransientGeometryBuffer* real = ExecutingTransientGeometryBuffer();
        if (executing != nullptr && real != nullptr)
            real->DrawChunk(chunk, wantedChannels, availableChannels,
                RecordingGfxDevice::GetRealVertexDeclaration(declaration, *executing), ranges, rangeCount);
        return;
    }
    m_Client->BeforeDrawCall();
    // A null pointer or a count of 0 or less means a whole draw; testing the sign first keeps -1
    // from becoming a huge unsigned count.
    uint64_t drawCount = rangeCount > 0 && ranges != nullptr ? uint64_t(rangeCount) : 0;
    if (drawCount == 0)
    {
        // A whole draw goes without ranges: the worker's buffer draws what its chunk holds, which
        // for a quad chunk is the indexed triangles it made at release, not the counts written here.
        const ReleasedChunk* released = FindRelease(chunk);
        if (released == nullptr || released->m_VertexCount == 0)
            return;
        // The caller may pass a pointer with a count of 0; the record then carries neither ranges
        // nor a draw count.
        ranges = nullptr;
    }
    else if (ranges[0].m_VertexCount == 0)
        return;
    if (m_Client->GetCurrentQueue() == nullptr)
        return;
    static_assert(sizeof(TransientGeometryDrawRange) == 20, "draw ranges travel as 20-byte records");
    GfxDrawTransientChunkPayload p;
    p.draw.Set(0, wantedChannels);
    p.draw.Set(4, availableChannels);
    p.draw.Set(8, declaration);
    memcpy(p.draw.bytes + 16, &chunk, sizeof(TransientGeometryChunk));
    p.draw.Set(40, drawCount);
    p.items = ranges;
    WriteClientCommand(m_Client->GetCurrentQueue(), p).Publish();
}

// The allocation and Impl hooks do nothing here, because this class overrides GetChunk,
// ReleaseChunk and DrawChunk and none of them calls a hook.
void* ClientTransientGeometryBuffer::AllocateVertexMemory(size_t, const TransientGeometryChunk&)
{
    return nullptr;
}

void* ClientTransientGeometryBuffer::AllocateIndexMemory(size_t, const TransientGeometryChunk&)
{
    return nullptr;
}

void ClientTransientGeometryBuffer::DrawChunkImpl(const TransientGeometryChunk&, uint32_t, uint32_t, VertexDeclaration*,
    const DrawBuffersRange*, int32_t, int32_t)
{
}

void ClientTransientGeometryBuffer::ReleaseChunkImpl(const TransientGeometryChunk&, uint32_t, uint32_t)
{
}

// Transient geometry written into GL buffers through the device's buffer writes: appended in
// stream mode, one buffer pair per chunk id in dynamic mode.
#include "Runtime/GfxDevice/opengles/DynamicVertexBufferGLES.h"

#include <algorithm>

#include "Runtime/GfxDevice/DrawBuffersRange.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexStreamSource.h"

namespace
{
// A draw with up to this many ranges converts them in an array on the stack; a longer one takes
// temporary heap memory.
constexpr int32_t kDynamicVertexBufferStackRanges = 62;
constexpr uint32_t kDynamicVertexBufferVertexTarget = 0x01;
constexpr uint32_t kDynamicVertexBufferIndexTarget = 0x02;
} // namespace

// Any mode other than kModeStream is treated as dynamic. Of the three chunk lists, the first two
// are chosen by the low bit of a chunk's stamp and the third holds render-thread chunks.
DynamicVertexBufferGLES::DynamicVertexBufferGLES(GfxDevice& device, uint32_t vertexChunkSize, uint32_t indexChunkSize, int32_t mode)
    : TransientGeometryBuffer(false), m_Device(device), m_VertexChunkSize(vertexChunkSize), m_IndexChunkSize(indexChunkSize),
      m_Mode(mode == kModeStream ? kModeStream : kModeDynamic),
      m_Chunks{dynamic_array<ChunkState>(kMemGfxDevice), dynamic_array<ChunkState>(kMemGfxDevice), dynamic_array<ChunkState>(kMemGfxDevice)},
      m_Retired(kMemGfxDevice)
{
}

// Deletes the buffers held by the shared streams, the chunk entries and the retired list. The
// buffer pointers in the chunk records refer to those same buffers and are not released
// separately, which would delete them twice.
DynamicVertexBufferGLES::~DynamicVertexBufferGLES()
{
    auto release = [this](GfxBuffer*& buffer) {
        if (buffer != nullptr)
            m_Device.DeleteBuffer(buffer);
        buffer = nullptr;
    };
    release(m_SharedVertices.m_Buffer);
    release(m_SharedIndices.m_Buffer);
    // Goes through every entry whether it is in use or not, because AdvanceFrame clears the used
    // flag but leaves the buffers in place.
    for (dynamic_array<ChunkState>& list : m_Chunks)
        for (ChunkState& state : list)
        {
            release(state.m_Vertices.m_Buffer);
            release(state.m_Indices.m_Buffer);
        }
    for (GfxBuffer*& buffer : m_Retired)
        release(buffer);
}

// The chunk id is the index into the list that the stamp selects. Growing a list may move its
// entries, so a returned pointer must not be kept across a later call that creates one.
DynamicVertexBufferGLES::ChunkState* DynamicVertexBufferGLES::FindChunkState(const TransientGeometryChunk& chunk, bool create)
{
    if (chunk.m_Id < 0)
        return nullptr;
    // The render-thread bit takes precedence and selects list 2. Without it an even stamp uses
    // list 0 and an odd one list 1.
    dynamic_array<ChunkState>& list = m_Chunks[(chunk.m_Stamp & kTransientChunkRenderThreadBit) != 0 ? 2 : (chunk.m_Stamp & 1)];
    const size_t index = size_t(chunk.m_Id);
    if (index >= list.size())
    {
        if (!create || !list.resize_initialized(index + 1, ChunkState()))
            return nullptr;
    }
    ChunkState& state = list[index];
    if (!state.m_Used)
    {
        if (!create)
            return nullptr;
        // An entry left from an earlier frame starts with a clean record and no open writes. Its
        // two streams are not touched, so in dynamic mode the id goes on using the buffers it
        // already has.
        state.m_Record = TransientGeometryChunkRecord();
        state.m_VertexWriteOpen = false;
        state.m_IndexWriteOpen = false;
        state.m_Used = true;
    }
    return &state;
}

TransientGeometryChunkRecord* DynamicVertexBufferGLES::GetChunkRecord(const TransientGeometryChunk& chunk, bool create)
{
    ChunkState* state = FindChunkState(chunk, create);
    return state != nullptr ? &state->m_Record : nullptr;
}

GfxBuffer* DynamicVertexBufferGLES::CreateStreamBuffer(size_t bytes, bool isIndex)
{
    // The descriptor stores the size in 32 bits; a larger request is refused instead of being cut
    // short.
    if (bytes > UINT32_MAX)
        return nullptr;
    GfxBufferDesc desc;
    desc.m_Size = static_cast<uint32_t>(bytes);
    desc.m_Target = isIndex ? kDynamicVertexBufferIndexTarget : kDynamicVertexBufferVertexTarget;
    desc.m_Mode = static_cast<uint32_t>(m_Mode);
    return m_Device.CreateBuffer(desc, nullptr, 0);
}

// Reserves a range and opens it for writing. The offset and buffer are handed out only on success,
// so after a failure the caller's record still has its earlier values.
void* DynamicVertexBufferGLES::BeginStreamWrite(Stream& stream, size_t bytes, size_t alignment, bool isIndex,
    int32_t& outOffset, GfxBuffer*& outBuffer)
{
    size_t offset = 0;
    // Rounds up by division because a vertex stride need not be a power of two: position 100 with
    // stride 24 gives 123 / 24 = 5, so offset 120. In dynamic mode the offset stays 0 and each
    // write starts the chunk's buffer over.
    if (m_Mode == kModeStream)
        offset = alignment > 1 ? (stream.m_Position + alignment - 1) / alignment * alignment : stream.m_Position;
    const size_t capacity = stream.m_Buffer != nullptr ? stream.m_Buffer->m_Desc.m_Size : 0;
    if (stream.m_Buffer == nullptr || offset + bytes > capacity)
    {
        // Chunks of this frame may still be drawn from the buffer it had: retire it until the frame ends.
        if (stream.m_Buffer != nullptr)
            m_Retired.push_back(stream.m_Buffer);
        // A shared buffer that overflows doubles, so that a frame's appends settle on one buffer.
        size_t size = std::max<size_t>(bytes, isIndex ? m_IndexChunkSize : m_VertexChunkSize);
        // A full buffer of 1000 bytes is thus followed by one of at least 2000, even if the write
        // that did not fit needs just 300. Dynamic buffers grow only to what the chunk asks for.
        if (m_Mode == kModeStream)
            size = std::max(size, capacity * 2);
        stream.m_Buffer = CreateStreamBuffer(size, isIndex);
        stream.m_Position = 0;
        offset = 0;
        if (stream.m_Buffer == nullptr)
            return nullptr;
    }
    void* pointer = m_Device.BeginBufferWrite(stream.m_Buffer, offset, bytes);
    if (pointer == nullptr)
        return nullptr;
    outOffset = static_cast<int32_t>(offset);
    outBuffer = stream.m_Buffer;
    // Moves past the whole reservation for now; ReleaseChunkImpl brings the position back to what
    // was really written.
    stream.m_Position = offset + bytes;
    return pointer;
}

void* DynamicVertexBufferGLES::AllocateVertexMemory(size_t bytes, const TransientGeometryChunk& chunk)
{
    ChunkState* state = FindChunkState(chunk, true);
    if (state == nullptr)
        return nullptr;
    Stream& stream = m_Mode == kModeStream ? m_SharedVertices : state->m_Vertices;
    // The record's stride has to be set before this call to have the data start on a whole vertex,
    // which DrawChunkImpl relies on when it divides the offset. A stride of zero or less means no
    // alignment.
    const size_t stride = state->m_Record.m_Stride > 0 ? size_t(state->m_Record.m_Stride) : 1;
    void* pointer = BeginStreamWrite(stream, bytes, stride, false, state->m_Record.m_VertexByteOffset, state->m_Record.m_VertexBuffer);
    // Stays false when no memory was obtained, so the release does not end a write that was not
    // begun.
    state->m_VertexWriteOpen = pointer != nullptr;
    return pointer;
}

void* DynamicVertexBufferGLES::AllocateIndexMemory(size_t bytes, const TransientGeometryChunk& chunk)
{
    ChunkState* state = FindChunkState(chunk, true);
    if (state == nullptr)
        return nullptr;
    Stream& stream = m_Mode == kModeStream ? m_SharedIndices : state->m_Indices;
    // Indices are 16 bits wide, hence the alignment of 2 here and the two bytes per index in
    // ReleaseChunkImpl.
    void* pointer = BeginStreamWrite(stream, bytes, 2, true, state->m_Record.m_IndexByteOffset, state->m_Record.m_IndexBuffer);
    state->m_IndexWriteOpen = pointer != nullptr;
    return pointer;
}

// Ends the writes still open for the chunk with the byte counts actually used. The flags are
// cleared afterwards, so releasing the same chunk again does nothing.
void DynamicVertexBufferGLES::ReleaseChunkImpl(const TransientGeometryChunk& chunk, uint32_t vertexCount, uint32_t indexCount)
{
    ChunkState* state = FindChunkState(chunk, false);
    if (state == nullptr)
        return;
    TransientGeometryChunkRecord& record = state->m_Record;
    if (state->m_VertexWriteOpen)
    {
        const size_t bytes = size_t(vertexCount) * size_t(std::max(record.m_Stride, 0));
        m_Device.EndBufferWrite(record.m_VertexBuffer, bytes);
        // Gives the unused tail back: 400 vertices reserved at stride 24 take 9600 bytes, but with
        // 100 used the next chunk may start 2400 bytes after this one's offset. This requires that
        // no other chunk has reserved shared space in between.
        if (m_Mode == kModeStream)
            m_SharedVertices.m_Position = size_t(record.m_VertexByteOffset) + bytes;
        state->m_VertexWriteOpen = false;
    }
    if (state->m_IndexWriteOpen)
    {
        const size_t bytes = size_t(indexCount) * 2;
        m_Device.EndBufferWrite(record.m_IndexBuffer, bytes);
        if (m_Mode == kModeStream)
            m_SharedIndices.m_Position = size_t(record.m_IndexByteOffset) + bytes;
        state->m_IndexWriteOpen = false;
    }
}

void DynamicVertexBufferGLES::DrawChunkImpl(const TransientGeometryChunk& chunk, uint32_t wantedChannels, uint32_t,
    VertexDeclaration* declaration, const DrawBuffersRange* ranges, int32_t rangeCount, int32_t stride)
{
    ChunkState* state = FindChunkState(chunk, false);
    if (state == nullptr || state->m_Record.m_VertexBuffer == nullptr || stride <= 0)
        return;
    const TransientGeometryChunkRecord& record = state->m_Record;
    // An indexed chunk whose index memory was not obtained has nothing to draw with.
    if (record.m_Indexed && record.m_IndexBuffer == nullptr)
        return;
    // The ranges carry byte offsets within the chunk; the device counts vertices from the buffer's start.
    DrawBuffersRange stackRanges[kDynamicVertexBufferStackRanges];
    dynamic_array<DrawBuffersRange> heapRanges(kMemTempAlloc);
    DrawBuffersRange* converted = stackRanges;
    if (rangeCount > kDynamicVertexBufferStackRanges)
    {
        if (!heapRanges.resize_uninitialized(size_t(rangeCount)))
            return;
        converted = heapRanges.data();
    }
    // With an offset of 120 and a stride of 24 the chunk starts at vertex 5. The stride passed
    // here has to match the one used for alignment, or the division drops a remainder. Dynamic
    // chunks start at offset 0 and so at vertex 0.
    const int32_t firstVertexOfChunk = record.m_VertexByteOffset / stride;
    for (int32_t i = 0; i < rangeCount; ++i)
    {
        converted[i] = ranges[i];
        // An indexed range reaches its vertices through the base vertex: 48 bytes into a chunk
        // that starts at vertex 5 gives 5 + 2 = 7. A range without indices uses the first vertex
        // for this instead, and the fields of the other kind are set to zero.
        converted[i].m_BaseVertex = record.m_Indexed ? firstVertexOfChunk + ranges[i].m_BaseVertex / stride : 0;
        converted[i].m_FirstVertex = record.m_Indexed ? 0 : firstVertexOfChunk + ranges[i].m_FirstVertex / stride;
        // Unlike the vertex fields this one remains in bytes, so the chunk's offset is added
        // without dividing.
        converted[i].m_FirstIndexByte = record.m_Indexed ? record.m_IndexByteOffset + ranges[i].m_FirstIndexByte : 0;
    }
    VertexStreamSource stream;
    stream.m_Buffer = record.m_VertexBuffer;
    stream.m_Stride = static_cast<uint32_t>(stride);
    m_Device.DrawBuffers(record.m_Indexed ? record.m_IndexBuffer : nullptr, &stream, 1, converted, rangeCount, declaration, wantedChannels);
}

void DynamicVertexBufferGLES::AdvanceFrame(uint32_t frame)
{
    TransientGeometryBuffer::AdvanceFrame(frame);
    // Frees the render-thread entries and those with the new frame's parity. For frame 7 these are
    // lists 2 and 1, while the chunks in list 0 can still be found and drawn.
    for (dynamic_array<ChunkState>* list : {&m_Chunks[2], &m_Chunks[frame & 1]})
        for (ChunkState& state : *list)
            state.m_Used = false;
    // The next frame starts the shared buffers again at 0: fresh GL storage when the GPU still reads them.
    m_SharedVertices.m_Position = 0;
    m_SharedIndices.m_Position = 0;
    // Retired buffers had to outlive the draws of the frame that outgrew them. The list is cleared
    // afterwards so that the destructor does not delete them a second time.
    for (GfxBuffer* buffer : m_Retired)
        m_Device.DeleteBuffer(buffer);
    m_Retired.clear();
}

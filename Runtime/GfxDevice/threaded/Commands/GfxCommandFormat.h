#pragma once
// The payload of every command, expanded from the one format table (GfxCommandFormat.def):
//   - a payload record Gfx<Name>Payload per command, one field per element;
//   - WriteGfxCommand(writer, payload): the id and every element in stream order;
//   - ReadGfxPayload(reader, payload, sink): the elements after the id, in the same order.
// Records (GFX_REC) are kept as raw bytes read at the byte offsets of their layout, so the table
// gives the layout and nothing else has to agree with it. Fixed arrays of the worker bound the
// counts a reader accepts; a larger count fails the reader.
#include <cstdint>
#include <cstring>

#include "Runtime/GfxDevice/threaded/Client/ClientRecordSlots.h"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandStream.h"

struct RenderPassSetup;

/// The worker's fixed arrays: vertex streams of a draw, compute constant buffers of one command,
/// entries of one compute resource list.
// As many vertex streams as a direct draw hands the real device (a mesh's own streams with the
// device's default streams after them): a threaded draw carries every one of them.
constexpr uint32_t kGfxMaxCommandVertexStreams = 8;
constexpr uint32_t kGfxMaxCommandConstantBuffers = 16;
constexpr uint32_t kGfxMaxCommandListEntries = 16;
/// Sprites of one recorded dynamic batch run (a longer run is recorded as several).
constexpr uint32_t kRecordedSpriteRunLength = 64;

/// A payload record of `Size` bytes, read and written at byte offsets.
template<uint32_t Size, uint32_t Alignment>
struct GfxRec
{
    static constexpr uint32_t kSize = Size;
    static constexpr uint32_t kAlignment = Alignment;
    alignas(Alignment) uint8_t bytes[Size] = {};

    template<class T>
    T Get(uint32_t offset) const
    {
        T value;
        memcpy(&value, bytes + offset, sizeof(T));
        return value;
    }
    template<class T>
    void Set(uint32_t offset, T value) { memcpy(bytes + offset, &value, sizeof(T)); }
    uint8_t U8(uint32_t offset) const { return bytes[offset]; }
    uint32_t U32(uint32_t offset) const { return Get<uint32_t>(offset); }
    int32_t I32(uint32_t offset) const { return Get<int32_t>(offset); }
    float F32(uint32_t offset) const { return Get<float>(offset); }
    uint64_t U64(uint32_t offset) const { return Get<uint64_t>(offset); }
    void* Ptr(uint32_t offset) const { return Get<void*>(offset); }
};

/// 16 floats, column-major.
struct GfxMatrixElement
{
    float m[16];
};

/// The patch value sections that follow a recorded block's address (floats, vectors, matrices,
/// textures, buffers); a section of 0 bytes is absent from the stream.
struct GfxPatchSections
{
    static constexpr int kSectionCount = 5;
    const void* data[kSectionCount] = {};
    uint32_t bytes[kSectionCount] = {};
};

/// What the stream needs of a recorded command block; installed by the recorded-block code
/// (SetGfxRecordedBlockOps). Without it a block has no patches and cannot be replayed.
struct GfxRecordedBlockOps
{
    /// The byte sizes of the block's five patch sections.
    void (*getPatchSectionSizes)(const void* block, uint32_t outBytes[GfxPatchSections::kSectionCount]);
    /// Copies the sections' values into the block's recorded bytes at the patches' positions.
    void (*applyPatches)(void* block, const GfxPatchSections& sections);
    /// The block's recorded bytes.
    void (*getBytes)(void* block, const void** outBytes, uint32_t* outSize);
    /// Drops the reference the writer took for the replay.
    void (*release)(void* block);
};
/// Installs the recorded-block operations (null restores none). Before any client exists.
void SetGfxRecordedBlockOps(const GfxRecordedBlockOps* ops);
const GfxRecordedBlockOps* GetGfxRecordedBlockOps();

// ---------------------------------------------------------------------------------------------
// Payload records

#define GFX_U32(n) uint32_t n = 0;
#define GFX_I32(n) int32_t n = 0;
#define GFX_F32(n) float n = 0;
#define GFX_FLAG(n) uint32_t n = 0;
#define GFX_BYTE(n) uint8_t n = 0;
#define GFX_U64(n) uint64_t n = 0;
#define GFX_REF(n) void* n = nullptr;
#define GFX_MATRIX(n) GfxMatrixElement n = {};
#define GFX_RECT(n) RectInt n;
#define GFX_REC(size, align, n) GfxRec<size, align> n;
#define GFX_RECS(size, align, n, count, max) const void* n = nullptr;
#define GFX_RECS_COPY(size, align, n, count, max) const void* n = nullptr; alignas(8) uint8_t n##Copy[size * max];
#define GFX_COUNTED(size, n, max) uint32_t n##Count = 0; const void* n = nullptr;
#define GFX_BLOCK_IF(n, size, cond) const void* n = nullptr;
#define GFX_SIZED_BLOCK_IF(n, cond) uint32_t n##Size = 0; const void* n = nullptr;
#define GFX_DATA_IF(n, size, byRef, cond) const void* n = nullptr;
#define GFX_STREAMED_IF(n, size, cond) const void* n = nullptr;
#define GFX_U64_IF(n, cond) uint64_t n = 0;
#define GFX_RENDER_PASS(n) RenderPassSetup* n = nullptr;
#define GFX_PATCHES(n, block) GfxPatchSections n;
#define QUELT_GFX_UNPAREN(...) __VA_ARGS__
#define QUELT_GFX_COMMAND(id, name, elements) \
    struct Gfx##name##Payload \
    { \
        static constexpr GfxCommandId kId = GfxCommandId(id); \
        QUELT_GFX_UNPAREN elements \
    };
#define QUELT_GFX_NO_COMMAND(id)
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormat.def"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormatElementsEnd.h"

// ---------------------------------------------------------------------------------------------
// Element helpers shared by the expanded writers and readers

/// Writes a render pass in parts: sub-passes, attachments (40-byte records), depth index.
void WriteGfxRenderPass(GfxCommandWriter& writer, const RenderPassSetup& setup);
/// Reads a render pass written by WriteGfxRenderPass into `setup` (its arrays under
/// "DynamicArray"); false when the reader failed.
bool ReadGfxRenderPass(GfxCommandReader& reader, RenderPassSetup& setup);
/// Writes the non-empty patch sections.
void WriteGfxPatchSections(GfxCommandWriter& writer, const GfxPatchSections& sections);
/// Reads the patch sections the block asks for (none without recorded-block operations).
bool ReadGfxPatchSections(GfxCommandReader& reader, const void* block, GfxPatchSections& sections);
/// Reads `count` records of `size` bytes at `alignment` in place, refusing a count above `max`
/// (0: no limit).
[[gnu::always_inline]] inline const void* ReadGfxRecords(GfxCommandReader& reader, uint64_t count, uint32_t size,
    uint32_t alignment, uint32_t max)
{
    if (max != 0 && count > max)
    {
        reader.Fail("a count is larger than the worker's fixed arrays");
        return nullptr;
    }
    return reader.Read(count * size, alignment);
}

/// The sink that drops every streamed block.
GfxStreamedSink& GetGfxDroppingSink();
/// Reads the payload of command `id` (after its id) and drops it: false when the reader failed or
/// the id has no entry. For readers that only check a stream.
bool ReadAndDropGfxPayload(int32_t id, GfxCommandReader& reader);

// ---------------------------------------------------------------------------------------------
// Writers: WriteGfxCommand(writer, payload)

#define GFX_U32(n) w.WriteU32(p.n);
#define GFX_I32(n) w.WriteI32(p.n);
#define GFX_F32(n) w.WriteF32(p.n);
#define GFX_FLAG(n) w.WriteU32(p.n != 0 ? 1u : 0u);
#define GFX_BYTE(n) w.WriteByte(p.n);
#define GFX_U64(n) w.WriteU64(p.n);
#define GFX_REF(n) w.WriteRef(p.n);
#define GFX_MATRIX(n) w.WriteRecord(&p.n, 64, 4);
#define GFX_RECT(n) w.WriteRecord(&p.n, 16, 4);
#define GFX_REC(size, align, n) w.WriteRecord(p.n.bytes, size, align);
#define GFX_RECS(size, align, n, count, max) \
    if (uint64_t(count) != 0) \
        w.WriteRecord(p.n, uint32_t(uint64_t(count) * size), align);
#define GFX_RECS_COPY(size, align, n, count, max) GFX_RECS(size, align, n, count, max)
#define GFX_COUNTED(size, n, max) \
    w.WriteU32(p.n##Count); \
    if (p.n##Count != 0) \
        w.WriteRecord(p.n, p.n##Count * size, 4);
#define GFX_BLOCK_IF(n, size, cond) \
    if (cond) \
        w.WriteBytes(p.n, size);
#define GFX_SIZED_BLOCK_IF(n, cond) \
    if (cond) \
    { \
        w.WriteU32(p.n##Size); \
        w.WriteBytes(p.n, p.n##Size); \
    }
#define GFX_DATA_IF(n, size, byRef, cond) \
    if (cond) \
        w.WriteDataBlock(p.n, size, byRef);
#define GFX_STREAMED_IF(n, size, cond) \
    if (cond) \
        w.WriteStreamed(p.n, size);
#define GFX_U64_IF(n, cond) \
    if (cond) \
        w.WriteU64(p.n);
#define GFX_RENDER_PASS(n) WriteGfxRenderPass(w, *p.n);
#define GFX_PATCHES(n, block) WriteGfxPatchSections(w, p.n);
#define QUELT_GFX_COMMAND(id, name, elements) \
    inline void WriteGfxCommand(GfxCommandWriter& w, [[maybe_unused]] const Gfx##name##Payload& p) \
    { \
        w.WriteCommandId(GfxCommandId(id)); \
        QUELT_GFX_UNPAREN elements \
    }
#define QUELT_GFX_NO_COMMAND(id)
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormat.def"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormatElementsEnd.h"

/// The address of a GFX_REF field from a client record the caller holds const: the stream carries
/// the address only, and the worker hands it back to the device as the client handed it over.
inline void* GfxRefOf(const void* address) { return const_cast<void*>(address); }

/// A writer on `queue` with the command written whole by the table's writer, the one the worker's
/// reader is expanded from; the caller publishes when it should.
template<class Payload>
GfxCommandWriter WriteClientCommand(BlockingRingBuffer* queue, const Payload& payload)
{
    GfxCommandWriter writer(*queue);
    WriteGfxCommand(writer, payload);
    return writer;
}

// ---------------------------------------------------------------------------------------------
// Readers: ReadGfxPayload(reader, payload, sink) after the id was read; false when the reader
// failed. Streamed elements are numbered in payload order for the sink.

#define QUELT_GFX_READ(expression) \
    if (!(expression)) \
        return false;
#define GFX_U32(n) QUELT_GFX_READ(r.ReadU32(p.n))
#define GFX_I32(n) QUELT_GFX_READ(r.ReadI32(p.n))
#define GFX_F32(n) QUELT_GFX_READ(r.ReadF32(p.n))
#define GFX_FLAG(n) QUELT_GFX_READ(r.ReadU32(p.n))
#define GFX_BYTE(n) QUELT_GFX_READ(r.ReadByte(p.n))
#define GFX_U64(n) QUELT_GFX_READ(r.ReadU64(p.n))
#define GFX_REF(n) QUELT_GFX_READ(r.ReadRef(p.n))
#define GFX_MATRIX(n) QUELT_GFX_READ(QueltGfxReadInto(r, &p.n, 64, 4))
#define GFX_RECT(n) QUELT_GFX_READ(QueltGfxReadInto(r, &p.n, 16, 4))
#define GFX_REC(size, align, n) QUELT_GFX_READ(QueltGfxReadInto(r, p.n.bytes, size, align))
#define GFX_RECS(size, align, n, count, max) \
    if (uint64_t(count) != 0) \
        QUELT_GFX_READ((p.n = ReadGfxRecords(r, count, size, align, max)) != nullptr)
#define GFX_RECS_COPY(size, align, n, count, max) \
    if (uint64_t(count) != 0) \
    { \
        const void* n##InPlace = ReadGfxRecords(r, count, size, align, max); \
        QUELT_GFX_READ(n##InPlace != nullptr) \
        memcpy(p.n##Copy, n##InPlace, size_t(count) * size); \
        p.n = p.n##Copy; \
    }
#define GFX_COUNTED(size, n, max) \
    QUELT_GFX_READ(r.ReadU32(p.n##Count)) \
    if (p.n##Count != 0) \
        QUELT_GFX_READ((p.n = ReadGfxRecords(r, p.n##Count, size, 4, max)) != nullptr)
#define GFX_BLOCK_IF(n, size, cond) \
    if (cond) \
        QUELT_GFX_READ((p.n = r.ReadBytes(size)) != nullptr)
#define GFX_SIZED_BLOCK_IF(n, cond) \
    if (cond) \
    { \
        QUELT_GFX_READ(r.ReadU32(p.n##Size)) \
        QUELT_GFX_READ((p.n = r.ReadBytes(p.n##Size)) != nullptr) \
    }
#define GFX_DATA_IF(n, size, byRef, cond) \
    if (cond) \
    { \
        p.n = r.OnCopy([&](GfxCommandReader& c) { return c.ReadDataBlock(size, byRef, sink, streamedIndex++); }); \
        QUELT_GFX_READ(!r.HasFailed()) \
    }
#define GFX_STREAMED_IF(n, size, cond) \
    if (cond) \
    { \
        const uint64_t n##Bytes = size; \
        void* n##Destination = r.OnCopy([&](GfxCommandReader& c) { return sink.GetStreamedDestination(c, streamedIndex++, n##Bytes); }); \
        QUELT_GFX_READ(r.OnCopy([&](GfxCommandReader& c) { return c.ReadStreamed(n##Destination, n##Bytes); })) \
        p.n = n##Destination; \
    }
#define GFX_U64_IF(n, cond) \
    if (cond) \
        QUELT_GFX_READ(r.ReadU64(p.n))
#define GFX_RENDER_PASS(n) QUELT_GFX_READ(p.n != nullptr && r.OnCopy([&](GfxCommandReader& c) { return ReadGfxRenderPass(c, *p.n); }))
#define GFX_PATCHES(n, block) QUELT_GFX_READ(r.OnCopy([&](GfxCommandReader& c) { return ReadGfxPatchSections(c, block, p.n); }))

/// Copies one item of the stream into `destination`.
[[gnu::always_inline]] inline bool QueltGfxReadInto(GfxCommandReader& reader, void* destination, uint32_t size, uint32_t alignment)
{
    const void* item = reader.Read(AlignGfxStreamSize(size), alignment);
    if (item == nullptr)
        return false;
    memcpy(destination, item, size);
    return true;
}

#define QUELT_GFX_COMMAND(id, name, elements) \
    [[gnu::always_inline]] inline bool ReadGfxPayload([[maybe_unused]] GfxCommandReader& r, [[maybe_unused]] Gfx##name##Payload& p, \
        [[maybe_unused]] GfxStreamedSink& sink) \
    { \
        [[maybe_unused]] uint32_t streamedIndex = 0; \
        QUELT_GFX_UNPAREN elements \
        return true; \
    }
#define QUELT_GFX_NO_COMMAND(id)
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormat.def"
#undef QUELT_GFX_READ
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormatElementsEnd.h"
#undef QUELT_GFX_UNPAREN

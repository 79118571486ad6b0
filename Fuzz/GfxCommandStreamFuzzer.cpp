// Command stream round trip: commands whose payloads are decoded from the input go through the
// format table's writer into a recording (a growing buffer) and into a job device's chained queue
// of small chunks, and come back through the table's reader. Every scalar, record and byte and
// every size and count comes from the input; addresses never do: a stream only ever holds what a
// writer put there, so each address is one of this target's own records. Each command must read
// back exactly as it was written, streamed blocks included, and the reader must end where the
// writer ended.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Fuzz/FuzzByteReader.h"
#include "Fuzz/FuzzCheck.h"
#include "Runtime/Core/Threads/ChainedRingBuffer.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormat.h"
#include "Runtime/GfxDevice/threaded/TestSupport/Tests/SameCommandBytes.h"

namespace
{
// The bytes one command may carry in all its blocks together.
constexpr uint64_t kMaxCommandBytes = 48 * 1024;
constexpr int kMaxCommands = 48;
// A job queue's chunk: blocks above half of it are streamed, and records cross chunk ends.
constexpr uint32_t kChunkSize = 4096;

// The shared reader, with sizes that favour the small ones.
class FuzzInput : public FuzzByteReader
{
public:
    using FuzzByteReader::FuzzByteReader;

    // Small sizes are the interesting ones; large ones stay possible.
    uint32_t Size(uint32_t limit) { return (Byte() & 1) != 0 ? Below(64) : Below(limit); }
};

// The bytes every block points at, made once: filled a byte at a time for each input, unoptimised,
// they were nearly half of the target's run.
const std::vector<uint8_t>& PoolPattern()
{
    static const std::vector<uint8_t> pattern = [] {
        std::vector<uint8_t> bytes(kMaxCommandBytes);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i * 31 + 7);
        return bytes;
    }();
    return pattern;
}

// What the payloads point at: a pool of bytes for every block, one client buffer record whose
// size the buffer commands read, the patch sizes a recorded block asks for, and render passes.
struct FuzzState
{
    explicit FuzzState(FuzzInput& input) : in(input)
    {
        buffer.m_Desc.m_Size = in.Size(uint32_t(kMaxCommandBytes / 2));
        for (uint32_t& size : patchSizes)
            size = in.Size(2048);
    }

    void* Ref() { return (in.Byte() & 3) == 0 ? nullptr : &buffer; }

    FuzzInput& in;
    std::vector<uint8_t> pool = PoolPattern();
    ClientBufferSlots buffer;
    uint32_t patchSizes[GfxPatchSections::kSectionCount] = {};
    std::vector<std::unique_ptr<RenderPassSetup>> passes;
};

FuzzState* g_State = nullptr;

void FuzzPatchSizes(const void*, uint32_t outBytes[GfxPatchSections::kSectionCount])
{
    memcpy(outBytes, g_State->patchSizes, sizeof(g_State->patchSizes));
}

const GfxRecordedBlockOps kFuzzBlockOps = {&FuzzPatchSizes, nullptr, nullptr, nullptr};

RenderPassSetup* MakePass(FuzzState& f)
{
    f.passes.push_back(std::make_unique<RenderPassSetup>());
    RenderPassSetup& pass = *f.passes.back();
    pass.subPasses.resize_initialized(f.in.Below(4));
    for (RenderSubPass& sub : pass.subPasses)
    {
        for (uint32_t i = f.in.Below(4); i > 0; --i)
            sub.inputAttachments.push_back(int32_t(f.in.U32()));
        for (uint32_t i = f.in.Below(4); i > 0; --i)
            sub.colorAttachments.push_back(int32_t(f.in.U32()));
        sub.readOnlyDepth = f.in.Byte() & 1;
    }
    pass.attachments.resize_initialized(f.in.Below(4));
    for (RenderPassAttachment& attachment : pass.attachments)
    {
        f.in.Fill(&attachment, sizeof(attachment));
        attachment.surface = nullptr;
    }
    pass.depthAttachment = int32_t(f.in.U32());
    return &pass;
}

// Fill: every element from the input.
#define GFX_U32(n) p.n = f.in.U32();
#define GFX_I32(n) p.n = int32_t(f.in.U32());
#define GFX_F32(n) f.in.Fill(&p.n, 4);
#define GFX_FLAG(n) p.n = f.in.Byte() & 1;
#define GFX_BYTE(n) p.n = f.in.Byte();
#define GFX_U64(n) p.n = f.in.U64();
#define GFX_REF(n) p.n = f.Ref();
#define GFX_MATRIX(n) f.in.Fill(&p.n, 64);
#define GFX_RECT(n) f.in.Fill(&p.n, 16);
#define GFX_REC(size, align, n) f.in.Fill(p.n.bytes, size);
#define GFX_RECS(size, align, n, count, max) p.n = f.pool.data();
#define GFX_RECS_COPY GFX_RECS
#define GFX_COUNTED(size, n, max) p.n##Count = f.in.Below((max) != 0 ? (max) + 1 : 64); p.n = f.pool.data();
#define GFX_BLOCK_IF(n, size, cond) p.n = f.pool.data();
#define GFX_SIZED_BLOCK_IF(n, cond) p.n##Size = f.in.Size(uint32_t(kMaxCommandBytes)); p.n = f.pool.data();
#define GFX_DATA_IF(n, size, byRef, cond) p.n = f.pool.data();
#define GFX_STREAMED_IF(n, size, cond) p.n = f.pool.data();
#define GFX_U64_IF(n, cond) p.n = f.in.U64();
#define GFX_RENDER_PASS(n) p.n = MakePass(f);
#define GFX_PATCHES(n, block) \
    if ((block) != nullptr) \
        for (int s = 0; s < GfxPatchSections::kSectionCount; ++s) \
        { \
            p.n.bytes[s] = f.patchSizes[s]; \
            p.n.data[s] = f.pool.data(); \
        }
#define QUELT_GFX_UNPAREN(...) __VA_ARGS__
#define QUELT_GFX_COMMAND(id, name, elements) \
    void Fill(Gfx##name##Payload& p, [[maybe_unused]] FuzzState& f) { QUELT_GFX_UNPAREN elements }
#define QUELT_GFX_NO_COMMAND(id)
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormat.def"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormatElementsEnd.h"

// Need: the bytes the command's blocks take, or UINT64_MAX for a payload no writer sends (a count
// above the worker's arrays).
#define QUELT_NEED(bytes) need = need + uint64_t(bytes) < need ? UINT64_MAX : need + uint64_t(bytes);
#define GFX_U32(n)
#define GFX_I32(n)
#define GFX_F32(n)
#define GFX_FLAG(n)
#define GFX_BYTE(n)
#define GFX_U64(n)
#define GFX_REF(n)
#define GFX_MATRIX(n)
#define GFX_RECT(n)
#define GFX_REC(size, align, n)
#define GFX_RECS(size, align, n, count, max) \
    if ((max) != 0 && uint64_t(count) > (max)) \
        return UINT64_MAX; \
    QUELT_NEED(GfxCheckedProduct(uint64_t(count), size))
#define GFX_RECS_COPY GFX_RECS
#define GFX_COUNTED(size, n, max) QUELT_NEED(uint64_t(p.n##Count) * size)
#define GFX_BLOCK_IF(n, size, cond) \
    if (cond) \
        QUELT_NEED(size)
#define GFX_SIZED_BLOCK_IF(n, cond) \
    if (cond) \
        QUELT_NEED(p.n##Size)
#define GFX_DATA_IF(n, size, byRef, cond) \
    if ((cond) && !(byRef)) \
        QUELT_NEED(size)
#define GFX_STREAMED_IF(n, size, cond) \
    if (cond) \
        QUELT_NEED(size)
#define GFX_U64_IF(n, cond)
#define GFX_RENDER_PASS(n)
#define GFX_PATCHES(n, block) \
    for (int s = 0; s < GfxPatchSections::kSectionCount; ++s) \
        QUELT_NEED(p.n.bytes[s])
#define QUELT_GFX_COMMAND(id, name, elements) \
    uint64_t Need([[maybe_unused]] const Gfx##name##Payload& p) \
    { \
        [[maybe_unused]] uint64_t need = 0; \
        QUELT_GFX_UNPAREN elements \
        return need; \
    }
#define QUELT_GFX_NO_COMMAND(id)
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormat.def"
#undef QUELT_NEED
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormatElementsEnd.h"

// Same: every element as read against what was written (`q` is the read payload).
#define QUELT_SAME(same) \
    if (!(same)) \
        return false;
#define GFX_U32(n) QUELT_SAME(p.n == q.n)
#define GFX_I32(n) QUELT_SAME(p.n == q.n)
#define GFX_F32(n) QUELT_SAME(SameBytes(&p.n, &q.n, 4))
#define GFX_FLAG(n) QUELT_SAME((p.n != 0 ? 1u : 0u) == q.n)
#define GFX_BYTE(n) QUELT_SAME(p.n == q.n)
#define GFX_U64(n) QUELT_SAME(p.n == q.n)
#define GFX_REF(n) QUELT_SAME(p.n == q.n)
#define GFX_MATRIX(n) QUELT_SAME(SameBytes(&p.n, &q.n, 64))
#define GFX_RECT(n) QUELT_SAME(SameBytes(&p.n, &q.n, 16))
#define GFX_REC(size, align, n) QUELT_SAME(SameBytes(p.n.bytes, q.n.bytes, size))
#define GFX_RECS(size, align, n, count, max) QUELT_SAME(SameBytes(p.n, q.n, uint64_t(count) * size))
#define GFX_RECS_COPY GFX_RECS
#define GFX_COUNTED(size, n, max) QUELT_SAME(p.n##Count == q.n##Count && SameBytes(p.n, q.n, uint64_t(p.n##Count) * size))
#define GFX_BLOCK_IF(n, size, cond) \
    if (cond) \
        QUELT_SAME(SameBytes(p.n, q.n, size))
#define GFX_SIZED_BLOCK_IF(n, cond) \
    if (cond) \
        QUELT_SAME(p.n##Size == q.n##Size && SameBytes(p.n, q.n, p.n##Size))
#define GFX_DATA_IF(n, size, byRef, cond) \
    if (cond) \
        QUELT_SAME((byRef) ? p.n == q.n : SameBytes(p.n, q.n, size))
#define GFX_STREAMED_IF(n, size, cond) \
    if (cond) \
        QUELT_SAME(SameBytes(p.n, q.n, size))
#define GFX_U64_IF(n, cond) \
    if (cond) \
        QUELT_SAME(p.n == q.n)
#define GFX_RENDER_PASS(n) QUELT_SAME(SamePass(*p.n, *q.n))
#define GFX_PATCHES(n, block) \
    for (int s = 0; s < GfxPatchSections::kSectionCount; ++s) \
        QUELT_SAME(p.n.bytes[s] == q.n.bytes[s] && SameBytes(p.n.data[s], q.n.data[s], p.n.bytes[s]))
#define QUELT_GFX_COMMAND(id, name, elements) \
    bool Same([[maybe_unused]] const Gfx##name##Payload& p, [[maybe_unused]] const Gfx##name##Payload& q) \
    { \
        QUELT_GFX_UNPAREN elements \
        return true; \
    }
#define QUELT_GFX_NO_COMMAND(id)
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormat.def"
#undef QUELT_SAME
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormatElementsEnd.h"
#undef QUELT_GFX_UNPAREN

// Streamed blocks land in their own arrays, kept until the command has been compared.
class KeepingSink final : public GfxStreamedSink
{
public:
    void* GetStreamedDestination(GfxCommandReader& /*reader*/, uint32_t elementIndex, uint64_t size) override
    {
        if (elementIndex >= 8 || size > kMaxCommandBytes)
            return nullptr;
        m_Blocks[elementIndex].assign(size_t(size), 0);
        return m_Blocks[elementIndex].data();
    }

private:
    std::vector<uint8_t> m_Blocks[8];
};

// One written command, kept to be read back and compared.
class WrittenCommand
{
public:
    virtual ~WrittenCommand() = default;
    virtual void ReadBackAndCompare(GfxCommandReader& reader) = 0;
};

template<class Payload>
class WrittenPayload final : public WrittenCommand
{
public:
    explicit WrittenPayload(const Payload& written) : m_Written(written) {}

    void ReadBackAndCompare(GfxCommandReader& reader) override
    {
        QUELT_FUZZ_CHECK(reader.ReadCommandId() == int32_t(Payload::kId), "a command came back with another id");
        Payload read;
        RenderPassSetup pass;
        if constexpr (requires { read.pass; })
            read.pass = &pass;
        KeepingSink sink;
        QUELT_FUZZ_CHECK(ReadGfxPayload(reader, read, sink), "a written payload failed the reader");
        QUELT_FUZZ_CHECK(Same(m_Written, read), "a payload read back other than written");
    }

private:
    Payload m_Written;
};

// The one record whose address field the reader follows (the buffer whose size gives the data's):
// it names this target's record, never input bytes.
template<class Payload>
void PlaceAddresses(Payload&, FuzzState&)
{
}

void PlaceAddresses(GfxUpdateBufferPayload& p, FuzzState& f)
{
    p.update.Set<void*>(0, f.Ref());
}

// Decodes the next command (or none, when the input asks for a payload no writer sends) and
// writes it into both queues.
std::unique_ptr<WrittenCommand> WriteNextCommand(FuzzState& f, GfxCommandWriter& recording, GfxCommandWriter& chained)
{
    const uint32_t pick = f.in.U32() % uint32_t(kGfxCommandEntryCount);
    uint32_t index = 0;
#define QUELT_GFX_COMMAND(id, name, elements) \
    if (index++ == pick) \
    { \
        Gfx##name##Payload p; \
        Fill(p, f); \
        PlaceAddresses(p, f); \
        if (Need(p) > kMaxCommandBytes) \
            return nullptr; \
        WriteGfxCommand(recording, p); \
        WriteGfxCommand(chained, p); \
        return std::make_unique<WrittenPayload<Gfx##name##Payload>>(p); \
    }
#define QUELT_GFX_NO_COMMAND(id)
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormat.def"
    return nullptr;
}

void* AllocateChunk(uint32_t size)
{
    return std::malloc(size);
}

void FreeChunk(void* block, uint32_t)
{
    std::free(block);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192)
        return 0;
    FuzzInput input(data, size);
    FuzzState state(input);
    g_State = &state;
    const GfxRecordedBlockOps* installed = GetGfxRecordedBlockOps();
    SetGfxRecordedBlockOps(&kFuzzBlockOps);

    BlockingRingBuffer recording(BlockingRingBuffer::kModeGrowingBuffer, 0, kMemGfxThread);
    ChainedRingBuffer chained;
    chained.Init(kChunkSize, &AllocateChunk, &FreeChunk);
    GfxCommandWriter recordingWriter(recording);
    GfxCommandWriter chainedWriter(chained);
    std::vector<std::unique_ptr<WrittenCommand>> written;
    for (int command = 0; command < kMaxCommands && !input.AtEnd(); ++command)
        if (std::unique_ptr<WrittenCommand> one = WriteNextCommand(state, recordingWriter, chainedWriter))
            written.push_back(std::move(one));
    for (GfxCommandWriter* writer : {&recordingWriter, &chainedWriter})
    {
        writer->WriteCommandId(kGfxCommandEndRecordedBlock);
        writer->Publish();
    }

    BlockingRingBuffer replay(recording.GetReadBuffer(), recording.GetCurrentSize());
    for (BlockingRingBuffer* queue : {static_cast<BlockingRingBuffer*>(&replay), static_cast<BlockingRingBuffer*>(&chained)})
    {
        GfxCommandReader reader(*queue);
        for (const std::unique_ptr<WrittenCommand>& command : written)
            command->ReadBackAndCompare(reader);
        QUELT_FUZZ_CHECK(reader.ReadCommandId() == kGfxCommandEndRecordedBlock, "the reader did not end where the writer ended");
        QUELT_FUZZ_CHECK(!reader.HasFailed(), "the reader failed on what a writer wrote");
    }

    SetGfxRecordedBlockOps(installed);
    g_State = nullptr;
    return 0;
}

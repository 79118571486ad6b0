// Executing one command on the worker's real device: read the payload as the format table lays
// it out, turn client handles into real objects, call the real device, answer a waiting thread.
//
// Sections: [handles] client handles to real objects; [sink] where streamed bytes go;
// [loop] ExecuteCommands, one case per command in id order.
#include <cstdio>
#include <cstring>
#include <new>

#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/Programs/ComputeKernelRecords.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobs.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/RenderPasses/RenderTargetValidation.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/Interface/ThreadCapableGfxDevice.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryChunk.h"
#include "Runtime/GfxDevice/Geometry/VertexStreamSource.h"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormat.h"
#include "Runtime/GfxDevice/threaded/Worker/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/Worker/GfxWaitTime.h"
#include "Runtime/GfxDevice/threaded/Client/GpuProgramRequest.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"

// Each pass through ExecuteCommand takes a command id from the stream, fills that command's
// payload struct, swaps client records for the real objects stored in them and makes the device
// call. Create commands write the real object into the client's record, and later commands read it
// back from there, so the order of the stream is what makes a handle usable. The same loop also
// runs recorded blocks and job queues by nesting: an end command stops the inner run and the outer
// stream goes on. Large data may pass through one scratch array shared by all these runs, so a
// payload pointer is good only for its own command. A waiting thread is signalled last, after
// results are written and the worker's state is up to date.
void (*GetGfxJobDeviceReleaseFunction())(void*);

// ---------------------------------------------------------------------------------------------
// [handles]

namespace
{
// Reads the real surface out of the client's record. A null record gives null, and callers give
// that null their own meaning: SetRenderTargets replaces it with the back buffer, while
// BeginRenderPass hands it on as it is.
RenderSurface* RealSurface(const void* record)
{
    return record != nullptr ? static_cast<const ClientSurfaceSlots*>(record)->m_RealSurface : nullptr;
}

// The real buffer is put into the record by the CreateBuffer command, so a command that names the
// buffer has to come after that one in the stream.
GfxBuffer* RealBuffer(const void* record)
{
    return record != nullptr ? static_cast<const ClientBufferSlots*>(record)->m_RealBuffer : nullptr;
}

GPUSkinningInfo* RealSkin(const void* object)
{
    return object != nullptr ? static_cast<const ClientSkinningSlots*>(object)->m_RealSkin : nullptr;
}

// Programs are handles and not pointers, so a null box turns into handle 0. The box is filled by
// CreateComputeProgram and freed by DestroyComputeProgram.
ComputeProgramHandle RealProgram(const void* box)
{
    return box != nullptr ? static_cast<const ClientComputeProgramBox*>(box)->m_RealProgram : 0;
}

// Gives handle 0 for a null record, which lets the batch commands keep a place for an empty entry
// and still line their arrays up by index.
ConstantBufferHandle RealConstantBuffer(const void* record)
{
    return record != nullptr ? static_cast<const ClientConstantBufferRecord*>(record)->m_RealBuffer : 0;
}

// One reader for the four kinds of state record; the return type is taken from the record's own
// m_RealState. The Create command of each kind fills that member, so a Set command finds the real
// state as long as it was queued after the Create.
template<class Slots>
auto RealState(const void* record) -> decltype(static_cast<const Slots*>(record)->m_RealState)
{
    return record != nullptr ? static_cast<const Slots*>(record)->m_RealState : nullptr;
}

// The declaration of a shared cache entry, made on the executing thread the first time a draw uses it.
[[gnu::always_inline]] inline VertexDeclaration* RealDeclaration(GfxDevice& device, void* entry)
{
    // A draw may carry no declaration at all; the device then gets null and no cache entry is
    // touched.
    if (entry == nullptr)
        return nullptr;
    // The entry keeps the declaration once it is made, so later draws with the same layout cost
    // one pointer test. There is no lock around the slot, which is why it is to be filled from the
    // executing thread alone. If the device returns null, the slot stays null and the next draw
    // asks again.
    ClientVertexDeclarationSlots* slots = static_cast<ClientVertexDeclarationSlots*>(entry);
    if (slots->m_RealDeclaration == nullptr)
        slots->m_RealDeclaration = device.GetVertexDeclaration(slots->m_Layout);
    return slots->m_RealDeclaration;
}

// Commands that take a client surface's description copy its head into the real surface first.
// The head comes from the command, as it was when the command was queued: the main thread goes on
// writing the client record meanwhile (binding a target spends its pending load and store actions).
RenderSurface* RealSurfaceWithHead(const void* record, const GfxRec<sizeof(RenderSurface), 4>& head)
{
    // A record without a real surface returns null and the head is dropped; the callers still pass
    // that null to the device or test it themselves.
    RenderSurface* real = RealSurface(record);
    // Exactly sizeof(RenderSurface) bytes are replaced, so anything a device keeps behind that
    // part in its own surface type stays as it was. Everything inside that part, flags included,
    // takes the client's values.
    if (real != nullptr)
        memcpy(static_cast<void*>(real), head.bytes, sizeof(RenderSurface));
    return real;
}

Matrix4x4f ToMatrix(const GfxMatrixElement& element)
{
    Matrix4x4f matrix;
    // The size comes from the stream's element, so m_Data must hold at least that many bytes.
    memcpy(matrix.m_Data, element.m, sizeof(element.m));
    return matrix;
}

// The stream entries (client buffer record, then stride) as the real device's stream sources; the
// reader has capped the count at the array's size. Only the sources the command carries are made:
// value-initialising all eight cost as much as the rest of a draw's replay.
class RealStreamSources
{
public:
    // Builds one source per entry, in order, inside the object's own storage. The count must not
    // be above kGfxMaxCommandVertexStreams, since the loop does not test it again. The object has
    // to live until the draw call returns, because Get points into it.
    [[gnu::always_inline]] RealStreamSources(const void* entries, uint32_t count) : m_Count(count)
    {
        for (uint32_t index = 0; index < count; ++index)
        {
            // An entry takes 16 bytes: the record pointer in the first 8, the stride in the next
            // 4, and 4 more that are not read. Entry 2 therefore starts at byte 32 and its stride
            // is at byte 40. Copying with memcpy makes the reads independent of how the stream
            // bytes are aligned.
            const uint8_t* entry = static_cast<const uint8_t*>(entries) + index * 16;
            void* record;
            memcpy(&record, entry, sizeof(record));
            uint32_t stride;
            memcpy(&stride, entry + 8, 4);
            // The storage is raw bytes, so the source has to be constructed in place before it can
            // be used as an object.
            new (m_Storage + index * sizeof(VertexStreamSource)) VertexStreamSource{RealBuffer(record), stride};
        }
    }
    /// The sources; not to be read past the command's count.
    const VertexStreamSource* Get() const
    {
        const VertexStreamSource* first = reinterpret_cast<const VertexStreamSource*>(m_Storage);
        // std::launder needs a living object at the address. With a count of 0 none was
        // constructed, so the plain pointer is returned; it is not null, but nothing may be read
        // through it.
        return m_Count != 0 ? std::launder(first) : first;
    }

private:
    // Left uninitialised on purpose of the loop above: only the first m_Count places ever hold a
    // source.
    alignas(VertexStreamSource) unsigned char m_Storage[sizeof(VertexStreamSource) * kGfxMaxCommandVertexStreams];
    uint32_t m_Count;
};

// A debug name must end inside its block; otherwise the reader fails and there is no name.
const char* TerminatedName(GfxCommandReader& reader, const void* text, uint64_t size)
{
    // The size is tested first because size - 1 would wrap around for 0. A name of three letters
    // has to arrive with size 4, so that text[3] is the zero; sent with size 3 it is refused. A
    // zero earlier in the block is accepted and simply ends the name there.
    if (size == 0 || static_cast<const char*>(text)[size - 1] != '\0')
    {
        reader.Fail("a name does not end inside its text");
        return nullptr;
    }
    return static_cast<const char*>(text);
}

// The device interface names these records without defining them; the stream carries their bytes.
struct StagePrograms
{
    // Six programs followed by six parameter words, 96 bytes in all. SetShaders copies the payload
    // over this struct and passes it on under the device's own type, so the order and widths here
    // must stay equal to that type and to what the client wrote.
    uint64_t programs[6];
    uint64_t parameters[6];
};
struct StageValues
{
    // Six pointers and then six 32-bit sizes, with stage i using values[i] and sizes[i]. The
    // struct is reinterpreted as the device's PreparedShaderValues, so members cannot be reordered
    // or widened on this side alone.
    const void* values[6];
    uint32_t sizes[6];
};

// A client's chunk keeps its id (its draws name it), but its stamp carries the client's frame,
// counted by the main thread: the executing buffer checks a chunk against its own frame, so the
// chunk takes that frame here, for its fill and for its draws alike.
void StampWithExecutingFrame(TransientGeometryChunk& chunk, const TransientGeometryBuffer& buffer)
{
    // The bits outside the mask are kept from the client and the bits inside it are replaced. The
    // frame number is masked as well, so a counter that has grown past the field cannot spill into
    // the kept bits.
    chunk.m_Stamp = (chunk.m_Stamp & ~kTransientChunkFrameMask) |
        (GetTransientGeometryFrame(buffer.IsRenderThreadBuffer()) & kTransientChunkFrameMask);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// [sink]

namespace
{
// Streamed bytes land in the worker's scratch array, whose capacity grows to exactly what a
// block needs; a block that cannot be in a fixed stream is refused before anything is allocated.
class ScratchSink final : public GfxStreamedSink
{
public:
    // Holds a reference only: the array must outlive the sink, and sinks made over the same array
    // overwrite one another's bytes.
    explicit ScratchSink(dynamic_array<uint8_t>& scratch) : m_Scratch(scratch) {}

    // Called by the reader when a block needs a place to land. Returns memory for exactly size
    // bytes, or null when the block is refused; the memory is valid until the scratch array is
    // next resized or given back.
    void* GetStreamedDestination(GfxCommandReader& reader, uint32_t, uint64_t size) override
    {
        // In the ring and chained modes the rest of a block may still be on its way, so its
        // absence proves nothing. In the other modes everything is already there, and a size that
        // goes beyond the readable bytes can be refused at once, before a large reserve is tried
        // for it.
        const BlockingRingBuffer::Mode mode = reader.GetQueue().GetMode();
        const bool ring = mode == BlockingRingBuffer::kModeBlockingRing || mode == BlockingRingBuffer::kModeChainedBlocks;
        if (size > UINT32_MAX || (!ring && !reader.CanReadItem(4 + AlignGfxStreamSize(size), 4)))
            return nullptr;
        // Growing happens only when the capacity is too small, so a run of small blocks reuses the
        // same memory without allocating.
        if (size > m_Scratch.capacity() && !m_Scratch.reserve(size_t(size)))
        {
            // Dropping the bytes would run the command on nothing: the stream cannot go on.
            reader.Fail("a streamed block does not fit in memory: out of memory");
            return nullptr;
        }
        // The new bytes are not cleared, since the reader is about to write over all of them.
        m_Scratch.resize_uninitialized(size_t(size));
        return m_Scratch.data();
    }

private:
    dynamic_array<uint8_t>& m_Scratch;
};

// Uploads are rare and large: their scratch memory goes back at once (a view is only forgotten).
void GiveScratchBack(dynamic_array<uint8_t>& scratch)
{
    // After the swap the local array owns the old storage and gives it up when the function
    // returns, while m_Scratch is left empty and usable. Calling clear or resizing to 0 would
    // instead keep the capacity of the largest upload.
    dynamic_array<uint8_t> empty(kMemDynamicArray);
    scratch.swap(empty);
}
} // namespace

// Reads one block for code that has no sink of its own. The result can point into m_Scratch, so it
// has to be used before the next streamed block arrives there.
const void* GfxDeviceWorker::ReadDataBlock(GfxCommandReader& reader, uint64_t size, bool byReference)
{
    ScratchSink sink(m_Scratch);
    return reader.ReadDataBlock(size, byReference, sink, 0);
}

// ---------------------------------------------------------------------------------------------
// [loop]

#define QUELT_GFX_EXECUTE(name) \
    case kGfxCommand##name: \
    { \
        Gfx##name##Payload p; \
        if (!ReadGfxPayload(reader, p, sink)) \
            return Stop(id, reader); \
        [[maybe_unused]] GfxDevice& device = *m_RealDevice;
// Closes the block that QUELT_GFX_EXECUTE opened, so the two must be used as a pair. The break
// leads to the common end of ExecuteCommand, where m_LastCommand is set and a semaphore may be
// posted; a case that returns by itself skips that part.
#define QUELT_GFX_END \
    break; \
    }

// Runs exactly one command and tells the loop whether to continue. The payload is read completely
// before the device is called, so malformed input stops the stream without a half-filled command
// reaching the device. FillTransientChunk is the exception in form: it reads its head, asks for
// memory, and then streams into it.
template<class Sink>
[[gnu::always_inline]] inline int32_t GfxDeviceWorker::ExecuteCommand(GfxCommandReader& reader, Sink& sink)
{
    const int32_t id = reader.ReadCommandId();
    // Shared exit for bad payloads. The reader's own message is preferred because it names what
    // went wrong; the general text serves when the read was refused without one. It returns the
    // stop answer so that a case can leave in a single statement.
    auto Stop = [this](int32_t failedId, GfxCommandReader& failedReader) {
        StopOnBadInput(failedId, failedReader.HasFailed() ? failedReader.GetFailure() : "the payload is malformed");
        m_LastCommand = failedId;
        return int32_t(kGfxCommandLoopStop);
    };
    // If the id itself could not be read there is no command to blame, so 0 is reported and
    // m_LastCommand keeps the last command that was known.
    if (reader.HasFailed())
    {
        StopOnBadInput(0, "the stream ends where a command id was expected");
        return kGfxCommandLoopStop;
    }
    // An id without an entry reaches the switch's default, which stops on it: the command table
    // is not looked at for the ids that run.
    if (m_RealDevice == nullptr)
    {
        // Even without a device, an id outside the table is reported as unknown and not as a
        // missing device, because the two lead to different handlers.
        if (!GfxCommandHasEntry(id))
            return reader.OnCopy([&](GfxCommandReader& c) { return StopOnUnknownCommand(id, c); });
        StopOnBadInput(id, "the worker has no device");
        return kGfxCommandLoopStop;
    }

    int32_t answer = kGfxCommandLoopContinue;
    // The semaphore that answers a waiting thread, posted once this command is done with the
    // worker: the woken main thread may execute commands through this same worker (it replays
    // recorded blocks while it owns the device).
    Semaphore* answerAfter = nullptr;
    switch (GfxCommandId(id))
    {
    QUELT_GFX_EXECUTE(InvalidateState) device.InvalidateState(); QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetMaxBufferedFrames) device.SetMaxBufferedFrames(int32_t(p.frames)); QUELT_GFX_END
    QUELT_GFX_EXECUTE(Clear)
        const ColorRGBAf color{p.clear.F32(4), p.clear.F32(8), p.clear.F32(12), p.clear.F32(16)};
        device.Clear(p.clear.U32(0), color, p.clear.F32(20), p.clear.U32(24));
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetUserBackfaceMode) device.SetUserBackfaceMode(p.enable != 0); QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetForceCullMode) device.SetForceCullMode(int32_t(p.cullMode)); QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetInvertProjectionMatrix) device.SetInvertProjectionMatrix(p.invert != 0); QUELT_GFX_END
    QUELT_GFX_EXECUTE(RenderTargetBarrier) device.RenderTargetBarrier(); QUELT_GFX_END
    QUELT_GFX_EXECUTE(CreateBlendState)
        if (auto* record = static_cast<ClientBlendStateSlots*>(p.record))
            record->m_RealState = device.CreateBlendState(record->m_Desc);
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(CreateDepthState)
        if (auto* record = static_cast<ClientDepthStateSlots*>(p.record))
            record->m_RealState = device.CreateDepthState(record->m_Desc);
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(CreateStencilState)
        if (auto* record = static_cast<ClientStencilStateSlots*>(p.record))
            record->m_RealState = device.CreateStencilState(record->m_Desc);
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(CreateRasterState)
        if (auto* record = static_cast<ClientRasterStateSlots*>(p.record))
            record->m_RealState = device.CreateRasterState(record->m_Desc);
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetBlendState) device.SetBlendState(RealState<ClientBlendStateSlots>(p.record)); QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetDepthState) device.SetDepthState(RealState<ClientDepthStateSlots>(p.record)); QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetStencilState)
        device.SetStencilState(RealState<ClientStencilStateSlots>(p.record), int32_t(p.stencilRef));
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetRasterState) device.SetRasterState(RealState<ClientRasterStateSlots>(p.record)); QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetSRGBWrite) device.SetSRGBWrite(p.enable != 0); QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetWorldMatrix) device.SetWorldMatrix(ToMatrix(p.matrix)); QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetViewMatrix) device.SetViewMatrix(ToMatrix(p.matrix)); QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetProjectionMatrix) device.SetProjectionMatrix(ToMatrix(p.matrix)); QUELT_GFX_END
    QUELT_GFX_EXECUTE(UpdateViewProjectionMatrix) device.UpdateViewProjectionMatrix(); QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetOddNegativeScale) device.SetOddNegativeScale(p.oddNegativeScale != 0); QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetViewport) device.SetViewport(p.rect); QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetScissorRect) device.SetScissorRect(p.rect); QUELT_GFX_END
    QUELT_GFX_EXECUTE(DisableScissor) device.DisableScissor(); QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetTextures)
        device.SetTextures(p.head.I32(0), p.head.I32(4), static_cast<const GfxTextureBinding*>(p.bindings));
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetSamplers)
        device.SetSamplers(p.head.I32(0), p.head.I32(4), static_cast<const GfxSamplerBinding*>(p.bindings));
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetTextureParams)
        // The dimension travels in the parameter record's first word.
        device.SetTextureParams(p.texture, p.parameters.I32(0), *reinterpret_cast<const GfxTextureSamplerSettings*>(p.parameters.bytes));
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(ApplyPropertiesToCurrentProgram)
        ShaderParameterSheet view(kMemGfxThread);
        // The sheet is rebuilt from a flat image in the payload. A failed attach stops the stream
        // before the device sees the view, and the text given to Fail is what Stop then reports.
        if (!view.AttachFlat(static_cast<const uint8_t*>(p.sheet), size_t(p.size)))
        {
            reader.Fail("a parameter sheet image is malformed");
            return Stop(id, reader);
        }
        device.ApplyPropertiesToCurrentProgram(view);
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(ApplySharedPropertiesToCurrentProgram)
        ShaderParameterSheet* sheet = static_cast<ShaderParameterSheet*>(p.sheet);
        // The command carries one reference to the sheet. It is dropped only after the device has
        // applied the properties, because that may be the last reference.
        if (sheet != nullptr)
        {
            device.ApplySharedPropertiesToCurrentProgram(*sheet);
            // Shared sheets are made by NewSharedParameterSheet under a label of their maker's;
            // the last reference frees the block under that label.
            ReleaseSharedParameterSheet(sheet);
        }
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetShaders)
        StagePrograms programs;
        memcpy(&programs, p.programs.bytes, sizeof(programs));
        const StageValues values{{p.values0, p.values1, p.values2, p.values3, p.values4, p.values5},
            {p.values0Size, p.values1Size, p.values2Size, p.values3Size, p.values4Size, p.values5Size}};
        // The cast is not checked at run time: a device that executes this command has to be a
        // ThreadCapableGfxDevice.
        static_cast<ThreadCapableGfxDevice&>(device).SetShadersThreadable(*reinterpret_cast<const ShaderStagePrograms*>(&programs),
            *reinterpret_cast<const PreparedShaderValues*>(&values));
        device.ClearTransformChangedBits();
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(DestroySubProgram) device.DestroySubProgram(reinterpret_cast<ShaderSubProgram*>(p.subProgram)); QUELT_GFX_END
    QUELT_GFX_EXECUTE(UpdateConstantBuffer)
        device.UpdateConstantBuffer(p.head.I32(0), uint32_t(p.head.U64(8)), p.head.U8(16) != 0 ? p.data : nullptr);
        // Release gives the bytes read so far back to the writer, which may overwrite them at
        // once. It therefore comes after the last use of p.data; the values held directly in p are
        // local and stay readable.
        reader.Release();
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(SyncAllGeometryJobs) device.SyncAllGeometryJobs(); QUELT_GFX_END
    QUELT_GFX_EXECUTE(SyncGeometryJob)
        // The handle was the client's: the real device's own list never held it.
        if (device.HasGeometryJobs())
            device.GetGeometryJobs().SyncEntryAt(device, uint32_t(p.entryIndex) & IndexFreeList::kIndexMask);
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(ScheduleGeometryJobs)
        // The records name client buffers; the real device's jobs write into the real ones.
        GeometryJobData* jobs = static_cast<GeometryJobData*>(const_cast<void*>(p.jobs));
        // The records are changed where they lie in the payload, which is why the const is cast
        // away above. The device call has to follow the loop, since until then the records still
        // name client buffers.
        for (uint32_t index = 0; index < p.count; ++index)
        {
            jobs[index].m_VertexBuffer = RealBuffer(jobs[index].m_VertexBuffer);
            jobs[index].m_IndexBuffer = RealBuffer(jobs[index].m_IndexBuffer);
        }
        device.ScheduleGeometryJobs(reinterpret_cast<GeometryJobFunction*>(p.jobFunction), jobs, p.count);
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(ScheduleDynamicVBOGeometryJobs)
        TransientGeometryChunk chunk;
        // A local copy is taken so that the stamp can be changed and the device can be given a
        // chunk it may write to.
        memcpy(&chunk, p.chunk.bytes, sizeof(chunk));
        // The client's number for the chunk, in the frame this worker executes: its draws name it.
        // (A worker without a buffer yet makes it in the scheduling below, numbering anew.)
        if (const TransientGeometryBuffer* buffer = device.GetTransientGeometryBufferIfCreated())
            StampWithExecutingFrame(chunk, *buffer);
        device.ScheduleDynamicVBOGeometryJobs(reinterpret_cast<TransientGeometryJobFunction*>(p.jobFunction),
            reinterpret_cast<GeometryJobCombineFunction*>(p.combineFunction),
            reinterpret_cast<GeometryJobFenceCallback*>(p.fenceCallback),
            reinterpret_cast<TransientGeometryJobData*>(p.jobData), p.count, int32_t(p.topology), &chunk);
        reader.Release();
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(BeginDynamicBatching)
        device.BeginDynamicBatching(p.batch.U32(0), p.batch.U32(4), p.batch.U32(8), RealDeclaration(device, p.batch.Ptr(16)),
            uint32_t(p.batch.U64(24)), uint32_t(p.batch.U64(32)), p.batch.I32(40));
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(DynamicBatchMesh)
        Matrix4x4f matrix;
        // The record starts with the 64 bytes of the world matrix. The vertex description follows
        // at 64 and the scalar arguments begin at 160, which leaves 96 bytes for the description;
        // a change in its size moves every offset behind it.
        memcpy(matrix.m_Data, p.mesh.bytes, 64);
        device.DynamicBatchMesh(matrix, *reinterpret_cast<const MeshVertexDataInfo*>(p.mesh.bytes + 64), p.mesh.U32(160),
            p.mesh.U32(164), static_cast<const uint16_t*>(p.mesh.Ptr(168)), uint32_t(p.mesh.I32(176)), uint32_t(p.mesh.I32(180)),
            uint32_t(p.mesh.I32(184)));
        reader.Release();
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(DynamicBatchSpriteRun)
        BatchSpriteShape shape;
        std::memcpy(&shape, p.shape.bytes, sizeof(shape));
        DynamicBatchSprite sprites[kRecordedSpriteRunLength];
        Matrix4x4f matrices[kRecordedSpriteRunLength];
        // For an empty run the source pointers need not point at anything, and memcpy asks for
        // valid pointers even when the size is 0. The local arrays hold kRecordedSpriteRunLength
        // entries, which is the upper bound for p.count.
        if (p.count != 0)
        {
            std::memcpy(sprites, p.sprites, size_t(p.count) * sizeof(DynamicBatchSprite));
            std::memcpy(matrices, p.matrices, size_t(p.count) * sizeof(Matrix4x4f));
        }
        // Shape, sprites and matrices are all local copies by now, so the stream space can go back
        // before the batch is built and the writer need not wait for it.
        reader.Release();
        // The client's matrix addresses mean nothing here: each sprite reads the copy beside it.
        for (uint32_t i = 0; i < p.count; ++i)
            if (sprites[i].m_WorldMatrix != nullptr)
                sprites[i].m_WorldMatrix = &matrices[i];
        // Sprites whose matrix pointer was null still have null here; the others point into the
        // local matrices array, so the device must be done with them when this call returns.
        device.DynamicBatchSpriteRun(shape, sprites, p.count);
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(EndDynamicBatching) device.EndDynamicBatching(int32_t(p.transformType)); QUELT_GFX_END
    QUELT_GFX_EXECUTE(IncrementSetPassCalls) device.IncrementSetPassCalls(); QUELT_GFX_END
    QUELT_GFX_EXECUTE(ReleaseSharedMeshData) device.ReleaseSharedMeshData(static_cast<SharedMeshData*>(p.data)); QUELT_GFX_END
    QUELT_GFX_EXECUTE(ReleaseSharedTextureData) device.ReleaseSharedTextureData(static_cast<SharedTextureData*>(p.data)); QUELT_GFX_END
    QUELT_GFX_EXECUTE(ReleaseAsyncCommandHeader) device.ReleaseAsyncCommandHeader(static_cast<AsyncCommandHeader*>(p.header)); QUELT_GFX_END
    QUELT_GFX_EXECUTE(CreateGPUSkinningInfo)
        if (auto* skin = static_cast<ClientSkinningSlots*>(p.skin))
            skin->m_RealSkin = device.CreateGPUSkinningInfo();
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(DeleteGPUSkinningInfo)
        if (auto* skin = static_cast<ClientSkinningSlots*>(p.skin))
        {
            // The record may exist without a real object, in which case only the record is freed.
            if (skin->m_RealSkin != nullptr)
                device.DeleteGPUSkinningInfo(skin->m_RealSkin);
            // The record is destroyed here and not by the client, because commands queued earlier
            // may still name it; when this one runs they have all been executed. The destructor is
            // called by hand since FreeMemory only returns the bytes, and the label is the one the
            // record is freed under elsewhere in this loop.
            skin->~ClientSkinningSlots();
            FreeMemory(skin, kMemGfxThread);
        }
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(UpdateSkinPoseBuffer)
        const ClientSkinningSlots* skin = static_cast<const ClientSkinningSlots*>(p.skin);
        // The pose count is read from the client's record at execution time. Without a record
        // there are no poses, so a count of 0 goes with the null skin.
        device.UpdateSkinPoseBuffer(RealSkin(skin), reinterpret_cast<const Matrix4x4f*>(p.poses), skin != nullptr ? int32_t(skin->m_PoseCount) : 0);
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(SkinOnGPU)
        const VertexStreamSource source{RealBuffer(p.skinning.Ptr(0)), p.skinning.U32(8)};
        device.SkinOnGPU(source, RealBuffer(p.skinning.Ptr(16)), RealSkin(p.skinning.Ptr(24)), RealBuffer(p.skinning.Ptr(32)),
            int32_t(p.skinning.U32(40)), int32_t(p.skinning.U32(44)), p.skinning.U32(48), p.skinning.U8(52) != 0);
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(UpdateSkinPoseComputeBuffer)
        device.UpdateSkinPoseComputeBuffer(p.buffer, reinterpret_cast<SkinPoseJobData*>(p.poseJob));
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(CreateColorSurfacePlatform)
        if (RenderSurface* real = RealSurfaceWithHead(p.surface, p.head); real != nullptr && !device.CreateColorSurfacePlatform(real, int32_t(p.flags)))
        {
            // The failure is marked on both sides. The client can see it in its own record, and
            // since later commands copy a head taken from that record over the real surface, a
            // flag set on the real one alone would be lost at the next copy.
            real->m_Flags |= kRenderSurfaceCreationFailed;
            static_cast<RenderSurface*>(p.surface)->m_Flags |= kRenderSurfaceCreationFailed;
        }
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(CreateDepthSurfacePlatform)
        if (RenderSurface* real = RealSurfaceWithHead(p.surface, p.head); real != nullptr && !device.CreateDepthSurfacePlatform(real, int32_t(p.flags)))
        {
            real->m_Flags |= kRenderSurfaceCreationFailed;
            static_cast<RenderSurface*>(p.surface)->m_Flags |= kRenderSurfaceCreationFailed;
        }
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(OnTempColorSurfaceReleased)
        device.OnTempColorSurfaceReleased(RealSurfaceWithHead(p.surface, p.head), p.flag);
        reader.Release();
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(OnTempDepthSurfaceReleased)
        device.OnTempDepthSurfaceReleased(RealSurfaceWithHead(p.surface, p.head), p.flag);
        reader.Release();
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(OnTempColorSurfaceAcquired)
        device.OnTempColorSurfaceAcquired(RealSurfaceWithHead(p.surface, p.head), int32_t(p.a), int32_t(p.b), p.c, p.value);
        reader.Release();
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(OnTempDepthSurfaceAcquired)
        device.OnTempDepthSurfaceAcquired(RealSurfaceWithHead(p.surface, p.head), p.depthOrStencil, int32_t(p.a), int32_t(p.b), p.c, p.value);
        reader.Release();
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(AliasRenderSurfacePlatform) device.AliasRenderSurfacePlatform(RealSurfaceWithHead(p.surface, p.head), p.texture); QUELT_GFX_END
    QUELT_GFX_EXECUTE(DestroyRenderSurfacePlatform) device.DestroyRenderSurfacePlatform(RealSurface(p.surface)); QUELT_GFX_END
    QUELT_GFX_EXECUTE(DiscardContents) device.DiscardContents(RealSurface(p.surface)); QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetRenderTargets)
        RenderTargetSetup setup;
        static_assert(sizeof(RenderTargetSetup) == 112, "a target set travels as 112 bytes");
        memcpy(static_cast<void*>(&setup), p.setup.bytes, sizeof(setup));
        // The count comes from the stream and indexes a fixed array, so it is limited to
        // kMaxColorRenderTargets. A count of 0 or less leaves the loop without a pass.
        const int32_t colorCount = setup.colorCount < kMaxColorRenderTargets ? setup.colorCount : kMaxColorRenderTargets;
        for (int32_t slot = 0; slot < colorCount; ++slot)
        {
            // A slot whose client surface is null, or whose record has no real surface, means the
            // device's current back buffer. The lookup is made at execution time, so it follows
            // the context that is active then. Depth is treated the same way below.
            RenderSurface* real = RealSurface(setup.color[slot]);
            setup.color[slot] = real != nullptr ? real : device.GetBackBufferColorSurface();
        }
        RenderSurface* realDepth = RealSurface(setup.depth);
        setup.depth = realDepth != nullptr ? realDepth : device.GetBackBufferDepthSurface();
        // The set goes through the validating helper and not straight to the device, so the
        // surfaces in it must already be real ones.
        SetRenderTargetsValidate(device, setup);
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(ResolveColorSurface) device.ResolveColorSurface(RealSurface(p.source), RealSurface(p.destination)); QUELT_GFX_END
    QUELT_GFX_EXECUTE(ResolveDepthSurface)
        device.ResolveDepthSurface(RealSurface(p.surfaces.Ptr(0)), RealSurface(p.surfaces.Ptr(8)));
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetBackBufferColorDepthSurface)
        device.SetBackBufferColorDepthSurface(RealSurface(p.color), RealSurface(p.depth));
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetMultisampledSurfaceState)
        device.SetMultisampledSurfaceState(RealSurface(p.state.Ptr(0)), int32_t(p.state.U32(8)));
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(GenerateMips) device.GenerateMips(RealSurface(p.surface)); QUELT_GFX_END
    QUELT_GFX_EXECUTE(RegisterNativeTexture)
        device.RegisterNativeTexture(p.texture.U32(0), intptr_t(p.texture.U64(8)), int32_t(p.texture.U32(16)));
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(UnregisterNativeTexture) device.UnregisterNativeTexture(p.texture); QUELT_GFX_END
    QUELT_GFX_EXECUTE(UploadTexture2D)
        const GfxRec<36, 4>& u = p.upload;
        device.UploadTexture2D(u.U32(0), u.I32(4), static_cast<const uint8_t*>(p.data), u.U32(8), u.I32(12), u.I32(16), u.I32(20),
            u.I32(24), u.U32(28), u.I32(32));
        reader.Release();
        // Comes after the upload because p.data may lie in m_Scratch. The other upload cases keep
        // the same order: device call, release of the stream, then the scratch memory.
        GiveScratchBack(m_Scratch);
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(UploadTextureSubData2D)
        const GfxRec<32, 4>& u = p.upload;
        device.UploadTextureSubData2D(u.U32(0), static_cast<const uint8_t*>(p.data), u.U32(4), u.I32(8), u.I32(12), u.I32(16),
            u.I32(20), u.I32(24), u.I32(28));
        reader.Release();
        GiveScratchBack(m_Scratch);
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(UploadTextureCube)
        const GfxRec<28, 4>& u = p.upload;
        device.UploadTextureCube(u.U32(0), static_cast<const uint8_t*>(p.data), u.U32(4), u.U32(8), u.I32(12), u.I32(16), u.I32(20), u.U32(24));
        reader.Release();
        GiveScratchBack(m_Scratch);
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(UploadTexture3D)
        const GfxRec<32, 4>& u = p.upload;
        device.UploadTexture3D(u.U32(0), static_cast<const uint8_t*>(p.data), u.U32(4), u.I32(8), u.I32(12), u.I32(16), u.I32(20),
            u.I32(24), u.U32(28));
        reader.Release();
        GiveScratchBack(m_Scratch);
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(UploadTexture2DArray)
        const GfxRec<40, 8>& u = p.upload;
        // The second value is 64 bits wide and sits at byte 8, so bytes 4 to 7 of the record are
        // not read. That is also why this record is declared with an alignment of 8 where the
        // other uploads use 4.
        device.UploadTexture2DArray(u.U32(0), static_cast<const uint8_t*>(p.data), size_t(u.U64(8)), u.I32(16), u.I32(20), u.I32(24),
            u.I32(28), u.I32(32), u.U32(36));
        reader.Release();
        GiveScratchBack(m_Scratch);
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(UploadTextureCubeArray)
        const GfxRec<40, 8>& u = p.upload;
        device.UploadTextureCubeArray(u.U32(0), static_cast<const uint8_t*>(p.data), size_t(u.U64(8)), u.I32(16), u.I32(20), u.I32(24),
            u.I32(28), u.U32(32));
        reader.Release();
        GiveScratchBack(m_Scratch);
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(DeleteTexture) device.DeleteTexture(p.texture); QUELT_GFX_END
    QUELT_GFX_EXECUTE(CreateSparseTexture)
        const SparseTextureInfo info = device.CreateSparseTexture(p.sparse.U32(0), p.sparse.I32(4), p.sparse.I32(8), p.sparse.I32(12), p.sparse.I32(16));
        // The result goes straight into memory of the thread that waits for m_CommandDone. It must
        // be written before the semaphore is posted, since the caller may leave the frame that
        // holds it as soon as it wakes.
        if (void* result = p.sparse.Ptr(24))
            memcpy(result, &info, sizeof(info));
        answerAfter = &m_CommandDone;
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(UploadSparseTextureTile)
        const GfxRec<24, 4>& t = p.tile;
        // The word at 16 has two uses: it is an argument of the call, and when it is 0 the tile
        // has no data and the device gets a null pointer in place of the address of an empty
        // block.
        device.UploadSparseTextureTile(t.U32(0), t.I32(4), t.I32(8), t.I32(12), t.U32(16) != 0 ? static_cast<const uint8_t*>(p.data) : nullptr,
            t.I32(16), t.I32(20));
        reader.Release();
        GiveScratchBack(m_Scratch);
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(CopyTexture) device.CopyTexture(p.copy.U32(0), p.copy.U32(4)); QUELT_GFX_END
    QUELT_GFX_EXECUTE(CopyTextureElement)
        const GfxRec<32, 4>& c = p.copy;
        device.CopyTexture(c.U32(0), c.I32(4), c.I32(8), c.I32(12), c.U32(16), c.I32(20), c.I32(24), c.I32(28));
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(CopyTextureRegion)
        const GfxRec<56, 4>& c = p.copy;
        device.CopyTexture(c.U32(0), c.I32(4), c.I32(8), c.I32(12), c.I32(16), c.I32(20), c.I32(24), c.I32(28), c.U32(32), c.I32(36),
            c.I32(40), c.I32(44), c.I32(48), c.I32(52));
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(BeginFrame) device.BeginFrame(); QUELT_GFX_END
    QUELT_GFX_EXECUTE(EndFrame) device.EndFrame(); QUELT_GFX_END
    QUELT_GFX_EXECUTE(PresentFrame)
        const int32_t blitPass = p.present.I32(4);
        // -1 selects the plain present. Pass 0 is a real pass, so the test is against -1 and not
        // for a positive number.
        if (blitPass == -1)
            device.PresentFrame();
        else
            device.PresentFrameWithBlit(blitPass);
        // A present is answered only on request, and through its own semaphore. Sharing
        // m_CommandDone would let the answer to some other command end a wait for the present.
        if (p.present.U8(0) == 1)
            answerAfter = &m_PresentDone;
        reader.Release();
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(HandleInvalidState)
        const bool valid = device.HandleInvalidState();
        // The caller may pass no place for the result; it is answered all the same.
        if (p.result != nullptr)
            *static_cast<bool*>(p.result) = valid;
        answerAfter = &m_CommandDone;
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(Flush)
        device.Flush();
        reader.Release();
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(FinishRendering)
        device.FinishRendering();
        reader.Release();
        answerAfter = &m_CommandDone;
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(InsertCPUFence)
        uint32_t next = m_FenceCounter.load(std::memory_order_relaxed) + 1;
        // Zero is skipped when the counter wraps: 4294967295 + 1 gives 0, which becomes 1. The
        // value 0 thus never stands for a fence that was reached here.
        if (next == 0)
            next = 1;
        // The release store makes the work done before the fence visible to a thread that reads
        // the new value with acquire. It also precedes the post of m_FenceSignal, so a woken
        // thread finds the counter already advanced.
        m_FenceCounter.store(next, std::memory_order_release);
        answerAfter = &m_FenceSignal;
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(ImmediateVertex) device.ImmediateVertex(p.x, p.y, p.z); QUELT_GFX_END
    QUELT_GFX_EXECUTE(ImmediateNormal) device.ImmediateNormal(p.x, p.y, p.z); QUELT_GFX_END
    QUELT_GFX_EXECUTE(ImmediateColor) device.ImmediateColor(p.r, p.g, p.b, p.a); QUELT_GFX_END
    QUELT_GFX_EXECUTE(ImmediateTexCoordAll) device.ImmediateTexCoordAll(p.x, p.y, p.z); QUELT_GFX_END
    QUELT_GFX_EXECUTE(ImmediateTexCoord) device.ImmediateTexCoord(int32_t(p.unit), p.x, p.y, p.z); QUELT_GFX_END
    QUELT_GFX_EXECUTE(ImmediateBegin) device.ImmediateBegin(p.begin.I32(0), p.begin.I32(4)); QUELT_GFX_END
    QUELT_GFX_EXECUTE(ImmediateEnd) device.ImmediateEnd(); QUELT_GFX_END
    QUELT_GFX_EXECUTE(CaptureScreenshot)
        const GfxRec<32, 8>& c = p.capture;
        const bool done = device.CaptureScreenshot(c.I32(0), c.I32(4), c.I32(8), c.I32(12), static_cast<uint8_t*>(c.Ptr(16)));
        if (void* result = c.Ptr(24))
            *static_cast<bool*>(result) = done;
        answerAfter = &m_CommandDone;
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(ReadbackImage)
        // The image is the caller's pixel memory; the int32 at 24 carries the pixel format.
        const GfxRec<40, 8>& r = p.readback;
        const bool done = device.ReadbackImage(r.I32(8), r.I32(12), r.I32(16), r.I32(20), static_cast<uint8_t*>(r.Ptr(0)), r.I32(24));
        if (void* result = r.Ptr(32))
            *static_cast<bool*>(result) = done;
        answerAfter = &m_CommandDone;
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(GrabIntoRenderTexture)
        const GfxRec<32, 8>& g = p.grab;
        device.GrabIntoRenderTexture(RealSurface(g.Ptr(0)), RealSurface(g.Ptr(8)), g.I32(16), g.I32(20), g.I32(24), g.I32(28));
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetActiveContext)
        device.SetActiveContext(p.context);
        // The back buffer surfaces are asked for after the context has changed, because they
        // belong to the active one. The client's two records are pointed at them so that later
        // commands naming those records reach the new surfaces.
        if (auto* color = static_cast<ClientSurfaceSlots*>(p.backBufferColor))
            color->m_RealSurface = device.GetBackBufferColorSurface();
        if (auto* depth = static_cast<ClientSurfaceSlots*>(p.backBufferDepth))
            depth->m_RealSurface = device.GetBackBufferDepthSurface();
        answerAfter = &m_CommandDone;
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(ResetFrameStats) device.ResetFrameStats(); QUELT_GFX_END
    QUELT_GFX_EXECUTE(BeginFrameStats)
        device.GetFrameStats().BeginFrameStats();
        // Starts the wait time at zero, so that what EndFrameStats subtracts covers this frame's
        // interval alone.
        ResetWorkerWaitTime();
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(EndFrameStats)
        // Time spent waiting for commands since BeginFrameStats is not the worker's own work.
        GfxDeviceStats& stats = device.GetFrameStats();
        // The measured time has to be closed before anything can be taken off it.
        stats.EndRenderThreadStats();
        // The wait is counted in nanoseconds and subtracted in seconds: 2,000,000 ns become 0.002.
        // Multiplying as double first keeps large counts exact enough before the narrowing to
        // float.
        stats.SubtractRenderThreadTime(float(double(GetWorkerWaitTimeNanoseconds()) * 1e-9));
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(SaveFrameStats) device.SaveFrameStats(); QUELT_GFX_END
    QUELT_GFX_EXECUTE(RestoreFrameStats) device.RestoreFrameStats(); QUELT_GFX_END
    QUELT_GFX_EXECUTE(SynchronizeFrameStats)
        MutexAutoLock lock(m_StatsMutex);
        m_Stats.CopyFrom(device.GetFrameStats());
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetGlobalDepthBias) device.SetGlobalDepthBias(p.bias, p.slopeBias); QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetWireframe) device.SetWireframe(p.wire != 0); QUELT_GFX_END
    QUELT_GFX_EXECUTE(Quit)
        answerAfter = &m_CommandDone;
        answer = kGfxCommandLoopStop;
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(CreateBuffer)
        if (auto* record = static_cast<ClientBufferSlots*>(p.buffer))
            record->m_RealBuffer = device.CreateBuffer(record->m_Desc, p.hasData != 0 ? p.data : nullptr, p.flags);
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(DeleteBuffer)
        if (auto* record = static_cast<ClientBufferSlots*>(p.buffer))
        {
            // The real buffer goes first because its pointer is stored in the record. The record
            // itself is freed here, at the point in the stream where no earlier command can still
            // need it.
            device.DeleteBuffer(record->m_RealBuffer);
            record->~ClientBufferSlots();
            FreeMemory(record, kMemGfxThread);
        }
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(UpdateBuffer)
        device.UpdateBuffer(RealBuffer(p.update.Ptr(0)), p.update.U32(12) != 0 ? p.data : nullptr, p.update.U32(8));
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(BufferWrite)
        GfxBuffer* real = RealBuffer(p.write.Ptr(0));
        const uint64_t offset = p.write.U64(8);
        const uint64_t size = p.write.U64(16);
        // A missing real buffer counts as size 0, so any write of one or more bytes to it is
        // refused below.
        const uint64_t bufferSize = real != nullptr ? real->m_Desc.m_Size : 0;
        // Offset and size are each compared with the buffer before their sum is, so two huge
        // values are caught before the addition could wrap. For a buffer of 256 bytes, offset 200
        // with size 100 passes the first two tests and fails the third, as 300 is past the end. A
        // refused write is reported and the stream goes on, since its payload was read in full.
        if (bufferSize < offset || bufferSize < size || bufferSize < offset + size)
            ReportError("Illegal offset/size in BeginBufferWrite()");
        else if (void* target = device.BeginBufferWrite(real, size_t(offset), size_t(size)))
        {
            // Reached only if the device gave a pointer; a null answer drops the write and the
            // matching EndBufferWrite as well.
            memcpy(target, p.data, size_t(size));
            device.EndBufferWrite(real, size_t(size));
        }
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(DrawBuffers)
        const uint32_t streamCount = p.draw.U32(8);
        // The object lives on the stack of this case, so the device must not keep the pointer from
        // Get beyond the call.
        const RealStreamSources streams(p.streams, streamCount);
        device.DrawBuffers(RealBuffer(p.draw.Ptr(0)), streams.Get(), int32_t(streamCount), static_cast<const DrawBuffersRange*>(p.ranges),
            int32_t(p.draw.U32(12)), RealDeclaration(device, p.draw.Ptr(16)), p.draw.U32(24));
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(DrawBuffersIndirect)
        const uint32_t streamCount = p.draw.U32(8);
        const RealStreamSources streams(p.streams, streamCount);
        device.DrawBuffersIndirect(RealBuffer(p.draw.Ptr(0)), streams.Get(), int32_t(streamCount), p.draw.I32(28), p.draw.U32(32),
            p.draw.U32(36), RealDeclaration(device, p.draw.Ptr(16)), p.draw.U32(24));
        reader.Release();
    QUELT_GFX_END
    case kGfxCommandFillTransientChunk:
    {
        // The head first: the chunk is asked for before its bytes are read, so they go straight in.
        const GfxRec<40, 8>* fill = reader.Read<GfxRec<40, 8>>();
        if (fill == nullptr)
            return Stop(id, reader);
        const uint32_t stride = fill->U32(0);
        const uint32_t vertexCount = fill->U32(4);
        const uint32_t indexCount = fill->U32(8);
        const int32_t topology = fill->I32(12);
        // The client's handle: the draws it records name it, so the real buffer fills that id.
        TransientGeometryChunk chunk;
        memcpy(&chunk, fill->bytes + 16, sizeof(chunk));
        // The pointers in the client's copy are addresses on the client's side. They are cleared
        // so that only GetChunk can supply a destination.
        chunk.m_Vertices = nullptr;
        chunk.m_Indices = nullptr;
        bool haveChunk = false;
        // On a device whose state is not valid no memory is asked for, but the vertex and index
        // bytes are still in the stream and are read below.
        if (m_RealDevice->IsValidState())
        {
            TransientGeometryBuffer* buffer = GetDeviceTransientGeometryBuffer(*m_RealDevice);
            if (buffer != nullptr)
                StampWithExecutingFrame(chunk, *buffer);
            haveChunk = buffer != nullptr && buffer->GetChunk(stride, vertexCount, indexCount, topology, chunk);
        }
        // A failed request may have left pointers behind, so both are cleared again before
        // anything is streamed to them.
        if (!haveChunk)
        {
            chunk.m_Vertices = nullptr;
            chunk.m_Indices = nullptr;
        }
        // The blocks are read whether or not there is a chunk, because the next command starts
        // behind them. Sizes are computed in 64 bits: 4 vertices of stride 24 make 96 bytes, and 6
        // indices of 2 bytes make 12. A count of 0 has no block in the stream, so it must not be
        // read for.
        const bool streamed = reader.OnCopy([&](GfxCommandReader& c) {
            return (vertexCount == 0 || c.ReadStreamed(chunk.m_Vertices, uint64_t(vertexCount) * stride)) &&
                (indexCount == 0 || c.ReadStreamed(chunk.m_Indices, uint64_t(indexCount) * 2));
        });
        if (!streamed)
            return Stop(id, reader);
        // The chunk is handed back with the counts really written, and only after both blocks have
        // arrived. Draws that name it come later in the stream.
        if (haveChunk)
            GetDeviceTransientGeometryBuffer(*m_RealDevice)->ReleaseChunk(chunk, vertexCount, indexCount);
        break;
    }
    QUELT_GFX_EXECUTE(DrawTransientChunk)
        if (device.IsValidState())
        {
            TransientGeometryChunk chunk;
            // The chunk starts at byte 16 here as it does in the fill command, and the count of
            // ranges follows at 40.
            memcpy(&chunk, p.draw.bytes + 16, sizeof(chunk));
            const uint64_t drawCount = p.draw.U64(40);
            if (TransientGeometryBuffer* buffer = GetDeviceTransientGeometryBuffer(device))
            {
                StampWithExecutingFrame(chunk, *buffer);
                // With ranges the draw covers each of them; with a count of 0 the pointer is null
                // and the buffer is left with the chunk and the two leading words of the record.
                buffer->DrawChunk(chunk, p.draw.U32(0), p.draw.U32(4), RealDeclaration(device, p.draw.Ptr(8)),
                    drawCount != 0 ? static_cast<const TransientGeometryDrawRange*>(p.items) : nullptr, int32_t(drawCount));
            }
        }
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(BeginTransientGeometryFrame) device.BeginTransientGeometryFrame(p.frameNumber); QUELT_GFX_END
    QUELT_GFX_EXECUTE(ReplayRecordedBlock)
        const GfxRecordedBlockOps* ops = GetGfxRecordedBlockOps();
        if (p.block != nullptr)
        {
            // getBytes is the one operation a replay cannot do without. The other two are optional
            // and are tested where they are used.
            if (ops == nullptr || ops->getBytes == nullptr)
            {
                reader.Fail("a recorded block cannot be replayed without its operations");
                return Stop(id, reader);
            }
            // Patches go in before the bytes are fetched, so the replay sees them. They also have
            // to be applied before it starts because p.patches belongs to this command's payload,
            // and the block's own commands use the same scratch array.
            if (ops->applyPatches != nullptr)
                ops->applyPatches(p.block, p.patches);
            const void* bytes = nullptr;
            uint32_t size = 0;
            ops->getBytes(p.block, &bytes, &size);
            // Set before the nested run, whose commands then write their own ids over it. After a
            // normal end the common tail sets it back to this command.
            m_LastCommand = id;
            ReplayBlock(bytes, size);
            // The block is released even when its replay stopped on bad input, so the test for
            // that comes after it.
            if (ops->release != nullptr)
                ops->release(p.block);
            // Bad input inside the block ends the whole stream, not only the block's replay.
            if (HasStoppedOnBadInput())
                return kGfxCommandLoopStop;
        }
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(EndRecordedBlock)
        reader.Release();
        // The stop answer ends only the inner run that was replaying the block. The outer command
        // then looks at HasStoppedOnBadInput, finds no error and carries on with its own stream.
        answer = kGfxCommandLoopStop;
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(AllocRenderSurface)
        if (auto* record = static_cast<ClientSurfaceSlots*>(p.surface))
            record->m_RealSurface = device.AllocRenderSurface(p.isColor != 0);
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(CopyRenderSurfaceDesc) device.CopyRenderSurfaceDesc(RealSurface(p.destination), RealSurface(p.source)); QUELT_GFX_END
    QUELT_GFX_EXECUTE(DeallocRenderSurface)
        if (auto* record = static_cast<ClientSurfaceSlots*>(p.surface))
        {
            // The real surface is released before the record, since its pointer is read from
            // there.
            device.DeallocRenderSurface(record->m_RealSurface);
            FreeMemory(record, kMemGfxThread);
        }
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(AcquireThreadOwnership)
        device.AcquireThreadOwnership();
        // Recorded once the device belongs to this thread, and before the waiting thread is woken,
        // so the id is already right when that thread looks at it.
        SetGfxExecutionThreadId(CurrentThread::GetID());
        answerAfter = &m_CommandDone;
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(ReleaseThreadOwnership)
        device.ReleaseThreadOwnership();
        answerAfter = &m_CommandDone;
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(IssuePluginEvent) device.IssuePluginEvent(int32_t(p.eventId)); QUELT_GFX_END
    QUELT_GFX_EXECUTE(IssuePluginCustomTextureUpdate)
        device.IssuePluginCustomTextureUpdate(reinterpret_cast<GfxPluginCallback>(p.callback), p.parameters.bytes);
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(IssuePluginCustomBlit)
        if (void* surface = p.parameters.Ptr(8))
            p.parameters.Set<void*>(8, RealSurface(surface));
        device.IssuePluginCustomBlit(reinterpret_cast<GfxPluginCallback>(p.callback), p.parameters.bytes);
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(InvokePluginCallback)
        void* data = p.size != 0 ? const_cast<void*>(p.data) : reinterpret_cast<void*>(p.address);
        device.InvokePluginCallback(reinterpret_cast<GfxPluginCallback>(p.callback), int32_t(p.eventId), data, 0);
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(IssuePluginEventAndData)
        device.IssuePluginEventAndData(reinterpret_cast<GfxPluginEventCallback>(p.callback), int32_t(p.eventId));
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetComputeBufferData)
        device.SetComputeBufferData(p.buffer, p.data, size_t(p.size), size_t(uint32_t(p.offset)));
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(GetComputeBufferData)
        device.GetComputeBufferData(p.buffer, p.destination, size_t(p.size), size_t(uint32_t(p.offset)));
        answerAfter = &m_CommandDone;
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetComputeBufferCounterValue) device.SetComputeBufferCounterValue(p.buffer, p.value); QUELT_GFX_END
    QUELT_GFX_EXECUTE(CopyComputeBufferCount) device.CopyComputeBufferCount(p.source, p.destination, p.byteOffset); QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetRandomWriteTargetTexture) device.SetRandomWriteTargetTexture(int32_t(p.index), p.texture); QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetRandomWriteTargetBuffer) device.SetRandomWriteTargetBuffer(int32_t(p.index), p.buffer); QUELT_GFX_END
    QUELT_GFX_EXECUTE(ClearRandomWriteTargets) device.ClearRandomWriteTargets(); QUELT_GFX_END
    QUELT_GFX_EXECUTE(CreateComputeProgram)
        if (auto* box = static_cast<ClientComputeProgramBox*>(p.box))
            box->m_RealProgram = device.CreateComputeProgram(static_cast<const uint8_t*>(p.code), size_t(p.size));
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(DestroyComputeProgram)
        if (auto* box = static_cast<ClientComputeProgramBox*>(p.box))
        {
            device.DestroyComputeProgram(box->m_RealProgram);
            FreeMemory(box, kMemGfxThread);
        }
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(ResolveComputeProgramResources)
        const GfxRec<40, 8>& r = p.resolve;
        // The kernel at 8 and the constant buffers at 16 are dereferenced, so both have to be
        // present; the loose values at 24 are passed as a pointer and may be null. All three
        // belong to the caller, who keeps them alive by waiting for the answer.
        device.ResolveComputeProgramResources(RealProgram(r.Ptr(0)), *static_cast<ComputeShaderKernel*>(r.Ptr(8)),
            *static_cast<ComputeShaderConstantBuffers*>(r.Ptr(16)), static_cast<ComputeShaderLooseValues*>(r.Ptr(24)), r.U8(32) != 0);
        answerAfter = &m_CommandDone;
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(CreateComputeConstantBuffers)
        void* const* records = static_cast<void* const*>(p.records);
        // The command runs in three steps: collect the sizes, make all buffers in one device call,
        // write the handles back. A null record keeps its place with size 0, so handles[index]
        // always belongs to records[index]. The arrays bound p.count to
        // kGfxMaxCommandConstantBuffers.
        uint32_t sizes[kGfxMaxCommandConstantBuffers] = {};
        ConstantBufferHandle handles[kGfxMaxCommandConstantBuffers] = {};
        for (uint32_t index = 0; index < p.count; ++index)
            sizes[index] = records[index] != nullptr ? static_cast<ClientConstantBufferRecord*>(records[index])->m_Size : 0;
        device.CreateComputeConstantBuffers(p.count, sizes, handles);
        for (uint32_t index = 0; index < p.count; ++index)
            if (records[index] != nullptr)
                static_cast<ClientConstantBufferRecord*>(records[index])->m_RealBuffer = handles[index];
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(DestroyComputeConstantBuffers)
        void* const* records = static_cast<void* const*>(p.records);
        ConstantBufferHandle handles[kGfxMaxCommandConstantBuffers] = {};
        for (uint32_t index = 0; index < p.count; ++index)
        {
            // The handle has to be saved before its record is freed. The device call can then come
            // after the loop, since it needs only the local array.
            handles[index] = RealConstantBuffer(records[index]);
            FreeMemory(records[index], kMemGfxThread);
        }
        device.DestroyComputeConstantBuffers(p.count, handles);
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(UpdateComputeConstantBuffers)
        ConstantBufferHandle handles[kGfxMaxCommandConstantBuffers] = {};
        uint32_t sizes[kGfxMaxCommandConstantBuffers] = {};
        uint32_t offsets[kGfxMaxCommandConstantBuffers] = {};
        int32_t bindPoints[kGfxMaxCommandConstantBuffers] = {};
        for (uint32_t index = 0; index < p.count; ++index)
        {
            // These entries are 24 bytes long: the record pointer at 0, then size, offset and bind
            // point at 8, 12 and 16, with the last 4 bytes not read. Entry 1 starts at byte 24 and
            // has its bind point at byte 40.
            const uint8_t* entry = static_cast<const uint8_t*>(p.entries) + index * 24;
            void* record;
            memcpy(&record, entry, sizeof(record));
            handles[index] = RealConstantBuffer(record);
            memcpy(&sizes[index], entry + 8, 4);
            memcpy(&offsets[index], entry + 12, 4);
            memcpy(&bindPoints[index], entry + 16, 4);
        }
        device.UpdateComputeConstantBuffers(p.count, handles, p.binding, size_t(p.dataSize), static_cast<const uint8_t*>(p.data), sizes,
            offsets, bindPoints);
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetComputeProgram) device.SetComputeProgram(RealProgram(p.box)); QUELT_GFX_END
    QUELT_GFX_EXECUTE(UpdateComputeResources)
        // The reader refused counts above the record's lists; the entries are read word by word.
        ComputeKernelResources resources;
        // Fetches the 32-bit word at the given index, counted from the start of a list. The copy
        // makes it work at any alignment.
        auto word = [](const void* entries, uint32_t index) {
            uint32_t value;
            memcpy(&value, static_cast<const uint8_t*>(entries) + index * 4, 4);
            return value;
        };
        // The four lists have entries of different lengths: 3 words for a texture, 1 for a
        // sampler, 5 for a buffer and 7 for a random write target. Random write target 2 therefore
        // starts at word 14, which is byte 56. A new field means changing both the factor and the
        // offsets of that list, together with the client's writer.
        resources.m_TextureCount = int32_t(p.texturesCount);
        for (uint32_t i = 0; i < p.texturesCount; ++i)
        {
            resources.m_TextureIDs[i] = word(p.textures, i * 3);
            resources.m_TextureDimensions[i] = int32_t(word(p.textures, i * 3 + 1));
            resources.m_TextureBindPoints[i] = int32_t(word(p.textures, i * 3 + 2));
        }
        resources.m_BuiltinSamplerCount = int32_t(p.samplersCount);
        for (uint32_t i = 0; i < p.samplersCount; ++i)
            resources.m_BuiltinSamplerSlots[i] = word(p.samplers, i);
        resources.m_InBufferCount = int32_t(p.buffersCount);
        for (uint32_t i = 0; i < p.buffersCount; ++i)
        {
            resources.m_InBufferIDs[i] = word(p.buffers, i * 5);
            resources.m_InBufferBindPoints[i] = int32_t(word(p.buffers, i * 5 + 1));
            // Words 2 and 3 of the entry form the counter pair, so the access flags come at word
            // 4.
            resources.m_InBufferCounters[i] = {int32_t(word(p.buffers, i * 5 + 2)), int32_t(word(p.buffers, i * 5 + 3))};
            resources.m_InBufferAccessFlags[i] = word(p.buffers, i * 5 + 4);
        }
        resources.m_OutCount = int32_t(p.randomWriteTargetsCount);
        for (uint32_t i = 0; i < p.randomWriteTargetsCount; ++i)
        {
            resources.m_OutBufferIDs[i] = word(p.randomWriteTargets, i * 7);
            // A target carries both a buffer id and a texture id in neighbouring words; both are
            // copied, and the choice between them is left to the device.
            resources.m_OutTextureIDs[i] = word(p.randomWriteTargets, i * 7 + 1);
            resources.m_OutTextureDimensions[i] = int32_t(word(p.randomWriteTargets, i * 7 + 2));
            resources.m_OutBindPoints[i] = word(p.randomWriteTargets, i * 7 + 3);
            resources.m_OutCounters[i] = {int32_t(word(p.randomWriteTargets, i * 7 + 4)), int32_t(word(p.randomWriteTargets, i * 7 + 5))};
            resources.m_OutAccessFlags[i] = word(p.randomWriteTargets, i * 7 + 6);
        }
        device.UpdateComputeResources(resources);
        reader.Release();
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(DispatchComputeProgram) device.DispatchComputeProgram(RealProgram(p.box), p.x, p.y, p.z); QUELT_GFX_END
    QUELT_GFX_EXECUTE(DispatchComputeProgramIndirect)
        device.DispatchComputeProgramIndirect(RealProgram(p.box), p.argumentBuffer, p.offset);
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(DrawNullGeometry)
        device.DrawNullGeometry(int32_t(p.topology), int32_t(p.vertexCount), int32_t(p.instanceCount));
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(DrawNullGeometryIndirect) device.DrawNullGeometryIndirect(int32_t(p.topology), p.argumentBuffer, p.offset); QUELT_GFX_END
    QUELT_GFX_EXECUTE(DrawNullGeometryIndexed)
        device.DrawNullGeometryIndexed(int32_t(p.topology), RealBuffer(p.indexBuffer), int32_t(p.indexCount), int32_t(p.instanceCount),
            int32_t(p.startIndex));
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(DrawNullGeometryIndexedIndirect)
        device.DrawNullGeometryIndexedIndirect(int32_t(p.topology), RealBuffer(p.indexBuffer), p.argumentBuffer, p.offset);
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(DestroyGpuProgram) device.DestroyGpuProgram(reinterpret_cast<GpuProgram*>(p.program)); QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetDisplayRenderingActive) device.SetDisplayRenderingActive(p.active != 0); QUELT_GFX_END
    QUELT_GFX_EXECUTE(ResetBackBufferState) device.ResetBackBufferState(); QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetStereoRenderingMode) device.SetStereoRenderingMode(int32_t(p.mode)); QUELT_GFX_END
    QUELT_GFX_EXECUTE(IssueVRDeviceEvent) device.IssueVRDeviceEvent(p.event.I32(0), p.event.U32(4)); QUELT_GFX_END
    case kGfxCommandBeginRenderPass:
    {
        // Written out without the macro because the payload needs a place to put the pass
        // description. The pointer to setup must be set before the payload is read, which the
        // macro's order of declaring and reading at once does not allow.
        RenderPassSetup setup;
        GfxBeginRenderPassPayload p;
        p.pass = &setup;
        if (!ReadGfxPayload(reader, p, sink))
            return Stop(id, reader);
        // Every attachment is converted, and one without a surface stays null. Unlike in
        // SetRenderTargets there is no replacement by the back buffer here.
        for (RenderPassAttachment& attachment : setup.attachments)
            attachment.surface = RealSurface(attachment.surface);
        BeginRenderPassValidate(*m_RealDevice, setup);
        reader.Release();
        break;
    }
    QUELT_GFX_EXECUTE(NextSubPass)
        NextSubPassValidate(device);
        reader.Release();
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(EndRenderPass)
        EndRenderPassValidate(device);
        reader.Release();
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(ReplayJobQueue)
        if (auto* jobQueue = static_cast<BlockingRingBuffer*>(p.queue))
        {
            m_LastCommand = id;
            // Runs the job's own queue on this thread with a new reader until an end command or an
            // error stops it. It uses the same worker, so the scratch array and m_LastCommand are
            // shared with the outer run.
            ExecuteCommands(*jobQueue, kGfxExecuteUntilStop);
            // In this mode the loop does not give bytes back at intervals as the main run does, so
            // whatever the job still holds is released here in one step.
            jobQueue->ReleaseReadData();
            // Given back only now: a released device's queue is reset and may serve the next job.
            void* ended = m_EndedJobDevice;
            // The member is cleared before the device is released, so a following job queue that
            // ends without naming a device cannot release this one a second time.
            m_EndedJobDevice = nullptr;
            if (void (*release)(void*) = GetGfxJobDeviceReleaseFunction(); release != nullptr && ended != nullptr)
                release(ended);
            if (HasStoppedOnBadInput())
                return kGfxCommandLoopStop;
        }
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(EndJobQueue)
        m_EndedJobDevice = p.device;
        answer = kGfxCommandLoopStop;
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(ProcessGpuProgramRequests)
        if (m_ProgramRequests != nullptr)
            ::ProcessGpuProgramRequests(*m_ProgramRequests, device);
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetTextureName)
        const char* name = reader.OnCopy([&](GfxCommandReader& c) { return TerminatedName(c, p.name, p.nameSize); });
        // The device receives a plain C string with no length, so a name that is not terminated
        // must stop the stream before the call. The other naming commands below follow the same
        // pattern, with the text size taken from byte 8 of their head.
        if (name == nullptr)
            return Stop(id, reader);
        device.SetTextureName(p.texture, name);
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetRenderSurfaceName)
        const char* name = reader.OnCopy([&](GfxCommandReader& c) { return TerminatedName(c, p.name, p.head.U32(8)); });
        if (name == nullptr)
            return Stop(id, reader);
        device.SetRenderSurfaceName(RealSurface(p.head.Ptr(0)), name);
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetBufferName)
        const char* name = reader.OnCopy([&](GfxCommandReader& c) { return TerminatedName(c, p.name, p.head.U32(8)); });
        if (name == nullptr)
            return Stop(id, reader);
        device.SetBufferName(RealBuffer(p.head.Ptr(0)), name);
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetGpuProgramName)
        const char* name = reader.OnCopy([&](GfxCommandReader& c) { return TerminatedName(c, p.name, p.head.U32(8)); });
        if (name == nullptr)
            return Stop(id, reader);
        device.SetGpuProgramName(static_cast<GpuProgram*>(p.head.Ptr(0)), name);
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetComputeProgramName)
        const char* name = reader.OnCopy([&](GfxCommandReader& c) { return TerminatedName(c, p.name, p.head.U32(8)); });
        if (name == nullptr)
            return Stop(id, reader);
        device.SetComputeProgramName(RealProgram(p.head.Ptr(0)), name);
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetActiveDisplay) device.SetActiveDisplay(int32_t(p.displayIndex)); QUELT_GFX_END
    QUELT_GFX_EXECUTE(ProcessAsyncUploads)
        device.ProcessAsyncUploads(int32_t(p.timeSlice), int32_t(p.bufferSize), p.persistentBuffer != 0);
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(WaitForAsyncUpload)
        device.WaitForAsyncUpload(int32_t(p.persistentBuffer), static_cast<AsyncUploadRequest*>(p.upload.Ptr(0)),
            int32_t(uint32_t(p.upload.U64(8))), int32_t(p.bufferSize));
    QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetStencilRef) device.SetStencilRef(int32_t(p.stencilRef)); QUELT_GFX_END
    QUELT_GFX_EXECUTE(EndStereoEye) device.EndStereoEye(int32_t(p.eye)); QUELT_GFX_END
    QUELT_GFX_EXECUTE(SetStereoTarget) device.SetStereoTarget(int32_t(p.eye)); QUELT_GFX_END
    default:
        // An id outside the table has no known payload size, so it takes the separate path that
        // also tells OnUnknownCommand about it. The copy of the reader is handed over for the same
        // reason as in the test for a missing device.
        if (!GfxCommandHasEntry(id))
            return reader.OnCopy([&](GfxCommandReader& c) { return StopOnUnknownCommand(id, c); });
        // Every id with an entry has a case above; the table and this switch must agree.
        StopOnBadInput(id, "the command has no execution");
        return kGfxCommandLoopStop;
    }
    // Written before the semaphore is posted: the woken thread may run commands through this
    // worker at once, and a later write from here would then overwrite its value.
    m_LastCommand = id;
    if (answerAfter != nullptr)
        SignalSemaphore(*answerAfter);
    return answer;
}

// Executes a single command and returns its answer, whatever the name suggests; the caller decides
// whether to call again.
int32_t GfxDeviceWorker::RunCommandLoop(BlockingRingBuffer& queue)
{
    return ExecuteCommands(queue, kGfxExecuteOneCommand);
}

// One loop runs the commands of a stream with one reader, each command's execution inlined into
// it: a call per command, with the large function's registers saved and restored, cost the worker
// more than most commands' own reading and checks. Whatever takes the reader out of line does so
// through reader.OnCopy, so the reader's position and readable end stay in registers across the
// loop instead of being reloaded from memory for every item.
int32_t GfxDeviceWorker::ExecuteCommands(BlockingRingBuffer& queue, GfxExecutionRun run)
{
    // The reader and the sink are made once per run and serve all its commands. A nested run makes
    // its own pair, so the outer reader keeps its position while the inner stream is executed.
    GfxCommandReader reader(queue);
    ScratchSink sink(m_Scratch);
    int sinceRelease = 0;
    for (;;)
    {
        if (run == kGfxExecuteReleasingQueue)
        {
            // Between commands no in-place pointer is live: whenever the queue makes this side
            // wait, for the next command or for the rest of this one, it first gives back every
            // command executed before, since the writer may be waiting for exactly those bytes.
            reader.MarkConsumed();
        }
        // A stop ends the run in every mode. The one-command mode also returns on a continue
        // answer, which leaves the repetition to its caller.
        const int32_t answer = ExecuteCommand(reader, sink);
        if (answer != kGfxCommandLoopContinue || run == kGfxExecuteOneCommand)
            return answer;
        // Besides the release when the queue has to wait, a busy stream is released after every
        // kGfxWorkerReleaseInterval commands. The writer thus gets space back steadily without the
        // cost of a release for each command. At this point the command is finished and none of
        // its payload pointers is in use.
        if (run == kGfxExecuteReleasingQueue && ++sinceRelease == kGfxWorkerReleaseInterval)
        {
            reader.Release();
            sinceRelease = 0;
        }
    }
}

int32_t GfxDeviceWorker::StopOnUnknownCommand(int32_t id, GfxCommandReader& reader)
{
    // The payload's size is unknown, so nothing after it can be read as a command: stop.
    reader.Sync();
    // The handler is given the queue and not the reader, which is why the reader is synchronised
    // with the queue just before.
    OnUnknownCommand(id, reader.GetQueue());
    m_LastCommand = id;
    // The flag is stored last and with release order, so a thread that sees it set through an
    // acquire load also sees the id in m_LastCommand. Outer runs test it after a nested one and
    // stop as well.
    m_StoppedOnBadInput.store(true, std::memory_order_release);
    return kGfxCommandLoopStop;
}

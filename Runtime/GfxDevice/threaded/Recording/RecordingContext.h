#pragma once
// What a recording client knows about the commands written into one of its queues since the
// last block was taken from it: where property values lie that a replay must refresh, whether
// some command cannot be replayed later, and the shader stages and stencil bits the commands
// leave behind. A client has two: one for its main queue, one for the growing queue that records
// blocks. Used only by the thread that owns the client.
#include <cstdint>

#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h" // GpuProgramPatchLists

class BlockingRingBuffer;

/// Shader stages whose program a context tracks (vertex to ray tracing).
constexpr int32_t kRecordedShaderStageCount = 6;

struct RecordingContext
{
    RecordingContext() = default;
    RecordingContext(const RecordingContext&) = delete;
    RecordingContext& operator=(const RecordingContext&) = delete;

    /// Clears the flags, stage bytes, stencil bits and patch lists, and empties a growing queue,
    /// so that the next block starts clean.
    void Reset();

    /// The client's queue, not the context's: the client made it in its own memory and ends it.
    BlockingRingBuffer* m_Queue = nullptr;
    /// Values, textures and buffers of the queue's bytes that come from a sheet or the built-ins.
    GpuProgramPatchLists m_Patches;
    /// Some command of the queue cannot be replayed later (uploads, copies, names, ...).
    bool m_NotReplayable = false;
    /// SetShadersMainThread ran in this context.
    bool m_ShadersSet = false;
    /// Byte s is 1 while shader stage s has a program.
    uint8_t m_StageActive[kRecordedShaderStageCount] = {};
    /// The last value given to SetGlobalStencilRefBits in this context.
    int32_t m_StencilRefBits = 0;
};

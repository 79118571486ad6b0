#pragma once
// A block of recorded device commands that replays a shader pass's set-up with fresh values.
// EndRecording copies the block queue's bytes and patch records into one; each Call evaluates the
// patched values against the caller's sheet and the device's built-in values and replays the
// commands: through the main queue (command, block address, patch value stream) when the client
// serialises, on the calling thread otherwise.
//
// Patch value stream, five sections of fixed length in this order, each 4-aligned:
//   floats    float total × 4 bytes       vectors   vector total × 16 bytes
//   matrices  matrix total × 64 bytes     textures  texture records × 12 bytes (index, sampler, id)
//   buffers   buffer records × 4 bytes (the handle)
// The lengths follow from the block's own records, so reader and writer agree without a header.
//
// Threads: Call on the thread that owns the calling client; ApplyPatchSections on the thread that
// replays the queue (the worker). The reference count changes atomically.
#include <atomic>
#include <cstdint>

#include "Runtime/GfxDevice/Interface/GfxDisplayList.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h"
#include "Runtime/GfxDevice/threaded/Recording/RecordingContext.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class BlockingRingBuffer;
struct BuiltinShaderParamValues;
struct GfxPatchSections;

class RecordedCommandBlock final : public GfxDisplayList
{
public:
    /// A block under `label` (16-byte aligned) holding a copy of `size` bytes of recorded
    /// commands and of the context's records; one reference.
    static RecordedCommandBlock* Create(MemLabelIdentifier label, const uint8_t* bytes, uint32_t size, const RecordingContext& context);

    void Call(const ShaderParameterSheet* properties) override;
    void Release() override;
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    /// Writes every patched value at its position in `destination` (the block's bytes or a copy).
    void EvaluatePatches(const ShaderParameterSheet* properties, const BuiltinShaderParamValues* builtins, uint8_t* destination) const;
    /// Evaluates the patch value stream into `storage`, its sections one after another, and points
    /// `sections` at them (an empty section is absent); the stream's writer writes them.
    void EvaluatePatchSections(const ShaderParameterSheet* properties, const BuiltinShaderParamValues* builtins,
        dynamic_array<uint8_t>& storage, GfxPatchSections& sections) const;
    /// Scatters the sections of a patch value stream, as the reader found them in the queue,
    /// into the block's bytes. The thread that replays the block; a null section is skipped.
    void ApplyPatchSections(const void* const sections[kPatchListCount]);
    /// Byte sizes of the five sections of one Call's patch value stream.
    void GetPatchSectionSizes(uint32_t outBytes[kPatchListCount]) const;

    const uint8_t* GetBytes() const { return m_Bytes.data(); }
    /// The bytes a replay on the calling thread patches in place.
    uint8_t* GetWritableBytes() { return m_Bytes.data(); }
    uint32_t GetSize() const { return uint32_t(m_Bytes.size()); }
    const GpuProgramPatchLists& GetPatches() const { return m_Patches; }
    bool GetShadersSet() const { return m_ShadersSet; }
    const uint8_t* GetStageActive() const { return m_StageActive; }
    int32_t GetStencilRefBits() const { return m_StencilRefBits; }

private:
    RecordedCommandBlock(MemLabelIdentifier label, const uint8_t* bytes, uint32_t size, const RecordingContext& context);
    ~RecordedCommandBlock() override = default;

    MemLabelIdentifier m_MemLabel;
    std::atomic<int32_t> m_RefCount{1};
    dynamic_array<uint8_t> m_Bytes;
    GpuProgramPatchLists m_Patches;
    bool m_ShadersSet = false;
    uint8_t m_StageActive[kRecordedShaderStageCount] = {};
    int32_t m_StencilRefBits = 0;
};

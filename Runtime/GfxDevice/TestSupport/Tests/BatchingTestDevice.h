#pragma once
// A tracing device for the batching and instancing tests: it keeps the ranges of every DrawBuffers
// call, makes a system-memory transient buffer that remembers the chunks it released (so a test
// can read what a batch wrote), and is the calling thread's device while it lives.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Geometry/SystemMemoryTransientGeometryBuffer.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"

/// What a released chunk held.
struct ReleasedTestChunk
{
    TransientGeometryChunk m_Chunk;
    uint32_t m_VertexCount = 0;
    uint32_t m_IndexCount = 0;
};

class RememberingTransientGeometryBuffer : public SystemMemoryTransientGeometryBuffer
{
public:
    using SystemMemoryTransientGeometryBuffer::SystemMemoryTransientGeometryBuffer;
    void ReleaseChunk(TransientGeometryChunk& chunk, uint32_t vertexCount, uint32_t indexCount) override;

    std::vector<ReleasedTestChunk> m_Released;
};

/// A copy of a sheet the device was given: per name its section and values as floats.
struct AppliedTestSheet
{
    struct Property
    {
        int32_t m_Section = 0;
        int32_t m_Count = 0;
        std::vector<float> m_Values;
    };
    /// Through ApplySharedPropertiesToCurrentProgram (else ApplyPropertiesToCurrentProgram).
    bool m_Shared = false;
    std::map<int32_t, Property> m_Properties;

    /// The property's values; empty when the sheet lacks it.
    std::vector<float> Values(int32_t nameID) const;
};

class BatchingTestDevice : public TracingGfxDevice
{
public:
    struct Draw
    {
        GfxBuffer* m_IndexBuffer = nullptr;
        int32_t m_StreamCount = 0;
        std::vector<DrawBuffersRange> m_Ranges;
        VertexDeclaration* m_Declaration = nullptr;
        uint32_t m_ChannelMask = 0;
        /// How many chunks the transient buffer had released (written and closed) by the draw.
        size_t m_ReleasedChunks = 0;
    };

    BatchingTestDevice();
    ~BatchingTestDevice() override;

    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* vertexStreams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask) override;
    TransientGeometryBuffer* CreateDynamicVBO() override;
    /// With m_DeferDynamicBatches the call is only kept, as a device that records its commands
    /// for a later thread does; RunDeferredDynamicBatches schedules the kept calls.
    void ScheduleDynamicVBOGeometryJobs(TransientGeometryJobFunction* jobFunction, GeometryJobCombineFunction* combineFunction,
        GeometryJobFenceCallback* fenceCallback, TransientGeometryJobData* jobData, uint32_t jobCount, int32_t topology,
        TransientGeometryChunk* outChunk) override;
    void RunDeferredDynamicBatches();
    void ApplyPropertiesToCurrentProgram(const ShaderParameterSheet& properties) override;
    void NotifyMeshDraw(int32_t kind, const void* mesh, const DrawBuffersRange* subMeshRanges, int32_t rangeCount) override;
    void ApplySharedPropertiesToCurrentProgram(const ShaderParameterSheet& properties) override;
    /// Keeps a copy of every sprite of the run, then writes the run as the base does.
    void DynamicBatchSpriteRun(const BatchSpriteShape& shape, const DynamicBatchSprite* sprites, uint32_t count) override;

    /// The drawing calls of the trace in order, one "Name(arguments)" a line: world matrix, property
    /// sheets (a shared sheet as one ApplySharedPropertiesToCurrentProgram, without the unshared
    /// apply its base body makes), the draws and the mesh-draw notices.
    std::vector<std::string> GetDrawCallSequence() const;

    /// The transient buffer, made on first use.
    RememberingTransientGeometryBuffer& GetTransientBuffer();

    std::vector<Draw> m_Draws;
    std::vector<AppliedTestSheet> m_Sheets;
    /// Every NotifyMeshDraw: its kind, mesh and a copy of its ranges.
    struct MeshDrawNote
    {
        int32_t m_Kind = 0;
        const void* m_Mesh = nullptr;
        std::vector<DrawBuffersRange> m_Ranges;
    };
    std::vector<MeshDrawNote> m_MeshDrawNotes;
    bool m_DeferDynamicBatches = false;
    /// Every sprite handed to DynamicBatchSpriteRun, in order.
    std::vector<DynamicBatchSprite> m_BatchedSprites;

private:
    struct DeferredDynamicBatch
    {
        TransientGeometryJobFunction* m_JobFunction;
        GeometryJobCombineFunction* m_CombineFunction;
        TransientGeometryJobData* m_Jobs;
        uint32_t m_Count;
        int32_t m_Topology;
    };
    std::vector<DeferredDynamicBatch> m_Deferred;
    void KeepSheet(const ShaderParameterSheet& properties, bool shared);
    bool m_InsideShared = false;
};

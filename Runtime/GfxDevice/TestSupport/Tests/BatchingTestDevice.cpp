/*
 * Records what batching code hands to the device while the tracing base still does its normal
 * work. Draws, mesh-draw notices, property sheets and sprites are copied into vectors as the
 * overrides run, so a test can read them after the caller's arrays are gone. A draw also stores
 * how many transient chunks had been released by then, which ties it to the geometry written
 * before it. Geometry jobs either go to the base at once or wait in m_Deferred until
 * RunDeferredDynamicBatches.
 */
#include "Runtime/GfxDevice/TestSupport/Tests/BatchingTestDevice.h"

#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"

#include <cstring>

void RememberingTransientGeometryBuffer::ReleaseChunk(TransientGeometryChunk& chunk, uint32_t vertexCount,
    uint32_t indexCount)
{
    // Stored before the base call, which takes the chunk by non-const reference and may change it;
    // the entry keeps the fields as the caller passed them.
    m_Released.push_back({chunk, vertexCount, indexCount});
    SystemMemoryTransientGeometryBuffer::ReleaseChunk(chunk, vertexCount, indexCount);
}

BatchingTestDevice::BatchingTestDevice()
{
    AdvanceMainThreadFrame();
    SetGfxDevice(this);
}

BatchingTestDevice::~BatchingTestDevice()
{
    SetGfxDevice(nullptr);
    // The buffer was built with a reference to this device, so it goes while the device is still
    // whole.
    DestroyDynamicVBO();
}

void BatchingTestDevice::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* vertexStreams, int32_t streamCount,
    const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask)
{
    TracingGfxDevice::DrawBuffers(indexBuffer, vertexStreams, streamCount, ranges, rangeCount, declaration, channelMask);
    // With m_ReleasedChunks at 3, entries 0 to 2 of the buffer's m_Released were closed by the
    // time of this draw.
    m_Draws.push_back({indexBuffer, streamCount, std::vector<DrawBuffersRange>(ranges, ranges + rangeCount), declaration,
        channelMask, GetTransientBuffer().m_Released.size()});
}

void BatchingTestDevice::NotifyMeshDraw(int32_t kind, const void* mesh, const DrawBuffersRange* subMeshRanges,
    int32_t rangeCount)
{
    TracingGfxDevice::NotifyMeshDraw(kind, mesh, subMeshRanges, rangeCount);
    MeshDrawNote& note = m_MeshDrawNotes.emplace_back();
    note.m_Kind = kind;
    note.m_Mesh = mesh;
    // A null or empty range list leaves m_Ranges empty, but the notice itself is still kept.
    if (subMeshRanges != nullptr && rangeCount > 0)
        note.m_Ranges.assign(subMeshRanges, subMeshRanges + rangeCount);
}

TransientGeometryBuffer* BatchingTestDevice::CreateDynamicVBO()
{
    TracingGfxDevice::CreateDynamicVBO();
    // Has to be this type, because GetTransientBuffer casts the device's buffer to it without a
    // check.
    return new RememberingTransientGeometryBuffer(*this);
}

void BatchingTestDevice::ScheduleDynamicVBOGeometryJobs(TransientGeometryJobFunction* jobFunction,
    GeometryJobCombineFunction* combineFunction, GeometryJobFenceCallback* fenceCallback, TransientGeometryJobData* jobData,
    uint32_t jobCount, int32_t topology, TransientGeometryChunk* outChunk)
{
    if (!m_DeferDynamicBatches)
    {
        TracingGfxDevice::ScheduleDynamicVBOGeometryJobs(jobFunction, combineFunction, fenceCallback, jobData, jobCount,
            topology, outChunk);
        return;
    }
    // Nothing has been written yet, so the caller gets an empty chunk; the replay writes into a
    // chunk of its own.
    if (outChunk != nullptr)
        *outChunk = TransientGeometryChunk();
    // Only the job pointer is kept, so the job array must live until RunDeferredDynamicBatches.
    // The fence callback is dropped and the replay passes null for it.
    m_Deferred.push_back({jobFunction, combineFunction, jobData, jobCount, topology});
}

void BatchingTestDevice::RunDeferredDynamicBatches()
{
    // Swapped out first, so a batch deferred while these run lands in the emptied m_Deferred and
    // cannot disturb the loop.
    std::vector<DeferredDynamicBatch> deferred;
    deferred.swap(m_Deferred);
    for (const DeferredDynamicBatch& batch : deferred)
    {
        TransientGeometryChunk chunk;
        TracingGfxDevice::ScheduleDynamicVBOGeometryJobs(batch.m_JobFunction, batch.m_CombineFunction, nullptr,
            batch.m_Jobs, batch.m_Count, batch.m_Topology, &chunk);
    }
    SyncAllGeometryJobs();
}

RememberingTransientGeometryBuffer& BatchingTestDevice::GetTransientBuffer()
{
    return *static_cast<RememberingTransientGeometryBuffer*>(GetDeviceTransientGeometryBuffer(*this));
}

std::vector<std::string> BatchingTestDevice::GetDrawCallSequence() const
{
    std::vector<std::string> sequence;
    bool insideShared = false;
    for (const TracedGfxCall& call : const_cast<BatchingTestDevice*>(this)->GetTrace().GetCalls())
    {
        const bool shared = call.slot == 60;
        // Slot 59 directly after slot 60 is the nested apply and is dropped once: 60, 59, 59
        // yields the 60 and the second 59. A call of another slot in between clears the flag.
        if (call.slot == 59 && insideShared)
        {
            insideShared = false;
            continue;
        }
        insideShared = shared;
        if (call.slot == 28 || call.slot == 59 || shared || call.slot == 73 || call.slot == 74 || call.slot == 187)
            sequence.push_back(std::string(call.name) + "(" + call.arguments + ")");
    }
    return sequence;
}

std::vector<float> AppliedTestSheet::Values(int32_t nameID) const
{
    auto found = m_Properties.find(nameID);
    return found != m_Properties.end() ? found->second.m_Values : std::vector<float>();
}

void BatchingTestDevice::KeepSheet(const ShaderParameterSheet& properties, bool shared)
{
    AppliedTestSheet kept;
    kept.m_Shared = shared;
    for (int32_t index = 0; index < properties.GetSectionEnd(kShaderParamMatrix); ++index)
    {
        // A name that occurs twice in the sheet keeps only its later entry.
        AppliedTestSheet::Property& property = kept.m_Properties[properties.GetNameID(index)];
        property.m_Section = index < properties.GetSectionEnd(kShaderParamFloat) ? 0
            : index < properties.GetSectionEnd(kShaderParamVector)               ? 1
                                                                                  : 2;
        property.m_Count = properties.GetArraySize(index);
        // An element is 1 float, 4 for a vector or 16 for a matrix, so an array of 3 vectors
        // copies 12 floats, 48 bytes.
        const size_t floats = static_cast<size_t>(property.m_Count) * (property.m_Section == 0 ? 1 : property.m_Section == 1 ? 4 : 16);
        property.m_Values.resize(floats);
        std::memcpy(property.m_Values.data(), properties.GetValueData(index), floats * sizeof(float));
    }
    m_Sheets.push_back(std::move(kept));
}

void BatchingTestDevice::DynamicBatchSpriteRun(const BatchSpriteShape& shape, const DynamicBatchSprite* sprites, uint32_t count)
{
    // A null array adds nothing here, yet the run still goes to the base.
    if (sprites != nullptr)
        m_BatchedSprites.insert(m_BatchedSprites.end(), sprites, sprites + count);
    TracingGfxDevice::DynamicBatchSpriteRun(shape, sprites, count);
}

void BatchingTestDevice::ApplyPropertiesToCurrentProgram(const ShaderParameterSheet& properties)
{
    TracingGfxDevice::ApplyPropertiesToCurrentProgram(properties);
    if (!m_InsideShared)
        KeepSheet(properties, false);
}

void BatchingTestDevice::ApplySharedPropertiesToCurrentProgram(const ShaderParameterSheet& properties)
{
    KeepSheet(properties, true);
    // The base body applies the sheet again unshared; that is the same sheet, kept once.
    m_InsideShared = true;
    TracingGfxDevice::ApplySharedPropertiesToCurrentProgram(properties);
    m_InsideShared = false;
}

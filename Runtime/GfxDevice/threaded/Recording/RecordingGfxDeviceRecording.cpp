// The client's recording contexts, recorded blocks and shader set-up: BeginRecording and
// EndRecording, the replay of a block on the client, SetShadersMainThread (the one operation that
// writes property values into the stream and so tells a recording where replays must patch),
// and the operations that make a block impossible to replay later.
#include "Runtime/GfxDevice/threaded/Recording/RecordingGfxDevice.h"

#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Threads/BlockingRingBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/Programs/ShaderStagePrograms.h"
#include "Runtime/GfxDevice/Programs/StageParameterBlocks.h"
#include "Runtime/GfxDevice/Interface/ThreadCapableGfxDevice.h"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormat.h"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/Worker/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/Commands/RecordedCommandBlock.h"
#include "Runtime/GfxDevice/threaded/Recording/RecordingContext.h"

namespace
{
// The program kind that serves two stages at once: the fragment and the hull stage entries.
constexpr int32_t kTwoStageProgramKind = 6;
} // namespace

void RecordingGfxDevice::CreateRecordingContexts()
{
    for (int32_t i = 0; i < 2; ++i)
        m_RecordingContexts[i] = new RecordingContext();
    m_RecordingContexts[0]->m_Queue = m_MainQueue;
    m_RecordingContexts[1]->m_Queue = m_RecordingQueue;
    m_CurrentContext = m_RecordingContexts[0];
}

void RecordingGfxDevice::DestroyRecordingContexts()
{
    for (RecordingContext*& context : m_RecordingContexts)
    {
        if (context == nullptr)
            continue;
        // The queues belong to the client, which destroys them itself.
        context->m_Queue = nullptr;
        delete context;
        context = nullptr;
    }
    m_CurrentContext = nullptr;
}

void RecordingGfxDevice::SetNotReplayable()
{
    if (m_CurrentContext != nullptr)
        m_CurrentContext->m_NotReplayable = true;
}

bool RecordingGfxDevice::BeginRecording()
{
    // The client has one context for blocks: a block cannot start inside another.
    if (m_RecordingDepth != 0)
    {
        ReportError("BeginRecording: a command block is already being recorded");
        return false;
    }
    RecordingContext* previous = m_CurrentContext;
    ++m_RecordingDepth;
    m_CurrentContext = m_RecordingContexts[m_RecordingDepth];
    std::memcpy(m_CurrentContext->m_StageActive, previous->m_StageActive, sizeof(previous->m_StageActive));
    m_CurrentContext->m_ShadersSet = false;
    m_CurrentContext->m_StencilRefBits = 0;
    m_Serialize = true;
    m_CurrentQueue = m_CurrentContext->m_Queue;
    return true;
}

bool RecordingGfxDevice::EndRecording(GfxDisplayList** outBlock, const ShaderParameterSheet* properties)
{
    if (outBlock != nullptr)
        *outBlock = nullptr;
    if (m_RecordingDepth == 0)
        return false;

    RecordingContext& context = *m_CurrentContext;
    BlockingRingBuffer& queue = *context.m_Queue;
    WriteClientCommand(&queue, GfxEndRecordedBlockPayload{});
    const bool notReplayable = context.m_NotReplayable;
    RecordedCommandBlock* block = RecordedCommandBlock::Create(kMemGfxDevice, queue.GetReadBuffer(), queue.GetCurrentSize(), context);
    context.Reset();

    --m_RecordingDepth;
    // While this thread owns the real device it calls it directly, recording or not.
    m_Serialize = (m_Threaded && m_OwnershipCount == 0) || m_RecordingDepth != 0;
    m_CurrentContext = m_RecordingContexts[m_RecordingDepth];
    m_CurrentQueue = m_CurrentContext->m_Queue;

    if (block == nullptr)
        return false;
    // The pass takes effect now exactly as if it had not been recorded.
    CallRecordedBlock(*block, properties);
    if (notReplayable)
    {
        block->Release();
        return false;
    }
    if (outBlock != nullptr)
        *outBlock = block;
    else
        block->Release();
    return true;
}

void RecordingGfxDevice::CallRecordedBlock(RecordedCommandBlock& block, const ShaderParameterSheet* properties)
{
    if (m_Serialize)
    {
        block.AddRef();
        dynamic_array<uint8_t> values(kMemTempAlloc);
        GfxReplayRecordedBlockPayload p;
        p.block = &block;
        block.EvaluatePatchSections(properties, &GetBuiltinParamValues(), values, p.patches);
        WriteClientCommand(m_CurrentQueue, p).Publish();
    }
    else
    {
        block.EvaluatePatches(properties, &GetBuiltinParamValues(), block.GetWritableBytes());
        if (m_Worker != nullptr)
            m_Worker->ReplayBlock(block.GetBytes(), block.GetSize());
    }
    if (block.GetShadersSet())
        std::memcpy(m_CurrentContext->m_StageActive, block.GetStageActive(), kRecordedShaderStageCount);
    SetGlobalStencilRefBits(block.GetStencilRefBits());
}

void RecordedCommandBlock::Call(const ShaderParameterSheet* properties)
{
    // A block replays on the client it was recorded for; a thread without one has nothing to
    // replay it on.
    if (RecordingGfxDevice* client = dynamic_cast<RecordingGfxDevice*>(GetGfxDevice()))
        client->CallRecordedBlock(*this, properties);
}

void RecordingGfxDevice::SetGlobalStencilRefBits(int32_t bits)
{
    GfxDevice::SetGlobalStencilRefBits(bits);
    m_CurrentContext->m_StencilRefBits = bits;
}

bool RecordingGfxDevice::IsShaderActive(int32_t shaderStage)
{
    if (shaderStage < 0 || shaderStage >= kRecordedShaderStageCount)
        return false;
    return m_CurrentContext->m_StageActive[shaderStage] != 0;
}

void RecordingGfxDevice::SetShadersMainThread(const ShaderStagePrograms& stages, const ShaderParameterSheet* localProperties,
    const ShaderParameterSheet* globalProperties)
{
    RecordingContext& context = *m_CurrentContext;
    std::memset(context.m_StageActive, 0, sizeof(context.m_StageActive));
    for (int32_t stage = 0; stage < kShaderStageCount; ++stage)
    {
        const GpuProgram* program = stages.programs[stage];
        if (program == nullptr)
            continue;
        const int32_t kind = program->GetKind();
        if (kind == stage)
            context.m_StageActive[stage] = 1;
        else if (kind == kTwoStageProgramKind)
            context.m_StageActive[1] = context.m_StageActive[2] = 1;
    }
    context.m_ShadersSet = true;

    if (!m_Serialize)
    {
        if (ThreadCapableGfxDevice* threadable = dynamic_cast<ThreadCapableGfxDevice*>(m_RealDevice))
        {
            dynamic_array<uint8_t> scratch(kMemTempAlloc);
            PreparedShaderValues prepared;
            PrepareStageParameterBlocks(scratch, stages, localProperties, globalProperties, &GetBuiltinParamValues(), prepared);
            threadable->SetShadersThreadable(stages, prepared);
        }
        else
            m_RealDevice->SetShadersMainThread(stages, localProperties, globalProperties);
        m_RealDevice->ClearTransformChangedBits();
        return;
    }

    BlockingRingBuffer& queue = *m_CurrentQueue;
    uint64_t commandBytes = 8 + sizeof(ShaderStagePrograms);
    for (int32_t stage = 0; stage < kShaderStageCount; ++stage)
        if (stages.programs[stage] != nullptr)
            commandBytes += 4 + AlignGfxStreamSize(stages.parameters[stage] != nullptr ? stages.parameters[stage]->m_ValuesSize : 0);
    if (!GfxCommandFitsQueue(queue, commandBytes, "SetShaders"))
        return;
    GfxCommandWriter writer(queue);
    writer.WriteCommandId(kGfxCommandSetShaders);
    writer.WriteRecord(&stages, sizeof(ShaderStagePrograms), 8);
    const bool recordingBlock = m_RecordingDepth != 0;
    dynamic_array<uint8_t> values(kMemDynamicArray);
    for (int32_t stage = 0; stage < kShaderStageCount; ++stage)
    {
        if (stages.programs[stage] == nullptr)
            continue;
        const GpuProgramParameters* parameters = stages.parameters[stage];
        const uint32_t size = parameters != nullptr ? parameters->m_ValuesSize : 0;
        writer.WriteU32(size);
        if (size == 0)
            continue;
        // Positions in a block are offsets into its bytes: where the values start.
        const uint64_t patchBase = recordingBlock ? queue.GetCurrentSize() : 0;
        uint8_t* reserved = static_cast<uint8_t*>(writer.Reserve(uint32_t(AlignGfxStreamSize(size)), 4));
        if (reserved == nullptr)
            continue;
        // The values are written straight into the queue: the array only borrows its space.
        values.assign_external(reserved, size);
        values.clear();
        bool missingTexture = false;
        WriteValues(*parameters, localProperties, globalProperties, values, patchBase,
            recordingBlock ? &m_CurrentContext->m_Patches : nullptr, recordingBlock ? &missingTexture : nullptr,
            &GetBuiltinParamValues());
        if (missingTexture)
            context.m_NotReplayable = true;
    }
    PublishQueue();
}

void RecordingGfxDevice::ApplyPropertiesToCurrentProgram(const ShaderParameterSheet& properties)
{
    if (!m_Serialize)
    {
        m_RealDevice->ApplyPropertiesToCurrentProgram(properties);
        return;
    }
    // The sheet travels as its flat image, which the worker views without copying.
    const size_t size = properties.GetFlatSize();
    if (!GfxCommandFitsQueue(*m_CurrentQueue, 16 + AlignGfxStreamSize(size), "ApplyPropertiesToCurrentProgram"))
        return;
    dynamic_array<uint8_t> image(kMemTempAlloc);
    if (size != 0 && !image.resize_uninitialized(size))
        return;
    if (size != 0)
        properties.WriteFlat(image.data());
    WriteClientCommand(m_CurrentQueue, GfxApplyPropertiesToCurrentProgramPayload{.size = size, .sheet = image.data()});
}

void RecordingGfxDevice::ApplySharedPropertiesToCurrentProgram(const ShaderParameterSheet& properties)
{
    if (!m_Serialize)
    {
        m_RealDevice->ApplySharedPropertiesToCurrentProgram(properties);
        return;
    }
    // The worker drops this reference once it has applied the sheet.
    const_cast<ShaderParameterSheet&>(properties).AddRef();
    WriteClientCommand(m_CurrentQueue, GfxApplySharedPropertiesToCurrentProgramPayload{.sheet = GfxRefOf(&properties)});
}

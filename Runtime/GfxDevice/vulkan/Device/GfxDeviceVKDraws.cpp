// Draw operations of the Vulkan devices: buffer draws, indirect draws, null-geometry draws and
// the transient geometry buffer's range draws, each after PrepareDraw (the waiting render pass,
// the built-in matrices, the written constants). A draw whose pipeline or descriptor sets cannot
// be made records nothing more; indirect draws at a bad offset or from an id that names no
// buffer are skipped.
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStats.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Geometry/VertexStreamSource.h"
#include "Runtime/GfxDevice/vulkan/Device/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/Programs/GraphicsProgramVK.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKConstantBufferSet.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKDrawRecording.h"
#include "Runtime/GfxDevice/vulkan/RenderPasses/VKRenderPassSwitcher.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKRenderStateBlock.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/VKVertexDeclarationCache.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
// The values index m_BuiltinMatrices and m_BuiltinMatrixExtras of the program parameters, so they
// must keep the order in which those arrays are filled.
enum VKBuiltinMatrix : int32_t
{
    kVKBuiltinWorld = 0,
    kVKBuiltinInverseWorld = 1,
    kVKBuiltinView = 2,
    kVKBuiltinInverseView = 3,
    kVKBuiltinProjection = 4,
    kVKBuiltinViewProjection = 5,
};

// Turns a buffer key into its position in the parameter list, the number by which
// VKConstantBufferSet addresses the buffer. The result is -1 when the program has no buffer of
// that key, and callers must test for it.
int32_t ConstantBufferIndexOfKey(const GpuProgramParameters& parameters, uint32_t key)
{
    for (size_t i = 0; i < parameters.m_ConstantBuffers.size(); ++i)
        if (parameters.m_ConstantBuffers[i].GetKey() == key)
            return int32_t(i);
    return -1;
}

// 64 bytes at each place the program reads the matrix: its first position and up to four more.
void WriteBuiltinMatrix(VKConstantBufferSet& constants, uint64_t fenceValue, const GpuProgramParameters& parameters,
    int32_t matrix, const Matrix4x4f& value)
{
    // A negative index means the program does not read this matrix. The extra positions are then
    // not looked at either, so a program must list its first use here.
    const BuiltinInstanceMatrixBinding& binding = parameters.m_BuiltinMatrices[matrix];
    if (binding.m_Index < 0)
        return;
    const int32_t first = ConstantBufferIndexOfKey(parameters, binding.m_BufferKey);
    if (first >= 0)
        constants.SetData(fenceValue, uint32_t(first), value.GetPtr(), 64, uint32_t(binding.m_Index), false);
    // The extras are filled from the front: the first negative index ends the list, and a position
    // after a gap would not be written. A key without a buffer, by contrast, skips just that one
    // position.
    for (int32_t extra = 0; extra < kBuiltinInstanceMatrixExtraCount; ++extra)
    {
        const BuiltinInstanceMatrixPosition& position = parameters.m_BuiltinMatrixExtras[matrix][extra];
        if (position.m_Index < 0)
            break;
        const int32_t buffer = ConstantBufferIndexOfKey(parameters, position.m_BufferKey);
        if (buffer >= 0)
            constants.SetData(fenceValue, uint32_t(buffer), value.GetPtr(), 64, uint32_t(position.m_Index), false);
    }
}

// The Vulkan buffer of a stream, taken for this command buffer (stamped); null for none.
VkBuffer StreamBuffer(GfxBuffer* buffer, VKCommandBuffer& commandBuffer)
{
    // The cast is unchecked, so the buffer must have been made by a Vulkan device. Pass the
    // command buffer that will hold the draw, since the use is stamped for that one.
    return buffer != nullptr ? static_cast<VKBuffer*>(buffer)->GetBufferForUse(commandBuffer) : VK_NULL_HANDLE;
}
} // namespace

// The order matters: the waiting pass begins first, then the matrices are written, then the
// constants are committed to the descriptor state, then random-write targets are bound. BeginDraw
// flushes the descriptors afterwards, so whatever a draw needs must be in place when this returns.
bool GfxDeviceVK::PrepareDraw()
{
    if (m_RenderState == nullptr || m_CurrentCommandBuffer == nullptr)
        return false;
    if (m_RenderPassSwitcher != nullptr && m_RenderPassSwitcher->IsPending())
    {
        m_RenderPassSwitcher->Begin(*m_CurrentCommandBuffer);
        // State sent before the pass began is no longer counted as sent, so the pipeline and
        // dynamic state are recorded again inside the new pass.
        m_AppliedDrawState.ResetSentState();
        // The textures and buffers set for this draw were written before its pass began.
        RebindDescriptorSets();
    }
    // A pass that failed to begin (no framebuffer, no render pass) leaves the recorder outside any
    // pass, where a draw is invalid.
    const bool inPass = m_RenderPassSwitcher == nullptr || m_RenderPassSwitcher->IsBegun();
    // A draw without a program, or with one that has no parameters, skips the constants and
    // targets; BeginDraw decides later whether it can go on.
    GraphicsProgramVK* program = m_RenderState->GetProgram();
    if (program != nullptr && program->m_Parameters != nullptr)
    {
        const GpuProgramParameters& parameters = *program->m_Parameters;
        VKConstantBufferSet& constants = m_RenderState->GetConstantBuffers();
        // The world matrix is written for every draw, without a change bit, because it usually
        // differs from object to object.
        const Matrix4x4f& world = m_Context.m_WorldMatrix;
        WriteBuiltinMatrix(constants, m_FenceValue, parameters, kVKBuiltinWorld, world);
        // The inverse only for a program that reads it: most draws' programs do not.
        if (parameters.m_BuiltinMatrices[kVKBuiltinInverseWorld].m_Index >= 0)
        {
            Matrix4x4f inverseWorld;
            // A world matrix with a scale of 0 on one axis has no inverse. The identity then
            // stands in, so the shader reads defined values.
            if (!world.InvertAffine(inverseWorld))
                inverseWorld.SetIdentity();
            WriteBuiltinMatrix(constants, m_FenceValue, parameters, kVKBuiltinInverseWorld, inverseWorld);
        }
        const BuiltinShaderParamValues& builtins = m_Context.m_BuiltinParams;
        if (m_TransformChangedBits != 0)
        {
            if (m_TransformChangedBits & kTransformChangedView)
            {
                WriteBuiltinMatrix(constants, m_FenceValue, parameters, kVKBuiltinView, builtins.GetMatrixParam(kShaderMatView));
                WriteBuiltinMatrix(constants, m_FenceValue, parameters, kVKBuiltinInverseView, builtins.GetMatrixParam(kShaderMatInvView));
            }
            if (m_TransformChangedBits & kTransformChangedProjection)
                WriteBuiltinMatrix(constants, m_FenceValue, parameters, kVKBuiltinProjection, builtins.GetMatrixParam(kShaderMatProj));
            // The product depends on both view and projection, so a change of either one rewrites
            // it: with just the view bit set, view, inverse view and view-projection are written
            // and the projection is left alone.
            WriteBuiltinMatrix(constants, m_FenceValue, parameters, kVKBuiltinViewProjection, builtins.GetMatrixParam(kShaderMatViewProj));
            // Cleared inside the block that needs a program with parameters. A draw without one
            // leaves the bits set, and the next draw that has one still writes the matrices.
            m_TransformChangedBits = 0;
        }
        // Must follow the matrix writes above, which are part of what is committed for this draw.
        constants.Commit(m_RenderState->GetDescriptorState());
        // The program's binding words are gathered only when a target is set: most draws have none.
        if (m_RenderState->HasRandomWriteTargets())
        {
            uint32_t words[kVKRandomWriteTargetCount];
            // A program may list fewer bindings than there are targets. If it lists two, words 0
            // and 1 come from it and the rest become kBindingWordNone, so the array never holds an
            // unset word.
            for (int32_t i = 0; i < kVKRandomWriteTargetCount; ++i)
                words[i] = size_t(i) < program->m_RandomWriteBindings.size() ? program->m_RandomWriteBindings[i] : kBindingWordNone;
            m_RenderState->BindRandomWriteTargets(words, *m_CurrentCommandBuffer);
        }
    }
    // The result reports only whether a pass is open. Matrices and constants have been written
    // either way.
    return inPass;
}

// The common start of the draws in this file. After true, the pass, pipeline and descriptor sets
// are in place and the caller may bind buffers and record; after false it must record no draw.
bool GfxDeviceVK::BeginDraw(uint32_t streamCount, const uint32_t* strides, const VertexChannelLayout* layout, int32_t topology)
{
    if (m_RenderState == nullptr || m_RenderPassCache == nullptr)
        return false;
    VKCommandBuffer* recorder = BeginRenderPassRecording();
    if (recorder == nullptr)
        return false;
    // This is a reference into the render state, so the strides, layout and topology set below
    // stay there as the wanted state.
    VKDrawState& wanted = m_RenderState->GetDrawState();
    SetProjectionFlip(wanted, GetInvertProjectionMatrix());
    if (!PrepareDraw())
        return false;
    // Streams and topology are part of what selects the pipeline, so they are set before
    // ApplyStateAndPipeline looks one up.
    SetVertexStreams(wanted, strides, int(streamCount), layout);
    SetTopology(wanted, uint8_t(topology));
    if (!m_AppliedDrawState.ApplyStateAndPipeline(*recorder, wanted, *m_RenderPassCache))
        return false;
    GraphicsProgramVK* program = m_RenderState->GetProgram();
    // Flushed last, when PrepareDraw has committed the constants and the program's pipeline is
    // applied. Without a program there is no set layout to flush for, and the draw is refused.
    return program != nullptr && m_RenderState->GetDescriptorState().Flush(*recorder, *program);
}

// Call only after BeginDraw has succeeded: the render state and the current command buffer are
// used here without a test.
void GfxDeviceVK::BindDefaultVertexBuffer(uint32_t binding, const VertexChannelLayout* layout)
{
    GraphicsProgramVK* program = m_RenderState->GetProgram();
    // Without a layout no channel counts as present. For a program reading channels 0b0111 and a
    // mesh supplying 0b0011, the test leaves 0b0100 and the default buffer is bound; if the mesh
    // supplies them all, nothing is bound.
    const uint32_t present = layout != nullptr ? layout->ChannelMask() : 0u;
    if (program == nullptr || m_DefaultVertexBuffer == nullptr || (program->m_InputChannelMask & ~present) == 0)
        return;
    // The channels the mesh lacks read the four floats 1.0.
    const VkBuffer buffer = StreamBuffer(m_DefaultVertexBuffer, *m_CurrentCommandBuffer);
    const VkDeviceSize offset = 0;
    m_CurrentCommandBuffer->BindVertexBuffers(binding, 1, &buffer, &offset);
}

void GfxDeviceVK::DrawBufferRanges(VkBuffer indexBuffer, uint64_t indexOffset, const VkBuffer* vertexBuffers,
    const uint32_t* strides, const uint64_t* vertexOffsets, int32_t streamCount, const DrawBuffersRange* ranges,
    int32_t rangeCount, const VertexChannelLayout* layout, uint32_t)
{
    // One binding is held back from the limit, because the default buffer takes the number right
    // after the last stream.
    if (ranges == nullptr || rangeCount <= 0 || streamCount < 0 || streamCount > kPipelineKeyMaxStreams - 1)
        return;
    // As for buffer draws, the streams end at the first one without data.
    int32_t bound = 0;
    // With strides of 32, 0 and 16 the loop stops at 1: only the first stream is used, and the
    // third is dropped although it has data. A null array of buffers or strides gives no streams
    // at all.
    while (bound < streamCount && vertexBuffers != nullptr && strides != nullptr && vertexBuffers[bound] != VK_NULL_HANDLE &&
        strides[bound] != 0)
        ++bound;
    streamCount = bound;
    // The pipeline takes the topology of the first range and is not changed between ranges, so all
    // ranges of one call have to share it.
    if (!BeginDraw(uint32_t(streamCount), strides, layout, ranges[0].m_Topology))
        return;
    const VkCommandBuffer commands = m_CurrentCommandBuffer->GetCommandBuffer();
    if (streamCount > 0)
    {
        VkDeviceSize offsets[kPipelineKeyMaxStreams];
        // A null offset array means that each stream starts at byte 0 of its buffer.
        for (int32_t i = 0; i < streamCount; ++i)
            offsets[i] = vertexOffsets != nullptr ? vertexOffsets[i] : 0;
        m_CurrentCommandBuffer->BindVertexBuffers(0, uint32_t(streamCount), vertexBuffers, offsets);
    }
    BindDefaultVertexBuffer(uint32_t(streamCount), layout);
    // Indices are 16 bits wide, and the offset is in bytes. For 16-bit indices Vulkan requires it
    // to be a multiple of 2.
    if (indexBuffer != VK_NULL_HANDLE)
        m_CurrentCommandBuffer->BindIndexBuffer(indexBuffer, indexOffset, VK_INDEX_TYPE_UINT16);
    RecordDrawRanges(commands, indexBuffer != VK_NULL_HANDLE, ranges, rangeCount);
    // The counters are updated only while the frame statistics are being timed, so ordinary frames
    // do not pay for walking the ranges again.
    if (m_FrameStats.IsTiming())
        CountDrawRanges(m_FrameStats.GetCounters(), indexBuffer != VK_NULL_HANDLE, ranges, rangeCount);
}

// Shared by the direct and indirect buffer draws. It begins the draw and binds streams, default
// buffer and indices; true means that only the draw command itself is left to record.
bool GfxDeviceVK::BindBufferStreams(GfxBuffer* indexBuffer, const VertexStreamSource* vertexStreams, int32_t streamCount,
    int32_t topology, VertexDeclaration* declaration)
{
    // The caller's limit is four streams; the default buffer takes the binding after them.
    if (streamCount < 0 || streamCount > 4 || (streamCount > 0 && vertexStreams == nullptr))
        return false;
    // A null layout is allowed: the draw then counts as supplying no channels.
    const VertexChannelLayout* layout =
        declaration != nullptr ? &VKVertexDeclarationCache::GetRecord(declaration)->m_Layout : nullptr;
    // The pipeline's streams end at the first one without data (no buffer or stride 0): Vulkan
    // binds no null buffer, and the channels of the later streams read the default buffer.
    uint32_t strides[4] = {};
    int32_t bound = 0;
    while (bound < streamCount && vertexStreams[bound].m_Buffer != nullptr && vertexStreams[bound].m_Stride != 0)
    {
        strides[bound] = vertexStreams[bound].m_Stride;
        ++bound;
    }
    // From here on the shortened count is used for the pipeline, the bindings and the default
    // buffer alike. If they differed, the default buffer would not sit at the binding the pipeline
    // expects.
    streamCount = bound;
    if (!BeginDraw(uint32_t(streamCount), strides, layout, topology))
        return false;
    if (streamCount > 0)
    {
        VkBuffer buffers[4];
        VkDeviceSize offsets[4] = {};
        // The handles are fetched after BeginDraw, because beginning the pass can change the
        // current command buffer and the stamp must name the one that holds the draw.
        for (int32_t i = 0; i < streamCount; ++i)
            buffers[i] = StreamBuffer(vertexStreams[i].m_Buffer, *m_CurrentCommandBuffer);
        m_CurrentCommandBuffer->BindVertexBuffers(0, uint32_t(streamCount), buffers, offsets);
    }
    BindDefaultVertexBuffer(uint32_t(streamCount), layout);
    if (indexBuffer != nullptr)
        m_CurrentCommandBuffer->BindIndexBuffer(StreamBuffer(indexBuffer, *m_CurrentCommandBuffer), 0, VK_INDEX_TYPE_UINT16);
    return true;
}

void GfxDeviceVK::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* vertexStreams, int32_t streamCount,
    const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t)
{
    // Checked before ranges[0] is read for the topology below.
    if (ranges == nullptr || rangeCount <= 0)
        return;
    if (!BindBufferStreams(indexBuffer, vertexStreams, streamCount, ranges[0].m_Topology, declaration))
        return;
    // The command buffer is read from the member only now, after BindBufferStreams, and not kept
    // from before it.
    RecordDrawRanges(m_CurrentCommandBuffer->GetCommandBuffer(), indexBuffer != nullptr, ranges, rangeCount);
    if (m_FrameStats.IsTiming())
        CountDrawRanges(m_FrameStats.GetCounters(), indexBuffer != nullptr, ranges, rangeCount);
}

void GfxDeviceVK::DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* vertexStreams, int32_t streamCount,
    int32_t topology, ComputeBufferID argumentBuffer, uint32_t argumentOffset, VertexDeclaration* declaration, uint32_t)
{
    VKBuffer* arguments = FindGpuBuffer(argumentBuffer);
    if (arguments == nullptr)
        return;
    // A barrier on the arguments may not be recorded inside a render pass.
    VKCommandBuffer* recorder = EnsureCommandBuffer(kVKRecordingOutsidePass);
    if (recorder == nullptr)
        return;
    // The arguments are prepared before BindBufferStreams, which begins the pass. The last
    // argument picks the layout: an indexed command has five 32-bit values (20 bytes), a plain one
    // four (16 bytes), so the room needed after the offset differs.
    const VkBuffer handle = PrepareIndirectArguments(*recorder, *arguments, argumentOffset, indexBuffer != nullptr);
    if (handle == VK_NULL_HANDLE || !BindBufferStreams(indexBuffer, vertexStreams, streamCount, topology, declaration))
        return;
    const VkCommandBuffer commands = m_CurrentCommandBuffer->GetCommandBuffer();
    // One command is read per call. The stride of 0 is valid because Vulkan looks at it only for a
    // draw count above 1.
    if (indexBuffer != nullptr)
        vkCmdDrawIndexedIndirect(commands, handle, argumentOffset, 1, 0);
    else
        vkCmdDrawIndirect(commands, handle, argumentOffset, 1, 0);
}

// No vertex streams are given, so the shader has to build its vertices from the vertex and
// instance index. An instance count of 0 or less draws one instance: 3 vertices with count 0
// become a single triangle in a triangle list.
void GfxDeviceVK::DrawNullGeometry(int32_t topology, int32_t vertexCount, int32_t instanceCount)
{
    if (vertexCount <= 0 || !BeginDraw(0, nullptr, nullptr, topology))
        return;
    vkCmdDraw(m_CurrentCommandBuffer->GetCommandBuffer(), uint32_t(vertexCount), uint32_t(instanceCount > 0 ? instanceCount : 1), 0, 0);
}

void GfxDeviceVK::DrawNullGeometryIndirect(int32_t topology, ComputeBufferID argumentBuffer, uint32_t argumentOffset)
{
    VKBuffer* arguments = FindGpuBuffer(argumentBuffer);
    // An unknown id leaves the recorder null, so one test stops both cases, and an open pass is
    // not ended for a draw that cannot happen.
    VKCommandBuffer* recorder = arguments != nullptr ? EnsureCommandBuffer(kVKRecordingOutsidePass) : nullptr;
    if (recorder == nullptr)
        return;
    const VkBuffer handle = PrepareIndirectArguments(*recorder, *arguments, argumentOffset, false);
    // The order of the two tests matters: with bad arguments BeginDraw is not called and no render
    // pass is started.
    if (handle == VK_NULL_HANDLE || !BeginDraw(0, nullptr, nullptr, topology))
        return;
    vkCmdDrawIndirect(m_CurrentCommandBuffer->GetCommandBuffer(), handle, argumentOffset, 1, 0);
}

void GfxDeviceVK::DrawNullGeometryIndexed(int32_t topology, GfxBuffer* indexBuffer, int32_t indexCount, int32_t instanceCount,
    int32_t startIndex)
{
    // The plain argument tests stand before BeginDraw, so a refused draw leaves the pass and the
    // draw state untouched.
    if (indexBuffer == nullptr || indexCount <= 0 || startIndex < 0 || !BeginDraw(0, nullptr, nullptr, topology))
        return;
    const VkCommandBuffer commands = m_CurrentCommandBuffer->GetCommandBuffer();
    m_CurrentCommandBuffer->BindIndexBuffer(StreamBuffer(indexBuffer, *m_CurrentCommandBuffer), 0, VK_INDEX_TYPE_UINT16);
    // startIndex counts indices, not bytes: 6 skips the first 12 bytes of the 16-bit buffer. The
    // vertex offset and the first instance stay 0.
    vkCmdDrawIndexed(commands, uint32_t(indexCount), uint32_t(instanceCount > 0 ? instanceCount : 1), uint32_t(startIndex), 0, 0);
}

void GfxDeviceVK::DrawNullGeometryIndexedIndirect(int32_t topology, GfxBuffer* indexBuffer, ComputeBufferID argumentBuffer,
    uint32_t argumentOffset)
{
    VKBuffer* arguments = FindGpuBuffer(argumentBuffer);
    // Both buffers are required before the recorder is asked for, since asking for one outside a
    // pass can end the pass that is open.
    VKCommandBuffer* recorder =
        arguments != nullptr && indexBuffer != nullptr ? EnsureCommandBuffer(kVKRecordingOutsidePass) : nullptr;
    if (recorder == nullptr)
        return;
    // The flag is true here, unlike in DrawNullGeometryIndirect, as the arguments must hold the
    // five values of an indexed command.
    const VkBuffer handle = PrepareIndirectArguments(*recorder, *arguments, argumentOffset, true);
    if (handle == VK_NULL_HANDLE || !BeginDraw(0, nullptr, nullptr, topology))
        return;
    const VkCommandBuffer commands = m_CurrentCommandBuffer->GetCommandBuffer();
    // The index buffer is taken after BeginDraw, so its use is stamped for the command buffer in
    // which the indirect draw is recorded.
    m_CurrentCommandBuffer->BindIndexBuffer(StreamBuffer(indexBuffer, *m_CurrentCommandBuffer), 0, VK_INDEX_TYPE_UINT16);
    vkCmdDrawIndexedIndirect(commands, handle, argumentOffset, 1, 0);
}

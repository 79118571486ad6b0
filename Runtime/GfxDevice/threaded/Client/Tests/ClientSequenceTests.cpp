// One scripted frame that calls every slot of the device interface, with resources made, used and
// freed inside it, run three ways: on the tracing device directly, through a client without a
// worker (flags 0) and through a threaded client (flags 4). Every call the real device sees is
// compared, with the slots a client answers or asks for itself named; the calls that reach it
// through commands must also come in the same order, and every answer the caller waits for must
// be the same all three ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/Programs/ComputeKernelRecords.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Interface/GfxDisplayList.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/Programs/ShaderStagePrograms.h"
#include "Runtime/GfxDevice/Programs/ShaderSubProgram.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/VertexChannelLayout.h"
#include "Runtime/GfxDevice/Geometry/VertexStreamSource.h"
#include "Runtime/GfxDevice/threaded/Client/ClientOperationTable.h"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandId.h"
#include "Runtime/GfxDevice/threaded/Recording/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/threaded/TestSupport/Tests/ClientTestDevices.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
// What the caller got back from the operations that answer: appended in script order.
struct SequenceAnswers
{
    std::vector<uint8_t> bytes;

    template<class T>
    void Add(const T& value)
    {
        const auto* first = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), first, first + sizeof(T));
    }
    void AddBytes(const void* data, size_t size)
    {
        const auto* first = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), first, first + size);
    }
};

int32_t SequencePropertyName(const char* name)
{
    int32_t id = -1;
    InternPropertyName(id, name);
    return id;
}

Matrix4x4f SequenceMatrix(float seed)
{
    Matrix4x4f matrix;
    float* values = matrix.GetPtr();
    for (int i = 0; i < 16; ++i)
        values[i] = seed + float(i);
    return matrix;
}

// The frame. Handles come from `device` itself, so on a client they are its records.
void RunSlotSequence(GfxDevice& device, SequenceAnswers& answers)
{
    const RectInt rect = {3, 4, 50, 60};
    const ColorRGBAf red(1.0f, 0.0f, 0.0f, 1.0f);
    const Matrix4x4f world = SequenceMatrix(1.0f);

    device.BeginFrame();
    device.InvalidateState();
    device.SetActiveTier(1);
    device.SetMaxBufferedFrames(2);
    device.Clear(7, red, 1.0f, 0);
    device.SetInvertProjectionMatrix(true);
    device.RenderTargetBarrier();

    // State objects.
    GfxBlendState blend;
    blend.flags = 1;
    GfxDepthState depth;
    depth.depthFunction = 4;
    GfxStencilState stencil;
    stencil.stencilEnable = true;
    GfxRasterState raster;
    raster.cullMode = 1;
    const DeviceBlendState* blendState = device.CreateBlendState(blend);
    const DeviceDepthState* depthState = device.CreateDepthState(depth);
    const DeviceStencilState* stencilState = device.CreateStencilState(stencil);
    const DeviceRasterState* rasterState = device.CreateRasterState(raster);
    device.SetBlendState(blendState);
    device.SetRasterState(rasterState);
    device.SetDepthState(depthState);
    device.SetStencilState(stencilState, 3);
    device.SetStencilRef(5);
    device.EndStereoEye(1);
    device.SetStereoTarget(1);
    device.SetGlobalStencilRefBits(1);
    device.SetSRGBWrite(true);
    answers.Add(device.GetSRGBWrite());
    device.SetUserBackfaceMode(true);
    device.SetForceCullMode(1);
    device.SetWireframe(true);
    answers.Add(device.GetWireframe());

    // Matrices and stereo.
    device.SetWorldMatrixAndType(world, 0);
    device.SetWorldMatrix(world);
    device.SetViewMatrix(SequenceMatrix(2.0f));
    device.SetProjectionMatrix(SequenceMatrix(3.0f));
    device.UpdateViewProjectionMatrix();
    device.UpdateStereoViewProjection(0);
    device.SetStereoMatrix(0, 0, world);
    Matrix4x4f stereo;
    device.GetStereoMatrix(0, 0, stereo);
    device.SetStereoViewport(0, Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    device.SetStereoEyeRects(Rectf(0.0f, 0.0f, 0.5f, 1.0f), Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    device.SetStereoHook();
    device.SetStereoActiveEye(0);
    device.SaveStereoConstants();
    device.RestoreStereoConstants();
    answers.Add(device.GetWorldViewMatrix());
    answers.Add(device.GetWorldMatrix());
    answers.Add(device.GetViewMatrix());
    answers.Add(device.GetProjectionMatrix());
    answers.Add(device.GetDeviceProjectionMatrix());
    Matrix4x4f gpuProjection = SequenceMatrix(4.0f);
    device.GetGPUProjectionMatrix(gpuProjection, true, false);
    answers.Add(gpuProjection);
    device.SetOddNegativeScale(true);

    // Viewport and scissor.
    device.SetViewport(rect);
    answers.Add(device.GetViewport());
    answers.Add(device.GetViewportForReadback());
    device.SetScissorRect(rect);
    device.DisableScissor();
    answers.Add(device.IsScissorEnabled());
    answers.Add(device.GetScissorRect());

    // Textures, samplers and programs.
    const GfxTextureBinding textures[2] = {{0, 0, 11}, {1, -1, 12}};
    device.SetTextures(0, 2, textures);
    const uint32_t samplers[2] = {5, 6};
    device.SetSamplers(0, 1, reinterpret_cast<const GfxSamplerBinding*>(samplers));
    alignas(8) uint8_t samplerSettings[40] = {1, 2, 3, 4};
    device.SetTextureParams(11, 2, *reinterpret_cast<const GfxTextureSamplerSettings*>(samplerSettings));
    answers.Add(device.IsShaderActive(0));
    device.DestroySubProgram(new ShaderSubProgram(nullptr, nullptr));
    device.DestroyGpuProgram(nullptr);
    const float constants[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    device.UpdateConstantBuffer(0, sizeof(constants), constants);
    // Off the execution thread a program is made on the worker.
    GpuProgram* program = reinterpret_cast<GpuProgram*>(1);
    const char source[] = "program";
    std::thread other([&] {
        alignas(16) unsigned char recordStorage[256] = {};
        program = device.CreateGpuProgram(1, source, sizeof(source), *reinterpret_cast<GpuProgramCreationRecord*>(recordStorage));
    });
    other.join();
    answers.Add(program);

    // Buffers, declarations and draws.
    GfxBufferDesc vertexDesc;
    vertexDesc.m_Size = 64;
    GfxBufferDesc indexDesc;
    indexDesc.m_Size = 12;
    indexDesc.m_Target = 2;
    uint8_t vertexBytes[64];
    for (int i = 0; i < 64; ++i)
        vertexBytes[i] = uint8_t(i);
    GfxBuffer* vertices = device.CreateBuffer(vertexDesc, vertexBytes, 0);
    GfxBuffer* indices = device.CreateBuffer(indexDesc, nullptr, 0);
    device.UpdateBuffer(indices, vertexBytes, 0);
    if (void* write = device.BeginBufferWrite(vertices, 8, 16))
        std::memset(write, 0x5A, 16);
    device.EndBufferWrite(vertices, 16);
    VertexChannelLayout layout{};
    layout.channels[0].dimension = 3;
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
    // More streams than four: a mesh's own streams with the device's default streams after them.
    const VertexStreamSource streams[6] = {{vertices, 16}, {vertices, 20}, {vertices, 24}, {vertices, 28}, {vertices, 32},
        {vertices, 36}};
    DrawBuffersRange range;
    range.m_IndexCount = 6;
    range.m_VertexCount = 4;
    device.DrawBuffers(indices, streams, 6, &range, 1, declaration, 1);
    device.DrawBuffersIndirect(indices, streams, 6, 0, 9, 16, declaration, 1);
    device.ScheduleGeometryJobs(nullptr, nullptr, 0);
    device.SyncGeometryJob(device.AllocateGeometryJobHandle());
    device.SyncAllGeometryJobs();
    device.EndAsyncJobFrame();
    device.IncrementSetPassCalls();
    device.ReleaseSharedMeshData(nullptr);
    device.ReleaseAsyncCommandHeader(nullptr);
    device.UpdateSkinPoseComputeBuffer(0, nullptr);
    answers.Add(device.GetNativeVertexBufferPointer(nullptr));

    // Render surfaces and targets.
    RenderSurface* color = device.CreateRenderColorSurface(21, 16, 8, 1, 1, 2, 0, 0);
    RenderSurface* depthSurface = device.CreateRenderDepthSurface(22, 16, 8, 1, 2, 1, 0);
    device.SetRenderSurfaceName(color, "color");
    device.DiscardContents(color);
    device.ResolveColorSurface(color, color);
    device.ResolveDepthSurface(depthSurface, depthSurface);
    device.SetMultisampledSurfaceState(color, 1);
    device.GenerateMips(color);
    RenderTargetSetup targets;
    targets.color[0] = color;
    targets.depth = depthSurface;
    targets.colorCount = 1;
    device.SetRenderTargets(targets);
    // The bound-target getters answer from the client's mirror, which the tracing device does
    // not keep: they are not compared here.
    device.GetActiveRenderColorSurfaceCount();
    device.GetCurrentTargetWidth();
    device.GetCurrentTargetHeight();
    device.IsRenderingToBackBuffer();
    device.ResetActiveTargetsContentState();
    device.ResetSurfaceContentState(color);
    device.GrabIntoRenderTexture(color, nullptr, 0, 0, 4, 4);
    device.OnTempColorSurfaceReleased(color, 1);
    device.OnTempColorSurfaceAcquired(color, 1, 2, 3, 0.5f);
    device.OnTempDepthSurfaceReleased(depthSurface, 0);
    device.OnTempDepthSurfaceAcquired(depthSurface, 1, 1, 2, 3, 0.25f);
    device.AliasRenderSurfacePlatform(color, 21);
    RenderTargetSetup backBuffer;
    backBuffer.color[0] = device.GetBackBufferColorSurface();
    backBuffer.depth = device.GetBackBufferDepthSurface();
    backBuffer.colorCount = 1;
    device.SetRenderTargets(backBuffer);
    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(depthSurface);
    answers.Add(color == nullptr);

    // Textures.
    uint8_t texels[64] = {};
    device.RegisterNativeTexture(30, 1234, 2);
    device.UnregisterNativeTexture(30);
    device.UploadTexture2D(31, 2, texels, sizeof(texels), 4, 4, 4, 1, 0, 0);
    device.UploadTextureSubData2D(31, texels, 16, 0, 0, 0, 2, 2, 4);
    device.UploadTextureCube(32, texels, sizeof(texels), 16, 2, 4, 1, 0);
    device.UploadTexture3D(33, texels, sizeof(texels), 2, 2, 4, 4, 1, 0);
    device.UploadTexture2DArray(34, texels, 16, 2, 2, 4, 4, 1, 0);
    device.UploadTextureCubeArray(35, texels, 8, 1, 1, 4, 1, 0);
    device.CopyTexture(31, 32);
    device.CopyTexture(31, 0, 0, 3, 32, 1, 0, 2);
    device.CopyTexture(31, 0, 0, 3, 0, 0, 2, 2, 32, 0, 0, 2, 1, 1);
    const SparseTextureInfo sparse = device.CreateSparseTexture(36, 64, 64, 4, 1);
    answers.Add(sparse);
    device.UploadSparseTextureTile(36, 0, 0, 0, texels, 16, 8);
    device.SetTextureName(31, "tex");
    device.DeleteTexture(31);

    // Immediate mode.
    device.ImmediateBegin(0, 1);
    device.ImmediateVertex(0.0f, 0.0f, 0.0f);
    device.ImmediateNormal(0.0f, 0.0f, 1.0f);
    device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
    device.ImmediateTexCoordAll(0.5f, 0.5f, 0.0f);
    device.ImmediateTexCoord(1, 0.25f, 0.25f, 0.0f);
    device.ImmediateEnd();

    // Read-backs and statistics.
    uint32_t screenshot[4] = {};
    answers.Add(device.CaptureScreenshot(0, 0, 2, 2, reinterpret_cast<uint8_t*>(screenshot)));
    answers.Add(screenshot);
    uint32_t readback[2] = {};
    answers.Add(device.ReadbackImage(0, 0, 2, 1, reinterpret_cast<uint8_t*>(readback), 4));
    answers.Add(readback);
    device.ResetFrameStats();
    device.BeginFrameStats();
    device.EndFrameStats();
    device.SaveFrameStats();
    device.RestoreFrameStats();
    device.SetGlobalDepthBias(1.0f, 2.0f);
    float bias = 0.0f;
    float slope = 0.0f;
    device.GetGlobalDepthBias(bias, slope);
    answers.Add(bias);
    answers.Add(slope);
    device.SetBufferName(vertices, "vertices");
    device.SetGpuProgramName(nullptr, "program");

    // Plug-ins, compute buffers and procedural draws.
    int pluginData = 5;
    device.InvokePluginCallback(nullptr, 4, &pluginData, 0);
    device.IssuePluginEvent(8);
    device.IssuePluginEventAndData(nullptr, 9);
    const ComputeBufferID computeBuffer = 77;
    const uint32_t computeBytes[4] = {1, 2, 3, 4};
    device.SetComputeBufferData(computeBuffer, computeBytes, sizeof(computeBytes), 0);
    uint32_t computeRead[4] = {9, 9, 9, 9};
    device.GetComputeBufferData(computeBuffer, computeRead, sizeof(computeRead), 0);
    answers.Add(computeRead);
    device.SetComputeBufferCounterValue(computeBuffer, 3);
    device.CopyComputeBufferCount(computeBuffer, computeBuffer, 4);
    device.SetRandomWriteTargetTexture(0, 40);
    device.SetRandomWriteTargetBuffer(1, computeBuffer);
    answers.Add(device.HasActiveRandomWriteTarget());
    device.ClearRandomWriteTargets();
    device.DrawNullGeometry(0, 3, 1);
    device.DrawNullGeometryIndirect(0, computeBuffer, 0);
    device.DrawNullGeometryIndexed(0, indices, 6, 1, 0);
    device.DrawNullGeometryIndexedIndirect(0, indices, computeBuffer, 0);

    // Plug-in brackets, queries, default formats and native objects.
    device.BeginPluginEvent();
    device.EndPluginEvent();
    answers.Add(device.GetRendererLevel());
    answers.Add(device.GetRenderJobCount(100));
    answers.Add(device.GetMinRenderNodesPerJob());
    answers.Add(device.CheckRenderTextureSize(64, 32));
    answers.Add(device.GetDefaultRTFormat());
    answers.Add(device.GetDefaultHDRRTFormat());
    answers.Add(device.IsValidState());
    answers.Add(device.HandleInvalidState());
    answers.Add(device.IsDisplayOutputReady());
    answers.Add(device.GetDeviceCacheKey());
    // A threaded client answers the present timing itself (1), so it is not compared.
    device.GetPresentTiming();
    answers.Add(device.CanAdvanceFrame());
    answers.Add(device.HasPendingRenderJobs());
    device.NotifyExecutingDevice(3);
    device.FlushJobVertexDeclarations();
    device.Flush();
    device.BeforeDrawCall();
    device.AfterDrawCall();
    device.NotifyMeshDraw(0, nullptr, nullptr, 0);
    device.ReservedDeviceHook();
    device.SynchronizeFrameStats();
    answers.Add(device.GetNativeGfxDevice());
    answers.Add(device.GetNativeTexturePointer(40));
    answers.Add(device.GetNativeIndexBufferPointer(indices));
    answers.Add(device.GetNativeComputeBufferPointer(computeBuffer));
    alignas(8) uint8_t pluginParameters[32] = {1, 2, 3};
    device.IssuePluginCustomBlit(nullptr, pluginParameters);
    device.IssuePluginCustomTextureUpdate(nullptr, pluginParameters);
    const TextureID madeTexture = device.CreateTextureID();
    device.FreeTextureID(madeTexture);
    const ComputeBufferID madeBuffer = device.CreateComputeBufferID();
    device.FreeComputeBufferID(madeBuffer);
    device.SetActiveContext(nullptr);
    void* external = device.CreateExternalBufferRef();
    device.UpdateExternalBufferRef(external, vertexBytes, 16);
    device.ReleaseExternalBufferRef(external);
    // The caller owns the buffer it is handed.
    delete device.CreateDynamicVBO();

    // Sheets and shaders.
    ShaderParameterSheet sheet;
    sheet.SetFloat(SequencePropertyName("_SequenceValue"), 2.0f);
    device.ApplyPropertiesToCurrentProgram(sheet);
    ShaderParameterSheet* shared = new ShaderParameterSheet();
    shared->SetFloat(SequencePropertyName("_SequenceValue"), 4.0f);
    device.ApplySharedPropertiesToCurrentProgram(*shared);
    const ShaderStagePrograms noPrograms;
    device.SetShadersMainThread(noPrograms, nullptr, nullptr);

    // Dynamic batching, transient geometry jobs and skinning.
    alignas(16) uint8_t meshStorage[96] = {};
    const MeshVertexDataInfo& mesh = *reinterpret_cast<const MeshVertexDataInfo*>(meshStorage);
    // A device without a transient buffer refuses the batch; the calls go on regardless, so that
    // every way of running makes the same calls.
    device.BeginDynamicBatching(1, 1, 12, declaration, 4, 6, 0);
    device.DynamicBatchMesh(world, mesh, 0, 0, nullptr, 0, 5, 0x80ff40c0u);
    device.BeginDynamicBatching(1, 1, 12, declaration, 4, 6, 0);
    DynamicBatchSprite sprites[2];
    sprites[0].m_WorldMatrix = &world;
    sprites[1].m_Flags = kBatchMirrorX;
    device.DynamicBatchSpriteRun(BatchSpriteShape(), sprites, 2);
    device.EndDynamicBatching(0);
    alignas(16) uint8_t chunkStorage[64] = {};
    device.ScheduleDynamicVBOGeometryJobs(nullptr, nullptr, nullptr, nullptr, 0, 0,
        reinterpret_cast<TransientGeometryChunk*>(chunkStorage));
    device.ReleaseSharedTextureData(nullptr);
    GPUSkinningInfo* skinning = device.CreateGPUSkinningInfo();
    const Matrix4x4f poses[2] = {world, world};
    device.UpdateSkinPoseBuffer(skinning, poses, 2);
    device.SkinOnGPU(VertexStreamSource{vertices, 28}, vertices, skinning, vertices, 4, 2, 0x83, true);
    device.DeleteGPUSkinningInfo(skinning);
    device.SkinOnGPUWithCompute(nullptr, nullptr, nullptr, nullptr, 0, 0, 0);

    // Compute programs.
    const uint8_t code[4] = {1, 2, 3, 4};
    ComputeProgramHandle compute = device.CreateComputeProgram(code, sizeof(code));
    device.SetComputeProgramName(compute, "kernel");
    ComputeShaderKernel kernel;
    ComputeShaderConstantBuffers kernelBuffers;
    ComputeShaderLooseValues looseValues;
    device.ResolveComputeProgramResources(compute, kernel, kernelBuffers, &looseValues, false);
    const uint32_t constantSizes[2] = {16, 32};
    ConstantBufferHandle constantBuffers[2] = {};
    device.CreateComputeConstantBuffers(2, constantSizes, constantBuffers);
    uint8_t cpuCopy[48] = {5, 6, 7};
    const uint32_t cpuOffsets[2] = {0, 16};
    const int32_t bindPoints[2] = {0, 1};
    device.UpdateComputeConstantBuffers(2, constantBuffers, 3, sizeof(cpuCopy), cpuCopy, constantSizes, cpuOffsets, bindPoints);
    ComputeValueParam valueParam;
    const float computeValue = 1.5f;
    device.SetComputeValueParam(compute, valueParam, sizeof(computeValue), &computeValue);
    ComputeKernelResources resources;
    resources.m_TextureCount = 1;
    resources.m_TextureIDs[0] = 40;
    device.UpdateComputeResources(resources);
    device.SetComputeProgram(compute);
    device.DispatchComputeProgram(compute, 1, 2, 3);
    device.DispatchComputeProgramIndirect(compute, computeBuffer, 4);
    device.DestroyComputeConstantBuffers(2, constantBuffers);
    device.DestroyComputeProgram(compute);

    // Surfaces made slot by slot, a render pass over one, the back buffer's surfaces.
    RenderSurface* colors[8] = {};
    RenderSurface* activeDepth = nullptr;
    device.GetActiveRenderColorSurface(0);
    device.GetActiveRenderDepthSurface();
    device.GetActiveRenderTargets(colors, &activeDepth);
    device.GetRenderSurfaceSize(true);
    RenderSurface* passColor = device.AllocRenderSurface(true);
    RenderSurface* copyColor = device.AllocRenderSurface(true);
    if (passColor != nullptr && copyColor != nullptr)
    {
        passColor->m_Width = passColor->m_Height = 16;
        device.CreateColorSurfacePlatform(passColor, 0);
        device.CopyRenderSurfaceDesc(copyColor, passColor);
        RenderSurface* passDepth = device.AllocRenderSurface(false);
        if (passDepth != nullptr)
        {
            passDepth->m_Width = passDepth->m_Height = 16;
            device.CreateDepthSurfacePlatform(passDepth, 0);
            RenderPassAttachment attachments[2];
            attachments[0].surface = passColor;
            attachments[1].surface = passDepth;
            RenderSubPass subPasses[2];
            subPasses[0].colorAttachments.push_back(0);
            subPasses[1].colorAttachments.push_back(0);
            device.GetNativeRenderBufferPtr(passColor);
            device.BeginRenderPass(16, 16, 1, attachments, 2, 1, subPasses, 2);
            device.NextSubPass();
            device.EndRenderPass();
            device.DestroyRenderSurfacePlatform(passDepth);
            device.DeallocRenderSurface(passDepth);
        }
        device.DestroyRenderSurfacePlatform(passColor);
    }
    device.DeallocRenderSurface(copyColor);
    device.DeallocRenderSurface(passColor);
    device.SetBackBufferColorDepthSurface(device.GetBackBufferColorSurface(), device.GetBackBufferDepthSurface());

    // Fences, recorded blocks, device ownership, displays, uploads and render jobs.
    device.WaitOnCPUFence(device.InsertCPUFence());
    device.GetNextCPUFence();
    const bool recording = device.BeginRecording();
    device.SetScissorRect(rect);
    GfxDisplayList* block = nullptr;
    if (device.EndRecording(&block, nullptr) && recording && block != nullptr)
        block->Release();
    device.AcquireThreadOwnership();
    device.ReleaseThreadOwnership();
    device.InitDisplayContext(1);
    device.SetActiveDisplay(0);
    device.ProcessAsyncUploads(2, 16, false);
    device.WaitForAsyncUpload(0, nullptr, 0, 16);
    GfxDeviceTransformContext savedState;
    device.SaveDeviceState(savedState);
    device.RestoreDeviceState(savedState);
    device.CopyContextDataFrom(device);
    device.ExecuteRenderJobs(0, nullptr, nullptr, nullptr, nullptr);
    device.BeginTransientGeometryFrame(1);
    device.FinishRendering();
    if (shared->Release())
        delete shared;

    // Displays, stereo and frame end.
    device.SetDisplayRenderingActive(true);
    device.ResetBackBufferState();
    device.SetStereoRenderingMode(1);
    device.IssueVRDeviceEvent(2, 3);
    device.DeleteBuffer(indices);
    device.DeleteBuffer(vertices);
    device.EndFrame();
    device.PresentFrame();
    device.BeginFrame();
    device.EndFrame();
    device.PresentFrameWithBlit(0);
    device.FinishRendering();
}

// What the command stream carries, where it is less than the call: the texture parameters command
// has no dimension, and the worker times the real device's statistics itself instead of calling
// its frame-stats slots.
std::string AsCommandsCarryThem(const std::string& calls)
{
    std::string out;
    size_t start = 0;
    while (start < calls.size())
    {
        const size_t end = calls.find('\n', start);
        std::string line = calls.substr(start, end - start);
        start = end == std::string::npos ? calls.size() : end + 1;
        if (line == "BeginFrameStats()" || line == "EndFrameStats()")
            continue;
        const std::string textureParams = "SetTextureParams(";
        if (line.compare(0, textureParams.size(), textureParams) == 0)
        {
            const size_t first = line.find(", ");
            const size_t second = line.find(", ", first + 2);
            line = line.substr(0, first) + ", _" + line.substr(second);
        }
        out += line + "\n";
    }
    return out;
}

struct SequenceRun
{
    std::vector<TracedGfxCall> calls;
    SequenceAnswers answers;
};

// The trace of the real device behind a client, kept past the client's end so that it also
// holds the real device's destruction.
GfxCallTrace* g_SequenceTrace = nullptr;

TracingGfxDevice* MakeSequenceRealDevice()
{
    return new TracingGfxDevice(kGfxRendererOpenGLCore, g_SequenceTrace);
}

SequenceRun RunDirect()
{
    GfxCallTrace trace;
    SequenceRun run;
    {
        TracingGfxDevice* device = new TracingGfxDevice(kGfxRendererOpenGLCore, &trace);
        device->SetAsThreadDevice();
        SetExecutingGfxDevice(device);
        SetGfxExecutionThreadId(CurrentThread::GetID());
        RunSlotSequence(*device, run.answers);
        SetExecutingGfxDevice(nullptr);
        SetThreadGfxDevice(nullptr);
        delete device;
    }
    run.calls = trace.GetCalls();
    return run;
}

SequenceRun RunThroughClient(uint32_t flags)
{
    GfxCallTrace trace;
    g_SequenceTrace = &trace;
    SequenceRun run;
    {
        ScopedTestClient client(flags, &MakeSequenceRealDevice);
        if (client.Get() == nullptr)
            return run;
        client->SetAsThreadDevice();
        client->FinishRendering();
        trace.Clear();
        RunSlotSequence(*client.Get(), run.answers);
        SetThreadGfxDevice(nullptr);
    }
    g_SequenceTrace = nullptr;
    run.calls = trace.GetCalls();
    return run;
}

// Slots whose calls a client keeps from the real device: it answers them from its mirrors, runs
// the device layer's own body for them on itself, or keeps its own records, ids and fences. On a
// device called directly their base bodies also make further calls of these slots.
const char* const kAnsweredOnTheClient[] = {
    // Mirrors of state, transforms, stereo, viewport, scissor and the bound targets.
    "InvalidateState", "SetActiveTier", "SetGlobalStencilRefBits", "GetSRGBWrite", "GetWireframe",
    "SetWorldMatrixAndType", "UpdateStereoViewProjection", "SetStereoMatrix", "GetStereoMatrix",
    "SetStereoViewport", "SetStereoEyeRects", "SetStereoHook", "SetStereoActiveEye", "SaveStereoConstants",
    "RestoreStereoConstants", "GetWorldViewMatrix", "GetWorldMatrix", "GetViewMatrix", "GetProjectionMatrix",
    "GetDeviceProjectionMatrix", "GetGPUProjectionMatrix", "GetViewport", "GetViewportForReadback",
    "IsScissorEnabled", "GetScissorRect", "IsShaderActive", "GetGlobalDepthBias", "HasActiveRandomWriteTarget",
    "GetActiveRenderColorSurfaceCount", "GetActiveRenderColorSurface", "GetActiveRenderDepthSurface",
    "GetActiveRenderTargets", "GetCurrentTargetWidth", "GetCurrentTargetHeight", "IsRenderingToBackBuffer",
    "GetRenderSurfaceSize",
    // Device-layer bodies the client runs on itself, and its own records.
    "EndAsyncJobFrame", "GetNativeVertexBufferPointer", "CreateRenderColorSurface", "CreateRenderDepthSurface",
    "DestroyRenderSurface", "ResetActiveTargetsContentState", "ResetSurfaceContentState", "CreateDynamicVBO",
    "BeginPluginEvent", "EndPluginEvent", "HandleInvalidState", "CanAdvanceFrame", "HasPendingRenderJobs",
    "FlushJobVertexDeclarations", "BeforeDrawCall", "AfterDrawCall", "NotifyMeshDraw", "ReservedDeviceHook",
    "CreateTextureID", "FreeTextureID", "CreateComputeBufferID", "FreeComputeBufferID", "CreateExternalBufferRef",
    "UpdateExternalBufferRef", "ReleaseExternalBufferRef", "DeleteGPUSkinningInfo", "SkinOnGPUWithCompute",
    "SetComputeValueParam", "InitDisplayContext", "SaveDeviceState", "RestoreDeviceState", "CopyContextDataFrom",
    "ExecuteRenderJobs",
    // Fences, recordings, ownership and geometry-job handles are the client's own: the real
    // device syncs a job's entry by its index without its own handle list.
    "InsertCPUFence", "WaitOnCPUFence", "GetNextCPUFence", "BeginRecording", "EndRecording",
    "AcquireThreadOwnership", "ReleaseThreadOwnership", "SyncGeometryJob",
    // A client hands the shaders on in the threadable form; a device called directly refuses this one.
    "SetShadersMainThread",
};

// Slots a client calls on the real device for itself: to fill its mirrors (the cache key, the GPU
// projection, the back buffer's surfaces, a program's declaration), to check the device before it
// records, to hand shaders on in the threadable form, and the targets of each sub-pass a render
// pass emulated on the real device binds.
const char* const kAskedByTheClient[] = {
    "GetDeviceCacheKey", "GetGPUProjectionMatrix", "GetBackBufferColorSurface", "GetBackBufferDepthSurface",
    "GetVertexDeclaration", "IsValidState", "SetShadersThreadable", "SetRenderTargets",
};

// What differs between the two clients by design: the threaded one answers the present timing and
// the statistics copy itself, hands the real device to the main thread and back for the calls
// that take it there, and learns the back buffer's surfaces from the worker.
const char* const kThreadedClientDifferences[] = {
    "GetPresentTiming", "SynchronizeFrameStats", "AcquireThreadOwnership", "ReleaseThreadOwnership",
    "GetBackBufferColorSurface", "GetBackBufferDepthSurface",
};

template<size_t N>
bool IsListed(const char* const (&list)[N], const char* name)
{
    for (const char* listed : list)
        if (std::strcmp(listed, name) == 0)
            return true;
    return false;
}

// The lines of `text` in sorted order: for calls whose order is not fixed.
std::string SortedLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size())
    {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

std::string CallLine(const TracedGfxCall& call)
{
    return std::string(call.name) + "(" + call.arguments + ")";
}

// Every call as a sorted list of lines, but for the slots `keep` refuses.
template<class Keep>
std::string SortedCalls(const std::vector<TracedGfxCall>& calls, Keep keep)
{
    std::string lines;
    for (const TracedGfxCall& call : calls)
        if (keep(call))
            lines += CallLine(call) + "\n";
    return SortedLines(AsCommandsCarryThem(lines));
}

// The calls as the command stream carries them (AsCommandsCarryThem), one a line.
template<class Keep>
std::string CallsInOrder(const std::vector<TracedGfxCall>& calls, Keep keep)
{
    std::string out;
    for (const TracedGfxCall& call : calls)
        if (keep(call))
            out += CallLine(call) + "\n";
    return AsCommandsCarryThem(out);
}

TEST(ClientSequenceConcurrency, EverySlotGivesTheSameCallsAndAnswersDirectUnthreadedAndThreaded)
{
    const SequenceRun direct = RunDirect();
    const SequenceRun unthreaded = RunThroughClient(0);
    const SequenceRun threaded = RunThroughClient(kRecordingGfxDeviceThreadedFlag);
    ASSERT_FALSE(direct.calls.empty());
    EXPECT_EQ(unthreaded.answers.bytes, direct.answers.bytes);
    EXPECT_EQ(threaded.answers.bytes, direct.answers.bytes);

    // Every call of the direct run reaches the real device through either client, and nothing
    // else does, but for the slots a client answers itself or asks for itself.
    auto comparedWithDirect = [](const TracedGfxCall& call) {
        return !IsListed(kAnsweredOnTheClient, call.name) && !IsListed(kAskedByTheClient, call.name);
    };
    auto comparedWithDirectThreaded = [&](const TracedGfxCall& call) {
        return comparedWithDirect(call) && !IsListed(kThreadedClientDifferences, call.name);
    };
    EXPECT_EQ(SortedCalls(unthreaded.calls, comparedWithDirect), SortedCalls(direct.calls, comparedWithDirect))
        << "unthreaded client";
    EXPECT_EQ(SortedCalls(threaded.calls, comparedWithDirectThreaded), SortedCalls(direct.calls, comparedWithDirectThreaded))
        << "threaded client";

    // Both clients make the same calls, every one of them: the slots that reach the real device
    // through commands in the same order, those the client asks on its own thread in any order.
    auto comparedBetweenClients = [](const TracedGfxCall& call) { return !IsListed(kThreadedClientDifferences, call.name); };
    EXPECT_EQ(SortedCalls(threaded.calls, comparedBetweenClients), SortedCalls(unthreaded.calls, comparedBetweenClients));
    std::vector<std::string> replayedSlots;
    std::vector<std::string> askedSlots;
    for (const TracedGfxCall& call : threaded.calls)
        (call.onMainThread ? askedSlots : replayedSlots).push_back(call.name);
    auto replayedOnly = [&](const TracedGfxCall& call) {
        const bool replayed = std::find(replayedSlots.begin(), replayedSlots.end(), call.name) != replayedSlots.end();
        const bool asked = std::find(askedSlots.begin(), askedSlots.end(), call.name) != askedSlots.end();
        return replayed && !asked && comparedBetweenClients(call);
    };
    EXPECT_EQ(CallsInOrder(threaded.calls, replayedOnly), CallsInOrder(unthreaded.calls, replayedOnly));
}
} // namespace

// One scripted frame that goes through the device interface slot by slot, with resources made,
// used and freed inside it, run three ways: on the tracing device directly, through a client
// without a worker (flags 0) and through a threaded client (flags 4). What reaches the real device
// through commands, and every answer the caller waits for, must be the same all three ways.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/DrawBuffersRange.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/GpuProgramValueStream.h"
#include "Runtime/GfxDevice/RenderPassSetup.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/VertexChannelLayout.h"
#include "Runtime/GfxDevice/VertexStreamSource.h"
#include "Runtime/GfxDevice/threaded/ClientOperationTable.h"
#include "Runtime/GfxDevice/threaded/GfxCommandId.h"
#include "Runtime/GfxDevice/threaded/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/threaded/Tests/ClientTestDevices.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

namespace
{
// What the caller got back from the operations that answer: appended in script order.
struct SequenceAnswers
{
    // The values lie end to end without type or length, so two runs compare equal only if they add
    // the same types in the same order.
    std::vector<uint8_t> bytes;

    template<class T>
    void Add(const T& value)
    {
        // Copies the object's own bytes, so T has to be trivially copyable. The reference keeps
        // arrays whole: a uint32_t[4] adds 16 bytes, not a pointer.
        const auto* first = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), first, first + sizeof(T));
    }
    void AddBytes(const void* data, size_t size)
    {
        const auto* first = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), first, first + size);
    }
};

// Fills the matrix with sixteen consecutive values, so seed 2 gives 2 to 17 in storage order. No
// two elements are equal, and two seeds differ at each position, so a transposed or mixed-up
// matrix shows in the comparison.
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
    device.SetGlobalStencilRefBits(1);
    device.SetSRGBWrite(true);
    // Read right after the setter: a client has to answer with the new value even if its worker
    // has not yet replayed the command.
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
    // The matrix read back is not added to the answers, so this runs the call without comparing
    // its result.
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
    // The matrix is both input and output: it goes in with the values 4 to 19, and whatever the
    // call leaves in it is recorded.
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
    // Asked after DisableScissor, so this checks the flag while the next line checks the rectangle
    // that was set before it.
    answers.Add(device.IsScissorEnabled());
    answers.Add(device.GetScissorRect());

    // Textures, samplers and programs.
    const GfxTextureBinding textures[2] = {{0, 0, 11}, {1, -1, 12}};
    device.SetTextures(0, 2, textures);
    const uint32_t samplers[2] = {5, 6};
    device.SetSamplers(0, 1, reinterpret_cast<const GfxSamplerBinding*>(samplers));
    // The initialiser zeroes the 36 bytes after the first four, so the settings are the same in
    // each run.
    alignas(8) uint8_t samplerSettings[40] = {1, 2, 3, 4};
    device.SetTextureParams(11, 2, *reinterpret_cast<const GfxTextureSamplerSettings*>(samplerSettings));
    answers.Add(device.IsShaderActive(0));
    int subProgram = 0;
    // The pointer leads to a local int and not to a ShaderSubProgram, so this works only with a
    // device that treats it as an opaque handle.
    device.DestroySubProgram(reinterpret_cast<ShaderSubProgram*>(&subProgram));
    device.DestroyGpuProgram(nullptr);
    const float constants[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    device.UpdateConstantBuffer(0, sizeof(constants), constants);
    // Off the execution thread a program is made on the worker.
    GpuProgram* program = reinterpret_cast<GpuProgram*>(1);
    const char source[] = "program";
    // The lambda captures by reference, so device, source and program must outlive the thread. The
    // size passed is 8, the seven letters and the terminating zero. Since program starts as the
    // address 1, a run in which the call's result never arrived would differ from the others.
    std::thread other([&] {
        alignas(16) unsigned char recordStorage[256] = {};
        program = device.CreateGpuProgram(1, source, sizeof(source), *reinterpret_cast<GpuProgramCreationRecord*>(recordStorage));
    });
    // Joining before program is read makes the other thread's write visible here and keeps the
    // rest of the script in a fixed order.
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
    // The index buffer was created without data and gets its first content here; the 64-byte
    // source is longer than the buffer's 12 bytes.
    device.UpdateBuffer(indices, vertexBytes, 0);
    // A null result skips only the fill, and the write is still ended below. The memset covers
    // exactly the 16 bytes asked for, the same number that EndBufferWrite is given.
    if (void* write = device.BeginBufferWrite(vertices, 8, 16))
        std::memset(write, 0x5A, 16);
    device.EndBufferWrite(vertices, 16);
    VertexChannelLayout layout{};
    layout.channels[0].dimension = 3;
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
    const VertexStreamSource streams[1] = {{vertices, 16}};
    DrawBuffersRange range;
    range.m_IndexCount = 6;
    range.m_VertexCount = 4;
    device.DrawBuffers(indices, streams, 1, &range, 1, declaration, 1);
    device.DrawBuffersIndirect(indices, streams, 1, 0, 9, 16, declaration, 1);
    device.ScheduleGeometryJobs(nullptr, nullptr, 0);
    // The handle is whatever this device hands out, and it appears in the trace as an argument.
    // AsCommandsCarryThem cuts it down to its low 24 bits before the threaded run is compared.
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
    // The back buffer is bound before the two surfaces are destroyed, so neither of them is still
    // a bound target when it goes.
    RenderTargetSetup backBuffer;
    backBuffer.color[0] = device.GetBackBufferColorSurface();
    backBuffer.depth = device.GetBackBufferDepthSurface();
    backBuffer.colorCount = 1;
    device.SetRenderTargets(backBuffer);
    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(depthSurface);
    // Records whether the destroy call cleared the caller's pointer. The address itself would be
    // of no use, since each run makes its own surface.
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
    // The three overloads differ in their number of arguments, 2, 6 and 12, and each of them is
    // called once.
    device.CopyTexture(31, 32);
    device.CopyTexture(31, 0, 0, 32, 1, 0);
    device.CopyTexture(31, 0, 0, 0, 0, 2, 2, 32, 0, 0, 1, 1);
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
    // The array is recorded on the next line, so a threaded client must have the worker's pixels
    // in it before this call returns.
    answers.Add(device.ReadbackImage(0, 0, 2, 1, reinterpret_cast<uint8_t*>(readback), 4));
    answers.Add(readback);
    device.ResetFrameStats();
    device.BeginFrameStats();
    device.EndFrameStats();
    device.SaveFrameStats();
    device.RestoreFrameStats();
    // The two values differ, so a getter that swapped bias and slope would change the answers.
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
    // Starts with nines, which differ from the 1 to 4 uploaded above, so a read that left the
    // array untouched can be told from one that returned the data.
    uint32_t computeRead[4] = {9, 9, 9, 9};
    device.GetComputeBufferData(computeBuffer, computeRead, sizeof(computeRead), 0);
    answers.Add(computeRead);
    device.SetComputeBufferCounterValue(computeBuffer, 3);
    device.CopyComputeBufferCount(computeBuffer, computeBuffer, 4);
    device.SetRandomWriteTargetTexture(0, 40);
    device.SetRandomWriteTargetBuffer(1, computeBuffer);
    // Must come after the two targets are set and before they are cleared, or there would be no
    // active target to report.
    answers.Add(device.HasActiveRandomWriteTarget());
    device.ClearRandomWriteTargets();
    device.DrawNullGeometry(0, 3, 1);
    device.DrawNullGeometryIndirect(0, computeBuffer, 0);
    device.DrawNullGeometryIndexed(0, indices, 6, 1, 0);
    device.DrawNullGeometryIndexedIndirect(0, indices, computeBuffer, 0);

    // Displays, stereo and frame end.
    device.SetDisplayRenderingActive(true);
    device.ResetBackBufferState();
    device.SetStereoRenderingMode(1);
    device.IssueVRDeviceEvent(2, 3);
    // The buffers are deleted only now because the indexed procedural draws above still use the
    // index buffer.
    device.DeleteBuffer(indices);
    device.DeleteBuffer(vertices);
    device.EndFrame();
    device.PresentFrame();
    // Has to stay last. It waits until the worker has replayed everything queued, so the locals
    // whose addresses were passed on are still alive and the caller can read a complete trace.
    device.FinishRendering();
}

// The calls that reach the real device through commands in every way of running: the slots the
// client records and replays as themselves. Queries the client asks the real device directly
// come from another thread than the replay, so their place among the others is not fixed.
std::string ReplayedCalls(const GfxCallTrace& trace)
{
    std::string out;
    for (const TracedGfxCall& call : trace.GetCalls())
    {
        // The slot is used as an index into kClientOperations, so a call outside the table is left
        // out before the lookup.
        if (call.slot < 0 || call.slot >= kClientOperationCount)
            continue;
        const ClientOperation& row = kClientOperations[call.slot];
        // A slot counts when it has a command and is recorded in one of these three modes. The
        // trace of the direct run goes through the same filter, although nothing was recorded
        // there, so both sides lose the same slots.
        const bool replayed = row.command != 0 && (row.recordsWhen == ClientRecordsWhen::Serialize
                                                      || row.recordsWhen == ClientRecordsWhen::Threaded
                                                      || row.recordsWhen == ClientRecordsWhen::Either);
        // One call becomes one line, such as SetActiveTier(1). AsCommandsCarryThem relies on this
        // form: it splits at line ends and matches the name with its opening bracket.
        if (replayed)
            out += std::string(call.name) + "(" + call.arguments + ")\n";
    }
    return out;
}

// What the command stream carries, where it is less than the call: the texture parameters command
// has no dimension, the geometry-job command only the entry index (the handle's low 24 bits), and
// the worker times the real device's statistics itself instead of calling its frame-stats slots.
std::string AsCommandsCarryThem(const std::string& calls)
{
    std::string out;
    size_t start = 0;
    while (start < calls.size())
    {
        // For a last line without a line end, find returns npos; substr then takes the rest of the
        // text, and start moves to the end, which stops the loop.
        const size_t end = calls.find('\n', start);
        std::string line = calls.substr(start, end - start);
        start = end == std::string::npos ? calls.size() : end + 1;
        // Compares the whole line, so only calls without arguments are dropped and ResetFrameStats
        // and its like stay in.
        if (line == "BeginFrameStats()" || line == "EndFrameStats()")
            continue;
        const std::string textureParams = "SetTextureParams(";
        const std::string geometryJob = "SyncGeometryJob(";
        if (line.compare(0, textureParams.size(), textureParams) == 0)
        {
            // Replaces the second argument with an underscore: a line starting with
            // SetTextureParams(11, 2, becomes one starting with SetTextureParams(11, _, and the
            // rest is kept. The line needs two separators; with fewer, second would be npos and
            // substr would throw.
            const size_t first = line.find(", ");
            const size_t second = line.find(", ", first + 2);
            line = line.substr(0, first) + ", _" + line.substr(second);
        }
        else if (line.compare(0, geometryJob.size(), geometryJob) == 0)
        {
            // stoul reads the digits after the bracket and stops at the closing one. A handle of
            // 16777218, which is 0x1000002, is masked to 2 and gives SyncGeometryJob(2).
            const unsigned long handle = std::stoul(line.substr(geometryJob.size()));
            line = geometryJob + std::to_string(handle & 0xFFFFFFul) + ")";
        }
        out += line + "\n";
    }
    return out;
}

// Outcome of one way of running the script. Both members stay empty when no client could be made.
struct SequenceRun
{
    std::string calls;
    SequenceAnswers answers;
};

// Gives the reference that both client runs are measured against. The calling thread acts as the
// execution thread and the tracing device as both the thread's device and the executing one, so
// calls reach it with no client in between.
SequenceRun RunDirect()
{
    TracingGfxDevice device(kGfxRendererOpenGLCore);
    device.SetAsThreadDevice();
    SetExecutingGfxDevice(&device);
    SetGfxExecutionThreadId(CurrentThread::GetID());
    SequenceRun run;
    RunSlotSequence(device, run.answers);
    run.calls = ReplayedCalls(device.GetTrace());
    // Both registrations are cleared before the return, because they point at a local device that
    // is destroyed there.
    SetExecutingGfxDevice(nullptr);
    SetThreadGfxDevice(nullptr);
    return run;
}

// Runs the script on a client and takes the calls from the real device behind it, while the
// answers come from the client itself.
SequenceRun RunThroughClient(uint32_t flags)
{
    ScopedTestClient client(flags);
    SequenceRun run;
    // The empty run makes the comparison fail, since the direct calls are known not to be empty.
    if (client.Get() == nullptr)
        return run;
    client->SetAsThreadDevice();
    // Waits for what client creation queued before the trace is cleared. Otherwise a worker could
    // still add those calls after the Clear, or write to the trace during it.
    client->FinishRendering();
    client.GetReal().GetTrace().Clear();
    RunSlotSequence(*client.Get(), run.answers);
    // Can be read without a lock because the script ended with FinishRendering, so the worker has
    // no more calls of this frame to add.
    run.calls = ReplayedCalls(client.GetReal().GetTrace());
    // Unregisters the client while it still exists; ScopedTestClient destroys it when this
    // function returns.
    SetThreadGfxDevice(nullptr);
    return run;
}

TEST(ClientSequenceConcurrency, EverySlotGivesTheSameCallsAndAnswersDirectUnthreadedAndThreaded)
{
    const SequenceRun direct = RunDirect();
    // Without this check, a filter that dropped every call would let empty texts compare as equal.
    ASSERT_FALSE(direct.calls.empty());
    for (const uint32_t flags : {0u, uint32_t(kRecordingGfxDeviceThreadedFlag)})
    {
        SCOPED_TRACE(flags == 0 ? "unthreaded client" : "threaded client");
        const SequenceRun client = RunThroughClient(flags);
        // An unthreaded client forwards calls with all their arguments, so the texts must match
        // exactly. For the threaded one both sides are reduced, because the direct calls also hold
        // the details that commands do not carry.
        if (flags == 0)
            EXPECT_EQ(client.calls, direct.calls);
        else
            EXPECT_EQ(AsCommandsCarryThem(client.calls), AsCommandsCarryThem(direct.calls));
        // Answers are compared unreduced in both modes. One that is missing or has another size
        // shifts all the bytes after it, so the first difference marks the place to look.
        EXPECT_EQ(client.answers.bytes, direct.answers.bytes);
    }
}
} // namespace

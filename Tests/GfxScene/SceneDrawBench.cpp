// Scene "drawbench", for timing rather than for its picture: 20,000 draws a frame ("Test/Unlit", a
// small quad moved by its world matrix) over 20 frames into the back buffer, each frame begun,
// ended and presented. It logs the main thread's milliseconds per frame (FinishRendering left out)
// and how often the main thread blocked on a full command queue during the frames. The frame and
// the reference are both the back buffer read back after the last frame; they are not compared.
#include <chrono>
#include <vector>

#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/Geometry/VertexChannelLayout.h"
#include "Runtime/GfxDevice/Geometry/VertexStreamSource.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLSLTestVariants.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Runtime/GfxDevice/threaded/Worker/GfxWaitTime.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
// Measures what it costs the calling thread to submit many small draws that differ only in their
// world matrix. Run creates the program, buffers and layout before the clock starts, then repeats
// an identical frame, adding up the time from BeginFrame to the return of PresentFrame. The
// objects live in s_Bench until Finish releases them. ReadResult and DrawReference read the same
// window framebuffer after Run and draw nothing themselves.
constexpr int32_t kBenchDrawsPerFrame = 20000;
constexpr int32_t kBenchFrames = 20;

// Holds just what Finish must release; the layout, sheet and ranges are locals of Run.
struct DrawBenchScene
{
    GpuProgram* program = nullptr;
    GpuProgramCreationRecord* record = nullptr;
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
} s_Bench;

bool Run(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    const GLSLTestVariant variant = GetGLSLTestVariant("Test/Unlit", context.level);
    s_Bench.program = MakeSceneProgram(device, variant.name, variant.text, s_Bench.record);
    const GpuProgramParameters* parameters = s_Bench.record->m_CreatedParameters;
    if (s_Bench.program == nullptr || !s_Bench.program->IsSupported() || parameters == nullptr)
    {
        context.Log("drawbench: Test/Unlit did not build\n");
        return false;
    }
    // A quad 0.04 wide around the origin, so the translation in the world matrix is also its
    // centre on screen.
    const float positions[12] = {-0.02f, -0.02f, 0.5f, -0.02f, 0.02f, 0.5f, 0.02f, 0.02f, 0.5f, 0.02f, -0.02f, 0.5f};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    GfxBufferDesc vertexDesc;
    vertexDesc.m_Size = sizeof(positions);
    vertexDesc.m_Target = 1;
    vertexDesc.m_Stride = 12;
    s_Bench.vertices = device.CreateBuffer(vertexDesc, positions, 0);
    GfxBufferDesc indexDesc;
    indexDesc.m_Size = sizeof(indices);
    indexDesc.m_Target = 2;
    indexDesc.m_Stride = 2;
    s_Bench.indices = device.CreateBuffer(indexDesc, indices, 0);
    VertexChannelLayout layout;
    layout.channels[0] = {0, 0, 0, 3};
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
    if (s_Bench.vertices == nullptr || s_Bench.indices == nullptr || declaration == nullptr)
        return false;

    SetSceneClipSpaceDrawing(device);
    int32_t colorName = -1;
    InternPropertyName(colorName, "_Color");
    ShaderParameterSheet sheet;
    sheet.SetVector(colorName, Vector4f(1, 0.5f, 0.25f, 1));
    VertexStreamSource stream;
    stream.m_Buffer = s_Bench.vertices;
    stream.m_Stride = 12;
    // Topology and first index byte keep their defaults. One range serves all draws, as the
    // geometry never changes.
    DrawBuffersRange range;
    range.m_IndexCount = 6;
    range.m_VertexCount = 4;
    RenderTargetSetup window;
    window.color[0] = device.GetBackBufferColorSurface();
    window.depth = device.GetBackBufferDepthSurface();
    window.colorCount = 1;

    // A running count, so only the difference across the frames is meaningful.
    const uint64_t waitsBefore = GetClientWaitCount();
    double mainThreadSeconds = 0.0;
    for (int32_t frame = 0; frame < kBenchFrames; ++frame)
    {
        const auto start = std::chrono::steady_clock::now();
        device.BeginFrame();
        device.SetRenderTargets(window);
        device.SetViewport(RectInt {0, 0, context.width, context.height});
        device.Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        // Bound once a frame, outside the inner loop, which keeps program and parameter binding
        // out of the per-draw cost.
        BindScenePass(device, s_Bench.program, parameters, sheet);
        for (int32_t draw = 0; draw < kBenchDrawsPerFrame; ++draw)
        {
            Matrix4x4f world;
            world.SetIdentity();
            // The column, 0 to 99, spread from -0.95 to 0.95; dividing by 99 rather than 100 puts
            // the last column exactly on the far edge. Successive draws always differ in column,
            // so the matrix changes with each draw.
            world.Get(0, 3) = -0.95f + 1.9f * float(draw % 100) / 99.0f;
            // The row moves on every 100 draws: draw 250 is column 50, row 2, at about x 0.01, y
            // -0.91. The grid has 10,000 places, so 20,000 draws cover it twice, and draw 10,000
            // lands on draw 0 again.
            world.Get(1, 3) = -0.95f + 1.9f * float((draw / 100) % 100) / 99.0f;
            device.SetWorldMatrix(world);
            // The last argument has only bit 0 set, for the single channel in the layout.
            device.DrawBuffers(s_Bench.indices, &stream, 1, &range, 1, declaration, 1);
        }
        device.EndFrame();
        device.PresentFrame();
        mainThreadSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Taken before FinishRendering, so that a wait in that call is not added to those of the
    // frames.
    const uint64_t waits = GetClientWaitCount() - waitsBefore;
    device.FinishRendering();
    // The total in seconds times 1000, over 20 frames: 0.5 s in all would print as 25.000 ms. It
    // is a mean, so one slow frame does not show by itself.
    context.Log("drawbench: main thread %.3f ms per frame, %llu blocking waits in %d frames\n",
        1000.0 * mainThreadSeconds / kBenchFrames, (unsigned long long)waits, kBenchFrames);
    return true;
}

bool ReadResult(GfxSceneContext& context, ComparedImage& image)
{
    return ReadFramebufferImage(*context.gl, 0, context.width, context.height, image);
}

bool DrawReference(GfxSceneContext& context, ComparedImage& image)
{
    return ReadFramebufferImage(*context.gl, 0, context.width, context.height, image);
}

void Finish(GfxSceneContext& context)
{
    ReleaseSceneObjects(*context.device, s_Bench.vertices, s_Bench.indices, s_Bench.program, s_Bench.record);
    // Clears the released pointers, so none of them is left for a later Run or Finish to find.
    s_Bench = DrawBenchScene();
}
} // namespace

extern const GfxScene kSceneDrawBench;
const GfxScene kSceneDrawBench = {"drawbench", "20,000 draws a frame over 20 frames, timed on the main thread", &Run,
    &ReadResult, &DrawReference, &Finish};

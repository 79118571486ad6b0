// Scene "clear-triangle" (Vulkan): the back buffer cleared to (0.2, 0.4, 0.6, 1), which reads 51,
// 102, 153, 255, and one triangle of a flat colour (255, 204, 51, 255) drawn over its middle with
// no vertex buffer (the vertex stage places the corners by the vertex index), through a program
// blob of the same SPIR-V the harness's own Vulkan path draws the reference with. Every frame is
// drawn anew, so the scene runs for any number of frames and across swap-chain rebuilds.
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/ProgramBlobWriter.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneVulkanReference.h"
#include "Tests/GfxScene/Shaders/ClearTriangle.frag.h"
#include "Tests/GfxScene/Shaders/ClearTriangle.vert.h"

namespace
{
constexpr float kClear[4] = {0.2f, 0.4f, 0.6f, 1.0f};
constexpr uint32_t kClearAll = 7;
constexpr int32_t kTopologyTriangles = 0;
// Depth compare "always" without writes: the triangle lies at depth 0 whatever the device's depth
// convention.
constexpr int32_t kCompareAlways = 8;

struct ClearTriangleScene
{
    GpuProgram* program = nullptr;
    GpuProgramCreationRecord* record = nullptr;
} s_Scene;

bool Run(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    if (s_Scene.program == nullptr)
    {
        ProgramBlobStages stages;
        stages[0].assign(std::begin(kClearTriangle_vert), std::end(kClearTriangle_vert));
        stages[1].assign(std::begin(kClearTriangle_frag), std::end(kClearTriangle_frag));
        const std::vector<uint8_t> blob = WriteProgramBlob(0, stages);
        s_Scene.record = new GpuProgramCreationRecord();
        s_Scene.record->m_ShaderName = "Test/ClearTriangle";
        // The tables are empty (no values, no textures); readied as the shader loader readies them.
        s_Scene.record->m_Parameters.MakeReady();
        s_Scene.program = device.CreateGpuProgram(kGpuProgramTypeVulkan, blob.data(), blob.size(), *s_Scene.record);
        if (s_Scene.program == nullptr || !s_Scene.program->IsSupported())
        {
            context.Log("clear-triangle: the device made no program of the triangle's SPIR-V\n");
            return false;
        }
    }
    BeginSceneBackBufferFrame(context, device);
    device.Clear(kClearAll, ColorRGBAf(kClear[0], kClear[1], kClear[2], kClear[3]), 1.0f, 0);
    SetSceneClipSpaceDrawing(device);
    GfxDepthState depth;
    depth.depthWrite = false;
    depth.depthFunction = kCompareAlways;
    device.SetDepthState(device.CreateDepthState(depth));
    device.SetBlendState(device.CreateBlendState(GfxBlendState()));
    ShaderParameterSheet sheet;
    BindScenePass(device, s_Scene.program, &s_Scene.record->m_Parameters, sheet);
    device.DrawNullGeometry(kTopologyTriangles, 3, 1);
    device.EndFrame();
    return true;
}

bool DrawVulkanReference(GfxSceneContext& context, ComparedImage& image)
{
    return DrawSceneStages(context, kClear, kClearTriangle_vert, kClearTriangle_frag, 3, "clear-triangle", image);
}

void Finish(GfxSceneContext& context)
{
    if (s_Scene.program != nullptr)
        context.device->DestroyGpuProgram(s_Scene.program);
    delete s_Scene.record;
    s_Scene = ClearTriangleScene();
}
} // namespace

extern const GfxScene kSceneClearTriangle;
const GfxScene kSceneClearTriangle = {"clear-triangle", "the back buffer cleared and one triangle drawn from the vertex index",
    &Run, nullptr, nullptr, &Finish, &DrawVulkanReference, true, true};

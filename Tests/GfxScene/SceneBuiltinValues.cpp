// Scene "builtin-values" (GL core and Vulkan): the built-in time values written for a time of 10 s, a
// deltaTime of 0.001 and a smoothDeltaTime of 0.5 into the device's own store, and a colour in the
// global shader sheet; a triangle over the whole back buffer is drawn with a fixture program whose
// colour is (_Time.x, _Color.g, _Color.b, _Color.a), both found by the parameter lookup (the
// built-in store and the global sheet; the pass's own sheet is empty). The store's "_Time" and
// "quelt_DeltaTime" are logged. The reference draws the same triangle with the same GLSL through
// raw GL, its uniforms set to the values the time formulas give. On Vulkan the same program in
// SPIR-V (a block of "_Time" and "_Color" in set 2) draws into the back buffer, and the harness's
// own Vulkan path draws the reference with a fragment stage of the expected colour.
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/Programs/ShaderStagePrograms.h"
#include "Runtime/GfxDevice/Interface/ThreadCapableGfxDevice.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Shaders/BuiltinTimeParams.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneVulkanPrograms.h"
#include "Tests/GfxScene/GfxSceneVulkanReference.h"
#include "Tests/GfxScene/Shaders/BuiltinValues.vert.h"
#include "Tests/GfxScene/Shaders/BuiltinValuesReference.frag.h"

namespace
{
// One triangle past every edge of the target, its corners from the vertex index.
const char* kBuiltinValuesProgram = R"(#ifdef VERTEX
#version 330
void main()
{
    vec2 corners[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
    gl_Position = vec4(corners[gl_VertexID % 3], 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
#version 330
uniform vec4 _Time;
uniform vec4 _Color;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(_Time.x, _Color.y, _Color.z, _Color.w);
}
#endif
)";

constexpr float kSceneTime = 10.0f;
constexpr float kSceneDeltaTime = 0.001f;
constexpr float kSceneSmoothDeltaTime = 0.5f;
// Green, blue and alpha land exactly on 8-bit values: 102, 153, 255.
constexpr float kGlobalColor[4] = {0.0f, 0.4f, 0.6f, 1.0f};
// The frame's clear colour, on the device and both references.
constexpr float kBuiltinValuesBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr int32_t kCompareAlways = 8;

struct BuiltinValuesScene
{
    GpuProgram* program = nullptr;
    GpuProgramCreationRecord* record = nullptr;
    std::vector<uint8_t> frame;
} s_Scene;

int32_t SceneName(const char* text)
{
    int32_t id = -1;
    InternPropertyName(id, text);
    return id;
}

// As BindScenePass, with the global sheet in the lookup.
void BindWithGlobalSheet(GfxDevice& device, const GpuProgramParameters& parameters, const ShaderParameterSheet& local,
    const ShaderParameterSheet& global)
{
    ShaderStagePrograms stages;
    stages.programs[1] = s_Scene.program;
    stages.parameters[1] = &parameters;
    ThreadCapableGfxDevice* direct = dynamic_cast<ThreadCapableGfxDevice*>(&device);
    if (direct == nullptr)
    {
        device.SetShadersMainThread(stages, &local, &global);
        return;
    }
    dynamic_array<uint8_t> values(kMemTempAlloc);
    WriteValues(parameters, &local, &global, values, 0, nullptr, nullptr, &device.GetBuiltinParamValues());
    PreparedShaderValues prepared;
    prepared.values[1] = values.empty() ? nullptr : values.data();
    prepared.sizes[1] = uint32_t(values.size());
    direct->SetShadersThreadable(stages, prepared);
}

void LogVector(const GfxSceneContext& context, const char* name, const Vector4f& value)
{
    context.Log("builtin-values: %s %.6g %.6g %.6g %.6g\n", name, value.x, value.y, value.z, value.w);
}

bool Run(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("builtin-values: the fixture program is desktop GLSL; run it on glcore\n");
        return false;
    }
    const GpuProgramParameters* parameters = nullptr;
    if (vulkan)
    {
        s_Scene.program = MakeVulkanBuiltinValuesProgram(device, s_Scene.record);
        parameters = s_Scene.record != nullptr ? &s_Scene.record->m_Parameters : nullptr;
    }
    else
    {
        s_Scene.program = MakeSceneProgram(device, "Test/BuiltinValues", kBuiltinValuesProgram, s_Scene.record);
        parameters = s_Scene.record != nullptr ? s_Scene.record->m_CreatedParameters : nullptr;
    }
    if (s_Scene.program == nullptr || !s_Scene.program->IsSupported() || parameters == nullptr)
    {
        context.Log("builtin-values: the fixture program did not build\n");
        return false;
    }

    BuiltinShaderParamValues& store = device.GetBuiltinParamValues();
    WriteBuiltinTimeParams(store, kSceneTime, kSceneDeltaTime, kSceneSmoothDeltaTime);
    LogVector(context, "_Time", store.GetVectorParam(GetBuiltinPropertyIndex(SceneName("_Time"))));
    LogVector(context, "quelt_DeltaTime", store.GetVectorParam(GetBuiltinPropertyIndex(SceneName("quelt_DeltaTime"))));

    ShaderParameterSheet& global = GetGlobalShaderState().GetGlobalSheet();
    global.SetVector(SceneName("_Color"), Vector4f(kGlobalColor[0], kGlobalColor[1], kGlobalColor[2], kGlobalColor[3]));
    const ShaderParameterSheet local;

    BeginSceneBackBufferFrame(context, device);
    device.Clear(7, ColorRGBAf(kBuiltinValuesBlack[0], kBuiltinValuesBlack[1], kBuiltinValuesBlack[2], kBuiltinValuesBlack[3]), 1.0f, 0);
    SetSceneClipSpaceDrawing(device);
    GfxDepthState depth;
    depth.depthWrite = false;
    depth.depthFunction = kCompareAlways;
    device.SetDepthState(device.CreateDepthState(depth));
    device.SetBlendState(device.CreateBlendState(GfxBlendState()));
    BindWithGlobalSheet(device, *parameters, local, global);
    device.DrawNullGeometry(0, 3, 1);
    return EndSceneFrame(context, device, vulkan, "builtin-values", s_Scene.frame);
}

bool ReadResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_Scene.frame, context.width, context.height);
    return true;
}

bool DrawReference(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    ReferenceProgram program;
    if (!MakeReferenceProgram(gl, kBuiltinValuesProgram, context.level, program))
    {
        context.Log("builtin-values: the reference program did not build\n");
        return false;
    }
    GLuint vertexArray = 0;
    gl.glGenVertexArrays(1, &vertexArray);
    gl.glBindVertexArray(vertexArray);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_CULL_FACE);
    ClearReferenceTarget(gl, context, kBuiltinValuesBlack);
    gl.glUseProgram(program.program);
    // "_Time" for t = 10: (t / 20, t, 2t, 3t).
    const float time[4] = {0.05f * kSceneTime, kSceneTime, kSceneTime + kSceneTime, 3.0f * kSceneTime};
    gl.glUniform4fv(gl.glGetUniformLocation(program.program, "_Time"), 1, time);
    gl.glUniform4fv(gl.glGetUniformLocation(program.program, "_Color"), 1, kGlobalColor);
    gl.glDrawArrays(GL_TRIANGLES, 0, 3);
    const bool read = ReadFramebufferImage(gl, 0, context.width, context.height, image);
    gl.glUseProgram(0);
    gl.glBindVertexArray(0);
    gl.glDeleteVertexArrays(1, &vertexArray);
    gl.glDeleteProgram(program.program);
    return read;
}

bool DrawVulkanReference(GfxSceneContext& context, ComparedImage& image)
{
    return DrawSceneStages(context, kBuiltinValuesBlack, kBuiltinValues_vert, kBuiltinValuesReference_frag, 3, "builtin-values", image);
}

void Finish(GfxSceneContext& context)
{
    if (s_Scene.program != nullptr)
        ReleaseSceneObjects(*context.device, nullptr, nullptr, s_Scene.program, s_Scene.record);
    else
        delete s_Scene.record;
    s_Scene = BuiltinValuesScene();
}
} // namespace

extern const GfxScene kSceneBuiltinValues;
const GfxScene kSceneBuiltinValues = {"builtin-values",
    "a triangle coloured by the built-in time values and a global-sheet colour, both found by the parameter lookup",
    &Run, &ReadResult, &DrawReference, &Finish, &DrawVulkanReference};

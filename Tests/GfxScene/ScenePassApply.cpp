// Scene "pass-apply" (GL core and Vulkan): the fixture shader "Test/Pass", loaded from the fixture
// file through the stored-object manager and parsed, is applied with ShaderPass::ApplyPass into
// three columns of the 64 x 64 back buffer (21, 21 and 22 pixels wide), which is cleared to
// (0, 0, 64) first; each column is one triangle over the target drawn without geometry:
//   column 0: variant {}, "_Color" (0, 0, 1, 1), blend One/Zero    -> (0, 0, 255, 255)
//   column 1: variant {RED_ON}, One/Zero                           -> (255, 0, 0, 255)
//   column 2: variant {}, "_Color" (0.25, 0, 0, 1), One/One over the clear -> (64, 0, 64, 255)
// The blend factors come from the material floats "_SrcBlend" and "_DstBlend" through the pass's
// render-state key. Each column's pass is applied twice; the calls each apply makes to the graphics
// API (the GL wrapper's entries in direct threading, the Vulkan function table) are counted and
// logged (-1: not counted, in GL threading modes), and so are the set-pass calls against the
// applies:
//   "pass-apply: column N variant V: first apply F API calls, second apply C API calls, channel mask M"
//   "pass-apply: set-pass calls S for A applies"
// The GL reference draws the same columns with the variants' own GLSL through raw GL; the Vulkan
// reference draws the expected columns with the harness's own Vulkan path.
#include <optional>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStats.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/VulkanCallSeam.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/GfxScene/GfxSceneVulkanReference.h"
#include "Tests/GfxScene/Shaders/BuiltinValues.vert.h"
#include "Tests/GfxScene/Shaders/PassApplyReference.frag.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

namespace
{
constexpr int32_t kPassApplySize = 64;
constexpr int32_t kPassApplyColumnStarts[4] = {0, 21, 42, 64};
constexpr float kPassApplyClear[4] = {0.0f, 0.0f, 64.0f / 255.0f, 1.0f};
constexpr int32_t kPassApplyTriangles = 0;
// Blend factors as the render state stores them.
constexpr float kPassApplyBlendZero = 0.0f;
constexpr float kPassApplyBlendOne = 1.0f;

struct PassApplyColumn
{
    bool redOn;
    float color[4];
    float srcBlend;
    float dstBlend;
};
const PassApplyColumn kPassApplyColumns[3] = {
    {false, {0.0f, 0.0f, 1.0f, 1.0f}, kPassApplyBlendOne, kPassApplyBlendZero},
    {true, {0.0f, 1.0f, 0.0f, 1.0f}, kPassApplyBlendOne, kPassApplyBlendZero},
    {false, {0.25f, 0.0f, 0.0f, 1.0f}, kPassApplyBlendOne, kPassApplyBlendOne},
};

struct PassApplyScene
{
    SceneShaderData data;
    std::vector<uint8_t> frame;
} s_PassApply;

// The graphics API calls made while it lives: the GL wrapper's (direct threading only) or the
// Vulkan function table's.
class PassApplyCallCounter
{
public:
    PassApplyCallCounter(GfxDevice& device, bool vulkan)
    {
        if (vulkan)
            m_Vulkan.emplace();
        else if (GfxDeviceGLES* direct = dynamic_cast<GfxDeviceGLES*>(&device))
            m_GL.emplace(direct);
    }
    /// -1 when nothing is counted (a threaded GL device calls GL on its own thread).
    int64_t Calls() const
    {
        if (m_Vulkan.has_value())
            return m_Vulkan->TotalCalls();
        return m_GL.has_value() ? m_GL->Counts().total : -1;
    }

private:
    std::optional<ScopedVulkanCallCounter> m_Vulkan;
    std::optional<SceneGLCallCounters> m_GL;
};

bool RunPassApply(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("pass-apply: the fixture programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    if (context.width != kPassApplySize || context.height != kPassApplySize)
    {
        context.Log("pass-apply: the columns are laid out for a 64x64 target\n");
        return false;
    }
    if (!s_PassApply.data.Start(context))
        return false;
    LoadErrorShader();
    Shader* shader = dynamic_cast<Shader*>(s_PassApply.data.LoadFixtureObject(kShaderFixturePass));
    if (shader == nullptr || !shader->IsSupported())
    {
        context.Log("pass-apply: Test/Pass did not load as a supported shader\n");
        return false;
    }
    ParsedShader& parsed = *shader->GetParsedForm();
    ShaderPass* pass = parsed.GetActiveSubShader().GetPass(0);

    BeginSceneBackBufferFrame(context, device);
    device.Clear(7, ColorRGBAf(kPassApplyClear[0], kPassApplyClear[1], kPassApplyClear[2], kPassApplyClear[3]), 1.0f, 0);

    GlobalShaderState& global = GetGlobalShaderState();
    const int32_t redOn = GetShaderKeywordIndex("RED_ON");
    const int32_t setPassBefore = device.GetFrameStats().GetCounters().m_SetPassCalls;
    int32_t applies = 0;
    for (int32_t column = 0; column < 3; ++column)
    {
        const PassApplyColumn& values = kPassApplyColumns[column];
        ShaderParameterSheet sheet;
        sheet.SetFloat(PropertyNameToId("_SrcBlend"), values.srcBlend);
        sheet.SetFloat(PropertyNameToId("_DstBlend"), values.dstBlend);
        sheet.SetVector(PropertyNameToId("_Color"), Vector4f(values.color[0], values.color[1], values.color[2], values.color[3]));
        const int32_t key = ComputeRenderStateKey(parsed.GetRenderStatePropertyNames(), &sheet, &global.GetGlobalSheet());
        parsed.PrepareRenderStates(key, &sheet, &global.GetGlobalSheet());
        if (values.redOn)
            global.GetKeywords().Enable(redOn);
        else
            global.GetKeywords().Disable(redOn);

        const int32_t left = kPassApplyColumnStarts[column];
        device.SetViewport(RectInt(left, 0, kPassApplyColumnStarts[column + 1] - left, context.height));
        ShaderProgram* programs[6] = {};
        uint32_t mask = 0;
        int64_t calls[2] = {};
        for (int64_t& applyCalls : calls)
        {
            PassApplyCallCounter counter(device, vulkan);
            mask = pass->ApplyPass(key, &sheet, global, shader, nullptr, programs, nullptr);
            applyCalls = counter.Calls();
            ++applies;
        }
        context.Log("pass-apply: column %d variant %s: first apply %lld API calls, second apply %lld API calls, channel mask %u\n",
            column, values.redOn ? "{RED_ON}" : "{}", (long long)calls[0], (long long)calls[1], mask);
        device.DrawNullGeometry(kPassApplyTriangles, 3, 1);
    }
    global.GetKeywords().Disable(redOn);
    context.Log("pass-apply: set-pass calls %d for %d applies\n",
        device.GetFrameStats().GetCounters().m_SetPassCalls - setPassBefore, applies);

    return EndSceneFrame(context, device, vulkan, "pass-apply", s_PassApply.frame);
}

bool ReadPassApplyResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_PassApply.frame, context.width, context.height);
    return true;
}

// The same columns through raw GL: the variants' own texts, the colour uniform and the blend
// function set by hand.
bool DrawPassApplyReference(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    ReferenceProgram variants[2];
    if (!MakeReferenceProgram(gl, GetPassFixtureGLSL(false), context.level, variants[0]) ||
        !MakeReferenceProgram(gl, GetPassFixtureGLSL(true), context.level, variants[1]))
    {
        context.Log("pass-apply: the reference programs did not build\n");
        return false;
    }
    GLuint vertexArray = 0;
    gl.glGenVertexArrays(1, &vertexArray);
    gl.glBindVertexArray(vertexArray);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_CULL_FACE);
    ClearReferenceTarget(gl, context, kPassApplyClear);
    gl.glEnable(GL_BLEND);
    for (int32_t column = 0; column < 3; ++column)
    {
        const PassApplyColumn& values = kPassApplyColumns[column];
        const uint32_t program = variants[values.redOn ? 1 : 0].program;
        gl.glUseProgram(program);
        if (!values.redOn)
            gl.glUniform4fv(gl.glGetUniformLocation(program, "_Color"), 1, values.color);
        const GLenum destination = values.dstBlend == kPassApplyBlendOne ? GL_ONE : GL_ZERO;
        gl.glBlendFuncSeparate(GL_ONE, destination, GL_ONE, destination);
        const int32_t left = kPassApplyColumnStarts[column];
        gl.glViewport(left, 0, kPassApplyColumnStarts[column + 1] - left, context.height);
        gl.glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    gl.glDisable(GL_BLEND);
    gl.glViewport(0, 0, context.width, context.height);
    const bool read = ReadFramebufferImage(gl, 0, context.width, context.height, image);
    gl.glUseProgram(0);
    gl.glBindVertexArray(0);
    gl.glDeleteVertexArrays(1, &vertexArray);
    for (ReferenceProgram& variant : variants)
        gl.glDeleteProgram(variant.program);
    return read;
}

bool DrawPassApplyVulkanReference(GfxSceneContext& context, ComparedImage& image)
{
    return DrawSceneStages(context, kPassApplyClear, kBuiltinValues_vert, kPassApplyReference_frag, 3, "pass-apply", image);
}

void FinishPassApply(GfxSceneContext& context)
{
    s_PassApply.data.Stop();
    s_PassApply.frame.clear();
}
} // namespace

extern const GfxScene kScenePassApply;
const GfxScene kScenePassApply = {"pass-apply",
    "the fixture shader's pass applied with its variants and material-bound blend factors into three columns",
    &RunPassApply, &ReadPassApplyResult, &DrawPassApplyReference, &FinishPassApply, &DrawPassApplyVulkanReference};

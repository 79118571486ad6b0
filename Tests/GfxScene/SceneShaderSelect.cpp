// Scene "shader-select" (GL core and Vulkan): shaders of the fixture file loaded through the
// stored-object manager as a player loads them, with the built-in error shader from the data
// folder's built-in resources.
//   "Test/Color": whether it is supported, its queue and active sub-shader; the active sub-shader
//   again with the global render pipeline "Custom" and then, the pipeline name cleared, with the
//   shader's maximum LOD 150. One line each:
//     "shader-select: Test/Color supported S queue Q active sub-shader A"
//     "shader-select: render pipeline Custom: active sub-shader A"
//     "shader-select: maximum LOD 150: active sub-shader A"
//   The shader of the other platform only ("Test/VulkanOnly" on GL, "Test/GLOnly" on Vulkan):
//   everything its load prints (console texts as printed, log errors and warnings as
//   "[log error] TEXT\n" and "[log warning] TEXT\n") goes to "<out>/shader-select.txt", then
//     "shader-select: NAME supported S"
//   and its pass (the error shader's, which an unsupported shader borrows) is applied and draws a
//   quad over the whole back buffer: (255, 0, 255, 255) everywhere.
// The GL reference clears a window of its own to that colour through raw GL; the Vulkan reference
// draws the error shader's fragment stage over a target with the harness's own Vulkan path.
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Interface/ImmediateModeState.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/GfxScene/GfxSceneVulkanReference.h"
#include "Tests/GfxScene/Shaders/BuiltinValues.vert.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/Shaders/ErrorShader.frag.h"

namespace
{
constexpr float kShaderSelectClear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr float kShaderSelectMagenta[4] = {1.0f, 0.0f, 1.0f, 1.0f};
constexpr int32_t kShaderSelectLOD = 150;

struct ShaderSelectScene
{
    SceneShaderData data;
    std::vector<uint8_t> frame;
} s_ShaderSelect;

// What the loads print, in order, while a transcript lives.
class ShaderSelectTranscript
{
public:
    ShaderSelectTranscript()
    {
        s_Current = this;
        m_PreviousHook = GetConsolePrintHook();
        SetConsolePrintHook(&OnConsoleText);
        GetCallbackRegistry().logMessage.Register(&OnLogEntry);
    }
    ~ShaderSelectTranscript()
    {
        GetCallbackRegistry().logMessage.Unregister(&OnLogEntry);
        SetConsolePrintHook(m_PreviousHook);
        s_Current = nullptr;
    }
    ShaderSelectTranscript(const ShaderSelectTranscript&) = delete;
    ShaderSelectTranscript& operator=(const ShaderSelectTranscript&) = delete;

    std::string Text() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Text;
    }

private:
    // Log entries print through the console too, with their file and line: those texts are the
    // entries' own (types error, assert, warning, log) and are taken from the entry instead.
    static bool OnConsoleText(int type, const char* format, va_list arguments)
    {
        if (s_Current != nullptr && type == kConsoleTypePlain)
        {
            va_list measured;
            va_copy(measured, arguments);
            const int length = std::vsnprintf(nullptr, 0, format, measured);
            va_end(measured);
            if (length > 0)
            {
                std::string text(size_t(length) + 1, '\0');
                std::vsnprintf(text.data(), text.size(), format, arguments);
                text.resize(size_t(length));
                std::lock_guard<std::mutex> lock(s_Current->m_Lock);
                s_Current->m_Text += text;
            }
        }
        return true;
    }
    static void OnLogEntry(const LogEntry& entry, LogType type, bool)
    {
        if (s_Current == nullptr || (type != kLogTypeError && type != kLogTypeWarning))
            return;
        std::lock_guard<std::mutex> lock(s_Current->m_Lock);
        s_Current->m_Text += type == kLogTypeError ? "[log error] " : "[log warning] ";
        s_Current->m_Text += entry.message != nullptr ? entry.message : "";
        s_Current->m_Text += "\n";
    }

    static inline ShaderSelectTranscript* s_Current = nullptr;
    ConsolePrintHook m_PreviousHook = nullptr;
    mutable std::mutex m_Lock;
    std::string m_Text;
};

Shader* LoadSelectShader(int64_t pathID)
{
    return dynamic_cast<Shader*>(s_ShaderSelect.data.LoadFixtureObject(pathID));
}

int32_t ActiveSubShaderOf(const Shader& shader)
{
    return shader.GetParsedForm() != nullptr ? shader.GetParsedForm()->GetActiveSubShaderIndex() : -1;
}

bool RunShaderSelect(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("shader-select: the fixture programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    if (!s_ShaderSelect.data.Start(context))
        return false;
    LoadErrorShader();
    if (GetErrorShader() == nullptr)
    {
        context.Log("shader-select: the built-in error shader did not load\n");
        return false;
    }

    Shader* color = LoadSelectShader(kShaderFixtureColor);
    if (color == nullptr || color->GetParsedForm() == nullptr)
    {
        context.Log("shader-select: Test/Color did not load\n");
        return false;
    }
    context.Log("shader-select: Test/Color supported %d queue %d active sub-shader %d\n", color->IsSupported() ? 1 : 0,
        color->GetParsedForm()->GetRenderQueue(), ActiveSubShaderOf(*color));
    Shader::SetGlobalRenderPipeline(core::string("Custom"));
    context.Log("shader-select: render pipeline Custom: active sub-shader %d\n", ActiveSubShaderOf(*color));
    Shader::SetGlobalRenderPipeline(core::string());
    color->SetMaximumLOD(kShaderSelectLOD);
    context.Log("shader-select: maximum LOD %d: active sub-shader %d\n", kShaderSelectLOD, ActiveSubShaderOf(*color));
    color->SetMaximumLOD(-1);

    const int64_t otherPathID = vulkan ? kShaderFixtureGLOnly : kShaderFixtureVulkanOnly;
    const char* otherName = vulkan ? "Test/GLOnly" : "Test/VulkanOnly";
    Shader* other = nullptr;
    std::string transcript;
    {
        ShaderSelectTranscript capture;
        other = LoadSelectShader(otherPathID);
        transcript = capture.Text();
    }
    const std::string transcriptPath = context.outFolder + "/shader-select.txt";
    std::ofstream(transcriptPath, std::ios::binary) << transcript;
    if (other == nullptr || other->GetParsedForm() == nullptr)
    {
        context.Log("shader-select: %s did not load with a parsed form\n", otherName);
        return false;
    }
    context.Log("shader-select: %s supported %d\n", otherName, other->IsSupported() ? 1 : 0);

    BeginSceneBackBufferFrame(context, device);
    device.Clear(7, ColorRGBAf(kShaderSelectClear[0], kShaderSelectClear[1], kShaderSelectClear[2], kShaderSelectClear[3]), 1.0f, 0);
    SetSceneClipSpaceDrawing(device);
    GlobalShaderState& global = GetGlobalShaderState();
    const ShaderParameterSheet sheet;
    ShaderPass* pass = other->GetParsedForm()->GetActiveSubShader().GetPass(0);
    pass->ApplyPass(0, &sheet, global, other, nullptr, nullptr, nullptr);
    device.ImmediateBegin(kImmediateQuads, -1);
    device.ImmediateVertex(-1.0f, -1.0f, 0.0f);
    device.ImmediateVertex(-1.0f, 1.0f, 0.0f);
    device.ImmediateVertex(1.0f, 1.0f, 0.0f);
    device.ImmediateVertex(1.0f, -1.0f, 0.0f);
    device.ImmediateEnd();
    return EndSceneFrame(context, device, vulkan, "shader-select", s_ShaderSelect.frame);
}

bool ReadShaderSelectResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_ShaderSelect.frame, context.width, context.height);
    return true;
}

bool DrawShaderSelectReference(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ClearReferenceTarget(gl, context, kShaderSelectMagenta);
    return ReadFramebufferImage(gl, 0, context.width, context.height, image);
}

bool DrawShaderSelectVulkanReference(GfxSceneContext& context, ComparedImage& image)
{
    return DrawSceneStages(context, kShaderSelectClear, kBuiltinValues_vert, kErrorShader_frag, 3, "shader-select", image);
}

void FinishShaderSelect(GfxSceneContext& context)
{
    s_ShaderSelect.data.Stop();
    s_ShaderSelect.frame.clear();
}
} // namespace

extern const GfxScene kSceneShaderSelect;
const GfxScene kSceneShaderSelect = {"shader-select",
    "the fixture shaders' support, queue and sub-shader selection, and an unsupported shader drawn with the error shader",
    &RunShaderSelect, &ReadShaderSelectResult, &DrawShaderSelectReference, &FinishShaderSelect,
    &DrawShaderSelectVulkanReference};

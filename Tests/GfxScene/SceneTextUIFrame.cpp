// Scene "text-ui-frame" (GL core and Vulkan), its GUI part: a window drawn through the immediate-mode
// GUI's own styles, clip stack and device target on a Repaint of display 0, with the built-in clip
// materials. Each style's background is a 16 x 16 texture of one colour with a ring of another,
// `border` texels wide, drawn as a nine-slice with that border (point filtering, so each pixel
// shows one texel). In GUI coordinates (y down) on a 640 x 480 back buffer cleared to
// (25, 25, 25, 0):
//   the window clip (100, 80, 300, 200), pushed, and inside it, in the window's coordinates:
//   window      (0, 0, 300, 200)     border 4
//   button      (20, 30, 120, 30)    border 3
//   label       (180, 90, 200, 40)   border 2, reaching 80 pixels past the window's right edge,
//                                    which the clip texture cuts off
//   text field  (20, 140, 150, 24)   border 2, with its caret for "abc" at index 3 (black, one
//                                    pixel wide, the line height tall) where the style's
//                                    GetCursorPixelPosition puts it, when the default font loads.
// Log line: "text-ui-frame: caret X Y height H" (window coordinates). The GL reference clears each
// ring and fill rectangle, cut to the window, by raw GL with the scissor box, and the caret there;
// on Vulkan the frame must equal the GL device's frame.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/IMGUI/Clip/GUIClipState.h"
#include "Runtime/IMGUI/Skin/GUIDeviceDrawTarget.h"
#include "Runtime/IMGUI/Skin/GUIMaterials.h"
#include "Runtime/IMGUI/State/GUIContent.h"
#include "Runtime/IMGUI/State/GUIDisplayIndexStack.h"
#include "Runtime/IMGUI/State/GUIState.h"
#include "Runtime/IMGUI/Styles/GUIStyle.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Input/InputEvent.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Core/DeviceMatrices.h"
#include "Runtime/Rendering/Core/DrawTexture.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/Text/Fonts/FontEngine.h"
#include "Runtime/Text/Module/TextRenderingModuleService.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/ShaderFixtures/GUIClipFixtureShaders.h"

namespace
{
constexpr float kTextUIBackground[4] = {25.0f / 255.0f, 25.0f / 255.0f, 25.0f / 255.0f, 0.0f};
constexpr int32_t kTextUITextureSize = 16;

struct TextUIBox
{
    const char* name;
    Rectf rect;  // window coordinates
    int32_t border;
    uint8_t ring[3];
    uint8_t fill[3];
};
constexpr Rectf kTextUIWindow(100.0f, 80.0f, 300.0f, 200.0f);
const TextUIBox kTextUIBoxes[] = {
    {"window", Rectf(0.0f, 0.0f, 300.0f, 200.0f), 4, {40, 60, 120}, {200, 200, 210}},
    {"button", Rectf(20.0f, 30.0f, 120.0f, 30.0f), 3, {20, 20, 20}, {90, 140, 90}},
    {"label", Rectf(180.0f, 90.0f, 200.0f, 40.0f), 2, {150, 30, 30}, {230, 180, 60}},
    {"textfield", Rectf(20.0f, 140.0f, 150.0f, 24.0f), 2, {60, 60, 60}, {250, 250, 250}},
};
constexpr int32_t kTextUIBoxCount = int32_t(sizeof(kTextUIBoxes) / sizeof(kTextUIBoxes[0]));
constexpr int32_t kTextUITextField = 3;

class TextUIScreen final : public FrameScreenServices
{
public:
    int32_t width = 0, height = 0;
    int32_t GetScreenWidth() const override { return width; }
    int32_t GetScreenHeight() const override { return height; }
    bool GetDisplayRenderingSize(int32_t displayIndex, int32_t& w, int32_t& h) const override
    {
        if (displayIndex != 0)
            return false;
        w = width;
        h = height;
        return true;
    }
};

struct TextUIFrameScene
{
    SceneShaderData data;
    std::vector<uint8_t> frame;
    TextUIScreen screen;
    Texture2D* textures[kTextUIBoxCount] = {};
    ScriptMapper* shaderNames = nullptr;
    Object* previousShaderNames = nullptr;
    std::vector<Shader*> shaders;
    bool guiState = false;
    bool startedFontEngine = false;
    bool madeTextModule = false;
    bool madeBuiltinTextures = false;
    bool displayPushed = false;
    // The caret in window coordinates; height 0 when no font measured it.
    Rectf caret;
} s_TextUIFrame;

// The texel generator has no user pointer: the box being filled is this one.
int32_t s_TextUIFilling = 0;

void FillTextUITexel(Texture2D&, uint8_t* texel, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const TextUIBox& box = kTextUIBoxes[s_TextUIFilling];
    const int32_t b = box.border;
    const bool ring = x < b || y < b || x >= width - b || y >= height - b;
    const uint8_t* color = ring ? box.ring : box.fill;
    texel[0] = color[0];
    texel[1] = color[1];
    texel[2] = color[2];
    texel[3] = 255;
}

bool InstallTextUIShaderNames(GfxSceneContext& context)
{
    StoredObjectManager* manager = GetStoredObjectManager();
    if (manager == nullptr)
        return false;
    FillGlobalManagerTableTypes();
    s_TextUIFrame.previousShaderNames = GetGlobalManagerByIndex(kGlobalManagerScriptMapper);
    s_TextUIFrame.shaderNames = static_cast<ScriptMapper*>(CreateObjectOfType(ScriptMapper::GetClassTypeRecord()));
    if (s_TextUIFrame.shaderNames == nullptr)
        return false;
    SetGlobalManagerByIndex(kGlobalManagerScriptMapper, s_TextUIFrame.shaderNames);
    const struct
    {
        int64_t identifier;
        const char* name;
    } clipShaders[] = {{kBuiltinGUITextureClipLocalIdentifier, kGUITextureClipShaderName},
        {kBuiltinGUITextureClipTextLocalIdentifier, kGUITextureClipTextShaderName},
        {kBuiltinGUITextureBlitLocalIdentifier, kGUITextureBlitShaderName}};
    for (const auto& clip : clipShaders)
    {
        const int32_t id = manager->GetInstanceIDForPathAndLocalID(GetBuiltinResourceRegistry().GetFilePath(), clip.identifier);
        Shader* shader = id != 0 ? dynamic_cast<Shader*>(manager->LoadObject(id)) : nullptr;
        if (shader == nullptr || !shader->IsSupported())
        {
            context.Log("text-ui-frame: the built-in shader %s did not load or is not supported\n", clip.name);
            return false;
        }
        s_TextUIFrame.shaders.push_back(shader);
        s_TextUIFrame.shaderNames->GetShaders().Add(shader->GetInstanceID(), core::string(clip.name));
    }
    return true;
}

GUIStyle MakeTextUIStyle(int32_t box)
{
    GUIStyle style;
    style.m_Name = kTextUIBoxes[box].name;
    style.m_States[kGUIStyleNormal].background = s_TextUIFrame.textures[box]->GetInstanceID();
    const int32_t b = kTextUIBoxes[box].border;
    style.m_Border = RectOffset {b, b, b, b};
    style.m_Padding = RectOffset {b, b, b, b};
    return style;
}

void DrawTextUIWindow(GfxSceneContext& context)
{
    GUIState& state = *GetGUIState(0);
    InputEvent repaint(0);
    repaint.type = InputEventType::Repaint;
    repaint.mousePosition = Vector2f(-1.0f, -1.0f);
    state.SetEvent(repaint);
    InputEvent& event = state.GetEvent();
    state.GetClipState().BeginOnGUI(event);
    state.BeginOnGUI(nullptr);
    Vector2f scroll(0.0f, 0.0f);
    state.GetClipState().Push(event, kTextUIWindow, scroll, Vector2f(0.0f, 0.0f), false);
    GUIContent empty;
    for (int32_t box = 0; box < kTextUIBoxCount; ++box)
        MakeTextUIStyle(box).Draw(kTextUIBoxes[box].rect, empty, false, false, false, false);
    GUIStyle field = MakeTextUIStyle(kTextUITextField);
    GUIContent abc;
    abc.text = UTF16String("abc", kMemUTF16String);
    const Vector2f caret = field.GetCursorPixelPosition(kTextUIBoxes[kTextUITextField].rect, abc, 3);
    s_TextUIFrame.caret = Rectf(caret.x, caret.y, 1.0f, field.GetLineHeight());
    field.DrawCursor(kTextUIBoxes[kTextUITextField].rect, abc, 3, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    context.Log("text-ui-frame: caret %g %g height %g\n", s_TextUIFrame.caret.x, s_TextUIFrame.caret.y, s_TextUIFrame.caret.height);
    state.GetClipState().Pop(event);
    state.EndOnGUI();
    state.GetClipState().EndOnGUI(event);
}

bool RunTextUIFrame(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("text-ui-frame: the built-in shaders' programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    if (!s_TextUIFrame.data.Start(context) || !InstallTextUIShaderNames(context))
        return false;
    ResolveStaticVertexLayouts();
    s_TextUIFrame.screen.width = context.width;
    s_TextUIFrame.screen.height = context.height;
    SetFrameScreenServices(&s_TextUIFrame.screen);
    for (int32_t box = 0; box < kTextUIBoxCount; ++box)
    {
        s_TextUIFilling = box;
        Texture2D* texture = CreateBuiltinTexture2D(kTextUIBoxes[box].name, kTextUITextureSize, kTextUITextureSize, kTexFormatRGBA32,
            &FillTextUITexel, 0, false);
        if (texture == nullptr)
        {
            context.Log("text-ui-frame: the %s texture could not be made\n", kTextUIBoxes[box].name);
            return false;
        }
        texture->SetFilterMode(0);
        texture->SetWrapModeU(1);
        texture->SetWrapModeV(1);
        s_TextUIFrame.textures[box] = texture;
    }
    // The player's class and module start-up make these; the harness runs neither. The caret is
    // placed by the text module over the built-in font, and drawn with the built-in white texture.
    if (!IsFontEngineInitialized())
    {
        InitializeFontEngine();
        s_TextUIFrame.startedFontEngine = true;
    }
    const TextRenderingModuleInterface* textModule = &GetTextRenderingModuleInterface();
    CreateTextRenderingModuleInterface();
    s_TextUIFrame.madeTextModule = &GetTextRenderingModuleInterface() != textModule;
    if (GetBuiltinWhiteTexture() == nullptr)
    {
        CreateBuiltinTextures();
        s_TextUIFrame.madeBuiltinTextures = true;
    }
    CreateGUIState(0);
    s_TextUIFrame.guiState = true;
    s_TextUIFrame.displayPushed = PushDisplayIndex(0);
    InstallGUIDeviceDrawTarget();
    if (GetGUITextureClipMaterial() == nullptr || GetGUITextureClipTextMaterial() == nullptr || GetGUITextureBlitMaterial() == nullptr
        || GetGUIClipTexture() == nullptr)
    {
        context.Log("text-ui-frame: the GUI clip materials or the clip texture could not be made\n");
        return false;
    }

    BeginSceneBackBufferFrame(context, device);
    device.Clear(7, ColorRGBAf(kTextUIBackground[0], kTextUIBackground[1], kTextUIBackground[2], kTextUIBackground[3]), 1.0f, 0);
    SavedDeviceMatrices saved;
    SaveDeviceMatrices(saved, device);
    // Vulkan's back buffer counts rows from the top: the projection is inverted there, as the
    // engine draws into it.
    device.SetInvertProjectionMatrix(vulkan);
    device.SetWorldMatrix(Matrix4x4f::identity);
    DrawTextUIWindow(context);
    RestoreDeviceMatrices(saved);
    device.SetInvertProjectionMatrix(false);
    return EndSceneFrame(context, device, vulkan, "text-ui-frame", s_TextUIFrame.frame);
}

bool ReadTextUIFrameResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_TextUIFrame.frame, context.width, context.height);
    return true;
}

// The pixels a window-space rectangle covers inside the window (those whose centres it holds, as
// the rasteriser fills them); false when none.
bool ClipTextUIRect(const Rectf& local, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1)
{
    const auto first = [](float edge) { return int32_t(std::ceil(edge - 0.5f)); };
    x0 = first(std::max(kTextUIWindow.x + local.x, kTextUIWindow.x));
    y0 = first(std::max(kTextUIWindow.y + local.y, kTextUIWindow.y));
    x1 = first(std::min(kTextUIWindow.x + local.x + local.width, kTextUIWindow.x + kTextUIWindow.width));
    y1 = first(std::min(kTextUIWindow.y + local.y + local.height, kTextUIWindow.y + kTextUIWindow.height));
    return x1 > x0 && y1 > y0;
}

void ClearTextUIReferenceRect(GLApiWrapper& gl, const GfxSceneContext& context, const Rectf& local, const uint8_t color[3])
{
    int32_t x0, y0, x1, y1;
    if (!ClipTextUIRect(local, x0, y0, x1, y1))
        return;
    // GUI rows count from the top, GL's from the bottom.
    gl.glScissor(x0, context.height - y1, x1 - x0, y1 - y0);
    gl.glClearColor(color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f, 1.0f);
    gl.glClear(GL_COLOR_BUFFER_BIT);
}

bool DrawTextUIFrameReference(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ClearReferenceTarget(gl, context, kTextUIBackground);
    gl.glEnable(GL_SCISSOR_TEST);
    for (const TextUIBox& box : kTextUIBoxes)
    {
        const float b = float(box.border);
        ClearTextUIReferenceRect(gl, context, box.rect, box.ring);
        ClearTextUIReferenceRect(gl, context, Rectf(box.rect.x + b, box.rect.y + b, box.rect.width - 2 * b, box.rect.height - 2 * b), box.fill);
    }
    if (s_TextUIFrame.caret.height > 0.0f)
    {
        constexpr uint8_t kBlack[3] = {0, 0, 0};
        ClearTextUIReferenceRect(gl, context, s_TextUIFrame.caret, kBlack);
    }
    gl.glDisable(GL_SCISSOR_TEST);
    return ReadFramebufferImage(gl, 0, context.width, context.height, image);
}

void FinishTextUIFrame(GfxSceneContext&)
{
    RemoveGUIDeviceDrawTarget();
    ReleaseGUIMaterials();
    // The texture draws make the plain GUI material whatever material they draw with.
    if (Material* gui = GetGUITextureMaterial())
        DestroyObjectInstance(gui);
    ForgetGUITextureMaterial();
    if (s_TextUIFrame.madeBuiltinTextures)
        DestroyBuiltinTextures();
    s_TextUIFrame.madeBuiltinTextures = false;
    if (s_TextUIFrame.madeTextModule)
        DestroyTextRenderingModuleInterface();
    s_TextUIFrame.madeTextModule = false;
    if (s_TextUIFrame.displayPushed)
        PopDisplayIndex();
    s_TextUIFrame.displayPushed = false;
    if (s_TextUIFrame.guiState)
    {
        DestroyGUIState(0);
        DestroyGUIStateGlobals();
    }
    s_TextUIFrame.guiState = false;
    for (Texture2D*& texture : s_TextUIFrame.textures)
    {
        if (texture != nullptr)
            DestroyObjectInstance(texture);
        texture = nullptr;
    }
    if (s_TextUIFrame.shaderNames != nullptr)
    {
        SetGlobalManagerByIndex(kGlobalManagerScriptMapper, s_TextUIFrame.previousShaderNames);
        DestroyObjectInstance(s_TextUIFrame.shaderNames);
    }
    s_TextUIFrame.shaderNames = nullptr;
    for (Shader* shader : s_TextUIFrame.shaders)
        DestroyObjectInstance(shader);
    s_TextUIFrame.shaders.clear();
    SetFrameScreenServices(nullptr);
    s_TextUIFrame.data.Stop();
    // After the built-in font, whose faces the engine holds, went with the built-in objects.
    if (s_TextUIFrame.startedFontEngine)
        CleanupFontEngine();
    s_TextUIFrame.startedFontEngine = false;
    s_TextUIFrame.frame.clear();
}
} // namespace

extern const GfxScene kSceneTextUIFrame;
const GfxScene kSceneTextUIFrame = {"text-ui-frame",
    "a GUI window with a button, a label cut off by the window's clip and a text field with its caret, through the GUI's clip materials",
    &RunTextUIFrame, &ReadTextUIFrameResult, &DrawTextUIFrameReference, &FinishTextUIFrame};

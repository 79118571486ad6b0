// Scene "draw-texture" (GL core and Vulkan): a white 4 x 4 texture drawn into GUI rectangles over
// a dark grey back buffer with the pixel projection (GUI row y is the y-th row from the bottom):
//   filled       (16, 16, 64, 32), colour (64, 32, 100), the GUI texture material, every pass;
//   nine-slice   (96, 16, 64, 48), borders 4, colour (100, 20, 10), pass 0;
//   rounded      (16, 80, 40, 20), radius 50, outline widths 100, colour (10, 100, 60);
//   every pass   (96, 80, 32, 32) with the eight-pass clear material, colour (0, 255, 0);
//   past the end (160, 80, 32, 32) with pass 2 of a material on the fixture shader "Test/TwoPass":
//                reported, nothing drawn.
// The GUI texture shader doubles the vertex colour over the white texture, the clear shader writes
// it as it is. Log lines:
//   "draw-texture: rounded rect X Y W H radius R borders A B C D"
//   "draw-texture: passes GUI N1 clear N2 two-pass N3"
// The GL reference clears each rectangle by raw GL with the scissor box; on Vulkan the frame must
// equal the GL device's frame.
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Core/DeviceMatrices.h"
#include "Runtime/Rendering/Core/DrawTexture.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

namespace
{
constexpr float kDrawTextureSceneBackground[4] = {0.25f, 0.25f, 0.25f, 1.0f};

struct DrawTextureSceneRect
{
    int32_t x, y, width, height;
    // What the frame shows there (0-255).
    uint8_t shown[3];
};
constexpr DrawTextureSceneRect kDrawTextureFilled = {16, 16, 64, 32, {128, 64, 200}};
constexpr DrawTextureSceneRect kDrawTextureSliced = {96, 16, 64, 48, {200, 40, 20}};
constexpr DrawTextureSceneRect kDrawTextureRounded = {16, 80, 40, 20, {20, 200, 120}};
constexpr DrawTextureSceneRect kDrawTextureEveryPass = {96, 80, 32, 32, {0, 255, 0}};
constexpr DrawTextureSceneRect kDrawTexturePastTheEnd = {160, 80, 32, 32, {0, 0, 0}};

struct DrawTextureScene
{
    SceneShaderData data;
    std::vector<uint8_t> frame;
    Texture2D* white = nullptr;
    Material* clear = nullptr;
    Material* twoPass = nullptr;
} s_DrawTexture;

void FillDrawTextureSceneWhite(Texture2D&, uint8_t* texel, int32_t, int32_t, int32_t, int32_t)
{
    texel[0] = texel[1] = texel[2] = texel[3] = 255;
}

Rectf DrawTextureSceneRectf(const DrawTextureSceneRect& rect)
{
    return Rectf(float(rect.x), float(rect.y), float(rect.width), float(rect.height));
}

float DrawTextureSceneSheetFloat(Material& material, const char* name)
{
    return material.GetFloat(PropertyNameToId(name));
}

bool RunDrawTexture(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("draw-texture: the built-in shaders' programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    if (!s_DrawTexture.data.Start(context))
        return false;
    Material* gui = GetGUITextureMaterial();
    Shader* clearShader =
        static_cast<Shader*>(GetBuiltinResourceByPath(Shader::GetClassTypeRecord(), core::string("Internal-Clear.shader")));
    if (gui == nullptr || clearShader == nullptr)
    {
        context.Log("draw-texture: the built-in GUI texture or clear shader did not load\n");
        return false;
    }
    s_DrawTexture.white = CreateBuiltinTexture2D("DrawTextureSceneWhite", 4, 4, kTexFormatRGBA32, &FillDrawTextureSceneWhite, 0, false);
    s_DrawTexture.clear = Material::CreateMaterial(clearShader, 0);
    if (s_DrawTexture.white == nullptr || s_DrawTexture.clear == nullptr)
    {
        context.Log("draw-texture: the texture or the clear material could not be made\n");
        return false;
    }
    s_DrawTexture.clear->SetName("DrawTextureClear");
    auto* twoPassShader = dynamic_cast<Shader*>(s_DrawTexture.data.LoadFixtureObject(kShaderFixtureTwoPass));
    s_DrawTexture.twoPass = twoPassShader != nullptr ? Material::CreateMaterial(twoPassShader, 0) : nullptr;
    if (s_DrawTexture.twoPass == nullptr)
    {
        context.Log("draw-texture: no material on the fixture shader Test/TwoPass\n");
        return false;
    }
    s_DrawTexture.twoPass->SetName("DrawTextureTwoPass");
    // The draws' vertex layout, as the player resolves it once the device exists.
    ResolveStaticVertexLayouts();

    BeginSceneBackBufferFrame(context, device);
    device.Clear(7, ColorRGBAf(kDrawTextureSceneBackground[0], kDrawTextureSceneBackground[1], kDrawTextureSceneBackground[2],
        kDrawTextureSceneBackground[3]), 1.0f, 0);
    SavedDeviceMatrices saved;
    SaveDeviceMatrices(saved, device);
    // Vulkan's back buffer counts rows from the top: the projection is inverted there, as the
    // engine draws into it.
    device.SetInvertProjectionMatrix(vulkan);
    LoadOrthoForRect(0.0f, 0.0f, float(context.width), float(context.height), device, true);
    device.SetWorldMatrix(Matrix4x4f::identity);
    Texture* white = s_DrawTexture.white;
    DrawTextureSimple(DrawTextureSceneRectf(kDrawTextureFilled), white, ColorRGBA32(64, 32, 100, 255), nullptr, -1);
    DrawTextureWithBorders(DrawTextureSceneRectf(kDrawTextureSliced), white, 4, 4, 4, 4, ColorRGBA32(100, 20, 10, 255), nullptr, 0);
    DrawTexture(DrawTextureSceneRectf(kDrawTextureRounded), white, Rectf(0, 0, 1, 1), 0, 0, 0, 1.0f, 50.0f, 0,
        ColorRGBA32(10, 100, 60, 255), Vector4f(100, 100, 100, 100), nullptr, -1);
    const Vector4f rect = gui->GetVector(PropertyNameToId("_Rect"));
    const Vector4f borders = gui->GetVector(PropertyNameToId("_BorderWidths"));
    context.Log("draw-texture: rounded rect %g %g %g %g radius %g borders %g %g %g %g\n", rect.x, rect.y, rect.z, rect.w,
        DrawTextureSceneSheetFloat(*gui, "_CornerRadius"), borders.x, borders.y, borders.z, borders.w);
    DrawTextureSimple(DrawTextureSceneRectf(kDrawTextureEveryPass), white, ColorRGBA32(0, 255, 0, 255), s_DrawTexture.clear, -1);
    DrawTextureSimple(DrawTextureSceneRectf(kDrawTexturePastTheEnd), white, ColorRGBA32(255, 255, 255, 255), s_DrawTexture.twoPass, 2);
    context.Log("draw-texture: passes GUI %d clear %d two-pass %d\n", gui->GetPassCount(), s_DrawTexture.clear->GetPassCount(),
        s_DrawTexture.twoPass->GetPassCount());
    RestoreDeviceMatrices(saved);
    device.SetInvertProjectionMatrix(false);
    return EndSceneFrame(context, device, vulkan, "draw-texture", s_DrawTexture.frame);
}

bool ReadDrawTextureResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_DrawTexture.frame, context.width, context.height);
    return true;
}

bool DrawDrawTextureReference(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ClearReferenceTarget(gl, context, kDrawTextureSceneBackground);
    gl.glEnable(GL_SCISSOR_TEST);
    // GUI rectangles under the pixel projection: x from the left, y from the bottom.
    for (const DrawTextureSceneRect& rect : {kDrawTextureFilled, kDrawTextureSliced, kDrawTextureRounded, kDrawTextureEveryPass})
    {
        gl.glScissor(rect.x, rect.y, rect.width, rect.height);
        gl.glClearColor(rect.shown[0] / 255.0f, rect.shown[1] / 255.0f, rect.shown[2] / 255.0f, 1.0f);
        gl.glClear(GL_COLOR_BUFFER_BIT);
    }
    gl.glDisable(GL_SCISSOR_TEST);
    return ReadFramebufferImage(gl, 0, context.width, context.height, image);
}

void FinishDrawTexture(GfxSceneContext&)
{
    if (Material* gui = GetGUITextureMaterial())
        DestroyObjectInstance(gui);
    ForgetGUITextureMaterial();
    if (s_DrawTexture.clear != nullptr)
        DestroyObjectInstance(s_DrawTexture.clear);
    if (s_DrawTexture.twoPass != nullptr)
        DestroyObjectInstance(s_DrawTexture.twoPass);
    s_DrawTexture.twoPass = nullptr;
    if (s_DrawTexture.white != nullptr)
        DestroyObjectInstance(s_DrawTexture.white);
    s_DrawTexture.clear = nullptr;
    s_DrawTexture.white = nullptr;
    s_DrawTexture.data.Stop();
    s_DrawTexture.frame.clear();
}
} // namespace

extern const GfxScene kSceneDrawTexture;
const GfxScene kSceneDrawTexture = {"draw-texture",
    "a texture drawn into GUI rectangles: filled, nine-slice and rounded, every pass of a material and a pass past its end",
    &RunDrawTexture, &ReadDrawTextureResult, &DrawDrawTextureReference, &FinishDrawTexture};

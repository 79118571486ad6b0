// Scene "blit" (GL core and Vulkan): the built-in copy shader and a caller's material drawn by
// Graphics blits over a dark grey back buffer, each square under a viewport kept by the blit:
//   (16, 16, 32, 32)  a texture whose lower and upper halves differ blitted into render texture A,
//                     A blitted onto itself (no change), then A blitted here;
//   (64, 16, 32, 32)  render texture C cleared while active and its upper half drawn over by a
//                     blit, copied into B by a blit from no source, then B blitted here;
//   (16, 64, 32, 32)  every pass of a material on "Test/ThreePass" with "_Color" set, no source;
//   (64, 64, 32, 32)  pass 3 of that material: reported, nothing drawn;
//   (96, 96, 32, 32)  a depth render texture cleared to depth 0.5 blitted here, which takes the
//                     depth copy shader: the depth in every channel (0.5 reads the same from a
//                     reversed depth buffer).
// The halves show that no copy turns the picture upside down. Log line: "blit: copy material
// shader Hidden/BlitCopy". The GL reference clears each half square by raw GL with the scissor box;
// on Vulkan the frame must equal the GL device's frame.
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTextureDescriptor.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

namespace
{
constexpr float kBlitSceneBackground[4] = {0.25f, 0.25f, 0.25f, 1.0f};
constexpr int32_t kBlitSceneTargetSide = 32;

struct BlitSceneSquare
{
    int32_t x, y;
    // What the frame shows in the square's lower and upper half (0-255).
    uint8_t shown[3];
    uint8_t shownAbove[3];
};
constexpr BlitSceneSquare kBlitSceneCopied = {16, 16, {200, 60, 30}, {240, 220, 40}};
constexpr BlitSceneSquare kBlitSceneGrabbed = {64, 16, {20, 180, 90}, {150, 40, 200}};
constexpr BlitSceneSquare kBlitSceneMaterial = {16, 64, {51, 102, 204}, {51, 102, 204}};
constexpr BlitSceneSquare kBlitSceneRefused = {64, 64, {64, 64, 64}, {64, 64, 64}};
constexpr float kBlitSceneDepth = 0.5f;
// Half of 255 rounded, alpha included.
constexpr BlitSceneSquare kBlitSceneDepthCopied = {96, 96, {128, 128, 128}, {128, 128, 128}};

struct BlitScene
{
    SceneShaderData data;
    std::vector<uint8_t> frame;
    std::vector<RenderTexture*> targets;
    Texture2D* source = nullptr;
    // Only its upper half shows: drawn over the upper half of the cleared target.
    Texture2D* grabbedAbove = nullptr;
    Material* threePass = nullptr;
} s_BlitScene;

// Row 0 is the texture's bottom row.
void FillBlitSceneHalves(const BlitSceneSquare& square, uint8_t* texel, int32_t y, int32_t height)
{
    const uint8_t* colour = y < height / 2 ? square.shown : square.shownAbove;
    texel[0] = colour[0];
    texel[1] = colour[1];
    texel[2] = colour[2];
    texel[3] = 255;
}
void FillBlitSceneSource(Texture2D&, uint8_t* texel, int32_t, int32_t y, int32_t, int32_t height)
{
    FillBlitSceneHalves(kBlitSceneCopied, texel, y, height);
}
void FillBlitSceneGrabbedAbove(Texture2D&, uint8_t* texel, int32_t, int32_t y, int32_t, int32_t height)
{
    FillBlitSceneHalves(kBlitSceneGrabbed, texel, y, height);
}

void SetBlitSceneViewport(GfxDevice& device, const BlitSceneSquare& square)
{
    device.SetViewport(RectInt {square.x, square.y, kBlitSceneTargetSide, kBlitSceneTargetSide});
}

bool RunBlit(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("blit: the built-in shaders' programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    if (!s_BlitScene.data.Start(context))
        return false;
    CreateRenderSurfaceRegistry();
    ResolveStaticVertexLayouts();
    // As large as the targets, so that every texel lands on one pixel and the halves keep sharp edges.
    s_BlitScene.source = CreateBuiltinTexture2D("BlitSceneSource", kBlitSceneTargetSide, kBlitSceneTargetSide, kTexFormatRGBA32,
        &FillBlitSceneSource, 0, false);
    s_BlitScene.grabbedAbove = CreateBuiltinTexture2D("BlitSceneGrabbedAbove", kBlitSceneTargetSide, kBlitSceneTargetSide,
        kTexFormatRGBA32, &FillBlitSceneGrabbedAbove, 0, false);
    auto* threePassShader = dynamic_cast<Shader*>(s_BlitScene.data.LoadFixtureObject(kShaderFixtureThreePass));
    s_BlitScene.threePass = threePassShader != nullptr ? Material::CreateMaterial(threePassShader, 0) : nullptr;
    RenderTexture* targets[3] = {};
    for (RenderTexture*& target : targets)
        target = MakeSceneColorTarget(kBlitSceneTargetSide, kBlitSceneTargetSide, 0, s_BlitScene.targets);
    if (s_BlitScene.source == nullptr || s_BlitScene.grabbedAbove == nullptr || s_BlitScene.threePass == nullptr || targets[0] == nullptr || targets[1] == nullptr
        || targets[2] == nullptr)
    {
        context.Log("blit: the source texture, the render textures or the material on Test/ThreePass could not be made\n");
        return false;
    }
    s_BlitScene.threePass->SetName("BlitSceneThreePass");
    s_BlitScene.threePass->SetColor(PropertyNameToId("_Color"),
        Vector4f(kBlitSceneMaterial.shown[0] / 255.0f, kBlitSceneMaterial.shown[1] / 255.0f, kBlitSceneMaterial.shown[2] / 255.0f, 1.0f));
    RenderTexture& copied = *targets[0];
    RenderTexture& grabbed = *targets[1];
    RenderTexture& cleared = *targets[2];
    RenderTextureDescriptor depthDesc;
    depthDesc.width = depthDesc.height = kBlitSceneTargetSide;
    depthDesc.colorFormat = kRTFormatDepth;
    depthDesc.depthFormat = kDepthFormat24;
    depthDesc.flags = 0;
    RenderTexture* depth = MakeSceneRenderTextureObject(depthDesc, s_BlitScene.targets);
    if (depth == nullptr || !depth->Create() || !depth->IsDepthTexture())
    {
        context.Log("blit: the depth render texture could not be made\n");
        return false;
    }
    GlobalShaderState& keywords = GetGlobalShaderState();

    BeginSceneBackBufferFrame(context, device);
    device.SetWorldMatrix(Matrix4x4f::identity);
    Blit(keywords, s_BlitScene.source, &copied, 0);
    Blit(keywords, &copied, &copied, 0);
    RenderTexture::SetActive(&cleared);
    device.Clear(7, ColorRGBAf(kBlitSceneGrabbed.shown[0] / 255.0f, kBlitSceneGrabbed.shown[1] / 255.0f,
        kBlitSceneGrabbed.shown[2] / 255.0f, 1.0f), 1.0f, 0);
    device.SetViewport(RectInt {0, kBlitSceneTargetSide / 2, kBlitSceneTargetSide, kBlitSceneTargetSide / 2});
    Blit(keywords, s_BlitScene.grabbedAbove, &cleared, 0, Vector2f(1.0f, 0.5f), Vector2f(0.0f, 0.5f), true);
    Blit(keywords, nullptr, &grabbed, 0);
    RenderTexture::SetActive(depth);
    device.Clear(2, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), kBlitSceneDepth, 0);
    if (Material* copy = GetBlitMaterial(kBlitMaterialCopy))
        context.Log("blit: copy material shader %s\n", copy->GetShader() != nullptr ? copy->GetShader()->GetName() : "none");

    RenderTexture::SetActive(nullptr);
    device.SetViewport(RectInt {0, 0, context.width, context.height});
    device.Clear(7, ColorRGBAf(kBlitSceneBackground[0], kBlitSceneBackground[1], kBlitSceneBackground[2], kBlitSceneBackground[3]), 1.0f, 0);
    SetBlitSceneViewport(device, kBlitSceneCopied);
    Blit(keywords, &copied, nullptr, 0, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f), true);
    SetBlitSceneViewport(device, kBlitSceneGrabbed);
    Blit(keywords, &grabbed, nullptr, 0, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f), true);
    SetBlitSceneViewport(device, kBlitSceneMaterial);
    BlitMaterial(keywords, nullptr, nullptr, 0, *s_BlitScene.threePass, -1, kBlitFlagSetRenderTarget | kBlitFlagKeepViewport, -1);
    SetBlitSceneViewport(device, kBlitSceneRefused);
    BlitMaterial(keywords, nullptr, nullptr, 0, *s_BlitScene.threePass, 3, kBlitFlagSetRenderTarget | kBlitFlagKeepViewport, -1);
    SetBlitSceneViewport(device, kBlitSceneDepthCopied);
    Blit(keywords, depth, nullptr, 0, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f), true);
    device.SetViewport(RectInt {0, 0, context.width, context.height});
    return EndSceneFrame(context, device, vulkan, "blit", s_BlitScene.frame);
}

bool ReadBlitResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_BlitScene.frame, context.width, context.height);
    return true;
}

bool DrawBlitReference(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ClearReferenceTarget(gl, context, kBlitSceneBackground);
    gl.glEnable(GL_SCISSOR_TEST);
    for (const BlitSceneSquare& square : {kBlitSceneCopied, kBlitSceneGrabbed, kBlitSceneMaterial, kBlitSceneDepthCopied})
    {
        const float alpha = &square == &kBlitSceneDepthCopied ? kBlitSceneDepthCopied.shown[0] / 255.0f : 1.0f;
        const int32_t half = kBlitSceneTargetSide / 2;
        for (const auto& [y, colour] : {std::pair {square.y, square.shown}, std::pair {square.y + half, square.shownAbove}})
        {
            gl.glScissor(square.x, y, kBlitSceneTargetSide, half);
            gl.glClearColor(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, alpha);
            gl.glClear(GL_COLOR_BUFFER_BIT);
        }
    }
    gl.glDisable(GL_SCISSOR_TEST);
    return ReadFramebufferImage(gl, 0, context.width, context.height, image);
}

void FinishBlit(GfxSceneContext&)
{
    for (int32_t kind : {kBlitMaterialCopy, kBlitMaterialCopyDepth})
    {
        if (Material* material = GetBlitMaterial(kind))
            DestroyObjectInstance(material);
    }
    ForgetBlitMaterials();
    if (s_BlitScene.threePass != nullptr)
        DestroyObjectInstance(s_BlitScene.threePass);
    for (Texture2D* texture : {s_BlitScene.source, s_BlitScene.grabbedAbove})
        if (texture != nullptr)
            DestroyObjectInstance(texture);
    RenderTexture::ReleaseAll();
    for (RenderTexture* target : s_BlitScene.targets)
        if (target != nullptr)
            DestroyObjectInstance(target);
    s_BlitScene.targets.clear();
    s_BlitScene.threePass = nullptr;
    s_BlitScene.source = nullptr;
    s_BlitScene.grabbedAbove = nullptr;
    s_BlitScene.data.Stop();
    DestroyRenderSurfaceRegistry();
    s_BlitScene.frame.clear();
}
} // namespace

extern const GfxScene kSceneBlit;
const GfxScene kSceneBlit = {"blit",
    "graphics blits: a texture copied through a render texture, the active target grabbed by a blit without source, every "
    "pass of a material, a pass past its end, and a depth render texture copied",
    &RunBlit, &ReadBlitResult, &DrawBlitReference, &FinishBlit};

/*
 * RenderScreenSpaceShadowMap drives the work: it fetches the collector material, sets the shadow
 * keywords, takes a target from the temporary pool, picks a pass, computes a ray per corner and
 * draws one quad in immediate mode. The other public functions are mostly its steps, each
 * answering one question from the camera, the settings or the shader. The collector material
 * pointer is kept between calls and reset by a cleanup callback. Order matters: the keywords and
 * the shadow map binding come before SetPass, and a drawn shadow map is released after the quad
 * that samples it.
 */
#include "Runtime/Rendering/Shadows/ScreenSpaceShadowMap.h"

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Interface/ImmediateModeState.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/CommandBuffers/LightEventCommandBuffers.h"
#include "Runtime/Rendering/Core/DeviceMatrices.h"
#include "Runtime/Rendering/Core/GraphicsClear.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Runtime/Rendering/Shadows/ShadowSupport.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTextureDescriptor.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"

namespace
{
constexpr int32_t kEventBeforeScreenspaceMask = 2;
constexpr int32_t kEventAfterScreenspaceMask = 3;
constexpr int32_t kEveryLightCommandBuffer = -1;
constexpr int32_t kTexture2DArrayDimension = 5;
constexpr uint32_t kTempFlag2DArray = 0x20;
constexpr uint32_t kShaderCapsSoftShadowFiltering = 0x80;
// The channel number of texture coordinate 0 in a pass's vertex channels.
constexpr int32_t kTexCoordFirstEye = 1;
constexpr int32_t kTexCoordSecondEye = 2;
constexpr float kQuadDepth = 0.1f;
// What the target holds where the quad does not reach: no shadow in red, marked in blue.
const ColorRGBAf kUncollectedColor(1.0f, 0.0f, 1.0f, 0.0f);

// Filled in by GetScreenSpaceShadowMaterial and kept for the next call. The code here drops the
// pointer but does not destroy the material.
Material* s_CollectorMaterial = nullptr;

void ForgetAtCleanup(void*)
{
    ForgetScreenSpaceShadowMaterial();
}
// The initialize slot is null because the material is made on first use; cleanup has to clear the
// pointer so that it does not outlive the object.
RegisterRuntimeInitializeAndCleanup s_CollectorCleanup(nullptr, &ForgetAtCleanup);

/// Half-up to an integer the way the eye texture's scaled sizes are taken: truncation after
/// adding a half, one step further down below zero.
int32_t RoundScaledEyeSize(float value)
{
    float rounded = value + 0.5f;
    // The cast truncates toward zero, so negative values need the extra step: -1.2 becomes -0.7,
    // then about -1.7, then -1, where the cast alone would give 0. A positive 500.5 becomes 501.
    if (rounded < 0.0f)
        rounded -= 0.99999994f;
    return int32_t(rounded);
}

struct CollectorTarget
{
    // The defaults describe the target without an eye texture: the -1 sizes go to the pool as they
    // are and ask for the camera's size.
    int32_t width = -1;
    int32_t height = -1;
    int32_t volumeDepth = 0;
    uint32_t flags = 0;
    bool array = false;
};

// A stereo camera whose XR device gives no eye descriptor gets the same default target as a mono
// camera.
CollectorTarget GetCollectorTarget(Camera& camera, bool stereo)
{
    CollectorTarget target;
    RenderTextureDescriptor eye;
    if (!stereo || !GetVRDeviceInterface().GetEyeTextureDescriptor(eye))
        return target;
    const Rectf viewport = camera.GetNormalizedViewportRect();
    // The viewport is normalized, so an eye texture 1000 wide with a viewport width of 0.5 gives a
    // target 500 wide.
    target.width = RoundScaledEyeSize(float(eye.width) * viewport.width);
    target.height = RoundScaledEyeSize(float(eye.height) * viewport.height);
    if (eye.dimension == kTexture2DArrayDimension)
    {
        // These three belong together: the two slices and the array flag shape the texture, and
        // `array` later makes the bind cover every slice instead of slice 0.
        target.array = true;
        target.volumeDepth = 2;
        target.flags = kTempFlag2DArray;
    }
    return target;
}

// Each exit of RenderScreenSpaceShadowMap calls this once, so a mono camera's shadow map is given
// back exactly once whether or not the quad was drawn.
void ReleaseShadowMapUnlessStereo(RenderTexture* shadowMap, bool stereo)
{
    if (stereo || shadowMap == nullptr)
        return;
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->ReleaseTempBuffer(shadowMap);
}

void RunScreenspaceMaskEvent(SharedLightData& light, int32_t event, GlobalShaderState& state, RenderNodeQueue& queue)
{
    ExecuteLightEventCommandBuffers(light, event, kEveryLightCommandBuffer, state, queue);
}

// The homogeneous point m * (p, 1) divided by its w.
bool ProjectPoint(const Matrix4x4f& m, float x, float y, float z, Vector3f& out)
{
    const float w = m.Get(3, 0) * x + m.Get(3, 1) * y + m.Get(3, 2) * z + m.Get(3, 3);
    // A zero w has no finite point. `out` stays unwritten and the caller must check the result.
    if (w == 0.0f)
        return false;
    out = Vector3f((m.Get(0, 0) * x + m.Get(0, 1) * y + m.Get(0, 2) * z + m.Get(0, 3)) / w,
        (m.Get(1, 0) * x + m.Get(1, 1) * y + m.Get(1, 2) * z + m.Get(1, 3)) / w,
        (m.Get(2, 0) * x + m.Get(2, 1) * y + m.Get(2, 2) * z + m.Get(2, 3)) / w);
    return true;
}

// The corners run around the edge, as a quad needs. One index serves the viewport point, the
// texture coordinate, the vertex and the ray, so reordering the table keeps them matched only
// while all loops read from it.
constexpr float kQuadCorners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
} // namespace

Material* GetScreenSpaceShadowMaterial()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return nullptr;
    const BuiltinShaderSettings& builtin = settings->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows);
    if (builtin.mode == BuiltinShaderSettings::kModeDisabled)
        return nullptr;
    // This runs on every call, not just the first, so the cached material can follow a change in
    // the settings.
    builtin.GetMaterial(s_CollectorMaterial, 1);
    // A material without a shader counts as none, because RenderScreenSpaceShadowMap dereferences
    // GetShader() without a test of its own.
    return s_CollectorMaterial != nullptr && s_CollectorMaterial->GetShader() != nullptr ? s_CollectorMaterial : nullptr;
}

void ForgetScreenSpaceShadowMaterial()
{
    s_CollectorMaterial = nullptr;
}

// The answer is used twice in one collection, for the collector's pass and for the light pass's
// soft keyword, so both agree.
bool ScreenSpaceShadowsSoftFiltering(int32_t shadowType)
{
    const QualitySettings* quality = GetQualitySettings();
    return quality != nullptr && SoftShadowsEnabled(quality->GetCurrent().shadows, quality->GetCurrent().shadowDistance)
        && shadowType == kLightShadowsSoft && (GetGpuCapabilities().shaderCaps & kShaderCapsSoftShadowFiltering) != 0;
}

int32_t FindScreenSpaceShadowPass(const Shader& shader, bool soft, bool forcedInverseProjection)
{
    const ParsedShader* parsed = shader.GetParsedForm();
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0)
        return 0;
    const SubShader& subShader = parsed->GetSubShader(0);
    const int32_t tag = GetShaderTagID(kScreenSpaceShadowFilterTag);
    // Returns the first pass whose tag value matches, so of two passes with the same tag the lower
    // index wins; -1 means none.
    const auto findPass = [&subShader, tag](const char* value) {
        const int32_t wanted = GetShaderTagID(value);
        for (int32_t index = 0; index < subShader.GetPassCount(); ++index)
        {
            const auto& tags = subShader.GetPass(index)->GetTags();
            const auto found = tags.find(tag);
            if (found != tags.end() && found->second == wanted)
                return index;
        }
        return -1;
    };
    int32_t pass = -1;
    if (soft)
    {
        // Soft filtering outranks the reconstruction method: if no pass offers both, the plain
        // soft pass is taken. With only "PCF_SOFT" at index 1, a soft, forced request finds -1 and
        // then 1, while a hard, forced request ends at pass 0.
        if (forcedInverseProjection)
            pass = findPass("PCF_SOFT_FORCE_INV_PROJECTION_IN_PS");
        if (pass < 0)
            pass = findPass("PCF_SOFT");
    }
    else if (forcedInverseProjection)
        pass = findPass("HardShadow_FORCE_INV_PROJECTION_IN_PS");
    return pass < 0 ? 0 : pass;
}

bool ScreenSpaceShadowsForceInverseProjection(Camera& camera)
{
    if (camera.IsProjectionMatrixImplicit())
        return false;
    const Matrix4x4f& projection = camera.GetProjectionMatrix();
    // A bottom row of (0, 0, 0, 1) keeps w at 1 for every point, as an orthographic matrix does. A
    // script's matrix with the row (0, 0, -1, 0) returns true here.
    return !(projection.Get(3, 0) == 0.0f && projection.Get(3, 1) == 0.0f && projection.Get(3, 2) == 0.0f
        && projection.Get(3, 3) == 1.0f);
}

void GetScreenSpaceShadowFarPlaneRays(Camera& camera, Vector3f out[4])
{
    const float farDistance = camera.GetProjectionFar();
    Matrix4x4f toCamera;
    // Camera space looks down negative z, so the flip makes depth positive: a point 100 units
    // ahead has z -100 before it and 100 after. The scale stands on the left so that it applies
    // after the world-to-camera transform.
    toCamera.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    toCamera = toCamera * camera.GetWorldToCameraMatrix();
    for (int32_t corner = 0; corner < 4; ++corner)
    {
        const Vector3f world =
            camera.ViewportToWorldPoint(Vector3f(kQuadCorners[corner][0], kQuadCorners[corner][1], farDistance));
        out[corner] = toCamera.MultiplyPoint3(world);
    }
}

bool GetScreenSpaceShadowSecondEyeRays(Camera& camera, Vector3f out[4])
{
    // The second eye's own camera space: its projection's far-plane corners, pushed out along
    // their rays to the camera's far distance so both eyes' rays scale by the same linear depth.
    Matrix4x4f projection, inverse;
    if (!GetVRDeviceInterface().GetEyeProjectionMatrix(camera, 1, projection) || !projection.Invert(inverse))
        return false;
    const float farDistance = camera.GetProjectionFar();
    Vector3f rays[4];
    for (int32_t corner = 0; corner < 4; ++corner)
    {
        Vector3f view;
        // Corners go from 0..1 to clip space's -1..1. A point with z at or above zero is not in
        // front of the eye, and the division below would fail or mirror the ray.
        if (!ProjectPoint(inverse, kQuadCorners[corner][0] * 2.0f - 1.0f, kQuadCorners[corner][1] * 2.0f - 1.0f, 1.0f, view)
            || view.z >= 0.0f)
            return false;
        // For a corner at (-50, 30, -100) and a far distance of 200 the scale is 2 and the ray is
        // (-100, 60, 200).
        const float scale = farDistance / -view.z;
        rays[corner] = Vector3f(view.x * scale, view.y * scale, farDistance);
    }
    // Copied only once all four corners succeeded, so a failure halfway cannot leave a mix of old
    // and new rays.
    for (int32_t corner = 0; corner < 4; ++corner)
        out[corner] = rays[corner];
    return true;
}

RenderTexture* RenderScreenSpaceShadowMap(Camera& camera, SharedLightData& light, RenderTexture* shadowMap,
    int32_t shadowType, int32_t cascadeSelector, GlobalShaderState& state, uint32_t setActiveFlags)
{
    const bool stereo = camera.GetStereoEnabled();
    Material* material = GetScreenSpaceShadowMaterial();
    if (material == nullptr)
    {
        ReportWarning("Screenspace cascaded shadow map support is disabled in graphics settings");
        ReleaseShadowMapUnlessStereo(shadowMap, stereo);
        return nullptr;
    }
    GfxDevice* device = GetGfxDevice();
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    // The collector reads the cascaded map itself, so the last two arguments stay off until the
    // quad is drawn.
    SetShadowKeywords(state, shadowType, cascadeSelector, false, false);

    const CollectorTarget size = GetCollectorTarget(camera, stereo);
    // A missing device or pool takes the same way out as a pool that has no texture to give.
    RenderTexture* target = device != nullptr && pool != nullptr
        ? pool->GetTempBufferWithFlags(size.width, size.height, 0, 0, size.flags, size.volumeDepth, 0, 1, 0)
        : nullptr;
    if (target == nullptr)
    {
        // Nothing to draw into: the light goes without its screen-space shadow, and its receivers
        // treat the missing texture as no shadow.
        ReleaseShadowMapUnlessStereo(shadowMap, stereo);
        return nullptr;
    }
    target->SetName("Screenspace ShadowMap");
    // Slice -1 binds the whole array so that one draw can reach both eyes.
    RenderTexture::SetActive(target, 0, -1, size.array ? -1 : 0, setActiveFlags);
    GraphicsClear(kGraphicsClearColor, kUncollectedColor, 0, state, 1.0f);
    // Under this projection a quad from 0 to 1 covers the target, and kQuadDepth lies within its
    // depth range.
    LoadFullScreenOrtho(*device, -1.0f, 100.0f);

    static const int32_t shadowMapName = PropertyNameToId("_ShadowMapTexture");
    material->SetTexture(shadowMapName, shadowMap);

    RenderNodeQueue queue;
    // Runs with the cleared target bound and before SetPass, so the collector's pass is applied
    // after whatever these command buffers set.
    RunScreenspaceMaskEvent(light, kEventBeforeScreenspaceMask, state, queue);

    const bool soft = ScreenSpaceShadowsSoftFiltering(shadowType);
    const bool forcedInverseProjection = ScreenSpaceShadowsForceInverseProjection(camera);
    const int32_t pass = FindScreenSpaceShadowPass(*material->GetShader(), soft, forcedInverseProjection);
    const uint32_t channels = material->SetPass(pass, state, 0);

    Vector3f rays[4];
    GetScreenSpaceShadowFarPlaneRays(camera, rays);
    const int32_t stereoMode = device->GetSinglePassStereo() != 0 ? GetVRDeviceInterface().GetSinglePassStereoMode() : 0;
    const bool secondEye = stereoMode == 2 || stereoMode == 3;
    // Starts as a copy of the first eye's rays, which remain in use if the second eye's cannot be
    // computed; that is why the result below is not tested.
    Vector3f secondEyeRays[4] = {rays[0], rays[1], rays[2], rays[3]};
    if (secondEye)
        GetScreenSpaceShadowSecondEyeRays(camera, secondEyeRays);

    device->SetWorldMatrix(Matrix4x4f::identity);
    device->ImmediateBegin(kImmediateQuads, int32_t(channels));
    for (int32_t corner = 0; corner < 4; ++corner)
    {
        const float u = kQuadCorners[corner][0], v = kQuadCorners[corner][1];
        // The texture coordinates are set before the vertex they belong to.
        device->ImmediateTexCoord(0, u, v, 0.0f);
        device->ImmediateTexCoord(kTexCoordFirstEye, rays[corner].x, rays[corner].y, rays[corner].z);
        if (secondEye)
            device->ImmediateTexCoord(kTexCoordSecondEye, secondEyeRays[corner].x, secondEyeRays[corner].y,
                secondEyeRays[corner].z);
        device->ImmediateVertex(u, v, kQuadDepth);
    }
    device->ImmediateEnd();

    // Must follow ImmediateEnd, since the quad samples this texture and the pool may hand it out
    // again.
    ReleaseShadowMapUnlessStereo(shadowMap, stereo);
    // Switches the keywords from collecting to the light pass, before the second event's command
    // buffers run.
    SetShadowKeywords(state, shadowType, cascadeSelector, true, soft);
    RunScreenspaceMaskEvent(light, kEventAfterScreenspaceMask, state, queue);
    queue.Cleanup();
    // The target is not released here; it passes to the caller.
    return target;
}

/*
 * Builds the deferred path's reflections in two stages: the default reflection and the probes are
 * blended into a temporary target, which is then composited over the lighting target.
 * RenderDeferredReflections needs the G-buffer's depth and stencil still intact, since its draws
 * touch only pixels marked as deferred objects. Each probe is drawn as a quad or a cube, chosen by
 * how its bounds meet the camera's planes, in ascending importance so that later probes cover
 * earlier ones. CompositeDeferredReflections uses the same material's second pass and has to run
 * after the first stage, whose target it samples.
 */
#include "Runtime/Rendering/RenderLoops/Deferred/DeferredReflections.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraMatrices.h"
#include "Runtime/Rendering/Camera/CameraStackRenderState.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/DeviceMatrices.h"
#include "Runtime/Rendering/Core/GraphicsClear.h"
#include "Runtime/Rendering/Core/ProceduralDraws.h"
#include "Runtime/Rendering/Lighting/PerObject/BuiltinTextureBinding.h"
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbe.h"
#include "Runtime/Rendering/Lighting/ReflectionProbes.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/RenderLoops/Deferred/LightShape.h"
#include "Runtime/Rendering/RenderLoops/StencilVolumePass.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/Texture.h"
#include "Runtime/Rendering/Textures/TextureSheetProperties.h"

namespace
{
constexpr int32_t kEventBeforeReflections = 21;
constexpr int32_t kEventAfterReflections = 22;
constexpr int32_t kBuiltinTextureDeferredReflections = 14;
constexpr int32_t kReflectionCubeDimension = 4;
constexpr int32_t kReflectionCompareEqual = 3;
constexpr int32_t kReflectionCompareGreater = 5;
constexpr int32_t kReflectionCompareAlways = 8;
constexpr int32_t kReflectionStencilZero = 1;
constexpr int32_t kReflectionCullFront = 1;
constexpr int32_t kReflectionCullBack = 2;
// The blend factors are floats because they are handed to the shader as material properties.
constexpr float kReflectionBlendZero = 0.0f;
constexpr float kReflectionBlendOne = 1.0f;
constexpr float kReflectionBlendDstColor = 2.0f;
constexpr float kReflectionBlendSrcAlpha = 5.0f;
constexpr float kReflectionBlendOneMinusSrcAlpha = 10.0f;
// Together with the far factor this pulls the planes slightly inwards, so a volume that just
// touches a plane already counts as reaching it: a near plane of 0.3 is tested as 0.3003.
constexpr float kReflectionNearFactor = 1.001f;
constexpr float kReflectionFarFactor = 0.999f;
constexpr float kMinimumBlendDistance = 0.001f;

// Kept between frames, so a lookup need not start from nothing; ForgetDeferredReflectionsMaterial
// is what clears it.
Material* s_DeferredReflectionsMaterial = nullptr;

// The first four ids index property sheets and materials, the others the device's built-in values;
// -1 means unresolved.
struct ReflectionNames
{
    int32_t srcBlend = -1, dstBlend = -1, lightAsQuad = -1, reflections = -1;
    int32_t specCube = -1, hdr = -1, boxMax = -1, boxMin = -1, probePosition = -1, blendPosition = -1;
};

const ReflectionNames& ReflectionPropertyNames()
{
    // Looked up once on first use; every later call returns the same ids.
    static const ReflectionNames names = [] {
        ReflectionNames n;
        ResolvePropertyName(n.srcBlend, "_SrcBlend");
        ResolvePropertyName(n.dstBlend, "_DstBlend");
        ResolvePropertyName(n.lightAsQuad, "_LightAsQuad");
        ResolvePropertyName(n.reflections, "_CameraReflectionsTexture");
        FindBuiltinTexParam("quelt_SpecCube0", &n.specCube);
        FindBuiltinVectorParam("quelt_SpecCube0_HDR", &n.hdr);
        FindBuiltinVectorParam("quelt_SpecCube0_BoxMax", &n.boxMax);
        FindBuiltinVectorParam("quelt_SpecCube0_BoxMin", &n.boxMin);
        FindBuiltinVectorParam("quelt_SpecCube0_ProbePosition", &n.probePosition);
        FindBuiltinVectorParam("quelt_SpecCube1_ProbePosition", &n.blendPosition);
        return n;
    }();
    return names;
}

/// The cube reflection's box, position and blend values for the next draws.
void SetReflectionValues(BuiltinShaderParamValues& builtins, const Texture* texture, const Vector4f& decode, const Vector4f& boxMax,
    const Vector4f& boxMin, const Vector4f& position, float blendDistance)
{
    const ReflectionNames& names = ReflectionPropertyNames();
    // A missing texture is bound as id 0 with the cube dimension, so the slot does not keep the
    // previous probe's cube.
    BindBuiltinTextureChecked(builtins, names.specCube, texture != nullptr ? texture->GetTextureID() : 0, kReflectionCubeDimension);
    builtins.GetWritableVectorParam(names.hdr) = decode;
    builtins.GetWritableVectorParam(names.boxMax) = boxMax;
    builtins.GetWritableVectorParam(names.boxMin) = boxMin;
    builtins.GetWritableVectorParam(names.probePosition) = position;
    // The blend distance travels in the w of the second probe's position, whose x, y and z are
    // left at 0.
    builtins.GetWritableVectorParam(names.blendPosition) = Vector4f(0.0f, 0.0f, 0.0f, blendDistance);
}

// Reads bit 128 alone, so the layer, lighting and volume bits of a pixel have no effect; callers
// pair it with reference 0x80.
GfxStencilState ReflectionObjectStencil()
{
    GfxStencilState stencil;
    stencil.stencilEnable = true;
    stencil.readMask = 0x80;
    stencil.writeMask = 0xFF;
    stencil.front.compareFunction = stencil.back.compareFunction = kReflectionCompareEqual;
    return stencil;
}

Mesh* ReflectionCube()
{
    // Null when the resource is not found or is no mesh, which DrawReflectionCube accepts.
    return dynamic_cast<Mesh*>(GetBuiltinResourceByPath(Mesh::GetClassTypeRecord(), core::string("Cube.fbx")));
}

void DrawReflectionCube(Mesh* cube, uint32_t channels, const Matrix4x4f& matrix)
{
    // Without the cube the volume-shaped probes are left out, while the default reflection and the
    // quad-shaped probes still draw.
    if (cube == nullptr)
        return;
    for (int32_t subMesh = 0; subMesh < int32_t(cube->GetSubMeshCount()); ++subMesh)
        DrawMeshNow(channels, *cube, subMesh, matrix);
}
} // namespace

// Treats the probe as a sphere at `depth` along the view. With planes 0.3 and 1000 and radius 5,
// depth 10 reaches neither plane and gives the stencil volume, depth 3 gives back faces, depth 998
// gives front faces. Radius 600 at depth 500 reaches both and gives the quad.
DeferredReflectionShape ChooseDeferredReflectionShape(float nearPlane, float farPlane, float depth, float radius)
{
    // Touching counts as reaching, here and for the far plane, so a borderline volume is never
    // drawn with faces that might be clipped.
    const bool reachesNear = nearPlane >= depth - radius;
    const bool reachesFar = depth + radius >= farPlane;
    if (reachesNear && reachesFar)
        return kDeferredReflectionQuad;
    if (reachesNear)
        return kDeferredReflectionBackFaces;
    return reachesFar ? kDeferredReflectionFrontFaces : kDeferredReflectionStencilVolume;
}

float DeferredReflectionBlendDistance(float blendDistance)
{
    // Keeps the distance above zero: 0 and negative settings both become 0.001, so the grown box
    // is always a little larger than the probe's own.
    return std::max(blendDistance, kMinimumBlendDistance);
}

// Ascending importance, as the probe drawn last ends up on top: importance 1 is drawn before
// importance 2. At equal importance the larger probe goes first, so a small probe inside a large
// one stays visible. A null probe ranks as importance 1.
bool DrawsDeferredReflectionFirst(const ReflectionProbe* a, const ReflectionProbe* b)
{
    const int32_t importanceA = a != nullptr ? a->GetSettings().m_Importance : 1;
    const int32_t importanceB = b != nullptr ? b->GetSettings().m_Importance : 1;
    if (importanceA != importanceB)
        return importanceA < importanceB;
    return IsReflectionProbeLarger(a, b);
}

Material* GetDeferredReflectionsMaterial()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return nullptr;
    const BuiltinShaderSettings& setting = settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections);
    if (setting.mode == BuiltinShaderSettings::kModeDisabled)
        return nullptr;
    // The cached pointer is passed in and whatever it holds afterwards is returned, so callers
    // have to allow for null here as well.
    setting.GetMaterial(s_DeferredReflectionsMaterial, 1);
    return s_DeferredReflectionsMaterial;
}

// Hands the pointer to the caller and clears the cache in one step, so the next request starts
// from null and cannot return a material the caller has since destroyed.
Material* ForgetDeferredReflectionsMaterial()
{
    Material* material = s_DeferredReflectionsMaterial;
    s_DeferredReflectionsMaterial = nullptr;
    return material;
}

// Null with `alive` true means no reflections could be drawn but the camera is fine. When `alive`
// is false the camera must not be touched again, even though a target is returned.
RenderTexture* RenderDeferredReflections(Camera& camera, Material& material, RenderSurface* depthSurface, bool hdr,
    GlobalShaderState& context, bool& alive)
{
    alive = true;
    GfxDevice* device = GetGfxDevice();
    RenderManager* manager = GetRenderManager();
    CameraStackRenderState* state = manager != nullptr ? manager->GetCurrentStackState() : nullptr;
    RenderTexture* target = state != nullptr
        ? state->GetBuiltinRenderTexture(kBuiltinTextureDeferredReflections, -1, -1, 0, GetCameraTargetFormat(hdr, true, false), 0, 0, 0, 1)
        : nullptr;
    if (device == nullptr || target == nullptr)
        return nullptr;
    target->SetName("Deferred Reflections");
    target->SetFilterMode(0);
    // A target whose surfaces cannot be created is given up before anything is bound, so the
    // previous render target stays active.
    if (!RenderTexture::EnsureCreated(target))
        return nullptr;
    // Only the colour target is new; the caller's depth surface is bound with it because the
    // stencil tests and volume shapes rely on the G-buffer's contents.
    RenderSurface* colors[] = {target->GetColorSurface()};
    RenderTexture* textures[] = {target};
    RenderTexture::BindRenderTargets(1, colors, depthSurface, textures, 0, -1, 0, 0);
    // Clears colour alone, since clearing depth or stencil would erase the object marks tested
    // below. Pixels no reflection reaches stay black with alpha 0.
    GraphicsClear(kGraphicsClearColor, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 0, context, 1.0f);
    device->SetOddNegativeScale(false);
    // The event's callbacks may destroy the camera, so a false result leaves at once, without
    // reading the camera again.
    if (!camera.ExecuteCommandBuffersForEvent(kEventBeforeReflections, context))
    {
        alive = false;
        return target;
    }

    const ReflectionNames& names = ReflectionPropertyNames();
    const float nearPlane = camera.GetProjectionNear() * kReflectionNearFactor;
    const float farPlane = camera.GetProjectionFar() * kReflectionFarFactor;
    // A camera looks down its negative z axis, hence the negation. The length is divided out so
    // that distances along `view` are in world units; a collapsed axis gives a zero vector instead
    // of a division by almost 0.
    const Vector3f axis = camera.GetCameraToWorldMatrix().GetAxis(2);
    const float axisLength = Magnitude(axis);
    const Vector3f view = axisLength > 1e-5f ? -axis / axisLength : Vector3f(0.0f, 0.0f, 0.0f);
    // Subtracted from a probe centre's own projection on `view` to get its depth: a camera at 4
    // along the view and a centre at 14 give depth 10.
    const float cameraOffset = Dot(view, camera.GetPosition());

    GfxRasterState cullFront;
    cullFront.cullMode = kReflectionCullFront;
    GfxRasterState cullBack;
    cullBack.cullMode = kReflectionCullBack;
    GfxDepthState greater;
    greater.depthWrite = false;
    greater.depthFunction = kReflectionCompareGreater;
    GfxDepthState always;
    always.depthWrite = false;
    always.depthFunction = kReflectionCompareAlways;
    const DeviceStencilState* disabled = device->CreateStencilState(GfxStencilState {});
    const DeviceStencilState* objects = device->CreateStencilState(ReflectionObjectStencil());
    BuiltinShaderParamValues& builtins = device->GetBuiltinParamValues();
    ShaderParameterSheet& globals = context.GetGlobalSheet();
    const float infinity = std::numeric_limits<float>::infinity();

    // The default reflection everywhere first, unless it is the stand-in for none.
    if (const ReflectionProbes* probes = GetReflectionProbes())
    {
        const Texture* fallback = probes->GetDefaultReflectionTexture();
        const bool realDefault = probes->GetDefaultTextureID() != 0 && FindRegisteredObject(probes->GetDefaultTextureID()) == fallback;
        // The infinite box contains every point, and the zero position switches box projection off
        // through its w.
        SetReflectionValues(builtins, fallback, probes->GetTextureHDRDecodeValues(fallback), Vector4f(infinity, infinity, infinity, 1.0f),
            Vector4f(-infinity, -infinity, -infinity, 1.0f), Vector4f(0.0f, 0.0f, 0.0f, 0.0f), 1.0f);
        globals.SetFloat(names.lightAsQuad, 1.0f);
        // One and Zero overwrite the target, which is right for the first layer because nothing
        // lies beneath it yet.
        material.SetFloat(names.srcBlend, kReflectionBlendOne);
        material.SetFloat(names.dstBlend, kReflectionBlendZero);
        if (realDefault)
        {
            DeviceViewProjectionState saved;
            SaveDeviceViewProjection(saved, *device);
            LoadFullScreenOrtho(*device, 0.0f, camera.GetProjectionFar());
            const uint32_t channels = material.SetPass(0, context, 0);
            // Set after SetPass so that it replaces the pass's depth state: the quad covers the
            // screen and the stencil alone decides which pixels take the reflection.
            device->SetDepthState(device->CreateDepthState(always));
            device->SetStencilState(objects, 0x80);
            const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
            DrawLightQuadBothEyes(*device, camera, channels, whole, nearPlane);
            RestoreDeviceViewProjection(saved);
        }
    }

    // Then each probe, blended over what is there.
    material.SetFloat(names.srcBlend, kReflectionBlendSrcAlpha);
    // Ordinary alpha blending: at alpha 0.25 a probe contributes a quarter and three quarters of
    // what was drawn before remain.
    material.SetFloat(names.dstBlend, kReflectionBlendOneMinusSrcAlpha);
    // Sorted as a temporary copy, so the shared probe list keeps its own order.
    dynamic_array<ReflectionProbe*> probes(kMemTempAlloc);
    if (const ReflectionProbes* list = GetReflectionProbes())
        probes = list->GetProbes();
    std::sort(probes.begin(), probes.end(), &DrawsDeferredReflectionFirst);
    Mesh* cube = probes.empty() ? nullptr : ReflectionCube();
    for (ReflectionProbe* probe : probes)
    {
        if (probe == nullptr)
            continue;
        // One clamped value serves both the size of the drawn box and the shader's blend, so the
        // two agree on where the probe ends.
        const float blend = DeferredReflectionBlendDistance(probe->GetSettings().m_BlendDistance);
        const AABB bounds = probe->GetWorldBounds();
        // The box grows by the blend distance on each side, so the fade-out zone is covered too.
        const Vector3f grown = bounds.m_Extent + Vector3f(blend, blend, blend);
        Matrix4x4f scale, matrix;
        // The extent is a half size, so it is doubled: extent 5 and blend 1 give a grown extent of
        // 6 and a scale of 12.
        scale.SetScale(grown * 2.0f);
        matrix.SetTranslate(bounds.m_Center);
        // Scale first, then translation; there is no rotation because the bounds are aligned with
        // the world axes.
        matrix = matrix * scale;
        const Transform* transform = GetTransformOfObject(probe);
        // The probe's own position may lie off the centre of its bounds; the centre serves only
        // when it has no transform.
        const Vector3f position = transform != nullptr ? transform->GetPosition() : bounds.m_Center;
        const Texture* texture = dynamic_cast<const Texture*>(FindRegisteredObject(probe->GetTexture()));
        // The shader gets the box without the blend margin and the distance separately. The w of
        // the position turns box projection on with 1 and off with 0.
        SetReflectionValues(builtins, texture, probe->GetTextureHDRDecodeValues(),
            Vector4f(bounds.m_Center.x + bounds.m_Extent.x, bounds.m_Center.y + bounds.m_Extent.y, bounds.m_Center.z + bounds.m_Extent.z, 1.0f),
            Vector4f(bounds.m_Center.x - bounds.m_Extent.x, bounds.m_Center.y - bounds.m_Extent.y, bounds.m_Center.z - bounds.m_Extent.z, 1.0f),
            Vector4f(position.x, position.y, position.z, probe->GetSettings().m_BoxProjection ? 1.0f : 0.0f), blend);

        DeviceViewProjectionState saved;
        SaveDeviceViewProjection(saved, *device);
        // Distance of the box centre in front of the camera, negative when it is behind.
        const float depth = Dot(view, bounds.m_Center) - cameraOffset;
        // The radius is the grown box's half diagonal, so the sphere encloses all its corners: an
        // extent of 6 on each axis gives about 10.4. Some boxes that miss a plane are therefore
        // treated as reaching it, which costs speed but not correctness.
        switch (ChooseDeferredReflectionShape(nearPlane, farPlane, depth, Magnitude(grown)))
        {
        case kDeferredReflectionQuad:
        {
            globals.SetFloat(names.lightAsQuad, 1.0f);
            LoadFullScreenOrtho(*device, 0.0f, camera.GetProjectionFar());
            const uint32_t channels = material.SetPass(0, context, 0);
            // Keeps the quad from being culled where reversed depth is in use; the override is
            // lifted right after the draw so that the cubes are culled normally again.
            if (GetGpuCapabilities().usesReversedZBuffer)
                device->SetForceCullMode(0);
            device->SetStencilState(objects, 0x80);
            const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
            DrawLightQuadBothEyes(*device, camera, channels, whole, nearPlane);
            device->SetForceCullMode(-1);
            break;
        }
        case kDeferredReflectionBackFaces:
        {
            globals.SetFloat(names.lightAsQuad, 0.0f);
            const uint32_t channels = material.SetPass(0, context, 0);
            // The near side may be clipped, so the back faces are drawn, and Greater keeps the
            // surfaces in front of them.
            device->SetRasterState(device->CreateRasterState(cullFront));
            device->SetDepthState(device->CreateDepthState(greater));
            device->SetStencilState(objects, 0x80);
            DrawReflectionCube(cube, channels, matrix);
            break;
        }
        case kDeferredReflectionFrontFaces:
        {
            globals.SetFloat(names.lightAsQuad, 0.0f);
            const uint32_t channels = material.SetPass(0, context, 0);
            // Its front faces alone: the pass draws both, and a surface behind the volume's near
            // side would get the probe twice.
            device->SetRasterState(device->CreateRasterState(cullBack));
            device->SetStencilState(objects, 0x80);
            DrawReflectionCube(cube, channels, matrix);
            break;
        }
        case kDeferredReflectionStencilVolume:
        {
            globals.SetFloat(names.lightAsQuad, 0.0f);
            // First marks the pixels whose surface lies inside the cube; the second draw of the
            // same cube then shades only those.
            DrawReflectionCube(cube, SetupStencilVolumePass(*device, context, 0, 128), matrix);
            // Puts back full colour writes with a plain overwrite before SetPass, so the marking
            // step's blend state does not carry over.
            GfxBlendState blend;
            for (GfxBlendTargetState& targetBlend : blend.renderTarget)
            {
                targetBlend.writeMask = 15;
                targetBlend.sourceBlend = targetBlend.sourceBlendAlpha = 1;
                targetBlend.destinationBlend = targetBlend.destinationBlendAlpha = 0;
                targetBlend.blendOperation = targetBlend.blendOperationAlpha = 0;
            }
            device->SetBlendState(device->CreateBlendState(blend));
            const uint32_t channels = material.SetPass(0, context, 0);
            // Only inside the marked volume, clearing the mark as it draws.
            GfxStencilState inside;
            inside.stencilEnable = true;
            // 0x90 is the object bit 0x80 plus the volume bit 0x10, and the reference is the same:
            // a pixel must be a deferred object and marked.
            inside.readMask = 0x90;
            // Only the mark is written, so the clearing below leaves the object bit in place for
            // the next probe.
            inside.writeMask = kStencilVolumeBit;
            inside.front.compareFunction = inside.back.compareFunction = kReflectionCompareEqual;
            // Clears the mark whichever way the tests turn out, so none is left for the next
            // probe's volume.
            inside.front.passOperation = inside.front.failOperation = inside.front.depthFailOperation = kReflectionStencilZero;
            inside.back = inside.front;
            device->SetStencilState(device->CreateStencilState(inside), 0x90);
            // Its front faces alone: a back face reaching a marked pixel first would clear the mark
            // before the front face could draw there.
            device->SetRasterState(device->CreateRasterState(cullBack));
            DrawReflectionCube(cube, channels, matrix);
            break;
        }
        }
        // Undone for each probe because the quad case loads an orthographic projection, and the
        // next cube needs the camera's.
        RestoreDeviceViewProjection(saved);
    }

    // Switched off before the callbacks run, so that their draws are not limited to the deferred
    // objects.
    device->SetStencilState(disabled, 0);
    alive = camera.ExecuteCommandBuffersForEvent(kEventAfterReflections, context);
    return target;
}

// Draws the finished reflections over the whole lighting target with the material's second pass,
// blended the way the lights are so that both encodings stay consistent.
void CompositeDeferredReflections(Camera& camera, Material& material, RenderTexture& reflections, RenderTexture* lighting, bool hdr,
    GlobalShaderState& context)
{
    GfxDevice* device = GetGfxDevice();
    const Shader* shader = material.GetShader();
    // Pass 1 is used below, so a material with fewer than two passes is skipped before any state
    // changes.
    if (device == nullptr || shader == nullptr || material.GetPassCount() < 2)
        return;
    const ReflectionNames& names = ReflectionPropertyNames();
    // Adds in the floating-point case; otherwise multiplies the encoded target, as the light draws
    // do.
    material.SetFloat(names.srcBlend, hdr ? kReflectionBlendOne : kReflectionBlendDstColor);
    material.SetFloat(names.dstBlend, hdr ? kReflectionBlendOne : kReflectionBlendZero);
    const SheetTextureDescription description = DescribeTextureForSheet(reflections, false);
    // Publishes the reflection target as a global texture, which has to happen before SetPass for
    // this draw to sample it.
    context.GetGlobalSheet().SetTextureFromDescription(TexturePropertyNames(names.reflections), &description);
    context.GetGlobalSheet().SetFloat(names.lightAsQuad, 1.0f);
    // Makes the lighting buffer the target in place of the reflection texture, which must not be
    // drawn into while it is being sampled.
    RenderTexture::SetActive(lighting);
    DeviceViewProjectionState saved;
    SaveDeviceViewProjection(saved, *device);
    LoadFullScreenOrtho(*device, 0.0f, camera.GetProjectionFar());
    const uint32_t channels = material.SetPass(1, context, 0);
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    DrawLightQuadBothEyes(*device, camera, channels, whole, camera.GetProjectionNear() * kReflectionNearFactor);
    RestoreDeviceViewProjection(saved);
}

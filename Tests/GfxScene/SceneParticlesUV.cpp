// Scene "particles-uv" (GL core and Vulkan, a 64 x 64 target): a 16-pixels-a-unit orthographic
// camera clearing to black and one particle of size 2, unrotated, white, standing at the window's
// centre, drawn as a view-aligned billboard through the camera's particle geometry batch with the
// built-in flare shader (texture times vertex colour, added onto the black background) on a 32 x 32
// texture whose texel (x, y) is (8x + 4, 8y + 4, 0): every pixel of the quad shows the texel its
// texture coordinates reach, so the frame shows where each corner's UV went.
// "particles-uv: count N" gives the live particles.
//
// The reference is the pixel square the size-2 particle covers, pixels 16 to 47 both ways, each
// pixel the texel under its centre (u = (x - 16 + 0.5) / 32, v likewise upwards: texel centres,
// so filtering changes nothing), the clear colour elsewhere; no pixel is an edge (the quad's sides
// lie on pixel boundaries).
#include <algorithm>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneHarness.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"

namespace
{
// Renders one camera and one particle system through the render manager, and keeps the frame's
// bytes to compare with an image computed on the CPU. The run callback fills the single file-level
// state object, the read callback converts its stored frame, and the finish callback destroys what
// the state records and resets it, so they must go in that order. The texture fill and the
// reference share one texel formula, so the two cannot drift apart. The finish step tests pointers
// and flags first, which lets it follow a run that stopped halfway.
constexpr float kSceneParticlesUVBackground[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr uint32_t kSceneParticlesUVLayer = 0;
constexpr uint32_t kSceneParticlesUVSolidColor = 2;
// Tied to the particle size and the texel count: 2 units x 16 pixels = 32 pixels = 32 texels, one
// texel per pixel. Changing one alone can move the samples off texel centres, where filtering
// alters the colours.
constexpr double kSceneParticlesUVPixelsPerUnit = 16.0;
constexpr int32_t kSceneParticlesUVTexels = 32;
constexpr float kSceneParticlesUVSize = 2.0f;

struct SceneParticlesUVState
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    Camera* camera = nullptr;
    GameObject* system = nullptr;
    Material* material = nullptr;
    Texture2D* coordinates = nullptr;
    // Set right after the class is initialized, so that the finish step cleans the class up only
    // when a run got that far.
    bool classInitialized = false;
    std::vector<uint8_t> frame;
} s_SceneParticlesUV;

// Valid for indices 0 to 31, giving 4, 12, ... 252: all distinct, none equal to the black clear.
// Index 32 would give 260, which wraps to 4 in a byte.
uint8_t SceneParticlesUVTexel(int32_t index)
{
    return uint8_t(8 * index + 4);
}

// Column goes to red and row to green, so swapped coordinates show as exchanged channels and a
// mirrored axis as a reversed ramp.
void FillSceneParticlesUVTexels(Texture2D&, uint8_t* texel, int32_t x, int32_t y, int32_t, int32_t)
{
    texel[0] = SceneParticlesUVTexel(x);
    texel[1] = SceneParticlesUVTexel(y);
    texel[2] = 0;
    texel[3] = 255;
}

// Null in gives null out, so a caller has one result to test.
ParticleSystem* SystemOf(GameObject* gameObject)
{
    return gameObject != nullptr
        ? static_cast<ParticleSystem*>(FindComponentOfType(*gameObject, *ParticleSystem::GetClassTypeRecord()))
        : nullptr;
}

ParticleSystemRenderer* RendererOf(GameObject* gameObject)
{
    return gameObject != nullptr
        ? static_cast<ParticleSystemRenderer*>(FindComponentOfType(*gameObject, *ParticleSystemRenderer::GetClassTypeRecord()))
        : nullptr;
}

// One still particle at (x, y) in world space, born by a burst of one.
GameObject* MakeSceneParticlesUVSystem(GfxSceneContext& context, double x, double y)
{
    // Only the particle system is asked for by name; its renderer is expected to come with it,
    // which is why the check below covers both.
    GameObject& gameObject = CreateGameObjectWithHideFlags("UV", false, 0, {"Transform", "ParticleSystem"});
    ParticleSystem* system = SystemOf(&gameObject);
    ParticleSystemRenderer* renderer = RendererOf(&gameObject);
    if (system == nullptr || renderer == nullptr)
    {
        context.Log("particles-uv: the ParticleSystem or its renderer did not attach\n");
        // The scene state does not hold this object yet, so the finish step could not reach it; it
        // has to go here.
        DestroyGameObject(gameObject);
        return nullptr;
    }
    // Depth 10 lies between the camera's near and far planes (0.3 and 100); under the orthographic
    // projection it does not change the drawn size.
    gameObject.GetTransform()->SetPosition(Vector3f(float(x), float(y), 10.0f));
    ParticleSystemReadOnlyState& settings = system->GetReadOnlyState();
    settings.moveWithTransform = kParticleSimulationWorld;
    settings.looping = true;
    settings.playOnAwake = false;
    system->SetRandomSeed(0x5EED0003u);
    ParticleSystemModules& modules = system->GetModules();
    // Five seconds far outlasts the two steps of 1/60 second simulated below, so the particle is
    // still alive when drawn.
    modules.initial.startLifetime.Reset(kMinMaxCurveScalar, 5.0f);
    modules.initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
    modules.initial.startSize.Reset(kMinMaxCurveScalar, kSceneParticlesUVSize);
    modules.initial.startRotation.Reset(kMinMaxCurveScalar, 0.0f);
    modules.initial.startColor.Reset(kMinMaxGradientColor);
    modules.initial.startColor.SetMaxColor(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    // With the shape off, the particle starts at the system's own position instead of somewhere in
    // an emitter shape.
    modules.shape.SetEnabled(false);
    // No continuous emission: the burst is the sole source, which keeps the count at one.
    modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
    modules.emission.burstCount = 1;
    modules.emission.bursts[0].Reset();
    modules.emission.bursts[0].time = 0.0f;
    modules.emission.bursts[0].countCurve.Reset(kMinMaxCurveScalar, 1.0f);
    renderer->SetRenderMode(0);
    // The slot count comes first so that slot 0 exists for the material. The scene's material must
    // already have been made, as it is dereferenced unchecked.
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(s_SceneParticlesUV.material->GetInstanceID(), 0);
    gameObject.Activate();
    // The burst at time 0 is emitted by the step after the restart.
    system->Simulate(1.0f / 60.0f, true, true);
    // Restart is off this time; restarting again would put the system back before its burst.
    system->Simulate(1.0f / 60.0f, false, true);
    return &gameObject;
}

// The texture and material are made before the particle system, whose renderer needs them. On
// failure, whatever was already stored in the state is left for the finish step.
bool MakeSceneParticlesUVObjects(GfxSceneContext& context)
{
    SceneParticlesUVState& scene = s_SceneParticlesUV;
    auto* shader = static_cast<Shader*>(GetBuiltinResourceByPath(Shader::GetClassTypeRecord(), core::string("Internal-Flare.shader")));
    scene.coordinates = CreateBuiltinTexture2D("SceneParticlesUVTexels", kSceneParticlesUVTexels, kSceneParticlesUVTexels,
        kTexFormatRGBA32, &FillSceneParticlesUVTexels, 0, false);
    if (shader == nullptr || scene.coordinates == nullptr)
    {
        context.Log("particles-uv: the built-in flare shader or the texture did not load\n");
        return false;
    }
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    scene.material = MakeGfxSceneColorMaterial(*shader, white);
    if (scene.material == nullptr)
    {
        context.Log("particles-uv: the material could not be made\n");
        return false;
    }
    scene.material->SetTexture(PropertyNameToId("_FlareTexture"), scene.coordinates);

    // Camera and particle share this x and y, (32, 32) for a 64 x 64 target, so the particle
    // projects to the window's centre at any scale.
    const double halfWidth = context.width * 0.5, halfHeight = context.height * 0.5;
    const GfxSceneCubeView view = {{{halfWidth, halfHeight, 0.0}, {0.0, 1.0, 0.0}, 0.0, 1.0}, 60.0f};
    scene.camera = &MakeGfxSceneCubeCamera("Main", 0.0f, kSceneParticlesUVSolidColor, kSceneParticlesUVLayer,
        kSceneParticlesUVBackground, view, 0.3f, 100.0f);
    // Once this is on, the view's 60 degree field of view no longer shapes the image.
    scene.camera->SetOrthographic(true);
    // The orthographic size is half the visible height: 32 / 16 = 2 units, so 4 units span the 64
    // pixels.
    scene.camera->SetOrthographicSize(float(halfHeight / kSceneParticlesUVPixelsPerUnit));
    scene.camera->GetGameObjectPtr()->Activate();
    scene.system = MakeSceneParticlesUVSystem(context, halfWidth, halfHeight);
    return scene.system != nullptr;
}

bool RunSceneParticlesUV(GfxSceneContext& context)
{
    SceneParticlesUVState& scene = s_SceneParticlesUV;
    const bool vulkan = context.deviceName == "vulkan";
    if (StartGfxSceneCubeScene(context, "particles-uv", scene.data, scene.objectModel) == nullptr)
        return false;
    ParticleSystem::InitializeClass();
    scene.classInitialized = true;
    if (!MakeSceneParticlesUVObjects(context))
        return false;
    // Passes the positions set during creation on to the renderers before the camera draws them.
    DispatchTransformChanges(GetRendererRegistry());
    GfxDevice& device = *context.device;
    BeginSceneBackBufferFrame(context, device);
    GetRenderManager()->RenderCameras(0);
    // The lookup cannot be null here: the system is stored only after its component was found.
    context.Log("particles-uv: count %u\n", unsigned(SystemOf(scene.system)->GetParticles().GetParticleCount()));
    device.SetViewport(RectInt {0, 0, context.width, context.height});
    const bool ended = EndSceneFrame(context, device, vulkan, "particles-uv", scene.frame);
    device.FinishRendering();
    return ended;
}

bool ReadSceneParticlesUVResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_SceneParticlesUV.frame, context.width, context.height);
    return true;
}

bool DrawSceneParticlesUVReference(GfxSceneContext& context, ComparedImage& image)
{
    // 2 x 0.5 x 16 = 16 pixels, which puts the left and bottom sides at 32 - 16 = 16.
    const double half = kSceneParticlesUVSize * 0.5 * kSceneParticlesUVPixelsPerUnit;
    const double left = context.width * 0.5 - half, bottom = context.height * 0.5 - half;
    return DrawGfxSceneEdgedReference(context, "particles-uv", image, [&](double x, double y, uint8_t rgb[3]) {
        // At pixel centre x = 16.5, u = 0.5 / 32 and the texel index is 0 (red 4); at x = 47.5, u
        // = 31.5 / 32 and the index is 31 (red 252).
        const double u = (x - left) / (2.0 * half), v = (y - bottom) / (2.0 * half);
        rgb[0] = rgb[1] = rgb[2] = 0;
        // The bounds are needed before the cast, which truncates towards zero: at x = 15.5 the
        // product is -0.5, which would become texel 0 and widen the square.
        if (u > 0.0 && u < 1.0 && v > 0.0 && v < 1.0)
        {
            rgb[0] = SceneParticlesUVTexel(int32_t(u * kSceneParticlesUVTexels));
            rgb[1] = SceneParticlesUVTexel(int32_t(v * kSceneParticlesUVTexels));
        }
        return false;
    });
}

// Users go before what they use: the particle system and camera first, then the material and its
// texture, and the particle class only after its last instance.
void FinishSceneParticlesUV(GfxSceneContext&)
{
    SceneParticlesUVState& scene = s_SceneParticlesUV;
    if (scene.system != nullptr)
        DestroyGameObject(*scene.system);
    if (scene.camera != nullptr)
        DestroyGameObject(*scene.camera->GetGameObjectPtr());
    if (scene.material != nullptr)
        DestroyObjectInstance(scene.material);
    if (scene.coordinates != nullptr)
        DestroyObjectInstance(scene.coordinates);
    for (int32_t kind : {kBlitMaterialCopy, kBlitMaterialCopyDepth})
        if (Material* material = GetBlitMaterial(kind))
            DestroyObjectInstance(material);
    // Drops the cached blit materials just destroyed, so that a later scene does not pick up
    // dangling pointers.
    ForgetBlitMaterials();
    if (scene.classInitialized)
        ParticleSystem::CleanupClass();
    StopGfxSceneRenderer({}, scene.objectModel, scene.data);
    s_SceneParticlesUV = SceneParticlesUVState();
}
} // namespace

extern const GfxScene kSceneParticlesUV;
// The reference is computed without a graphics API, so one function fills both the GL and the
// Vulkan reference slots.
const GfxScene kSceneParticlesUV = {"particles-uv",
    "one still size-2 particle drawn as a view-aligned billboard on a 64 x 64 target with a texture of its texture "
    "coordinates; the reference is the pixel square the particle covers, each pixel the texel under its centre",
    &RunSceneParticlesUV, &ReadSceneParticlesUVResult, &DrawSceneParticlesUVReference, &FinishSceneParticlesUV,
    &DrawSceneParticlesUVReference, false};

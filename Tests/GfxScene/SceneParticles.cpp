// Scene "particles" (GL core and Vulkan): a 1:1 orthographic camera (size half the window height,
// centred on the window) clearing to black, and two particle systems simulated in world space from
// fixed seeds for 60 steps of 1/60 s, each a burst of 140 at the start and 10 a second after it,
// shot upwards through a cone of 40 degrees from (200, 120) and from (440, 120), in dim colours: the left one drawn as
// view-aligned billboards, the right one as particles stretched along their motion. Both are drawn
// with the built-in flare shader (texture times vertex colour, added onto the black background) on
// a white texture, through the camera's one particle geometry batch and the particle render nodes.
// "particles: counts A B" gives the live particles of the two systems, "particles: offsets A B, one
// chunk N" the first bytes of their vertices in the batch's chunk and whether they share it.
//
// The velocity and colour modules take part: the left system feels a force over its lifetime in
// world space (a curve on y) and is emitted from an emitter moving right whose velocity it partly
// inherits, its colours follow a blend gradient over the lifetime; the right system's speed is
// limited (dampen 0.3) and dragged, its colours follow a fixed gradient over the lifetime, then a
// blend gradient over its speed.
//
// The reference (on both devices) is the harness's own picture of the particles read back from the
// systems' storage: each quad's corners worked out in double precision from the particle's
// position, size, rotation and velocity and the camera's matrices by the billboard and stretched
// formulas, every pixel centre inside a quad adding that particle's colour (clamped to 255 as the
// blend does), black elsewhere; "edges.png" marks the pixels within one pixel of a quad's edge.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Math/Gradient/Gradient.h"
#include "Runtime/Math/Gradient/OptimizedGradient.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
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
constexpr float kSceneParticlesNear = 0.3f;
constexpr float kSceneParticlesFar = 100.0f;
constexpr float kSceneParticlesBackground[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr uint32_t kSceneParticlesLayer = 0;
constexpr uint32_t kSceneParticlesSolidColor = 2;
constexpr double kSceneParticlesDepth = 10.0;
constexpr int kSceneParticlesSteps = 60;
constexpr float kSceneParticlesStep = 1.0f / 60.0f;
constexpr float kSceneParticlesBurst = 140.0f;
constexpr float kSceneParticlesRate = 10.0f;
constexpr double kSceneParticlesEdgeDistance = 1.0;
constexpr uint16_t kStretchedMode = 1;

struct SceneParticlesState
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    Camera* camera = nullptr;
    GameObject* systems[2] = {nullptr, nullptr};
    Material* material = nullptr;
    Texture2D* white = nullptr;
    bool classInitialized = false;
    std::vector<uint8_t> frame;
    /// Each particle's quad in window pixels (x right, y up) and its colour, from the storage.
    struct Quad
    {
        std::array<std::array<double, 2>, 4> corners;
        uint8_t rgb[3];
        double box[4];
    };
    std::vector<Quad> quads;
} s_SceneParticles;

void FillSceneParticlesWhite(Texture2D&, uint8_t* texel, int32_t, int32_t, int32_t, int32_t)
{
    texel[0] = texel[1] = texel[2] = texel[3] = 255;
}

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

// A world-space system at (x, 120) shooting upwards: sizes 6 to 18 pixels, speeds 60 to 160 a
// second through a cone of 40 degrees, random rotations, dim random colours, the given seed.
GameObject* MakeSceneParticleSystem(GfxSceneContext& context, const char* name, double x, uint32_t seed, uint16_t renderMode)
{
    GameObject& gameObject = CreateGameObjectWithHideFlags(name, false, 0, {"Transform", "ParticleSystem"});
    ParticleSystem* system = SystemOf(&gameObject);
    ParticleSystemRenderer* renderer = RendererOf(&gameObject);
    if (system == nullptr || renderer == nullptr)
    {
        context.Log("particles: the ParticleSystem or its renderer did not attach\n");
        DestroyGameObject(gameObject);
        return nullptr;
    }
    // Emitting along the transform's z, turned to the window's up.
    gameObject.GetTransform()->SetPosition(Vector3f(float(x), 120.0f, float(kSceneParticlesDepth)));
    gameObject.GetTransform()->SetRotation(AxisAngleToQuaternion(Vector3f(1.0f, 0.0f, 0.0f), -1.5707964f));
    ParticleSystemReadOnlyState& settings = system->GetReadOnlyState();
    settings.moveWithTransform = kParticleSimulationWorld;
    settings.looping = true;
    settings.playOnAwake = false;
    system->SetRandomSeed(seed);
    ParticleSystemModules& modules = system->GetModules();
    modules.initial.startLifetime.Reset(kMinMaxCurveScalar, 5.0f);
    modules.initial.startSpeed.Reset(kMinMaxCurveTwoScalars, 160.0f);
    modules.initial.startSpeed.SetMinScalar(60.0f);
    modules.initial.startSize.Reset(kMinMaxCurveTwoScalars, 18.0f);
    modules.initial.startSize.SetMinScalar(6.0f);
    modules.initial.startRotation.Reset(kMinMaxCurveTwoScalars, 3.1415927f);
    modules.initial.startRotation.SetMinScalar(0.0f);
    // Dim colours, so that where quads overlap the frame shows their sum.
    modules.initial.startColor.Reset(kMinMaxGradientTwoColors);
    modules.initial.startColor.SetMinColor(ColorRGBAf(0.3f, 0.05f, 0.0f, 1.0f));
    modules.initial.startColor.SetMaxColor(ColorRGBAf(0.05f, 0.2f, 0.4f, 1.0f));
    modules.shape.angle = 40.0f;
    modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, kSceneParticlesRate);
    modules.emission.burstCount = 1;
    modules.emission.bursts[0].Reset();
    modules.emission.bursts[0].time = 0.0f;
    modules.emission.bursts[0].countCurve.Reset(kMinMaxCurveScalar, kSceneParticlesBurst);
    const GradientAlphaKey opaque[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    modules.color.SetEnabled(true);
    modules.color.gradient.Reset(kMinMaxGradientGradient);
    Gradient& overLife = *modules.color.gradient.GetMaxGradient();
    if (renderMode == kStretchedMode)
    {
        const GradientColorKey keys[3] = {{ColorRGBAf{1.0f, 1.0f, 1.0f, 1.0f}, 0.0f}, {ColorRGBAf{0.5f, 1.0f, 0.25f, 1.0f}, 0.2f},
            {ColorRGBAf{1.0f, 0.5f, 1.0f, 1.0f}, 0.25f}};
        overLife.SetKeys(keys, 3, opaque, 2);
        overLife.m_Mode = kGradientModeFixed;
        modules.colorBySpeed.SetEnabled(true);
        modules.colorBySpeed.gradient.Reset(kMinMaxGradientGradient);
        const GradientColorKey bySpeed[2] = {{ColorRGBAf{1.0f, 1.0f, 1.0f, 1.0f}, 0.0f}, {ColorRGBAf{0.25f, 0.75f, 1.0f, 1.0f}, 1.0f}};
        modules.colorBySpeed.gradient.GetMaxGradient()->SetKeys(bySpeed, 2, opaque, 2);
        modules.colorBySpeed.range = Vector2f(40.0f, 140.0f);
        modules.clampVelocity.SetEnabled(true);
        modules.clampVelocity.magnitude.Reset(kMinMaxCurveScalar, 90.0f);
        modules.clampVelocity.dampen = 0.3f;
        modules.clampVelocity.drag.Reset(kMinMaxCurveScalar, 0.00002f);
    }
    else
    {
        const GradientColorKey keys[2] = {{ColorRGBAf{1.0f, 1.0f, 1.0f, 1.0f}, 0.0f}, {ColorRGBAf{0.25f, 1.0f, 0.5f, 1.0f}, 0.3f}};
        overLife.SetKeys(keys, 2, opaque, 2);
        modules.force.SetEnabled(true);
        modules.force.inWorldSpace = true;
        modules.force.y.Reset(kMinMaxCurveCurve, -120.0f);  // the 0-to-1 ramp: pulled down ever harder
        modules.inheritVelocity.SetEnabled(true);
        modules.inheritVelocity.mode = 1;
        modules.inheritVelocity.curve.Reset(kMinMaxCurveScalar, 0.5f);
    }
    renderer->SetRenderMode(renderMode);
    renderer->SetVelocityScale(0.05f);
    renderer->SetLengthScale(1.0f);
    renderer->SetMaterialCount(2);
    renderer->SetMaterial(s_SceneParticles.material->GetInstanceID(), 0);
    gameObject.Activate();
    system->Simulate(kSceneParticlesStep, true, true);
    for (int step = 1; step < kSceneParticlesSteps; ++step)
    {
        // The billboards' emitter moves right at 60 pixels a second: its particles inherit half of it.
        if (renderMode != kStretchedMode)
            gameObject.GetTransform()->SetPosition(Vector3f(float(x + 60.0 * step * kSceneParticlesStep), 120.0f, float(kSceneParticlesDepth)));
        system->Simulate(kSceneParticlesStep, false, true);
    }
    return &gameObject;
}

bool MakeSceneParticlesObjects(GfxSceneContext& context)
{
    SceneParticlesState& scene = s_SceneParticles;
    auto* shader = static_cast<Shader*>(GetBuiltinResourceByPath(Shader::GetClassTypeRecord(), core::string("Internal-Flare.shader")));
    scene.white = CreateBuiltinTexture2D("SceneParticlesWhite", 4, 4, kTexFormatRGBA32, &FillSceneParticlesWhite, 0, false);
    if (shader == nullptr || scene.white == nullptr)
    {
        context.Log("particles: the built-in flare shader or the texture did not load\n");
        return false;
    }
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    scene.material = MakeGfxSceneColorMaterial(*shader, white);
    if (scene.material == nullptr)
    {
        context.Log("particles: the material could not be made\n");
        return false;
    }
    scene.material->SetTexture(PropertyNameToId("_FlareTexture"), scene.white);

    const double halfWidth = context.width * 0.5, halfHeight = context.height * 0.5;
    const GfxSceneCubeView view = {{{halfWidth, halfHeight, 0.0}, {0.0, 1.0, 0.0}, 0.0, 1.0}, 60.0f};
    scene.camera = &MakeGfxSceneCubeCamera("Main", 0.0f, kSceneParticlesSolidColor, kSceneParticlesLayer,
        kSceneParticlesBackground, view, kSceneParticlesNear, kSceneParticlesFar);
    scene.camera->SetOrthographic(true);
    scene.camera->SetOrthographicSize(float(halfHeight));
    scene.camera->GetGameObjectPtr()->Activate();

    scene.systems[0] = MakeSceneParticleSystem(context, "Billboards", context.width * 0.3125, 0x5EED0001u, 0);
    scene.systems[1] = MakeSceneParticleSystem(context, "Stretched", context.width * 0.6875, 0x5EED0002u, kStretchedMode);
    return scene.systems[0] != nullptr && scene.systems[1] != nullptr;
}

using Vec3 = std::array<double, 3>;

Vec3 Apply(const Matrix4x4f& m, const Vec3& v, double w)
{
    Vec3 out;
    for (int r = 0; r < 3; ++r)
        out[r] = double(m.Get(r, 0)) * v[0] + double(m.Get(r, 1)) * v[1] + double(m.Get(r, 2)) * v[2] + double(m.Get(r, 3)) * w;
    return out;
}

// The scene's own render colour of a particle, from the formulas: the stored colour times the
// gradients' 8-bit tables (interpolated in blend mode, the first breakpoint the time is below in
// fixed mode) at the age, then at the speed mapped through the range, each by c·m/255 rounded.
uint8_t SceneProduct(uint8_t c, uint8_t m)
{
    const uint32_t x = uint32_t(c) * m + 128u;
    return uint8_t((x + (x >> 8)) >> 8);
}

uint8_t SceneLerp(uint8_t a, uint8_t b, int64_t f)
{
    return uint8_t((int64_t(a) + (((int64_t(b) - a) * f + 128) >> 8)) & 0xFF);
}

ColorRGBA32 SceneGradientByte(const Gradient& gradient, float t)
{
    OptimizedGradient form;
    gradient.InitializeOptimized(form);
    if (gradient.m_Mode != kGradientModeBlend)
    {
        for (int k = 0; k < form.count; ++k)
            if (t < form.times[k])
                return ColorRGBA32::FromPacked(form.colors[k]);
        return ColorRGBA32::FromPacked(form.colors[form.count - 1]);
    }
    int k = 1;
    while (k < form.count - 1 && !(t < form.times[k]))
        ++k;
    const ColorRGBA32 a = ColorRGBA32::FromPacked(form.colors[k - 1]);
    const ColorRGBA32 b = ColorRGBA32::FromPacked(form.colors[k]);
    if (a == b)
        return a;
    const float into = std::min(1.0f, std::max(0.0f, t - form.times[k - 1]));
    const int64_t f = int64_t(into * form.inverseIntervals[k] * 255.0f);
    return ColorRGBA32(SceneLerp(a.r, b.r, f), SceneLerp(a.g, b.g, f), SceneLerp(a.b, b.b, f), SceneLerp(a.a, b.a, f));
}

ColorRGBA32 SceneRenderColor(const ParticleSystemModules& modules, const ParticleSystemParticles& p, size_t i)
{
    ColorRGBA32 c = p.color[i];
    const auto multiply = [&c](ColorRGBA32 m) {
        c = ColorRGBA32(SceneProduct(c.r, m.r), SceneProduct(c.g, m.g), SceneProduct(c.b, m.b), SceneProduct(c.a, m.a));
    };
    if (modules.color.GetEnabled())
        multiply(SceneGradientByte(*modules.color.gradient.GetMaxGradient(), p.agePercent[i] * 0.01f));
    if (modules.colorBySpeed.GetEnabled())
    {
        const float sx = p.velocity.x[i] + p.moduleVelocity.x[i];
        const float sy = p.velocity.y[i] + p.moduleVelocity.y[i];
        const float sz = p.velocity.z[i] + p.moduleVelocity.z[i];
        const Vector2f range = modules.colorBySpeed.range;
        const float scale = 1.0f / (range.y - range.x);
        const float u = std::sqrt((sx * sx + sy * sy) + sz * sz) * scale + (-range.x * scale);
        multiply(SceneGradientByte(*modules.colorBySpeed.gradient.GetMaxGradient(), std::min(1.0f, std::max(0.0f, u))));
    }
    return c;
}

// The quads of one system as the billboard formulas place them: half sizes of half the particle's
// size (no screen limits), the view-aligned frame turned by the particle's angle, or the stretched
// quad from the head back along the motion in camera space.
void AddSceneReferenceQuads(ParticleSystemRenderer& renderer, const ParticleSystemParticles& particles,
    const ParticleSystemModules& modules, const Matrix4x4f& worldToCamera)
{
    Matrix4x4f cameraToWorld;
    worldToCamera.InvertAffine(cameraToWorld);
    const Vec3 right = {cameraToWorld.Get(0, 0), cameraToWorld.Get(1, 0), cameraToWorld.Get(2, 0)};
    const Vec3 up = {cameraToWorld.Get(0, 1), cameraToWorld.Get(1, 1), cameraToWorld.Get(2, 1)};
    for (size_t i = 0; i < particles.GetParticleCount(); ++i)
    {
        const Vec3 centre = {particles.position.x[i], particles.position.y[i], particles.position.z[i]};
        const double size = particles.UsesCurrentSize() ? particles.currentSize.x[i] : particles.size.x[i];
        const double half = particles.agePercent[i] < 100.0f ? 0.5 * std::max(size, 0.000001) : 0.0;
        std::array<Vec3, 4> corners;
        if (renderer.GetRenderMode() == kStretchedMode)
        {
            const Vec3 head = Apply(worldToCamera, centre, 1.0);
            const Vec3 velocity = {double(particles.velocity.x[i]) + particles.moduleVelocity.x[i],
                double(particles.velocity.y[i]) + particles.moduleVelocity.y[i],
                double(particles.velocity.z[i]) + particles.moduleVelocity.z[i]};
            const Vec3 motion = Apply(worldToCamera, velocity, 0.0);
            const double length = std::sqrt(motion[0] * motion[0] + motion[1] * motion[1] + motion[2] * motion[2]);
            const double stretch = (length > 1e-15 ? renderer.GetLengthScale() * size / length : 0.0) + renderer.GetVelocityScale();
            const Vec3 tail = {head[0] - motion[0] * stretch, head[1] - motion[1] * stretch, head[2] - motion[2] * stretch};
            Vec3 across = {tail[1] * head[2] - tail[2] * head[1], tail[2] * head[0] - tail[0] * head[2], 0.0};
            const double acrossLength = std::hypot(across[0], across[1]);
            for (double& a : across)
                a = acrossLength > 1e-15 ? a / acrossLength * half : 0.0;
            const Vec3 offset = Apply(cameraToWorld, across, 0.0);
            const Vec3 worldTail = Apply(cameraToWorld, tail, 1.0);
            for (int k = 0; k < 3; ++k)
            {
                corners[0][k] = centre[k] + offset[k];
                corners[1][k] = worldTail[k] + offset[k];
                corners[2][k] = worldTail[k] - offset[k];
                corners[3][k] = centre[k] - offset[k];
            }
        }
        else
        {
            const double angle = particles.rotation.z[i];
            const double c = std::cos(angle), s = std::sin(angle);
            for (int k = 0; k < 3; ++k)
            {
                const double o0 = right[k] * (s * half - c * half) + up[k] * (s * half + c * half);
                const double o1 = right[k] * (s * half + c * half) + up[k] * (c * half - s * half);
                corners[0][k] = centre[k] + o0;
                corners[1][k] = centre[k] + o1;
                corners[2][k] = centre[k] - o0;
                corners[3][k] = centre[k] - o1;
            }
        }
        SceneParticlesState::Quad quad;
        quad.box[0] = quad.box[1] = 1e30;
        quad.box[2] = quad.box[3] = -1e30;
        for (int k = 0; k < 4; ++k)
        {
            // One unit a pixel, the camera centred on the window: world x, y are the pixel's.
            quad.corners[k] = {corners[k][0], corners[k][1]};
            quad.box[0] = std::min(quad.box[0], corners[k][0]);
            quad.box[1] = std::min(quad.box[1], corners[k][1]);
            quad.box[2] = std::max(quad.box[2], corners[k][0]);
            quad.box[3] = std::max(quad.box[3], corners[k][1]);
        }
        const ColorRGBA32 color = SceneRenderColor(modules, particles, i);
        quad.rgb[0] = color.r;
        quad.rgb[1] = color.g;
        quad.rgb[2] = color.b;
        s_SceneParticles.quads.push_back(quad);
    }
}

bool RunSceneParticles(GfxSceneContext& context)
{
    SceneParticlesState& scene = s_SceneParticles;
    const bool vulkan = context.deviceName == "vulkan";
    if (StartGfxSceneCubeScene(context, "particles", scene.data, scene.objectModel) == nullptr)
        return false;
    // As the player's start-up does for the class: the manager, the culling and node callbacks.
    ParticleSystem::InitializeClass();
    scene.classInitialized = true;
    if (!MakeSceneParticlesObjects(context))
        return false;
    DispatchTransformChanges(GetRendererRegistry());
    GfxDevice& device = *context.device;
    BeginSceneBackBufferFrame(context, device);
    GetRenderManager()->RenderCameras(0);
    const ParticleRenderData& left = RendererOf(scene.systems[0])->GetRenderData();
    const ParticleRenderData& right = RendererOf(scene.systems[1])->GetRenderData();
    context.Log("particles: counts %u %u\n", unsigned(SystemOf(scene.systems[0])->GetParticles().GetParticleCount()),
        unsigned(SystemOf(scene.systems[1])->GetParticles().GetParticleCount()));
    context.Log("particles: offsets %u %u, one chunk %d\n", left.vertexByteOffset, right.vertexByteOffset,
        int(left.chunk.m_Id == right.chunk.m_Id && left.chunk.m_Stamp == right.chunk.m_Stamp && left.chunk.m_Id >= 0));
    scene.quads.clear();
    for (GameObject* gameObject : scene.systems)
        AddSceneReferenceQuads(*RendererOf(gameObject), SystemOf(gameObject)->GetParticles(), SystemOf(gameObject)->GetModules(),
            scene.camera->GetWorldToCameraMatrix());
    device.SetViewport(RectInt {0, 0, context.width, context.height});
    const bool ended = EndSceneFrame(context, device, vulkan, "particles", scene.frame);
    device.FinishRendering();
    return ended;
}

bool ReadSceneParticlesResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_SceneParticles.frame, context.width, context.height);
    return true;
}

// Which side of the edge from `a` to `b` the point lies on, and its distance to the segment.
double SceneParticlesSide(const std::array<double, 2>& a, const std::array<double, 2>& b, double x, double y)
{
    return (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
}

double SceneParticlesSegmentDistance(const std::array<double, 2>& a, const std::array<double, 2>& b, double x, double y)
{
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double lengthSquared = dx * dx + dy * dy;
    const double t = lengthSquared > 0.0 ? std::clamp(((x - a[0]) * dx + (y - a[1]) * dy) / lengthSquared, 0.0, 1.0) : 0.0;
    return std::hypot(x - (a[0] + t * dx), y - (a[1] + t * dy));
}

bool SceneParticlesInside(const SceneParticlesState::Quad& quad, double x, double y)
{
    // Triangles (0, 1, 2) and (0, 2, 3), as the quad indices draw them.
    for (const std::array<int, 3>& t : {std::array<int, 3> {0, 1, 2}, std::array<int, 3> {0, 2, 3}})
    {
        double side[3];
        for (int e = 0; e < 3; ++e)
            side[e] = SceneParticlesSide(quad.corners[t[e]], quad.corners[t[(e + 1) % 3]], x, y);
        if ((side[0] > 0 && side[1] > 0 && side[2] > 0) || (side[0] < 0 && side[1] < 0 && side[2] < 0))
            return true;
    }
    return false;
}

bool DrawSceneParticlesReference(GfxSceneContext& context, ComparedImage& image)
{
    const std::vector<SceneParticlesState::Quad>& quads = s_SceneParticles.quads;
    return DrawGfxSceneEdgedReference(context, "particles", image, [&](double x, double y, uint8_t rgb[3]) {
        int sum[3] = {0, 0, 0};
        bool edge = false;
        for (const SceneParticlesState::Quad& quad : quads)
        {
            if (x < quad.box[0] - 2.0 || x > quad.box[2] + 2.0 || y < quad.box[1] - 2.0 || y > quad.box[3] + 2.0)
                continue;
            for (int k = 0; k < 4; ++k)
                edge = edge || SceneParticlesSegmentDistance(quad.corners[k], quad.corners[(k + 1) % 4], x, y) <= kSceneParticlesEdgeDistance;
            // The diagonal both triangles share is no edge of the quad's area.
            if (!SceneParticlesInside(quad, x, y))
                continue;
            for (int c = 0; c < 3; ++c)
                sum[c] += quad.rgb[c];
        }
        for (int c = 0; c < 3; ++c)
            rgb[c] = uint8_t(std::min(sum[c], 255));
        return edge;
    });
}

void FinishSceneParticles(GfxSceneContext&)
{
    SceneParticlesState& scene = s_SceneParticles;
    for (GameObject* gameObject : scene.systems)
        if (gameObject != nullptr)
            DestroyGameObject(*gameObject);
    if (scene.camera != nullptr)
        DestroyGameObject(*scene.camera->GetGameObjectPtr());
    if (scene.material != nullptr)
        DestroyObjectInstance(scene.material);
    if (scene.white != nullptr)
        DestroyObjectInstance(scene.white);
    for (int32_t kind : {kBlitMaterialCopy, kBlitMaterialCopyDepth})
        if (Material* material = GetBlitMaterial(kind))
            DestroyObjectInstance(material);
    ForgetBlitMaterials();
    if (scene.classInitialized)
        ParticleSystem::CleanupClass();
    StopGfxSceneRenderer({}, scene.objectModel, scene.data);
    s_SceneParticles = SceneParticlesState();
}
} // namespace

extern const GfxScene kSceneParticles;
const GfxScene kSceneParticles = {"particles",
    "two simulated particle systems, view-aligned billboards and stretched particles, drawn through the camera's particle "
    "geometry batch under a 1:1 orthographic camera; the reference is the quads worked out from the particles read back",
    &RunSceneParticles, &ReadSceneParticlesResult, &DrawSceneParticlesReference, &FinishSceneParticles,
    &DrawSceneParticlesReference, false};

// Scene "legacy-particles" (GL core and Vulkan): a 1:1 orthographic camera (size half the window
// height, centred on the window, looking along +z) clearing to black, and six one-shot ellipsoid
// emitters in local space, each with its animator and a particle renderer of one render mode
// (0 billboards, turning; 1 stretched along the screen; 2 sorted billboards; 3 stretched across
// the view ray; 4 horizontal billboards on an emitter turned to face the camera; 5 vertical
// billboards) in a 3 x 2 grid over the window, drawn with the built-in flare shader (texture times
// vertex colour, added onto the black background) on a white texture. One simulation step emits
// each emitter's particles and lets its animator colour them; "legacy-particles: P particles"
// gives how many the six hold.
//
// The harness reads the particles back from the emitters and places every quad itself, in double
// precision, from the render mode's rules, the renderer's settings, the emitter's transform and the
// camera's matrices. On GL the reference is those quads drawn by the harness's raw GL calls
// (SceneLinesDirectGL.h); on Vulkan the harness's own picture of them, pixel by pixel, with their
// colours added (the test compares the Vulkan frame with the GL run's raw GL reference as well).
// "edges.png" marks the pixels within one pixel of a quad's edge.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Particles/Legacy/EllipsoidParticleEmitter.h"
#include "Runtime/Particles/Legacy/LegacyParticleQuads.h"
#include "Runtime/Particles/Legacy/LegacyParticleRandom.h"
#include "Runtime/Particles/Legacy/ParticleAnimator.h"
#include "Runtime/Particles/Legacy/ParticleRenderer.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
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
#include "Tests/GfxScene/SceneLinesDirectGL.h"

namespace
{
constexpr float kSceneParticlesNear = 0.3f;
constexpr float kSceneParticlesFar = 100.0f;
constexpr float kSceneParticlesBackground[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr uint32_t kSceneParticlesLayer = 0;
constexpr uint32_t kSceneParticlesSolidColor = 2;
constexpr int kSceneParticlesModes = 6;
constexpr float kSceneParticlesDepth = 10.0f;
constexpr float kSceneParticlesSize = 14.0f;
constexpr float kSceneParticlesCount = 16.0f;
constexpr float kSceneParticlesStep = 0.05f;
constexpr double kSceneParticlesEdgeDistance = 1.0;

struct SceneParticlesState
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    Camera* camera = nullptr;
    Material* material = nullptr;
    Texture2D* white = nullptr;
    std::vector<GameObject*> emitters;
    std::vector<uint8_t> frame;
    std::vector<SceneLineStrip> strips;
    // The quads in window pixels (x right, y up), with their colours, for the Vulkan picture.
    std::vector<std::array<double, 8>> quads;
    std::vector<std::array<uint8_t, 3>> colors;
    Matrix4x4f viewProjection;
} s_SceneParticles;

void FillSceneParticlesWhite(Texture2D&, uint8_t* texel, int32_t, int32_t, int32_t, int32_t)
{
    texel[0] = texel[1] = texel[2] = texel[3] = 255;
}

struct DV
{
    double x = 0, y = 0, z = 0;
};
DV operator+(DV a, DV b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
DV operator-(DV a, DV b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
DV operator*(DV a, double s) { return {a.x * s, a.y * s, a.z * s}; }
DV Cross(DV a, DV b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Length(DV a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
DV FromFloat(const Vector3f& v) { return {v.x, v.y, v.z}; }

// A 4 x 4 matrix in double, row-major, with its products and general inverse.
struct DM
{
    double m[4][4] = {};
    DV Point(DV p) const
    {
        return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3], m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
    }
    DV Column(int c) const { return {m[0][c], m[1][c], m[2][c]}; }
};
DM FromFloat(const Matrix4x4f& f)
{
    DM d;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            d.m[r][c] = f.Get(r, c);
    return d;
}
DM Multiply(const DM& a, const DM& b)
{
    DM d;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k)
                d.m[r][c] += a.m[r][k] * b.m[k][c];
    return d;
}
DM Inverse(const DM& a)
{
    double work[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c)
            work[r][c] = c < 4 ? a.m[r][c] : (c - 4 == r ? 1.0 : 0.0);
    for (int c = 0; c < 4; ++c)
    {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(work[r][c]) > std::fabs(work[pivot][c]))
                pivot = r;
        std::swap(work[c], work[pivot]);
        const double scale = 1.0 / work[c][c];
        for (double& v : work[c])
            v *= scale;
        for (int r = 0; r < 4; ++r)
        {
            if (r == c)
                continue;
            const double factor = work[r][c];
            for (int k = 0; k < 8; ++k)
                work[r][k] -= factor * work[c][k];
        }
    }
    DM d;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            d.m[r][c] = work[r][c + 4];
    return d;
}

ParticleRenderer* SceneRendererOf(GameObject& gameObject)
{
    return static_cast<ParticleRenderer*>(FindComponentOfType(gameObject, *ParticleRenderer::GetClassTypeRecord()));
}
EllipsoidParticleEmitter* SceneEmitterOf(GameObject& gameObject)
{
    return static_cast<EllipsoidParticleEmitter*>(
        FindComponentOfType(gameObject, *EllipsoidParticleEmitter::GetClassTypeRecord()));
}

// Emitter `mode` at its cell of the 3 x 2 grid, in local space, one-shot, its particles drifting
// up and right so that the stretched modes have a length.
GameObject* MakeSceneEmitter(GfxSceneContext& context, int mode)
{
    GameObject& gameObject =
        CreateGameObjectWithHideFlags("Particles", false, 0, {"Transform", "EllipsoidParticleEmitter", "ParticleAnimator", "ParticleRenderer"});
    EllipsoidParticleEmitter* emitter = SceneEmitterOf(gameObject);
    ParticleRenderer* renderer = SceneRendererOf(gameObject);
    auto* animator = static_cast<ParticleAnimator*>(FindComponentOfType(gameObject, *ParticleAnimator::GetClassTypeRecord()));
    if (emitter == nullptr || renderer == nullptr || animator == nullptr)
    {
        context.Log("legacy-particles: the particle components did not attach\n");
        DestroyGameObject(gameObject);
        return nullptr;
    }
    const double cellWidth = context.width / 3.0, cellHeight = context.height / 2.0;
    Transform& transform = *gameObject.GetTransform();
    transform.SetPosition(Vector3f(float(cellWidth * (0.5 + mode % 3)), float(cellHeight * (0.5 + mode / 3)), kSceneParticlesDepth));
    // The horizontal billboards lie in the emitter's XZ plane: turned a quarter about x, it faces
    // the camera.
    if (mode == kLegacyParticleHorizontalBillboard)
        transform.SetRotation(AxisAngleToQuaternion(Vector3f(1.0f, 0.0f, 0.0f), -float(M_PI) * 0.5f));
    LegacySpawnSettings& spawn = emitter->GetSpawnSettings();
    spawn.minSize = spawn.maxSize = kSceneParticlesSize;
    spawn.minEnergy = spawn.maxEnergy = 1.0f;
    spawn.rndVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    spawn.angularVelocity = mode == kLegacyParticleBillboard ? 200.0f : 0.0f;
    spawn.rndRotation = mode == kLegacyParticleBillboard;
    emitter->SetEmissionRange(kSceneParticlesCount, kSceneParticlesCount);
    emitter->SetOneShot(true);
    emitter->SetUseWorldSpace(false);
    emitter->SetLocalVelocity(mode == kLegacyParticleHorizontalBillboard ? Vector3f(40.0f, 0.0f, -20.0f) : Vector3f(40.0f, 20.0f, 0.0f));
    LegacyEllipsoidShape shape;
    shape.semiAxes = Vector3f(float(cellWidth * 0.3), float(cellHeight * 0.3), 0.0f);
    if (mode == kLegacyParticleHorizontalBillboard)
        shape.semiAxes = Vector3f(float(cellWidth * 0.3), 0.0f, float(cellHeight * 0.3));
    emitter->SetShape(shape);
    // A colour per mode, fading from its full value through the animator's keys.
    const ColorRGBAf tints[kSceneParticlesModes] = {{1, 0.3f, 0.3f, 1}, {0.3f, 1, 0.3f, 1}, {0.3f, 0.3f, 1, 1},
        {1, 1, 0.3f, 1}, {0.3f, 1, 1, 1}, {1, 0.3f, 1, 1}};
    ColorRGBAf keys[5];
    for (int k = 0; k < 5; ++k)
        keys[k] = ColorRGBAf(tints[mode].r * (1.0f - 0.15f * float(k)), tints[mode].g * (1.0f - 0.15f * float(k)),
            tints[mode].b * (1.0f - 0.15f * float(k)), 1.0f);
    animator->SetColorAnimation(keys);
    animator->doesAnimateColor = true;
    renderer->Reset();
    renderer->SetRenderMode(mode);
    renderer->SetLengthScale(1.0f);
    renderer->SetVelocityScale(0.5f);
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(s_SceneParticles.material->GetInstanceID(), 0);
    gameObject.Activate();
    return &gameObject;
}

// The corners of one particle as its render mode places them, worked out here in double precision
// for an orthographic camera (the size limit the same at every depth and never below the size).
std::array<DV, 4> SceneQuadCorners(int mode, const LegacyParticle& particle, const DM& model, const DM& view,
    const DM& cameraToWorld, const DV& cameraForward, double limit)
{
    const DV right = cameraToWorld.Column(0), up = cameraToWorld.Column(1);
    const DM viewModel = Multiply(view, model);
    const DV p = FromFloat(particle.position);
    const double size = particle.size;
    const double h = std::min(limit, size) * 0.5;
    const DV w = model.Point(p);
    if (mode == kLegacyParticleStretchedScreenAligned || mode == kLegacyParticleStretched)
    {
        const DV v = FromFloat(particle.velocity);
        const double speed = Length(v);
        const double k = speed > 0.0 ? 1.0 * size / speed + 0.5 : 0.0;
        const DV head = viewModel.Point(p);
        DV n;
        DV tail;
        if (mode == kLegacyParticleStretchedScreenAligned)
        {
            tail = viewModel.Point(p + v * k);
            double ex = tail.x - head.x, ey = tail.y - head.y;
            const double length = std::hypot(ex, ey);
            ex = length > 0.0 ? ex / length : 1.0;
            ey = length > 0.0 ? ey / length : 0.0;
            n = {-ey * h, ex * h, 0};
        }
        else
        {
            tail = viewModel.Point(p - v * k);
            const auto away = [](double value) { return std::fabs(value) < 0.01 ? std::copysign(0.01, value) : value; };
            const DV a{away(head.x), away(head.y), away(head.z)};
            const DV g = head - tail;
            const double cx = a.y * g.z - a.z * g.y, cy = a.z * g.x - a.x * g.z;
            const double length = std::hypot(cx, cy);
            n = length > 0.0 ? DV{cx / length * h, cy / length * h, 0} : DV{};
        }
        return {cameraToWorld.Point(head + n), cameraToWorld.Point(tail + n), cameraToWorld.Point(tail - n),
            cameraToWorld.Point(head - n)};
    }
    if (mode == kLegacyParticleHorizontalBillboard || mode == kLegacyParticleVerticalBillboard)
    {
        DV x = model.Column(0), z = model.Column(2);
        if (mode == kLegacyParticleVerticalBillboard)
        {
            const DV modelUp = model.Column(1);
            const DV forwardInModel{model.m[0][0] * cameraForward.x + model.m[0][1] * cameraForward.y + model.m[0][2] * cameraForward.z,
                model.m[1][0] * cameraForward.x + model.m[1][1] * cameraForward.y + model.m[1][2] * cameraForward.z,
                model.m[2][0] * cameraForward.x + model.m[2][1] * cameraForward.y + model.m[2][2] * cameraForward.z};
            DV side = Cross(modelUp, forwardInModel);
            const double length = Length(side);
            side = length > 0.00001 ? side * (1.0 / length) : DV{};
            x = side;
            z = modelUp;
        }
        return {w - x * h + z * h, w + x * h + z * h, w + x * h - z * h, w - x * h - z * h};
    }
    // Billboards; the turning ones (every particle of mode 0 has a rotation) on the turned axes.
    const double s = std::sin(double(particle.rotation)), c = std::cos(double(particle.rotation));
    const DV r = (right * c - up * s) * h, u = (right * s + up * c) * h;
    return {w - r + u, w + r + u, w + r - u, w - r - u};
}

// Every particle's quad: as a strip of 24-byte vertices for the raw GL reference, and in window
// pixels for the harness's picture.
int BuildSceneParticleQuads(GfxSceneContext& context)
{
    SceneParticlesState& scene = s_SceneParticles;
    scene.strips.clear();
    scene.quads.clear();
    scene.colors.clear();
    const DM view = FromFloat(scene.camera->GetWorldToCameraMatrix());
    const DM cameraToWorld = Inverse(view);
    const DM projection = FromFloat(scene.camera->GetProjectionMatrix());
    const DM clip = Multiply(projection, view);
    const Transform* cameraTransform = scene.camera->GetGameObjectPtr()->GetTransform();
    const DV cameraForward = FromFloat(RotateVectorByQuat(cameraTransform->GetRotation(), Vector3f(0.0f, 0.0f, 1.0f)));
    int particles = 0;
    for (size_t mode = 0; mode < scene.emitters.size(); ++mode)
    {
        GameObject& gameObject = *scene.emitters[mode];
        const ParticleRenderer& renderer = *SceneRendererOf(gameObject);
        const DM model = FromFloat(gameObject.GetTransform()->GetLocalToWorldMatrixNoScale());
        const double limit = double(scene.camera->GetProjectionPlaneDistance()) * renderer.GetMaxParticleSize();
        for (const LegacyParticle& particle : SceneEmitterOf(gameObject)->GetParticles())
        {
            ++particles;
            const std::array<DV, 4> corners =
                SceneQuadCorners(int(mode), particle, model, view, cameraToWorld, cameraForward, limit);
            SceneLineStrip strip;
            strip.stride = 24;
            strip.vertexCount = 4;
            strip.bytes.assign(4 * 24, 0);
            // As a strip: P0, P1, P3, P2.
            const int order[4] = {0, 1, 3, 2};
            std::array<double, 8> pixels;
            for (int i = 0; i < 4; ++i)
            {
                const DV& corner = corners[size_t(order[i])];
                const float position[3] = {float(corner.x), float(corner.y), float(corner.z)};
                std::memcpy(strip.bytes.data() + i * 24, position, 12);
                const uint8_t color[4] = {particle.color.r, particle.color.g, particle.color.b, particle.color.a};
                std::memcpy(strip.bytes.data() + i * 24 + 12, color, 4);
                const DV onScreen = clip.Point(corner);
                pixels[size_t(i) * 2] = (onScreen.x * 0.5 + 0.5) * context.width;
                pixels[size_t(i) * 2 + 1] = (onScreen.y * 0.5 + 0.5) * context.height;
            }
            scene.strips.push_back(std::move(strip));
            scene.quads.push_back(pixels);
            scene.colors.push_back({particle.color.r, particle.color.g, particle.color.b});
        }
    }
    return particles;
}

bool RunSceneLegacyParticles(GfxSceneContext& context)
{
    SceneParticlesState& scene = s_SceneParticles;
    const bool vulkan = context.deviceName == "vulkan";
    if (StartGfxSceneCubeScene(context, "legacy-particles", scene.data, scene.objectModel) == nullptr)
        return false;
    RegisterParticleRendererUpdates();
    auto* shader = static_cast<Shader*>(GetBuiltinResourceByPath(Shader::GetClassTypeRecord(), core::string("Internal-Flare.shader")));
    scene.white = CreateBuiltinTexture2D("SceneParticlesWhite", 4, 4, kTexFormatRGBA32, &FillSceneParticlesWhite, 0, false);
    if (shader == nullptr || scene.white == nullptr)
    {
        context.Log("legacy-particles: the built-in flare shader or the texture did not load\n");
        return false;
    }
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    scene.material = MakeGfxSceneColorMaterial(*shader, white);
    if (scene.material == nullptr)
    {
        context.Log("legacy-particles: the material could not be made\n");
        return false;
    }
    scene.material->SetTexture(PropertyNameToId("_FlareTexture"), scene.white);
    const double halfWidth = context.width * 0.5, halfHeight = context.height * 0.5;
    const GfxSceneCubeView view = {{{halfWidth, halfHeight, 0.0}, {0.0, 1.0, 0.0}, 0.0, 1.0}, 60.0f};
    scene.camera = &MakeGfxSceneCubeCamera("Main", 0.0f, kSceneParticlesSolidColor, kSceneParticlesLayer, kSceneParticlesBackground,
        view, kSceneParticlesNear, kSceneParticlesFar);
    scene.camera->SetOrthographic(true);
    scene.camera->SetOrthographicSize(float(halfHeight));
    scene.camera->GetGameObjectPtr()->Activate();

    // The same particles on every device and threading.
    ReseedLegacyEmissionRandom();
    ReseedLegacyEllipsoidRandom();
    ReseedLegacyAnimatorRandom();
    for (int mode = 0; mode < kSceneParticlesModes; ++mode)
    {
        GameObject* emitter = MakeSceneEmitter(context, mode);
        if (emitter == nullptr)
            return false;
        scene.emitters.push_back(emitter);
    }
    // One step: the one-shot emission, the animator's colours and the renderers' bounds.
    for (GameObject* gameObject : scene.emitters)
        SceneEmitterOf(*gameObject)->UpdateParticleSystem(kSceneParticlesStep);
    DispatchTransformChanges(GetRendererRegistry());

    GfxDevice& device = *context.device;
    BeginSceneBackBufferFrame(context, device);
    GetRenderManager()->RenderCameras(0);
    context.Log("legacy-particles: %d particles\n", BuildSceneParticleQuads(context));
    scene.viewProjection = scene.camera->GetProjectionMatrix() * scene.camera->GetWorldToCameraMatrix();
    device.SetViewport(RectInt {0, 0, context.width, context.height});
    const bool ended = EndSceneFrame(context, device, vulkan, "legacy-particles", scene.frame);
    device.FinishRendering();
    return ended;
}

bool ReadSceneLegacyParticlesResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_SceneParticles.frame, context.width, context.height);
    return true;
}

// Whether (x, y) lies in the quad of window-pixel corners P0, P1, P3, P2 (either winding).
bool SceneInsideQuad(const std::array<double, 8>& strip, double x, double y)
{
    const double corners[4][2] = {{strip[0], strip[1]}, {strip[2], strip[3]}, {strip[6], strip[7]}, {strip[4], strip[5]}};
    double sign[4];
    for (int i = 0; i < 4; ++i)
    {
        const double* from = corners[i];
        const double* to = corners[(i + 1) % 4];
        sign[i] = (to[0] - from[0]) * (y - from[1]) - (to[1] - from[1]) * (x - from[0]);
    }
    return (sign[0] > 0 && sign[1] > 0 && sign[2] > 0 && sign[3] > 0) || (sign[0] < 0 && sign[1] < 0 && sign[2] < 0 && sign[3] < 0);
}

// The harness's picture: each pixel the sum of the colours of the quads over its centre, clamped,
// and an edge where a neighbour within one pixel is covered by another set of quads.
bool DrawSceneLegacyParticlesPicture(GfxSceneContext& context, ComparedImage& image)
{
    const SceneParticlesState& scene = s_SceneParticles;
    return DrawGfxSceneEdgedReference(context, "legacy-particles", image, [&](double x, double y, uint8_t rgb[3]) {
        int sum[3] = {0, 0, 0};
        bool edge = false;
        for (size_t q = 0; q < scene.quads.size(); ++q)
        {
            const bool inside = SceneInsideQuad(scene.quads[q], x, y);
            for (const double dx : {-kSceneParticlesEdgeDistance, 0.0, kSceneParticlesEdgeDistance})
                for (const double dy : {-kSceneParticlesEdgeDistance, 0.0, kSceneParticlesEdgeDistance})
                    edge = edge || SceneInsideQuad(scene.quads[q], x + dx, y + dy) != inside;
            if (inside)
                for (int c = 0; c < 3; ++c)
                    sum[c] += scene.colors[q][size_t(c)];
        }
        for (int c = 0; c < 3; ++c)
            rgb[c] = uint8_t(std::min(sum[c], 255));
        return edge;
    });
}

bool DrawSceneLegacyParticlesReference(GfxSceneContext& context, ComparedImage& image)
{
    ComparedImage picture;
    if (!DrawSceneLegacyParticlesPicture(context, picture))
        return false;
    if (!WriteSceneImage(context.outFolder + "/quads.png", picture))
    {
        context.Log("legacy-particles: cannot write quads.png into %s\n", context.outFolder.c_str());
        return false;
    }
    return DrawSceneLinesDirectGL(context, s_SceneParticles.strips, s_SceneParticles.viewProjection, image);
}

void FinishSceneLegacyParticles(GfxSceneContext&)
{
    SceneParticlesState& scene = s_SceneParticles;
    for (GameObject* emitter : scene.emitters)
        DestroyGameObject(*emitter);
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
    StopGfxSceneRenderer({}, scene.objectModel, scene.data);
    s_SceneParticles = SceneParticlesState();
}
} // namespace

extern const GfxScene kSceneLegacyParticles;
const GfxScene kSceneLegacyParticles = {"legacy-particles",
    "six one-shot legacy particle emitters, one per render mode, under a 1:1 orthographic camera; on GL the raw GL drawing "
    "of the quads the harness placed from the particles as the reference",
    &RunSceneLegacyParticles, &ReadSceneLegacyParticlesResult, &DrawSceneLegacyParticlesReference, &FinishSceneLegacyParticles,
    &DrawSceneLegacyParticlesPicture, false};

// Scene "lines" (GL core and Vulkan): a 1:1 orthographic camera (size half the window height,
// centred on the window) clearing to black, and four world-space LineRenderers 10 units wide
// drawn with the built-in flare shader (texture times vertex colour, added onto the black
// background) on a white texture: one from (100, 240) to (540, 240) coloured by its gradient from
// red to blue, one from (100, 360) to (540, 360) in green with lighting data (52-byte vertices),
// one from (100, 420) to (540, 420) in cyan, and a magenta polyline from (360, 180) to (560, 180)
// and down to (560, 140), a right-angle joint with round caps of four vertices at both ends, which
// both join the first line's run of unlit line nodes. All four are built in the camera's one
// geometry batch; the log line "lines: offsets A B C D, one chunk N" gives their first bytes in it
// (the red-to-blue, lit, cyan and corner lines'; the lit line's rounded up to a multiple of 52)
// and whether they share it. A yellow TrailRenderer 10 units wide with a lifetime of 1 s follows
// an object moved along y = 120 from x = 100 at 200 units per second, its moves reported ten times
// a second for one second of game time: "lines: trail N points" gives its live points (11, the
// first still live at exactly its lifetime). "lines: stats draw calls D batches B" gives the
// device's counters over the cameras' rendering: each run of line or trail nodes is one call of
// the device with a range per node.
//
// On GL the reference is raw GL (SceneLinesDirectGL.h): the scene builds each strip once more with
// the line geometry builder from the same points, settings and camera, and the harness's own
// program draws those vertices, to equal the frame exactly. "bands.png" (on Vulkan the reference
// itself) is the harness's picture of what the strips cover: rows 235-244 between columns 100 and
// 540 in the linear interpolation of the two end colours, rows 355-364 green, rows 415-424 cyan,
// rows 115-124 between columns 100 and 300 yellow, the corner line's strip in magenta as its
// points, width and cap count make it under the line geometry's rules (worked out here, without
// the builder: the mitred joint's square outer corner, the caps' half polygons), black elsewhere;
// "edges.png" marks the pixels within one pixel of the strips' edges.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Lines/LineGeometryBuilder.h"
#include "Runtime/Rendering/Lines/LinePositionsBlock.h"
#include "Runtime/Rendering/Lines/LineRenderer.h"
#include "Runtime/Rendering/Lines/TrailPointsBlock.h"
#include "Runtime/Rendering/Lines/TrailRenderer.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Renderers/LineParameters.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneHarness.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/GfxScene/SceneLinesDirectGL.h"

namespace
{
constexpr float kSceneLinesNear = 0.3f;
constexpr float kSceneLinesFar = 100.0f;
constexpr float kSceneLinesBackground[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr uint32_t kSceneLinesLayer = 0;
constexpr uint32_t kSceneLinesSolidColor = 2;
constexpr float kSceneLinesWidth = 10.0f;
constexpr double kSceneLinesStart[2] = {100.0, 240.0};
constexpr double kSceneLinesEnd[2] = {540.0, 240.0};
constexpr double kSceneLinesLitRow = 360.0;
constexpr double kSceneLinesCyanRow = 420.0;
constexpr double kSceneLinesTrailRow = 120.0;
constexpr double kSceneLinesTrailSpeed = 200.0;
constexpr int kSceneLinesTrailSteps = 10;
constexpr double kSceneLinesTrailStep = 0.1;
constexpr double kSceneLinesDepth = 10.0;
constexpr double kSceneLinesEdgeDistance = 1.0;
// The polyline of a right-angle corner, left to right along y = 180 then down, with round caps of
// four vertices on both ends and a mitred joint (no corner vertices).
constexpr std::pair<double, double> kSceneLinesCorner[3] = {{360.0, 180.0}, {560.0, 180.0}, {560.0, 140.0}};
constexpr int32_t kSceneLinesCornerCapVertices = 4;

struct SceneLinesState
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    Camera* camera = nullptr;
    GameObject* line = nullptr;
    GameObject* litLine = nullptr;
    GameObject* cyanLine = nullptr;
    GameObject* cornerLine = nullptr;
    GameObject* trail = nullptr;
    TimeManager* time = nullptr;
    GameManager* previousTime = nullptr;
    Material* material = nullptr;
    Texture2D* white = nullptr;
    bool classInitialized = false;
    bool trailClassInitialized = false;
    std::vector<uint8_t> frame;
    std::vector<SceneLineStrip> strips;
    Matrix4x4f viewProjection;
} s_SceneLines;

// The two points of a straight line across the window at height `row`.
std::vector<Vector3f> SceneStraightLine(double row)
{
    return {Vector3f(float(kSceneLinesStart[0]), float(row), float(kSceneLinesDepth)),
        Vector3f(float(kSceneLinesEnd[0]), float(row), float(kSceneLinesDepth))};
}

void FillSceneLinesWhite(Texture2D&, uint8_t* texel, int32_t, int32_t, int32_t, int32_t)
{
    texel[0] = texel[1] = texel[2] = texel[3] = 255;
}

// A world-space line through `points`, from `start` to `end` colour, with `capVertices` on each end.
GameObject* MakeSceneLine(GfxSceneContext& context, const char* name, const std::vector<Vector3f>& points, const ColorRGBAf& start,
    const ColorRGBAf& end, bool lit, Material& material, int32_t capVertices = 0)
{
    GameObject& gameObject = CreateGameObjectWithHideFlags(name, false, 0, {"Transform", "LineRenderer"});
    auto* line = static_cast<LineRenderer*>(FindComponentOfType(gameObject, *LineRenderer::GetClassTypeRecord()));
    if (line == nullptr)
    {
        context.Log("lines: the LineRenderer did not attach\n");
        DestroyGameObject(gameObject);
        return nullptr;
    }
    line->Reset();
    line->SetPositionCount(int32_t(points.size()));
    line->SetPositions(points.data(), int32_t(points.size()));
    LineParameters& parameters = MakeLineParametersUnique(line->GetLineParametersSlot());
    parameters.widthMultiplier = kSceneLinesWidth;
    parameters.generateLightingData = lit;
    parameters.numCapVertices = capVertices;
    const GradientColorKey colors[2] = {{start, 0.0f}, {end, 1.0f}};
    parameters.colorGradient.SetColorKeys(colors, 2);
    line->SetMaterialCount(1);
    line->SetMaterial(material.GetInstanceID(), 0);
    gameObject.Activate();
    return &gameObject;
}

bool MakeSceneLinesObjects(GfxSceneContext& context)
{
    SceneLinesState& scene = s_SceneLines;
    auto* shader = static_cast<Shader*>(GetBuiltinResourceByPath(Shader::GetClassTypeRecord(), core::string("Internal-Flare.shader")));
    scene.white = CreateBuiltinTexture2D("SceneLinesWhite", 4, 4, kTexFormatRGBA32, &FillSceneLinesWhite, 0, false);
    if (shader == nullptr || scene.white == nullptr)
    {
        context.Log("lines: the built-in flare shader or the texture did not load\n");
        return false;
    }
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    scene.material = MakeGfxSceneColorMaterial(*shader, white);
    if (scene.material == nullptr)
    {
        context.Log("lines: the material could not be made\n");
        return false;
    }
    scene.material->SetTexture(PropertyNameToId("_FlareTexture"), scene.white);

    // Centred on the window, one unit per pixel.
    const double halfWidth = context.width * 0.5, halfHeight = context.height * 0.5;
    const GfxSceneCubeView view = {{{halfWidth, halfHeight, 0.0}, {0.0, 1.0, 0.0}, 0.0, 1.0}, 60.0f};
    scene.camera = &MakeGfxSceneCubeCamera("Main", 0.0f, kSceneLinesSolidColor, kSceneLinesLayer, kSceneLinesBackground, view,
        kSceneLinesNear, kSceneLinesFar);
    scene.camera->SetOrthographic(true);
    scene.camera->SetOrthographicSize(float(halfHeight));
    scene.camera->GetGameObjectPtr()->Activate();

    const ColorRGBAf red(1.0f, 0.0f, 0.0f, 1.0f), blue(0.0f, 0.0f, 1.0f, 1.0f), green(0.0f, 1.0f, 0.0f, 1.0f);
    scene.line = MakeSceneLine(context, "Line", SceneStraightLine(kSceneLinesStart[1]), red, blue, false, *scene.material);
    // The cyan line and the corner next to the first, so that the unlit lines' nodes make one run.
    const ColorRGBAf cyan(0.0f, 1.0f, 1.0f, 1.0f), magenta(1.0f, 0.0f, 1.0f, 1.0f);
    scene.cyanLine = MakeSceneLine(context, "CyanLine", SceneStraightLine(kSceneLinesCyanRow), cyan, cyan, false, *scene.material);
    std::vector<Vector3f> corner;
    for (const auto& [x, y] : kSceneLinesCorner)
        corner.push_back(Vector3f(float(x), float(y), float(kSceneLinesDepth)));
    scene.cornerLine =
        MakeSceneLine(context, "CornerLine", corner, magenta, magenta, false, *scene.material, kSceneLinesCornerCapVertices);
    scene.litLine = MakeSceneLine(context, "LitLine", SceneStraightLine(kSceneLinesLitRow), green, green, true, *scene.material);
    return scene.line != nullptr && scene.litLine != nullptr && scene.cyanLine != nullptr && scene.cornerLine != nullptr;
}

// The trail and the object it follows, its moves reported as a frame would report them; the clock
// is a time manager of the scene's own.
bool MakeAndMoveSceneTrail(GfxSceneContext& context)
{
    SceneLinesState& scene = s_SceneLines;
    FillGlobalManagerTableTypes();
    scene.time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
    scene.time->Reset();
    scene.previousTime = GetGlobalManagerByIndex(kGlobalManagerTimeManager);
    SetGlobalManagerByIndex(kGlobalManagerTimeManager, scene.time);
    scene.time->SetFrameTime(0.0);

    GameObject& gameObject = CreateGameObjectWithHideFlags("Trail", false, 0, {"Transform", "TrailRenderer"});
    scene.trail = &gameObject;
    auto* trail = static_cast<TrailRenderer*>(FindComponentOfType(gameObject, *TrailRenderer::GetClassTypeRecord()));
    if (trail == nullptr)
    {
        context.Log("lines: the TrailRenderer did not attach\n");
        return false;
    }
    trail->Reset();
    trail->SetTime(1.0f);
    LineParameters& parameters = MakeLineParametersUnique(trail->GetLineParametersSlot());
    parameters.widthMultiplier = kSceneLinesWidth;
    const ColorRGBAf yellow(1.0f, 1.0f, 0.0f, 1.0f);
    const GradientColorKey colors[2] = {{yellow, 0.0f}, {yellow, 1.0f}};
    parameters.colorGradient.SetColorKeys(colors, 2);
    trail->SetMaterialCount(1);
    trail->SetMaterial(s_SceneLines.material->GetInstanceID(), 0);
    Transform& transform = *gameObject.GetTransform();
    // Placed before the trail watches its transform: the first reported move, at time 0, is to the
    // trail's start.
    transform.SetPosition(Vector3f(0.0f, float(kSceneLinesTrailRow), float(kSceneLinesDepth)));
    gameObject.Activate();
    for (int step = 0; step <= kSceneLinesTrailSteps; ++step)
    {
        const double seconds = step * kSceneLinesTrailStep;
        scene.time->SetFrameTime(seconds);
        transform.SetPosition(Vector3f(float(kSceneLinesStart[0] + kSceneLinesTrailSpeed * seconds), float(kSceneLinesTrailRow),
            float(kSceneLinesDepth)));
        DispatchTransformChanges(GetRendererRegistry());
    }
    context.Log("lines: trail %d points\n", trail->GetPositionCount());
    return true;
}

LineRenderer* SceneLineOf(GameObject* gameObject)
{
    return gameObject != nullptr
        ? static_cast<LineRenderer*>(FindComponentOfType(*gameObject, *LineRenderer::GetClassTypeRecord()))
        : nullptr;
}

SceneLineStrip BuildSceneStrip(const LineParameters& parameters, const Matrix4x4f& worldToCamera, const Vector3f* points,
    int32_t pointCount)
{
    Matrix4x4f cameraToWorld;
    worldToCamera.InvertAffine(cameraToWorld);
    SceneLineStrip strip;
    strip.vertexCount = int32_t(ComputeLineVertexCount(pointCount, false, parameters));
    strip.stride = GetLineVertexStride(parameters);
    strip.bytes.resize(size_t(strip.vertexCount) * size_t(strip.stride));
    BuildLineGeometry(strip.bytes.data(), parameters, worldToCamera, cameraToWorld, points, pointCount, false);
    return strip;
}

// The strips the camera's batch built, built again from the same points, settings and camera for
// the raw GL reference: each line's points, and the trail from its object through its points from
// the newest to the oldest.
void BuildSceneReferenceStrips(const Matrix4x4f& worldToCamera)
{
    SceneLinesState& scene = s_SceneLines;
    scene.strips.clear();
    for (GameObject* gameObject : {scene.line, scene.litLine, scene.cyanLine, scene.cornerLine})
    {
        const LineRenderer& line = *SceneLineOf(gameObject);
        const dynamic_array<Vector3f>& points = line.GetPositionsBlock()->positions;
        scene.strips.push_back(BuildSceneStrip(line.GetParameters(), worldToCamera, points.data(), int32_t(points.size())));
    }
    const auto& trail = *static_cast<TrailRenderer*>(FindComponentOfType(*scene.trail, *TrailRenderer::GetClassTypeRecord()));
    std::vector<Vector3f> oldestFirst(size_t(trail.GetPositionCount()));
    trail.GetPositions(oldestFirst.data(), int32_t(oldestFirst.size()));
    std::vector<Vector3f> points = {trail.GetRendererData().m_WorldMatrix.GetPosition()};
    points.insert(points.end(), oldestFirst.rbegin(), oldestFirst.rend());
    scene.strips.push_back(BuildSceneStrip(trail.GetParameters(), worldToCamera, points.data(), int32_t(points.size())));
}

bool RunSceneLines(GfxSceneContext& context)
{
    SceneLinesState& scene = s_SceneLines;
    const bool vulkan = context.deviceName == "vulkan";
    if (StartGfxSceneCubeScene(context, "lines", scene.data, scene.objectModel) == nullptr)
        return false;
    // As the player's start-up does for every class: the line and trail renderers' callbacks.
    LineRenderer::InitializeClass();
    scene.classInitialized = true;
    TrailRenderer::InitializeClass();
    scene.trailClassInitialized = true;
    if (!MakeSceneLinesObjects(context) || !MakeAndMoveSceneTrail(context))
        return false;
    GfxDevice& device = *context.device;
    BeginSceneBackBufferFrame(context, device);
    // A threaded device's worker counts the draws; the counters run on from the frame's start.
    GfxDevice* executing = GetExecutingGfxDevice();
    GfxDevice& counting = executing != nullptr ? *executing : device;
    const GfxDeviceStatCounters before = counting.GetFrameStats().GetCounters();
    device.BeginFrameStats();
    GetRenderManager()->RenderCameras(0);
    device.EndFrameStats();
    const LineGeometryRecord& first = SceneLineOf(scene.line)->GetGeometry();
    const LineGeometryRecord& second = SceneLineOf(scene.litLine)->GetGeometry();
    const LineGeometryRecord& third = SceneLineOf(scene.cyanLine)->GetGeometry();
    const LineGeometryRecord& fourth = SceneLineOf(scene.cornerLine)->GetGeometry();
    const auto sameChunk = [&](const LineGeometryRecord& other) {
        return first.m_Chunk.m_Id == other.m_Chunk.m_Id && first.m_Chunk.m_Stamp == other.m_Chunk.m_Stamp;
    };
    context.Log("lines: offsets %u %u %u %u, one chunk %d\n", first.m_VertexByteOffset, second.m_VertexByteOffset,
        third.m_VertexByteOffset, fourth.m_VertexByteOffset, int(sameChunk(second) && sameChunk(third) && sameChunk(fourth)));
    scene.viewProjection = scene.camera->GetProjectionMatrix() * scene.camera->GetWorldToCameraMatrix();
    BuildSceneReferenceStrips(scene.camera->GetWorldToCameraMatrix());
    device.SetViewport(RectInt {0, 0, context.width, context.height});
    const bool ended = EndSceneFrame(context, device, vulkan, "lines", scene.frame);
    device.FinishRendering();
    const GfxDeviceStatCounters& after = counting.GetFrameStats().GetCounters();
    context.Log("lines: stats draw calls %d batches %d\n", after.m_DrawCalls - before.m_DrawCalls, after.m_Batches - before.m_Batches);
    return ended;
}

bool ReadSceneLinesResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_SceneLines.frame, context.width, context.height);
    return true;
}

struct SceneLinesPoint
{
    double x = 0, y = 0;
};
using SceneLinesTriangle = std::array<SceneLinesPoint, 3>;

SceneLinesPoint SceneLinesAlong(const SceneLinesPoint& p, double scale, const SceneLinesPoint& d)
{
    return {p.x + scale * d.x, p.y + scale * d.y};
}

// The corner line's strip as the line geometry's rules lay it out, worked out here in double
// precision from its points alone: each segment's side is its direction turned a quarter
// anticlockwise; the start cap's rim turns from the first side by C + 1 equal steps through half a
// circle of the half-width round the first point (away from the line), then the first point's pair;
// the joint's pair lies on its mitre vector, where the lines one unit out along the two negated
// sides meet (both sides so long on screen that the mitre is taken whole, its length under three
// half-widths); the last point's pair, then the end cap turning the other way round it. Answers
// the strip's triangles, the ones without area left out.
std::vector<SceneLinesTriangle> SceneCornerLineTriangles()
{
    const double h = kSceneLinesWidth * 0.5;
    const SceneLinesPoint p0 = {kSceneLinesCorner[0].first, kSceneLinesCorner[0].second};
    const SceneLinesPoint p1 = {kSceneLinesCorner[1].first, kSceneLinesCorner[1].second};
    const SceneLinesPoint p2 = {kSceneLinesCorner[2].first, kSceneLinesCorner[2].second};
    const auto sideOf = [](const SceneLinesPoint& from, const SceneLinesPoint& to) {
        const double dx = to.x - from.x, dy = to.y - from.y, length = std::hypot(dx, dy);
        return SceneLinesPoint {-dy / length, dx / length};
    };
    const SceneLinesPoint first = sideOf(p0, p1), second = sideOf(p1, p2);
    // X . A = 1 and X . B = 1 for A, B the negated sides.
    const SceneLinesPoint a = {-first.x, -first.y}, b = {-second.x, -second.y};
    const double determinant = a.x * b.y - a.y * b.x;
    const SceneLinesPoint mitre = {(b.y - a.y) / determinant, (a.x - b.x) / determinant};

    std::vector<SceneLinesPoint> strip;
    const auto cap = [&](const SceneLinesPoint& centre, const SceneLinesPoint& side, bool end) {
        const int32_t steps = kSceneLinesCornerCapVertices + 1;
        for (int32_t k = 0; k <= steps; ++k)
        {
            const double angle = (end ? -1.0 : 1.0) * k * M_PI / steps;
            const SceneLinesPoint turned = {side.x * std::cos(angle) - side.y * std::sin(angle),
                side.x * std::sin(angle) + side.y * std::cos(angle)};
            const SceneLinesPoint rim = SceneLinesAlong(centre, h, turned);
            strip.push_back(end ? centre : rim);
            strip.push_back(end ? rim : centre);
        }
    };
    cap(p0, first, false);
    strip.push_back(SceneLinesAlong(p0, -h, first));
    strip.push_back(SceneLinesAlong(p0, h, first));
    strip.push_back(SceneLinesAlong(p1, h, mitre));
    strip.push_back(SceneLinesAlong(p1, -h, mitre));
    strip.push_back(SceneLinesAlong(p2, -h, second));
    strip.push_back(SceneLinesAlong(p2, h, second));
    cap(p2, second, true);

    std::vector<SceneLinesTriangle> triangles;
    for (size_t i = 2; i < strip.size(); ++i)
    {
        const SceneLinesTriangle triangle = {strip[i - 2], strip[i - 1], strip[i]};
        const double area = (triangle[1].x - triangle[0].x) * (triangle[2].y - triangle[0].y)
            - (triangle[2].x - triangle[0].x) * (triangle[1].y - triangle[0].y);
        if (std::fabs(area) > 1e-9)
            triangles.push_back(triangle);
    }
    return triangles;
}

bool SceneLinesInside(const std::vector<SceneLinesTriangle>& triangles, double x, double y)
{
    for (const SceneLinesTriangle& t : triangles)
    {
        double sign[3];
        for (int i = 0; i < 3; ++i)
        {
            const SceneLinesPoint& from = t[i];
            const SceneLinesPoint& to = t[(i + 1) % 3];
            sign[i] = (to.x - from.x) * (y - from.y) - (to.y - from.y) * (x - from.x);
        }
        if ((sign[0] >= 0 && sign[1] >= 0 && sign[2] >= 0) || (sign[0] <= 0 && sign[1] <= 0 && sign[2] <= 0))
            return true;
    }
    return false;
}

bool DrawSceneLinesBands(GfxSceneContext& context, ComparedImage& image)
{
    const double halfWidth = kSceneLinesWidth * 0.5;
    const double length = kSceneLinesEnd[0] - kSceneLinesStart[0];
    const std::vector<SceneLinesTriangle> corner = SceneCornerLineTriangles();
    return DrawGfxSceneEdgedReference(context, "lines", image, [&](double x, double y, uint8_t rgb[3]) {
        rgb[0] = rgb[1] = rgb[2] = 0;
        // The corner line in magenta; a pixel whose neighbours within one pixel differ is an edge.
        const bool inCorner = SceneLinesInside(corner, x, y);
        bool edge = false;
        for (const double dx : {-kSceneLinesEdgeDistance, 0.0, kSceneLinesEdgeDistance})
            for (const double dy : {-kSceneLinesEdgeDistance, 0.0, kSceneLinesEdgeDistance})
                edge = edge || SceneLinesInside(corner, x + dx, y + dy) != inCorner;
        if (inCorner)
            rgb[0] = rgb[2] = 255;
        const double trailEnd = kSceneLinesStart[0] + kSceneLinesTrailSpeed * kSceneLinesTrailSteps * kSceneLinesTrailStep;
        for (const double row : {kSceneLinesStart[1], kSceneLinesLitRow, kSceneLinesCyanRow, kSceneLinesTrailRow})
        {
            const double dx = row == kSceneLinesTrailRow ? std::max(kSceneLinesStart[0] - x, x - trailEnd)
                                                          : std::max(kSceneLinesStart[0] - x, x - kSceneLinesEnd[0]);
            const double dy = std::fabs(y - row) - halfWidth;
            const bool inside = dx < 0.0 && dy < 0.0;
            edge = edge || (std::fabs(dx) <= kSceneLinesEdgeDistance && dy <= kSceneLinesEdgeDistance)
                || (std::fabs(dy) <= kSceneLinesEdgeDistance && dx <= kSceneLinesEdgeDistance);
            if (!inside)
                continue;
            if (row == kSceneLinesLitRow)
            {
                rgb[1] = 255;
                continue;
            }
            if (row == kSceneLinesCyanRow)
            {
                rgb[1] = rgb[2] = 255;
                continue;
            }
            if (row == kSceneLinesTrailRow)
            {
                rgb[0] = rgb[1] = 255;
                continue;
            }
            const double t = std::clamp((x - kSceneLinesStart[0]) / length, 0.0, 1.0);
            rgb[0] = uint8_t(std::lround(255.0 * (1.0 - t)));
            rgb[2] = uint8_t(std::lround(255.0 * t));
        }
        return edge;
    });
}

// The bands as "bands.png", then the raw GL drawing of the rebuilt strips as the reference.
bool DrawSceneLinesReference(GfxSceneContext& context, ComparedImage& image)
{
    ComparedImage bands;
    if (!DrawSceneLinesBands(context, bands))
        return false;
    if (!WriteSceneImage(context.outFolder + "/bands.png", bands))
    {
        context.Log("lines: cannot write bands.png into %s\n", context.outFolder.c_str());
        return false;
    }
    return DrawSceneLinesDirectGL(context, s_SceneLines.strips, s_SceneLines.viewProjection, image);
}

void FinishSceneLines(GfxSceneContext&)
{
    SceneLinesState& scene = s_SceneLines;
    for (GameObject* line : {scene.line, scene.litLine, scene.cyanLine, scene.cornerLine, scene.trail})
        if (line != nullptr)
            DestroyGameObject(*line);
    if (scene.time != nullptr)
    {
        SetGlobalManagerByIndex(kGlobalManagerTimeManager, scene.previousTime);
        DestroyObjectInstance(scene.time);
    }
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
        LineRenderer::CleanupClass();
    if (scene.trailClassInitialized)
        TrailRenderer::CleanupClass();
    StopGfxSceneRenderer({}, scene.objectModel, scene.data);
    s_SceneLines = SceneLinesState();
}
} // namespace

extern const GfxScene kSceneLines;
const GfxScene kSceneLines = {"lines",
    "three line renderers of both vertex sizes in one geometry batch and a trail behind a moving object, under a 1:1 "
    "orthographic camera; on GL the raw GL drawing of the same strips as the reference",
    &RunSceneLines, &ReadSceneLinesResult, &DrawSceneLinesReference, &FinishSceneLines, &DrawSceneLinesBands, false};

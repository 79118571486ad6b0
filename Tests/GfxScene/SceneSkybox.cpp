// Scene "skybox" (GL core and Vulkan): six cameras at the origin, each in one cell of a 3 x 2 grid
// of the window (field of view 60, aspect 1, near 0.3 and far 2, so that a sky drawn at its own
// distance without the infinite projection would be clipped away), looking along +Z, -Z, +X, -X,
// +Y and -Y. Each clears with the sky of its own Skybox component: "Test/SkyboxSixSided" with
// pass p's "_FaceColor<p>" one of six colours, so that each cell shows the face of its direction
// alone (a face spans 90 degrees, the cell's view 60). A white cube on the "Test/ShadowCaster"
// programs stands one unit in front of the +Z camera, off its view centre: the sky comes after the
// opaque objects and its depth test keeps it behind them, so the cube stays over it.
//
// The references, from the harness's own numbers apart from the engine (the cameras' rotations,
// its own copy of the sky cube's face table, its own projection in double precision):
// - reference.png: the cube and then, in each camera's cell, all six faces of a sky cube ten units
//   wide in their colours, depth-tested, drawn by raw GL (glcore) or by the harness's own Vulkan
//   path (vulkan) with the stages of Shaders/FlatColorReference.*;
// - expected.png: the same picture computed on the CPU: each cell its face's colour, white inside
//   the cube's projected hull;
// - edges.png: the pixels within one pixel of a cell's border or of the cube's hull.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Lighting/Sky/Skybox.h"
#include "Runtime/Rendering/Lighting/SkyboxDraw.h"  // kSkyboxFaceCount
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneFlatColorDraws.h"
#include "Tests/GfxScene/GfxSceneHarness.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/ShaderFixtures/SkyboxFixtureShaders.h"

namespace
{
constexpr float kSceneSkyboxFieldOfView = 60.0f;
constexpr float kSceneSkyboxNear = 0.3f;
constexpr float kSceneSkyboxFar = 2.0f;
constexpr uint32_t kSceneSkyboxClearWithSky = 1;
constexpr uint32_t kSceneSkyboxLayer = 0;
constexpr int kSceneSkyboxColumns = 3;
constexpr int kSceneSkyboxRows = 2;
constexpr double kSceneSkyboxEdgeDistance = 1.0;
constexpr float kSceneSkyboxBackground[4] = {0.5f, 0.5f, 0.5f, 1.0f};
// Face p's colour (the pass order +Z, -Z, +X, -X, +Y, -Y); channels of 0 and 1 read the same in
// either colour space.
constexpr float kSceneSkyboxFaceColors[kSkyboxFaceCount][3] = {
    {0, 0, 1}, {1, 1, 0}, {1, 0, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}};

/// The camera of face p: its rotation from looking along +Z, and its cell (from the bottom left).
struct SceneSkyboxCamera
{
    double axis[3];
    double degrees;
};
constexpr SceneSkyboxCamera kSceneSkyboxCameras[kSkyboxFaceCount] = {
    {{0, 1, 0}, 0.0}, {{0, 1, 0}, 180.0}, {{0, 1, 0}, 90.0}, {{0, 1, 0}, -90.0}, {{1, 0, 0}, -90.0}, {{1, 0, 0}, 90.0}};

// The cube in front of the +Z camera: it covers part of the lower left quarter of that cell.
constexpr int kSceneSkyboxFrontCamera = 0;
constexpr GfxSceneCubePose kSceneSkyboxFrontCube = {{-0.3, -0.3, 1.0}, {0.0, 1.0, 0.0}, 0.0, 0.3};
constexpr float kSceneSkyboxFrontColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// The harness's own copy of the sky cube's faces, in the pass order: each face's corners, the
// two triangles (0, 1, 2) and (0, 2, 3).
constexpr double kSceneSkyboxFaceCorners[kSkyboxFaceCount][4][3] = {
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},
    {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},
    {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},
    {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}}};
// The reference's sky: ten units from the camera, well inside its own far plane.
constexpr double kSceneSkyboxReferenceSkyScale = 10.0;
constexpr double kSceneSkyboxReferenceNear = 0.01;
constexpr double kSceneSkyboxReferenceFar = 100.0;

struct SceneSkyboxState
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    Material* material = nullptr;
    Material* frontMaterial = nullptr;
    Mesh* frontMesh = nullptr;
    GameObject* front = nullptr;
    std::vector<Camera*> cameras;
    std::vector<uint8_t> frame;
} s_SceneSkybox;

GfxSceneCubeView SceneSkyboxView(int face)
{
    const SceneSkyboxCamera& rig = kSceneSkyboxCameras[face];
    return {{{0.0, 0.0, 0.0}, {rig.axis[0], rig.axis[1], rig.axis[2]}, rig.degrees, 1.0}, kSceneSkyboxFieldOfView};
}

/// Face p's cell in window pixels from the bottom left: x, y, width, height.
std::array<int32_t, 4> SceneSkyboxCell(const GfxSceneContext& context, int face)
{
    const int column = face % kSceneSkyboxColumns;
    const int row = face / kSceneSkyboxColumns;
    const auto edge = [](int index, int count, int32_t size) { return int32_t(std::lround(double(index) * size / count)); };
    const int32_t x = edge(column, kSceneSkyboxColumns, context.width);
    const int32_t y = edge(row, kSceneSkyboxRows, context.height);
    return {x, y, edge(column + 1, kSceneSkyboxColumns, context.width) - x, edge(row + 1, kSceneSkyboxRows, context.height) - y};
}

bool MakeSceneSkyboxObjects(GfxSceneContext& context, Shader& frontShader)
{
    SceneSkyboxState& scene = s_SceneSkybox;
    auto* shader = dynamic_cast<Shader*>(scene.data.LoadFixtureObject(kShaderFixtureSkyboxSixSided));
    if (shader == nullptr || !shader->IsSupported())
    {
        context.Log("skybox: Test/SkyboxSixSided did not load or is not supported\n");
        return false;
    }
    scene.material = Material::CreateMaterial(shader, 0);
    if (scene.material == nullptr)
    {
        context.Log("skybox: the sky material could not be made\n");
        return false;
    }
    for (int face = 0; face < kSkyboxFaceCount; ++face)
    {
        int32_t name = -1;
        InternPropertyName(name, GetSkyboxFixtureFaceColorName(face).c_str());
        const float* color = kSceneSkyboxFaceColors[face];
        scene.material->SetColor(name, Vector4f(color[0], color[1], color[2], 1.0f));
    }
    for (int face = 0; face < kSkyboxFaceCount; ++face)
    {
        const GfxSceneCubeView view = SceneSkyboxView(face);
        const std::string name = "Sky camera " + std::to_string(face);
        Camera& camera = MakeGfxSceneCubeCamera(name.c_str(), float(face), kSceneSkyboxClearWithSky, kSceneSkyboxLayer,
            kSceneSkyboxBackground, view, kSceneSkyboxNear, kSceneSkyboxFar);
        scene.cameras.push_back(&camera);
        const int column = face % kSceneSkyboxColumns;
        const int row = face / kSceneSkyboxColumns;
        camera.SetNormalizedViewportRect(
            Rectf(float(column) / kSceneSkyboxColumns, float(row) / kSceneSkyboxRows, 1.0f / kSceneSkyboxColumns, 1.0f / kSceneSkyboxRows));
        GameObject& gameObject = *camera.GetGameObjectPtr();
        gameObject.AddComponentsByNames({"Skybox"});
        auto* skybox = static_cast<Skybox*>(FindComponentOfType(gameObject, *Skybox::GetClassTypeRecord()));
        if (skybox == nullptr)
        {
            context.Log("skybox: the Skybox did not attach\n");
            return false;
        }
        skybox->SetMaterial(scene.material);
        skybox->SetEnabled(true);
        gameObject.Activate();
        if (camera.GetSkyboxMaterial() != scene.material)
        {
            context.Log("skybox: camera %d does not ask for its own sky\n", face);
            return false;
        }
    }
    scene.frontMaterial = MakeGfxSceneColorMaterial(frontShader, kSceneSkyboxFrontColor);
    scene.frontMesh = MakeGfxSceneCubeMesh();
    core::string error;
    scene.front = scene.frontMaterial != nullptr
        ? MakeGfxSceneCubeObject("Front cube", kSceneSkyboxLayer, kSceneSkyboxFrontCube, *scene.frontMesh, *scene.frontMaterial, error)
        : nullptr;
    if (scene.front == nullptr)
    {
        context.Log("skybox: the cube in front of the sky could not be made: %s\n", error.c_str());
        return false;
    }
    return true;
}

bool RunSceneSkybox(GfxSceneContext& context)
{
    SceneSkyboxState& scene = s_SceneSkybox;
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("skybox: the fixture programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    Shader* frontShader = StartGfxSceneCubeShader(context, "skybox", scene.data);
    if (frontShader == nullptr)
        return false;
    StartGfxSceneRenderer(context, scene.objectModel);
    if (!MakeSceneSkyboxObjects(context, *frontShader))
        return false;
    GfxDevice& device = *context.device;
    BeginSceneBackBufferFrame(context, device);
    GetRenderManager()->RenderCameras(0);
    device.SetViewport(RectInt {0, 0, context.width, context.height});
    return EndSceneFrame(context, device, vulkan, "skybox", scene.frame);
}

bool ReadSceneSkyboxResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_SceneSkybox.frame, context.width, context.height);
    return true;
}

/// The CPU's picture, written as expected.png with edges.png beside it.
bool WriteSceneSkyboxExpected(GfxSceneContext& context)
{
    std::array<int32_t, 4> cells[kSkyboxFaceCount];
    for (int face = 0; face < kSkyboxFaceCount; ++face)
        cells[face] = SceneSkyboxCell(context, face);
    const std::array<int32_t, 4>& front = cells[kSceneSkyboxFrontCamera];
    const std::vector<GfxSceneCubePoint> hull =
        GfxSceneCubeHull(kSceneSkyboxFrontCube, SceneSkyboxView(kSceneSkyboxFrontCamera), front[2], front[3]);
    ComparedImage expected;
    const bool drawn = DrawGfxSceneEdgedReference(context, "skybox", expected, [&](double x, double y, uint8_t rgb[3]) {
        int face = 0;
        while (face + 1 < kSkyboxFaceCount &&
               !(x >= cells[face][0] && x < cells[face][0] + cells[face][2] && y >= cells[face][1] && y < cells[face][1] + cells[face][3]))
            ++face;
        const std::array<int32_t, 4>& cell = cells[face];
        double inside = -1.0;
        if (face == kSceneSkyboxFrontCamera)
            inside = GfxSceneCubeSignedDistance(hull, x - cell[0], y - cell[1]);
        const float* color = inside > 0.0 ? kSceneSkyboxFrontColor : kSceneSkyboxFaceColors[face];
        for (int channel = 0; channel < 3; ++channel)
            rgb[channel] = uint8_t(std::lround(color[channel] * 255.0f));
        const double toColumnEdge = std::min(std::fabs(x - cell[0]), std::fabs(x - cell[0] - cell[2]));
        const double toRowEdge = std::min(std::fabs(y - cell[1]), std::fabs(y - cell[1] - cell[3]));
        return toColumnEdge <= kSceneSkyboxEdgeDistance || toRowEdge <= kSceneSkyboxEdgeDistance ||
               (face == kSceneSkyboxFrontCamera && std::fabs(inside) <= kSceneSkyboxEdgeDistance);
    });
    if (!drawn || !WriteSceneImage(context.outFolder + "/expected.png", expected))
    {
        context.Log("skybox: cannot write expected.png or edges.png into %s\n", context.outFolder.c_str());
        return false;
    }
    return true;
}

/// The raw references' triangles: the cube in its cell, then each cell's whole sky cube.
FlatColorPicture SceneSkyboxPicture(const GfxSceneContext& context)
{
    FlatColorPicture picture;
    for (int c = 0; c < 4; ++c)
        picture.clear[c] = kSceneSkyboxBackground[c];
    const auto projection = [&](const std::array<int32_t, 4>& cell) {
        return FlatColorPerspective(kSceneSkyboxFieldOfView, double(cell[2]) / double(cell[3]), kSceneSkyboxReferenceNear,
            kSceneSkyboxReferenceFar);
    };
    const std::array<int32_t, 4> front = SceneSkyboxCell(context, kSceneSkyboxFrontCamera);
    const GfxSceneCubeMatrix frontView = GfxSceneCubeViewMatrix(SceneSkyboxView(kSceneSkyboxFrontCamera).pose);
    const GfxSceneCubeMatrix frontClip =
        FlatColorMultiply(FlatColorMultiply(projection(front), frontView), GfxSceneCubeModelMatrix(kSceneSkyboxFrontCube));
    AppendFlatColorTriangles(picture, frontClip, FlatColorCubeTriangles(),
        {kSceneSkyboxFrontColor[0], kSceneSkyboxFrontColor[1], kSceneSkyboxFrontColor[2], 1.0f}, front);
    for (int camera = 0; camera < kSkyboxFaceCount; ++camera)
    {
        const std::array<int32_t, 4> cell = SceneSkyboxCell(context, camera);
        // The camera sits at the origin: the sky's centre.
        const GfxSceneCubeMatrix clip = FlatColorMultiply(projection(cell), GfxSceneCubeViewMatrix(SceneSkyboxView(camera).pose));
        for (int face = 0; face < kSkyboxFaceCount; ++face)
        {
            std::vector<std::array<double, 3>> triangles;
            for (const int corner : {0, 1, 2, 0, 2, 3})
            {
                const double* p = kSceneSkyboxFaceCorners[face][corner];
                triangles.push_back({p[0] * kSceneSkyboxReferenceSkyScale, p[1] * kSceneSkyboxReferenceSkyScale,
                    p[2] * kSceneSkyboxReferenceSkyScale});
            }
            const float* color = kSceneSkyboxFaceColors[face];
            AppendFlatColorTriangles(picture, clip, triangles, {color[0], color[1], color[2], 1.0f}, cell);
        }
    }
    return picture;
}

bool DrawSceneSkyboxReferenceGL(GfxSceneContext& context, ComparedImage& image)
{
    return WriteSceneSkyboxExpected(context) && DrawFlatColorPictureGL(context, "skybox", SceneSkyboxPicture(context), image);
}

bool DrawSceneSkyboxReferenceVulkan(GfxSceneContext& context, ComparedImage& image)
{
    return WriteSceneSkyboxExpected(context) && DrawFlatColorPictureVulkan(context, "skybox", SceneSkyboxPicture(context), image);
}

void FinishSceneSkybox(GfxSceneContext& context)
{
    SceneSkyboxState& scene = s_SceneSkybox;
    for (Camera* camera : scene.cameras)
        DestroyGameObject(*camera->GetGameObjectPtr());
    if (scene.material != nullptr)
        DestroyObjectInstance(scene.material);
    std::array<GameObject*, 1> cubes = {scene.front};
    std::array<Material*, 1> materials = {scene.frontMaterial};
    DestroyGfxSceneCubes(context, cubes, materials, scene.frontMesh);
    DestroyGfxSceneBlitMaterials({kBlitMaterialCopy, kBlitMaterialCopyDepth});
    StopGfxSceneRenderer({}, scene.objectModel, scene.data);
    s_SceneSkybox = SceneSkyboxState();
}
} // namespace

extern const GfxScene kSceneSkybox;
const GfxScene kSceneSkybox = {"skybox",
    "six cameras clearing with their own six-sided sky, each showing the face of its direction whole although the sky "
    "lies beyond the far plane, and a cube in front of one camera drawn over the sky",
    &RunSceneSkybox, &ReadSceneSkyboxResult, &DrawSceneSkyboxReferenceGL, &FinishSceneSkybox, &DrawSceneSkyboxReferenceVulkan,
    false};

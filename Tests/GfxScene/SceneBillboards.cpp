// Scene "billboards" (GL core and Vulkan): a 1:1 orthographic camera (size half the window height,
// centred on the window, looking along +z) clearing to black, and 100 BillboardRenderers of one
// billboard asset in a 10 x 10 grid, drawn with "Test/Billboard" (each corner of the asset's quad
// placed along the camera's billboard tangent and up, coloured by its place in the quad). The
// asset is 40 wide and 30 high with its lower edge 2 above the pivot, its quad from (-0.5, 0) to
// (0.5, 1); billboard (i, j) stands at (40 + 60 i, 15 + 45 j, 10), scaled (1 + 0.25 (i mod 2),
// 1 + 0.2 (j mod 3), 1) and turned by 30 i degrees about y (the turn reaches the shader as the
// yaw; the quad still faces the camera). All 100 share the asset's block, so they are one group of
// one draw: "billboards: stats draw calls D" gives the device's calls over the camera's rendering.
//
// The quads are placed by the harness's own code: the camera's tangent computed here from its
// world-to-camera matrix, each billboard's quad from the asset's vertices, size and the
// billboard's scale and position, each pixel inside coloured (u, v, 0.25) by its place (u, v) in
// the quad, black elsewhere. On GL the reference is those quads drawn by the harness's raw GL
// calls (SceneBillboardsDirectGL.h); on Vulkan, without GL beside it, the harness's own picture of
// them pixel by pixel (the test compares the Vulkan frame with the GL run's raw GL reference as
// well). "edges.png" marks the pixels within one pixel of a quad's edge.
#include <cmath>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Billboards/BillboardAsset.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Renderers/BillboardRenderer.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneHarness.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/GfxScene/SceneBillboardsDirectGL.h"
#include "Tests/ShaderFixtures/BillboardFixtureShader.h"

namespace
{
constexpr float kSceneBillboardsNear = 0.3f;
constexpr float kSceneBillboardsFar = 100.0f;
constexpr float kSceneBillboardsBackground[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr uint32_t kSceneBillboardsSolidColor = 2;
constexpr int kSceneBillboardsColumns = 10;
constexpr int kSceneBillboardsRows = 10;
constexpr double kSceneBillboardsWidth = 40.0;
constexpr double kSceneBillboardsHeight = 30.0;
constexpr double kSceneBillboardsBottom = 2.0;
constexpr double kSceneBillboardsDepth = 10.0;
constexpr double kSceneBillboardsBlue = 0.25;
constexpr double kSceneBillboardsEdgeDistance = 1.0;

struct SceneBillboardsState
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    Camera* camera = nullptr;
    BillboardAsset* asset = nullptr;
    Material* material = nullptr;
    std::vector<GameObject*> billboards;
    bool classInitialized = false;
    std::vector<uint8_t> frame;
    Matrix4x4f worldToCamera;
} s_SceneBillboards;

struct SceneBillboardPlacement
{
    double x, y, scaleX, scaleY, yawDegrees;
};

SceneBillboardPlacement SceneBillboardAt(int i, int j)
{
    return {40.0 + 60.0 * i, 15.0 + 45.0 * j, 1.0 + 0.25 * (i % 2), 1.0 + 0.2 * (j % 3), 30.0 * i};
}

bool MakeSceneBillboardsObjects(GfxSceneContext& context)
{
    SceneBillboardsState& scene = s_SceneBillboards;
    auto* shader = dynamic_cast<Shader*>(scene.data.LoadFixtureObject(kShaderFixtureBillboard));
    if (shader == nullptr || !shader->IsSupported())
    {
        context.Log("billboards: Test/Billboard did not load or is not supported\n");
        return false;
    }
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    scene.material = MakeGfxSceneColorMaterial(*shader, white);
    scene.asset = BillboardAsset::Create();
    if (scene.material == nullptr || scene.asset == nullptr)
    {
        context.Log("billboards: the material or the asset could not be made\n");
        return false;
    }
    BillboardAsset& asset = *scene.asset;
    asset.Reset();
    asset.SetWidth(float(kSceneBillboardsWidth));
    asset.SetHeight(float(kSceneBillboardsHeight));
    asset.SetBottom(float(kSceneBillboardsBottom));
    const Vector2f quad[4] = {Vector2f(-0.5f, 0.0f), Vector2f(0.5f, 0.0f), Vector2f(0.5f, 1.0f), Vector2f(-0.5f, 1.0f)};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    asset.SetVertices(quad, 4);
    asset.SetIndices(indices, 6);
    asset.SetMaterial(scene.material->GetInstanceID());

    const double halfWidth = context.width * 0.5, halfHeight = context.height * 0.5;
    const GfxSceneCubeView view = {{{halfWidth, halfHeight, 0.0}, {0.0, 1.0, 0.0}, 0.0, 1.0}, 60.0f};
    scene.camera = &MakeGfxSceneCubeCamera("Main", 0.0f, kSceneBillboardsSolidColor, 0, kSceneBillboardsBackground, view,
        kSceneBillboardsNear, kSceneBillboardsFar);
    scene.camera->SetOrthographic(true);
    scene.camera->SetOrthographicSize(float(halfHeight));
    scene.camera->GetGameObjectPtr()->Activate();

    for (int j = 0; j < kSceneBillboardsRows; ++j)
        for (int i = 0; i < kSceneBillboardsColumns; ++i)
        {
            GameObject& gameObject = CreateGameObjectWithHideFlags("Billboard", false, 0, {"Transform", "BillboardRenderer"});
            scene.billboards.push_back(&gameObject);
            auto* renderer =
                static_cast<BillboardRenderer*>(FindComponentOfType(gameObject, *BillboardRenderer::GetClassTypeRecord()));
            if (renderer == nullptr)
            {
                context.Log("billboards: the BillboardRenderer did not attach\n");
                return false;
            }
            const SceneBillboardPlacement at = SceneBillboardAt(i, j);
            Transform& transform = *gameObject.GetTransform();
            transform.SetLocalPosition(Vector3f(float(at.x), float(at.y), float(kSceneBillboardsDepth)));
            transform.SetLocalScale(Vector3f(float(at.scaleX), float(at.scaleY), 1.0f));
            transform.SetLocalEulerAngles(Vector3f(0.0f, float(at.yawDegrees), 0.0f), kOrderZXY);
            renderer->SetBillboard(asset.GetInstanceID());
            gameObject.Activate();
        }
    DispatchTransformChanges(GetRendererRegistry());
    return true;
}

bool RunSceneBillboards(GfxSceneContext& context)
{
    SceneBillboardsState& scene = s_SceneBillboards;
    const bool vulkan = context.deviceName == "vulkan";
    if (StartGfxSceneCubeScene(context, "billboards", scene.data, scene.objectModel) == nullptr)
        return false;
    // As the player's start-up does for every class: the billboard renderer's callbacks.
    BillboardRenderer::InitializeClass();
    scene.classInitialized = true;
    if (!MakeSceneBillboardsObjects(context))
        return false;
    GfxDevice& device = *context.device;
    BeginSceneBackBufferFrame(context, device);
    GfxDevice* executing = GetExecutingGfxDevice();
    GfxDevice& counting = executing != nullptr ? *executing : device;
    const GfxDeviceStatCounters before = counting.GetFrameStats().GetCounters();
    device.BeginFrameStats();
    GetRenderManager()->RenderCameras(0);
    device.EndFrameStats();
    scene.worldToCamera = scene.camera->GetWorldToCameraMatrix();
    device.SetViewport(RectInt {0, 0, context.width, context.height});
    const bool ended = EndSceneFrame(context, device, vulkan, "billboards", scene.frame);
    device.FinishRendering();
    const GfxDeviceStatCounters& after = counting.GetFrameStats().GetCounters();
    context.Log("billboards: stats draw calls %d\n", after.m_DrawCalls - before.m_DrawCalls);
    return ended;
}

bool ReadSceneBillboardsResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_SceneBillboards.frame, context.width, context.height);
    return true;
}

// The billboard tangent of a world-to-camera matrix, worked out here apart from the renderer's
// code: the camera's z axis (the matrix's third row) crossed with the world's up, normalised.
void SceneBillboardTangent(const Matrix4x4f& worldToCamera, double tangent[3])
{
    const double f[3] = {worldToCamera.Get(2, 0), worldToCamera.Get(2, 1), worldToCamera.Get(2, 2)};
    // f x (0, 1, 0)
    const double c[3] = {-f[2], 0.0, f[0]};
    const double length = std::sqrt(c[0] * c[0] + c[2] * c[2]);
    for (int k = 0; k < 3; ++k)
        tangent[k] = length > 0.0 ? c[k] / length : 0.0;
}

// The harness's picture of the quads, pixel by pixel; writes "edges.png".
bool DrawSceneBillboardsPicture(GfxSceneContext& context, ComparedImage& image)
{
    double tangent[3];
    SceneBillboardTangent(s_SceneBillboards.worldToCamera, tangent);
    return DrawGfxSceneEdgedReference(context, "billboards", image, [&](double x, double y, uint8_t rgb[3]) {
        rgb[0] = rgb[1] = rgb[2] = 0;
        bool edge = false;
        for (int j = 0; j < kSceneBillboardsRows; ++j)
            for (int i = 0; i < kSceneBillboardsColumns; ++i)
            {
                const SceneBillboardPlacement at = SceneBillboardAt(i, j);
                // The camera looks along z: only the tangent's x moves a corner on the screen.
                const double across = tangent[0] * kSceneBillboardsWidth * at.scaleX;
                const double u = (x - at.x) / across;
                const double v = (y - at.y - kSceneBillboardsBottom * at.scaleY) / (kSceneBillboardsHeight * at.scaleY);
                const double pixelsU = std::fabs(across), pixelsV = kSceneBillboardsHeight * at.scaleY;
                // Distances outside the quad, in pixels (negative inside).
                const double dx = (std::fabs(u) - 0.5) * pixelsU;
                const double dy = std::max(-v, v - 1.0) * pixelsV;
                edge = edge || (std::fabs(dx) <= kSceneBillboardsEdgeDistance && dy <= kSceneBillboardsEdgeDistance)
                    || (std::fabs(dy) <= kSceneBillboardsEdgeDistance && dx <= kSceneBillboardsEdgeDistance);
                if (dx >= 0.0 || dy >= 0.0)
                    continue;
                rgb[0] = uint8_t(std::lround(255.0 * (u + 0.5)));
                rgb[1] = uint8_t(std::lround(255.0 * v));
                rgb[2] = uint8_t(std::lround(255.0 * kSceneBillboardsBlue));
            }
        return edge;
    });
}

// The quads drawn by raw GL calls, each corner placed along the harness's tangent and up.
bool DrawSceneBillboardsReference(GfxSceneContext& context, ComparedImage& image)
{
    ComparedImage picture;
    if (!DrawSceneBillboardsPicture(context, picture))
        return false;
    double tangent[3];
    SceneBillboardTangent(s_SceneBillboards.worldToCamera, tangent);
    std::vector<SceneBillboardQuad> quads;
    const double corners[4][2] = {{-0.5, 0.0}, {0.5, 0.0}, {0.5, 1.0}, {-0.5, 1.0}};
    for (int j = 0; j < kSceneBillboardsRows; ++j)
        for (int i = 0; i < kSceneBillboardsColumns; ++i)
        {
            const SceneBillboardPlacement at = SceneBillboardAt(i, j);
            const double across = tangent[0] * kSceneBillboardsWidth * at.scaleX;
            SceneBillboardQuad quad;
            for (int corner = 0; corner < 4; ++corner)
            {
                const double u = corners[corner][0], v = corners[corner][1];
                quad.corners[corner][0] = float(at.x + across * u);
                quad.corners[corner][1] = float(at.y + (kSceneBillboardsBottom + kSceneBillboardsHeight * v) * at.scaleY);
                quad.places[corner][0] = float(u + 0.5);
                quad.places[corner][1] = float(v);
            }
            quads.push_back(quad);
        }
    return DrawSceneBillboardsDirectGL(context, quads, float(kSceneBillboardsBlue), image);
}

void FinishSceneBillboards(GfxSceneContext&)
{
    SceneBillboardsState& scene = s_SceneBillboards;
    for (GameObject* billboard : scene.billboards)
        DestroyGameObject(*billboard);
    if (scene.camera != nullptr)
        DestroyGameObject(*scene.camera->GetGameObjectPtr());
    if (scene.asset != nullptr)
        DestroyObjectInstance(scene.asset);
    if (scene.material != nullptr)
        DestroyObjectInstance(scene.material);
    for (int32_t kind : {kBlitMaterialCopy, kBlitMaterialCopyDepth})
        if (Material* material = GetBlitMaterial(kind))
            DestroyObjectInstance(material);
    ForgetBlitMaterials();
    if (scene.classInitialized)
        BillboardRenderer::CleanupClass();
    StopGfxSceneRenderer({}, scene.objectModel, scene.data);
    s_SceneBillboards = SceneBillboardsState();
}
} // namespace

extern const GfxScene kSceneBillboards;
const GfxScene kSceneBillboards = {"billboards",
    "100 billboard renderers of one asset in one draw under a 1:1 orthographic camera; the reference is the quads placed "
    "by the harness from the asset, the billboards' transforms and the camera's tangent, drawn by raw GL calls (on Vulkan "
    "the harness's own picture of them)",
    &RunSceneBillboards, &ReadSceneBillboardsResult, &DrawSceneBillboardsReference, &FinishSceneBillboards,
    &DrawSceneBillboardsPicture, false};

// Scene "canvas-cameras" (GL core and Vulkan, the window's size, 640 x 480 by default): an
// orthographic camera (size half the window height, at z -10 looking along +z) clearing to black,
// and two canvases it draws as intermediate renderers, handed over by the UI manager:
//   a camera-space canvas at plane distance 5 (the fitting scales it to one unit a pixel) with a red
//     quad over (100, 100)-(300, 300);
//   a world-space canvas at z 2, one unit a pixel, sorting order 1, with a green quad over
//     (200, 200)-(400, 400).
// The world canvas is farther but its sorting word is larger: it draws after the camera canvas and
// covers the overlap. The scene logs "canvas-cameras: N renderers" (the camera's intermediate
// renderers). The reference clears the red and then the green rectangle with the scissor box; on
// Vulkan the frame must equal the GL device's frame.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform/RectTransform.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Core/IntermediateRendererCameraMap.h"
#include "Runtime/Rendering/Core/IntermediateRenderers.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/UI/Components/Canvas.h"
#include "Runtime/UI/Components/CanvasRenderer.h"
#include "Runtime/UI/Manager/UIManager.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/ShaderFixtures/UIFixtureShaders.h"

namespace
{
// Builds a camera and two canvases out of engine objects, renders one frame through them and keeps
// the pixels, then paints the expected picture with plain GL clears for comparison. The four
// callbacks in the table at the end share s_CanvasCameras: the run callback fills it, the read
// callback turns its stored frame into an image, and the finish callback destroys the objects and
// empties it so that another run starts afresh. The reference callback uses only the constants
// below, so both pictures take their rectangles and colours from the same values.
constexpr float kCanvasCamerasBackground[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr float kCanvasCamerasQuad = 200.0f;
// Measured from the camera: at z -10 and looking along +z, distance 5 puts the canvas plane at z
// -5. The world canvas at z 2 is 12 units away, so both lie between the near plane 0.3 and the far
// plane 100.
constexpr float kCanvasCamerasPlaneDistance = 5.0f;
constexpr float kCanvasCamerasWorldZ = 2.0f;
constexpr float kCanvasCamerasCameraZ = -10.0f;

// The lower left corner in window pixels, counted from the bottom left, and the colour. The side
// is kCanvasCamerasQuad for both, so red and green share the square from (200, 200) to (300, 300),
// the one place where the draw order shows.
struct CanvasCamerasQuad
{
    float x, y;
    ColorRGBAf color;
};
constexpr CanvasCamerasQuad kCanvasCamerasRed = {100, 100, ColorRGBAf(1, 0, 0, 1)};
constexpr CanvasCamerasQuad kCanvasCamerasGreen = {200, 200, ColorRGBAf(0, 1, 0, 1)};

struct CanvasCamerasScene
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    // Rows run from the bottom up; the run callback fills this and the read callback converts it.
    std::vector<uint8_t> frame;
    Texture2D* white = nullptr;
    Mesh* quad = nullptr;
    Shader* shader = nullptr;
    Material* material = nullptr;
    // The camera object and the canvas roots. The "quad" nodes are not listed, since they hang
    // below their canvas.
    std::vector<GameObject*> roots;
    // Set only when this scene initialised the Canvas class itself, so that a UI manager that was
    // there before is left in place at the end.
    bool madeManager = false;
} s_CanvasCameras;

// All four channels are full, so multiplying this texture by a quad's colour leaves the colour
// unchanged.
void FillCanvasCamerasWhite(Texture2D&, uint8_t* texel, int32_t, int32_t, int32_t, int32_t)
{
    texel[0] = texel[1] = texel[2] = texel[3] = 255;
}

// The static cast relies on the lookup having matched T's own type record. A null result stays
// null through the cast, and callers test for it.
template<class T>
T* ComponentOf(GameObject& gameObject)
{
    return static_cast<T*>(FindComponentOfType(gameObject, *T::GetClassTypeRecord()));
}

// A root canvas of `mode` with one quad whose lower left corner lands on pixel (x, y).
Canvas* MakeCanvasCamerasCanvas(GfxSceneContext& context, const char* name, int32_t mode, Camera& camera,
    const CanvasCamerasQuad& quad, int32_t order)
{
    CanvasCamerasScene& scene = s_CanvasCameras;
    GameObject& root = CreateGameObject(name, {"RectTransform"});
    // Recorded before any step that can fail, so a null return further down still leaves the root
    // to be destroyed at the end.
    scene.roots.push_back(&root);
    if (mode == kCanvasWorldSpace)
        root.GetTransform()->SetPosition(Vector3f(0, 0, kCanvasCamerasWorldZ));
    root.AddComponentByName("Canvas", nullptr);
    Canvas* canvas = ComponentOf<Canvas>(root);
    if (canvas == nullptr)
        return nullptr;
    canvas->SetPlaneDistance(kCanvasCamerasPlaneDistance);
    canvas->SetCamera(camera.GetInstanceID());
    canvas->SetRenderMode(mode);
    if (mode == kCanvasWorldSpace)
    {
        canvas->SetOverrideSorting(true);
        canvas->SetSortingOrder(order);
    }
    GameObject& node = CreateGameObject("quad", {"RectTransform"});
    // Parented first, because the position set next is relative to the parent. In a 640 x 480
    // window red's corner (100, 100) becomes (-220, -140) and green's (200, 200) becomes (-120,
    // -40).
    node.GetTransform()->SetParent(root.GetTransform(), 0);
    // Both canvases have one unit a pixel with the window's centre at their origin.
    node.GetTransform()->SetLocalPosition(Vector3f(quad.x - float(context.width) * 0.5f, quad.y - float(context.height) * 0.5f, 0));
    node.AddComponentByName("CanvasRenderer", nullptr);
    CanvasRenderer* renderer = ComponentOf<CanvasRenderer>(node);
    if (renderer == nullptr)
        return nullptr;
    // Both canvases share one mesh, material and texture; only the colour differs between them.
    renderer->SetMesh(scene.quad);
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(scene.material, 0);
    renderer->SetTexture(scene.white);
    renderer->SetColor(quad.color);
    return canvas;
}

bool RunCanvasCamerasScene(GfxSceneContext& context)
{
    CanvasCamerasScene& scene = s_CanvasCameras;
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("canvas-cameras: the built-in shaders' programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    if (!scene.data.Start(context))
        return false;
    StartGfxSceneRenderer(context, scene.objectModel);
    if (GetUIManager() == nullptr)
    {
        Canvas::InitializeClass();
        scene.madeManager = true;
    }
    StoredObjectManager* manager = GetStoredObjectManager();
    // The ID stays 0 when there is no manager, and the load below is skipped for 0, so the manager
    // is dereferenced only when it exists.
    const int32_t shaderID = manager != nullptr
        ? manager->GetInstanceIDForPathAndLocalID(GetBuiltinResourceRegistry().GetFilePath(), kBuiltinUIDefaultLocalIdentifier)
        : 0;
    scene.shader = shaderID != 0 ? dynamic_cast<Shader*>(manager->LoadObject(shaderID)) : nullptr;
    if (scene.shader == nullptr || !scene.shader->IsSupported())
    {
        context.Log("canvas-cameras: the built-in UI shader did not load or is not supported\n");
        return false;
    }
    scene.material = Material::CreateMaterial(scene.shader, 61);
    scene.white = CreateBuiltinTexture2D("CanvasCamerasWhite", 4, 4, kTexFormatRGBA32, &FillCanvasCamerasWhite, 0, false);
    scene.quad = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    // The origin is the lower left corner, which lets a node's position be the quad's corner
    // directly.
    const Vector3f positions[4] = {{0, 0, 0}, {0, kCanvasCamerasQuad, 0}, {kCanvasCamerasQuad, kCanvasCamerasQuad, 0}, {kCanvasCamerasQuad, 0, 0}};
    scene.quad->SetVertices(positions, 4);
    scene.quad->SetSubMeshCount(1, false);
    // Two triangles sharing the diagonal from corner 0 to corner 2.
    const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
    scene.quad->SetIndices16(indices, 6, 0, kPrimitiveTriangles, true);

    GameObject& cameraObject = CreateGameObject("Camera", {"Transform", "Camera"});
    scene.roots.push_back(&cameraObject);
    Camera* camera = ComponentOf<Camera>(cameraObject);
    if (camera == nullptr || scene.material == nullptr || scene.white == nullptr)
    {
        context.Log("canvas-cameras: the camera, material or texture could not be made\n");
        return false;
    }
    // The reset comes first so that it cannot undo the settings that follow.
    camera->Reset();
    camera->ResetAspect();
    camera->SetOrthographic(true);
    // The size is half the visible height: 480 rows give 240, so the view spans 480 units and one
    // unit covers one pixel.
    camera->SetOrthographicSize(float(context.height) * 0.5f);
    camera->SetNear(0.3f);
    camera->SetFar(100.0f);
    camera->SetClearFlags(2);
    camera->SetBackgroundColor(ColorRGBAf(kCanvasCamerasBackground[0], kCanvasCamerasBackground[1], kCanvasCamerasBackground[2], 1));
    cameraObject.GetTransform()->SetPosition(Vector3f(0, 0, kCanvasCamerasCameraZ));
    camera->SetEnabled(true);

    Canvas* cameraCanvas = MakeCanvasCamerasCanvas(context, "Camera canvas", kCanvasScreenSpaceCamera, *camera, kCanvasCamerasRed, 0);
    Canvas* worldCanvas = MakeCanvasCamerasCanvas(context, "World canvas", kCanvasWorldSpace, *camera, kCanvasCamerasGreen, 1);
    if (cameraCanvas == nullptr || worldCanvas == nullptr)
    {
        context.Log("canvas-cameras: a canvas or a CanvasRenderer did not attach\n");
        return false;
    }
    UIManager& ui = *GetUIManager();
    // The canvases are laid out and fitted to the camera before their renderers are gathered into
    // its list, and the frame is rendered after that.
    ui.UpdateCanvasRectTransforms();
    ui.FollowCameras();
    ui.WillRenderCanvases();
    ui.AddCanvasesToCameras(2);
    ui.AddCanvasesToCameras(1);
    // The map may hold no list for this camera, in which case the log reports 0.
    const IntermediateRenderers* list = GetIntermediateRendererCameraMap().Find(camera->GetInstanceID());
    context.Log("canvas-cameras: %d renderers\n", list != nullptr ? int(list->GetCount()) : 0);
    return RenderGfxSceneCamerasFrame(context, "canvas-cameras", scene.frame);
}

bool ReadCanvasCamerasSceneResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_CanvasCameras.frame, context.width, context.height);
    return true;
}

bool DrawCanvasCamerasSceneReference(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Cleared while the scissor test is still off, so the background reaches the whole target.
    ClearReferenceTarget(gl, context, kCanvasCamerasBackground);
    gl.glEnable(GL_SCISSOR_TEST);
    // Red goes first, so green ends up on top in the overlap, as the sorting order demands of the
    // scene.
    for (const CanvasCamerasQuad& quad : {kCanvasCamerasRed, kCanvasCamerasGreen})
    {
        // The scissor box also counts from the lower left, so the corner needs no flipping: red's
        // box covers pixels 100 to 299 both ways.
        gl.glScissor(int32_t(quad.x), int32_t(quad.y), int32_t(kCanvasCamerasQuad), int32_t(kCanvasCamerasQuad));
        gl.glClearColor(quad.color.r, quad.color.g, quad.color.b, 1.0f);
        gl.glClear(GL_COLOR_BUFFER_BIT);
    }
    // The scissor test is lasting context state and would clip later clears and draws if left on.
    gl.glDisable(GL_SCISSOR_TEST);
    return ReadFramebufferImage(gl, 0, context.width, context.height, image);
}

void FinishCanvasCamerasScene(GfxSceneContext&)
{
    CanvasCamerasScene& scene = s_CanvasCameras;
    // The lists are emptied before the canvases whose renderers were added to them are destroyed.
    GetIntermediateRendererCameraMap().ClearAll();
    for (GameObject* root : scene.roots)
        DestroyGameObject(*root);
    // Taken after the game objects that use them. A run that stopped early leaves some of these
    // null, hence the test.
    for (Object* object : {static_cast<Object*>(scene.material), static_cast<Object*>(scene.shader), static_cast<Object*>(scene.white),
             static_cast<Object*>(scene.quad)})
        if (object != nullptr)
            DestroyObjectInstance(object);
    if (scene.madeManager)
        Canvas::CleanupClass();
    StopGfxSceneRenderer({}, scene.objectModel, scene.data);
    // The state is static and outlives the run, so stale pointers must not remain; a later run
    // appends to the roots.
    scene.roots.clear();
    scene.material = nullptr;
    scene.shader = nullptr;
    scene.white = nullptr;
    scene.quad = nullptr;
    scene.madeManager = false;
    scene.frame.clear();
}
} // namespace

// A const object at namespace scope has internal linkage unless first declared extern, so without
// this line other source files could not link to the table entry.
extern const GfxScene kSceneCanvasCameras;
const GfxScene kSceneCanvasCameras = {"canvas-cameras",
    "a camera-space and a world-space canvas drawn by an orthographic camera as intermediate renderers, in sorting-word order",
    &RunCanvasCamerasScene, &ReadCanvasCamerasSceneResult, &DrawCanvasCamerasSceneReference, &FinishCanvasCamerasScene};

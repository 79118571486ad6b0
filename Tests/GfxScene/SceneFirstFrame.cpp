// Scene "first-frame" (GL core and Vulkan): one frame of cube renderers through the render manager
// and the camera path. The main camera (depth 0, solid dark blue, depth texture mode 1, culling
// layer 0) sees cubes A and B; cube C lies on layer 9, which only the overlay camera (depth 1,
// clear flags 3: depth only) draws, behind B in depth but over it on screen; cube D lies on layer
// 10, which neither camera draws. The main camera has one native image filter: it packs the
// camera's depth texture into a colour target ("Test/DepthPackBlit") and writes the picture
// inverted into its destination ("Test/InvertBlit"). The cubes' materials are on the unlit
// "Test/ShadowCaster", whose caster pass fills the depth texture.
//
// The harness checks with its own double-precision matrices, from the poses in the table below:
//   the reference (both devices) is the picture computed on the CPU: each pixel whose centre lies
//     inside the projected hull of C is C's colour as it is, else inside A or B their colour
//     inverted, else the background inverted; "edges.png" marks the pixels within one pixel of a
//     hull edge (A, B and C), which the test leaves out of the comparison. D's hull is nowhere in
//     the reference: the test sees it absent.
//   the depth target read back: at every pixel at least one pixel away from A's and B's edges, the
//     linear depth of "_ZBufferParams" (the harness's own values of near and far) over the sample
//     equals the eye depth of the ray through the pixel centre over far within 1e-3 (1 where the
//     ray misses both). Log lines:
//       "first-frame: filter ran N times"
//       "first-frame: _ZBufferParams (x, y, z, w) equals the harness's" (or "differs from")
//       "first-frame: depth S samples (H on cubes), W beyond 1e-3, largest error E" (E as %.1e)
//       "first-frame: excluded cube covers P pixels"
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GlobalShaderState.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Mono/ScriptRenderServices.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/Tests/RegistryFlattenRun.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexData.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetBinding.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

namespace
{
constexpr double kFirstFramePi = 3.14159265358979323846;
constexpr float kFirstFrameFieldOfView = 60.0f;
constexpr float kFirstFrameNear = 1.0f;
constexpr float kFirstFrameFar = 20.0f;
constexpr float kFirstFrameBackground[4] = {0.2f, 0.4f, 0.6f, 1.0f};
constexpr uint32_t kFirstFrameMainLayer = 0;
constexpr uint32_t kFirstFrameOverlayLayer = 9;
constexpr uint32_t kFirstFrameExcludedLayer = 10;
constexpr uint32_t kFirstFrameSolidColor = 2;
constexpr uint32_t kFirstFrameDepthOnly = 3;
// A depth sample's linear depth may differ from the harness's by this much; pixels this close to
// a projected edge are left out of every check.
constexpr double kFirstFrameDepthTolerance = 1e-3;
constexpr double kFirstFrameEdgeDistance = 1.0;

// A pose: position, rotation as an angle (degrees) about an axis, uniform scale.
struct FirstFramePose
{
    double position[3];
    double axis[3];
    double degrees;
    double scale;
};
struct FirstFrameCube
{
    const char* name;
    uint32_t layer;
    FirstFramePose pose;
    float color[4];
};
constexpr int32_t kFirstFrameCubeCount = 4;
constexpr int32_t kFirstFrameOverlayCube = 2;
constexpr int32_t kFirstFrameExcludedCube = 3;
const FirstFrameCube kFirstFrameCubes[kFirstFrameCubeCount] = {
    {"A", kFirstFrameMainLayer, {{-1.3, 1.4, 7.0}, {0.3, 1.0, 0.2}, 35.0, 1.4}, {1.0f, 0.2f, 0.0f, 1.0f}},
    {"B", kFirstFrameMainLayer, {{1.1, 0.2, 5.5}, {1.0, 0.4, 0.0}, -25.0, 1.1}, {0.2f, 0.8f, 0.4f, 1.0f}},
    {"C", kFirstFrameOverlayLayer, {{2.2, -0.9, 9.0}, {0.0, 1.0, 0.0}, 45.0, 1.6}, {1.0f, 1.0f, 0.0f, 1.0f}},
    {"D", kFirstFrameExcludedLayer, {{-1.4, -1.6, 6.0}, {0.2, 0.2, 1.0}, 20.0, 1.0}, {1.0f, 0.0f, 1.0f, 1.0f}},
};
// Both cameras: a little above the origin, pitched 10 degrees down about x.
constexpr FirstFramePose kFirstFrameCameraPose = {{0.0, 0.6, 0.0}, {1.0, 0.0, 0.0}, 10.0, 1.0};

// The harness's own algebra: column vectors, row-major 4 x 4 doubles.
using FirstFrameMatrix = std::array<double, 16>;
using FirstFrameVector = std::array<double, 3>;

// The rotation as the engine is given it: the unit quaternion rounded to floats.
Quaternionf FirstFrameQuaternion(const FirstFramePose& pose)
{
    const double length = std::sqrt(pose.axis[0] * pose.axis[0] + pose.axis[1] * pose.axis[1] + pose.axis[2] * pose.axis[2]);
    const double half = pose.degrees * kFirstFramePi / 360.0;
    const double s = std::sin(half) / length;
    return Quaternionf(float(pose.axis[0] * s), float(pose.axis[1] * s), float(pose.axis[2] * s), float(std::cos(half)));
}

// Object to world: translation, rotation (from the float quaternion, in doubles), scale.
FirstFrameMatrix FirstFrameModelMatrix(const FirstFramePose& pose)
{
    const Quaternionf q = FirstFrameQuaternion(pose);
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    const double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w), 2 * (x * y + z * w),
        1 - 2 * (x * x + z * z), 2 * (y * z - x * w), 2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)};
    FirstFrameMatrix m {};
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
            m[row * 4 + column] = r[row * 3 + column] * pose.scale;
        m[row * 4 + 3] = pose.position[row];
    }
    m[15] = 1.0;
    return m;
}

// World to eye for a rigid pose (scale 1): the transposed rotation after the negated translation.
// The eye looks down +z with y up.
FirstFrameMatrix FirstFrameViewMatrix(const FirstFramePose& pose)
{
    const FirstFrameMatrix model = FirstFrameModelMatrix(pose);
    FirstFrameMatrix view {};
    for (int row = 0; row < 3; ++row)
    {
        double translation = 0.0;
        for (int column = 0; column < 3; ++column)
        {
            view[row * 4 + column] = model[column * 4 + row];
            translation -= model[column * 4 + row] * model[column * 4 + 3];
        }
        view[row * 4 + 3] = translation;
    }
    view[15] = 1.0;
    return view;
}

FirstFrameVector FirstFrameTransformPoint(const FirstFrameMatrix& m, const FirstFrameVector& p)
{
    FirstFrameVector out {};
    for (int row = 0; row < 3; ++row)
        out[size_t(row)] = m[row * 4] * p[0] + m[row * 4 + 1] * p[1] + m[row * 4 + 2] * p[2] + m[row * 4 + 3];
    return out;
}

struct FirstFramePoint
{
    double x, y;
};

// The cube's corners projected to window pixels (x right, y up from the bottom edge) and their
// convex hull, counter-clockwise.
std::vector<FirstFramePoint> FirstFrameHull(const FirstFrameCube& cube, int32_t width, int32_t height)
{
    const FirstFrameMatrix model = FirstFrameModelMatrix(cube.pose);
    const FirstFrameMatrix view = FirstFrameViewMatrix(kFirstFrameCameraPose);
    const double focal = 1.0 / std::tan(double(kFirstFrameFieldOfView) * kFirstFramePi / 360.0);
    const double aspect = double(width) / double(height);
    std::vector<FirstFramePoint> points;
    for (int corner = 0; corner < 8; ++corner)
    {
        const FirstFrameVector local = {(corner & 1) ? 0.5 : -0.5, (corner & 2) ? 0.5 : -0.5, (corner & 4) ? 0.5 : -0.5};
        const FirstFrameVector eye = FirstFrameTransformPoint(view, FirstFrameTransformPoint(model, local));
        const double ndcX = eye[0] * focal / aspect / eye[2];
        const double ndcY = eye[1] * focal / eye[2];
        points.push_back({(ndcX + 1.0) * 0.5 * width, (ndcY + 1.0) * 0.5 * height});
    }
    std::sort(points.begin(), points.end(), [](const FirstFramePoint& a, const FirstFramePoint& b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
    const auto cross = [](const FirstFramePoint& o, const FirstFramePoint& a, const FirstFramePoint& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<FirstFramePoint> hull(points.size() * 2);
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0)
            --k;
        hull[k++] = points[i];
    }
    for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;)
    {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0)
            --k;
        hull[k++] = points[i];
    }
    hull.resize(k - 1);
    return hull;
}

// The signed distance of a point to a counter-clockwise convex polygon: positive inside.
double FirstFrameSignedDistance(const std::vector<FirstFramePoint>& hull, double x, double y)
{
    bool inside = true;
    double nearest = 1e30;
    for (size_t i = 0; i < hull.size(); ++i)
    {
        const FirstFramePoint& a = hull[i];
        const FirstFramePoint& b = hull[(i + 1) % hull.size()];
        const double ex = b.x - a.x, ey = b.y - a.y;
        const double length2 = ex * ex + ey * ey;
        if ((ex * (y - a.y) - ey * (x - a.x)) < 0.0)
            inside = false;
        const double t = std::clamp(((x - a.x) * ex + (y - a.y) * ey) / length2, 0.0, 1.0);
        const double dx = x - (a.x + t * ex), dy = y - (a.y + t * ey);
        nearest = std::min(nearest, std::sqrt(dx * dx + dy * dy));
    }
    return inside ? nearest : -nearest;
}

// The eye depth where the ray through the window point (x, y up) first meets the cube; 0 on a miss.
double FirstFrameRayDepth(const FirstFrameCube& cube, double x, double y, int32_t width, int32_t height)
{
    const double tanHalf = std::tan(double(kFirstFrameFieldOfView) * kFirstFramePi / 360.0);
    const double aspect = double(width) / double(height);
    // The eye-space direction with z 1, so that the ray parameter is the eye depth.
    const FirstFrameVector eyeDirection = {(2.0 * x / width - 1.0) * tanHalf * aspect, (2.0 * y / height - 1.0) * tanHalf, 1.0};
    // Into the cube's own space: eye to world is the camera's model, world to cube the inverse of
    // the cube's (its rotation transposed and its scale divided out).
    const FirstFrameMatrix cameraModel = FirstFrameModelMatrix(kFirstFrameCameraPose);
    const FirstFrameMatrix cubeModel = FirstFrameModelMatrix(cube.pose);
    const double scale2 = cube.pose.scale * cube.pose.scale;
    FirstFrameVector worldOrigin = {cameraModel[3], cameraModel[7], cameraModel[11]};
    FirstFrameVector worldDirection {};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            worldDirection[size_t(row)] += cameraModel[row * 4 + column] * eyeDirection[size_t(column)];
    FirstFrameVector origin {}, direction {};
    for (int axis = 0; axis < 3; ++axis)
        for (int row = 0; row < 3; ++row)
        {
            origin[size_t(axis)] += cubeModel[row * 4 + axis] * (worldOrigin[size_t(row)] - cubeModel[row * 4 + 3]) / scale2;
            direction[size_t(axis)] += cubeModel[row * 4 + axis] * worldDirection[size_t(row)] / scale2;
        }
    double nearT = -1e30, farT = 1e30;
    for (int axis = 0; axis < 3; ++axis)
    {
        if (std::fabs(direction[size_t(axis)]) < 1e-15)
        {
            if (std::fabs(origin[size_t(axis)]) > 0.5)
                return 0.0;
            continue;
        }
        double t0 = (-0.5 - origin[size_t(axis)]) / direction[size_t(axis)];
        double t1 = (0.5 - origin[size_t(axis)]) / direction[size_t(axis)];
        if (t0 > t1)
            std::swap(t0, t1);
        nearT = std::max(nearT, t0);
        farT = std::min(farT, t1);
    }
    return nearT <= farT && nearT > 0.0 ? nearT : 0.0;
}

// "_ZBufferParams" x and y as the harness computes them from near and far, for the device's depth
// direction.
void FirstFrameZBufferParams(bool reversed, double& x, double& y)
{
    const double ratio = double(kFirstFrameFar) / double(kFirstFrameNear);
    x = reversed ? ratio - 1.0 : 1.0 - ratio;
    y = reversed ? 1.0 : ratio;
}

struct FirstFrameScene
{
    SceneShaderData data;
    Shader* cubeShader = nullptr;
    Material* invert = nullptr;
    Material* depthPack = nullptr;
    Mesh* cube = nullptr;
    Material* materials[kFirstFrameCubeCount] = {};
    GameObject* cubes[kFirstFrameCubeCount] = {};
    Camera* main = nullptr;
    Camera* overlay = nullptr;
    std::vector<RenderTexture*> targets;
    RenderTexture* depthTarget = nullptr;
    Texture2D* depthRead = nullptr;
    int32_t filterCalls = 0;
    SceneRendererObjectModel objectModel;
    std::vector<uint8_t> frame;
} s_FirstFrame;

// The main camera's filter: the depth texture packed into the depth target, then the picture
// inverted into the destination, which stays the active target.
void FirstFrameInvertFilter(Object*, Object* source, Object* destination)
{
    ++s_FirstFrame.filterCalls;
    GlobalShaderState& keywords = GetGlobalShaderState();
    if (RenderTexture* depth = s_FirstFrame.main != nullptr ? s_FirstFrame.main->GetDepthTexture() : nullptr)
        BlitMaterial(keywords, depth, s_FirstFrame.depthTarget, 0, *s_FirstFrame.depthPack, 0, kBlitFlagSetRenderTarget, -1);
    BlitMaterial(keywords, static_cast<RenderTexture*>(source), static_cast<RenderTexture*>(destination), 0, *s_FirstFrame.invert,
        0, kBlitFlagSetRenderTarget, -1);
}

// A unit cube of one sub-mesh: 24 positions, four per face, two triangles each.
Mesh* MakeFirstFrameCubeMesh()
{
    auto* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    mesh->ResizeVertices(24, 0x01);
    VertexData& data = mesh->GetGeometry().m_VertexData;
    const ChannelInfo& channel = data.GetChannel(0);
    const StreamInfo& stream = data.GetStream(channel.stream);
    dynamic_array<uint8_t> indices(kMemVertexData);
    for (uint32_t v = 0; v < 24; ++v)
    {
        const uint32_t axis = v / 8;
        float position[3] = {};
        position[(axis + 1) % 3] = (v & 1) ? 0.5f : -0.5f;
        position[(axis + 2) % 3] = (v & 2) ? 0.5f : -0.5f;
        position[axis] = (v & 4) ? 0.5f : -0.5f;
        std::memcpy(data.GetDataPtr() + stream.offset + size_t(v) * stream.stride + channel.offset, position, 12);
    }
    for (uint16_t face = 0; face < 6; ++face)
        for (const uint16_t corner : {0, 1, 2, 2, 1, 3})
        {
            const uint16_t index = uint16_t(face * 4 + corner);
            indices.push_back(uint8_t(index & 0xFF));
            indices.push_back(uint8_t(index >> 8));
        }
    const AABB bounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
    dynamic_array<SubMesh> subMeshes;
    SubMesh subMesh;
    subMesh.indexCount = 36;
    subMesh.vertexCount = 24;
    subMesh.localAABB = bounds;
    subMeshes.push_back(subMesh);
    mesh->SetIndexData(indices, subMeshes);
    mesh->SetBounds(bounds);
    return mesh;
}

Transform& FirstFrameTransform(GameObject& gameObject)
{
    return *static_cast<Transform*>(FindComponentOfType(gameObject, *Transform::GetClassTypeRecord()));
}

void PlaceFirstFrameObject(GameObject& gameObject, const FirstFramePose& pose)
{
    Transform& transform = FirstFrameTransform(gameObject);
    transform.SetLocalScale(Vector3f(float(pose.scale), float(pose.scale), float(pose.scale)));
    transform.SetLocalRotation(FirstFrameQuaternion(pose));
    transform.SetLocalPosition(Vector3f(float(pose.position[0]), float(pose.position[1]), float(pose.position[2])));
}

bool MakeFirstFrameCubes(GfxSceneContext& context)
{
    s_FirstFrame.cube = MakeFirstFrameCubeMesh();
    const int32_t colorName = PropertyNameToId("_Color");
    for (int32_t index = 0; index < kFirstFrameCubeCount; ++index)
    {
        const FirstFrameCube& entry = kFirstFrameCubes[index];
        Material* material = Material::CreateMaterial(s_FirstFrame.cubeShader, 0);
        if (material == nullptr)
            return false;
        material->SetColor(colorName, Vector4f(entry.color[0], entry.color[1], entry.color[2], entry.color[3]));
        s_FirstFrame.materials[index] = material;
        auto* gameObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
        gameObject->Reset();
        gameObject->SetName(entry.name);
        s_FirstFrame.cubes[index] = gameObject;
        for (const TypeRecord* type : {Transform::GetClassTypeRecord(), MeshFilter::GetClassTypeRecord(), MeshRenderer::GetClassTypeRecord()})
        {
            core::string error;
            if (gameObject->CreateAndAttachComponent(type, nullptr, nullptr, &error) == nullptr)
            {
                context.Log("first-frame: a component did not attach: %s\n", error.c_str());
                return false;
            }
        }
        static_cast<MeshFilter*>(FindComponentOfType(*gameObject, *MeshFilter::GetClassTypeRecord()))->SetMesh(s_FirstFrame.cube);
        auto* renderer = static_cast<MeshRenderer*>(FindComponentOfType(*gameObject, *MeshRenderer::GetClassTypeRecord()));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(material->GetInstanceID(), 0);
        gameObject->SetLayer(entry.layer);
        PlaceFirstFrameObject(*gameObject, entry.pose);
        gameObject->Activate();
    }
    return true;
}

Camera& MakeFirstFrameCamera(const char* name, float depth, uint32_t clearFlags, uint32_t layer)
{
    GameObject& gameObject = CreateGameObjectWithHideFlags(name, false, 0, {"Transform", "Camera"});
    auto* camera = static_cast<Camera*>(FindComponentOfType(gameObject, *Camera::GetClassTypeRecord()));
    camera->Reset();
    camera->SetClearFlags(clearFlags);
    camera->SetBackgroundColor(
        ColorRGBAf(kFirstFrameBackground[0], kFirstFrameBackground[1], kFirstFrameBackground[2], kFirstFrameBackground[3]));
    camera->SetFieldOfView(kFirstFrameFieldOfView);
    camera->SetNear(kFirstFrameNear);
    camera->SetFar(kFirstFrameFar);
    camera->SetCullingMask(1u << layer);
    camera->SetHDR(false);
    camera->SetAllowMSAA(false);
    camera->SetDepth(depth);
    camera->SetEnabled(true);
    PlaceFirstFrameObject(gameObject, kFirstFrameCameraPose);
    return *camera;
}

// Every depth sample against the harness's ray depths, logged.
void CheckFirstFrameDepth(GfxSceneContext& context)
{
    const int32_t width = context.width, height = context.height;
    const SharedPixelData* pixels = s_FirstFrame.depthRead->GetPixelData();
    if (pixels == nullptr)
    {
        context.Log("first-frame: the depth target was not read back\n");
        return;
    }
    double zx = 0.0, zy = 0.0;
    FirstFrameZBufferParams(GetGpuCapabilities().usesReversedZBuffer, zx, zy);
    // The cameras' own value, as their set-up left it for the shaders.
    int32_t zBufferIndex = -1;
    if (FindBuiltinVectorParam("_ZBufferParams", &zBufferIndex))
    {
        const Vector4f engine = context.device->GetBuiltinParamValues().GetVectorParam(zBufferIndex);
        const bool agrees = std::fabs(engine.x - zx) <= 1e-5 * std::fabs(zx) && std::fabs(engine.y - zy) <= 1e-5 * std::fabs(zy)
            && std::fabs(engine.z - zx / kFirstFrameFar) <= 1e-5 * std::fabs(zx / kFirstFrameFar)
            && std::fabs(engine.w - zy / kFirstFrameFar) <= 1e-5 * std::fabs(zy / kFirstFrameFar);
        context.Log("first-frame: _ZBufferParams (%g, %g, %g, %g) %s the harness's\n", engine.x, engine.y, engine.z, engine.w,
            agrees ? "equals" : "differs from");
    }
    std::vector<FirstFramePoint> hulls[2] = {FirstFrameHull(kFirstFrameCubes[0], width, height),
        FirstFrameHull(kFirstFrameCubes[1], width, height)};
    int64_t samples = 0, onCubes = 0, wrong = 0;
    double largest = 0.0;
    const uint8_t* texel = pixels->GetBytes();
    // Rows bottom first, as the texture stores them.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x, texel += 4)
        {
            const double cx = x + 0.5, cy = y + 0.5;
            if (std::fabs(FirstFrameSignedDistance(hulls[0], cx, cy)) <= kFirstFrameEdgeDistance
                || std::fabs(FirstFrameSignedDistance(hulls[1], cx, cy)) <= kFirstFrameEdgeDistance)
                continue;
            double eyeDepth = 0.0;
            for (int32_t cube = 0; cube < 2; ++cube)
            {
                const double hit = FirstFrameRayDepth(kFirstFrameCubes[cube], cx, cy, width, height);
                if (hit > 0.0 && (eyeDepth == 0.0 || hit < eyeDepth))
                    eyeDepth = hit;
            }
            const double expected = eyeDepth > 0.0 ? eyeDepth / kFirstFrameFar : 1.0;
            const double raw = double(texel[0] * 65536 + texel[1] * 256 + texel[2]) / 16777215.0;
            const double linear = 1.0 / (zx * raw + zy);
            const double error = std::fabs(linear - expected);
            ++samples;
            onCubes += eyeDepth > 0.0 ? 1 : 0;
            wrong += error > kFirstFrameDepthTolerance ? 1 : 0;
            largest = std::max(largest, error);
        }
    context.Log("first-frame: depth %lld samples (%lld on cubes), %lld beyond 1e-3, largest error %.1e\n", (long long)samples,
        (long long)onCubes, (long long)wrong, largest);
}

bool RunFirstFrame(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("first-frame: the fixture's programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    if (!s_FirstFrame.data.Start(context))
        return false;
    LoadErrorShader();
    s_FirstFrame.cubeShader = dynamic_cast<Shader*>(s_FirstFrame.data.LoadFixtureObject(kShaderFixtureShadowCaster));
    auto* invertShader = dynamic_cast<Shader*>(s_FirstFrame.data.LoadFixtureObject(kShaderFixtureInvertBlit));
    auto* packShader = dynamic_cast<Shader*>(s_FirstFrame.data.LoadFixtureObject(kShaderFixtureDepthPackBlit));
    if (s_FirstFrame.cubeShader == nullptr || !s_FirstFrame.cubeShader->IsSupported() || invertShader == nullptr
        || !invertShader->IsSupported() || packShader == nullptr || !packShader->IsSupported())
    {
        context.Log("first-frame: Test/ShadowCaster, Test/InvertBlit and Test/DepthPackBlit did not load as supported shaders\n");
        return false;
    }
    s_FirstFrame.invert = Material::CreateMaterial(invertShader, 0);
    s_FirstFrame.depthPack = Material::CreateMaterial(packShader, 0);
    ResolveStaticVertexLayouts();
    CreateRenderSurfaceRegistry();
    CreateTempRenderTexturePool();
    SetRenderTargetScreenSizeOverride(context.width, context.height);
    s_FirstFrame.objectModel.Start();
    CreateRenderManager();
    s_FirstFrame.depthTarget = MakeSceneColorTarget(context.width, context.height, 0, s_FirstFrame.targets);
    s_FirstFrame.depthRead = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    s_FirstFrame.depthRead->CreatePixelStorage(context.width, context.height, 4, 0, 1, -1, 0);
    if (s_FirstFrame.invert == nullptr || s_FirstFrame.depthPack == nullptr || s_FirstFrame.depthTarget == nullptr
        || !MakeFirstFrameCubes(context))
    {
        context.Log("first-frame: the materials, the depth target or the cubes could not be made\n");
        return false;
    }
    s_FirstFrame.main = &MakeFirstFrameCamera("Main", 0.0f, kFirstFrameSolidColor, kFirstFrameMainLayer);
    s_FirstFrame.main->SetDepthTextureMode(Camera::kDepthTextureDepth);
    s_FirstFrame.overlay = &MakeFirstFrameCamera("Overlay", 1.0f, kFirstFrameDepthOnly, kFirstFrameOverlayLayer);
    ScriptImageEffect filter;
    filter.userData = s_FirstFrame.main;
    filter.callback = &FirstFrameInvertFilter;
    s_FirstFrame.main->AddImageFilter(filter);
    for (Camera* camera : {s_FirstFrame.main, s_FirstFrame.overlay})
        camera->GetGameObjectPtr()->Activate();

    // The renderer update the frame runs before culling, then the player's render step.
    RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
    BeginSceneBackBufferFrame(context, device);
    RenderManager& manager = *GetRenderManager();
    manager.RenderOffscreenCameras();
    manager.RenderCameras(0);
    RenderTexture::SetActive(s_FirstFrame.depthTarget);
    s_FirstFrame.depthRead->ReadPixels(0, 0, 0, context.width, context.height, 0, 0, false, false);
    RenderTexture::SetActive(nullptr);
    device.SetViewport(RectInt {0, 0, context.width, context.height});
    context.Log("first-frame: filter ran %d times\n", s_FirstFrame.filterCalls);
    CheckFirstFrameDepth(context);
    const std::vector<FirstFramePoint> excluded = FirstFrameHull(kFirstFrameCubes[kFirstFrameExcludedCube], context.width, context.height);
    int64_t covered = 0;
    for (int32_t y = 0; y < context.height; ++y)
        for (int32_t x = 0; x < context.width; ++x)
            covered += FirstFrameSignedDistance(excluded, x + 0.5, y + 0.5) > kFirstFrameEdgeDistance ? 1 : 0;
    context.Log("first-frame: excluded cube covers %lld pixels\n", (long long)covered);
    return EndSceneFrame(context, device, vulkan, "first-frame", s_FirstFrame.frame);
}

bool ReadFirstFrameResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_FirstFrame.frame, context.width, context.height);
    return true;
}

uint8_t FirstFrameByte(float value, bool inverted)
{
    const int32_t byte = int32_t(std::lround(value * 255.0f));
    return uint8_t(inverted ? 255 - byte : byte);
}

// The expected picture (rows top first) and, beside the images, "edges.png": opaque white where a
// pixel centre lies within one pixel of a drawn cube's projected edge.
bool DrawFirstFrameReference(GfxSceneContext& context, ComparedImage& image)
{
    const int32_t width = context.width, height = context.height;
    std::vector<FirstFramePoint> hulls[3];
    for (int32_t cube = 0; cube < 3; ++cube)
        hulls[cube] = FirstFrameHull(kFirstFrameCubes[cube], width, height);
    ComparedImage edges;
    image.width = edges.width = uint32_t(width);
    image.height = edges.height = uint32_t(height);
    image.rgba.assign(size_t(width) * size_t(height) * 4, 0);
    edges.rgba.assign(image.rgba.size(), 0);
    for (int32_t row = 0; row < height; ++row)
        for (int32_t x = 0; x < width; ++x)
        {
            const double cx = x + 0.5, cy = height - row - 0.5;
            const float* color = kFirstFrameBackground;
            bool inverted = true;
            bool edge = false;
            // The overlay's cube first: it is drawn last, over a cleared depth.
            for (const int32_t cube : {kFirstFrameOverlayCube, 0, 1})
            {
                const double distance = FirstFrameSignedDistance(hulls[cube], cx, cy);
                edge = edge || std::fabs(distance) <= kFirstFrameEdgeDistance;
                if (distance > 0.0 && color == kFirstFrameBackground)
                {
                    color = kFirstFrameCubes[cube].color;
                    inverted = cube != kFirstFrameOverlayCube;
                }
            }
            uint8_t* pixel = &image.rgba[(size_t(row) * size_t(width) + size_t(x)) * 4];
            for (int channel = 0; channel < 3; ++channel)
                pixel[channel] = FirstFrameByte(color[channel], inverted);
            pixel[3] = 255;
            uint8_t* mask = &edges.rgba[(size_t(row) * size_t(width) + size_t(x)) * 4];
            std::fill(mask, mask + 4, uint8_t(edge ? 255 : 0));
        }
    std::string error;
    if (!WritePngImage(context.outFolder + "/edges.png", edges, error))
    {
        context.Log("first-frame: edges.png: %s\n", error.c_str());
        return false;
    }
    return true;
}

void FinishFirstFrame(GfxSceneContext& context)
{
    for (Camera* camera : {s_FirstFrame.main, s_FirstFrame.overlay})
        if (camera != nullptr)
            DestroyGameObject(*camera->GetGameObjectPtr());
    for (GameObject*& gameObject : s_FirstFrame.cubes)
    {
        if (gameObject == nullptr)
            continue;
        for (int32_t index = gameObject->GetComponentCount(); index-- > 0;)
        {
            Component* component = gameObject->GetComponentPtrAtIndex(index);
            gameObject->RemoveComponentAtIndex(index);
            DestroyObjectInstance(component);
        }
        DestroyObjectInstance(gameObject);
        gameObject = nullptr;
    }
    for (Material* material : s_FirstFrame.materials)
        if (material != nullptr)
            DestroyObjectInstance(material);
    if (s_FirstFrame.cube != nullptr)
    {
        s_FirstFrame.cube->ReleaseDeviceBuffers(*context.device);
        DestroyObjectInstance(s_FirstFrame.cube);
    }
    for (int32_t kind : {kBlitMaterialCopy, kBlitMaterialCopyDepth})
        if (Material* material = GetBlitMaterial(kind))
            DestroyObjectInstance(material);
    ForgetBlitMaterials();
    for (Object* object : {static_cast<Object*>(s_FirstFrame.invert), static_cast<Object*>(s_FirstFrame.depthPack),
             static_cast<Object*>(s_FirstFrame.depthRead)})
        if (object != nullptr)
            DestroyObjectInstance(object);
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->DestroyAll();
    RenderTexture::ReleaseAll();
    for (RenderTexture* target : s_FirstFrame.targets)
        if (target != nullptr)
            DestroyObjectInstance(target);
    ClearRenderTargetScreenSizeOverride();
    s_FirstFrame.objectModel.Stop();
    s_FirstFrame.data.Stop();
    s_FirstFrame = FirstFrameScene();
}
} // namespace

extern const GfxScene kSceneFirstFrame;
const GfxScene kSceneFirstFrame = {"first-frame",
    "cube renderers through the camera path: a culled layer, a depth-only overlay camera, the depth texture and a native "
    "image filter that inverts the picture",
    &RunFirstFrame, &ReadFirstFrameResult, &DrawFirstFrameReference, &FinishFirstFrame, &DrawFirstFrameReference};

/*
 * Draws the geometry a light is shaded over: a viewport quad, a sphere-like mesh for a point light
 * or a pyramid for a spot. LoadLightShapeMeshes fills the instance IDs that DrawLightShape later
 * resolves, so it has to run first; with the IDs still 0 the mesh lights draw nothing, while quads
 * still work. Quads carry in their normals the world points from which the shaders rebuild pixel
 * positions.
 */
#include "Runtime/Rendering/RenderLoops/Deferred/LightShape.h"

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Interface/ImmediateModeState.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Core/ProceduralDraws.h"
#include "Runtime/Rendering/Culling/VisibleLightList.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Meshes/Mesh.h"

namespace
{
// Lights taller than this part of the viewport draw the finer sphere.
constexpr float kFineSphereScreenHeight = 0.25f;
constexpr float kQuadNearFactor = 1.001f;

// Looking the ID up at draw time, rather than holding a pointer, turns an ID that is no longer
// registered, or one of another type, into null.
Mesh* ResolveMesh(int32_t instanceID)
{
    return instanceID != 0 ? dynamic_cast<Mesh*>(FindRegisteredObject(instanceID)) : nullptr;
}

// A mesh that still resolves is kept, so repeated calls skip the lookup by path; a failed load
// stores 0 and is tried again on the next call.
void ResolveOnce(int32_t& instanceID, const char* path)
{
    if (ResolveMesh(instanceID) != nullptr)
        return;
    Object* mesh = GetBuiltinResourceByPath(Mesh::GetClassTypeRecord(), core::string(path));
    instanceID = mesh != nullptr ? mesh->GetInstanceID() : 0;
}

void DrawLightRectQuads(Camera& camera, const VisibleLight& light, uint32_t channels)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const float depth = camera.GetProjectionNear() * kQuadNearFactor;
    // A directional light covers the view; a local one its rectangle.
    const auto drawEye = [&](int32_t eye, const float* rect) {
        // An empty side falls back to the full viewport on that axis alone: a rect of (0.2, 0.1,
        // 0.5, 0) becomes (0.2, 0, 0.5, 1).
        const float quad[4] = {rect[2] > 0.0f ? rect[0] : 0.0f, rect[3] > 0.0f ? rect[1] : 0.0f,
            rect[2] > 0.0f ? rect[2] : 1.0f, rect[3] > 0.0f ? rect[3] : 1.0f};
        DrawLightQuad(*device, camera, channels, quad, eye, depth);
    };
    if (device->GetSinglePassStereo() != 0)
    {
        drawEye(0, light.m_ScreenRects[0]);
        drawEye(1, light.m_ScreenRects[1]);
    }
    else
        drawEye(kLightQuadBothEyes, light.m_ScreenRects[0]);
}
} // namespace

void DrawLightQuad(GfxDevice& device, Camera& camera, uint32_t channels, const float rect[4], int32_t eye, float depth)
{
    const float x = rect[0], y = rect[1], w = rect[2], h = rect[3];
    // The corners go round the rectangle; swapping two would cross the quad's edges or flip its
    // winding.
    const float corners[4][2] = {{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}};
    device.ImmediateBegin(kImmediateQuads, int32_t(channels));
    for (const auto& corner : corners)
    {
        // The shaders reconstruct each pixel from the ray through its corner.
        const Vector3f world = camera.ViewportToWorldPoint(Vector3f(corner[0], corner[1], depth), eye);
        device.ImmediateNormal(world.x, world.y, world.z);
        device.ImmediateVertex(corner[0], corner[1], 0.0f);
    }
    device.ImmediateEnd();
}

void DrawLightQuadBothEyes(GfxDevice& device, Camera& camera, uint32_t channels, const float rect[4], float depth)
{
    DrawLightQuad(device, camera, channels, rect, kLightQuadBothEyes, depth);
}

void LoadLightShapeMeshes(LightShapeMeshes& meshes)
{
    ResolveOnce(meshes.icosahedron, "icosahedron.fbx");
    ResolveOnce(meshes.icosphere, "icosphere.fbx");
    ResolveOnce(meshes.pyramid, "pyramid.fbx");
}

void DrawLightShape(Camera& camera, const VisibleLight& light, bool quad, const LightShapeMeshes& meshes, uint32_t channels)
{
    const SharedLightData* data = light.m_LightData;
    if (data == nullptr)
        return;
    const bool local = data->m_Type == kLightPoint || data->m_Type == kLightSpot;
    if (quad || !local)
    {
        DrawLightRectQuads(camera, light, channels);
        return;
    }
    Matrix4x4f matrix;
    Mesh* mesh = nullptr;
    if (data->m_Type == kLightPoint)
    {
        mesh = ResolveMesh(light.m_ScreenRects[0][3] > kFineSphereScreenHeight ? meshes.icosphere : meshes.icosahedron);
        Matrix4x4f scale;
        scale.SetScale(Vector3f(data->m_Range, data->m_Range, data->m_Range));
        matrix.SetTranslate(data->localToWorld.GetPosition());
        // Scale applies first; the other order would scale the position too, moving a light at x =
        // 5 with range 10 to x = 50.
        matrix = matrix * scale;
    }
    else
    {
        mesh = ResolveMesh(meshes.pyramid);
        // Dividing by the cotangent multiplies by the tangent, so range 10 with cotangent 2 gives
        // a side scale of 5.
        const float side = data->m_Range / data->spotCotangent;
        Matrix4x4f scale;
        scale.SetScale(Vector3f(side, side, data->m_Range));
        matrix = data->localToWorld * scale;
    }
    if (mesh != nullptr)
        DrawMeshNow(channels, *mesh, 0, matrix);
}

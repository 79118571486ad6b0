#include "Tests/ParticlesGame/ParticlesGameFloor.h"

#include <vector>

#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Tests/GameWriting/GameFileObjects.h"
#include "Tests/ShaderFixtures/SampleLitFixtureShader.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
/// Before the particles' queue (the shaders' own, the geometry queue), so that they draw over it.
constexpr int32_t kParticlesGameFloorQueue = 1999;
} // namespace

// The shader is the only step that reports failure, and by then the render settings have already
// been made in `objects`, so a false return leaves that set partly filled.
bool AddParticlesGameFloor(GameFileObjects& objects, SerializedFileFixture& fixture, int64_t shaderPathID, int32_t shaderStandIn,
    std::string& error)
{
    RenderSettings& settings = objects.Make<RenderSettings>();
    settings.SetAmbientMode(RenderSettings::kAmbientFlat);
    settings.SetAmbientSkyColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));

    if (!AddSampleLitFixtureShader(fixture, error, shaderPathID))
        return false;
    fixture.MapReference(shaderStandIn, 0, shaderPathID);
    Material& material = objects.Make<Material>();
    material.SetName("Floor");
    material.SetShaderID(shaderStandIn);
    material.GetSavedProperties().m_Colors[PropertyNameToId("_Color")] =
        QueltSavedColor {kParticlesGameFloorColor[0], kParticlesGameFloorColor[1], kParticlesGameFloorColor[2], 1.0f};
    material.SetCustomRenderQueue(kParticlesGameFloorQueue);

    // The bounds hold x and z, so index 1 is z, not y; the height comes from its own constant.
    const float x0 = kParticlesGameFloorMinimum[0], z0 = kParticlesGameFloorMinimum[1];
    const float x1 = kParticlesGameFloorMaximum[0], z1 = kParticlesGameFloorMaximum[1];
    const std::vector<Vector3f> points = {Vector3f(x0, kParticlesGameFloorHeight, z0), Vector3f(x1, kParticlesGameFloorHeight, z0),
        Vector3f(x1, kParticlesGameFloorHeight, z1), Vector3f(x0, kParticlesGameFloorHeight, z1)};
    const std::vector<Vector3f> normals(4, Vector3f(0.0f, 1.0f, 0.0f));
    const float uvs[8] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    // Both triangles wind so that their edge cross product points to +y, matching the normals: for
    // 0, 2, 1 it is (dx, 0, dz) x (dx, 0, 0) = (0, dx * dz, 0). Reordering the points means
    // reordering these and the UVs.
    const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    Mesh& mesh = objects.Make<Mesh>();
    mesh.SetName("Floor");
    mesh.SetVertices(points.data(), 4);
    mesh.SetNormals(normals.data(), 4);
    mesh.SetUVs(0, uvs, 2, 4);
    mesh.SetIndices16(indices, 6, 0, kPrimitiveTriangles, true);

    // The node stays at the origin because the vertices already hold world coordinates; moving it
    // would shift the drawn floor off the collider's top.
    GameObject& surface = objects.Node("Floor Surface", Vector3f(0.0f, 0.0f, 0.0f));
    surface.SetLayer(kParticlesGameFloorLayer);
    objects.Add<MeshFilter>(surface).SetSharedMesh(mesh.GetInstanceID());
    MeshRenderer& renderer = objects.Add<MeshRenderer>(surface);
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(material.GetInstanceID(), 0);
    return true;
}

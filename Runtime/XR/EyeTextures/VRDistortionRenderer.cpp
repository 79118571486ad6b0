/*
 * Turns the device's distortion grids into two meshes and draws the eye textures through them.
 * UpdateMeshes has to run before Draw: it looks up the shader, makes the material and fills the
 * meshes, and Draw does nothing without the material. Shader, material and meshes are held as
 * instance IDs and looked up again at each use, so an object destroyed elsewhere is found to be
 * gone and is made again by the next update. Release destroys the meshes and the material but not
 * the shader, which is merely looked up.
 */
#include "Runtime/XR/EyeTextures/VRDistortionRenderer.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Core/DeviceMatrices.h"
#include "Runtime/Rendering/Core/ProceduralDraws.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexFormat.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/XR/Devices/VRDeviceCallbacks.h"

namespace
{
constexpr const char* kVRDistortionShaderName = "Hidden/VR/Internal-VRDistortion";
constexpr const char* kVRDistortionShaderPath = "Internal-VRDistortion.shader";

// Asks the script mapper by shader name first and falls back to the built-in resource by path. The
// result can be null, in which case the next UpdateMeshes tries again.
Shader* VRFindDistortionShader()
{
    if (const ScriptMapper* mapper = GetScriptMapper())
    {
        if (Shader* shader = mapper->FindShader(core::string(kVRDistortionShaderName)))
            return shader;
    }
    return static_cast<Shader*>(GetBuiltinResourceByPath(Shader::GetClassTypeRecord(), core::string(kVRDistortionShaderPath)));
}

// 0 means the default of 40; other values are clamped, so -5 gives 2 and 1000 gives 256. The lower
// limit ensures at least one cell, and the upper one keeps points (65536) and indices (390150)
// well inside 32 bits.
int32_t VRClampGridSide(int32_t side)
{
    return side == 0 ? VRDistortionRenderer::kDefaultGridSide
                     : std::clamp(side, VRDistortionRenderer::kMinGridSide, VRDistortionRenderer::kMaxGridSide);
}

// ID 0 stands for no object. The type check makes the cast valid: an ID that leads to an object of
// another class gives null.
template<class Class>
Class* VRFindObject(int32_t id)
{
    Object* object = id != 0 ? FindRegisteredObject(id) : nullptr;
    return object != nullptr && object->IsDerivedFrom(*Class::GetClassTypeRecord()) ? static_cast<Class*>(object) : nullptr;
}

// The ID is zeroed even when the object is already gone, so a repeated call does nothing.
void VRDestroyMesh(int32_t& id)
{
    if (Mesh* mesh = VRFindObject<Mesh>(id))
        DestroyObjectInstance(mesh);
    id = 0;
}
} // namespace

// Can be called repeatedly. The shader ID is kept because the shader does not belong to this
// renderer.
void VRDistortionRenderer::Release()
{
    VRDestroyMesh(m_MeshIDs[0]);
    VRDestroyMesh(m_MeshIDs[1]);
    if (Material* material = GetMaterial())
        DestroyObjectInstance(material);
    m_MaterialID = 0;
}

void VRDistortionRenderer::GetGridSize(const VRDeviceCallbacks& block, int32_t& columns, int32_t& rows)
{
    columns = VRClampGridSide(block.distortionColumns);
    rows = VRClampGridSide(block.distortionRows);
}

Material* VRDistortionRenderer::GetMaterial() const
{
    return VRFindObject<Material>(m_MaterialID);
}

// The range check keeps any other eye number from reading past the two IDs.
Mesh* VRDistortionRenderer::GetMesh(int32_t eye) const
{
    return eye == 0 || eye == 1 ? VRFindObject<Mesh>(m_MeshIDs[eye]) : nullptr;
}

Mesh* VRDistortionRenderer::CreateMesh()
{
    return static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
}

// The shader is looked up only while its ID leads nowhere, and the material is made only while
// there is none. The meshes do not wait for either, so they exist even when the shader cannot be
// found.
void VRDistortionRenderer::UpdateMeshes(const VRDeviceCallbacks& block)
{
    Shader* shader = VRFindObject<Shader>(m_ShaderID);
    if (shader == nullptr)
    {
        shader = VRFindDistortionShader();
        m_ShaderID = shader != nullptr ? shader->GetInstanceID() : 0;
    }
    if (GetMaterial() == nullptr && shader != nullptr)
    {
        Material* material = Material::CreateMaterial(shader, kMaterialHideFlags);
        m_MaterialID = material != nullptr ? material->GetInstanceID() : 0;
    }
    if (block.distortionGridChanged != nullptr && block.distortionGridChanged())
    {
        // The old meshes go only once their replacements exist.
        for (int32_t eye = 0; eye < 2; ++eye)
        {
            Mesh* mesh = CreateMesh();
            // When a new mesh cannot be made, this eye keeps its old mesh and ID.
            if (mesh == nullptr)
                continue;
            BuildMesh(block, eye, *mesh);
            VRDestroyMesh(m_MeshIDs[eye]);
            m_MeshIDs[eye] = mesh->GetInstanceID();
        }
        return;
    }
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        if (GetMesh(eye) != nullptr)
            continue;
        Mesh* mesh = CreateMesh();
        // A failed creation stores 0, so the next update tries this eye again.
        m_MeshIDs[eye] = mesh != nullptr ? mesh->GetInstanceID() : 0;
        if (mesh != nullptr)
            BuildMesh(block, eye, *mesh);
    }
}

// Fills one mesh from the device's flat arrays: two floats per point for position and for texture
// coordinate, and three indices per triangle. The mesh is expected to be newly created.
void VRDistortionRenderer::BuildMesh(const VRDeviceCallbacks& block, int32_t eye, Mesh& mesh) const
{
    int32_t columns = 0;
    int32_t rows = 0;
    GetGridSize(block, columns, rows);
    const uint32_t vertexCount = static_cast<uint32_t>(columns * rows);
    // Each grid cell is two triangles, six indices. The default 40 x 40 grid has 1600 points and
    // 39 * 39 * 6 = 9126 indices.
    const uint32_t indexCount = static_cast<uint32_t>((columns - 1) * (rows - 1) * 6);
    dynamic_array<float> positions(kMemTempAlloc);
    dynamic_array<float> texcoords(kMemTempAlloc);
    dynamic_array<int32_t> indices(kMemTempAlloc);
    // What the device leaves unwritten reads as zero: no index past the points, no stray floats.
    positions.resize_initialized(size_t(vertexCount) * 2, 0.0f);
    texcoords.resize_initialized(size_t(vertexCount) * 2, 0.0f);
    indices.resize_initialized(indexCount, 0);
    // The callback gets the clamped grid size, and the buffers are sized to match, so it must
    // write no more than that. Without a callback the zeros stay: the indices all name point 0 and
    // pass the range check, but the triangles have no area.
    if (block.distortionGrid != nullptr)
        block.distortionGrid(eye, columns, rows, positions.data(), texcoords.data(), indices.data());

    mesh.SetName("DistortMesh");
    mesh.SetHideFlags(kMeshHideFlags);
    mesh.ResizeVertices(vertexCount, VertexChannelBit(kVertexChannelVertex) | VertexChannelBit(kVertexChannelTexCoord0));
    VertexData& data = mesh.GetGeometry().m_VertexData;
    uint8_t* position = data.GetChannelDataPtr(kVertexChannelVertex);
    uint8_t* texcoord = data.GetChannelDataPtr(kVertexChannelTexCoord0);
    const uint32_t positionStride = data.GetChannelStride(kVertexChannelVertex);
    const uint32_t texcoordStride = data.GetChannelStride(kVertexChannelTexCoord0);
    if (position == nullptr || texcoord == nullptr)
        return;
    // Each eye covers its half of the target.
    const float offset = eye == 1 ? 0.5f : 0.0f;
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        // An x from 0 to 1 is squeezed into half the width: x = 1 becomes 0.5 for the left eye and
        // 1.0 for the right. The y is kept, and z is 0.
        const float point[3] = {positions[i * 2] * 0.5f + offset, positions[i * 2 + 1], 0.0f};
        // Vertices are stepped by each channel's own stride, since the two channels may be
        // interleaved. The copy relies on three floats per position and two per texture
        // coordinate.
        std::memcpy(position + size_t(i) * positionStride, point, sizeof(point));
        std::memcpy(texcoord + size_t(i) * texcoordStride, &texcoords[i * 2], sizeof(float) * 2);
    }
    // A triangle naming a point the grid does not have is left out whole.
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    triangles.reserve(indexCount);
    for (uint32_t first = 0; first + 2 < indexCount; first += 3)
    {
        // The indices are compared as signed numbers before the casts below, because a negative
        // one would turn into a huge unsigned index.
        const int32_t a = indices[first], b = indices[first + 1], c = indices[first + 2];
        const int32_t limit = static_cast<int32_t>(vertexCount);
        if (a < 0 || b < 0 || c < 0 || a >= limit || b >= limit || c >= limit)
            continue;
        triangles.push_back(uint32_t(a));
        triangles.push_back(uint32_t(b));
        triangles.push_back(uint32_t(c));
    }
    mesh.SetIndices32(triangles.data(), uint32_t(triangles.size()), 0, kPrimitiveTriangles, false);
    mesh.RecalculateBounds();
    if (GfxDevice* device = GetGfxDevice())
        mesh.UploadMeshData(*device, false);
}

// Returns before touching the target when there is no device or material. A null target means the
// window, whose size then comes from the screen services.
void VRDistortionRenderer::Draw(RenderTexture* left, RenderTexture* right, RenderTexture* target)
{
    GfxDevice* device = GetGfxDevice();
    Material* material = GetMaterial();
    if (device == nullptr || material == nullptr)
        return;
    RenderTexture::SetActive(target);
    // The meshes cover the whole target, whatever viewport the previous draw left.
    RectInt viewport;
    viewport.x = 0;
    viewport.y = 0;
    viewport.width = target != nullptr ? target->GetWidth() : GetFrameScreenServices().GetScreenWidth();
    viewport.height = target != nullptr ? target->GetHeight() : GetFrameScreenServices().GetScreenHeight();
    device->SetViewport(viewport);
    // The full-screen projection replaces the device's matrices, so they are saved here and
    // restored after both eyes; otherwise later draws would use the wrong ones.
    SavedDeviceMatrices saved;
    SaveDeviceMatrices(saved, *device);
    LoadFullScreenOrtho(*device, -1.0f, 100.0f);
    const int32_t mainTex = PropertyNameToId("_MainTex");
    RenderTexture* textures[2] = {left, right};
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        // An eye without a mesh or texture is skipped and the other one is still drawn.
        Mesh* mesh = GetMesh(eye);
        if (mesh == nullptr || textures[eye] == nullptr)
            continue;
        material->SetTexture(mainTex, textures[eye]);
        material->SetTextureScaleAndOffset(mainTex, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
        const uint32_t channels = material->SetPass(0, GetGlobalShaderState());
        DrawMeshNow(channels, *mesh, 0, Matrix4x4f::identity);
        // The material outlives this draw, so the eye texture is taken out again and the material
        // does not keep pointing to a texture that may be released.
        material->SetTexture(mainTex, nullptr);
    }
    RestoreDeviceMatrices(saved);
}

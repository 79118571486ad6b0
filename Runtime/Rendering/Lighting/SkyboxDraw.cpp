/*
 * Draws the sky around a camera. DrawSkybox saves the device's matrices, sets a world matrix
 * centred on the camera, fills in the light parameters, draws, and puts the matrices back. A
 * material with one unlit pass per cube face goes through DrawSkyboxFace, another one through
 * DrawSkySphere; both apply a pass first and hand the channels it reports to DrawSkyMesh. The cube
 * and sphere buffers are made at first use and kept, with the device that made them, in one record
 * that the getters and ReleaseSkyboxBuffers share.
 */
#include "Runtime/Rendering/Lighting/SkyboxDraw.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Core/DeviceMatrices.h"
#include "Runtime/Rendering/Lighting/LightScriptOperations.h"
#include "Runtime/Rendering/Lighting/PerObject/ForwardLightParams.h"
#include "Runtime/Rendering/Lighting/PerObject/LightProbeSHState.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Runtime/Rendering/Meshes/VertexFormat.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/RenderLoops/RenderBatcher.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/PassTypes.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Shader.h"

namespace
{
// What Material::ApplyPassState answers when it applied nothing.
constexpr uint32_t kSkyboxPassNotApplied = 0xFFFFFFFFu;
// Vertex colour with all four bytes at 255, so it reads the same in either byte order and leaves a
// shader that multiplies by it unchanged.
constexpr uint32_t kSkyboxWhite = 0xFFFFFFFFu;
// A corner of the unit cube lies sqrt(3) from its centre: scaled by far x 0.99 / sqrt(3), the
// corners stay just inside the far plane.
constexpr float kSkyboxInverseSqrt3 = 0.57735026f;

// Face by face in pass order (+Z, -Z, +X, -X, +Y, -Y), two triangles each whose (p1 - p0) x (p2 - p0)
// points into the cube: position, then texture coordinate.
constexpr float kSkyboxCubeTable[kSkyboxCubeVertexCount][5] = {
    {-1, 1, 1, 0, 1}, {1, 1, 1, 1, 1}, {1, -1, 1, 1, 0}, {-1, 1, 1, 0, 1}, {1, -1, 1, 1, 0}, {-1, -1, 1, 0, 0},
    {1, 1, -1, 0, 1}, {-1, 1, -1, 1, 1}, {-1, -1, -1, 1, 0}, {1, 1, -1, 0, 1}, {-1, -1, -1, 1, 0}, {1, -1, -1, 0, 0},
    {1, 1, 1, 0, 1}, {1, 1, -1, 1, 1}, {1, -1, -1, 1, 0}, {1, 1, 1, 0, 1}, {1, -1, -1, 1, 0}, {1, -1, 1, 0, 0},
    {-1, 1, -1, 0, 1}, {-1, 1, 1, 1, 1}, {-1, -1, 1, 1, 0}, {-1, 1, -1, 0, 1}, {-1, -1, 1, 1, 0}, {-1, -1, -1, 0, 0},
    {-1, 1, -1, 0, 1}, {1, 1, -1, 1, 1}, {1, 1, 1, 1, 0}, {-1, 1, -1, 0, 1}, {1, 1, 1, 1, 0}, {-1, 1, 1, 0, 0},
    {-1, -1, 1, 0, 1}, {1, -1, 1, 1, 1}, {1, -1, -1, 1, 0}, {-1, -1, 1, 0, 1}, {1, -1, -1, 1, 0}, {-1, -1, -1, 0, 0},
};

// Turns the flat table into vertices while compiling. Row 0, for example, becomes position (-1, 1,
// 1), white, texture coordinate (0, 1).
constexpr std::array<SkyboxCubeVertex, kSkyboxCubeVertexCount> MakeSkyboxCube()
{
    std::array<SkyboxCubeVertex, kSkyboxCubeVertexCount> cube {};
    for (int32_t i = 0; i < kSkyboxCubeVertexCount; ++i)
    {
        const float* row = kSkyboxCubeTable[i];
        cube[size_t(i)] = SkyboxCubeVertex{{row[0], row[1], row[2]}, kSkyboxWhite, {row[3], row[4]}};
    }
    return cube;
}
constexpr std::array<SkyboxCubeVertex, kSkyboxCubeVertexCount> kSkyboxCube = MakeSkyboxCube();

/// The shared meshes and the device that made them. A buffer belongs to its device: when the
/// calling device is another one (a device made anew), the old buffers went with their device and
/// are only forgotten.
struct SkyboxMeshes
{
    GfxDevice* device = nullptr;
    GfxBuffer* cube = nullptr;
    GfxBuffer* sphere = nullptr;
    // Stays 0 while there is no sphere buffer, so a draw that uses it then covers no vertices.
    int32_t sphereVertexCount = 0;
};
SkyboxMeshes s_SkyboxMeshes;

// Every getter of a buffer comes through here first, so a change of device is noticed before a
// kept pointer is handed out. With no device at all the record is emptied as well, and the getters
// then answer null.
GfxDevice* SkyboxMeshDevice()
{
    GfxDevice* device = GetGfxDevice();
    if (device != s_SkyboxMeshes.device)
    {
        s_SkyboxMeshes.cube = nullptr;
        s_SkyboxMeshes.sphere = nullptr;
        s_SkyboxMeshes.sphereVertexCount = 0;
        s_SkyboxMeshes.device = device;
    }
    return device;
}

GfxBuffer* CreateSkyboxVertexBuffer(GfxDevice& device, const void* data, uint32_t bytes, uint32_t stride)
{
    GfxBufferDesc desc;
    desc.m_Size = bytes;
    desc.m_Target = 1;
    desc.m_Mode = 0;
    desc.m_Stride = stride;
    return device.CreateBuffer(desc, data, 0);
}

// On a unit sphere the position is also the direction from the centre, so it serves as a
// three-component texture coordinate. SkyboxLayout widens that channel to match.
SkySphereVertex SphereVertex(const Vector3f& p)
{
    return SkySphereVertex{{p.x, p.y, p.z}, kSkyboxWhite, {p.x, p.y, p.z}};
}

Vector3f SpherePosition(const SkySphereVertex& vertex)
{
    return Vector3f(vertex.position[0], vertex.position[1], vertex.position[2]);
}

// Halfway along the edge, then pushed out to the unit sphere: (0, 1, 0) and (1, 0, 0) give (0.5,
// 0.5, 0) and so about (0.707, 0.707, 0). Swapping a and b gives the same result, so two triangles
// that share an edge get the same new vertex. The points must not be opposite each other, because
// their midpoint has no direction.
Vector3f NormalizedMidpoint(const Vector3f& a, const Vector3f& b)
{
    return Normalize(Vector3f(a.x * 0.5f + b.x * 0.5f, a.y * 0.5f + b.y * 0.5f, a.z * 0.5f + b.z * 0.5f));
}

void EmitSphereTriangle(dynamic_array<SkySphereVertex>& out, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    out.push_back(SphereVertex(a));
    out.push_back(SphereVertex(b));
    out.push_back(SphereVertex(c));
}

// Cuts each triangle into three corner triangles and a middle one, all wound like the original, so
// 3 vertices become 12. `in` and `out` must be different arrays, since `out` is emptied before
// `in` is read.
void SubdivideSphere(const dynamic_array<SkySphereVertex>& in, dynamic_array<SkySphereVertex>& out)
{
    out.clear();
    // Written as i + 2 < size because size() - 2 would wrap round for an empty array.
    for (size_t i = 0; i + 2 < in.size(); i += 3)
    {
        const Vector3f a = SpherePosition(in[i]);
        const Vector3f b = SpherePosition(in[i + 1]);
        const Vector3f c = SpherePosition(in[i + 2]);
        const Vector3f ab = NormalizedMidpoint(a, b);
        const Vector3f ac = NormalizedMidpoint(a, c);
        const Vector3f bc = NormalizedMidpoint(b, c);
        EmitSphereTriangle(out, a, ab, ac);
        EmitSphereTriangle(out, ab, b, bc);
        EmitSphereTriangle(out, bc, ac, ab);
        EmitSphereTriangle(out, c, ac, bc);
    }
}

// Splits the triangles that reach within `threshold` of the horizon in height, across their two
// edges of the largest vertical span, so that the sky's gradients near the horizon get vertices.
void RefineSphereHorizon(const dynamic_array<SkySphereVertex>& in, dynamic_array<SkySphereVertex>& out, float threshold)
{
    out.clear();
    for (size_t i = 0; i + 2 < in.size(); i += 3)
    {
        const Vector3f q0 = SpherePosition(in[i]);
        const Vector3f q1 = SpherePosition(in[i + 1]);
        const Vector3f q2 = SpherePosition(in[i + 2]);
        // The corner farthest from the horizon decides. With a threshold of 0.5, heights 0, 0.2
        // and 0.6 leave the triangle whole, while 0, 0.2 and 0.4 get it split.
        if (threshold < std::max(std::abs(q0.y), std::max(std::abs(q1.y), std::abs(q2.y))))
        {
            EmitSphereTriangle(out, q0, q1, q2);
            continue;
        }
        // The edge with the strictly smallest height difference becomes f-p3 and stays whole, and
        // p4 is the corner opposite. Heights 0, 0 and 0.38 give spans 0, 0.38 and 0.38, so f = q0,
        // p3 = q1 and p4 = q2. Ties go to the last case. The three assignments only rotate the
        // corners, which keeps the winding.
        const float d01 = std::abs(q1.y - q0.y);
        const float d12 = std::abs(q1.y - q2.y);
        const float d20 = std::abs(q2.y - q0.y);
        Vector3f f, p3, p4;
        if (d01 < d12 && d01 < d20)
            f = q0, p3 = q1, p4 = q2;
        else if (d01 > d12 && d12 < d20)
            f = q1, p3 = q2, p4 = q0;
        else
            f = q2, p3 = q0, p4 = q1;
        const Vector3f m1 = NormalizedMidpoint(p4, f);
        const Vector3f m2 = NormalizedMidpoint(p4, p3);
        // Cuts off the tip at p4. What remains is the four-sided piece m1, f, p3, m2, which the
        // branches below divide in two, so one triangle becomes three.
        EmitSphereTriangle(out, p4, m1, m2);
        // Divides along the shorter diagonal, m1-p3 or m2-f, which avoids needlessly thin
        // triangles. Both branches keep the winding.
        if (SqrMagnitude(m2 - f) > SqrMagnitude(m1 - p3))
        {
            EmitSphereTriangle(out, m1, f, p3);
            EmitSphereTriangle(out, m2, m1, p3);
        }
        else
        {
            EmitSphereTriangle(out, m2, m1, f);
            EmitSphereTriangle(out, m2, f, p3);
        }
    }
}

// Looked up in the process-wide cache at each draw rather than kept: the cache goes with the
// runtime's clean-up, and a kept pointer would outlive it.
VertexLayout* SkyboxLayout(bool sphere)
{
    // Works on a copy of the default formats, so the wider texture coordinate of the sphere does
    // not reach other users of the defaults.
    VertexChannelFormats formats = kDefaultChannelFormats;
    if (sphere)
        formats.channels[kVertexChannelTexCoord0].dimension = 3;
    VertexChannelsInfo channels = {};
    BuildVertexChannelLayout(kSkyboxChannels, formats, channels);
    return &GetVertexLayoutCache().GetLayout(channels);
}

// `count` vertices from `first` of a sky mesh as a triangle list, with the applied program's
// channels; the channels the mesh lacks read from the device's default streams.
void DrawSkyMesh(GfxDevice& device, GfxBuffer* buffer, VertexLayout* layout, uint32_t stride, int32_t vertexCount,
    int32_t first, int32_t count, uint32_t channels)
{
    // A buffer can be null when there is no device or its creation failed; the sky is then left
    // out.
    if (buffer == nullptr || layout == nullptr)
        return;
    MeshDrawBuffers buffers;
    buffers.m_Streams[0].m_Buffer = buffer;
    buffers.m_Streams[0].m_Stride = stride;
    buffers.m_StreamCount = 1;
    buffers.m_Declaration = GetDeviceLayoutDeclaration(device, *layout, channels);
    // Takes the vertex count of the whole mesh, not `count`, because a draw may start further in:
    // cube face 5 reads vertices 30 to 35. It has to run before the draw below, which passes on
    // the streams and their number.
    AddDefaultVertexStreams(device, buffers, uint32_t(vertexCount), channels, kSkyboxChannels);
    DrawBuffersRange range;
    range.m_Topology = 0;
    range.m_FirstVertex = first;
    range.m_VertexCount = count;
    device.DrawBuffers(nullptr, buffers.m_Streams, buffers.m_StreamCount, &range, 1, buffers.m_Declaration, channels);
}

/// Pass `index` of the material's active sub-shader when it is a normal pass; else null.
ShaderPass* SkyboxNormalPass(Material& material, int32_t index, Shader*& shader)
{
    // Set even when the answer is null, so the caller should use it only together with a returned
    // pass.
    shader = material.GetShader();
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
    // An empty shader is turned away before the active sub-shader is taken by reference.
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0)
        return nullptr;
    const SubShader& subShader = parsed->GetActiveSubShader();
    if (index < 0 || index >= subShader.GetPassCount())
        return nullptr;
    ShaderPass* pass = subShader.GetPass(index);
    return pass != nullptr && pass->GetKind() == kShaderPassNormal ? pass : nullptr;
}

// The pass count alone is not enough: a shader with lit passes that happens to have the same
// number of passes is drawn on the sphere.
bool IsSixSidedSkybox(const Material& material)
{
    const Shader* shader = material.GetShader();
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
    return material.GetPassCount() == kSkyboxFaceCount && parsed != nullptr && !parsed->HasLitPasses();
}
} // namespace

// Points at constant data that lasts as long as the program; the caller must not free it.
const SkyboxCubeVertex* GetSkyboxCubeVertices()
{
    return kSkyboxCube.data();
}

// Starts from an octahedron of 8 triangles. Three subdivisions make 8 x 4 x 4 x 4 = 512 triangles,
// or 1536 vertices, and two passes near the horizon then add more.
void BuildSkySphereVertices(dynamic_array<SkySphereVertex>& out)
{
    const Vector3f up(0, 1, 0), down(0, -1, 0), px(1, 0, 0), nx(-1, 0, 0), pz(0, 0, 1), nz(0, 0, -1);
    dynamic_array<SkySphereVertex> current(kMemTempAlloc);
    // Wound so that (p1 - p0) x (p2 - p0) points to the centre, as on the cube, because the camera
    // looks from inside. For up, nz, px it is (-1, -1, 1), against a face that lies towards (1, 1,
    // -1).
    EmitSphereTriangle(current, up, nz, px);
    EmitSphereTriangle(current, up, px, pz);
    EmitSphereTriangle(current, up, pz, nx);
    EmitSphereTriangle(current, up, nx, nz);
    EmitSphereTriangle(current, down, px, nz);
    EmitSphereTriangle(current, down, pz, px);
    EmitSphereTriangle(current, down, nx, pz);
    EmitSphereTriangle(current, down, nz, nx);
    dynamic_array<SkySphereVertex> next(kMemTempAlloc);
    for (int32_t step = 0; step < 3; ++step)
    {
        SubdivideSphere(current, next);
        current.swap(next);
    }
    for (int32_t k = 0; k < 2; ++k)
    {
        // The threshold is 0.5 in the first round and 0.25 in the second, so the triangles grow
        // finer towards the horizon.
        RefineSphereHorizon(current, next, std::ldexp(1.0f, -(k + 1)));
        current.swap(next);
    }
    // Copied out, because the working arrays live in temporary memory while the caller's array
    // keeps its own storage.
    out.clear();
    out.reserve(current.size());
    for (const SkySphereVertex& vertex : current)
        out.push_back(vertex);
}

GfxBuffer* GetSkyboxCubeBuffer()
{
    GfxDevice* device = SkyboxMeshDevice();
    // If creation yields null, the record stays empty and the next call tries again. The record
    // keeps ownership, so callers must not delete the buffer.
    if (device != nullptr && s_SkyboxMeshes.cube == nullptr)
        s_SkyboxMeshes.cube = CreateSkyboxVertexBuffer(*device, kSkyboxCube.data(), kSkyboxCubeBytes, sizeof(SkyboxCubeVertex));
    return s_SkyboxMeshes.cube;
}

VertexLayout* GetSkyboxCubeLayout()
{
    return SkyboxLayout(false);
}

GfxBuffer* GetSkySphereBuffer()
{
    GfxDevice* device = SkyboxMeshDevice();
    if (device != nullptr && s_SkyboxMeshes.sphere == nullptr)
    {
        dynamic_array<SkySphereVertex> vertices(kMemTempAlloc);
        BuildSkySphereVertices(vertices);
        s_SkyboxMeshes.sphere = CreateSkyboxVertexBuffer(*device, vertices.data(),
            uint32_t(vertices.size() * sizeof(SkySphereVertex)), sizeof(SkySphereVertex));
        // Set together with the buffer, so the count always describes the buffer that is held.
        s_SkyboxMeshes.sphereVertexCount = s_SkyboxMeshes.sphere != nullptr ? int32_t(vertices.size()) : 0;
    }
    return s_SkyboxMeshes.sphere;
}

VertexLayout* GetSkySphereLayout()
{
    return SkyboxLayout(true);
}

// Does not build the sphere: until GetSkySphereBuffer has made it, the answer is 0.
int32_t GetSkySphereVertexCount()
{
    return s_SkyboxMeshes.sphereVertexCount;
}

void ReleaseSkyboxBuffers()
{
    // Only the device that made the buffers may delete them; a device that went away took them.
    if (s_SkyboxMeshes.device != nullptr && s_SkyboxMeshes.device == GetGfxDevice())
    {
        if (s_SkyboxMeshes.cube != nullptr)
            s_SkyboxMeshes.device->DeleteBuffer(s_SkyboxMeshes.cube);
        if (s_SkyboxMeshes.sphere != nullptr)
            s_SkyboxMeshes.device->DeleteBuffer(s_SkyboxMeshes.sphere);
    }
    // Cleared whether or not anything was deleted, so that a later getter builds the meshes anew.
    s_SkyboxMeshes.cube = nullptr;
    s_SkyboxMeshes.sphere = nullptr;
    s_SkyboxMeshes.sphereVertexCount = 0;
    s_SkyboxMeshes.device = nullptr;
}

// Rewrites the depth terms so that there is no far plane. A point at distance d gets depth (1 - e)
// - (2 - e) x near / d, where e is `epsilon`: exactly -1 at the near plane, and approaching 1 - e
// as d grows. With a factor of 1 that limit is 0.999999, so even the farthest sky stays just short
// of 1 and is not clipped.
void MakeSkyboxProjectionInfinite(Matrix4x4f& projection, float nearPlane, float epsilonFactor)
{
    const float epsilon = 1e-6f * epsilonFactor;
    projection.Get(2, 2) = epsilon - 1.0f;
    projection.Get(3, 2) = -1.0f;
    projection.Get(2, 3) = (epsilon - 2.0f) * nearPlane;
}

void SetupSkyboxLighting(GfxDevice& device)
{
    // Values for a scene without a usable sun: a fixed direction and black light. They are still
    // written below, or the sky would see the light of an earlier draw.
    Vector3f direction(0.0f, 0.0f, -1.0f);
    Vector4f color(0.0f, 0.0f, 0.0f, 0.0f);
    const RenderSettings* settings = GetRenderSettings();
    Object* sun = settings != nullptr ? settings->GetSun() : nullptr;
    LightScriptOperations* lights = GetLightScriptOperations();
    if (const SharedLightData* data = sun != nullptr && lights != nullptr ? lights->GetLightData(*sun) : nullptr)
    {
        color = Vector4f(data->finalColor.r, data->finalColor.g, data->finalColor.b, data->finalColor.a);
        // A light shines along its own +Z, so its -Z turned into world space points back towards
        // it, which is what the shader parameter holds.
        if (const Transform* transform = GetTransformOfObject(sun))
            direction = transform->TransformDirection(Vector3f(0.0f, 0.0f, -1.0f));
    }
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    int32_t lightPosition = -1;
    int32_t lightColor = -1;
    // The w of 0 marks a direction rather than a position. A parameter whose name is not found is
    // skipped.
    if (FindBuiltinVectorParam("_WorldSpaceLightPos0", &lightPosition))
        builtins.GetWritableVectorParam(lightPosition) = Vector4f(direction.x, direction.y, direction.z, 0.0f);
    if (FindBuiltinVectorParam("_LightColor0", &lightColor))
        builtins.GetWritableVectorParam(lightColor) = color;
    // The values were written straight into the block, so it has to be marked as changed
    // afterwards.
    builtins.SetDirty();

    // The sky draws alone: the batcher writes straight into the device's block and keeps nothing
    // pending between draws.
    RenderBatcher batcher(nullptr, false, false, false);
    batcher.SetImmediateMode(true);
    ForwardLightBindings bindings(batcher);
    // No lights here and zero ambient below, so that the sky does not pick up per-object lighting
    // left by earlier draws.
    SetupShaderLightParams(0, nullptr, bindings, GetGlobalShaderState());
    SphericalHarmonicsL2 ambient;
    ambient.SetZero();
    RecordSHBuiltinsNoFlush(batcher, ambient);
    // The ambient values were recorded without a flush, so whatever is still pending must be
    // applied before the local batcher is gone.
    if (batcher.HasPendingProperties())
        batcher.ApplyPendingProperties();
}

// `face` selects both the material's pass and the vertices: face 2 (+X) uses pass 2 and vertices
// 12 to 17.
void DrawSkyboxFace(Material& material, int32_t face)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || face < 0 || face >= kSkyboxFaceCount)
        return;
    Shader* shader = nullptr;
    ShaderPass* pass = SkyboxNormalPass(material, face, shader);
    if (pass == nullptr)
        return;
    const uint32_t channels = material.ApplyPassState(pass, GetGlobalShaderState(), shader, face, true);
    // Has to be caught before the draw, since as a channel mask this value would ask for every
    // channel.
    if (channels == kSkyboxPassNotApplied)
        return;
    DrawSkyMesh(*device, GetSkyboxCubeBuffer(), GetSkyboxCubeLayout(), sizeof(SkyboxCubeVertex), kSkyboxCubeVertexCount,
        6 * face, 6, channels);
}

// Draws the whole sphere once for each pass that qualifies, in pass order. A pass that is not
// normal, has another type or cannot be applied is skipped without ending the loop.
void DrawSkySphere(Material& material)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const int32_t passCount = material.GetPassCount();
    for (int32_t index = 0; index < passCount; ++index)
    {
        Shader* shader = nullptr;
        ShaderPass* pass = SkyboxNormalPass(material, index, shader);
        if (pass == nullptr)
            continue;
        const int32_t type = pass->GetPassType();
        if (type != kPassTypeAlways && type != kPassTypeVertex && type != kPassTypeForwardBase)
            continue;
        const uint32_t channels = material.ApplyPassState(pass, GetGlobalShaderState(), shader, index, true);
        if (channels == kSkyboxPassNotApplied)
            continue;
        // Fetched in a statement of its own because it also sets the vertex count. C++ does not
        // fix the order in which arguments are evaluated, so inside the call the count could be
        // read first, as 0.
        GfxBuffer* buffer = GetSkySphereBuffer();
        DrawSkyMesh(*device, buffer, GetSkySphereLayout(), sizeof(SkySphereVertex), GetSkySphereVertexCount(), 0,
            GetSkySphereVertexCount(), channels);
    }
}

void DrawSkybox(Material* material, Camera& camera)
{
    GfxDevice* device = GetGfxDevice();
    if (material == nullptr || device == nullptr)
        return;
    SavedDeviceMatrices saved;
    // No return stands between here and the restore at the end; an early one would leave the sky's
    // matrices on the device for later draws.
    SaveDeviceMatrices(saved, *device);

    const Vector3f position = camera.GetPosition();
    const float farPlane = camera.GetFar();
    VRDeviceInterface& xr = GetVRDeviceInterface();
    Matrix4x4f world;
    if (camera.GetStereoEnabled() && xr.IsModulePresent() && !xr.QuerySkyboxMono())
    {
        // Each eye keeps its own projection: the cube must fit inside the far plane instead.
        const float scale = farPlane * 0.99f * kSkyboxInverseSqrt3;
        // With a far plane of 1000 the scale is about 571.6, which puts the cube's corners at 990.
        // The sphere, of radius 1, ends up at 571.6.
        world.SetScale(Vector3f(scale, scale, scale));
        world.SetPosition(position);
        device->SetWorldMatrix(world);
    }
    else
    {
        // Ten times the far distance is possible only because the projection below has no far
        // plane.
        const float scale = farPlane * 10.0f;
        world.SetScale(Vector3f(scale, scale, scale));
        world.SetPosition(position);
        // Moves the near plane to a hundredth of the camera's distance, for example from 0.3 to
        // 0.003. The same value must go into both projection calls, because the depth terms depend
        // on it.
        const float nearPlane = camera.GetNear() * 0.01f;
        Matrix4x4f projection = Matrix4x4f::identity;
        if (!camera.GetOrthographic())
            camera.GetSkyboxProjectionMatrix(projection, nearPlane);
        MakeSkyboxProjectionInfinite(projection, nearPlane, GetGpuCapabilities().deviceFloat0);
        device->SetProjectionMatrix(projection);
        // The combined matrix has to follow the new projection before anything is drawn. The
        // stereo branch leaves the projection alone and needs no such step.
        device->UpdateViewProjectionMatrix();
        device->SetWorldMatrix(world);
    }
    // Done once before the draws, as the faces or sphere passes share the same light values.
    SetupSkyboxLighting(*device);
    if (IsSixSidedSkybox(*material))
    {
        for (int32_t face = 0; face < kSkyboxFaceCount; ++face)
            DrawSkyboxFace(*material, face);
    }
    else
    {
        DrawSkySphere(*material);
    }
    RestoreDeviceMatrices(saved);
}

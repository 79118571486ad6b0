// Scene "depthnormals" (GL core and Vulkan): a quad sloped in its object space (plane x + y + z = 0)
// under a non-uniform scale (2, 1, 0.5), drawn in clip space through the built-in depth-normals
// shader over a dark grey back buffer. The encoded normal is only right when the shader takes the
// normal through the inverse transpose of the object-to-world matrix; the matrix itself would tilt
// it towards the stretched axis. "_ProjectionParams" w is -1, so the encoded depth is the clip z.
// The GL reference draws the same corners by raw GL with the normal computed here in double
// precision and the same encoding; on Vulkan the frame must equal the GL device's frame. Log line:
// "depthnormals: shader Hidden/Internal-DepthNormalsTexture, view normal X Y Z".
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Core/ProceduralDraws.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexData.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/ShaderFixtures/BlitFixtureShaders.h"

namespace
{
constexpr float kDepthNormalsSceneBackground[4] = {0.25f, 0.25f, 0.25f, 1.0f};
constexpr double kDepthNormalsSceneScale[3] = {2.0, 1.0, 0.5};
constexpr double kDepthNormalsSceneOffsetZ = 0.375;
// Corners a * (1, -1, 0) + b * (1, 1, -2) for a, b = +-3/16: on the plane x + y + z = 0, and every
// coordinate, scaled and moved, exact in float, so both sides rasterise the same triangles.
constexpr double kDepthNormalsSceneCornerSteps[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
constexpr double kDepthNormalsSceneStep = 3.0 / 16.0;
// Both windings, so that the pass's face culling keeps one of them whatever way up the device draws.
constexpr uint16_t kDepthNormalsSceneIndices[] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};

struct DepthNormalsScene
{
    SceneShaderData data;
    std::vector<uint8_t> frame;
    Mesh* mesh = nullptr;
    Material* material = nullptr;
} s_DepthNormalsScene;

void DepthNormalsSceneObjectCorner(int32_t corner, double (&position)[3])
{
    const double a = kDepthNormalsSceneCornerSteps[corner][0] * kDepthNormalsSceneStep;
    const double b = kDepthNormalsSceneCornerSteps[corner][1] * kDepthNormalsSceneStep;
    position[0] = a + b;
    position[1] = -a + b;
    position[2] = -2.0 * b;
}

// The view-space normal the pass must write: the object normal (1, 1, 1) through the inverse
// transpose of the scale, normalised (the view is the identity).
void DepthNormalsSceneExpectedNormal(double (&normal)[3])
{
    double length = 0.0;
    for (int axis = 0; axis < 3; ++axis)
    {
        normal[axis] = 1.0 / kDepthNormalsSceneScale[axis];
        length += normal[axis] * normal[axis];
    }
    for (double& value : normal)
        value /= std::sqrt(length);
}

Matrix4x4f DepthNormalsSceneObjectToWorld()
{
    Matrix4x4f matrix = Matrix4x4f::identity;
    for (int axis = 0; axis < 3; ++axis)
        matrix.Get(axis, axis) = float(kDepthNormalsSceneScale[axis]);
    matrix.Get(2, 3) = float(kDepthNormalsSceneOffsetZ);
    return matrix;
}

Mesh* MakeDepthNormalsSceneMesh()
{
    auto* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    if (mesh == nullptr)
        return nullptr;
    mesh->SetName("DepthNormalsSceneQuad");
    constexpr uint32_t kPositionAndNormal = (1u << 0) | (1u << 1);
    mesh->ResizeVertices(4, kPositionAndNormal);
    VertexData& data = mesh->GetGeometry().m_VertexData;
    const float normal[3] = {1.0f, 1.0f, 1.0f};
    for (int32_t corner = 0; corner < 4; ++corner)
    {
        double position[3];
        DepthNormalsSceneObjectCorner(corner, position);
        const float values[3] = {float(position[0]), float(position[1]), float(position[2])};
        for (const auto& [channelIndex, source] : {std::pair {0, values}, std::pair {1, normal}})
        {
            const ChannelInfo& channel = data.GetChannel(channelIndex);
            const StreamInfo& stream = data.GetStream(channel.stream);
            std::memcpy(data.GetDataPtr() + stream.offset + size_t(corner) * stream.stride + channel.offset, source,
                3 * sizeof(float));
        }
    }
    dynamic_array<uint8_t> bytes(kMemVertexData);
    bytes.resize_uninitialized(sizeof(kDepthNormalsSceneIndices));
    std::memcpy(bytes.data(), kDepthNormalsSceneIndices, bytes.size());
    const AABB bounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
    dynamic_array<SubMesh> subMeshes;
    SubMesh subMesh;
    subMesh.indexCount = uint32_t(std::size(kDepthNormalsSceneIndices));
    subMesh.vertexCount = 4;
    subMesh.localAABB = bounds;
    subMeshes.push_back(subMesh);
    mesh->SetIndexData(bytes, subMeshes);
    mesh->SetBounds(bounds);
    return mesh;
}

bool RunDepthNormals(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("depthnormals: the built-in shader's programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    if (!s_DepthNormalsScene.data.Start(context))
        return false;
    ResolveStaticVertexLayouts();
    auto* shader = static_cast<Shader*>(
        GetBuiltinResourceByPath(Shader::GetClassTypeRecord(), core::string(kBuiltinDepthNormalsShaderName)));
    if (shader == nullptr || !shader->IsSupported())
    {
        context.Log("depthnormals: the built-in depth-normals shader did not load supported\n");
        return false;
    }
    s_DepthNormalsScene.material = Material::CreateMaterial(shader, 0);
    s_DepthNormalsScene.mesh = MakeDepthNormalsSceneMesh();
    if (s_DepthNormalsScene.material == nullptr || s_DepthNormalsScene.mesh == nullptr)
    {
        context.Log("depthnormals: the material or the quad could not be made\n");
        return false;
    }
    double normal[3];
    DepthNormalsSceneExpectedNormal(normal);
    context.Log("depthnormals: shader %s, view normal %.4f %.4f %.4f\n", shader->GetName(), normal[0], normal[1], normal[2]);

    GlobalShaderState& global = GetGlobalShaderState();
    BeginSceneBackBufferFrame(context, device);
    SetSceneClipSpaceDrawing(device);
    // Vulkan's back buffer counts rows from the top: the projection is inverted there, as the
    // engine draws into it.
    device.SetInvertProjectionMatrix(vulkan);
    int32_t projectionParams = -1;
    if (!FindBuiltinVectorParam("_ProjectionParams", &projectionParams))
    {
        context.Log("depthnormals: no built-in \"_ProjectionParams\"\n");
        return false;
    }
    device.GetBuiltinParamValues().GetWritableVectorParam(projectionParams) = Vector4f(1.0f, 0.0f, 1.0f, -1.0f);
    device.Clear(7, ColorRGBAf(kDepthNormalsSceneBackground[0], kDepthNormalsSceneBackground[1], kDepthNormalsSceneBackground[2],
        kDepthNormalsSceneBackground[3]), 1.0f, 0);
    const uint32_t channels = s_DepthNormalsScene.material->SetPass(0, global, 0, true);
    DrawMeshNow(channels, *s_DepthNormalsScene.mesh, 0, DepthNormalsSceneObjectToWorld());
    device.SetInvertProjectionMatrix(false);
    return EndSceneFrame(context, device, vulkan, "depthnormals", s_DepthNormalsScene.frame);
}

bool ReadDepthNormalsResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_DepthNormalsScene.frame, context.width, context.height);
    return true;
}

// The pass's encoding: the normal projected into red and green, the depth in 16 bits over blue and
// alpha; the normal is a uniform, the depth the clip z.
constexpr const char* kDepthNormalsReferenceGLSL = R"(#ifdef VERTEX
#version 330
uniform vec3 u_Normal;
in vec4 in_POSITION0;
out vec4 vs_NORMALDEPTH;
void main()
{
    gl_Position = in_POSITION0;
    vs_NORMALDEPTH = vec4(u_Normal, in_POSITION0.z);
}
#endif
#ifdef FRAGMENT
#version 330
in vec4 vs_NORMALDEPTH;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec3 n = normalize(vs_NORMALDEPTH.xyz);
    vec2 projected = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;
    float depth = clamp(vs_NORMALDEPTH.w, 0.0, 1.0);
    vec2 encodedDepth = fract(vec2(1.0, 255.0) * depth);
    encodedDepth.x -= encodedDepth.y / 255.0;
    SV_Target0 = vec4(projected, encodedDepth);
}
#endif
)";

bool DrawDepthNormalsReference(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    ReferenceProgram program;
    if (!MakeReferenceProgram(gl, kDepthNormalsReferenceGLSL, context.level, program))
    {
        context.Log("depthnormals: the reference program did not build\n");
        return false;
    }
    // 32-byte vertices (position, normal, uv) as the shared geometry helper lays them out; the
    // positions already in clip space.
    std::vector<float> vertices(4 * 8, 0.0f);
    for (int32_t corner = 0; corner < 4; ++corner)
    {
        double position[3];
        DepthNormalsSceneObjectCorner(corner, position);
        for (int axis = 0; axis < 3; ++axis)
            vertices[size_t(corner) * 8 + size_t(axis)] = float(position[axis] * kDepthNormalsSceneScale[axis]);
        vertices[size_t(corner) * 8 + 2] += float(kDepthNormalsSceneOffsetZ);
    }
    double normal[3];
    DepthNormalsSceneExpectedNormal(normal);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ClearReferenceTarget(gl, context, kDepthNormalsSceneBackground);
    gl.glUseProgram(program.program);
    const float uniformNormal[3] = {float(normal[0]), float(normal[1]), float(normal[2])};
    gl.glUniform3fv(gl.glGetUniformLocation(program.program, "u_Normal"), 1, uniformNormal);
    gl.glEnable(GL_DEPTH_TEST);
    gl.glDepthFunc(GL_LEQUAL);
    gl.glDisable(GL_CULL_FACE);
    ReferenceGeometry geometry = MakeReferenceGeometry(gl, vertices.data(), vertices.size() * sizeof(float),
        kDepthNormalsSceneIndices, sizeof(kDepthNormalsSceneIndices), program, false);
    gl.glDrawElements(GL_TRIANGLES, GLsizei(std::size(kDepthNormalsSceneIndices)), GL_UNSIGNED_SHORT, nullptr);
    ReleaseReferenceGeometry(gl, geometry);
    gl.glDisable(GL_DEPTH_TEST);
    const bool read = ReadFramebufferImage(gl, 0, context.width, context.height, image);
    gl.glUseProgram(0);
    gl.glDeleteProgram(program.program);
    return read;
}

void FinishDepthNormals(GfxSceneContext&)
{
    if (s_DepthNormalsScene.material != nullptr)
        DestroyObjectInstance(s_DepthNormalsScene.material);
    if (s_DepthNormalsScene.mesh != nullptr)
        DestroyObjectInstance(s_DepthNormalsScene.mesh);
    s_DepthNormalsScene.material = nullptr;
    s_DepthNormalsScene.mesh = nullptr;
    s_DepthNormalsScene.data.Stop();
    s_DepthNormalsScene.frame.clear();
}
} // namespace

extern const GfxScene kSceneDepthNormals;
const GfxScene kSceneDepthNormals = {"depthnormals",
    "the built-in depth-normals shader on a sloped quad under a non-uniform scale: its normal through the inverse transpose",
    &RunDepthNormals, &ReadDepthNormalsResult, &DrawDepthNormalsReference, &FinishDepthNormals};

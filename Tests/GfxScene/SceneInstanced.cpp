// Scene "instanced": 1000 cubes (a 10 x 10 x 10 grid, each turned the same way, coloured by its
// face normals) drawn through the device layer's instancing: an instancing layout built from the
// program's tables, one cube mesh given with 1000 world matrices to the script instanced draw,
// whose renderer's node draws them in batches of the instancing uniform block's 128 matrices. The reference uploads the same matrices batch by batch
// into its own uniform buffer and draws with glDrawElementsInstanced. Uniform blocks and
// instancing need OpenGL core or ES 3; on ES 2.0 the scene reports that and fails.
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/RenderNodes/MeshIntermediateRenderers.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/Geometry/VertexChannelLayout.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Context/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLSLTestVariants.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneVulkanPrograms.h"
#include "Tests/ShaderFixtures/UnlitTexturedFixtureShader.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Core/GraphicsScriptDraws.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"

namespace
{
// Draws one cube mesh a thousand times by two separate paths so that the pictures can be compared.
// Run sends the mesh and its matrices through the device layer and keeps the captured pixels in
// s_Instanced, from which ReadResult builds an image. DrawReference makes the same picture with
// plain GL calls and uses nothing from s_Instanced. Both paths take their geometry from MakeCube
// and their placement from MakeCubeMatrices, so a change there moves both pictures together.
// Finish releases what Run stored and must come after ReadResult, because it also drops the
// pixels.
constexpr int32_t kCubeCount = 1000;
// Used by the reference only, for its buffer size and its batch step. It has to fit the matrix
// array declared in the shader's instancing block, whereas Run gets its batch size from the
// reflected layout.
constexpr int32_t kInstancesPerBlock = 128;
// Shared by both clears, so the backgrounds agree and only the cubes can differ.
constexpr float kInstancedClear[4] = {0.05f, 0.05f, 0.05f, 1.0f};

// The instanced variant in the cross-compiler's form: world matrices of the instancing block
// indexed by instance, the view-projection loose.
const char kInstancedVariant[] = R"(#ifdef VERTEX
$V
)" QUELT_FIXTURE_GLSL_INSTANCED_MATRICES R"(in vec4 in_POSITION0;
in vec3 in_NORMAL0;
out vec4 vs_COLOR0;
void main()
{
)" QUELT_FIXTURE_GLSL_INSTANCED_POSITION_TO_CLIP R"(    vs_COLOR0 = vec4(abs(in_NORMAL0) * 0.75 + vec3(0.25), 1.0);
}
#endif
#ifdef FRAGMENT
$V
in vec4 vs_COLOR0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = vs_COLOR0;
}
#endif
)";

std::string InstancedVariantText(int32_t level)
{
    std::string text = kInstancedVariant;
    const std::string version = IsGLESContextLevel(level) ? "#version 300 es" : "#version 330";
    // The search resumes where the replacement was put. The version text holds no "$V" itself, so
    // the loop ends once both stages are filled in.
    for (size_t at = text.find("$V"); at != std::string::npos; at = text.find("$V", at))
        text.replace(at, 2, version);
    return text;
}

// Interleaved vertex of eight floats, 32 bytes, which the reference uploads as it stands. The mesh
// path copies out only position and normal, and uv stays zero from the value initialisation in
// MakeCube.
struct CubeVertex
{
    float position[3];
    float normal[3];
    float uv[2];
};

// Appends 4 vertices and 6 indices per face, 24 and 36 for empty vectors. Corners are not shared
// between faces, because each face needs its own normal for its flat colour. The cube runs from -1
// to 1 on each axis.
void MakeCube(std::vector<CubeVertex>& vertices, std::vector<uint16_t>& indices)
{
    const float n[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int32_t face = 0; face < 6; ++face)
    {
        const float* normal = n[face];
        // Two axes across the face.
        const float u[3] = {normal[1] != 0 || normal[2] != 0 ? 1.0f : 0.0f, normal[0] != 0 ? 1.0f : 0.0f, 0.0f};
        // v is the cross product normal x u. For the +x face, u is (0, 1, 0) and v becomes (0, 0,
        // 1), so the first corner (-1, -1) lands at (1, -1, -1).
        const float v[3] = {normal[1] * u[2] - normal[2] * u[1], normal[2] * u[0] - normal[0] * u[2], normal[0] * u[1] - normal[1] * u[0]};
        // Taken before this face's corners are pushed, so it is the index of the first of them.
        // The third face has base 8 and gets indices 8, 9, 10, 8, 10, 11.
        const uint16_t base = uint16_t(vertices.size());
        const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
        for (const auto& c : corners)
        {
            CubeVertex vertex {};
            for (int k = 0; k < 3; ++k)
            {
                vertex.position[k] = normal[k] + c[0] * u[k] + c[1] * v[k];
                vertex.normal[k] = normal[k];
            }
            vertices.push_back(vertex);
        }
        for (uint16_t index : {0, 1, 2, 0, 2, 3})
            indices.push_back(uint16_t(base + index));
    }
}

std::vector<Matrix4x4f> MakeCubeMatrices()
{
    std::vector<Matrix4x4f> matrices(kCubeCount);
    // The cube is 2 units wide, so this scale makes it 0.1 wide, which leaves gaps in the 0.18
    // grid through which deeper layers show.
    const float ay = 0.6f, ax = 0.4f, scale = 0.05f;
    for (int32_t i = 0; i < kCubeCount; ++i)
    {
        Matrix4x4f& m = matrices[size_t(i)];
        // Supplies the bottom row 0, 0, 0, 1, which the assignments below never touch.
        m.SetIdentity();
        // Rotation about y, then about x, scaled, then moved to its grid place.
        const float cy = std::cos(ay), sy = std::sin(ay), cx = std::cos(ax), sx = std::sin(ax);
        const float r[3][3] = {{cy, 0, sy}, {sx * sy, cx, -sx * cy}, {-cx * sy, sx, cx * cy}};
        for (int32_t row = 0; row < 3; ++row)
            for (int32_t column = 0; column < 3; ++column)
                m.Get(row, column) = r[row][column] * scale;
        // The digits of i are the grid place: ones give the column, tens the row, hundreds the
        // layer. Each layer is also shifted by 0.02 in x and y so it is not hidden exactly behind
        // the one before. Cube 345 has column 5, row 4, layer 3 and lands at x = -0.81 + 0.90 +
        // 0.06 = 0.15, y = -0.03, z = -0.32.
        m.Get(0, 3) = -0.81f + 0.18f * float(i % 10) + 0.02f * float((i / 100) % 10);
        m.Get(1, 3) = -0.81f + 0.18f * float((i / 10) % 10) + 0.02f * float((i / 100) % 10);
        m.Get(2, 3) = -0.8f + 0.16f * float((i / 100) % 10);
    }
    return matrices;
}

// The cube as a mesh of positions and normals, one sub-mesh.
Mesh* MakeInstancedCubeMesh()
{
    std::vector<CubeVertex> vertices;
    std::vector<uint16_t> indices;
    MakeCube(vertices, indices);
    // The mesh setters take one array per attribute, so the interleaved vertices are split first.
    std::vector<Vector3f> positions, normals;
    for (const CubeVertex& vertex : vertices)
    {
        positions.push_back(Vector3f(vertex.position));
        normals.push_back(Vector3f(vertex.normal));
    }
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetNormals(normals.data(), uint32_t(normals.size()));
    // If the indices are refused, the mesh is destroyed here and the caller gets null. Otherwise
    // the caller owns it.
    if (!mesh->SetIndices16(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, true))
    {
        DestroyObjectInstance(mesh);
        return nullptr;
    }
    return mesh;
}

// Carries results from Run to ReadResult and Finish. Run stores each object here as soon as it is
// made, so an early return still leaves it where Finish can find it.
struct InstancedScene
{
    GpuProgram* program = nullptr;
    GpuProgramCreationRecord* record = nullptr;
    Mesh* mesh = nullptr;
    std::vector<uint8_t> frame;
} s_Instanced;

bool Run(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    if (context.level == kGLContextLevelES20)
    {
        context.Log("instanced: ES 2.0 has no uniform blocks or instancing\n");
        return false;
    }
    const bool vulkan = context.deviceName == "vulkan";
    if (vulkan)
        s_Instanced.program = MakeVulkanInstancedProgram(device, s_Instanced.record);
    else
        s_Instanced.program = MakeSceneProgram(device, "Test/Instanced", InstancedVariantText(context.level), s_Instanced.record);
    // The GL device reflects its own tables; the Vulkan program's come with it.
    const GpuProgramParameters* parameters =
        vulkan ? &s_Instanced.record->m_Parameters : s_Instanced.record->m_CreatedParameters;
    if (s_Instanced.program == nullptr || !s_Instanced.program->IsSupported() || parameters == nullptr)
    {
        context.Log("instanced: Test/Instanced did not build\n");
        return false;
    }
    // Only the second stage slot is given tables; the first is null, as are any that follow it.
    const GpuProgramParameters* stages[kInstancingStageCount] = {nullptr, parameters};
    InstancingProps layout;
    layout.Build(stages);
    context.Log("instanced: %u instances a batch\n", layout.GetMaxInstanceCount());
    // Without room for a single instance no batch can be formed, so the scene stops before making
    // the mesh.
    if (layout.GetMaxInstanceCount() == 0)
        return false;

    ResolveStaticVertexLayouts();
    s_Instanced.mesh = MakeInstancedCubeMesh();
    if (s_Instanced.mesh == nullptr)
        return false;
    s_Instanced.mesh->UpdateDeviceBuffers(device);

    SetSceneClipSpaceDrawing(device);
    device.SetDepthState(device.CreateDepthState(GfxDepthState {}));

    BeginSceneBackBufferFrame(context, device);
    device.Clear(7, ColorRGBAf(kInstancedClear[0], kInstancedClear[1], kInstancedClear[2], kInstancedClear[3]), 1.0f, 0);
    ShaderParameterSheet pass;
    BindScenePass(device, s_Instanced.program, parameters, pass);
    // This vector lives until Run returns, so it outlasts the node's draw callback further down.
    const std::vector<Matrix4x4f> matrices = MakeCubeMatrices();
    // Emptied first, so that back() below is a renderer added by this draw and not one left over.
    ClearFrameIntermediateRenderers();
    if (!Graphics::DrawMeshInstanced(s_Instanced.mesh, 0, nullptr, matrices.data(), kCubeCount, nullptr, 0, false, 0,
            nullptr))
    {
        context.Log("instanced: the instanced draw made no renderer\n");
        return false;
    }
    // The renderer's node drawn as the one entry of an instanced node list, as a camera would.
    {
        RenderNodeQueue queue;
        const int32_t index = GetFrameIntermediateRenderers().back()->AddAsRenderNode(queue);
        if (index < 0)
            return false;
        // The list holds plain pointers to this entry and to layout, so both must stay alive until
        // the callback has returned.
        const RenderNodeQueueEntry entry{uint32_t(index), 0};
        RenderNodeList list;
        list.m_Entries = &entry;
        list.m_Count = 1;
        list.m_Instancing = &layout;
        queue.GetNode(uint32_t(index)).m_BatchedDrawCallback(queue.GetNodes(), list, 0x3);
    }
    // Done after the callback, so that this scene's renderer does not stay in the shared list.
    ClearFrameIntermediateRenderers();
    return CaptureSceneFrame(device, context.width, context.height, s_Instanced.frame);
}

// Needs the frame Run captured, at the same width and height.
bool ReadResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_Instanced.frame, context.width, context.height);
    return true;
}

// Uses the GLSL text even when Run drew with the Vulkan program.
bool DrawReference(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    ReferenceProgram program;
    if (!MakeReferenceProgram(gl, InstancedVariantText(context.level), context.level, program))
        return false;
    gl.glUseProgram(program.program);
    // With an identity view-projection, the world matrices place the cubes directly in clip space.
    SetReferenceIdentityMatrix(gl, program.program, "hlslcc_mtx4x4quelt_MatrixVP");
    // Stays 0 because each batch is uploaded to the start of the block.
    gl.glUniform1i(gl.glGetUniformLocation(program.program, "quelt_BaseInstanceID"), 0);
    GLuint block = 0;
    gl.glGenBuffers(1, &block);
    gl.glBindBuffer(GL_UNIFORM_BUFFER, block);
    gl.glBufferData(GL_UNIFORM_BUFFER, kInstancesPerBlock * 64, nullptr, GL_DYNAMIC_DRAW);
    gl.glBindBufferBase(GL_UNIFORM_BUFFER, 0, block);
    // The binding point must be the same 0 that the buffer was bound to above, or the shader would
    // not read these matrices.
    gl.glUniformBlockBinding(program.program, gl.glGetUniformBlockIndex(program.program, "QueltInstancing_PerDraw0"), 0);

    std::vector<CubeVertex> cubeVertices;
    std::vector<uint16_t> cubeIndices;
    MakeCube(cubeVertices, cubeIndices);
    ReferenceGeometry geometry = MakeReferenceGeometry(gl, cubeVertices.data(), cubeVertices.size() * sizeof(CubeVertex),
        cubeIndices.data(), cubeIndices.size() * 2, program, false);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ClearReferenceTarget(gl, context, kInstancedClear);
    // With culling off the picture does not depend on the cube's winding; the depth test alone
    // decides which faces show.
    gl.glDisable(GL_CULL_FACE);
    gl.glEnable(GL_DEPTH_TEST);
    gl.glDepthFunc(GL_LESS);
    const std::vector<Matrix4x4f> matrices = MakeCubeMatrices();
    for (int32_t start = 0; start < kCubeCount; start += kInstancesPerBlock)
    {
        // The last batch is short: 1000 is 7 full batches of 128, or 896, plus 104, making 8
        // draws.
        const int32_t count = std::min(kInstancesPerBlock, kCubeCount - start);
        gl.glBindBuffer(GL_UNIFORM_BUFFER, block);
        // Each matrix is copied as 64 raw bytes, so the memory order of Matrix4x4f has to match
        // the block's. Refilling one buffer between draws works because GL runs each draw with the
        // contents set before it.
        gl.glBufferSubData(GL_UNIFORM_BUFFER, 0, count * 64, matrices.data() + start);
        gl.glDrawElementsInstanced(GL_TRIANGLES, GLsizei(cubeIndices.size()), GL_UNSIGNED_SHORT, nullptr, count);
    }
    // The outcome is kept and returned last, so the GL objects are deleted even when the read
    // fails.
    const bool read = ReadFramebufferImage(gl, 0, context.width, context.height, image);
    ReleaseReferenceGeometry(gl, geometry);
    gl.glDeleteBuffers(1, &block);
    // A program still in use is only marked for deletion, so it is unbound first.
    gl.glUseProgram(0);
    gl.glDeleteProgram(program.program);
    return read;
}

// Copes with a Run that stopped before making the mesh. Device buffers are released while the mesh
// object still exists.
void Finish(GfxSceneContext& context)
{
    if (s_Instanced.mesh != nullptr)
    {
        s_Instanced.mesh->ReleaseDeviceBuffers(*context.device);
        DestroyObjectInstance(s_Instanced.mesh);
    }
    ReleaseSceneObjects(*context.device, nullptr, nullptr, s_Instanced.program, s_Instanced.record);
    // Clears the old pointers and the pixels, so nothing stale is left for a later Run.
    s_Instanced = InstancedScene();
}
} // namespace

// A const at namespace scope has internal linkage by default; this declaration lets other source
// files refer to the scene.
extern const GfxScene kSceneInstanced;
// The callbacks are matched by position. ReadResult and DrawReference have the same signature, so
// swapping them would still compile.
const GfxScene kSceneInstanced = {"instanced", "1000 cubes through the script instanced draw's renderer", &Run, &ReadResult,
    &DrawReference, &Finish};

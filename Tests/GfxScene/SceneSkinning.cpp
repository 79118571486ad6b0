// Scene "skinning" (GL core and Vulkan): two SkinnedMeshRenderers draw the two-bone test cylinder,
// each bent by 40 degrees at its joint, on the shader fixture's "Test/Color" under the fixed
// orthographic camera. The left one has its blend shape "Bulge" at 50, so it is always skinned on
// the CPU; the right one has no blend shape active, so with --skin gpu it is skinned by the device
// where the device can (GL's transform feedback), else on the CPU too. Both are skinned through
// the skinned renderers' frame step, then turned into render nodes and drawn through the nodes'
// draw callbacks. The GL reference skins the cylinder's source data in double precision itself
// and draws the triangles by raw GL with the same program; "edges.png" marks the pixels within a
// pixel of a triangle edge, where rasterisation may differ. Log line:
// "skinning: left cpu, right gpu" (the path each renderer's vertices took).
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GlobalShaderState.h"
#include "Runtime/GfxDevice/RenderNode.h"
#include "Runtime/GfxDevice/RenderNodeQueue.h"
#include "Runtime/GfxDevice/opengles/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Tests/GLSLTestVariants.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Renderers/Tests/RendererClassesMessageTable.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/Skinning/Tests/SkinnedCylinderFixture.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

namespace
{
constexpr float kSkinningSceneClear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr float kSkinningSceneColor[4] = {0.875f, 0.625f, 0.25f, 1.0f};
constexpr float kSkinningSceneBendDegrees = 40.0f;
constexpr float kSkinningSceneScale = 1.5f;
constexpr int32_t kSkinningSceneRenderers = 2;

// Where each cylinder's lower bone stands and its "Bulge" weight.
struct SkinningScenePlacement
{
    float x;
    float y;
    float bulge;
};
constexpr SkinningScenePlacement kSkinningScenePlacements[kSkinningSceneRenderers] = {{-2.0f, -3.0f, 50.0f},
    {1.0f, -3.0f, 0.0f}};

struct SkinningSceneRig
{
    GameObject* root = nullptr;
    GameObject* lower = nullptr;
    GameObject* upper = nullptr;
    SkinnedMeshRenderer* renderer = nullptr;
};

struct SkinningScene
{
    SceneShaderData data;
    bool objectModelStarted = false;
    bool wasPlaying = false;
    bool savedGpuSkinning = false;
    Shader* shader = nullptr;
    Material* material = nullptr;
    Mesh* mesh = nullptr;
    SkinningSceneRig rigs[kSkinningSceneRenderers];
    RenderNodeQueue* queue = nullptr;
    std::vector<uint8_t> frame;
} s_SkinningScene;

GameObject* MakeSkinningSceneNode(const char* name, GameObject* parent)
{
    auto* gameObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
    gameObject->Reset();
    gameObject->SetName(name);
    core::string error;
    auto* transform = static_cast<Transform*>(
        gameObject->CreateAndAttachComponent(Transform::GetClassTypeRecord(), nullptr, nullptr, &error));
    if (transform != nullptr && parent != nullptr)
    {
        transform->SetParent(parent->GetTransform(), 0);
        gameObject->SetActive(true);
    }
    return gameObject;
}

// The lower bone's world matrix and the upper bone's, as the harness computes them.
void SkinningSceneBoneMatrices(const SkinningScenePlacement& placement, Matrix4x4f out[2])
{
    Matrix4x4f bent[2];
    MakeSkinnedCylinderBentMatrices(kSkinningSceneBendDegrees, bent);
    // Lower bone: translate, then scale uniformly; the skin matrices are lower x bent (relative to
    // the lower bone, whose bind pose is the identity).
    double lower[16] = {};
    lower[0] = lower[5] = lower[10] = kSkinningSceneScale;
    lower[12] = placement.x;
    lower[13] = placement.y;
    lower[15] = 1.0;
    for (int32_t bone = 0; bone < 2; ++bone)
    {
        for (int32_t column = 0; column < 4; ++column)
            for (int32_t row = 0; row < 4; ++row)
            {
                double sum = 0.0;
                for (int32_t k = 0; k < 4; ++k)
                    sum += lower[row + 4 * k] * double(bent[bone].m_Data[k + 4 * column]);
                out[bone].m_Data[row + 4 * column] = float(sum);
            }
    }
}

bool BuildSkinningSceneRig(GfxSceneContext& context, int32_t index)
{
    SkinningSceneRig& rig = s_SkinningScene.rigs[index];
    const SkinningScenePlacement& placement = kSkinningScenePlacements[index];
    rig.root = MakeSkinningSceneNode(index == 0 ? "SkinnedLeft" : "SkinnedRight", nullptr);
    rig.lower = MakeSkinningSceneNode(kSkinnedCylinderBoneNames[0], rig.root);
    rig.upper = MakeSkinningSceneNode(kSkinnedCylinderBoneNames[1], rig.lower);
    rig.lower->GetTransform()->SetLocalPosition(Vector3f(placement.x, placement.y, 0.0f));
    rig.lower->GetTransform()->SetLocalScale(Vector3f(kSkinningSceneScale, kSkinningSceneScale, kSkinningSceneScale));
    rig.upper->GetTransform()->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
    rig.upper->GetTransform()->SetLocalRotation(
        AxisAngleToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), kSkinningSceneBendDegrees * 3.14159265358979f / 180.0f));
    core::string error;
    rig.renderer = static_cast<SkinnedMeshRenderer*>(
        rig.root->CreateAndAttachComponent(SkinnedMeshRenderer::GetClassTypeRecord(), nullptr, nullptr, &error));
    if (rig.renderer == nullptr)
    {
        context.Log("skinning: the SkinnedMeshRenderer did not attach: %s\n", error.c_str());
        return false;
    }
    rig.renderer->SetMesh(s_SkinningScene.mesh);
    const int32_t bones[2] = {rig.lower->GetTransform()->GetInstanceID(), rig.upper->GetTransform()->GetInstanceID()};
    rig.renderer->SetBones(bones, 2);
    rig.renderer->SetQuality(4);
    rig.renderer->SetBlendShapeWeight(0, placement.bulge);
    rig.renderer->SetMaterialCount(1);
    rig.renderer->SetMaterial(s_SkinningScene.material->GetInstanceID(), 0);
    rig.root->Activate();
    return true;
}

const char* SkinningScenePath(const SkinnedMeshRenderer& renderer)
{
    const SharedVertexBuffer* buffer = renderer.GetSkinnedVertexBuffer();
    // Transform-feedback skinning writes a buffer of the device's own usage code.
    return buffer != nullptr && buffer->m_Buffer != nullptr && buffer->m_Buffer->m_Desc.m_Mode == 3 ? "gpu" : "cpu";
}

bool DrawSkinningSceneFrame(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    RenderNodeQueue& queue = *s_SkinningScene.queue;
    queue.Cleanup();
    for (SkinningSceneRig& rig : s_SkinningScene.rigs)
    {
        RenderNodeFlattenContext flatten;
        flatten.m_Renderer = rig.renderer;
        flatten.m_NodeIndex = uint32_t(queue.AddNode());
        flatten.m_PageCursor = &queue.GetPageCursor(0);
        if (rig.renderer->AddAsRenderNode(queue, flatten) == kNoRenderNode)
        {
            context.Log("skinning: a renderer gave no render node\n");
            return false;
        }
    }
    BeginSceneBackBufferFrame(context, device);
    device.Clear(7, ColorRGBAf(kSkinningSceneClear[0], kSkinningSceneClear[1], kSkinningSceneClear[2], kSkinningSceneClear[3]),
        1.0f, 0);
    // Vulkan's back buffer counts rows from the top: the projection is inverted there, as the
    // engine draws into it.
    const bool vulkan = context.deviceName == "vulkan";
    device.SetInvertProjectionMatrix(vulkan);
    device.SetViewMatrix(SceneFixedCameraView());
    device.SetProjectionMatrix(SceneFixedCameraProjection());
    device.UpdateViewProjectionMatrix();
    GlobalShaderState& global = GetGlobalShaderState();
    for (uint32_t index = 0; index < queue.GetNodeCount(); ++index)
    {
        const RenderNode& node = queue.GetNode(index);
        SceneNodeFirstPass first;
        if (!FindSceneNodeFirstPass(node, first))
            continue;
        SetWorldMatrixAndType(node.GetWorldMatrix(), node.GetTransformType());
        const uint32_t channels = first.state->ApplyPassWithMaterialKeywords(global, first.shader, first.pass, 0, true);
        node.m_DrawCallback(queue.GetNodes(), index, channels, 0);
    }
    device.SetInvertProjectionMatrix(false);
    return EndSceneFrame(context, device, vulkan, "skinning", s_SkinningScene.frame);
}

bool RunSkinning(GfxSceneContext& context)
{
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("skinning: the fixture's programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    if (!s_SkinningScene.data.Start(context))
        return false;
    LoadErrorShader();
    s_SkinningScene.shader = dynamic_cast<Shader*>(s_SkinningScene.data.LoadFixtureObject(kShaderFixtureColor));
    if (s_SkinningScene.shader == nullptr || !s_SkinningScene.shader->IsSupported())
    {
        context.Log("skinning: Test/Color did not load as a supported shader from %s\n", kShaderFixtureFileName);
        return false;
    }
    ResolveStaticVertexLayouts();
    s_SkinningScene.wasPlaying = IsWorldPlaying();
    SetWorldPlaying(true);
    CreateActiveGameObjectLists();
    MessageHandlerTable& table = PrepareRendererClassesMessageTable();
    SkinnedMeshRenderer::InitializeClass();
    table.Build();
    s_SkinningScene.objectModelStarted = true;
    PlayerSettings& settings = GetPlayerSettings();
    s_SkinningScene.savedGpuSkinning = settings.m_GpuSkinning;
    settings.m_GpuSkinning = context.skinMode == "gpu";

    s_SkinningScene.material = Material::CreateMaterial(s_SkinningScene.shader, 0);
    s_SkinningScene.material->SetColor(PropertyNameToId("_Color"),
        Vector4f(kSkinningSceneColor[0], kSkinningSceneColor[1], kSkinningSceneColor[2], kSkinningSceneColor[3]));
    s_SkinningScene.mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    MakeSkinnedCylinderMesh(*s_SkinningScene.mesh);
    s_SkinningScene.mesh->UpdateDeviceBuffers(*context.device);
    for (int32_t index = 0; index < kSkinningSceneRenderers; ++index)
        if (!BuildSkinningSceneRig(context, index))
            return false;
    s_SkinningScene.queue = new RenderNodeQueue();

    // The frame step of the skinned renderers: every visible renderer without cloth. The scene has
    // no culling, so the renderers are skinned as a list.
    SkinnedMeshRenderer* renderers[kSkinningSceneRenderers] = {s_SkinningScene.rigs[0].renderer, s_SkinningScene.rigs[1].renderer};
    SkinnedMeshRenderer::SkinRenderers(1, renderers, kSkinningSceneRenderers);
    context.Log("skinning: left %s, right %s\n", SkinningScenePath(*renderers[0]), SkinningScenePath(*renderers[1]));
    return DrawSkinningSceneFrame(context);
}

bool ReadSkinningResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_SkinningScene.frame, context.width, context.height);
    return true;
}

// The cylinders' triangles in window pixels (x right, y up), three corners each, from the
// harness's own skinning.
std::vector<std::array<double, 6>> SkinningSceneWindowTriangles(const GfxSceneContext& context,
    std::vector<float>& worldPositions)
{
    const SkinnedCylinderData data = MakeSkinnedCylinderData();
    const Matrix4x4f viewProjection = SceneFixedCameraProjection() * SceneFixedCameraView();
    std::vector<std::array<double, 6>> triangles;
    worldPositions.clear();
    for (int32_t index = 0; index < kSkinningSceneRenderers; ++index)
    {
        Matrix4x4f matrices[2];
        SkinningSceneBoneMatrices(kSkinningScenePlacements[index], matrices);
        const std::vector<SkinnedCylinderReferenceVertex> skinned =
            SkinCylinderReference(data, matrices, 4, kSkinningScenePlacements[index].bulge);
        const size_t first = worldPositions.size() / 3;
        for (const SkinnedCylinderReferenceVertex& vertex : skinned)
            for (int32_t axis = 0; axis < 3; ++axis)
                worldPositions.push_back(float(vertex.position[axis]));
        for (size_t i = 0; i + 2 < data.indices.size(); i += 3)
        {
            std::array<double, 6> corners;
            for (int32_t corner = 0; corner < 3; ++corner)
            {
                const float* p = &worldPositions[(first + data.indices[i + size_t(corner)]) * 3];
                double clip[4];
                for (int32_t row = 0; row < 4; ++row)
                    clip[row] = double(viewProjection.Get(row, 0)) * p[0] + double(viewProjection.Get(row, 1)) * p[1] +
                                double(viewProjection.Get(row, 2)) * p[2] + double(viewProjection.Get(row, 3));
                corners[size_t(corner) * 2] = (clip[0] / clip[3] * 0.5 + 0.5) * context.width;
                corners[size_t(corner) * 2 + 1] = (clip[1] / clip[3] * 0.5 + 0.5) * context.height;
            }
            triangles.push_back(corners);
        }
    }
    return triangles;
}

bool SkinningSceneCovers(const std::vector<std::array<double, 6>>& triangles, double x, double y)
{
    for (const std::array<double, 6>& t : triangles)
    {
        const double d0 = (t[2] - t[0]) * (y - t[1]) - (t[3] - t[1]) * (x - t[0]);
        const double d1 = (t[4] - t[2]) * (y - t[3]) - (t[5] - t[3]) * (x - t[2]);
        const double d2 = (t[0] - t[4]) * (y - t[5]) - (t[1] - t[5]) * (x - t[4]);
        if ((d0 >= 0.0 && d1 >= 0.0 && d2 >= 0.0) || (d0 <= 0.0 && d1 <= 0.0 && d2 <= 0.0))
            return true;
    }
    return false;
}

// "edges.png": pixels whose neighbourhood (one pixel around the centre) is partly covered.
bool WriteSkinningSceneEdges(const GfxSceneContext& context, const std::vector<std::array<double, 6>>& triangles)
{
    ComparedImage edges;
    edges.width = uint32_t(context.width);
    edges.height = uint32_t(context.height);
    edges.rgba.assign(size_t(context.width) * size_t(context.height) * 4, 0);
    for (int32_t row = 0; row < context.height; ++row)
        for (int32_t x = 0; x < context.width; ++x)
        {
            const double centreY = double(context.height - 1 - row) + 0.5;
            const bool centre = SkinningSceneCovers(triangles, x + 0.5, centreY);
            bool edge = false;
            for (int32_t dy = -1; dy <= 1 && !edge; ++dy)
                for (int32_t dx = -1; dx <= 1 && !edge; ++dx)
                    edge = SkinningSceneCovers(triangles, x + 0.5 + dx, centreY + dy) != centre;
            if (edge)
            {
                uint8_t* pixel = &edges.rgba[(size_t(row) * size_t(context.width) + size_t(x)) * 4];
                pixel[0] = pixel[1] = pixel[2] = pixel[3] = 255;
            }
        }
    std::string error;
    if (!WritePngImage(context.outFolder + "/edges.png", edges, error))
    {
        context.Log("skinning: cannot write edges.png: %s\n", error.c_str());
        return false;
    }
    return true;
}

void SetSkinningReferenceMatrix(GLApiWrapper& gl, uint32_t program, const char* name, const Matrix4x4f& matrix)
{
    gl.glUniform4fv(gl.glGetUniformLocation(program, name), 4, matrix.m_Data);
}

bool DrawSkinningReference(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    std::vector<float> positions;
    const std::vector<std::array<double, 6>> triangles = SkinningSceneWindowTriangles(context, positions);
    if (!WriteSkinningSceneEdges(context, triangles))
        return false;
    ReferenceProgram program;
    if (!MakeReferenceProgram(gl, GetGLSLTestVariant("Test/Unlit", context.level).text, context.level, program))
    {
        context.Log("skinning: the reference program did not build\n");
        return false;
    }
    const SkinnedCylinderData data = MakeSkinnedCylinderData();
    std::vector<uint16_t> indices;
    for (int32_t index = 0; index < kSkinningSceneRenderers; ++index)
        for (const uint16_t vertex : data.indices)
            indices.push_back(uint16_t(vertex + index * int32_t(kSkinnedCylinderVertexCount)));
    const GLuint vertexArray = BeginDepthTestedReference(gl, context, kSkinningSceneClear);
    gl.glUseProgram(program.program);
    GLuint buffers[2] = {};
    gl.glGenBuffers(2, buffers);
    const GLint position = gl.glGetAttribLocation(program.program, "in_POSITION0");
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(positions.size() * 4), positions.data(), GL_STATIC_DRAW);
    gl.glEnableVertexAttribArray(GLuint(position));
    gl.glVertexAttribPointer(GLuint(position), 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
    SetSkinningReferenceMatrix(gl, program.program, "hlslcc_mtx4x4quelt_MatrixVP",
        SceneFixedCameraProjection() * SceneFixedCameraView());
    SetSkinningReferenceMatrix(gl, program.program, "hlslcc_mtx4x4quelt_ObjectToWorld", Matrix4x4f::identity);
    gl.glUniform4fv(gl.glGetUniformLocation(program.program, "_Color"), 1, kSkinningSceneColor);
    gl.glDisable(GL_CULL_FACE);
    gl.glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_SHORT, nullptr);
    gl.glDisableVertexAttribArray(GLuint(position));
    const bool read = ReadFramebufferImage(gl, 0, context.width, context.height, image);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glUseProgram(0);
    gl.glBindVertexArray(0);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl.glDeleteBuffers(2, buffers);
    gl.glDeleteVertexArrays(1, &vertexArray);
    gl.glDeleteProgram(program.program);
    return read;
}

void FinishSkinning(GfxSceneContext&)
{
    if (s_SkinningScene.queue != nullptr)
        s_SkinningScene.queue->Cleanup();
    delete s_SkinningScene.queue;
    s_SkinningScene.queue = nullptr;
    if (GfxDevice* device = GetGfxDevice())
        device->SyncAllGeometryJobs();
    // Leaving the scene first, so that renderers drop what they hold; children before their parents.
    for (SkinningSceneRig& rig : s_SkinningScene.rigs)
    {
        if (rig.root == nullptr)
            continue;
        rig.root->SetActive(false);
        if (rig.root->GetTransform() != nullptr && rig.root->GetTransform()->GetHierarchy() != nullptr)
            ReleaseTransformHierarchy(*rig.root->GetTransform());
        for (GameObject* gameObject : {rig.upper, rig.lower, rig.root})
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
        }
        rig = SkinningSceneRig();
    }
    if (s_SkinningScene.mesh != nullptr)
    {
        if (GfxDevice* device = GetGfxDevice())
            s_SkinningScene.mesh->ReleaseDeviceBuffers(*device);
        DestroyObjectInstance(s_SkinningScene.mesh);
    }
    if (s_SkinningScene.material != nullptr)
        DestroyObjectInstance(s_SkinningScene.material);
    s_SkinningScene.mesh = nullptr;
    s_SkinningScene.material = nullptr;
    if (s_SkinningScene.objectModelStarted)
    {
        GetPlayerSettings().m_GpuSkinning = s_SkinningScene.savedGpuSkinning;
        SkinnedMeshRenderer::CleanupClass();
        MeshRenderer::CleanupClass();
        MeshFilter::CleanupClass();
        GetMessageHandlerTable().Clear();
        DestroyActiveGameObjectLists();
        SetWorldPlaying(s_SkinningScene.wasPlaying);
        s_SkinningScene.objectModelStarted = false;
    }
    s_SkinningScene.data.Stop();
    s_SkinningScene.frame.clear();
}
} // namespace

extern const GfxScene kSceneSkinning;
const GfxScene kSceneSkinning = {"skinning",
    "two bent two-bone cylinders of skinned renderers, one with a blend shape (CPU) and one without (the device's skinning "
    "with --skin gpu), skinned in the frame step and drawn through their render nodes",
    &RunSkinning, &ReadSkinningResult, &DrawSkinningReference, &FinishSkinning};

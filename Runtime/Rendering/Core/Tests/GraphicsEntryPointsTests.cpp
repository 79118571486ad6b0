// The graphics entry points scripts call: the immediate mesh draws after material SetPass (refused
// without one or after a failed one, drawn with the rendering camera's view), the global vector
// read of a name set only as a float, and the atlas generator's single-atlas rule.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/Tests/RenderManagerTestScope.h"
#include "Runtime/GfxDevice/RenderNode.h"
#include "Runtime/GfxDevice/ShaderParameterSheet.h"
#include "Runtime/Rendering/Core/GraphicsScriptDraws.h"
#include "Runtime/Rendering/Core/IntermediateRenderer.h"
#include "Runtime/Rendering/Core/IntermediateRenderers.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Tests/MeshTestFixtures.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Shaders/SetPassState.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
// A null device that keeps, per draw, the channel mask and the view matrix it drew with.
class EntryPointDrawDevice : public NullGfxDevice
{
public:
    struct Draw
    {
        uint32_t channels;
        Matrix4x4f view;
        Matrix4x4f world;
    };
    void DrawBuffers(GfxBuffer*, const VertexStreamSource*, int32_t, const DrawBuffersRange*, int32_t rangeCount,
        VertexDeclaration*, uint32_t channels) override
    {
        for (int32_t i = 0; i < rangeCount; ++i)
            draws.push_back({channels, GetViewMatrix(), GetWorldMatrix()});
    }
    std::vector<Draw> draws;
};

class GraphicsEntryPoints : public MeshTestBase
{
protected:
    void SetUp() override
    {
        MeshTestBase::SetUp();
        m_PreviousDevice = GetGfxDevice();
        SetGfxDevice(&m_Device);
        ResolveStaticVertexLayouts();
        m_SavedPassState = GetSetPassState();
    }
    void TearDown() override
    {
        GetSetPassState() = m_SavedPassState;
        for (Object* object : m_Objects)
            if (Mesh* mesh = dynamic_cast<Mesh*>(object))
                mesh->ReleaseDeviceBuffers(m_Device);
        SetGfxDevice(m_PreviousDevice);
        MeshTestBase::TearDown();
    }
    Mesh& MakeUploadedCube()
    {
        Mesh& mesh = *MakeMesh();
        MakeCube(mesh);
        mesh.UpdateDeviceBuffers(m_Device);
        return mesh;
    }
    static Matrix4x4f EntryPointTranslation(float x, float y, float z)
    {
        Matrix4x4f matrix;
        matrix.SetTranslate(Vector3f(x, y, z));
        return matrix;
    }

    EntryPointDrawDevice m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
    SetPassState m_SavedPassState;
};
} // namespace

TEST_F(GraphicsEntryPoints, DrawMeshNowNeedsASuccessfulSetPassOfAMaterialThatStillExists)
{
    Mesh& cube = MakeUploadedCube();
    Material* material = static_cast<Material*>(CreateObjectOfType(Material::GetClassTypeRecord()));
    const int32_t materialID = material->GetInstanceID();
    struct Case
    {
        const char* name;
        SetPassState state;
        const char* message;
    };
    const Case cases[] = {
        {"no SetPass yet", SetPassState {}, "DrawMesh requires material.SetPass before!"},
        {"a failed SetPass", SetPassState {0, -1, materialID}, "DrawMesh requires a successful material.SetPass before!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GetSetPassState() = c.state;
        LogCapture capture;
        Graphics::DrawMeshNow(cube, -1, Matrix4x4f::identity);
        Graphics::DrawMeshNow(cube, 0, Vector3f(1, 2, 3), Quaternionf());
        EXPECT_EQ(capture.Messages(), (std::vector<std::string> {c.message, c.message}));
        EXPECT_TRUE(m_Device.draws.empty());
    }

    GetSetPassState() = SetPassState {0, 0x3, materialID};
    Graphics::DrawMeshNow(cube, -1, EntryPointTranslation(0, 4, 0));
    ASSERT_EQ(m_Device.draws.size(), 2u) << "every sub-mesh";
    EXPECT_EQ(m_Device.draws[0].channels, 0x3u);
    EXPECT_TRUE(CompareApproximately(m_Device.draws[1].world, EntryPointTranslation(0, 4, 0), 0.0f));

    // The material is gone: the record names nothing any more.
    DestroyObjectInstance(material);
    m_Device.draws.clear();
    LogCapture capture;
    Graphics::DrawMeshNow(cube, 0, Matrix4x4f::identity);
    EXPECT_TRUE(capture.Contains("DrawMesh requires material.SetPass before!"));
    EXPECT_TRUE(m_Device.draws.empty());
}

TEST_F(GraphicsEntryPoints, DrawMeshNowDrawsWithTheCurrentCamerasViewAndPutsTheDeviceViewBack)
{
    Mesh& cube = MakeUploadedCube();
    Material* material = static_cast<Material*>(CreateObjectOfType(Material::GetClassTypeRecord()));
    Adopt(material);
    GetSetPassState() = SetPassState {0, 0x1, material->GetInstanceID()};
    const Matrix4x4f deviceView = EntryPointTranslation(7, 0, 0);
    m_Device.SetViewMatrix(deviceView);

    Graphics::DrawMeshNow(cube, 0, Vector3f(0, 0, 1), Quaternionf());
    ASSERT_EQ(m_Device.draws.size(), 1u);
    EXPECT_TRUE(CompareApproximately(m_Device.draws[0].view, deviceView, 0.0f)) << "no camera: the device's view";

    RenderManagerTestScope scope;
    scope.Begin();
    Camera* camera = static_cast<Camera*>(CreateObjectOfType(Camera::GetClassTypeRecord()));
    Adopt(camera);
    camera->Reset();
    const Matrix4x4f cameraView = EntryPointTranslation(0, 0, -9);
    camera->SetWorldToCameraMatrix(cameraView);
    GetRenderManager()->SetCurrentCameraOnly(camera);
    Graphics::DrawMeshNow(cube, 0, Matrix4x4f::identity);
    GetRenderManager()->SetCurrentCameraOnly(nullptr);
    scope.End();
    ASSERT_EQ(m_Device.draws.size(), 2u);
    EXPECT_TRUE(CompareApproximately(m_Device.draws[1].view, cameraView, 0.0f));
    EXPECT_TRUE(CompareApproximately(m_Device.GetViewMatrix(), deviceView, 0.0f));
}

TEST_F(GraphicsEntryPoints, AGlobalVectorReadOfANameSetOnlyAsAFloatIsZero)
{
    const int32_t name = PropertyNameToId("_EntryPointsFloatOnly");
    Shader::SetGlobalFloat(name, 3.5f);
    const Vector4f read = Shader::GetGlobalVector(name);
    EXPECT_EQ(read.x, 0.0f);
    EXPECT_EQ(read.y, 0.0f);
    EXPECT_EQ(read.z, 0.0f);
    EXPECT_EQ(read.w, 0.0f);
    EXPECT_EQ(Shader::GetGlobalFloat(name), 3.5f);
}

TEST_F(GraphicsEntryPoints, TheAtlasGeneratorSucceedsOnlyWhenEverythingFitsOneAtlas)
{
    dynamic_array<Rectf> rects(kMemTempAlloc);
    Vector2f fitting[] = {Vector2f(32, 16), Vector2f(16, 16), Vector2f(8, 30)};
    ASSERT_TRUE(Texture2D::GenerateAtlasInternal(fitting, 3, 2, 64, rects));
    ASSERT_EQ(rects.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(rects[i].width, fitting[i].x) << i;
        EXPECT_EQ(rects[i].height, fitting[i].y) << i;
        EXPECT_LE(rects[i].x + rects[i].width, 64.0f) << i;
        EXPECT_LE(rects[i].y + rects[i].height, 64.0f) << i;
    }
    EXPECT_EQ(rects[0].x, 0.0f);
    EXPECT_EQ(rects[0].y, 0.0f);

    struct Case
    {
        const char* name;
        std::vector<Vector2f> sizes;
        int32_t padding;
    };
    const Case refused[] = {
        {"two atlases needed", {Vector2f(60, 60), Vector2f(60, 60)}, 0},
        {"no sizes", {}, 0},
        {"negative padding", {Vector2f(4, 4)}, -1},
    };
    for (const Case& c : refused)
    {
        SCOPED_TRACE(c.name);
        std::vector<Vector2f> sizes = c.sizes;
        rects.push_back(Rectf(1, 1, 1, 1));
        EXPECT_FALSE(Texture2D::GenerateAtlasInternal(sizes.data(), int32_t(sizes.size()), c.padding, 64, rects));
        EXPECT_TRUE(rects.empty());
    }
}

TEST_F(GraphicsEntryPoints, TheSceneMeshDrawMakesARendererForEveryCameraWithTheRecordsProbeAndBlockValues)
{
    Mesh& cube = MakeUploadedCube();
    Material* material = static_cast<Material*>(CreateObjectOfType(Material::GetClassTypeRecord()));
    Adopt(material);
    GetRendererRegistry().ClearIntermediateRenderers();
    ShaderParameterSheet block(kMemTempAlloc);
    block.SetFloat(PropertyNameToId("_EntryPointsBlockValue"), 2.0f);

    DrawMeshMatrixArguments plain;
    plain.layer = 4;
    plain.matrix = EntryPointTranslation(1, 2, 3);
    Graphics::DrawMeshMatrix(plain, nullptr, material, &cube, nullptr);
    DrawMeshMatrixArguments probed = plain;
    probed.receiveShadows = 1;
    probed.probeAnchor = 4242;
    probed.useLightProbes = true;
    Graphics::DrawMeshMatrix(probed, &block, nullptr, &cube, nullptr);

    const IntermediateRenderers& list = GetRendererRegistry().GetIntermediateRenderers();
    ASSERT_EQ(list.GetCount(), 2u);
    const IntermediateRenderer& first = list.GetRenderer(0);
    EXPECT_EQ(first.GetMaterialID(0), material->GetInstanceID());
    EXPECT_EQ(first.GetLayer(), 4);
    EXPECT_EQ(first.GetSceneCullingMask(), IntermediateRenderer::kNoCameraSceneCullingMask);
    EXPECT_EQ(first.GetRendererData().GetReflectionProbeUsage(), 0u);
    EXPECT_EQ(first.GetCustomProperties(), nullptr);

    const IntermediateRenderer& second = list.GetRenderer(1);
    EXPECT_EQ(second.GetMaterialID(0), 0);
    EXPECT_TRUE(second.GetRendererData().GetReceiveShadows());
    EXPECT_EQ(second.GetRendererData().GetReflectionProbeUsage(), 3u);
    EXPECT_EQ(second.GetRendererData().m_ProbeAnchor, 4242);
    EXPECT_EQ(second.GetRendererData().GetLightProbeUsage(), uint32_t(kLightProbeUsageBlendProbes));
    ASSERT_NE(second.GetCustomProperties(), nullptr);
    EXPECT_GE(second.GetCustomProperties()->Find(kShaderParamFloat, PropertyNameToId("_EntryPointsBlockValue")), 0);
    GetRendererRegistry().ClearIntermediateRenderers();
}

// A pipeline's frames through the real render context with 7 workers: two cameras each culled,
// their shadow splits and renderers recorded with a command buffer between them, and submitted,
// the main thread recording the next camera as soon as the last one's Submit returns. Submit's two
// kicks put the caster queue builds, the caster collection and the renderers' selection on the
// workers while the main thread walks the commands; every frame must draw what the same frames
// draw without workers, in the same order, give its job memory back and the command buffer's
// reference back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Lighting/LightManager.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/Tests/MaterialTestSupport.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/RenderPipeline/DrawRenderersCommand.h"
#include "Runtime/Rendering/RenderPipeline/RenderPassCommands.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableCulling.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableRenderContext.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableShadowMatrices.h"
#include "Runtime/Rendering/RenderPipeline/ShadowSplitData.h"
#include "Runtime/Rendering/RenderPipeline/Tests/DrawRenderersTestSettings.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shadows/ShadowSupport.h"
#include "Runtime/Rendering/Shadows/Tests/ShadowTestManager.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

namespace
{
// Renders one scene of quads twice, first with no job queue and then with seven workers, and
// compares what was drawn. The device notes the world position of each draw before passing it on,
// so a draw that is missing, extra or out of order shows up as a difference between two lists of
// strings. The fixture builds the scene, RecordCamera turns one camera into commands, and
// RenderFrames submits them and keeps one list per camera and frame. The serial run has to come
// first: its lists are the reference, and the queue is created only after it.
constexpr int32_t kSubmitRenderers = 600;
constexpr int32_t kSubmitFrames = 3;
constexpr int32_t kSubmitSplits = 2;

/// Each draw as the world position it drew at, rounded to hundredths.
class SubmitDrawDevice : public TracingGfxDevice
{
public:
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* vertexStreams, int32_t streamCount, const DrawBuffersRange* ranges,
        int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask) override
    {
        // The matrix is the one set when the draw arrives, so its position tells which quad is
        // drawn. Quad 31 stands at x = 1 * 0.4 - 6 = -5.6, y = 1 * 0.4 - 4 = -3.6 and z = 10 + 3 =
        // 13, and is noted as "-560,-360,1300".
        const Vector3f position = GetWorldMatrix().GetPosition();
        // Whole hundredths keep float noise out of the comparison, while neighbours on the grid,
        // 0.4 apart, still differ by 40.
        draws.push_back(std::to_string(std::lround(position.x * 100.0f)) + "," + std::to_string(std::lround(position.y * 100.0f)) + "," +
                        std::to_string(std::lround(position.z * 100.0f)));
        TracingGfxDevice::DrawBuffers(indexBuffer, vertexStreams, streamCount, ranges, rangeCount, declaration, channelMask);
    }
    // In the order the draws were issued. The device only appends, so RenderFrames has to clear
    // the list before each camera.
    std::vector<std::string> draws;
};

// Owns the scene for one test. Objects are listed as soon as they are created, so TearDown
// destroys them even when the test stops early at a failed assertion.
class ScriptableSubmitConcurrency : public MaterialTestBase
{
protected:
    // Device() casts the base's device without a check, which holds only as long as this override
    // makes a SubmitDrawDevice.
    std::unique_ptr<TracingGfxDevice> MakeDevice() override { return std::make_unique<SubmitDrawDevice>(); }
    SubmitDrawDevice& Device() { return static_cast<SubmitDrawDevice&>(*m_Device); }

    void SetUp() override
    {
        MaterialTestBase::SetUp();
        m_Quality.Install(kGlobalManagerQualitySettings);
        m_Quality.Get()->SetShadows(kLightShadowsHard);
        // The quads stand 10 to 16 units in front of the cameras, well within this distance.
        m_Quality.Get()->SetShadowDistance(40.0f);
        // Has to be read before the create call below, after which a manager exists either way.
        // TearDown then destroys the manager only if this fixture brought it in.
        m_OwnsLightManager = GetLightManager() == nullptr;
        CreateLightManager();
        MeshRenderer::InitializeClass();
    }
    void TearDown() override
    {
        // The objects go first: their mesh filters refer to m_Mesh and the sun is a light, so the
        // mesh and the light manager are destroyed after their users.
        for (GameObject* object : m_Objects)
            DestroyGameObject(*object);
        m_Objects.clear();
        if (m_Mesh != nullptr)
            DestroyObjectInstance(m_Mesh);
        if (m_OwnsLightManager)
            DestroyLightManager();
        MaterialTestBase::TearDown();
    }

    /// A quad mesh on the device; renderers of it on a grid along +z, a shadowed sun over them and
    /// two cameras looking along +z, side by side, each seeing a part of them.
    void MakeScene(Material& material)
    {
        m_Mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        m_Mesh->ResizeVertices(4, 0x01);
        // Raw bytes of 16-bit indices, low byte first. Every index is below 256, so the high byte
        // is zero, and the two triangles take 6 * 2 = 12 bytes.
        dynamic_array<uint8_t> indices(kMemVertexData);
        for (uint16_t index : {0, 1, 2, 0, 2, 3})
        {
            indices.push_back(uint8_t(index));
            indices.push_back(0);
        }
        dynamic_array<SubMesh> subMeshes;
        SubMesh subMesh;
        subMesh.indexCount = 6;
        subMesh.vertexCount = 4;
        subMeshes.push_back(subMesh);
        m_Mesh->SetIndexData(indices, subMeshes);
        // The bounds are given by hand because nothing here writes vertex positions they could be
        // computed from.
        m_Mesh->SetBounds(AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.05f)));
        m_Mesh->UpdateDeviceBuffers(*m_Device);
        for (int32_t i = 0; i < kSubmitRenderers; ++i)
        {
            GameObject& object = CreateGameObject("Quad", {"Transform", "MeshFilter", "MeshRenderer"});
            m_Objects.push_back(&object);
            // Thirty columns by twenty rows use up the 600 quads exactly, so no two share an x and
            // y: x runs from -6 to 5.6 and y from -4 to 3.6. The depth cycles through seven
            // values, which gives a sort by distance something to order.
            static_cast<Transform*>(FindComponentOfType(object, *Transform::GetClassTypeRecord()))
                ->SetPosition(Vector3f(float(i % 30) * 0.4f - 6.0f, float(i / 30 % 20) * 0.4f - 4.0f, 10.0f + float(i % 7)));
            static_cast<MeshFilter*>(FindComponentOfType(object, *MeshFilter::GetClassTypeRecord()))->SetMesh(m_Mesh);
            MeshRenderer& renderer = *static_cast<MeshRenderer*>(FindComponentOfType(object, *MeshRenderer::GetClassTypeRecord()));
            renderer.SetMaterialCount(1);
            renderer.SetMaterial(material.GetInstanceID(), 0);
        }
        GameObject& sun = CreateGameObject("Sun", {"Transform", "Light"});
        m_Objects.push_back(&sun);
        Light& light = *static_cast<Light*>(FindComponentOfType(sun, *Light::GetClassTypeRecord()));
        light.SetType(kLightDirectional);
        light.SetShadows(kLightShadowsHard);
        sun.GetTransform()->SetPositionAndRotation(Vector3f(0.0f, 10.0f, 0.0f), EulerToQuaternion(Vector3f(0.6f, 0.3f, 0.0f)));
        // The second camera stands 5 units to the right, so its view covers a different part of
        // the grid and its draw list must differ from the first one's.
        for (float x : {0.0f, 5.0f})
        {
            GameObject& holder = CreateGameObject("Camera", {"Transform", "Camera"});
            m_Objects.push_back(&holder);
            holder.GetTransform()->SetPosition(Vector3f(x, 0.0f, 0.0f));
            Camera& camera = *static_cast<Camera*>(FindComponentOfType(holder, *Camera::GetClassTypeRecord()));
            camera.SetAspect(1.5f);
            camera.SetFieldOfView(40.0f);
            m_Cameras.push_back(&camera);
        }
        // The moved transforms are dispatched before the renderers are updated, so that culling
        // works from the positions set above and not from those the objects were created with.
        DispatchTransformChanges(GetRendererRegistry());
        UpdateAllRendererTypes(GetRendererRegistry());
    }

    /// One camera into the context: its cull, the sun's splits, a command buffer, its renderers.
    void RecordCamera(ScriptableRenderContext& context, Camera& camera, RenderingCommandBuffer& buffer)
    {
        ScriptableCullingParameters parameters;
        std::memset(static_cast<void*>(&parameters), 0, sizeof(parameters));
        ASSERT_TRUE(camera.GetCullingParameters(parameters));
        CullResults* results = CullScriptableView(parameters);
        ASSERT_NE(results, nullptr);
        // The context gets the results before the next assertion can leave the function. Nothing
        // here destroys them afterwards, and the commands below carry only their address.
        context.AddCullResults(results);
        // With exactly one visible light, index 0 in the shadow calls and records below can only
        // be the sun.
        ASSERT_EQ(results->m_VisibleLights.m_Lights.size(), 1u);
        for (int32_t split = 0; split < kSubmitSplits; ++split)
        {
            Matrix4x4f view, projection;
            ShadowSplitData data;
            // The matrices are only needed as outputs of the call; what goes into the shadow
            // command is the split data.
            ASSERT_TRUE(ComputeDirectionalShadowMatricesAndCullingPrimitives(*results, 0, split, kSubmitSplits, Vector3f(0.3f, 0.0f, 0.0f),
                512, 0.0f, view, projection, data));
            DrawShadowsCommand record{};
            record.cullResults = results;
            record.lightIndex = 0;
            // The record holds the split as plain bytes, so a change in the size of either side
            // has to stop the build before the copy overruns or leaves a part unset.
            static_assert(sizeof(data) == sizeof(record.splitData));
            std::memcpy(record.splitData, &data, sizeof(data));
            RenderContextDrawShadowsData shadows{};
            std::memcpy(shadows.settings, &record, sizeof(record));
            context.AddCommand(kRenderContextDrawShadows, &shadows, sizeof(shadows));
        }
        const RenderContextExecuteCommandBufferData execute{&buffer};
        context.AddCommand(kRenderContextExecuteCommandBuffer, &execute, sizeof(execute));

        const DrawRenderersSettings settings = MakeAlwaysPassDrawSettings(camera.GetWorldToCameraMatrix(), 5000, kDrawSortDistance);
        RenderContextDrawRenderersData draw{};
        std::memcpy(draw.settings, &settings, sizeof(settings));
        // The settings were made without culling results, so their address is written over its
        // slot in the bytes just copied. The other way round, the settings copy would overwrite
        // it.
        std::memcpy(draw.settings + kDrawRendererSettingsCullResultsOffset, &results, sizeof(results));
        context.AddCommand(kRenderContextDrawRenderers, &draw, sizeof(draw));
    }

    /// Every camera's draws of every frame, a camera's Submit followed at once by the next camera's
    /// recording.
    std::vector<std::vector<std::string>> RenderFrames(RenderingCommandBuffer& buffer)
    {
        std::vector<std::vector<std::string>> frames;
        // Read before any recording, as the count each Submit has to come back to.
        const int32_t references = buffer.GetRefCount();
        for (int32_t frame = 0; frame < kSubmitFrames; ++frame)
        {
            // Measured outside the context's scope on both sides, so memory the context holds
            // until its destructor runs does not count as lost. The amounts must be equal, not
            // merely close.
            const int64_t jobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
            {
                // One context serves both cameras of a frame, so the second camera is recorded
                // into a context that has already been submitted once.
                ScriptableRenderContext context;
                for (Camera* camera : m_Cameras)
                {
                    Device().draws.clear();
                    RecordCamera(context, *camera, buffer);
                    context.Submit();
                    // Copied as soon as Submit returns, so the list is complete only if every draw
                    // of this camera was issued by then.
                    frames.push_back(Device().draws);
                    EXPECT_EQ(buffer.GetRefCount(), references) << "the context gave the buffer's reference back";
                }
            }
            EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), jobBytes) << "frame " << frame << " gave its job memory back";
        }
        return frames;
    }

    ShadowTestManager<QualitySettings> m_Quality;
    bool m_OwnsLightManager = false;
    Mesh* m_Mesh = nullptr;
    std::vector<GameObject*> m_Objects;
    std::vector<Camera*> m_Cameras;
};
} // namespace

TEST_F(ScriptableSubmitConcurrency, SubmitsOnWorkersDrawWhatTheyDrawWithoutThemWhileTheNextCameraRecords)
{
    Shader& shader = LoadShader(kShaderFixtureShadowCaster);
    Material& material = MakeMaterial(&shader);
    MakeScene(material);
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    // Gives the buffer a command of its own, so that executing it between the shadows and the
    // renderers is not an empty step.
    buffer->SetGlobalVector(PropertyNameToId("_SubmitTint"), Vector4f(1.0f, 0.5f, 0.25f, 1.0f));

    const std::vector<std::vector<std::string>> serial = RenderFrames(*buffer);
    // An assertion and not an expectation, because lists 0 and 1 are indexed below.
    ASSERT_EQ(serial.size(), size_t(kSubmitFrames * 2));
    // Each camera draws the quads it sees, and their casters into both splits.
    for (size_t i = 0; i < serial.size(); ++i)
    {
        // More than 600 / 4 = 150 draws, so that the later comparison cannot pass on empty or
        // nearly empty lists.
        EXPECT_GT(serial[i].size(), size_t(kSubmitRenderers / 4)) << "camera " << i % 2;
        EXPECT_EQ(serial[i], serial[i % 2]) << "every frame of a camera draws the same";
    }
    // If both cameras drew the same, a mix-up of their draws on the workers would go unnoticed.
    EXPECT_NE(serial[0], serial[1]) << "the cameras see different quads";

    // The queue exists only around the second run, which uses the same scene and the same buffer,
    // so the workers are the only difference between the two.
    CreateJobQueue("Submit Test Jobs", "Submit Worker", 7);
    const std::vector<std::vector<std::string>> parallel = RenderFrames(*buffer);
    DestroyJobQueue();
    EXPECT_EQ(parallel, serial);
    // Gives up the reference from Create, after both runs have used the buffer.
    buffer->Release();
}

// The deferred reflections: how a probe's volume is drawn from where its bounding sphere lies
// between the planes, the least blend distance, and on the tracing device the stencil the probes'
// draws test and leave over the G-buffer's tags.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/TestSupport/Tests/StateRecordingGfxDevice.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbe.h"
#include "Runtime/Rendering/Lighting/ReflectionProbes.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/Tests/MeshTestFixtures.h"
#include "Runtime/Rendering/RenderLoops/Deferred/DeferredReflections.h"
#include "Runtime/Rendering/RenderLoops/Deferred/Tests/DeferredShadingTestFixture.h"
#include "Runtime/Rendering/RenderLoops/Tests/StencilBufferModel.h"
#include "Runtime/Rendering/RenderLoops/Tests/StencilStateTestFixture.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"

TEST(DeferredReflectionsTest, AProbesVolumeIsDrawnByThePlanesItsSphereReaches)
{
    const struct
    {
        const char* name;
        float depth;
        float radius;
        DeferredReflectionShape shape;
    } rows[] = {
        {"reaching both planes: a screen quad", 50.0f, 60.0f, kDeferredReflectionQuad},
        {"reaching the near plane only: its back faces", 2.0f, 5.0f, kDeferredReflectionBackFaces},
        {"touching the near plane counts", 2.5f, 2.0f, kDeferredReflectionBackFaces},
        {"reaching the far plane only: its front faces", 95.0f, 10.0f, kDeferredReflectionFrontFaces},
        {"touching the far plane counts", 97.5f, 2.0f, kDeferredReflectionFrontFaces},
        {"reaching neither: the stencil volume", 40.0f, 5.0f, kDeferredReflectionStencilVolume},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ChooseDeferredReflectionShape(0.5f, 99.5f, row.depth, row.radius), row.shape);
    }
}

TEST(DeferredReflectionsTest, ABlendDistanceOfZeroIsPassedAsAThousandth)
{
    EXPECT_EQ(DeferredReflectionBlendDistance(0.0f), 0.001f);
    EXPECT_EQ(DeferredReflectionBlendDistance(-2.0f), 0.001f);
    EXPECT_EQ(DeferredReflectionBlendDistance(1.5f), 1.5f);
}

namespace
{
/// Keeps the drawn targets as the G-buffer's device does and every draw's states: a screen quad,
/// or the reflection cube, whose first sub-mesh stands for the whole volume.
class ReflectionStencilDevice : public StateRecording<GBufferStencilDevice>
{
public:
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* vertexStreams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask) override
    {
        if (rangeCount > 0 && ranges[0].m_FirstIndexByte == 0)
            draws.push_back({CurrentStates(), false});
        StateRecording::DrawBuffers(indexBuffer, vertexStreams, streamCount, ranges, rangeCount, declaration, channelMask);
    }
    void ImmediateEnd() override
    {
        draws.push_back({CurrentStates(), true});
        StateRecording::ImmediateEnd();
    }
    std::vector<ModelStencilDraw> draws;
};

/// The deferred shading surroundings with the reflections on, the built-in table's "Cube.fbx" a
/// unit cube, the reflection probes' manager and a stencil-write material.
class DeferredReflectionsStencilTest : public DeferredShadingTest
{
protected:
    std::unique_ptr<TracingGfxDevice> MakeDevice() override { return std::make_unique<ReflectionStencilDevice>(); }
    void SetUp() override
    {
        DeferredShadingTest::SetUp();
        InstallDeferredShader(kShaderFixtureTwoPass);
        BuiltinShaderSettings& reflections = m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections);
        reflections.mode = BuiltinShaderSettings::kModeDefault;
        reflections.shader.m_InstanceID = m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).shader.m_InstanceID;
        BeginCameraStack();
        m_Mapper = InstallStencilWriteShader(LoadShader(kShaderFixtureColor));
        // Nothing is read from a resources file: the error shader is the fixture's.
        InstallFixtureErrorShader(kShaderFixtureColor);
        m_MadeObjectManager = GetStoredObjectManager() == nullptr;
        if (m_MadeObjectManager)
            CreateStoredObjectManager();
        GetBuiltinResourceRegistry().RegisterAll();
        const int32_t cubeID = GetBuiltinResourceRegistry().FindInstanceID(Mesh::GetClassTypeRecord(), core::string("Cube.fbx"));
        ASSERT_NE(cubeID, 0);
        m_Cube = static_cast<Mesh*>(
            CreateObjectOfType(Mesh::GetClassTypeRecord(), Mesh::GetClassTypeRecord(), cubeID, kMemBaseObject, kCreateObjectDefault));
        MeshTestBase::MakeCube(*m_Cube);
        m_Cube->UpdateDeviceBuffers(*m_Device);
        m_MadeProbes = GetReflectionProbes() == nullptr;
        CreateReflectionProbes();
    }
    void TearDown() override
    {
        RemoveStencilWriteShader(m_Mapper);
        for (GameObject* probe : m_Probes)
            DestroyGameObject(*probe);
        if (m_MadeProbes)
            DestroyReflectionProbes();
        m_Cube->ReleaseDeviceBuffers(*m_Device);
        DestroyObjectInstance(m_Cube);
        GetBuiltinResourceRegistry() = BuiltinResourceRegistry();
        if (m_MadeObjectManager)
            DestroyStoredObjectManager();
        DeferredShadingTest::TearDown();
    }
    /// A probe of box `size` centred `depth` before the camera, drawn in the order of `importance`,
    /// without a blend distance.
    void AddProbe(float depth, float size, int16_t importance)
    {
        const Vector3f axis = m_Camera->GetCameraToWorldMatrix().GetAxis(2);
        const Vector3f view = -axis / Magnitude(axis);
        GameObject& gameObject = CreateGameObject("Reflection", {"Transform", "ReflectionProbe"});
        m_Probes.push_back(&gameObject);
        gameObject.GetTransform()->SetPosition(m_Camera->GetPosition() + view * depth);
        auto* probe = static_cast<ReflectionProbe*>(FindComponentOfType(gameObject, *ReflectionProbe::GetClassTypeRecord()));
        ASSERT_NE(probe, nullptr);
        probe->GetSettings().m_BoxSize = Vector3f(size, size, size);
        probe->GetSettings().m_Importance = importance;
        probe->GetSettings().m_BlendDistance = 0.0f;
    }
    ReflectionStencilDevice& Device() { return static_cast<ReflectionStencilDevice&>(*m_Device); }

    Mesh* m_Cube = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    std::vector<GameObject*> m_Probes;
    bool m_MadeObjectManager = false;
    bool m_MadeProbes = false;
};
} // namespace

TEST_F(DeferredReflectionsStencilTest, EachProbeReflectsOverTheDrawnObjectsItsVolumeReachesOnceAndLeavesEveryTagAsItFoundIt)
{
    using enum VolumeCoverage;
    // In drawing order: a probe reaching the near plane only (its back faces), the far plane only
    // (its front faces), neither (the stencil volume's two draws), both (a screen quad); each
    // follows the states the one before it left.
    const struct
    {
        const char* name;
        float depth;
        float size;
        size_t draws;
        std::vector<VolumeCoverage> reaches;
    } probes[] = {
        {"through the near plane", 2.0f, 6.0f, 1, {InFront, Inside}},
        {"through the far plane", 995.0f, 6.0f, 1, {Inside, Behind}},
        {"between the planes", 50.0f, 6.0f, 2, {Inside}},
        {"through both planes", 500.0f, 1200.0f, 1, {Outside, InFront, Inside, Behind}},
    };
    for (size_t i = 0; i < std::size(probes); ++i)
        AddProbe(probes[i].depth, probes[i].size, int16_t(i + 1));
    Material* material = GetDeferredReflectionsMaterial();
    ASSERT_NE(material, nullptr);
    bool alive = true;

    RenderTexture* drawn = RenderDeferredReflections(*m_Camera, *material, nullptr, false, m_Context, alive);

    ASSERT_NE(drawn, nullptr);
    const std::vector<ModelStencilDraw>& draws = Device().draws;
    size_t expectedDraws = 0;
    for (const auto& probe : probes)
        expectedDraws += probe.draws;
    ASSERT_EQ(draws.size(), expectedDraws) << "no default reflection: the scene has none of its own";
    const VolumeCoverage coverages[] = {Outside, InFront, Inside, Behind};
    const uint8_t tags[] = {0, 128, 128 | 64, 128 | 32, 128 | 64 | 32 | 8, 128 | 1};
    // Every way the pixel's surface can lie against each probe, each face of a volume reaching
    // the pixel first.
    for (uint32_t combination = 0; combination < 512u; ++combination)
    {
        const bool backFirst = (combination & 256u) != 0;
        for (const uint8_t tag : tags)
        {
            uint8_t stencil = tag;
            size_t first = 0;
            for (size_t i = 0; i < std::size(probes); ++i)
            {
                const VolumeCoverage coverage = coverages[(combination >> (2 * i)) & 3u];
                SCOPED_TRACE(testing::Message() << probes[i].name << ", tag " << int(tag) << ", coverage " << int(coverage)
                             << (backFirst ? ", back faces first" : ", front faces first"));
                const std::vector<ModelStencilDraw> own(draws.begin() + ptrdiff_t(first), draws.begin() + ptrdiff_t(first + probes[i].draws));
                first += probes[i].draws;
                const ModelPixelResult pixel = ApplyStencilDraws(own, coverage, stencil, backFirst);
                bool reached = false;
                for (const VolumeCoverage where : probes[i].reaches)
                    reached = reached || where == coverage;
                ASSERT_EQ(pixel.lit, (tag & 128) != 0 && reached ? 1 : 0);
                ASSERT_EQ(int(pixel.stencil), int(tag)) << "the tag, without the volume's mark";
                stencil = pixel.stencil;
            }
        }
    }
}

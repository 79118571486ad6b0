// The deferred light pass on the tracing device: which lights draw as quads or volumes, the
// stencil, raster and depth states of each draw by bake type, the stencil volume's mark and
// clear, the light-type keyword each light draws with, and the light matrix that maps a spot
// light's cone onto the disc its pass tests and a directional cookie's tile onto the unit square.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/TestSupport/Tests/StateRecordingGfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Culling/VisibleLightList.h"
#include "Runtime/Rendering/Lighting/PerObject/PerObjectLightingBuiltins.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Materials/DefaultMaterials.h"
#include "Runtime/Rendering/Materials/Tests/MaterialTestSupport.h"
#include "Runtime/Rendering/RenderLoops/Deferred/DeferredLightPass.h"
#include "Runtime/Rendering/RenderLoops/Deferred/LightLayerMap.h"
#include "Runtime/Rendering/RenderLoops/Deferred/LightShape.h"
#include "Runtime/Rendering/RenderLoops/StencilVolumePass.h"
#include "Runtime/Rendering/RenderLoops/Tests/StencilBufferModel.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/Tests/MeshTestFixtures.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

namespace
{
// The trace slot whose calls the directional test counts; it expects exactly one, so a light drawn
// as two quads, or as a mesh alone, fails there.
constexpr int32_t kSlotImmediateBegin = 164;

/// One stencil, raster or depth state as the device was given it.
struct RecordedLightStates
{
    GfxStencilState stencil;
    // No reference the tests expect is negative, so an entry nobody filled in cannot pass for a
    // recorded one.
    int32_t reference = -1;
};

// Notes the states and draws on their way to the base device. A light's shape arrives in one of
// two ways, a mesh through DrawBuffers and a screen quad through the immediate calls, so both are
// hooked to keep m_Draws complete and in draw order.
class LightPassTestDevice : public StateRecordingGfxDevice
{
public:
    LightPassTestDevice() : StateRecordingGfxDevice(kGfxRendererOpenGLCore) {}
    void SetRasterState(const DeviceRasterState* state) override
    {
        // Copies the description the state was made from, not the pointer, so that tests compare
        // plain values after the pass has ended. The state is dereferenced here, so this override
        // must not be given null.
        m_Rasters.push_back(state->sourceState);
        StateRecordingGfxDevice::SetRasterState(state);
    }
    void SetDepthState(const DeviceDepthState* state) override
    {
        m_Depths.push_back(state->sourceState);
        StateRecordingGfxDevice::SetDepthState(state);
    }
    void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) override
    {
        m_Stencils.push_back({state->sourceState, stencilRef});
        StateRecordingGfxDevice::SetStencilState(state, stencilRef);
    }
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* vertexStreams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask) override
    {
        // The states are taken at the moment of the draw, because a light of several draws changes
        // them in between. The flag is false for a mesh here and true for a quad in ImmediateEnd.
        m_Draws.push_back({CurrentStates(), false});
        StateRecordingGfxDevice::DrawBuffers(indexBuffer, vertexStreams, streamCount, ranges, rangeCount, declaration, channelMask);
    }
    void ImmediateEnd() override
    {
        // Recorded at the end of the immediate block, so one quad gives one entry however many
        // vertices it sends.
        m_Draws.push_back({CurrentStates(), true});
        StateRecordingGfxDevice::ImmediateEnd();
    }
    std::vector<GfxRasterState> m_Rasters;
    std::vector<GfxDepthState> m_Depths;
    std::vector<RecordedLightStates> m_Stencils;
    /// Every draw, a light's mesh or its quad, with the states it was drawn with.
    std::vector<ModelStencilDraw> m_Draws;
};

// Runs the light pass on one light at a time with its own shader state, camera and material. The
// mesh IDs start at 0; a test that needs a volume actually drawn must call DrawLightMeshesAsCube
// first, while tests that read only the states can do without.
class DeferredLightPassTest : public MaterialTestBase
{
protected:
    std::unique_ptr<TracingGfxDevice> MakeDevice() override { return std::make_unique<LightPassTestDevice>(); }
    void SetUp() override
    {
        MaterialTestBase::SetUp();
        Shader& shader = LoadShader(kShaderFixtureColor);
        FillGlobalManagerTableTypes();
        m_Mapper = static_cast<ScriptMapper*>(CreateObjectOfType(ScriptMapper::GetClassTypeRecord()));
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerScriptMapper, m_Mapper));
        // The colour fixture stands in under the stencil-write shader's name, so that the volume
        // pass finds a shader by that name without the real one being loaded.
        m_Mapper->GetShaders().Add(shader.GetInstanceID(), core::string("Hidden/Internal-StencilWrite"));
        m_Camera = static_cast<Camera*>(CreateObjectOfType(Camera::GetClassTypeRecord()));
        m_Camera->Reset();
        m_Pass.device = m_Device.get();
        m_Pass.context = &m_Context;
        m_Pass.camera = m_Camera;
        m_Pass.meshes = &m_Meshes;
        m_Pass.material = &MakeMaterial(&shader);
        // As the path runs its passes: the lights' stencil states are their own.
        m_Context.SetApplyPassStencil(false);
    }
    void TearDown() override
    {
        // Only DrawLightMeshesAsCube makes the cube, so most tests have none. Its buffers go back
        // while the device still exists, which the base TearDown, called last, may end.
        if (m_Cube != nullptr)
        {
            m_Cube->ReleaseDeviceBuffers(*m_Device);
            DestroyObjectInstance(m_Cube);
        }
        DestroyObjectInstance(m_Camera);
        // The pointer is fetched first, then the default materials forget it, and only then is it
        // destroyed; in another order they would still hold a destroyed material, or the pointer
        // would be lost.
        Material* material = GetStencilWriteMaterial();
        ForgetDefaultMaterials();
        DestroyObjectInstance(material);
        // The manager's slot is emptied before the mapper is destroyed, so the table is not left
        // with a dangling pointer.
        SetGlobalManagerByIndex(kGlobalManagerScriptMapper, nullptr);
        DestroyObjectInstance(m_Mapper);
        MaterialTestBase::TearDown();
    }
    LightPassTestDevice& Device() { return static_cast<LightPassTestDevice&>(*m_Device); }
    // Builds a light that points at the fixture's single m_Data, whose type it overwrites. A
    // second call therefore changes what an earlier light's data says: use one light before making
    // the next. Bake types are 0 real-time, 1 mixed and 2 baked, and the culling mask takes in all
    // layers until a test narrows it.
    VisibleLight Light(int32_t type, int32_t bakeType, bool nearPlane, bool farPlane)
    {
        m_Data.m_Type = type;
        VisibleLight light;
        light.m_LightData = &m_Data;
        light.m_LightType = type;
        light.m_BakeType = bakeType;
        light.m_CullingMask = ~0u;
        light.m_CrossesNearPlane = nearPlane ? 1 : 0;
        light.m_CrossesFarPlane = farPlane ? 1 : 0;
        return light;
    }
    /// The stencil states of the light's own draws (after the volume pass's, when it has one).
    std::vector<RecordedLightStates> LightDrawStencils(const VisibleLight& light)
    {
        // Only the stencil records start afresh here; the raster and depth records keep growing,
        // which is why tests read the last of those with back().
        Device().m_Stencils.clear();
        RenderDeferredLight(m_Pass, light, m_Layers);
        return Device().m_Stencils;
    }

    /// A cube stands in for every light mesh, so that a light's volume is drawn.
    void DrawLightMeshesAsCube()
    {
        m_Cube = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        MeshTestBase::MakeCube(*m_Cube);
        m_Cube->UpdateDeviceBuffers(*m_Device);
        // All three IDs name the same cube, so whichever mesh the light's type and screen size
        // select, it resolves.
        m_Meshes.icosahedron = m_Meshes.icosphere = m_Meshes.pyramid = m_Cube->GetInstanceID();
    }

    ScriptMapper* m_Mapper = nullptr;
    Camera* m_Camera = nullptr;
    Mesh* m_Cube = nullptr;
    SharedLightData m_Data;
    LightShapeMeshes m_Meshes;
    LightLayerMap m_Layers;
    // A shader state apart from the global one: the keywords the pass switches are read back from
    // here.
    GlobalShaderState m_Context {GlobalShaderState::WorkingCopy {}};
    DeferredLightPassContext m_Pass;
};
} // namespace

// Checks the plan alone, without drawing. A directional light is a quad whatever its flags say,
// and a point light becomes one only when it crosses both planes. The stencil volume is left to
// the real-time light that crosses neither.
TEST_F(DeferredLightPassTest, TheLightsShapeFollowsItsTypeAndThePlanesItCrosses)
{
    const struct
    {
        const char* name;
        int32_t type;
        int32_t bakeType;
        bool nearPlane;
        bool farPlane;
        bool quad;
        bool stencilVolume;
        bool inside;
    } rows[] = {
        {"directional", kLightDirectional, 0, false, false, true, false, false},
        {"directional crossing both", kLightDirectional, 0, true, true, true, false, false},
        {"point crossing both planes", kLightPoint, 0, true, true, true, false, false},
        {"point crossing only the near plane", kLightPoint, 0, true, false, false, false, true},
        {"spot crossing only the far plane", kLightSpot, 0, false, true, false, false, false},
        {"real-time point inside the view", kLightPoint, 0, false, false, false, true, false},
        {"mixed point inside the view", kLightPoint, 1, false, false, false, false, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const DeferredLightPlan plan = PlanDeferredLight(Light(row.type, row.bakeType, row.nearPlane, row.farPlane), m_Layers);
        EXPECT_EQ(plan.quad, row.quad);
        EXPECT_EQ(plan.stencilVolume, row.stencilVolume);
        EXPECT_EQ(plan.insideVolume, row.inside);
        // Crossing the near plane is not enough to count as inside: the point light through both
        // planes is a quad and keeps cull mode 2 and depth function 4. Only the near plane alone
        // gives 1 and 5.
        EXPECT_EQ(DeferredLightRaster(plan).cullMode, row.inside ? 1 : 2);
        EXPECT_FALSE(DeferredLightDepth(plan).depthWrite);
        EXPECT_EQ(DeferredLightDepth(plan).depthFunction, row.inside ? 5 : 4);
    }
}

// The stencil tests split a mixed light's objects over two draws. Read as equality tests, 192
// under mask 192 needs bits 128 and 64 both set, while 128 under mask 224 needs 128 set and 64 and
// 32 clear. Bit 64 decides between them, so no pixel is lit by both.
TEST_F(DeferredLightPassTest, ABakeTypeSetsTheDrawsAndTheirStencilTests)
{
    const struct
    {
        const char* name;
        int32_t bakeType;
        std::vector<std::pair<int, int>> draws; // reference, read mask
    } rows[] = {
        {"real-time: every G-buffer object", 0, {{128, 128}}},
        {"mixed: without baked lighting, then baked inside the shadow distance", 1, {{192, 192}, {128, 224}}},
        {"baked", 2, {{192, 128}}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Crossing the near plane: no volume pass before the draws.
        const std::vector<RecordedLightStates> stencils = LightDrawStencils(Light(kLightPoint, row.bakeType, true, false));
        // The counts must agree before the loop, which uses the index of a recorded state to look
        // up row.draws.
        ASSERT_EQ(stencils.size(), row.draws.size());
        for (size_t i = 0; i < stencils.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(stencils[i].reference, row.draws[i].first);
            EXPECT_EQ(stencils[i].stencil.readMask, row.draws[i].second);
            // The write mask is full, so it is the zero operations checked below that keep the
            // tags as they are. The second draw of a mixed light depends on that: it tests the
            // same tags as the first.
            EXPECT_EQ(stencils[i].stencil.writeMask, 255);
            for (const GfxStencilFaceState* face : {&stencils[i].stencil.front, &stencils[i].stencil.back})
            {
                EXPECT_EQ(face->compareFunction, 3);
                EXPECT_EQ(face->passOperation, 0);
                EXPECT_EQ(face->failOperation, 0);
                EXPECT_EQ(face->depthFailOperation, 0);
            }
        }
        EXPECT_EQ(Device().m_Rasters.back().cullMode, 1) << "inside the volume: its back faces";
        EXPECT_EQ(Device().m_Depths.back().depthFunction, 5);
    }
}

// The volume pass marks the pixels inside the light with bit 16, the light's draw then tests that
// bit and clears it. Without the clearing, the next volume light would find this light's marks.
TEST_F(DeferredLightPassTest, AVolumeLightMarksBitFourAndItsDrawClearsItAgain)
{
    // Gives layer 6 a stencil bit of its own, 8. The light below leaves out just that layer, so
    // both of its states must keep pixels carrying this bit dark.
    BuildLightLayerMap(1u << 6, m_Layers);
    VisibleLight light = Light(kLightSpot, 0, false, false);
    light.m_CullingMask = ~0u & ~(1u << 6);

    const std::vector<RecordedLightStates> stencils = LightDrawStencils(light);

    ASSERT_EQ(stencils.size(), 2u);
    const RecordedLightStates& mark = stencils[0];
    EXPECT_EQ(mark.reference, 8 | 192) << "the layer bits of the unlit layer and the base";
    // The mark may write the volume bit alone, so the object and layer tags in the other bits
    // survive it.
    EXPECT_EQ(mark.stencil.writeMask, kStencilVolumeBit);
    EXPECT_EQ(mark.stencil.front.compareFunction, 6) << "not equal: the unlit layer's pixels stay unmarked";
    // The mark is made where a face of the volume fails the depth test, not where it passes.
    EXPECT_EQ(mark.stencil.front.depthFailOperation, 5);
    const RecordedLightStates& draw = stencils[1];
    // The reference is 144 under a mask of 152. A marked pixel of a lit layer holds 128 + 16 = 144
    // and passes; one of the unlit layer holds 152 and fails on bit 8; an unmarked one holds 128
    // and fails on bit 16.
    EXPECT_EQ(draw.reference, 128 | 16);
    EXPECT_EQ(draw.stencil.readMask, 128 | 8 | 16);
    EXPECT_EQ(draw.stencil.writeMask, 16);
    for (const GfxStencilFaceState* face : {&draw.stencil.front, &draw.stencil.back})
    {
        // The same clearing operation stands on all three outcomes, so a marked pixel that fails
        // the stencil or depth test loses its mark too. The write mask of 16 keeps the clearing
        // off the tags.
        EXPECT_EQ(face->passOperation, 1);
        EXPECT_EQ(face->failOperation, 1);
        EXPECT_EQ(face->depthFailOperation, 1);
    }
    EXPECT_EQ(Device().m_Rasters.back().cullMode, 2);
    EXPECT_EQ(Device().m_Depths.back().depthFunction, 4);
}

TEST_F(DeferredLightPassTest, ADirectionalLightDrawsOneScreenQuad)
{
    // Drops the calls made during set-up, so that the count below covers this light alone.
    m_Device->GetTrace().Clear();
    const std::vector<RecordedLightStates> stencils = LightDrawStencils(Light(kLightDirectional, 0, false, false));
    ASSERT_EQ(stencils.size(), 1u);
    EXPECT_EQ(stencils[0].reference, 128);
    EXPECT_EQ(m_Device->GetTrace().CountCalls(kSlotImmediateBegin), 1);
}

TEST_F(DeferredLightPassTest, EachLightDrawsWithTheKeywordOfItsTypeAndCookieAlone)
{
    const struct
    {
        const char* name;
        int32_t type;
        bool cookie;
        int32_t keyword;
    } rows[] = {
        {"spot", kLightSpot, false, kKeywordSpot},
        {"spot with a cookie", kLightSpot, true, kKeywordSpot},
        {"directional", kLightDirectional, false, kKeywordDirectional},
        {"directional with a cookie", kLightDirectional, true, kKeywordDirectionalCookie},
        {"point", kLightPoint, false, kKeywordPoint},
        {"point with a cookie", kLightPoint, true, kKeywordPointCookie},
    };
    // The keywords to check after each light. Spot stands here once, because a spot light uses the
    // same keyword with and without a cookie.
    const int32_t keywords[] = {kKeywordSpot, kKeywordDirectional, kKeywordDirectionalCookie, kKeywordPoint, kKeywordPointCookie};
    // Each row follows a light of another type: the keyword before it must not stay on.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        m_Data.hasCookie = row.cookie ? 1 : 0;
        // Crossing both planes turns the point and spot lights into quads as well, so no row needs
        // a light mesh.
        RenderDeferredLight(m_Pass, Light(row.type, 0, true, true), m_Layers);
        // Comparing for equality checks both directions: the row's own keyword is on and the other
        // four are off.
        for (const int32_t keyword : keywords)
            EXPECT_EQ(m_Context.GetKeywords().IsEnabled(keyword), keyword == row.keyword) << keyword;
    }
}

TEST_F(DeferredLightPassTest, TheLightMatrixMapsASpotsConeOntoTheUnitDiscAndADirectionalCookieTileOntoTheUnitSquare)
{
    int32_t worldToLight = -1;
    FindBuiltinMatrixParam("quelt_WorldToLight", &worldToLight);
    // Reads the matrix when called, so the result belongs to the light rendered last. It
    // multiplies the point, taken with w = 1, row by row and leaves the division by w to the
    // caller.
    const auto project = [&](const Vector3f& point) {
        const Matrix4x4f& matrix = m_Device->GetBuiltinParamValues().GetMatrixParam(worldToLight);
        Vector4f out;
        for (int row = 0; row < 4; ++row)
            out[row] = matrix.Get(row, 0) * point.x + matrix.Get(row, 1) * point.y + matrix.Get(row, 2) * point.z + matrix.Get(row, 3);
        return out;
    };
    // A 60-degree spot at the origin looking down +z, reaching 10.
    m_Data.worldToLocal = Matrix4x4f::identity;
    m_Data.m_Range = 10.0f;
    // The cotangent of half the spot's angle: 30 degrees gives about 1.732.
    m_Data.spotCotangent = 1.0f / std::tan(30.0f * 3.14159265f / 180.0f);
    RenderDeferredLight(m_Pass, Light(kLightSpot, 0, true, true), m_Layers);
    const Vector4f axis = project(Vector3f(0.0f, 0.0f, 5.0f));
    EXPECT_NEAR(axis.x / axis.w, 0.5f, 1e-6f);
    EXPECT_NEAR(axis.y / axis.w, 0.5f, 1e-6f);
    // At depth 5 the cone's edge lies 5 tan 30° = 2.887 off the axis. Times the cotangent that is
    // 5, over the depth 1, and halved 0.5: the radius of a disc centred on (0.5, 0.5). Taking the
    // distance from the centre leaves the direction in the disc open.
    const Vector4f edge = project(Vector3f(5.0f * std::tan(30.0f * 3.14159265f / 180.0f), 0.0f, 5.0f));
    EXPECT_NEAR(std::hypot(edge.x / edge.w - 0.5f, edge.y / edge.w - 0.5f), 0.5f, 1e-5f) << "the cone's edge on the disc's";
    // Dividing by a negative w would mirror points behind the light back onto the disc, so the
    // sign of w has to tell them apart.
    EXPECT_LT(project(Vector3f(0.0f, 0.0f, -1.0f)).w, 0.0f) << "behind the light: outside";

    // A directional light's cookie of size 8: one tile per 8 units, centred on the light's axis.
    m_Data.m_CookieSize = 8.0f;
    RenderDeferredLight(m_Pass, Light(kLightDirectional, 0, false, false), m_Layers);
    // Half a tile off the axis lands on a corner: 4 / 8 + 0.5 = 1 and -4 / 8 + 0.5 = 0. The
    // coordinates are compared without dividing by w.
    const Vector4f corner = project(Vector3f(4.0f, -4.0f, 3.0f));
    EXPECT_NEAR(corner.x, 1.0f, 1e-6f);
    EXPECT_NEAR(corner.y, 0.0f, 1e-6f);
}

TEST_F(DeferredLightPassTest, EachLightLightsTheObjectsItsBakeTypeAndLayersChooseOnceAndLeavesTheirTagsAsItFoundThem)
{
    // Draws are what this test replays, and a mesh that does not resolve would draw nothing.
    DrawLightMeshesAsCube();
    // Layer 6 has slot 3 (bit 8); every light but one leaves it unlit.
    BuildLightLayerMap(1u << 6, m_Layers);
    using enum VolumeCoverage;
    const struct
    {
        const char* name;
        int32_t type;
        bool nearPlane;
        bool farPlane;
        // Holds the bake type, whether the light skips slot 3, true for a shape that is a screen
        // quad, and for volumes the places where surfaces get lit. Front faces alone also reach
        // surfaces behind the volume, back faces alone those in front of it; only the stencil
        // volume narrows this to the inside.
        LightStencilCase expected;
    } rows[] = {
        {"real-time directional", kLightDirectional, false, false, {0, true, true, {}}},
        {"mixed directional", kLightDirectional, false, false, {1, true, true, {}}},
        {"baked directional", kLightDirectional, false, false, {2, true, true, {}}},
        {"real-time point through both planes", kLightPoint, true, true, {0, true, true, {}}},
        {"small real-time point: inside its volume only", kLightPoint, false, false, {0, true, false, {Inside}}},
        {"small real-time spot of every layer", kLightSpot, false, false, {0, false, false, {Inside}}},
        {"small mixed point: its front faces", kLightPoint, false, false, {1, true, false, {Inside, Behind}}},
        {"real-time spot through the near plane: its back faces", kLightSpot, true, false, {0, true, false, {InFront, Inside}}},
        {"real-time point through the far plane: its front faces", kLightPoint, false, true, {0, true, false, {Inside, Behind}}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        VisibleLight light = Light(row.type, row.expected.bakeType, row.nearPlane, row.farPlane);
        light.m_CullingMask = row.expected.skipsSlot3 ? ~(1u << 6) : ~0u;
        // The draws of the row before must go, or they would be replayed as part of this light.
        Device().m_Draws.clear();
        RenderDeferredLight(m_Pass, light, m_Layers);
        // A light that drew nothing stops here, before its empty list is held against the expected
        // tags.
        ASSERT_FALSE(Device().m_Draws.empty());
        ExpectLightLightsItsTagsOnceAndKeepsThem(Device().m_Draws, row.expected);
    }
}

// One light of the legacy deferred light buffer: its texture-space matrix and cookie and the
// device states of its passes, one snapshot per stencil state the device receives, with the
// shapes a recording drawer is asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Rendering/Culling/VisibleLightList.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/RenderLoops/Deferred/DeferredLightPass.h"
#include "Runtime/Rendering/RenderLoops/Deferred/LegacyDeferredLightBuffer.h"
#include "Runtime/Rendering/RenderLoops/Tests/StencilBufferModel.h"
#include "Runtime/Rendering/RenderLoops/Tests/StencilStateTestFixture.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
/// What the passes asked to draw, with the states and fade vectors the device held at each draw.
class RecordingShapeDrawer : public LegacyLightShapeDrawer
{
public:
    // Looks the two parameters up once, so that DrawShape can read them by index. The device is
    // held by reference and has to outlive the drawer.
    explicit RecordingShapeDrawer(StateRecordingGfxDevice& device) : m_Device(device)
    {
        FindBuiltinVectorParam("quelt_LightmapFade", &m_LightmapFade);
        FindBuiltinVectorParam("_LightShadowData", &m_ShadowData);
    }
    // Draws nothing. It copies the device's states and fade vectors at the moment of the call,
    // because the next pass overwrites them and a look after the last pass would show only that
    // one.
    void DrawShape(const VisibleLight&, const LegacyLightShape& shape, uint32_t) override
    {
        const BuiltinShaderParamValues& values = m_Device.GetBuiltinParamValues();
        m_Draws.push_back({shape.asQuad, values.GetVectorParam(m_LightmapFade), values.GetVectorParam(m_ShadowData),
            m_Device.CurrentStates()});
    }
    struct Draw
    {
        bool quad;
        Vector4f lightmapFade;
        Vector4f shadowData;
        RecordedPassStates states;
    };

    StateRecordingGfxDevice& m_Device;
    int32_t m_LightmapFade = -1;
    int32_t m_ShadowData = -1;
    std::vector<Draw> m_Draws;
};

// All tests share one light of range 4 at (1, 2, 3) without rotation, and give it a type and plane
// crossings through MakeLight.
class LegacyDeferredLightBufferTest : public StencilStateTest
{
protected:
    void SetUp() override
    {
        StencilStateTest::SetUp();
        m_Data = SharedLightData::Create(kMemTest);
        m_Data->m_Range = 4.0f;
        m_Data->localToWorld.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
        // Set by hand as the inverse of localToWorld, so the two have to be changed together. The
        // world point (1, 2, 5) becomes (0, 0, 2) in the light's space.
        m_Data->worldToLocal.SetTranslate(Vector3f(-1.0f, -2.0f, -3.0f));
        m_Light.m_LightData = m_Data;
    }
    void TearDown() override
    {
        m_Data->Release();
        StencilStateTest::TearDown();
    }
    // The type is stored in both the shared data and the visible light, and the two have to agree.
    // Tests that only compute a matrix or a cookie set the shared data alone.
    void MakeLight(int32_t type, int32_t bakeType, bool nearPlane, bool farPlane)
    {
        m_Data->m_Type = type;
        m_Light.m_LightType = type;
        m_Light.m_BakeType = bakeType;
        m_Light.m_CrossesNearPlane = nearPlane ? 1 : 0;
        m_Light.m_CrossesFarPlane = farPlane ? 1 : 0;
    }
    // Runs the light's passes and returns one state per shape drawn, in order. The drawer keeps
    // its earlier draws, so a drawer used for a second light would return both lights' passes; the
    // tests make a new one for each light.
    std::vector<RecordedPassStates> Draw(uint8_t excludedBits, RecordingShapeDrawer& drawer)
    {
        LegacyLightDraw draw;
        draw.light = &m_Light;
        draw.excludedBits = excludedBits;
        // Four different values, so that a component that is swapped or left out shows in the
        // recorded vectors.
        draw.fade[0] = 0.25f;
        draw.fade[1] = 0.5f;
        draw.fade[2] = 2.0f;
        draw.fade[3] = 3.0f;
        draw.shadowStrength = 0.75f;
        DrawLegacyLightPasses(Device(), m_Context, draw, drawer);
        std::vector<RecordedPassStates> passes;
        for (const RecordingShapeDrawer::Draw& drawn : drawer.m_Draws)
            passes.push_back(drawn.states);
        return passes;
    }

    SharedLightData* m_Data = nullptr;
    VisibleLight m_Light;
};

// The operations are given in the order pass, stencil fail, depth fail. Both faces are checked
// because the passes differ in which faces they cull, and the volume test draws both.
void ExpectFaces(const GfxStencilState& stencil, int32_t compare, int32_t pass, int32_t fail, int32_t depthFail)
{
    for (const GfxStencilFaceState* face : {&stencil.front, &stencil.back})
    {
        EXPECT_EQ(face->compareFunction, compare);
        EXPECT_EQ(face->passOperation, pass);
        EXPECT_EQ(face->failOperation, fail);
        EXPECT_EQ(face->depthFailOperation, depthFail);
    }
}

/// The projected texture coordinates of a world point.
float ProjectedW(const Matrix4x4f& m, const Vector3f& p)
{
    // The fourth row alone gives the w that Project divides by. Its sign tells the front of the
    // light from the back, which is lost once the division is done.
    return m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
}

Vector3f Project(const Matrix4x4f& m, const Vector3f& p)
{
    // Multiplies the point, with 1 as its fourth component, by each row and divides by w. The
    // point must not have a w of zero.
    float out[4];
    for (int32_t row = 0; row < 4; ++row)
        out[row] = m.Get(row, 0) * p.x + m.Get(row, 1) * p.y + m.Get(row, 2) * p.z + m.Get(row, 3);
    return Vector3f(out[0] / out[3], out[1] / out[3], out[2] / out[3]);
}
} // namespace

// A mixed light is split in two passes by the tag bits, so that an object gets its light from one
// of them at most and each pass can fade shadows in its own way.
TEST_F(LegacyDeferredLightBufferTest, AMixedLightDrawsFirstOverUnbakedObjectsThenOverBakedOnesWithinTheShadowDistance)
{
    MakeLight(kLightPoint, 1, false, false);
    RecordingShapeDrawer drawer(Device());
    const std::vector<RecordedPassStates> passes = Draw(0, drawer);
    ASSERT_EQ(passes.size(), 2u) << "no volume test for a mixed light";
    // The first pass needs bits 128 and 64 both set, the second needs 128 with 64 and 32 clear. A
    // tag of 192 passes only the first, 128 only the second, and 160 (baked, beyond the shadow
    // distance) neither: 160 & 192 is 128, and 160 & 224 is 160.
    const struct
    {
        int32_t reference;
        uint8_t readMask;
    } rows[] = {{192, 192}, {128, 224}};
    for (size_t i = 0; i < passes.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(passes[i].stencilRef, rows[i].reference);
        EXPECT_EQ(passes[i].stencil.readMask, rows[i].readMask);
        EXPECT_EQ(passes[i].stencil.writeMask, 0xFF);
        ExpectFaces(passes[i].stencil, 3, 0, 0, 0);
        EXPECT_EQ(passes[i].raster.cullMode, 2);
        EXPECT_EQ(passes[i].depth.depthFunction, 4);
        EXPECT_FALSE(passes[i].depth.depthWrite);
    }
    ASSERT_EQ(drawer.m_Draws.size(), 2u);
    // The first pass carries the shadow fade in the shadow data, the second in the lightmap fade.
    EXPECT_EQ(drawer.m_Draws[0].lightmapFade, Vector4f(0.25f, 0.5f, 0.0f, 0.0f));
    // The first two components are the same in both vectors and both passes. The last two, 2 and
    // 3, go to one vector while the other gets zeros, so the shadow fade is not applied twice.
    EXPECT_EQ(drawer.m_Draws[0].shadowData, Vector4f(0.25f, 0.5f, 2.0f, 3.0f));
    EXPECT_EQ(drawer.m_Draws[1].lightmapFade, Vector4f(0.25f, 0.5f, 2.0f, 3.0f));
    EXPECT_EQ(drawer.m_Draws[1].shadowData, Vector4f(0.25f, 0.5f, 0.0f, 0.0f));
}

// Two passes work together through bit 4: the volume test marks the pixels whose surface lies
// inside the light's mesh, then the light pass draws on marked pixels and takes the mark away.
TEST_F(LegacyDeferredLightBufferTest, ASmallRealtimeLightMarksItsVolumeThenLightsAndClearsOnlyTheMarkedPixels)
{
    MakeLight(kLightPoint, 0, false, false);
    RecordingShapeDrawer drawer(Device());
    const uint8_t excluded = 8 | 1;
    const std::vector<RecordedPassStates> passes = Draw(excluded, drawer);
    ASSERT_EQ(passes.size(), 2u);

    const RecordedPassStates& volume = passes[0];
    // 9 | 0xC0 is 201. The excluded layers' bits are part of the volume test's reference, while
    // the light pass below leaves them out of its own.
    EXPECT_EQ(volume.stencilRef, excluded | 0xC0);
    EXPECT_EQ(volume.stencil.writeMask, 16);
    // Bit 4 changes only where the depth test fails. A surface inside the volume lies in front of
    // the back face alone and is flipped once; one in front of the whole volume is flipped twice
    // and ends unmarked; one behind it is not touched.
    ExpectFaces(volume.stencil, 6, 0, 0, 5);
    EXPECT_EQ(volume.blend.renderTarget[0].writeMask, 0) << "the volume writes no colour";
    // No culling: the volume test counts front and back faces, and with either set missing,
    // surfaces in front of the volume would stay marked.
    EXPECT_EQ(volume.raster.cullMode, 0);

    const RecordedPassStates& light = passes[1];
    // The reference is 144 and the read mask 153, so the excluded bits 8 and 1 are read and have
    // to be zero. A marked object tagged 128 | 64 gives 208 & 153 = 144 and is lit; one tagged 128
    // | 8 gives 152 and is not.
    EXPECT_EQ(light.stencilRef, 128 | 16) << "the excluded layers' objects fail the test";
    EXPECT_EQ(light.stencil.readMask, 0x80 | 16 | excluded);
    EXPECT_EQ(light.stencil.writeMask, 16);
    // The same operation on all three outcomes, limited to bit 4 by the write mask, takes the mark
    // away whether or not the pixel was lit. A mark left behind would disturb the next light's
    // volume test.
    ExpectFaces(light.stencil, 3, 1, 1, 1);
    // The volume test switched colour writes off, so without this the light would leave nothing on
    // screen.
    EXPECT_EQ(light.blend.renderTarget[0].writeMask, 15) << "colour writes are back";
    EXPECT_EQ(light.raster.cullMode, 2);
    EXPECT_EQ(light.depth.depthFunction, 4);

    ASSERT_EQ(drawer.m_Draws.size(), 2u);
    EXPECT_FALSE(drawer.m_Draws[0].quad) << "the volume test draws the light's mesh";
    EXPECT_FALSE(drawer.m_Draws[1].quad);
}

// With no excluded layers there are no layer bits to compare: the volume test's comparison changes
// from 6 to 8, and the light pass reads only the tag bit and the mark, 128 | 16 = 144.
TEST_F(LegacyDeferredLightBufferTest, ALightOfEveryLayerVolumeTestsAlwaysAndItsPassReadsBitsSevenAndFourOnly)
{
    MakeLight(kLightSpot, 0, false, false);
    RecordingShapeDrawer drawer(Device());
    const std::vector<RecordedPassStates> passes = Draw(0, drawer);
    ASSERT_EQ(passes.size(), 2u);
    ExpectFaces(passes[0].stencil, 8, 0, 0, 5);
    EXPECT_EQ(passes[0].stencilRef, 0xC0);
    EXPECT_EQ(passes[1].stencil.readMask, 0x80 | 16);
    EXPECT_EQ(passes[1].stencilRef, 0x80 | 16);
    ASSERT_EQ(drawer.m_Draws.size(), 2u);
    EXPECT_FALSE(drawer.m_Draws[1].quad);
}

// The near plane may cut away the front faces, so the light draws its back faces and lights the
// surfaces in front of them. There is no marking pass, so the read mask holds 0x80 without bit 4.
TEST_F(LegacyDeferredLightBufferTest, ALightCrossingOnlyTheNearPlaneCullsFrontFacesAndComparesGreaterWithoutAVolumeTest)
{
    for (int32_t type : {kLightSpot, kLightPoint})
    {
        SCOPED_TRACE(type);
        MakeLight(type, 0, true, false);
        RecordingShapeDrawer drawer(Device());
        const std::vector<RecordedPassStates> passes = Draw(0, drawer);
        ASSERT_EQ(passes.size(), 1u);
        EXPECT_EQ(passes[0].raster.cullMode, 1);
        EXPECT_EQ(passes[0].depth.depthFunction, 5);
        EXPECT_EQ(passes[0].stencil.readMask, 0x80);
        ExpectFaces(passes[0].stencil, 3, 0, 0, 0);
        ASSERT_EQ(drawer.m_Draws.size(), 1u);
        EXPECT_FALSE(drawer.m_Draws[0].quad);
    }
}

// A directional light has no volume to draw, and one that crosses both planes may have its front
// and its back faces cut, so neither set covers all its pixels. A quad does, in a single pass with
// the usual culling and depth comparison.
TEST_F(LegacyDeferredLightBufferTest, DirectionalLightsAndLightsThroughBothPlanesDrawAsQuads)
{
    const struct
    {
        int32_t type;
        bool nearPlane;
        bool farPlane;
    } rows[] = {{kLightDirectional, false, false}, {kLightPoint, true, true}, {kLightSpot, true, true}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.type);
        MakeLight(row.type, 0, row.nearPlane, row.farPlane);
        RecordingShapeDrawer drawer(Device());
        const std::vector<RecordedPassStates> passes = Draw(0, drawer);
        ASSERT_EQ(passes.size(), 1u);
        EXPECT_EQ(passes[0].raster.cullMode, 2);
        EXPECT_EQ(passes[0].depth.depthFunction, 4);
        ASSERT_EQ(drawer.m_Draws.size(), 1u);
        EXPECT_TRUE(drawer.m_Draws[0].quad);
    }
}

TEST_F(LegacyDeferredLightBufferTest, TheWorldToLightMatrixMapsTheConeOntoTheCookieAndTheCookieTileOntoTheUnitSquare)
{
    Matrix4x4f matrix;
    // Spot: the axis projects to the cookie's centre, the cone's edge to its border.
    m_Data->m_Type = kLightSpot;
    // A cotangent of 2 makes the cone's radius half the distance from the light. At distance 2 the
    // radius is 1, which puts the edge point used below at x = 1 + 1.
    m_Data->spotCotangent = 2.0f;
    ASSERT_TRUE(ComputeLegacyWorldToLight(*m_Data, matrix));
    const Vector3f axis = Project(matrix, Vector3f(1.0f, 2.0f, 3.0f + 2.0f));
    EXPECT_NEAR(axis.x, 0.5f, 1e-6f);
    EXPECT_NEAR(axis.y, 0.5f, 1e-6f);
    const Vector3f edge = Project(matrix, Vector3f(1.0f + 1.0f, 2.0f, 3.0f + 2.0f));
    // Either border is accepted here; which side the edge falls on is settled by the comparison
    // with the deferred path's matrix further down.
    EXPECT_NEAR(std::fabs(edge.x - 0.5f), 0.5f, 1e-6f);
    EXPECT_NEAR(edge.y, 0.5f, 1e-6f);
    // What the light passes' shader reads as in front of the light (w above 0), the cookie the way
    // round the deferred shading path's light matrix puts it: both paths share the shader.
    EXPECT_GT(ProjectedW(matrix, Vector3f(1.0f, 2.0f, 3.0f + 2.0f)), 0.0f);
    EXPECT_LT(ProjectedW(matrix, Vector3f(1.0f, 2.0f, 3.0f - 2.0f)), 0.0f);
    const Matrix4x4f shading = DeferredWorldToLight(*m_Data);
    // The first two points lie off the axis in both x and y, so a cookie mirrored either way would
    // show. Only x, y and w are compared; depth may differ between the two matrices.
    for (const Vector3f& point : {Vector3f(2.0f, 2.5f, 5.0f), Vector3f(0.5f, 1.0f, 4.0f), Vector3f(1.2f, 2.0f, 9.0f)})
    {
        const Vector3f legacy = Project(matrix, point), deferred = Project(shading, point);
        EXPECT_NEAR(legacy.x, deferred.x, 1e-5f);
        EXPECT_NEAR(legacy.y, deferred.y, 1e-5f);
        EXPECT_NEAR(ProjectedW(matrix, point), ProjectedW(shading, point), 1e-5f);
    }

    // Directional: a cookie tile of the cookie size per unit of texture space, centred.
    m_Data->m_Type = kLightDirectional;
    m_Data->m_CookieSize = 8.0f;
    ASSERT_TRUE(ComputeLegacyWorldToLight(*m_Data, matrix));
    // The point is (4, -2, 5) in the light's space. Divided by the cookie size and moved by a
    // half, x gives 4 / 8 + 0.5 = 1 and y gives -2 / 8 + 0.5 = 0.25; the distance along the light
    // is flattened to 0.
    const Vector3f tile = matrix.MultiplyPoint3(Vector3f(1.0f + 4.0f, 2.0f - 2.0f, 3.0f + 5.0f));
    EXPECT_FLOAT_EQ(tile.x, 1.0f);
    EXPECT_FLOAT_EQ(tile.y, 0.25f);
    EXPECT_FLOAT_EQ(tile.z, 0.0f);

    // Point: the light's own space, unscaled.
    m_Data->m_Type = kLightPoint;
    ASSERT_TRUE(ComputeLegacyWorldToLight(*m_Data, matrix));
    EXPECT_TRUE(CompareApproximately(matrix, m_Data->worldToLocal, 0.0f));

    // Area: none, and the matrix is left alone.
    m_Data->m_Type = kLightArea;
    // Starts from a known value, so that a write made before the function answers false would be
    // noticed.
    Matrix4x4f untouched = Matrix4x4f::identity;
    EXPECT_FALSE(ComputeLegacyWorldToLight(*m_Data, untouched));
    EXPECT_TRUE(CompareApproximately(untouched, Matrix4x4f::identity, 0.0f));
}

// The cookie is found by instance ID, and the object found must really be a texture; otherwise the
// search goes on to the scene's spot cookie, which this fixture does not have.
TEST_F(LegacyDeferredLightBufferTest, ALightsCookieIsTheTextureItsIDNamesElseTheScenesSpotCookie)
{
    Material& material = MakeMaterial(&LoadShader(kShaderFixtureColor));
    Texture2D* cookie = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    m_Data->m_Cookie = cookie->GetInstanceID();
    EXPECT_EQ(SetLightCookieTexture(*m_Data, material), cookie);

    // An id that names no texture (the material itself) or none at all: the scene's spot cookie,
    // none without render settings.
    for (int32_t id : {material.GetInstanceID(), 0})
    {
        SCOPED_TRACE(id);
        m_Data->m_Cookie = id;
        EXPECT_EQ(SetLightCookieTexture(*m_Data, material), nullptr);
    }
    // The loop ends with ID 0, so the light data no longer names the cookie when it is destroyed.
    DestroyObjectInstance(cookie);
}

// The recorded passes are replayed on a stencil model rather than compared number by number, so
// this holds the rule that the separate state tests serve together: the right objects, lit once,
// tags kept.
TEST_F(LegacyDeferredLightBufferTest, EachLightLightsTheObjectsItsBakeTypeAndLayersChooseOnceAndLeavesTheirTagsAsItFoundThem)
{
    using enum VolumeCoverage;
    const struct
    {
        const char* name;
        int32_t type;
        bool nearPlane;
        bool farPlane;
        // The coverage lists where a surface may lie to be lit. Only the marking pass narrows it
        // to Inside; front faces alone also let through surfaces behind the volume, and back faces
        // alone those in front of it. Quad rows leave the list empty.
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
        MakeLight(row.type, row.expected.bakeType, row.nearPlane, row.farPlane);
        RecordingShapeDrawer drawer(Device());
        // Bit 8 is the tag bit of layer slot 3, so the excluded bits match what the expected case
        // says the light skips.
        Draw(row.expected.skipsSlot3 ? 8 : 0, drawer);
        // The model gets the draws in the order they were made, because a light pass depends on
        // the marks the volume test left before it.
        std::vector<ModelStencilDraw> draws;
        for (const RecordingShapeDrawer::Draw& drawn : drawer.m_Draws)
            draws.push_back({drawn.states, drawn.quad});
        // Stops here if the light drew nothing, so the model is not asked to judge an empty list.
        ASSERT_FALSE(draws.empty());
        ExpectLightLightsItsTagsOnceAndKeepsThem(draws, row.expected);
    }
}

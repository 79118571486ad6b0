/*
 * Checks the values that the forward light setup leaves in the device's built-in block, the pass
 * context and the scissor state. A test describes lights as short rows, the fixture turns them
 * into visible lights with a sorted list, and Compute builds the light set that a setup function
 * then uploads. Results are read back through the tracing device and compared with numbers worked
 * out by hand from range, angle and position. The fixture's objects live through a whole test, so
 * a second setup call also shows what is cleared and what is kept.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/TestSupport/Tests/InstalledTracingGfxDevice.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Culling/VisibleLightList.h"
#include "Runtime/Rendering/Lighting/PerObject/ForwardLightParams.h"
#include "Runtime/Rendering/Lighting/PerObject/ForwardLightSet.h"
#include "Runtime/Rendering/Lighting/PerObjectLights.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/RenderLoops/RenderBatcher.h"

namespace
{
// A row needs only a type and a position; the defaults give range 5, a 60 degree cone and a colour
// whose channels all differ, so swapped channels would show.
struct ForwardParamsTestLight
{
    int32_t type;
    Vector3f position;
    float range = 5.0f;
    float spotAngle = 60.0f;
    ColorRGBAf color = ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f);
};

// The caller takes over the created data. The fixture puts it into its visible light array and
// releases it from there.
SharedLightData* MakeForwardParamsTestLight(const ForwardParamsTestLight& row)
{
    SharedLightData* data = SharedLightData::Create(kMemDefault);
    data->Reset();
    data->m_Type = row.type;
    data->m_Range = row.range;
    data->m_SpotAngle = row.spotAngle;
    data->m_Color = row.color;
    // Turned so that the light looks down -Y: its forward is not an axis the view matrix keeps.
    const Quaternionf rotation = AxisAngleToQuaternion(Vector3f(1, 0, 0), 3.1415927f * 0.5f);
    data->localToWorld.SetTR(row.position, rotation);
    data->worldToLocal.SetTRInverse(row.position, rotation);
    // Called once the type, range, angle, colour and both matrices are set, so that nothing is
    // derived from the reset values.
    data->PrecalcDerivedValues();
    return data;
}

// A device whose built-in block the light values go to, a batcher over no nodes, the loop's pass
// context and a view's visible lights.
class ForwardParamsTestFixture : public ::testing::Test
{
protected:
    // Gives back the light data that AddLights created.
    ~ForwardParamsTestFixture() override { SharedLightDataArray::Release(m_Lights.m_Lights); }

    void AddLights(const std::vector<ForwardParamsTestLight>& rows)
    {
        for (const ForwardParamsTestLight& row : rows)
        {
            VisibleLight visible;
            visible.m_LightData = MakeForwardParamsTestLight(row);
            visible.m_LightType = row.type;
            visible.m_CullingMask = 0xFFFFFFFFu;
            m_Lights.m_Lights.push_back(visible);
            // The list entry holds the light's index and a falling intensity: 10 for the first
            // light, 9 for the second, 8 for the third. The list is thus sorted brightest first
            // without further work.
            m_List.push_back(LightEntry{int32_t(m_List.size()), 10.0f - float(m_List.size())});
        }
    }
    // Builds the set for the fixture's one node from the current m_List, so a test can change the
    // list between calls.
    const ForwardLightSet& Compute(int32_t maxPixelLights, uint8_t flags = 0)
    {
        ForwardLightSetSettings settings;
        settings.maxPixelLights = maxPixelLights;
        settings.flags = flags;
        const ForwardLightSet* set =
            ComputeForwardLightSet(*m_Sets, m_List.data(), int32_t(m_List.size()), m_Lights, m_Node, false, 0.0f, settings);
        // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and
        // cannot stand in a function that returns one.
        EXPECT_NE(set, nullptr);
        return *set;
    }
    // Returns a reference into the live block: a test that compares before and after must copy the
    // value first.
    const Vector4f& Vector(int32_t index) { return m_Device.GetBuiltinParamValues().GetVectorParam(index); }
    const Matrix4x4f& Matrix(int32_t index) { return m_Device.GetBuiltinParamValues().GetMatrixParam(index); }
    const LightShaderRecord& Record(int32_t light) const { return m_Lights.m_Lights[light].m_LightData->shaderRecord; }

    // Members are constructed in this order and destroyed in reverse, so the device exists before
    // the batcher and outlives it.
    InstalledTracingGfxDevice m_Device;
    RenderBatcher m_Batcher{nullptr, false, false, false};
    // Takes the batcher by reference, so it must stay declared after it.
    ForwardLightBindings m_Bindings{m_Batcher};
    GlobalShaderState m_Context{GlobalShaderState::WorkingCopy{}};
    ForwardLightDefaultTextures m_Defaults;
    std::unique_ptr<ForwardLightSetBuffer> m_Sets = std::make_unique<ForwardLightSetBuffer>();
    VisibleLightList m_Lights;
    std::vector<LightEntry> m_List;
    RenderNode m_Node;
};

// Compares each component on its own, so a failure names the one that is off.
void ExpectForwardParamsVector(const Vector4f& actual, const Vector4f& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
}
} // namespace

// Four point lights with room for two pixel lights: light 1 is the last pixel light, and its
// remaining weight is drawn as the first vertex light. The vertex lights are therefore 1, 2 and 3,
// with one slot empty.
TEST_F(ForwardParamsTestFixture, TheFadedPixelLightIsTheFirstVertexLightAtTheComplementaryWeight)
{
    AddLights({{kLightPoint, Vector3f(1, 2, 3)}, {kLightPoint, Vector3f(4, 5, 6)}, {kLightPoint, Vector3f(7, 8, 9), 2.0f},
        {kLightPoint, Vector3f(-1, -2, -3), 4.0f}});
    // Replaces the even steps from AddLights, so that the gaps between intensities give a weight
    // between 0 and 1.
    m_List = {{0, 10.0f}, {1, 9.0f}, {2, 8.5f}, {3, 1.0f}};
    const ForwardLightSet& set = Compute(2);
    SetupVertexAndMainLights(set, m_Bindings, m_Context, m_Defaults);

    // 0.5 is the gap from light 1 to light 2 (9.0 - 8.5), and 1.501 is the gap from light 0 to
    // light 2 (10.0 - 8.5) plus 0.001. The quotient is about 0.333, which leaves 0.667.
    const float weight = 1.0f - 0.5f / 1.501f;
    EXPECT_NEAR(weight, 0.667f, 1e-3f);
    const ColorRGBAf& faded = Record(1).color;
    ExpectForwardParamsVector(Vector(kBuiltinVecLightColor0), Vector4f(faded.r * weight, faded.g * weight, faded.b * weight, faded.a * weight));
    const ColorRGBAf& second = Record(2).color;
    ExpectForwardParamsVector(Vector(kBuiltinVecLightColor0 + 1), Vector4f(second.r, second.g, second.b, second.a));
    // The fourth slot has no light and must be black, so it adds nothing.
    ExpectForwardParamsVector(Vector(kBuiltinVecLightColor0 + 3), Vector4f(0, 0, 0, 0));
    // One vector holds the x of all four lights, the next two their y and z: lights 1, 2 and 3 at
    // x 4, 7 and -1, then 0 for the empty slot.
    ExpectForwardParamsVector(Vector(kBuiltinVec4LightPosX0), Vector4f(4, 7, -1, 0));
    ExpectForwardParamsVector(Vector(kBuiltinVec4LightPosY0), Vector4f(5, 8, -2, 0));
    ExpectForwardParamsVector(Vector(kBuiltinVec4LightPosZ0), Vector4f(6, 9, -3, 0));
    // Each component is 25 divided by the squared range: ranges 5, 2 and 4 give 1, 6.25 and
    // 1.5625. The empty slot holds 1.
    ExpectForwardParamsVector(Vector(kBuiltinVec4LightAtten0), Vector4f(1.0f, 25.0f / 4.0f, 25.0f / 16.0f, 1.0f));
    EXPECT_TRUE(m_Context.GetKeywords().IsEnabled(kKeywordVertexLightOn));
    // There is no directional light, so the main light's position and colour are both zero.
    ExpectForwardParamsVector(Vector(kBuiltinVecWorldSpaceLightPos0), Vector4f(0, 0, 0, 0));
    ExpectForwardParamsVector(Vector(kBuiltinVecMainLightColor0), Vector4f(0, 0, 0, 0));

    // A set without vertex lights clears the keyword and leaves the arrays alone.
    m_List.resize(1);
    const ForwardLightSet& alone = Compute(2);
    SetupVertexAndMainLights(alone, m_Bindings, m_Context, m_Defaults);
    EXPECT_FALSE(m_Context.GetKeywords().IsEnabled(kKeywordVertexLightOn));
    // Still the values of the first setup, which shows that the second did not write the array.
    ExpectForwardParamsVector(Vector(kBuiltinVec4LightPosX0), Vector4f(4, 7, -1, 0));
}

// A directional light has no position, so the built-in holds the direction towards it with w 0.
// Its world position (0, 10, 0) must not appear.
TEST_F(ForwardParamsTestFixture, TheMainLightShinesAlongItsNegatedForwardWithItsWeightedColour)
{
    AddLights({{kLightDirectional, Vector3f(0, 10, 0)}});
    m_Lights.m_Flag = 1;
    // A copy, not a reference: Matrix returns the live value, which would otherwise be compared
    // with itself.
    const Matrix4x4f before = Matrix(kBuiltinMatWorldToLight);
    const ForwardLightSet& set = Compute(4);
    ASSERT_NE(set.mainLight, nullptr);
    SetupVertexAndMainLights(set, m_Bindings, m_Context, m_Defaults);
    // Axis 2 is the light's forward. The test rotation makes it (0, -1, 0), so the expected vector
    // is about (0, 1, 0, 0).
    const Vector3f forward = m_Lights.m_Lights[0].m_LightData->localToWorld.GetAxis(2);
    ExpectForwardParamsVector(Vector(kBuiltinVecWorldSpaceLightPos0), Vector4f(-forward.x, -forward.y, -forward.z, 0));
    const ColorRGBAf& color = Record(0).color;
    ExpectForwardParamsVector(Vector(kBuiltinVecMainLightColor0), Vector4f(color.r, color.g, color.b, color.a));
    EXPECT_TRUE(m_Context.GetKeywords().IsEnabled(kKeywordDirectional));
    EXPECT_EQ(std::memcmp(&Matrix(kBuiltinMatWorldToLight), &before, sizeof(Matrix4x4f)), 0)
        << "a directional light without a cookie keeps the light matrix";
}

// Sets up a point, a spot and an area light in turn on the same context, so each step also checks
// that the keyword of the light before is gone.
TEST_F(ForwardParamsTestFixture, AnAddLightSetsItsPositionMatrixKeywordAndDefaultCookie)
{
    AddLights({{kLightPoint, Vector3f(1, 2, 3), 4.0f}, {kLightSpot, Vector3f(0, 0, 0), 8.0f}, {kLightArea, Vector3f(0, 0, 0)}});
    int32_t textureName = -1;
    InternPropertyName(textureName, "_LightTexture0");
    // Only the point light gets a default texture; 0 leaves the spot light without one, which the
    // second step relies on.
    m_Defaults.pointTexture = 77;
    m_Defaults.spotCookie = 0;
    SetupForwardAddLight(*m_Lights.m_Lights[0].m_LightData, m_Bindings, m_Context, m_Defaults, 0.5f);
    ExpectForwardParamsVector(Vector(kBuiltinVecWorldSpaceLightPos0), Vector4f(1, 2, 3, 1));
    const ColorRGBAf& color = Record(0).color;
    // The weight 0.5 scales alpha as well as the colour channels.
    ExpectForwardParamsVector(Vector(kBuiltinVecMainLightColor0), Vector4f(color.r * 0.5f, color.g * 0.5f, color.b * 0.5f, 0.5f));
    EXPECT_TRUE(m_Context.GetKeywords().IsEnabled(kKeywordPoint));
    // The light's own position lands at the origin of its unit-range space, one range away at 1.
    const Matrix4x4f& worldToLight = Matrix(kBuiltinMatWorldToLight);
    const Vector3f origin = worldToLight.MultiplyPoint3(Vector3f(1, 2, 3));
    EXPECT_NEAR(SqrMagnitude(origin), 0.0f, 1e-10f);
    // (5, 2, 3) lies 4 units from the light along x, exactly its range, so its distance in light
    // space is 1.
    EXPECT_NEAR(Magnitude(worldToLight.MultiplyPoint3(Vector3f(5, 2, 3))), 1.0f, 1e-5f);
    // The entry index is kept and used again after the spot light's setup.
    const uint32_t entry = m_Context.GetGlobalSheet().FindTextureEntry(textureName);
    ASSERT_NE(entry, kNoSheetTextureEntry);
    EXPECT_EQ(m_Context.GetGlobalSheet().GetTextureEntryAt(entry).textureID, 77u);

    // A spot light without cookie and default binds nothing new; its matrix divides by the cone.
    SetupForwardAddLight(*m_Lights.m_Lights[1].m_LightData, m_Bindings, m_Context, m_Defaults, 1.0f);
    EXPECT_TRUE(m_Context.GetKeywords().IsEnabled(kKeywordSpot));
    EXPECT_FALSE(m_Context.GetKeywords().IsEnabled(kKeywordPoint));
    // Still 77 from the point light: with no cookie and no default, the spot light leaves the
    // texture entry alone.
    EXPECT_EQ(m_Context.GetGlobalSheet().GetTextureEntryAt(entry).textureID, 77u);
    // One range down the cone's axis (the light looks down -Y) lands at z 1 with w 2 tan(angle / 2).
    const Matrix4x4f& spot = Matrix(kBuiltinMatWorldToLight);
    // The light sits at the origin with range 8 and looks down -Y, so this point is one range away
    // on the axis.
    const Vector3f onAxis(0, -8, 0);
    // The third and fourth rows are multiplied out by hand, because MultiplyPoint3 returns three
    // components and the test needs w.
    const float z = spot.Get(2, 0) * onAxis.x + spot.Get(2, 1) * onAxis.y + spot.Get(2, 2) * onAxis.z + spot.Get(2, 3);
    const float w = spot.Get(3, 0) * onAxis.x + spot.Get(3, 1) * onAxis.y + spot.Get(3, 2) * onAxis.z + spot.Get(3, 3);
    EXPECT_NEAR(z, 1.0f, 1e-5f);
    // 30 is half of the default 60 degree cone, so w is about 1.155.
    EXPECT_NEAR(w, 2.0f * std::tan(30.0f * 3.1415927f / 180.0f), 1e-5f);

    SetupForwardAddLight(*m_Lights.m_Lights[2].m_LightData, m_Bindings, m_Context, m_Defaults, 1.0f);
    // An empty set also proves that the spot keyword of the previous step was cleared.
    EXPECT_TRUE(m_Context.GetKeywords().IsEmpty()) << "an area light has no light keyword";
}

// One light of each kind goes through the eight-slot arrays. Used slots hold positions and
// directions in view space, while unused ones must be overwritten with neutral values, since the
// block still holds those of an earlier object.
TEST_F(ForwardParamsTestFixture, TheEightLightArraysHoldViewSpaceLightsAndEmptySlotsAddNothing)
{
    AddLights({{kLightPoint, Vector3f(1, 2, 3), 4.0f}, {kLightSpot, Vector3f(0, 1, 0), 2.0f, 60.0f},
        {kLightDirectional, Vector3f(0, 0, 0)}});
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0, 0, -10));
    // Must be in the block before the setup call, which transforms the lights by it. It only moves
    // by -10 along z, so directions stay as they are in world space.
    m_Device.GetBuiltinParamValues().GetWritableMatrixParam(kShaderMatView) = view;
    // What an earlier object left in the slots this one does not use.
    for (int32_t i = 0; i < kForwardEightLightCount; ++i)
        m_Device.GetBuiltinParamValues().GetWritableVectorParam(kBuiltinVecLightColor0 + i) = Vector4f(9, 9, 9, 9);

    // No pixel lights are allowed, so all three lights become vertex lights in list order.
    const ForwardLightSet& set = Compute(0, kForwardLightsVertexLit);
    ASSERT_EQ(set.vertexLightCount, 3);
    SetupVertexLitLights(set, m_Bindings, m_Context);

    // World (1, 2, 3) moved by -10 along z; w is 1 for a light with a position.
    ExpectForwardParamsVector(Vector(kBuiltinVecLightPosition0), Vector4f(1, 2, -7, 1));
    ExpectForwardParamsVector(Vector(kBuiltinVecSpotDirection0), Vector4f(0, 0, 1, 0));
    // A point light has no cone, so the first two components are the neutral -1 and 1. Range 4
    // gives 25 / 16 and the squared range 16.
    ExpectForwardParamsVector(Vector(kBuiltinVecLightAtten0), Vector4f(-1, 1, 25.0f / 16.0f, 16.0f));
    const ColorRGBAf& color = Record(0).color;
    ExpectForwardParamsVector(Vector(kBuiltinVecLightColor0), Vector4f(color.r, color.g, color.b, 1.0f));

    const float cosHalf = std::cos(30.0f * 3.1415927f / 180.0f);
    const float cosQuarter = std::cos(15.0f * 3.1415927f / 180.0f);
    // The cone of 60 degrees fades between its half angle, 30, and its quarter angle, 15: 1 /
    // (0.966 - 0.866) is about 10. Range 2 gives 25 / 4 and 4.
    ExpectForwardParamsVector(Vector(kBuiltinVecLightAtten0 + 1), Vector4f(cosHalf, 1.0f / (cosQuarter - cosHalf), 25.0f / 4.0f, 4.0f));
    // The spot light looks down -Y; the negated direction points up.
    ExpectForwardParamsVector(Vector(kBuiltinVecSpotDirection0 + 1), Vector4f(0, 1, 0, 0));
    // Towards the directional light.
    ExpectForwardParamsVector(Vector(kBuiltinVecLightPosition0 + 2), Vector4f(0, 1, 0, 0));

    // Slots 3 to 7: black, with the position of a light straight along z. The 9s written earlier
    // must be gone from the colours.
    for (int32_t i = 3; i < kForwardEightLightCount; ++i)
    {
        SCOPED_TRACE(i);
        ExpectForwardParamsVector(Vector(kBuiltinVecLightColor0 + i), Vector4f(0, 0, 0, 0));
        ExpectForwardParamsVector(Vector(kBuiltinVecLightPosition0 + i), Vector4f(0, 0, 1, 0));
    }
    // The first component is the number of lights in use.
    ExpectForwardParamsVector(Vector(kBuiltinVecVertexLightParams), Vector4f(3, 0, 1, 0));
    // One spot light among the three is enough for the spot keyword, and the point keyword stays
    // off although a point light is present.
    EXPECT_TRUE(m_Context.GetKeywords().IsEnabled(kKeywordSpot));
    EXPECT_FALSE(m_Context.GetKeywords().IsEnabled(kKeywordPoint));

    // The same keywords are now driven by plain records: a lone point light swaps spot for point,
    // and a lone directional light then clears point.
    const LightShaderRecord point = Record(0);
    SetupShaderLightParams(1, &point, m_Bindings, m_Context);
    EXPECT_TRUE(m_Context.GetKeywords().IsEnabled(kKeywordPoint));
    EXPECT_FALSE(m_Context.GetKeywords().IsEnabled(kKeywordSpot));
    const LightShaderRecord directional = Record(2);
    SetupShaderLightParams(1, &directional, m_Bindings, m_Context);
    EXPECT_FALSE(m_Context.GetKeywords().IsEnabled(kKeywordPoint));
}

// The bindings count uploads over their whole life. An equal second set must leave the count where
// it was, and a changed one must add only the vectors that differ.
TEST_F(ForwardParamsTestFixture, ObjectsWithTheSameLightsUploadEachValueOnce)
{
    AddLights({{kLightPoint, Vector3f(1, 2, 3)}, {kLightPoint, Vector3f(4, 5, 6)}, {kLightPoint, Vector3f(7, 8, 9)}});
    const ForwardLightSet& first = Compute(1);
    SetupVertexAndMainLights(first, m_Bindings, m_Context, m_Defaults);
    const uint32_t firstUploads = m_Bindings.GetUploadCount();
    EXPECT_GT(firstUploads, 0u);
    const ForwardLightSet& second = Compute(1);
    SetupVertexAndMainLights(second, m_Bindings, m_Context, m_Defaults);
    EXPECT_EQ(m_Bindings.GetUploadCount(), firstUploads);

    // One vertex light moves: its position vectors change, nothing else.
    m_Lights.m_Lights[2].m_LightData->shaderRecord.position.x = 70.0f;
    const ForwardLightSet& moved = Compute(1);
    SetupVertexAndMainLights(moved, m_Bindings, m_Context, m_Defaults);
    EXPECT_EQ(m_Bindings.GetUploadCount(), firstUploads + 1);
}

// A light has one normalised rectangle per eye, given as x, y, width and height. The function
// picks one, scales it by the viewport and also sets it on the device.
TEST_F(ForwardParamsTestFixture, TheScissorIsTheActiveEyesRectangleInViewportPixels)
{
    const float rects[2][4] = {{0.25f, 0.5f, 0.5f, 0.25f}, {0.0f, 0.0f, 1.0f, 0.5f}};
    // Scaled by 200 by 100, the first rectangle becomes (50, 50, 100, 25) and the second (0, 0,
    // 200, 50). Adding the origin (10, 20) moves the first to (60, 70).
    const Rectf viewport(10.0f, 20.0f, 200.0f, 100.0f);
    const struct
    {
        bool stereo;
        int32_t eye;
        bool addOrigin;
        RectInt expected;
    } rows[] = {
        {false, 1, false, {50, 50, 100, 25}},
        {false, 1, true, {60, 70, 100, 25}},
        {true, 1, false, {0, 0, 200, 50}},
        {true, 0, true, {60, 70, 100, 25}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(int(row.stereo) * 10 + row.eye);
        m_Device.SetStereoActiveEye(row.eye);
        const RectInt rect = SetupLightScissorRect(rects, row.stereo, viewport, row.addOrigin, m_Device);
        EXPECT_EQ(rect, row.expected);
        EXPECT_EQ(m_Device.GetScissorRect(), row.expected);
        EXPECT_TRUE(m_Device.IsScissorEnabled());
    }
    // The loop left the scissor on, so this call has something to turn off.
    SetupLightScissorEnabled(false, RectInt {}, m_Device);
    EXPECT_FALSE(m_Device.IsScissorEnabled());
    SetupLightScissorEnabled(true, RectInt {1, 2, 3, 4}, m_Device);
    EXPECT_EQ(m_Device.GetScissorRect(), (RectInt {1, 2, 3, 4}));
}

/*
 * Checks how an importance-ordered light list is split for one object into a main light, per-pixel
 * lights, vertex lights and spherical harmonics (SH), and how lights fade at the borders.
 * ForwardSetTestScene turns short rows into visible lights, a list of indices with importances,
 * and a node, which Compute passes to ComputeForwardLightSet. The tests map the set's light
 * pointers back to row numbers and compare them with expected ones. Some edit the scene's lights,
 * list or node first, which must happen before Compute. The last two tests cover the set buffer's
 * memory and the attenuation of one light added to SH.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Rendering/Culling/VisibleLightList.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/PerObject/ForwardLightSet.h"
#include "Runtime/Rendering/Lighting/PerObjectLights.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

namespace
{
// NaN is unequal to everything, itself included, so an exact comparison of a fade with 1.0 also
// fails when a NaN leaks into the result.
constexpr float kForwardSetTestNaN = std::numeric_limits<float>::quiet_NaN();

// Rows are brace-initialised by position, so the field order is part of every table below: {9.5f,
// kLightPoint, 0, 1} is an off-screen point light. A row giving just an importance is an on-screen
// point light of render mode 0 with no probe occlusion index.
struct ForwardSetTestLight
{
    // Goes into the light list unchanged. Nothing here derives it from the render mode, so rows
    // with mode 1 or 2 carry their offset of about +1000 or -1000 themselves.
    float importance;
    int32_t type = kLightPoint;
    int32_t renderMode = 0;
    uint8_t offScreen = 0;
    int32_t probeOcclusionIndex = -1;
};

// A view's visible lights, one per row, in the order given (the list the set is computed from is
// the same order, so a light's list position is its visible index), and one node at the origin.
class ForwardSetTestScene
{
public:
    // With mainLightFlag set, the view already has a main light, expected at visible index 0;
    // every scene that passes true therefore puts a directional light in its first row. Without
    // it, the set has to pick a main light from the list.
    explicit ForwardSetTestScene(const std::vector<ForwardSetTestLight>& lights, bool mainLightFlag = false)
        : m_Buffer(std::make_unique<ForwardLightSetBuffer>())
    {
        m_Lights.m_Flag = mainLightFlag ? 1 : 0;
        for (size_t i = 0; i < lights.size(); ++i)
        {
            const ForwardSetTestLight& row = lights[i];
            SharedLightData* data = SharedLightData::Create(kMemDefault);
            data->Reset();
            data->m_Type = row.type;
            data->m_Range = 10.0f;
            data->m_RenderMode = row.renderMode;
            // Each light gets its own place, at least 2 units along x from the node's centre, so
            // its direction to the node is always defined.
            const Vector3f position(2.0f + float(i), 1.0f, 0.0f);
            data->localToWorld.SetTR(position, Quaternionf());
            data->worldToLocal.SetTRInverse(position, Quaternionf());
            // Runs after the type, range and transforms are filled in, since the derived values
            // are computed from the fields as they stand at this call.
            data->PrecalcDerivedValues();
            VisibleLight visible;
            visible.m_LightData = data;
            // Type, render mode, range and position are held both here and in the shared data, so
            // both copies are filled from the same row to keep them in agreement.
            visible.m_LightType = row.type;
            visible.m_RenderMode = row.renderMode;
            visible.m_OffScreen = row.offScreen;
            visible.m_ProbeOcclusionLightIndex = row.probeOcclusionIndex;
            visible.m_CullingMask = 0xFFFFFFFFu;
            visible.m_Position = position;
            visible.m_Range = 10.0f;
            m_Lights.m_Lights.push_back(visible);
            m_List.push_back(LightEntry{int32_t(i), row.importance});
        }
        m_Node.m_RendererData.m_WorldBounds = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    }
    // Gives back the references obtained from SharedLightData::Create. The unique_ptr member makes
    // the class non-copyable, so two scenes cannot release the same lights.
    ~ForwardSetTestScene() { SharedLightDataArray::Release(m_Lights.m_Lights); }

    // The returned set lives in m_Buffer and points at elements of m_Lights. It is usable only
    // while the scene exists, the buffer has not recycled its memory and the light vector has not
    // reallocated.
    const ForwardLightSet& Compute(const ForwardLightSetSettings& settings, bool excludeOffScreen = false)
    {
        const ForwardLightSet* set = ComputeForwardLightSet(*m_Buffer, m_List.data(), int32_t(m_List.size()), m_Lights,
            m_Node, excludeOffScreen, 0.0f, settings);
        EXPECT_NE(set, nullptr);
        return *set;
    }
    // The visible indices of the set's per-pixel and vertex lights.
    std::vector<int32_t> PixelLights(const ForwardLightSet& set) const { return Indices(set.GetLights(), set.pixelLightCount); }
    std::vector<int32_t> VertexLights(const ForwardLightSet& set) const
    {
        return Indices(set.GetVertexLights(), set.vertexLightCount);
    }

    std::unique_ptr<ForwardLightSetBuffer> m_Buffer;
    VisibleLightList m_Lights;
    std::vector<LightEntry> m_List;
    RenderNode m_Node;

private:
    // The set stores pointers into the scene's light vector, so subtracting the start of that
    // vector gives back the row number. This works only for a set computed by the same scene.
    std::vector<int32_t> Indices(const VisibleLight* const* lights, int32_t count) const
    {
        std::vector<int32_t> indices;
        for (int32_t i = 0; i < count; ++i)
            indices.push_back(int32_t(lights[i] - m_Lights.m_Lights.data()));
        return indices;
    }
};

// Compares exactly, because an SH that nothing was added to must be untouched. A NaN coefficient
// counts as not zero, since NaN != 0 is true.
bool ForwardSetTestSHIsZero(const SphericalHarmonicsL2& sh)
{
    for (float c : sh.m_Coefficients)
        if (c != 0.0f)
            return false;
    return true;
}

ForwardLightSetSettings ForwardSetTestSettings(int32_t maxPixelLights, uint8_t flags = 0)
{
    ForwardLightSetSettings settings;
    settings.maxPixelLights = maxPixelLights;
    settings.flags = flags;
    return settings;
}
} // namespace

// The limit of 2 falls on light 1 (9.0), between 10.0 and 8.5. Its fade is its distance to the
// next light over the distance between both neighbours: (9 - 8.5) / (10 - 8.5 + 0.001) = 0.5 /
// 1.501, about 0.333. It is listed per-pixel and again as the first vertex light, so the part it
// loses in one list can be made up in the other.
TEST(ForwardLightSet, TheLightAtThePixelLimitFadesAndComesBackAsTheFirstVertexLight)
{
    ForwardSetTestScene scene({{10.0f}, {9.0f}, {8.5f}, {1.0f}});
    const ForwardLightSet& set = scene.Compute(ForwardSetTestSettings(2));

    EXPECT_EQ(scene.PixelLights(set), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(scene.VertexLights(set), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_NEAR(set.lastPixelLightFade, 0.5f / 1.501f, 1e-6f);
    EXPECT_NEAR(set.lastPixelLightFade, 0.333f, 1e-3f);
    EXPECT_TRUE(set.FirstVertexLightIsFadedPixelLight());
    EXPECT_EQ(set.lastVertexLightFade, 1.0f) << "the last vertex light has no neighbour after it";
    EXPECT_EQ(set.mainLight, nullptr);
    EXPECT_TRUE(ForwardSetTestSHIsZero(set.sh));
    // Without the probe flag no occlusion applies, so each entry, including the second one for
    // light 1, keeps full visibility.
    for (int32_t i = 0; i < set.GetLightCount(); ++i)
        EXPECT_EQ(set.GetOcclusionFades()[i], 1.0f);
}

TEST(ForwardLightSet, LightsGoPerPixelVertexOrSHByRenderModeTypeAndCount)
{
    struct Row
    {
        const char* what;
        std::vector<ForwardSetTestLight> lights;
        int32_t maxPixelLights;
        std::vector<int32_t> pixel;
        std::vector<int32_t> vertex;
        bool shLit;
    };
    // The vertex list holds at most four lights in these rows. In the fourth row light 0 becomes
    // the main light and light 1 sits at the limit with neighbours 30 and 9, so it fades by 1 /
    // 21.001 and appears in both lists, while directional light 2 goes to the SH. In the fifth row
    // light 1 has no light after it, so it does not fade and is not repeated.
    const Row rows[] = {
        {"a render-mode-1 light is per-pixel beyond the limit",
            {{1010.0f, kLightPoint, 1}, {1009.0f, kLightPoint, 1}, {5.0f}}, 1, {0, 1}, {2}, false},
        {"a render-mode-2 light is never per-pixel, even below the limit",
            {{-990.0f, kLightPoint, 2}}, 4, {}, {0}, false},
        {"a fifth vertex candidate goes to the SH",
            {{10.0f}, {9.0f}, {8.0f}, {7.0f}, {6.0f}, {5.0f}}, 1, {0}, {1, 2, 3, 4}, true},
        {"a directional light beyond the limit goes to the SH",
            {{30.0f, kLightDirectional}, {10.0f}, {9.0f, kLightDirectional}}, 1, {1}, {1}, true},
        {"a directional light is the main light when the view has none",
            {{10.0f, kLightDirectional}, {9.0f}}, 1, {1}, {}, false},
        {"a render-mode-2 directional light is not the main light",
            {{-990.0f, kLightDirectional, 2}}, 1, {}, {}, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        ForwardSetTestScene scene(row.lights);
        const ForwardLightSet& set = scene.Compute(ForwardSetTestSettings(row.maxPixelLights));
        EXPECT_EQ(scene.PixelLights(set), row.pixel);
        EXPECT_EQ(scene.VertexLights(set), row.vertex);
        // Only whether the SH received anything is compared. No probes are supplied here, so a
        // non-zero SH can come only from lights folded into it.
        EXPECT_EQ(!ForwardSetTestSHIsZero(set.sh), row.shLit);
    }
}

// A fade is dropped, leaving weight 1, when the neighbours are too far apart in importance or when
// a NaN is involved. The light at the limit is then not repeated among the vertex lights, which is
// why the vertex counts matter as well as the fades.
TEST(ForwardLightSet, FadesNeedAnImportanceGapBelowTheRenderModeGapAndAreNeverNaN)
{
    struct Row
    {
        const char* what;
        std::vector<float> importances;
        int32_t firstMode;
        int32_t lastMode;
        float pixelFade;
        float vertexFade;
        int32_t vertexCount;
    };
    // The last vertex light has importance 6 between neighbours 7 and 5, which gives 1 / 2.001,
    // about 0.4998.
    const float vertexShare = (6.0f - 5.0f) / (7.0f - 5.0f + 0.001f);
    // With a limit of 2, light 1 is at the pixel limit. In the first row its neighbours are 1010
    // and 9, and the last vertex light's are 7 and -994, so both gaps are 1001. The second row
    // changes the last importance to 5, so only the vertex gap becomes small enough to fade. In
    // the NaN rows the last vertex light is also the last in the list and has nothing to fade
    // against.
    const Row rows[] = {
        {"both gaps of 1001 switch both fades off", {1010, 10, 9, 8, 7, 6, -994}, 1, 2, 1.0f, 1.0f, 4},
        {"a vertex gap of 2 fades the last vertex light", {1010, 10, 9, 8, 7, 6, 5}, 1, 0, 1.0f, vertexShare, 4},
        {"a NaN neighbour gives no fade", {10, 9, kForwardSetTestNaN, 1}, 0, 0, 1.0f, 1.0f, 2},
        {"a NaN importance at the limit gives no fade, and the light is not added again at weight 0",
            {10, kForwardSetTestNaN, 8.5f, 1}, 0, 0, 1.0f, 1.0f, 2},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        std::vector<ForwardSetTestLight> lights;
        for (float importance : row.importances)
            lights.push_back({importance});
        // Only the ends of the list take a special render mode; all lights between them stay in
        // mode 0.
        lights.front().renderMode = row.firstMode;
        lights.back().renderMode = row.lastMode;
        ForwardSetTestScene scene(lights);
        const ForwardLightSet& set = scene.Compute(ForwardSetTestSettings(2));
        EXPECT_EQ(set.lastPixelLightFade, row.pixelFade);
        EXPECT_FLOAT_EQ(set.lastVertexLightFade, row.vertexFade);
        EXPECT_FALSE(set.FirstVertexLightIsFadedPixelLight());
        EXPECT_EQ(set.vertexLightCount, row.vertexCount);
    }
}

TEST(ForwardLightSet, AFadedDirectionalLightAtTheLimitLeavesTheVertexLightsWhole)
{
    // The faded light goes into the SH; the point light after it is no re-added light and keeps
    // its full weight.
    ForwardSetTestScene scene({{10.0f}, {9.0f, kLightDirectional}, {8.5f}});
    const ForwardLightSet& set = scene.Compute(ForwardSetTestSettings(2));
    // The view has no main light, so the directional light at index 1 is taken even though a point
    // light comes before it. It uses no per-pixel slot: both point lights still fit in the limit
    // of 2.
    ASSERT_EQ(set.mainLight, &scene.m_Lights.m_Lights[1]);
    EXPECT_EQ(scene.PixelLights(set), (std::vector<int32_t>{0, 2}));

    // With the view's main light taken, the limit falls on the directional light 3.
    ForwardSetTestScene limited({{30.0f, kLightDirectional}, {10.0f}, {9.5f}, {9.0f, kLightDirectional}, {8.5f}}, true);
    const ForwardLightSet& faded = limited.Compute(ForwardSetTestSettings(3));
    EXPECT_EQ(limited.PixelLights(faded), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_NEAR(faded.lastPixelLightFade, 0.5f / 1.001f, 1e-6f);
    EXPECT_EQ(limited.VertexLights(faded), (std::vector<int32_t>{4}));
    // Light 4 happens to be first in the vertex list but was never per-pixel. Were it reported as
    // the faded light, it would be given the wrong weight.
    EXPECT_FALSE(faded.FirstVertexLightIsFadedPixelLight());
    EXPECT_FALSE(ForwardSetTestSHIsZero(faded.sh)) << "the faded directional light's share";
}

// The last vertex light is weighed against its own neighbours in the list, wherever the lights the
// set leaves out of its lists (the main light, a directional light folded into the SH) are listed:
// a vertex light that no light follows never fades.
TEST(ForwardLightSet, TheLastVertexLightFadesAgainstItsOwnNeighboursInTheList)
{
    struct Row
    {
        const char* what;
        std::vector<ForwardSetTestLight> lights;
        bool viewMainLight;
        int32_t maxPixelLights;
        std::vector<int32_t> pixel;
        std::vector<int32_t> vertex;
        float pixelFade;
        float vertexFade;
    };
    // In the second row light 2 (9.0) is at the limit. Its neighbours are the main light (9.5) and
    // light 3 (8.5), so the fade is 0.5 / 1.001; skipping the main light would give 0.5 / 1.501
    // instead. In the last row the fourth vertex light (4.0) lies between 5.0 and 2.0, so it fades
    // by 2 / 3.001 although the light after it goes to the SH.
    const Row rows[] = {
        {"the view's main light listed first, three vertex lights and none after them",
            {{1.0f, kLightDirectional}, {-999.0f, kLightPoint, 2}, {-999.5f, kLightPoint, 2}, {-999.8f, kLightPoint, 2}}, true, 2,
            {}, {1, 2, 3}, 1.0f, 1.0f},
        // The light at the limit is faded against its neighbours, the main light among them.
        {"a main light between the per-pixel lights", {{10.0f}, {9.5f, kLightDirectional}, {9.0f}, {8.5f}, {1.0f}}, false, 2,
            {0, 2}, {2, 3, 4}, 0.5f / 1.001f, 1.0f},
        {"a main light and a directional light in the SH listed before the vertex lights",
            {{10.0f}, {9.0f, kLightDirectional}, {8.0f, kLightDirectional}, {7.0f}, {6.0f}, {5.0f}}, false, 1, {0}, {3, 4, 5},
            1.0f, 1.0f},
        {"a vertex light followed by one that goes to the SH",
            {{10.0f}, {9.0f, kLightDirectional}, {7.0f}, {6.0f}, {5.0f}, {4.0f}, {2.0f}}, false, 1, {0}, {2, 3, 4, 5}, 1.0f,
            2.0f / 3.001f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        ForwardSetTestScene scene(row.lights, row.viewMainLight);
        const ForwardLightSet& set = scene.Compute(ForwardSetTestSettings(row.maxPixelLights));
        // An assertion rather than an expectation, because the next line dereferences the pointer.
        ASSERT_NE(set.mainLight, nullptr);
        EXPECT_EQ(set.mainLight->m_LightType, kLightDirectional);
        EXPECT_EQ(scene.PixelLights(set), row.pixel);
        EXPECT_EQ(scene.VertexLights(set), row.vertex);
        EXPECT_NEAR(set.lastPixelLightFade, row.pixelFade, 1e-6f);
        EXPECT_NEAR(set.lastVertexLightFade, row.vertexFade, 1e-6f);
    }
}

TEST(ForwardLightSet, TheViewsMainLightIsTakenOnceForItsLayersAndNotWithACookie)
{
    std::vector<ForwardSetTestLight> lights = {{20.0f, kLightDirectional}, {10.0f}, {9.0f}};
    ForwardSetTestScene scene(lights, true);
    const ForwardLightSet& set = scene.Compute(ForwardSetTestSettings(4));
    EXPECT_EQ(set.mainLight, &scene.m_Lights.m_Lights[0]);
    EXPECT_EQ(set.mainLightWeight, 1.0f);
    // Light 0 must not show up here as well, or the object would be lit by it twice.
    EXPECT_EQ(scene.PixelLights(set), (std::vector<int32_t>{1, 2}));

    // A light of other layers is not in the node's list either.
    ForwardSetTestScene otherLayer(lights, true);
    otherLayer.m_Lights.m_Lights[0].m_CullingMask = 1u << 3;
    // The remaining entries keep their visible indices 1 and 2, so from here on list position and
    // visible index differ.
    otherLayer.m_List.erase(otherLayer.m_List.begin());
    const ForwardLightSet& notMain = otherLayer.Compute(ForwardSetTestSettings(4));
    EXPECT_EQ(notMain.mainLight, nullptr);
    EXPECT_EQ(otherLayer.PixelLights(notMain), (std::vector<int32_t>{1, 2}));

    // A main light with a cookie is not taken as such, but it is not lost: it stays in the list
    // and becomes an ordinary per-pixel light.
    ForwardSetTestScene cookie(lights, true);
    cookie.m_Lights.m_Lights[0].m_HasCookie = 1;
    const ForwardLightSet& withCookie = cookie.Compute(ForwardSetTestSettings(4));
    EXPECT_EQ(withCookie.mainLight, nullptr);
    EXPECT_EQ(cookie.PixelLights(withCookie), (std::vector<int32_t>{0, 1, 2}));
}

// Ten lights with a limit of 2 overflow every list, so each flag shows which parts are dropped.
// The non-zero ambient value tells an SH that was left alone from one that lights were added to.
TEST(ForwardLightSet, FlagsDropVertexLightsPixelLightsOrEverythingButTheMainLight)
{
    const std::vector<ForwardSetTestLight> lights = {
        {30.0f, kLightDirectional}, {10.0f}, {9.0f}, {8.0f}, {7.0f, kLightDirectional}, {6.0f}, {5.0f}, {4.0f}, {3.0f}, {2.0f}};
    SphericalHarmonicsL2 ambient;
    ambient.SetZero();
    ambient.m_Coefficients[0] = 0.25f;
    struct Row
    {
        uint8_t flags;
        std::vector<int32_t> pixel;
        std::vector<int32_t> vertex;
    };
    // With no per-pixel lights, the four vertex places go to 1, 2, 3 and 5, because directional
    // light 4 goes to the SH. The vertex-lit row behaves differently: there is no separate main
    // light, directional lights 0 and 4 are vertex lights too, and the list holds eight.
    const Row rows[] = {
        {kForwardLightsPixelOnly, {1, 2}, {}},
        {kForwardLightsNoPixelLights, {}, {1, 2, 3, 5}},
        {kForwardLightsMainLightOnly, {}, {}},
        {kForwardLightsVertexLit, {}, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Row& row : rows)
    {
        // The cast makes the trace print a number; a uint8_t would be streamed as a character.
        SCOPED_TRACE(int(row.flags));
        ForwardSetTestScene scene(lights, true);
        ForwardLightSetSettings settings = ForwardSetTestSettings(2, row.flags);
        LightProbeContext probes;
        probes.m_AmbientProbe = ambient;
        settings.probes = &probes;
        const ForwardLightSet& set = scene.Compute(settings);
        EXPECT_EQ(scene.PixelLights(set), row.pixel);
        EXPECT_EQ(scene.VertexLights(set), row.vertex);
        if (row.flags == kForwardLightsVertexLit)
        {
            EXPECT_EQ(set.mainLight, nullptr);
            EXPECT_TRUE(ForwardSetTestSHIsZero(set.sh));
        }
        else
        {
            EXPECT_EQ(set.mainLight, &scene.m_Lights.m_Lights[0]);
            // Both sides are booleans. Only the row without per-pixel lights folds the leftover
            // lights into the SH and moves the coefficient away from exactly 0.25.
            EXPECT_EQ(set.sh.m_Coefficients[0] == 0.25f, row.flags != kForwardLightsNoPixelLights)
                << "the ambient SH stays as it is unless lights are folded in";
        }
    }
}

TEST(ForwardLightSet, OffScreenLightsAndEntriesNamingNoLightAreLeftOutBeforeTheFades)
{
    ForwardSetTestScene scene({{10.0f}, {9.5f, kLightPoint, 0, 1}, {9.0f}, {8.5f}, {1.0f}});
    // Index 99 is past the five visible lights and -1 is below the range. Both entries must be
    // dropped without being used to index the light array.
    scene.m_List.insert(scene.m_List.begin() + 2, LightEntry{99, 9.2f});
    scene.m_List.push_back(LightEntry{-1, 0.5f});
    const ForwardLightSet& set = scene.Compute(ForwardSetTestSettings(2), true);
    EXPECT_EQ(scene.PixelLights(set), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(scene.VertexLights(set), (std::vector<int32_t>{2, 3, 4}));
    // Once light 1 and the two invalid entries are gone, light 2 (9.0) lies between 10.0 and 8.5.
    // Had the entry of importance 9.2 been kept as a neighbour, the fade would be 0.5 / 0.701.
    EXPECT_NEAR(set.lastPixelLightFade, 0.5f / 1.501f, 1e-6f) << "the neighbours of the kept list";
}

TEST(ForwardLightSet, ProbeModeAddsTheProbeSHAndTakesOcclusionFromTheProbes)
{
    // One probe, which the node is fixed to: its SH and its occlusion of four lights by their
    // probe-occlusion indices.
    SphericalHarmonicsL2 probeSH;
    probeSH.SetZero();
    probeSH.m_Coefficients[0] = 0.125f;
    LightProbeOcclusion occlusion;
    // The order is deliberately unlike that of the lights, so occlusion has to be found by
    // matching the index and not by position. Index 11, used by light 3, is missing from the
    // probe.
    const int32_t indices[4] = {5, 7, 9, 3};
    const float values[4] = {0.25f, kForwardSetTestNaN, 2.0f, 0.75f};
    for (int32_t i = 0; i < 4; ++i)
    {
        occlusion.m_ProbeOcclusionLightIndex[i] = indices[i];
        occlusion.m_Occlusion[i] = values[i];
    }
    LightProbeContext probes;
    probes.m_ProbeCount = 1;
    probes.m_Coefficients = &probeSH;
    probes.m_Occlusion = &occlusion;
    probes.m_AmbientProbe.SetZero();
    probes.m_AmbientProbe.m_Coefficients[0] = 0.5f;

    ForwardSetTestScene scene({{30.0f, kLightDirectional, 0, 0, 5}, {10.0f, kLightPoint, 0, 0, 7}, {9.0f, kLightPoint, 0, 0, 9},
                                  {8.0f, kLightPoint, 0, 0, 11}, {7.0f, kLightPoint, 0, 0, 3}},
        true);
    scene.m_Node.m_RendererData.m_FlagsB = kLightProbeUsageBlendProbes;
    // With a fixed index the probe is chosen by m_LightProbeHint, here 0, the only one there is.
    // The node's position plays no part in the choice.
    scene.m_Node.m_RendererData.m_FlagsA |= kRendererFixedLightProbeIndex;
    scene.m_Node.m_RendererData.m_LightProbeHint = 0;
    ForwardLightSetSettings settings = ForwardSetTestSettings(4, kForwardLightsProbes);
    settings.probes = &probes;
    const ForwardLightSet& set = scene.Compute(settings);
    EXPECT_EQ(set.sh.m_Coefficients[0], 0.125f) << "the ambient SH is not used in probe mode";
    // The main light is not in the set's light list, so its occlusion (index 5, value 0.25)
    // arrives through its own weight.
    EXPECT_EQ(set.mainLightWeight, 0.25f);
    // Guards the four reads of the fade array below. Lights 1 to 4 exactly fill the limit and the
    // last has no successor, so none is repeated.
    ASSERT_EQ(set.GetLightCount(), 4);
    const float* fades = set.GetOcclusionFades();
    EXPECT_EQ(fades[0], 1.0f) << "a NaN occlusion value gives full visibility";
    EXPECT_EQ(fades[1], 1.0f) << "clamped to 1";
    EXPECT_EQ(fades[2], 1.0f) << "an index the probe does not name";
    EXPECT_EQ(fades[3], 0.75f);

    ForwardSetTestScene withoutProbes({{30.0f, kLightDirectional, 0, 0, 5}}, true);
    // The same settings are reused with a node whose probe flags were not set, so the difference
    // comes from the node alone.
    const ForwardLightSet& unlit = withoutProbes.Compute(settings);
    EXPECT_TRUE(ForwardSetTestSHIsZero(unlit.sh)) << "a node that uses no probes gets neither probe SH nor occlusion";
    EXPECT_EQ(unlit.mainLightWeight, 1.0f);
}

TEST(ForwardLightSet, SetsFollowEachOtherInTheBufferAndRecycledPagesAreUsedAgain)
{
    ForwardSetTestScene scene({{10.0f}, {9.0f}, {8.5f}, {1.0f}});
    const ForwardLightSet& first = scene.Compute(ForwardSetTestSettings(2));
    const ForwardLightSet& second = scene.Compute(ForwardSetTestSettings(2));
    // Two per-pixel and three vertex entries make five, as light 1 is listed twice. Each takes a
    // pointer and a float: with 8-byte pointers that is 60 bytes after the header.
    const size_t used = sizeof(ForwardLightSet) + 5 * (sizeof(void*) + sizeof(float));
    // Adding 15 and clearing the low four bits rounds the size up to a multiple of 16, so 60
    // becomes 64. The next set starts right there, which keeps every set aligned.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&second) - reinterpret_cast<const uint8_t*>(&first), ptrdiff_t((used + 15) & ~size_t(15)));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&second) % 16, 0u);

    const uint32_t pages = scene.m_Buffer->GetPageCount();
    for (int32_t frame = 0; frame < 3; ++frame)
    {
        scene.m_Buffer->BeginFrame();
        for (int32_t object = 0; object < 2000; ++object)
            scene.Compute(ForwardSetTestSettings(2));
    }
    // The page count after three full frames is the steady state. A further frame with the same
    // load must be served from recycled pages and leave it unchanged.
    const uint32_t warm = scene.m_Buffer->GetPageCount();
    EXPECT_GT(warm, pages);
    scene.m_Buffer->BeginFrame();
    for (int32_t object = 0; object < 2000; ++object)
        scene.Compute(ForwardSetTestSettings(2));
    EXPECT_EQ(scene.m_Buffer->GetPageCount(), warm);
}

TEST(ForwardLightSet, ALocalLightInTheSHIsAttenuatedToTheObjectsBounds)
{
    SharedLightData* light = SharedLightData::Create(kMemDefault);
    light->Reset();
    light->m_Type = kLightPoint;
    light->m_Range = 5.0f;
    light->localToWorld.SetTR(Vector3f(0, 0, 3), Quaternionf());
    light->PrecalcDerivedValues();

    SphericalHarmonicsL2 near;
    near.SetZero();
    AddLightToSphericalHarmonics(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)), *light, near, 1.0f);
    SphericalHarmonicsL2 expected;
    expected.SetZero();
    // The formula is 1 / (25 / range² * distance² + 1). With range 5 and distance 3 this is 1 / (9
    // + 1) = 0.1.
    const float attenuation = 1.0f / (25.0f / 25.0f * 9.0f + 1.0f);
    const ColorRGBAf& color = light->finalColor;
    expected.AddDirectionalLight(Vector3f(0, 0, 1), ColorRGBAf(color.r * attenuation, color.g * attenuation,
        color.b * attenuation, color.a * attenuation));
    for (int32_t i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        EXPECT_FLOAT_EQ(near.m_Coefficients[i], expected.m_Coefficients[i]) << i;

    // A box larger than the range takes range² / e² of the light at its own extent.
    SphericalHarmonicsL2 large;
    large.SetZero();
    AddLightToSphericalHarmonics(AABB(Vector3f(0, 0, 0), Vector3f(4, 4, 4)), *light, large, 0.5f);
    expected.SetZero();
    // The box's squared extent is 3 * 4² = 48, which replaces the squared distance of 9. The
    // result is 1/49 * 25/48 * 0.5, about 0.0053, where 0.5 is the weight passed in.
    const float largeAttenuation = 1.0f / (25.0f / 25.0f * 48.0f + 1.0f) * (25.0f / 48.0f) * 0.5f;
    expected.AddDirectionalLight(Vector3f(0, 0, 1), ColorRGBAf(color.r * largeAttenuation, color.g * largeAttenuation,
        color.b * largeAttenuation, color.a * largeAttenuation));
    for (int32_t i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        EXPECT_FLOAT_EQ(large.m_Coefficients[i], expected.m_Coefficients[i]) << i;

    // A light at the centre lights from no direction rather than a NaN one.
    light->localToWorld.SetTR(Vector3f(0, 0, 0), Quaternionf());
    SphericalHarmonicsL2 centred;
    centred.SetZero();
    AddLightToSphericalHarmonics(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)), *light, centred, 1.0f);
    for (float c : centred.m_Coefficients)
        EXPECT_FALSE(std::isnan(c));
    // This light belongs to no scene, so the reference from Create has to be given back by hand.
    light->Release();
}

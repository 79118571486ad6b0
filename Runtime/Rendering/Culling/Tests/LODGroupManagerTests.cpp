/*
 * Tests the LOD manager from single records up to the fades that reach render nodes. The first
 * tests call the free functions that build a record, compute a renderer's fade and advance an
 * animated transition. The LODManagerTest cases then drive a private manager through Step, which
 * moves a test clock and evaluates a camera, so results depend on the earlier steps of the same
 * test. The camera tests use the global manager and have to leave it empty. The last test bypasses
 * the manager and hands a hand-made table to the render node build.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/CullingNode.h"
#include "Runtime/Rendering/Culling/CullingParameters.h"
#include "Runtime/Rendering/Culling/LODGroupManager.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Culling/Tests/LODManagerTestClock.h"

namespace
{
// Three levels at heights 0.6, 0.3 and 0.1 of a group of size 6: distances 10, 20 and 60.
LODGroupRecordSource LODManagerSource(std::initializer_list<float> heights, int32_t fadeMode = 0,
    bool animate = false, float width = 0.0f)
{
    // The count takes the full number of heights, even beyond what the arrays hold, while the loop
    // stores only the first kMaximumLODLevels of them.
    LODGroupRecordSource source;
    source.lodCount = static_cast<int32_t>(heights.size());
    int32_t i = 0;
    for (const float height : heights)
    {
        if (i < kMaximumLODLevels)
        {
            source.screenRelativeHeight[i] = height;
            source.fadeTransitionWidth[i] = width;
            source.hasRenderers[i] = true;
        }
        ++i;
    }
    source.fadeMode = fadeMode;
    source.animateCrossFading = animate;
    return source;
}

// A camera on the z axis looking down it with a field of view of 90 degrees: the view factor is 2,
// so the relative distance is twice the distance.
LODParameters LODManagerPerspective(float z)
{
    // Value-initialised, so the camera is perspective until LODManagerOrthographic sets the flag.
    LODParameters parameters{};
    parameters.m_CameraPosition = Vector3f(0.0f, 0.0f, z);
    parameters.m_FieldOfView = 90.0f;
    return parameters;
}

LODParameters LODManagerOrthographic(float z, float size)
{
    LODParameters parameters = LODManagerPerspective(z);
    parameters.m_IsOrthographic = 1;
    parameters.m_OrthographicSize = size;
    return parameters;
}

// Runs a private manager on a controlled clock. The camera records persist between calls, so the
// order of steps within a test matters wherever a group animates.
class LODManagerTest : public testing::Test
{
protected:

    /// Advances the clock by `seconds` and evaluates camera 1 with that delta time.
    LODDataArray Step(const LODParameters& parameters, float seconds, int32_t camera = 1)
    {
        // The clock moves first and by the same amount as the delta time. With 0 seconds a known
        // camera gets its stored result back, while a new camera is still evaluated.
        LODManagerTestClock::Now() += seconds;
        return m_Manager.GetCameraLODData(camera, parameters, seconds);
    }
    uint8_t MaskAt(const LODParameters& parameters, uint32_t group, float seconds = 0.1f)
    {
        return Step(parameters, seconds).m_ActiveLODMasks[group];
    }

    // Declared before the manager, so the manager is constructed and destroyed under the test
    // clock.
    LODManagerTestClock m_Clock{10.0};
    LODGroupManager m_Manager{kMemRenderer};
};

TEST(LODGroupRecord, ThresholdsAndFadeParametersFollowTheFadeModeAnimationAndLastLevel)
{
    // One record to build and what it should hold. Only the first `count` entries of distances and
    // fades are compared.
    struct Row
    {
        const char* name;
        LODGroupRecordSource source;
        bool endsInBillboard;
        float worldSize;
        int32_t count;
        float distances[3];
        uint32_t fades[3];
        float maxDistance;
    };
    // With width 0.5 the band starts halfway towards the previous height, 1.0 for the first level:
    // 0.5 + 0.5 * 0.5 = 0.75. Its length is 2 - 1.333 = 0.667. For the second level the start is
    // 0.375 and the length 4 - 2.667 = 1.333.
    const float bandFirst = 2.0f - 1.0f / 0.75f; // LOD 0 (height 0.5) starts fading at height 0.75
    const float bandSecond = 4.0f - 1.0f / 0.375f;
    // A distance is size / height, so height 0.25 at size 1 gives 4. A fade entry is either the
    // bit pattern of a band length or one of the marker values. A size near zero switches all
    // fading off, and maxDistance is the largest distance, not the last one: 4 for the heights
    // 0.25, 0.5.
    const Row rows[] = {
        {"no fade", LODManagerSource({0.5f, 0.25f}), false, 1.0f, 2, {2.0f, 4.0f}, {0, 0}, 4.0f},
        {"cross-fade widths", LODManagerSource({0.5f, 0.25f}, 1, false, 0.5f), false, 1.0f, 2, {2.0f, 4.0f},
            {std::bit_cast<uint32_t>(bandFirst), std::bit_cast<uint32_t>(bandSecond)}, 4.0f},
        {"animated cross-fade", LODManagerSource({0.5f, 0.25f}, 1, true), false, 1.0f, 2, {2.0f, 4.0f},
            {kLODFadeAnimatedBits, kLODFadeAnimatedFromAboveBits}, 4.0f},
        {"mode 2, three meshes", LODManagerSource({0.5f, 0.25f, 0.125f}, 2, true), false, 1.0f, 3, {2.0f, 4.0f, 8.0f},
            {kLODFadePositionBits, kLODFadePositionBits, kLODFadeAnimatedBits}, 8.0f},
        {"mode 2, billboard last", LODManagerSource({0.5f, 0.25f, 0.125f}, 2, true), true, 1.0f, 3,
            {2.0f, 4.0f, 8.0f}, {kLODFadePositionBits, kLODFadeAnimatedBits, kLODFadeAnimatedFromAboveBits}, 8.0f},
        {"mode 2, billboard only", LODManagerSource({0.5f}, 2, true), true, 1.0f, 1, {2.0f}, {kLODFadeAnimatedBits},
            2.0f},
        {"degenerate size", LODManagerSource({0.5f, 0.25f}, 1, true), false, 1e-7f, 2, {2e-7f, 4e-7f}, {0, 0}, 4e-7f},
        {"heights out of order", LODManagerSource({0.25f, 0.5f}), false, 1.0f, 2, {4.0f, 2.0f}, {0, 0}, 4.0f},
        {"no levels", LODManagerSource({}, 1, true), false, 1.0f, 0, {}, {}, 0.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        LODGroupRecordSource source = row.source;
        source.endsInBillboard = row.endsInBillboard;
        LODGroupData record{};
        // Set before the build to show that rebuilding a record keeps a mask forced earlier.
        record.forcedLODMask = 4;
        BuildLODGroupRecord(record, source, nullptr, Vector3f(1.0f, 2.0f, 3.0f), row.worldSize);
        EXPECT_EQ(record.lodCount, row.count);
        EXPECT_FLOAT_EQ(record.maxDistance, row.maxDistance);
        EXPECT_EQ(record.worldSize, row.worldSize);
        EXPECT_EQ(record.worldReferencePoint.z, 3.0f);
        EXPECT_EQ(record.forcedLODMask, 4) << "the forced mask belongs to the component, not the record";
        for (int32_t i = 0; i < row.count; ++i)
        {
            EXPECT_FLOAT_EQ(record.lodDistance[i], row.distances[i]) << "LOD " << i;
            // Compared as integers, because the entry can be a marker whose exact bits matter and
            // not a number to be approximated.
            EXPECT_EQ(record.lodFade[i], row.fades[i]) << "LOD " << i;
        }
    }
}

TEST(LODGroupRecord, AnEighthFadingLevelWithRenderersWarnsAndMoreThanEightLevelsAreNotRead)
{
    const std::initializer_list<float> eight = {0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f};
    for (const bool animate : {false, true})
    {
        SCOPED_TRACE(animate);
        // Fading out uses the bit after the last level as its culled bit. For an eighth level that
        // would be bit 8, which an 8-bit mask cannot hold, so this fade is dropped with a warning.
        LODGroupRecordSource source = LODManagerSource(eight, 1, animate, 0.5f);
        source.instanceID = 321;
        LODGroupData record{};
        {
            // The inner scope ends this capture before the quiet one begins, so each sees the
            // messages of one build only.
            LogCapture capture;
            BuildLODGroupRecord(record, source, nullptr, Vector3f(0.0f, 0.0f, 0.0f), 1.0f);
            ASSERT_EQ(capture.CountContaining("Cross-fading from LOD7 to Culled is disabled."), 1u);
        }
        EXPECT_FLOAT_EQ(record.maxDistance, 1.0f / 0.2f);
        // An animated eighth level can still fade in from the seventh, so it keeps the marker for
        // that. With a plain width nothing remains and the entry is 0.
        EXPECT_EQ(record.lodFade[7], animate ? kLODFadeAnimatedFromAboveBits : 0u);

        // Without renderers on the eighth level there is nothing to warn about.
        source.hasRenderers[7] = false;
        LogCapture quiet;
        BuildLODGroupRecord(record, source, nullptr, Vector3f(0.0f, 0.0f, 0.0f), 1.0f);
        EXPECT_TRUE(quiet.Empty());
    }

    // A count past the eight levels the record holds (a stored group that was never corrected)
    // builds eight.
    LODGroupRecordSource source = LODManagerSource(eight);
    // The arrays hold eight entries, so the count has to be limited before it is used to index
    // them.
    source.lodCount = 12;
    LODGroupData record{};
    BuildLODGroupRecord(record, source, nullptr, Vector3f(0.0f, 0.0f, 0.0f), 1.0f);
    EXPECT_EQ(record.lodCount, kMaximumLODLevels);
    // A negative count is treated as no levels, which also leaves maxDistance at 0.
    source.lodCount = -3;
    BuildLODGroupRecord(record, source, nullptr, Vector3f(0.0f, 0.0f, 0.0f), 1.0f);
    EXPECT_EQ(record.lodCount, 0);
    EXPECT_EQ(record.maxDistance, 0.0f);
}

TEST(LODFade, ARendererFadesByTheActiveLevelsItBelongsTo)
{
    // `renderer` holds the levels the renderer belongs to, `active` the levels its group shows
    // now, and `fade` the group's fade value.
    struct Row
    {
        uint8_t renderer;
        uint8_t active;
        float fade;
        float expected;
    };
    // With two active levels the fade is the weight of the more detailed one and the other gets
    // the rest, 1 - 0.3 = 0.7. The result is kept clear of 0, 0.5 and 1, as 0.5 becoming 0.499 and
    // 0.5004 becoming 0.501 show. A negative result marks a position fade, so the two kinds cannot
    // be confused.
    const Row rows[] = {
        {0b01, 0b01, 0.3f, -0.3f},   // one level: the position fade, negated
        {0b01, 0b01, -0.2f, 0.0f},   // never positive
        {0b01, 0b111, 0.3f, 0.0f},   // more than two levels
        {0b11, 0b11, 0.3f, 0.0f},    // in both levels: no fade
        {0b01, 0b00, 0.3f, 0.0f},    // nothing active
        {0b01, 0b11, 0.3f, 0.3f},    // the more detailed level keeps the weight
        {0b10, 0b11, 0.3f, 0.7f},    // the less detailed one its complement
        {0b01, 0b11, 0.0005f, 0.001f},
        {0b01, 0b11, 0.5f, 0.499f},
        {0b01, 0b11, 0.5004f, 0.501f},
        {0b01, 0b11, 1.0f, 0.999f},
        {0b0100, 0b1100, 0.25f, 0.25f}, // the last level against the culled bit
    };
    for (const Row& row : rows)
    {
        // The masks are cast to int because a uint8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message() << int(row.renderer) << " " << int(row.active) << " " << row.fade);
        EXPECT_FLOAT_EQ(CalculateLODFade(row.renderer, row.active, row.fade), row.expected);
    }
}

TEST(LODFade, AnAnimatedStepEntersContinuesOrDeclinesATransition)
{
    // `bit` is the level chosen by distance; `mask` and `fade` are the state before the call. The
    // expected values are the state after it, which stays untouched when the result is false.
    struct Row
    {
        const char* name;
        uint32_t parameter;
        uint8_t bit;
        uint8_t mask;
        float fade;
        float step;
        bool result;
        uint8_t expectedMask;
        float expectedFade;
    };
    // Entering sets the starting value without spending the step: 1 when moving to less detail, 0
    // when moving to more. Later calls subtract or add it, 0.5 - 0.25 = 0.25 or 0.5 + 0.25 = 0.75.
    // On reaching the end the mask shrinks to the chosen level and the fade returns to 0.
    const Row rows[] = {
        {"no time passed", kLODFadeAnimatedFromAboveBits, 0b10, 0b01, 0.0f, 0.0f, false, 0b01, 0.0f},
        {"entered from above", kLODFadeAnimatedFromAboveBits, 0b10, 0b01, 0.0f, 0.25f, true, 0b11, 1.0f},
        {"falling", kLODFadeAnimatedFromAboveBits, 0b10, 0b11, 0.5f, 0.25f, true, 0b11, 0.25f},
        {"fall done", kLODFadeAnimatedFromAboveBits, 0b10, 0b11, 0.25f, 0.25f, true, 0b10, 0.0f},
        {"not from above without bit 1", kLODFadeAnimatedBits, 0b10, 0b01, 0.0f, 0.25f, false, 0b01, 0.0f},
        {"entered from below", kLODFadeAnimatedBits, 0b01, 0b10, 0.7f, 0.25f, true, 0b11, 0.0f},
        {"rising", kLODFadeAnimatedBits, 0b01, 0b11, 0.5f, 0.25f, true, 0b11, 0.75f},
        {"rise done", kLODFadeAnimatedBits, 0b01, 0b11, 0.75f, 0.25f, true, 0b01, 0.0f},
        {"a jump of two levels", kLODFadeAnimatedFromAboveBits, 0b100, 0b001, 0.0f, 0.25f, false, 0b001, 0.0f},
        {"nothing above the eighth level", kLODFadeAnimatedBits, 0x80, 0x00, 0.0f, 0.25f, false, 0x00, 0.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Copies, because the call updates both in place and the rows are const.
        uint8_t mask = row.mask;
        float fade = row.fade;
        EXPECT_EQ(AnimateCrossFade(row.parameter, row.bit, mask, fade, row.step), row.result);
        EXPECT_EQ(mask, row.expectedMask);
        EXPECT_FLOAT_EQ(fade, row.expectedFade);
    }
}

TEST_F(LODManagerTest, ANewManagerHasTheDummyGroupAndItsDefaults)
{
    // Index 0 is a dummy group, so an empty manager counts one and group index 0 can mean "no
    // group".
    EXPECT_EQ(m_Manager.GetGroupCount(), 1u);
    EXPECT_EQ(m_Manager.GetLODBias(), 1.0f);
    EXPECT_EQ(m_Manager.GetMaximumLODLevel(), 0);
    EXPECT_EQ(m_Manager.GetCrossFadeAnimationDuration(), 0.5f);
    EXPECT_GT(m_Manager.GetLODDataIndex(), 0) << "index 0 belongs to the global manager";
    ASSERT_NE(GetLODGroupManager(), nullptr);
    EXPECT_EQ(GetLODGroupManager()->GetLODDataIndex(), 0);

    // The duration refuses what it cannot divide by; a bias that would cull everything is replaced.
    EXPECT_FALSE(m_Manager.SetCrossFadeAnimationDuration(0.0f));
    EXPECT_FALSE(m_Manager.SetCrossFadeAnimationDuration(-1.0f));
    EXPECT_TRUE(m_Manager.SetCrossFadeAnimationDuration(0.25f));
    EXPECT_EQ(m_Manager.GetCrossFadeAnimationDuration(), 0.25f);
    // NaN belongs in the list because it compares false with everything, so a plain "bias <= 0"
    // test would let it through.
    for (const float bias : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        SCOPED_TRACE(bias);
        // A new capture for each value, so the count of one shows that each bad bias is reported
        // once.
        LogCapture capture;
        m_Manager.SetLODBias(bias);
        EXPECT_GT(m_Manager.GetLODBias(), 0.0f);
        EXPECT_EQ(capture.CountContaining("LOD bias"), 1u);
    }
}

// A manager besides the global one (a terrain's trees') is found at its data index by every
// camera's collection, unless the camera skips terrain; once destroyed its slot is empty.
TEST_F(LODManagerTest, TheCollectionPutsEveryManagerAtItsDataIndexUnlessTerrainIsSkipped)
{
    dynamic_array<LODGroupManager*> managers(kMemTempAlloc);
    CollectLODGroupManagers(LODCameraContext{0, false}, managers, false);
    const size_t index = size_t(m_Manager.GetLODDataIndex());
    // Asserted before the array is indexed, since its length depends on the data indices in use.
    ASSERT_GT(managers.size(), index);
    EXPECT_EQ(managers[0], GetLODGroupManager());
    EXPECT_EQ(managers[index], &m_Manager);
    // The array is reused from the previous call, so this also shows that the skipped manager's
    // slot is cleared and does not keep its old pointer.
    CollectLODGroupManagers(LODCameraContext{0, true}, managers, true);
    EXPECT_EQ(managers[index], nullptr);
    EXPECT_EQ(managers[0], GetLODGroupManager());
    {
        // The inner scope destroys this manager before the next collection, which must not find it
        // any more.
        LODGroupManager other(kMemTempAlloc);
        CollectLODGroupManagers(LODCameraContext{0, false}, managers, false);
        ASSERT_GT(managers.size(), size_t(other.GetLODDataIndex()));
        EXPECT_EQ(managers[size_t(other.GetLODDataIndex())], &other);
    }
    CollectLODGroupManagers(LODCameraContext{0, false}, managers, false);
    // Starts at 1 because slot 0 belongs to the global manager. The check does not depend on
    // whether the array keeps its length after the other manager is gone.
    for (size_t i = 1; i < managers.size(); ++i)
        EXPECT_TRUE(managers[i] == nullptr || managers[i] == &m_Manager) << i;
}

TEST_F(LODManagerTest, EveryCameraRecordKeepsOneMaskAndFadePerGroup)
{
    const uint32_t first = m_Manager.AddLODGroupRecord(LODManagerSource({0.6f, 0.3f, 0.1f}), Vector3f(0, 0, 0), 6.0f);
    EXPECT_EQ(first, 1u);
    Step(LODManagerPerspective(-2.0f), 0.1f, 1);
    // No time passes, yet a second camera ID must still get a record of its own.
    Step(LODManagerPerspective(-2.0f), 0.0f, 2);
    ASSERT_EQ(m_Manager.GetCameraRecordCount(), 2u);

    // A later group joins every record with a zero mask.
    const uint32_t second = m_Manager.AddLODGroupRecord(LODManagerSource({0.5f}), Vector3f(0, 0, 0), 1.0f);
    EXPECT_EQ(second, 2u);
    // The clock has not moved, so the stored result is returned. Group 1 keeps LOD 0 from its
    // evaluation at relative distance 4, and the group added since has only its zero entry.
    const LODDataArray later = m_Manager.GetCameraLODData(1, LODManagerPerspective(-2.0f), 0.0f);
    ASSERT_EQ(later.m_GroupCount, 3u);
    EXPECT_EQ(later.m_ActiveLODMasks[1], 0b001);
    EXPECT_EQ(later.m_ActiveLODMasks[2], 0) << "evaluated within the same millisecond";
    EXPECT_EQ(later.m_LODFades[0], 0.0f);

    // Reserving makes room but adds no groups.
    m_Manager.Reserve(64);
    EXPECT_EQ(m_Manager.GetGroupCount(), 3u);

    // A released camera's record goes; the other stays.
    m_Manager.RemoveCameraLODData(1);
    EXPECT_EQ(m_Manager.GetCameraRecordCount(), 1u);
    // Releasing a camera that has no record changes nothing.
    m_Manager.RemoveCameraLODData(77);
    EXPECT_EQ(m_Manager.GetCameraRecordCount(), 1u);

    // Clearing removes the groups but leaves the dummy, so a table still has one entry.
    m_Manager.Clear();
    EXPECT_EQ(m_Manager.GetGroupCount(), 1u);
    EXPECT_EQ(m_Manager.GetCameraLODData(2, LODManagerPerspective(0.0f), 0.0f).m_GroupCount, 1u);
}

TEST_F(LODManagerTest, RemovingAGroupMovesTheLastRecordAndItsCameraEntriesIntoItsPlace)
{
    // Three groups at rising distances: LOD 0, LOD 1 and LOD 2 for a camera at the origin.
    const LODGroupRecordSource source = LODManagerSource({0.6f, 0.3f, 0.1f});
    // Twice the distance is 4, 14 and 40 against the thresholds 10, 20 and 60, which selects
    // levels 0, 1 and 2.
    m_Manager.AddLODGroupRecord(source, Vector3f(0, 0, 2), 6.0f);
    m_Manager.AddLODGroupRecord(source, Vector3f(0, 0, 7), 6.0f);
    const uint32_t last = m_Manager.AddLODGroupRecord(source, Vector3f(0, 0, 20), 6.0f);
    // The forced level equals the one chosen by distance, so the masks are unaffected; the value
    // merely marks the record so that its move can be recognised.
    m_Manager.SetForcedLODMask(last, 0b100);
    Step(LODManagerPerspective(0.0f), 0.1f, 1);
    Step(LODManagerPerspective(0.0f), 0.0f, 2);

    m_Manager.RemoveLODGroupRecord(1);
    ASSERT_EQ(m_Manager.GetGroupCount(), 3u);
    EXPECT_EQ(m_Manager.GetGroup(1).worldReferencePoint.z, 20.0f);
    EXPECT_EQ(m_Manager.GetGroup(1).forcedLODMask, 0b100) << "the whole record moves";
    for (const int32_t camera : {1, 2})
    {
        SCOPED_TRACE(camera);
        // The clock stands still, so these are stored masks and not newly computed ones. They are
        // right only if the removal moved the entries of both camera records along with the group.
        const LODDataArray data = m_Manager.GetCameraLODData(camera, LODManagerPerspective(0.0f), 0.0f);
        ASSERT_EQ(data.m_GroupCount, 3u);
        EXPECT_EQ(data.m_ActiveLODMasks[1], 0b100);
        EXPECT_EQ(data.m_ActiveLODMasks[2], 0b010);
    }

    // The last group itself, and indices that name no group.
    m_Manager.RemoveLODGroupRecord(2);
    // Index 0 is the dummy group and 5 lies past the end. Both calls must leave the count at 2,
    // the dummy and the group moved earlier.
    m_Manager.RemoveLODGroupRecord(0);
    m_Manager.RemoveLODGroupRecord(5);
    ASSERT_EQ(m_Manager.GetGroupCount(), 2u);
    EXPECT_EQ(m_Manager.GetGroup(1).worldReferencePoint.z, 20.0f);
    EXPECT_EQ(m_Manager.GetCameraLODData(1, LODManagerPerspective(0.0f), 0.0f).m_GroupCount, 2u);
}

TEST_F(LODManagerTest, AnOrthographicCameraSelectsOneLevelWhereverTheGroupStands)
{
    // Distances 2, 4 and 8; the relative distance is 2 x size / bias for every group.
    const LODGroupRecordSource source = LODManagerSource({0.5f, 0.25f, 0.125f});
    // One group stands at 1 unit and the other at 900, so any influence of distance would give
    // them different masks.
    const uint32_t near = m_Manager.AddLODGroupRecord(source, Vector3f(0, 0, 1), 1.0f);
    const uint32_t far = m_Manager.AddLODGroupRecord(source, Vector3f(0, 0, 900), 1.0f);
    struct Row
    {
        float size;
        float bias;
        uint8_t mask;
    };
    // A level ends where the relative distance reaches its threshold. Size 2 gives 2 * 2 = 4,
    // which is the end of LOD 1 and therefore already LOD 2; with a bias of 2 it gives 2, the
    // start of LOD 1. Size 4 at bias 1 gives 8 and culls both groups.
    const Row rows[] = {{0.5f, 1.0f, 0b001}, {1.5f, 1.0f, 0b010}, {2.0f, 1.0f, 0b100}, {2.0f, 2.0f, 0b010},
        {4.0f, 1.0f, 0}, {4.0f, 2.0f, 0b100}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.size << " / " << row.bias);
        m_Manager.SetLODBias(row.bias);
        const LODDataArray data = Step(LODManagerOrthographic(0.0f, row.size), 0.1f);
        EXPECT_EQ(data.m_ActiveLODMasks[near], row.mask);
        EXPECT_EQ(data.m_ActiveLODMasks[far], row.mask);
    }
}

TEST_F(LODManagerTest, ABiasOfTwoDoublesTheReachOfEveryLevel)
{
    // Distances 10, 20, 60: with the view factor 2 the levels end at 5, 10 and 30 units.
    const uint32_t group = m_Manager.AddLODGroupRecord(LODManagerSource({0.6f, 0.3f, 0.1f}), Vector3f(0, 0, 0), 6.0f);
    // Ends in world units, half the record's distances because of the view factor.
    const float ends[] = {5.0f, 10.0f, 30.0f};
    for (const float bias : {1.0f, 2.0f})
    {
        m_Manager.SetLODBias(bias);
        for (int level = 0; level < 3; ++level)
        {
            SCOPED_TRACE(testing::Message() << "bias " << bias << " level " << level);
            // Probes 0.01 units to either side of each end. With bias 2, LOD 0 is expected at 9.99
            // and LOD 1 at 10.01; beyond the last end the mask is 0.
            EXPECT_EQ(MaskAt(LODManagerPerspective(-(ends[level] * bias - 0.01f)), group), 1 << level);
            EXPECT_EQ(MaskAt(LODManagerPerspective(-(ends[level] * bias + 0.01f)), group), level < 2 ? 2 << level : 0);
        }
    }
}

TEST_F(LODManagerTest, TheMaximumLevelStartsTheSearchAndIsComparedUnsigned)
{
    const uint32_t three = m_Manager.AddLODGroupRecord(LODManagerSource({0.6f, 0.3f, 0.1f}), Vector3f(0, 0, 0), 6.0f);
    const uint32_t two = m_Manager.AddLODGroupRecord(LODManagerSource({0.6f, 0.3f}), Vector3f(0, 0, 0), 6.0f);
    const uint32_t animated =
        m_Manager.AddLODGroupRecord(LODManagerSource({0.6f, 0.3f, 0.1f}, 1, true), Vector3f(0, 0, 0), 6.0f);
    struct Row
    {
        // The level limit to set, followed by the expected mask of each group.
        int32_t maximum;
        uint8_t three;
        uint8_t two;
        uint8_t animated;
    };
    // Past its levels an animated group fades its last level out, then shows only the culled bit:
    // nothing of it is drawn.
    const Row rows[] = {{0, 0b001, 0b01, 0b001}, {2, 0b100, 0, 0b100}, {-1, 0, 0, 0b1100}, {9, 0, 0, 0b1000}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.maximum);
        m_Manager.SetMaximumLODLevel(row.maximum);
        // At 1 unit the distance alone would choose LOD 0, so only the limit can raise the level.
        // One second is twice the fade duration, which finishes a running transition in a single
        // step.
        const LODDataArray data = Step(LODManagerPerspective(-1.0f), 1.0f);
        EXPECT_EQ(data.m_ActiveLODMasks[three], row.three);
        EXPECT_EQ(data.m_ActiveLODMasks[two], row.two);
        EXPECT_EQ(data.m_ActiveLODMasks[animated], row.animated);
    }
}

TEST_F(LODManagerTest, PastTheLastLevelAGroupIsCulledOrFadesOutOverTheDuration)
{
    const uint32_t plain = m_Manager.AddLODGroupRecord(LODManagerSource({0.6f, 0.3f, 0.1f}), Vector3f(0, 0, 0), 6.0f);
    const uint32_t animated =
        m_Manager.AddLODGroupRecord(LODManagerSource({0.6f, 0.3f, 0.1f}, 1, true), Vector3f(0, 0, 0), 6.0f);
    LODDataArray data = Step(LODManagerPerspective(-20.0f), 0.1f);
    EXPECT_EQ(data.m_ActiveLODMasks[plain], 0b100);
    EXPECT_EQ(data.m_ActiveLODMasks[animated], 0b100);

    // Out past 30 units: the plain group is gone, the animated one holds its last level and the
    // culled bit while its fade runs down by delta / duration per evaluation, 0.5 s in all.
    const float expected[] = {1.0f, 0.75f, 0.5f, 0.25f};
    for (const float fade : expected)
    {
        SCOPED_TRACE(fade);
        data = Step(LODManagerPerspective(-40.0f), 0.125f);
        EXPECT_EQ(data.m_ActiveLODMasks[plain], 0);
        EXPECT_EQ(data.m_LODFades[plain], 0.0f);
        EXPECT_EQ(data.m_ActiveLODMasks[animated], 0b1100);
        // Quarters are exact in binary floating point, so the bits can be compared without a
        // tolerance.
        EXPECT_EQ(std::bit_cast<uint32_t>(data.m_LODFades[animated]), std::bit_cast<uint32_t>(fade));
    }
    data = Step(LODManagerPerspective(-40.0f), 0.125f);
    EXPECT_EQ(data.m_ActiveLODMasks[animated], 0b1000);
    EXPECT_EQ(data.m_LODFades[animated], 0.0f);

    // A width on the last level fades it towards the culled bit inside the band before the end.
    const uint32_t banded =
        m_Manager.AddLODGroupRecord(LODManagerSource({0.6f, 0.3f, 0.1f}, 1, false, 0.5f), Vector3f(0, 0, 0), 6.0f);
    const LODGroupData& record = m_Manager.GetGroup(banded);
    // The record stores the band length as raw bits. Height 0.1 with half the way to 0.3 starts
    // the fade at 0.2, a distance of 6 / 0.2 = 30, so the band is 60 - 30 = 30 long.
    const float band = std::bit_cast<float>(record.lodFade[2]);
    ASSERT_GT(band, 0.0f);
    // Half a band before the end is relative distance 45, or 22.5 units after dividing by the view
    // factor. The fade is the part of the band still ahead, 15 / 30 = 0.5.
    data = Step(LODManagerPerspective(-(record.maxDistance - band * 0.5f) / 2.0f), 0.1f);
    EXPECT_EQ(data.m_ActiveLODMasks[banded], 0b1100);
    EXPECT_NEAR(data.m_LODFades[banded], 0.5f, 1e-4f);
}

TEST_F(LODManagerTest, OneLevelChangesCrossFadeOverTheDurationAndTwoSwitchAtOnce)
{
    const uint32_t group =
        m_Manager.AddLODGroupRecord(LODManagerSource({0.6f, 0.3f, 0.1f}, 1, true), Vector3f(0, 0, 0), 6.0f);
    EXPECT_EQ(MaskAt(LODManagerPerspective(-1.0f), group), 0b001);

    // Towards less detail: both levels, the fade falling from 1.
    LODDataArray data = Step(LODManagerPerspective(-7.0f), 0.1f);
    EXPECT_EQ(data.m_ActiveLODMasks[group], 0b011);
    EXPECT_EQ(data.m_LODFades[group], 1.0f);
    data = Step(LODManagerPerspective(-7.0f), 0.25f);
    EXPECT_EQ(data.m_ActiveLODMasks[group], 0b011);
    EXPECT_EQ(data.m_LODFades[group], 0.5f);
    data = Step(LODManagerPerspective(-7.0f), 0.25f);
    EXPECT_EQ(data.m_ActiveLODMasks[group], 0b010);

    // Back towards more detail: both levels, the fade rising from 0.
    data = Step(LODManagerPerspective(-1.0f), 0.1f);
    EXPECT_EQ(data.m_ActiveLODMasks[group], 0b011);
    EXPECT_EQ(data.m_LODFades[group], 0.0f);
    data = Step(LODManagerPerspective(-1.0f), 0.25f);
    EXPECT_EQ(data.m_LODFades[group], 0.5f);
    data = Step(LODManagerPerspective(-1.0f), 0.25f);
    EXPECT_EQ(data.m_ActiveLODMasks[group], 0b001);

    // Two levels at once: no transition.
    EXPECT_EQ(MaskAt(LODManagerPerspective(-20.0f), group), 0b100);
}

TEST_F(LODManagerTest, FadeModeTwoPositionFadesThenCrossFadesIntoABillboardAndOut)
{
    // Width fading with a billboard at the end: level 0 gets the position marker, while levels 1
    // and 2 store band lengths.
    LODGroupRecordSource source = LODManagerSource({0.6f, 0.3f, 0.1f}, 2, false, 0.5f);
    source.endsInBillboard = true;
    const uint32_t group = m_Manager.AddLODGroupRecord(source, Vector3f(0, 0, 0), 6.0f);
    const LODGroupData& record = m_Manager.GetGroup(group);
    ASSERT_EQ(record.lodFade[0], kLODFadePositionBits);

    // LOD 0 reports its position inside [size, distance 0): relative distance 8 of [6, 10).
    LODDataArray data = Step(LODManagerPerspective(-4.0f), 0.1f);
    EXPECT_EQ(data.m_ActiveLODMasks[group], 0b001);
    EXPECT_FLOAT_EQ(data.m_LODFades[group], 0.5f);

    // Inside LOD 1's band both the mesh and the billboard are active; inside the billboard's band
    // the billboard and the culled bit.
    const float bandOne = std::bit_cast<float>(record.lodFade[1]);
    const float bandTwo = std::bit_cast<float>(record.lodFade[2]);
    ASSERT_GT(bandOne, 0.0f);
    ASSERT_GT(bandTwo, 0.0f);
    // A quarter of the band is left before LOD 1 ends, so the mesh keeps a weight of 0.25 and the
    // billboard takes the rest.
    data = Step(LODManagerPerspective(-(record.lodDistance[1] - bandOne * 0.25f) / 2.0f), 0.1f);
    EXPECT_EQ(data.m_ActiveLODMasks[group], 0b110);
    EXPECT_NEAR(data.m_LODFades[group], 0.25f, 1e-4f);
    data = Step(LODManagerPerspective(-(record.lodDistance[2] - bandTwo * 0.25f) / 2.0f), 0.1f);
    EXPECT_EQ(data.m_ActiveLODMasks[group], 0b1100);
}

TEST_F(LODManagerTest, ACameraIsEvaluatedOncePerMillisecondAndForgottenAfterTheDuration)
{
    const uint32_t group =
        m_Manager.AddLODGroupRecord(LODManagerSource({0.6f, 0.3f, 0.1f}, 1, true), Vector3f(0, 0, 0), 6.0f);
    EXPECT_EQ(MaskAt(LODManagerPerspective(-1.0f), group), 0b001);
    // At 20 units LOD 2 would be chosen, so still seeing LOD 0 shows that the stored result was
    // returned.
    EXPECT_EQ(MaskAt(LODManagerPerspective(-20.0f), group, 0.0005f), 0b001) << "within a millisecond";
    // By now 1.5 ms have passed since the last evaluation. The change spans two levels and
    // therefore appears at once.
    EXPECT_EQ(MaskAt(LODManagerPerspective(-20.0f), group, 0.001f), 0b100);

    // Not seen for longer than the duration: the record goes and the next evaluation starts from
    // zero masks, so the new level shows without a transition.
    LODManagerTestClock::Now() += 0.4;
    m_Manager.RemoveStaleCameraLODData();
    EXPECT_EQ(m_Manager.GetCameraRecordCount(), 1u);
    LODManagerTestClock::Now() += 0.2;
    m_Manager.RemoveStaleCameraLODData();
    EXPECT_EQ(m_Manager.GetCameraRecordCount(), 0u);
    // With the old record, going from LOD 2 to LOD 1 would begin a transition and give 0b110. LOD
    // 1 alone shows that the evaluation started afresh.
    EXPECT_EQ(MaskAt(LODManagerPerspective(-7.0f), group), 0b010);
}

TEST_F(LODManagerTest, ARecordHandedOutWithinAMillisecondOutlivesAShorterDuration)
{
    // A duration below the update interval: the second culling within a millisecond is handed the
    // record's arrays unevaluated, and the stale pass right after must not free them under culling.
    ASSERT_TRUE(m_Manager.SetCrossFadeAnimationDuration(0.0002f));
    const uint32_t group = m_Manager.AddLODGroupRecord(LODManagerSource({0.6f, 0.3f}), Vector3f(0, 0, 0), 6.0f);
    Step(LODManagerPerspective(-1.0f), 0.1f);
    m_Manager.RemoveStaleCameraLODData();
    // 0.5 ms later the record has outlived the duration but not the interval, so its arrays are
    // returned without an evaluation.
    const LODDataArray again = Step(LODManagerPerspective(-1.0f), 0.0005f);
    m_Manager.RemoveStaleCameraLODData();
    ASSERT_EQ(m_Manager.GetCameraRecordCount(), 1u) << "the arrays just handed out were freed";
    // Read after the stale pass on purpose: the pointers in the returned table must still be
    // usable at this point.
    EXPECT_EQ(again.m_ActiveLODMasks[group], 0b01);

    // Past the interval the duration rules again.
    LODManagerTestClock::Now() += 0.002;
    m_Manager.RemoveStaleCameraLODData();
    EXPECT_EQ(m_Manager.GetCameraRecordCount(), 0u);
}

TEST_F(LODManagerTest, AForcedMaskOverridesDistanceAndAnimationUntilCleared)
{
    const uint32_t group =
        m_Manager.AddLODGroupRecord(LODManagerSource({0.6f, 0.3f, 0.1f}, 1, true), Vector3f(0, 0, 0), 6.0f);
    m_Manager.SetForcedLODMask(group, 0b100);
    LODDataArray data = Step(LODManagerPerspective(-1.0f), 0.1f);
    EXPECT_EQ(data.m_ActiveLODMasks[group], 0b100);
    EXPECT_EQ(data.m_LODFades[group], 0.0f);
    // At 500 units the group is far past its last end of 30, yet the forced level is still shown.
    EXPECT_EQ(MaskAt(LODManagerPerspective(-500.0f), group), 0b100);
    m_Manager.SetForcedLODMask(group, 0);
    EXPECT_EQ(MaskAt(LODManagerPerspective(-1.0f), group), 0b001) << "a jump of two levels switches at once";

    // Indices outside the table are ignored; the dummy group stays unforced.
    m_Manager.SetForcedLODMask(0, 1);
    m_Manager.SetForcedLODMask(99, 1);
    EXPECT_EQ(m_Manager.GetGroup(0).forcedLODMask, 0);
}

TEST_F(LODManagerTest, ACameraPositionThatIsNotANumberCullsTheGroup)
{
    const uint32_t group = m_Manager.AddLODGroupRecord(LODManagerSource({0.6f, 0.3f}), Vector3f(0, 0, 0), 6.0f);
    // A NaN distance is not less than any threshold, so no level matches and the group is culled
    // instead of showing LOD 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(MaskAt(LODManagerPerspective(nan), group), 0);
}

TEST(LODQualityLevels, ApplyingALevelSetsTheGlobalBiasAndMaximumLevel)
{
    LODGroupManager* manager = GetLODGroupManager();
    ASSERT_NE(manager, nullptr);
    // The bias and the maximum level belong to the global manager, so both are saved here and put
    // back at the end for the tests that follow.
    const float bias = manager->GetLODBias();
    const int32_t maximum = manager->GetMaximumLODLevel();
    SetUpObjectModelForTest().Build();
    auto* settings = static_cast<QualitySettings*>(CreateObjectOfType(QualitySettings::GetClassTypeRecord()));
    ASSERT_NE(settings, nullptr);
    settings->Reset();
    // Applying a level must pass its bias on to the manager at once: 2 for level 5 and 0.3 for
    // level 0.
    settings->ApplyQualityLevel(5, false);
    EXPECT_EQ(manager->GetLODBias(), 2.0f);
    settings->ApplyQualityLevel(0, false);
    EXPECT_EQ(manager->GetLODBias(), 0.3f);
    settings->SetMaximumLODLevel(2);
    EXPECT_EQ(manager->GetMaximumLODLevel(), 2);
    // The settings object is destroyed while the object model it was created in still exists.
    DestroyObjectInstance(settings);
    TearDownObjectModelForTest();
    manager->SetLODBias(bias);
    manager->SetMaximumLODLevel(maximum);
}

// Runs a camera against the global manager. Each test begins with the dummy group alone, and the
// expected count of 3 in the tables relies on that.
class LODManagerCameraTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        ASSERT_NE(GetLODGroupManager(), nullptr);
        ASSERT_EQ(GetLODGroupManager()->GetGroupCount(), 1u) << "another test left groups behind";
    }
    void TearDown() override
    {
        // Removes the groups the test added, since the next SetUp asserts that only the dummy is
        // left.
        GetLODGroupManager()->Clear();
        CameraTest::TearDown();
    }

    /// Adds a near and a far group of three levels and culls them with a new 90-degree camera of
    /// size 5 into `results`, its LOD tables prepared; returns the camera.
    Camera* CullNearAndFarGroups(uint32_t& near, uint32_t& far, CullResults& results)
    {
        LODGroupManager& manager = *GetLODGroupManager();
        // For a camera at the origin the relative distances are 4 and 50, inside LOD 0 (below 10)
        // and LOD 2 (from 20 to 60).
        near = manager.AddLODGroupRecord(LODManagerSource({0.6f, 0.3f, 0.1f}), Vector3f(0, 0, 2), 6.0f);
        far = manager.AddLODGroupRecord(LODManagerSource({0.6f, 0.3f, 0.1f}), Vector3f(0, 0, 25), 6.0f);
        Camera* camera = MakeCameraObject();
        CameraComponentTestAccess::SetProjection(*camera, false, 90.0f, 5.0f);
        CameraCullingRequest request;
        request.camera = camera;
        // The culling parameters are calculated before the LOD tables are prepared. The second
        // step stores the tables in `results` and points the parameters at them.
        camera->CalculateCullingParameters(results.m_Parameters);
        Camera::PrepareLODActivityTables(request, results);
        return camera;
    }
    /// The global manager's table in `results`: the near group at level 0, the far one at level 2.
    static void ExpectNearAndFarLevels(const CullResults& results, uint32_t near, uint32_t far)
    {
        ASSERT_GE(results.m_LODActivityTables.size(), 1u);
        // The parameters must point at the tables owned by these results, because culling reads
        // them through that pointer.
        ASSERT_EQ(results.m_Parameters.m_LODDataArrays, results.m_LODActivityTables.data());
        const LODDataArray& table = results.m_LODActivityTables[0];
        // Three entries: the dummy, the near group and the far group. The assertion also guards
        // the two indexed reads after it.
        ASSERT_EQ(table.m_GroupCount, 3u);
        EXPECT_EQ(table.m_ActiveLODMasks[near], 0b001);
        EXPECT_EQ(table.m_ActiveLODMasks[far], 0b100);
    }

    LODManagerTestClock m_Clock{50.0};
};

TEST_F(LODManagerCameraTest, ACameraCullsWithTheGlobalManagersTableAndDropsItsRecordWhenReleased)
{
    LODGroupManager& manager = *GetLODGroupManager();
    // Records that earlier tests' cameras left in the global manager age out at this test's clock
    // during the cull; drop them first, so the counts below are this camera's alone.
    manager.RemoveStaleCameraLODData();
    const size_t recordsBefore = manager.GetCameraRecordCount();
    uint32_t near = 0, far = 0;
    Camera* camera = nullptr;
    {
        // The inner scope ends the results before the camera is destroyed, so the last count
        // concerns the camera's record alone.
        CullResults results;
        camera = CullNearAndFarGroups(near, far, results);
        ASSERT_NO_FATAL_FAILURE(ExpectNearAndFarLevels(results, near, far));
        EXPECT_EQ(results.m_Parameters.m_LODDataArrayCount, uint32_t(results.m_LODActivityTables.size()));
        for (size_t i = 1; i < results.m_LODActivityTables.size(); ++i)
            EXPECT_EQ(results.m_LODActivityTables[i].m_ActiveLODMasks, nullptr) << "no manager at index " << i;
    }
    EXPECT_EQ(manager.GetCameraRecordCount(), recordsBefore + 1);
    // Destroying the camera is what removes its record; no time passes here, so ageing cannot
    // account for it.
    DestroyObjectInstance(camera);
    EXPECT_EQ(manager.GetCameraRecordCount(), recordsBefore);
}
TEST_F(LODManagerCameraTest, TheCullResultsKeepTheirTablesWhenScriptsChangeTheManagerBeforeTheNodesAreBuilt)
{
    // Between culling and building the render nodes scripts run (visibility messages, "OnWillRenderObject",
    // culling group events): a group they add grows the manager's arrays, and a camera they release
    // frees its record. The culling results must still read what culling saw.
    LODGroupManager& manager = *GetLODGroupManager();
    uint32_t near = 0, far = 0;
    CullResults results;
    Camera* camera = CullNearAndFarGroups(near, far, results);

    for (int i = 0; i < 64; ++i)
        manager.AddLODGroupRecord(LODManagerSource({0.5f}), Vector3f(0, 0, 0), 1.0f);
    // The last of the added groups moves into the near group's index. A table still reading the
    // manager's arrays would now see a different group there.
    manager.RemoveLODGroupRecord(near);
    // The camera's record is filed under the instance ID from its culling key, so this frees
    // exactly the record the tables were made from.
    CullingCameraKey key;
    camera->GetCullingCameraKey(key);
    manager.RemoveCameraLODData(key.m_CameraInstanceID);

    // The manager now holds 3 + 64 - 1 = 66 groups, yet the results must still report 3 with the
    // levels chosen during culling.
    EXPECT_NO_FATAL_FAILURE(ExpectNearAndFarLevels(results, near, far));
    DestroyObjectInstance(camera);
}

// A renderer of a type no renderer class flattens: its node is made on the main thread, and it
// keeps the LOD fade it was handed.
class LODManagerFadeRecorder : public RendererInterface
{
public:
    LODManagerFadeRecorder() : RendererInterface(5) {}
    uint32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context) override
    {
        // Claims the node already reserved at the context's index and returns that index, so it
        // adds no further node to the queue.
        queue.GetNode(context.m_NodeIndex).m_Renderer = this;
        m_Fade = context.m_LODFade;
        return context.m_NodeIndex;
    }
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int32_t) const override { return 0; }

    // Starts at a value that no row expects, so a renderer that was skipped fails the check
    // instead of passing as "no fade".
    float m_Fade = 99.0f;
};

TEST(LODRenderNodeFade, AVisibleNodeTakesItsFadeFromItsGroupsEntryInItsDataSetsTable)
{
    // The node's settings and the fade its renderer should receive; `dataIndex` chooses the table
    // and `group` the entry in it.
    struct Row
    {
        const char* name;
        uint16_t dataIndex;
        uint32_t group;
        uint8_t mask;
        float expected;
    };
    // Group 1 shows two levels with fade 0.3, so its renderers get 0.3 and 1 - 0.3 = 0.7. Group 2
    // shows one level with 0.4, which arrives negated as a position fade. Wherever the table, the
    // entry or the level is absent, the fade must be 0 and nothing may be read out of range.
    const Row rows[] = {
        {"the more detailed of two levels", 0, 1, 0b01, 0.3f},
        {"the less detailed of two levels", 0, 1, 0b10, 0.7f},
        {"one active level", 0, 2, 0b01, -0.4f},
        {"no group", 0, 0, 0b01, 0.0f},
        {"a group past the table", 0, 9, 0b01, 0.0f},
        {"a data set without a table", 1, 1, 0b01, 0.0f},
        {"a node in no level", 0, 1, 0, 0.0f},
    };
    constexpr size_t kRowCount = std::size(rows);
    // One renderer per row, so each recorded fade can be traced to its row.
    LODManagerFadeRecorder renderers[kRowCount];
    CullingNode nodes[kRowCount];
    AABB bounds[kRowCount];
    for (size_t i = 0; i < kRowCount; ++i)
    {
        nodes[i] = CullingNode(&renderers[i], 0);
        nodes[i].m_LodDataIndex = rows[i].dataIndex;
        nodes[i].SetLodGroupIndex(rows[i].group);
        nodes[i].m_LodMask = rows[i].mask;
        bounds[i] = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    }
    // Indexed by group, with entry 0 for the dummy. The table stores pointers to both arrays, so
    // they have to live until the queue has been built.
    const uint8_t masks[] = {0, 0b11, 0b01};
    const float fades[] = {0.0f, 0.3f, 0.4f};

    CullResults results;
    for (int list = 0; list < kSceneNodeListCount; ++list)
        results.m_Parameters.m_SceneNodeLists[list] = SceneNodeList();
    results.m_Parameters.m_SceneNodeLists[1].m_Nodes = nodes;
    results.m_Parameters.m_SceneNodeLists[1].m_Bounds = bounds;
    results.m_Parameters.m_SceneNodeLists[1].m_Count = kRowCount;
    results.AllocateCullingOutput(results.m_Parameters.m_SceneNodeLists);
    IndexList& visible = results.m_Output.m_Visible[1];
    // The visible list is written by hand in place of culling. That lets nodes through which
    // culling by level would drop, such as the one in no level.
    for (size_t i = 0; i < kRowCount; ++i)
        visible.m_Indices[i] = static_cast<int32_t>(i);
    visible.m_Size = static_cast<int32_t>(kRowCount);
    LODDataArray table;
    table.m_ActiveLODMasks = masks;
    table.m_LODFades = fades;
    table.m_GroupCount = 3;
    // Only data set 0 gets a table, which leaves the row with data index 1 pointing past the end
    // of the list.
    results.m_LODActivityTables.push_back(table);

    RenderNodeQueue queue;
    ASSERT_TRUE(results.BuildRenderNodeQueue(0, queue));
    EXPECT_EQ(queue.GetNodeCount(), kRowCount);
    queue.Cleanup();
    // The fades were copied into the renderers while the queue was built, so they can be checked
    // after its cleanup.
    for (size_t i = 0; i < kRowCount; ++i)
        EXPECT_FLOAT_EQ(renderers[i].m_Fade, rows[i].expected) << rows[i].name;
}
} // namespace

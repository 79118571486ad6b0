/*
 * Drives SpeedTreeWindManager in the order of a frame: a tree asks for its wind with
 * GetWindForTree, and the next Update moves the winds that were asked for to a new time. Zones
 * decide the answer: none gives null, a directional zone gives the asset's shared wind, and a
 * spherical zone near the tree gives a LocalWind held in the tree's own slot. The fixture rebuilds
 * the global manager around each test, and an asset joins it through ApplyLoadedState.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Objects/Object/Tests/NotedTestObjects.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"
#include "Runtime/Terrain/Wind/Tests/WindZoneTestSupport.h"
#include "Runtime/Terrain/Wind/WindPropertySheets.h"

namespace
{
class SpeedTreeWindManagerTest : public WindZoneTest
{
protected:
    void SetUp() override
    {
        WindZoneTest::SetUp();
        // A fresh manager and pool for every test, so that times and lists start empty.
        CleanupSpeedTreeWind(nullptr);
        InitializeSpeedTreeWind(nullptr);
        ASSERT_NE(GetSpeedTreeWindManager(), nullptr);
    }
    void TearDown() override
    {
        // Local winds are released through the manager, so this has to come before it is cleaned
        // up. Slots that are still null, or were emptied along the way, are passed as well.
        for (LocalWind*& slot : m_Slots)
            Manager().ReleaseLocalWind(slot);
        CleanupSpeedTreeWind(nullptr);
        InitializeSpeedTreeWind(nullptr);
        WindZoneTest::TearDown();
    }
    SpeedTreeWindManager& Manager() { return *GetSpeedTreeWindManager(); }
    /// A loaded asset whose clock 0 runs at 2 per second and branch distance follows strength.
    SpeedTreeWindAsset* MakeAsset()
    {
        auto* asset = static_cast<SpeedTreeWindAsset*>(
            MakeNotedTestObject(SpeedTreeWindAsset::GetClassTypeRecord(), m_Objects));
        SpeedTreeWind& wind = asset->GetWind();
        // The oscillation curve is flat, so clock 0 gains 2 a second at any strength and its
        // totals follow from time alone. Distance sample k is k, which makes it 0 without wind.
        for (int k = 0; k < SpeedTreeWind::kCurveSamples; ++k)
        {
            wind.m_sParams.m_afOscillation[0][k] = 2.0f;
            wind.m_sParams.m_sBranches[0].m_afDistance[k] = float(k);
        }
        // Lists the wind with the manager at the manager's current time, so a test that wants
        // another start time calls Update before MakeAsset.
        asset->ApplyLoadedState(0);
        return asset;
    }
    // The reference points into the vector, whose storage a further call may move; a test takes
    // one slot and stays with it.
    LocalWind*& NewSlot()
    {
        m_Slots.push_back(nullptr);
        return m_Slots.back();
    }

    std::vector<LocalWind*> m_Slots;
};

// Centre and half size: the tree stands from y = 0 to y = 2.
const AABB kTreeBounds(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.5f, 1.0f, 0.5f));
} // namespace

TEST_F(SpeedTreeWindManagerTest, AnAssetListsItsWindOnceUntilItIsDestroyed)
{
    Manager().Update(4.0f);
    SpeedTreeWindAsset* asset = MakeAsset();
    asset->ApplyLoadedState(0);
    ASSERT_EQ(Manager().GetAssetWinds().size(), 1u);
    EXPECT_EQ(Manager().GetAssetWinds()[0].wind, &asset->GetWind());
    // Entered at the current time with the no-wind values.
    EXPECT_EQ(asset->GetWind().GetLastTime(), 4.0);
    // An enabled wind would show the inverse of the height here, 0.02 for the default of 50.
    EXPECT_EQ(asset->GetWind().GetShaderValues()[SpeedTreeWind::kWindGlobal].z, 1.0f);
    asset->ReleaseBeforeDestroy();
    EXPECT_TRUE(Manager().GetAssetWinds().empty());
}

TEST_F(SpeedTreeWindManagerTest, WithoutZonesACalmAssetGivesTreesNoWind)
{
    SpeedTreeWindAsset* asset = MakeAsset();
    TreeWindState state;
    // Leftovers from earlier wind, so the zeros below prove that the call cleared them.
    state.clocks[0] = 3.0f;
    state.time = 1.0f;
    LocalWind*& slot = NewSlot();
    EXPECT_EQ(Manager().GetWindForTree(state, slot, kTreeBounds, asset), nullptr);
    EXPECT_EQ(state.clocks[0], 0.0f);
    EXPECT_EQ(state.time, 0.0f);
    EXPECT_EQ(slot, nullptr);
    EXPECT_FALSE(Manager().GetAssetWinds()[0].needsUpdate);

    // The tree's sheets say no wind applies: every value 0, the empty sheet's hash.
    for (const bool reduced : {false, true})
    {
        ShaderParameterSheet sheet;
        SetupWindPropertySheet(sheet, reduced);
        FillWindPropertySheet(sheet, reduced, Manager().GetWindForTree(state, slot, kTreeBounds, asset), state);
        // Starts at 1, so the 0 checked below must come from the sheet.
        float enabled = 1.0f;
        std::memcpy(&enabled, sheet.GetValueData(0), sizeof(enabled));
        EXPECT_EQ(enabled, 0.0f);
        EXPECT_EQ(sheet.GetHash(), GetEmptyWindSheetHash(reduced));
    }
}

TEST_F(SpeedTreeWindManagerTest, ADirectionalZoneMovesTheAssetWindTreesAskFor)
{
    SpeedTreeWindAsset* asset = MakeAsset();
    MakeZone(WindZone::kDirectional, Vector3f::zero)->SetWindMain(0.5f);
    TreeWindState state;
    LocalWind*& slot = NewSlot();
    for (float t : {0.0f, 1.0f, 2.0f, 10.0f})
    {
        // The request has to precede Update, since it is what marks the wind to be advanced.
        EXPECT_EQ(Manager().GetWindForTree(state, slot, kTreeBounds, asset), &asset->GetWind());
        Manager().Update(t);
    }
    const SpeedTreeWind& wind = asset->GetWind();
    EXPECT_EQ(wind.GetTargetDirection(), Vector3f(0.0f, 0.0f, 1.0f));
    // With the default response a change of 0.5 takes 3.75 s, so it is over by time 10.
    EXPECT_FLOAT_EQ(wind.GetCurrentStrength(), 0.5f);
    EXPECT_FLOAT_EQ(wind.GetClockTotals()[0], 20.0f);
    // A second update at the same time moves no clock.
    Manager().GetWindForTree(state, slot, kTreeBounds, asset);
    Manager().Update(10.0f);
    EXPECT_EQ(wind.GetClockIncrements()[0], 0.0f);
    EXPECT_FLOAT_EQ(wind.GetClockTotals()[0], 20.0f);
    Manager().GetWindForTree(state, slot, kTreeBounds, asset);
    // The tree receives the time of the last update, not of the one to come.
    EXPECT_EQ(state.time, 10.0f);
    Manager().Update(12.0f);
    EXPECT_FLOAT_EQ(wind.GetClockTotals()[0], 24.0f);

    // A wind nobody asked for only takes the time.
    Manager().Update(15.0f);
    EXPECT_EQ(wind.GetLastTime(), 15.0);
    // The three seconds without a request are dropped, not saved up: the next requested step adds
    // 1 s x 2 and gives 26, where catching up from time 12 would give 32.
    EXPECT_FLOAT_EQ(wind.GetClockTotals()[0], 24.0f);
    Manager().GetWindForTree(state, slot, kTreeBounds, asset);
    Manager().Update(16.0f);
    EXPECT_FLOAT_EQ(wind.GetClockTotals()[0], 26.0f);
}

TEST_F(SpeedTreeWindManagerTest, ATreeInASphericalZoneGetsALocalWindAndReturnsWhenItSettles)
{
    SpeedTreeWindAsset* asset = MakeAsset();
    MakeZone(WindZone::kDirectional, Vector3f::zero)->SetWindMain(0.25f);
    TreeWindState state;
    LocalWind*& slot = NewSlot();
    // The asset wind blows for a while first.
    for (float t : {0.0f, 1.0f, 2.0f})
    {
        Manager().GetWindForTree(state, slot, kTreeBounds, asset);
        Manager().Update(t);
    }
    // A directional zone alone leaves the tree on the shared wind.
    ASSERT_EQ(slot, nullptr);

    WindZone* sphere = MakeZone(WindZone::kSpherical, Vector3f(-3.0f, 2.0f, 0.0f));
    sphere->SetRadius(10.0f);
    Manager().Update(2.5f);
    const SpeedTreeWind& assetWind = asset->GetWind();
    Manager().GetWindForTree(state, slot, kTreeBounds, asset);
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(Manager().GetLocalWinds().size(), 1u);
    // A copy of the asset wind's whole state: no jump in what the tree shows.
    EXPECT_EQ(std::memcmp(slot->wind.GetShaderValues(), assetWind.GetShaderValues(),
                  sizeof(Vector4f) * SpeedTreeWind::kShaderValueCount), 0);
    EXPECT_EQ(slot->wind.GetClockTotals()[0], assetWind.GetClockTotals()[0]);
    // The shown values are still the copied ones, but the target already includes the sphere: the
    // directional 0.25 alone would not pass 0.9.
    EXPECT_GT(slot->wind.GetTargetStrength(), 0.9f);

    // The zone goes: the local wind heads back to the global wind and is dropped once there.
    sphere->SetEnabled(false);
    float t = 3.0f;
    SpeedTreeWind* wind = nullptr;
    // The bound turns a wind that does not settle into a failed check instead of an endless loop.
    // Forty steps of a second are far more than the 5 s of a full strength change.
    for (int frame = 0; frame < 40 && slot != nullptr; ++frame, t += 1.0f)
    {
        wind = Manager().GetWindForTree(state, slot, kTreeBounds, asset);
        Manager().Update(t);
    }
    EXPECT_EQ(slot, nullptr);
    EXPECT_TRUE(Manager().GetLocalWinds().empty());
    // The call that emptied the slot also returned the shared wind, so the tree changes over
    // without a frame of null.
    EXPECT_EQ(wind, &asset->GetWind());
}

TEST_F(SpeedTreeWindManagerTest, ALocalWindFromACalmAssetStartsStill)
{
    SpeedTreeWindAsset* asset = MakeAsset();
    MakeZone(WindZone::kSpherical, Vector3f(2.0f, 1.0f, 0.0f));
    // Moves the manager to a time of its own, which the new local wind must take over as its last
    // time.
    Manager().Update(5.0f);
    TreeWindState state;
    LocalWind*& slot = NewSlot();
    SpeedTreeWind* wind = Manager().GetWindForTree(state, slot, kTreeBounds, asset);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(wind, &slot->wind);
    EXPECT_EQ(slot->wind.GetLastTime(), 5.0);
    EXPECT_EQ(slot->wind.GetClockTotals()[0], 0.0f);
    EXPECT_EQ(slot->wind.GetShaderValues()[SpeedTreeWind::kWindVector].w, 0.0f);
    EXPECT_EQ(slot->wind.GetShaderValues()[SpeedTreeWind::kWindBranch].y, 0.0f);
    // Blowing from the zone towards the point half-way up the tree's upper half.
    const float length = std::sqrt(4.0f + 0.25f);
    // The point aimed at is y = 1.5, the centre at 1 plus half of the half height. From the zone
    // at (2, 1, 0) that is (-2, 0.5, 0), about (-0.970, 0.243, 0) once normalized.
    EXPECT_FLOAT_EQ(slot->wind.GetTargetDirection().x, -2.0f / length);
    EXPECT_FLOAT_EQ(slot->wind.GetTargetDirection().y, 0.5f / length);
    // Null is accepted and leaves the list as it is; TearDown depends on this for slots that hold
    // no wind.
    Manager().ReleaseLocalWind(nullptr);
    EXPECT_EQ(Manager().GetLocalWinds().size(), 1u);
}

TEST_F(SpeedTreeWindManagerTest, ThePlayerLoopStepUpdatesAtTheGameTime)
{
    EXPECT_EQ(GetPlayerLoopSlots().entries[59], &UpdateSpeedTreeWind);
    SetTimeSinceLevelLoad(3.5);
    GetPlayerLoopSlots().entries[59]();
    // The step takes no argument and reads the level time itself; 3.5 is exact in a float, so
    // equality holds.
    EXPECT_EQ(Manager().GetCurrentTime(), 3.5f);
}

// The runtime manager's light step: lights known to the kit by content hash, so an unchanged
// scene sends nothing and a changed light leaves under its old hash and comes back under its new.
#include <gtest/gtest.h>

#include "Runtime/GI/Enlighten/Lights/GILightInput.h"
#include "Runtime/GI/Enlighten/Manager/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/Module/GIModule.h"
#include "Runtime/GI/Enlighten/UpdateManager/HLRTManager.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/Tests/NotedTestObjects.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Lighting/LightFalloffTable.h"
#include "Runtime/Rendering/Lighting/LightManager.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

namespace
{
// Swaps its own LightmapSettings into the global manager table and builds a runtime manager apart
// from the one the module runs. A test makes lights, calls Step, and then reads the added and
// removed lists, which describe the latest step and do not add up over several.
class RuntimeManagerLightsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetUpObjectModelForTest().Build();
        Light::InitializeClass();
        CreateLightManager();
        FillGlobalManagerTableTypes();
        m_SavedSettings = GetGlobalManagerByIndex(kGlobalManagerLightmapSettings);
        m_Settings = static_cast<LightmapSettings*>(MakeNotedTestObject(LightmapSettings::GetClassTypeRecord(), m_Objects));
        m_Settings->Reset();
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, m_Settings));
        m_Manager = std::make_unique<EnlightenRuntimeManager>(2);
        // GetUpdateManager starts the kit on demand. No GI systems are loaded here, and a manager
        // without systems starts no kit by itself, so this call is what gives the light step
        // something to send to.
        ASSERT_NE(m_Manager->GetUpdateManager(), nullptr);
    }
    void TearDown() override
    {
        // The manager goes first, while the settings and the lights it gathered from still exist.
        // The light manager outlives the lights for the same reason.
        m_Manager.reset();
        SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, m_SavedSettings);
        DestroyObjectsMadeForTest(m_Objects);
        DestroyLightManager();
        Light::CleanupClass();
        TearDownObjectModelForTest();
    }

    // The type is set before activation, and UpdateLight then brings the light manager up to date,
    // so the next Step gathers the finished light. The objects are noted in m_Objects, so the
    // reference holds until DestroyObjectsMadeForTest runs.
    Light& MakeLight(int32_t type)
    {
        GameObject* gameObject = static_cast<GameObject*>(MakeNotedTestObject(GameObject::GetClassTypeRecord(), m_Objects));
        gameObject->Reset();
        Transform* transform = static_cast<Transform*>(MakeNotedTestObject(Transform::GetClassTypeRecord(), m_Objects));
        transform->Reset();
        gameObject->InsertComponentFirst(*transform);
        Light* light = static_cast<Light*>(MakeNotedTestObject(Light::GetClassTypeRecord(), m_Objects));
        light->Reset();
        gameObject->AppendComponent(*light);
        light->SetType(type);
        gameObject->Activate();
        GetLightManager()->UpdateLight(*light);
        return *light;
    }
    // Waiting after the update keeps the next one from being skipped because a solve is still
    // running.
    void Step()
    {
        m_Manager->Update();
        m_Manager->FlushUpdateManager();
    }
    // The set is looked up by content hash, so the instance ID is compared as well to tie the
    // entry found to this very light.
    bool Holds(const Light& light, const Geo::GeoGuid& hash)
    {
        const GILightEntry* entry = m_Manager->GetLights().Find(hash);
        return entry != nullptr && entry->m_InstanceID == light.GetInstanceID();
    }

    std::vector<Object*> m_Objects;
    GameManager* m_SavedSettings = nullptr;
    LightmapSettings* m_Settings = nullptr;
    std::unique_ptr<EnlightenRuntimeManager> m_Manager;
};
} // namespace

TEST_F(RuntimeManagerLightsTest, AChangedLightLeavesUnderItsOldHashAndComesBackUnderItsNewInOneFrame)
{
    Light& point = MakeLight(kLightPoint);
    Light& spot = MakeLight(kLightSpot);
    Step();
    ASSERT_EQ(m_Manager->GetLights().Size(), 2u);
    EXPECT_EQ(m_Manager->GetLastAddedLights().size(), 2u);
    EXPECT_TRUE(m_Manager->GetLastRemovedLights().empty());
    // The order of the added lights is not part of the contract, so the point light's hash is
    // picked by instance ID: with two entries, if the first is not the point light, the second is.
    const Geo::GeoGuid pointBefore = m_Manager->GetLastAddedLights()[0].m_InstanceID == point.GetInstanceID()
        ? m_Manager->GetLastAddedLights()[0].m_Guid
        : m_Manager->GetLastAddedLights()[1].m_Guid;

    // Both counters are running totals, so they are read after the first step and compared as
    // differences from here on.
    HLRTManager* kit = m_Manager->PeekUpdateManager();
    const uint64_t commands = kit->GetQueuedCommandCount();
    const uint64_t steps = kit->GetQueuedSolveStepCount();
    Step();
    EXPECT_TRUE(m_Manager->GetLastAddedLights().empty()) << "an unchanged scene sends the kit nothing";
    EXPECT_TRUE(m_Manager->GetLastRemovedLights().empty());
    EXPECT_EQ(kit->GetQueuedCommandCount(), commands) << "no command";
    EXPECT_EQ(kit->GetQueuedSolveStepCount(), steps) << "and no solve step";

    // Colour is part of the hashed content. The step therefore removes one entry and adds one, and
    // the set stays at 2 - 1 + 1 = 2 lights.
    point.SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    Step();
    EXPECT_EQ(kit->GetQueuedSolveStepCount(), steps + 1) << "the changed light is solved in its frame";
    ASSERT_EQ(m_Manager->GetLastRemovedLights().size(), 1u);
    ASSERT_EQ(m_Manager->GetLastAddedLights().size(), 1u);
    EXPECT_EQ(m_Manager->GetLastRemovedLights()[0].m_Guid, pointBefore);
    EXPECT_EQ(m_Manager->GetLastAddedLights()[0].m_InstanceID, point.GetInstanceID());
    EXPECT_NE(m_Manager->GetLastAddedLights()[0].m_Guid, pointBefore);
    EXPECT_TRUE(Holds(point, m_Manager->GetLastAddedLights()[0].m_Guid));
    EXPECT_EQ(m_Manager->GetLights().Size(), 2u);
    (void)spot;

    // With real-time lightmaps off nothing is gathered, and nothing changes in the kit either.
    m_Settings->GetGISettings().enableRealtimeLightmaps = false;
    // A size of 2 tells a skipped light step from a gather that found no lights, since the latter
    // would have removed both.
    Step();
    EXPECT_EQ(m_Manager->GetLights().Size(), 2u);
}

TEST_F(RuntimeManagerLightsTest, ADisabledLightLeavesTheKitAndARecreatedKitGetsEveryLightAgain)
{
    Light& point = MakeLight(kLightPoint);
    MakeLight(kLightDirectional);
    Step();
    ASSERT_EQ(m_Manager->GetLights().Size(), 2u);
    // A disabled light drops out of the gather, so its entry is removed with no new one in its
    // place: 2 lights become 1.
    point.SetEnabled(false);
    Step();
    EXPECT_EQ(m_Manager->GetLastRemovedLights().size(), 1u);
    EXPECT_EQ(m_Manager->GetLights().Size(), 1u);

    // The record of sent lights has to be emptied along with the kit. If it were kept, the next
    // step would find the remaining light unchanged and the new kit would not receive it. One
    // light comes back, as the point light is still disabled.
    m_Manager->RecreateUpdateManager();
    EXPECT_EQ(m_Manager->GetLights().Size(), 0u) << "a new kit holds no lights";
    Step();
    EXPECT_EQ(m_Manager->GetLastAddedLights().size(), 1u);
}

TEST_F(RuntimeManagerLightsTest, EveryLightSharesTheRuntimesDefaultFalloffTable)
{
    // Asks the module's runtime and not m_Manager, because it is that runtime's table the lights
    // share.
    EnlightenRuntimeManager* runtime = GetEnlightenRuntimeManager();
    ASSERT_NE(runtime, nullptr) << "the module runs from start-up";
    LightFalloffTable* table = runtime->GetDefaultLightFalloffTable();
    ASSERT_NE(table, nullptr);
    Light& light = MakeLight(kLightPoint);
    EXPECT_EQ(light.GetLightData().falloff.table, table);
    // The runtime's own samples are no table of the light's own: it keeps sharing.
    float samples[kLightFalloffTableSize];
    for (int32_t i = 0; i < kLightFalloffTableSize; ++i)
        samples[i] = table->GetSamples()[i];
    // The samples are compared by content: a copy equal to the shared table leaves the light on
    // the shared pointer, and the empty cache shows that no table was made for it.
    ASSERT_TRUE(light.SetFalloffTable(samples, kLightFalloffTableSize));
    EXPECT_EQ(light.GetLightData().falloff.table, table);
    EXPECT_EQ(GetLightManager()->GetFalloffCache().GetCount(), 0);
    // One differing sample is enough to give the light a table of its own.
    samples[3] *= 0.5f;
    ASSERT_TRUE(light.SetFalloffTable(samples, kLightFalloffTableSize));
    EXPECT_NE(light.GetLightData().falloff.table, table);
    // The lights let go of the runtime's table before the runtime goes.
    DestroyObjectsMadeForTest(m_Objects);
}

TEST_F(RuntimeManagerLightsTest, TheRealtimeLightmapDecodeFollowsTheRuntimesOutputFormat)
{
    ASSERT_NE(GetEnlightenRuntimeManager(), nullptr);
    // The output format is global state, so it is kept here and put back after the rows, or later
    // tests would run with the last row's format.
    const int32_t format = GetGIOutputTextureFormat();
    struct Row
    {
        int32_t format;
        Vector4f expected;
    } rows[] = {{kGIOutputFormatRGB9e5, {1.0f, 1.0f, 0.0f, 0.0f}}, {kGIOutputFormatRGBM, {5.0f, 1.0f, 0.0f, 0.0f}}};
    for (const Row& row : rows)
    {
        // The settings object is the same for both rows, so the decode values have to be worked
        // out from the current format at the time of the call.
        SetGIOutputTextureFormat(row.format);
        EXPECT_EQ(m_Settings->GetRealtimeLightmapDecodeValues(), row.expected) << row.format;
    }
    SetGIOutputTextureFormat(format);
}

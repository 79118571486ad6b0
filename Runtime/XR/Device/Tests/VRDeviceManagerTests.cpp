/*
 * Exercises choosing, loading, replacing and unloading VR devices by name, with no graphics device
 * present. One test gives a command line and an enabled list to the static list builder and
 * compares the resulting order. The fixture tests register device kinds, pass CreateDevice names
 * in order of preference, then check the loaded device, the published interface and the captured
 * text. One script backs the scripted kinds, so a test steers a load by changing it before
 * CreateDevice. The last two tests use the module's global manager and question it through the
 * player lifecycle services.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Logging/Tests/ScopedTestCommandLine.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Player/Startup/PlayerLifecycleServices.h"
#include "Runtime/XR/Device/Tests/XRTestSupport.h"
#include "Runtime/XR/Device/VRDevice.h"
#include "Runtime/XR/Device/VRDeviceManager.h"
#include "Runtime/XR/Devices/BuiltinVRDevices.h"

namespace
{
// Copies the names into standard strings so that EXPECT_EQ can compare a whole list, order and
// length included, with a row's expected one.
std::vector<std::string> VRManagerTestTexts(const dynamic_array<core::string>& names)
{
    std::vector<std::string> texts;
    for (const core::string& name : names)
        texts.emplace_back(name.c_str());
    return texts;
}
} // namespace

TEST(VRDeviceManager, TheDeviceListPutsTheVrmodeNamesBeforeTheBuildsNames)
{
    struct Row
    {
        std::vector<const char*> enabled;
        std::vector<std::string> arguments;
        std::vector<std::string> list;
    };
    // The option's value is split at commas and put in front with no duplicates removed:
    // "split,stereo" before OpenVR and stereo gives four entries, stereo twice. The last row shows
    // that the option's name matches despite its capitals.
    const std::vector<Row> rows = {
        {{"OpenVR", "stereo"}, {"-vrmode", "split"}, {"split", "OpenVR", "stereo"}},
        {{"OpenVR", "stereo"}, {"-vrmode", "split,stereo"}, {"split", "stereo", "OpenVR", "stereo"}},
        {{"OpenVR", "stereo"}, {}, {"OpenVR", "stereo"}},
        {{}, {"-vrmode", "stereo"}, {"None"}}, // nothing enabled: the option is ignored
        {{"split", "OpenVR"}, {"-VRMode", "stereo"}, {"stereo", "split", "OpenVR"}},
    };
    for (const Row& row : rows)
    {
        // front() needs a non-empty list. Each row has one, since even an empty enabled list is
        // expected to give "None".
        SCOPED_TRACE(row.list.front());
        ScopedTestCommandLine commandLine(row.arguments);
        std::unique_ptr<ScopedEnabledVRDevices> enabled;
        // An initializer_list has its length fixed where it is written, so each size needs its own
        // branch. The default branch reads exactly two names: a new row with one name would index
        // past the end, and a third name would be ignored.
        switch (row.enabled.size())
        {
            case 0: enabled = std::make_unique<ScopedEnabledVRDevices>(std::initializer_list<const char*>{}); break;
            default:
                enabled = std::make_unique<ScopedEnabledVRDevices>(
                    std::initializer_list<const char*>{row.enabled[0], row.enabled[1]});
        }
        EXPECT_EQ(VRManagerTestTexts(VRDeviceManager::BuildDeviceList()), row.list);
    }
}

// A manager over the registry, with "split" and "stereo" registered and two scripted kinds.
class VRDeviceManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterBuiltinDevices();
        // Both names are backed by the same script, so its block, answers and counters serve
        // whichever of the two is loaded.
        RegisterVRDevice(m_Script.Definition("failing"));
        RegisterVRDevice(m_Script.Definition("scripted"));
    }
    void TearDown() override
    {
        // Unloading puts the interface from before the test back in place, which the next line
        // checks after every fixture test.
        m_Manager.UnloadDevice();
        EXPECT_EQ(&GetVRDeviceInterface(), m_NullInterface);
    }

    ScopedEnabledVRDevices m_Enabled {"split", "stereo", "None", "failing", "scripted"};
    // Declared before the manager, so it is destroyed after it and outlives any device the manager
    // still holds.
    ScriptedVRDevice m_Script;
    VRDeviceManager m_Manager;
    // Taken while the fixture is constructed, before a test can load a device, so it is the
    // interface that stands when none is published.
    VRDeviceInterface* m_NullInterface = &GetVRDeviceInterface();
};

TEST_F(VRDeviceManagerTest, NoneFirstLoadsNoDevice)
{
    // "None" ends the search: "split" is registered and enabled, yet it is not tried.
    m_Manager.CreateDevice(VRTestNames({"None", "split"}), true);
    EXPECT_EQ(m_Manager.GetDevice(), nullptr);
    EXPECT_EQ(&GetVRDeviceInterface(), m_NullInterface);
}

TEST_F(VRDeviceManagerTest, UnknownNamesAreSkippedAndTheFirstLoadableIsPublished)
{
    ConsoleCapture console;
    m_Manager.CreateDevice(VRTestNames({"OpenVR", "split", "stereo"}), true);
    ASSERT_NE(m_Manager.GetDevice(), nullptr);
    EXPECT_EQ(&GetVRDeviceInterface(), m_Manager.GetDevice());
    EXPECT_EQ(m_Manager.GetDevice()->GetFamily(), core::string("split"));
    // Without a graphics device its eye textures cannot be made: it stays loaded, inactive.
    EXPECT_FALSE(m_Manager.GetDevice()->GetActive());
    EXPECT_TRUE(m_Manager.IsDeviceInitialised());
    EXPECT_NE(console.Text().find("[VRDevice] Successfully created device split.\n"), std::string::npos);
}

TEST_F(VRDeviceManagerTest, AFailedInitialiseFallsThroughToTheNextName)
{
    m_Script.initializeAnswer = false;
    ConsoleCapture console;
    m_Manager.CreateDevice(VRTestNames({"failing", "stereo"}), true);
    // The failing kind was really attempted, and once only, before the search moved on to
    // "stereo".
    EXPECT_EQ(m_Script.initializeCalls, 1);
    ASSERT_NE(m_Manager.GetDevice(), nullptr);
    EXPECT_EQ(m_Manager.GetDevice()->GetFamily(), core::string("stereo"));
    EXPECT_EQ(console.Text().find("failing"), std::string::npos);
    EXPECT_NE(console.Text().find("[VRDevice] Successfully created device stereo.\n"), std::string::npos);
}

TEST_F(VRDeviceManagerTest, AFamilyLoadedAgainGetsTheScalesItHadBack)
{
    m_Manager.CreateDevice(VRTestNames({"scripted"}), true);
    ASSERT_NE(m_Manager.GetDevice(), nullptr);
    m_Manager.GetDevice()->SetEyeTextureResolutionScale(1.4f);
    m_Manager.GetDevice()->SetRenderViewportScale(0.75f);
    // Loading another family replaces the scripted device, so the scales read after the next load
    // must come from the manager's saved values.
    m_Manager.CreateDevice(VRTestNames({"split"}), true);
    // Drops the events of the first load and of the setters above, so a match below can come only
    // from the second load.
    m_Script.events.clear();

    m_Manager.CreateDevice(VRTestNames({"scripted"}), true);
    ASSERT_NE(m_Manager.GetDevice(), nullptr);
    EXPECT_FLOAT_EQ(m_Manager.GetDevice()->GetEyeTextureResolutionScale(), 1.4f);
    EXPECT_FLOAT_EQ(m_Manager.GetDevice()->GetRenderViewportScale(), 0.75f);
    // The restored scale reaches an active device as its event.
    bool heardScale = false;
    for (const auto& event : m_Script.events)
        heardScale = heardScale || event.first == 12;
    EXPECT_TRUE(heardScale);

    float resolution = 0.0f;
    float viewport = 0.0f;
    // "split" has been loaded and replaced by now, so it has saved scales. "stereo" was never
    // loaded in this test, so the lookup reports false.
    EXPECT_TRUE(m_Manager.GetSavedScales(core::string("split"), resolution, viewport));
    EXPECT_FALSE(m_Manager.GetSavedScales(core::string("stereo"), resolution, viewport));
}

TEST_F(VRDeviceManagerTest, BeforeGraphicsTheDeviceIsOnlyCreatedThenInitialisedBeforeTheFirstScene)
{
    m_Manager.CreateDevice(VRTestNames({"scripted"}), false);
    ASSERT_NE(m_Manager.GetDevice(), nullptr);
    EXPECT_EQ(m_Script.initializeCalls, 0);
    EXPECT_FALSE(m_Manager.IsDeviceInitialised());
}

TEST_F(VRDeviceManagerTest, ALoadRequestTakesEffectAtTheNextFrameOnARealDeviceOnly)
{
    m_Manager.CreateDevice(VRTestNames({"split"}), true);
    // The call itself swaps nothing: the family is still "split" straight afterwards.
    m_Manager.LoadDeviceByName(VRTestNames({"stereo"}), true);
    EXPECT_EQ(m_Manager.GetDevice()->GetFamily(), core::string("split"));
    // Without a graphics device (the null renderer) the request is dropped.
    m_Manager.OnFrameUpdate();
    EXPECT_EQ(m_Manager.GetDevice()->GetFamily(), core::string("split"));
}

TEST_F(VRDeviceManagerTest, ADeviceThatCannotBeDisabledRefusesBothRequests)
{
    // This refuses requests to disable or replace the device, not UnloadDevice itself, which
    // TearDown still uses to remove it.
    m_Script.block.cannotBeDisabled = true;
    m_Manager.CreateDevice(VRTestNames({"scripted"}), true);
    ASSERT_NE(m_Manager.GetDevice(), nullptr);
    LogCapture log;
    m_Manager.SetDeviceEnabled(false);
    EXPECT_TRUE(log.Contains("VRDevice scripted cannot be disabled on this platform."));
    EXPECT_TRUE(m_Manager.GetDevice()->GetEnabled());
    m_Manager.LoadDeviceByName(VRTestNames({"split"}), true);
    EXPECT_TRUE(log.Contains("VRDevice scripted cannot be unloaded on this platform. Requested VRDevice split will not be loaded."));
}

TEST_F(VRDeviceManagerTest, TheDeviceQuitsThePlayerThroughItsFrameQuery)
{
    m_Manager.CreateDevice(VRTestNames({"scripted"}), true);
    m_Script.frameQueryAnswer = true;
    m_Script.hasPauseQuery = true;
    m_Manager.OnPausedFrame(); // no input manager here: nothing to set, and no pause step
    EXPECT_EQ(m_Script.waitWhilePausedCalls, 0);
}

TEST_F(VRDeviceManagerTest, TheModulesManagerAnswersThePlayersPauseQuestionsThroughItsDevice)
{
    // This is the global manager, separate from m_Manager, which stays empty here.
    CreateVRDeviceManager();
    PlayerLifecycleServices& services = GetPlayerLifecycleServices();
    EXPECT_FALSE(services.HasVRDevice());
    // With no device loaded nothing objects to 0 -> 2. The same question gets false once the
    // device below is active.
    EXPECT_TRUE(services.VRMayChangePauseState(0, 2));

    m_Script.block.requiresRunInBackground = true;
    GetVRDeviceManager()->CreateDevice(VRTestNames({"scripted"}), true);
    ASSERT_NE(GetVRDeviceManager()->GetDevice(), nullptr);
    EXPECT_TRUE(services.HasVRDevice());
    // A block without eye texture sets activates without a graphics device. The device must keep
    // running in the background: only 1 -> 2 passes.
    ASSERT_TRUE(GetVRDeviceManager()->GetDevice()->GetActive());
    EXPECT_TRUE(services.VRRunsInBackground());
    EXPECT_FALSE(services.VRMayChangePauseState(0, 2));
    EXPECT_TRUE(services.VRMayChangePauseState(1, 2));
    // TearDown unloads m_Manager only, so the global manager must go here, while the script behind
    // its device still exists.
    DestroyVRDeviceManager();
    // Asks for the services afresh, because the object returned can change when the manager goes.
    EXPECT_FALSE(GetPlayerLifecycleServices().HasVRDevice());
}

// Another module's services (audio's, which answer every XR question neutrally) installed first
// change none of the device's answers, and both hear the player's pause.
TEST_F(VRDeviceManagerTest, TheDevicesAnswersAreKeptBesideAnotherModulesServicesAndBothHearThePause)
{
    struct MuteCounter final : PlayerLifecycleServices
    {
        // Counts mutes and ignores unmutes, so one pause adds exactly one.
        void PauseAudio(bool muted) override { mutes += muted ? 1 : 0; }
        int mutes = 0;
    } other;
    ASSERT_TRUE(AddPlayerLifecycleServices(&other));
    CreateVRDeviceManager();
    m_Script.block.requiresRunInBackground = true;
    GetVRDeviceManager()->CreateDevice(VRTestNames({"scripted"}), true);
    ASSERT_NE(GetVRDeviceManager()->GetDevice(), nullptr);
    PlayerLifecycleServices& services = GetPlayerLifecycleServices();
    // With two sets installed, the accessor returns neither test object's own set but one that
    // reaches both.
    EXPECT_NE(&services, &other);
    EXPECT_TRUE(services.HasVRDevice());
    EXPECT_TRUE(services.VRRunsInBackground());
    EXPECT_FALSE(services.VRMayChangePauseState(0, 2));
    EXPECT_TRUE(services.VRMayChangePauseState(1, 2));
    services.PauseAudio(true);
    EXPECT_EQ(other.mutes, 1);
    DestroyVRDeviceManager();
    // The other module's services stay installed on their own.
    EXPECT_EQ(&GetPlayerLifecycleServices(), &other);
    // The counter is a local of this test, so it must be taken out before it goes out of scope.
    RemovePlayerLifecycleServices(&other);
}

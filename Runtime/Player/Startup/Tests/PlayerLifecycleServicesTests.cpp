// Several modules' lifecycle services side by side: every call reaches each one, a question is
// answered as the one module that owns it answers, and withdrawing one leaves the others.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Player/Startup/PlayerLifecycleServices.h"

namespace
{
// One module's services: records every call under its name, answers what the test sets.
class RecordingLifecycleServices : public PlayerLifecycleServices
{
public:
    // The journal is held by reference, so several modules write into one vector and the order of
    // their calls can be compared across modules. The vector has to outlive every module built on
    // it.
    RecordingLifecycleServices(const char* name, std::vector<std::string>& journal) : m_Name(name), m_Journal(journal) {}

    bool HasVRDevice() const override { return hasDevice; }
    bool VRMayChangePauseState(int32_t from, int32_t to) override
    {
        // Recorded before the answer is given, so a refusal shows in the journal too. From 1 to 2
        // on the module named audio gives "audio: may change 1 to 2".
        Record("may change " + std::to_string(from) + " to " + std::to_string(to));
        return allowsPauseChange;
    }
    void VRPauseChanged(bool paused) override { Record(paused ? "xr paused" : "xr resumed"); }
    bool VRRunsInBackground() const override { return runsInBackground; }
    bool VRTakesOverFirstScene() const override { return takesOverFirstScene; }
    void VRStartFirstSceneTakeOver() override { Record("first scene"); }
    void VRPrepareDeviceForWindow() override { Record("window"); }
    void PauseAudio(bool muted) override { Record(muted ? "audio muted" : "audio on"); }
    void QuitAudio() override { Record("audio quits"); }
    void PauseVideo(bool muted) override { Record(muted ? "video muted" : "video on"); }
    void PausePlayableGraphs(bool paused) override { Record(paused ? "graphs paused" : "graphs on"); }
    void NotifyNetworkManagerQuitting(GameManager& manager) override
    {
        (void)manager;
        Record("network told");
    }

    // The defaults are the neutral answers: no device, no objection to a pause change, no wish to
    // run in background or take the first scene.
    bool hasDevice = false;
    bool allowsPauseChange = true;
    bool runsInBackground = false;
    bool takesOverFirstScene = false;

private:
    void Record(const std::string& call) { m_Journal.push_back(m_Name + ": " + call); }

    std::string m_Name;
    std::vector<std::string>& m_Journal;
};

class PlayerLifecycleServicesTest : public ::testing::Test
{
protected:
    // The installed pointers lead to members of this fixture, so the list is emptied before the
    // fixture is destroyed.
    void TearDown() override { SetPlayerLifecycleServices(nullptr); }

    // Declared ahead of the two modules because both bind a reference to it; members are destroyed
    // in reverse, so it also outlives them.
    std::vector<std::string> journal;
    RecordingLifecycleServices xr{"xr", journal};
    RecordingLifecycleServices audio{"audio", journal};
};
} // namespace

TEST_F(PlayerLifecycleServicesTest, EveryCallReachesEachInstalledModuleInTheOrderTheyWereInstalled)
{
    ASSERT_TRUE(AddPlayerLifecycleServices(&xr));
    // The one module answers directly.
    EXPECT_EQ(&GetPlayerLifecycleServices(), &xr);
    ASSERT_TRUE(AddPlayerLifecycleServices(&audio));
    // Fetched only now: while xr was alone the getter returned xr itself, and a reference kept
    // from then would not reach audio.
    PlayerLifecycleServices& services = GetPlayerLifecycleServices();
    services.VRPauseChanged(true);
    services.PauseAudio(true);
    services.QuitAudio();
    services.PauseVideo(false);
    services.PausePlayableGraphs(true);
    services.VRStartFirstSceneTakeOver();
    services.VRPrepareDeviceForWindow();
    // Both modules allow the change by default, so the first one's consent passes the question on
    // to the second and both record it.
    EXPECT_TRUE(services.VRMayChangePauseState(0, 2));
    // Eight calls to two modules give sixteen entries, in pairs with xr first. PauseVideo(false)
    // shows up as "video on".
    const std::vector<std::string> expected = {"xr: xr paused", "audio: xr paused", "xr: audio muted", "audio: audio muted",
        "xr: audio quits", "audio: audio quits", "xr: video on", "audio: video on", "xr: graphs paused",
        "audio: graphs paused", "xr: first scene", "audio: first scene", "xr: window", "audio: window",
        "xr: may change 0 to 2", "audio: may change 0 to 2"};
    EXPECT_EQ(journal, expected);
}

TEST_F(PlayerLifecycleServicesTest, AQuestionIsAnsweredByTheModuleThatOwnsItWhateverTheOthersNeutralAnswers)
{
    // The owner, xr, goes in second on purpose: stopping at the first module's neutral "false"
    // would give the wrong answer below.
    ASSERT_TRUE(AddPlayerLifecycleServices(&audio));
    ASSERT_TRUE(AddPlayerLifecycleServices(&xr));
    PlayerLifecycleServices& services = GetPlayerLifecycleServices();
    EXPECT_FALSE(services.HasVRDevice());
    EXPECT_FALSE(services.VRRunsInBackground());
    EXPECT_FALSE(services.VRTakesOverFirstScene());
    // Changed after installation, so the same reference must ask the modules on each call and not
    // keep earlier answers.
    xr.hasDevice = true;
    xr.runsInBackground = true;
    xr.takesOverFirstScene = true;
    EXPECT_TRUE(services.HasVRDevice());
    EXPECT_TRUE(services.VRRunsInBackground());
    EXPECT_TRUE(services.VRTakesOverFirstScene());
    // One refusal refuses the change, and the modules after it are not asked.
    audio.allowsPauseChange = false;
    journal.clear();
    EXPECT_FALSE(services.VRMayChangePauseState(1, 2));
    // xr would have allowed the change, but it has no entry: the refusal from audio ended the
    // round.
    EXPECT_EQ(journal, std::vector<std::string>{"audio: may change 1 to 2"});
}

TEST_F(PlayerLifecycleServicesTest, WithdrawingOneLeavesTheOthersAndAFullListRefusesAnother)
{
    ASSERT_TRUE(AddPlayerLifecycleServices(&xr));
    ASSERT_TRUE(AddPlayerLifecycleServices(&audio));
    // Installing again changes nothing: each call still reaches each module once.
    ASSERT_TRUE(AddPlayerLifecycleServices(&xr));
    GetPlayerLifecycleServices().QuitAudio();
    EXPECT_EQ(journal, (std::vector<std::string>{"xr: audio quits", "audio: audio quits"}));

    RemovePlayerLifecycleServices(&xr);
    EXPECT_EQ(&GetPlayerLifecycleServices(), &audio);
    // Withdrawing a module that is no longer in the list is allowed and leaves audio in place.
    RemovePlayerLifecycleServices(&xr);
    EXPECT_EQ(&GetPlayerLifecycleServices(), &audio);
    RemovePlayerLifecycleServices(&audio);
    // With nothing installed the getter still returns a usable object, which reports no device and
    // allows pause changes.
    PlayerLifecycleServices& neutral = GetPlayerLifecycleServices();
    EXPECT_NE(&neutral, &audio);
    EXPECT_FALSE(neutral.HasVRDevice());
    EXPECT_TRUE(neutral.VRMayChangePauseState(0, 2));

    std::vector<std::string> others;
    std::vector<RecordingLifecycleServices> modules;
    // The list stores the addresses of these elements. Without the reservation a growing vector
    // would move them and leave the installed pointers dangling.
    modules.reserve(kMaxPlayerLifecycleServices);
    for (int i = 0; i < kMaxPlayerLifecycleServices; ++i)
    {
        modules.emplace_back("module", others);
        ASSERT_TRUE(AddPlayerLifecycleServices(&modules.back()));
    }
    // xr was withdrawn above, so this is refused because the list is full and not accepted as a
    // repeated installation.
    EXPECT_FALSE(AddPlayerLifecycleServices(&xr));
    journal.clear();
    GetPlayerLifecycleServices().QuitAudio();
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(others.size(), size_t(kMaxPlayerLifecycleServices));
    // Set replaces the whole list.
    SetPlayerLifecycleServices(&xr);
    // The vector of modules dies at the end of this body, before TearDown; after the replacement
    // the list no longer points into it.
    EXPECT_EQ(&GetPlayerLifecycleServices(), &xr);
}

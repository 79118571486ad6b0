// The audio module's service interface: its operations' slot order, the three player-loop entries
// that call it, and the module's answers on the pause flags, the output devices, the streamable
// file test, the clips made over a download and the video-texture walkers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Public/Movies/Tests/VideoTextureTestFixtures.h"
#include "Modules/Audio/Public/Tests/AudioSourceTestScope.h"
#include "Modules/Audio/Public/Tests/MemoryMovieDataStream.h"
#include "Modules/Audio/Public/sound/Tests/SoundTestScope.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/Loop/FrameDeviceServices.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Loop/PlayerLoopState.h"

namespace
{
// The table index of a virtual member: the ABI stores one more than its byte offset.
template<typename Member>
int VirtualSlot(Member member)
{
    // In the Itanium C++ ABI a pointer to a member function is two words, the function word and
    // the adjustment of the object pointer. Compilation stops here where the layout has another
    // size.
    static_assert(sizeof(Member) == 2 * sizeof(uintptr_t));
    uintptr_t words[2];
    // The language has no cast from a member pointer to an integer, so the bytes are copied out
    // and only the first word is used.
    memcpy(words, &member, sizeof(words));
    // A virtual member stores its byte offset plus one, so the remainder is 1. A plain member
    // stores a function address, which leaves another remainder where functions are aligned. A
    // failure is only recorded, and the value returned after it then means nothing.
    EXPECT_EQ(words[0] % sizeof(void*), 1u) << "not a virtual member";
    // With 8-byte pointers, a first word of 25 gives (25 - 1) / 8 = slot 3.
    return static_cast<int>((words[0] - 1) / sizeof(void*));
}

// Records the number of every operation called on it.
class RecordingAudioModule final : public AudioModuleInterface
{
public:
    // Not recorded, so a caller that asks for the module's presence first adds nothing to the list
    // the tests compare as a whole.
    bool IsModulePresent() const override { return true; }
    // The numbers are written by hand and used again as the operations in the slot test's rows and
    // in the loop test's expected lists, so renumbering one means changing them all.
    void SetPause(bool) override { Record(1); }
    void SetPausedByPlayer(bool) override { Record(2); }
    void FixedUpdate() override { Record(3); }
    void Update() override { Record(4); }
    // The number recorded is also the value returned, converted to the operation's own type.
    uint64_t GetMixerClock() const override { return Record(5); }
    uint32_t GetMixerOutputRate() const override { return Record(6); }
    uint32_t GetMixerBufferLength() const override { return Record(7); }
    void StopAndReloadVideoTextures() override { Record(8); }
    void UpdateVideoTextures() override { Record(9); }
    void PauseVideoTextures() override { Record(10); }
    void CallFirstVideoTextureHook() override { Record(11); }
    void CallSecondVideoTextureHook() override { Record(12); }
    // The comma records the call first and then yields the null result. The stream is never
    // touched.
    Object* CreateMovieTextureFromStream(MovieDataStream&) override { return Record(13), nullptr; }
    Object* CreateAudioClipFromStream(MovieDataStream&, const char*, bool, bool, int32_t) override
    {
        return Record(14), nullptr;
    }
    bool IsStreamableAudioFile(const char*) const override { return Record(15), false; }
    ScriptAudioFilter* GetCreatedScriptFilter(uint64_t) override { return Record(16), nullptr; }
    uint64_t CreateScriptFilter(Object&) override { return Record(17); }
    void ReleaseScriptFilter(uint64_t) override { Record(18); }
    ScriptAudioFilter* GetScriptFilter(uint64_t) override { return Record(19), nullptr; }
    void SetScriptFilterBypass(ScriptAudioFilter&, bool) override { Record(20); }
    void ReapplyAudioSettings(int32_t) override { Record(21); }
    bool SetActiveOutputDriver(const uint8_t*) override { return Record(22), false; }
    void SetPreferredOutputDriver(const uint8_t*) override { Record(23); }
    int GetOutputDriverCount() const override { return Record(24); }
    bool IsAudioDisabled() const override { return Record(25), false; }

    // Mutable because const operations such as GetMixerClock record their calls too.
    mutable std::vector<int> calls;

private:
    // Appends, so the list keeps both the order of calls and any repeats. It returns the number so
    // that overrides with a result can record and return in one expression.
    int Record(int operation) const
    {
        calls.push_back(operation);
        return operation;
    }
};

// Storage that the recorder's reference parameters bind to; the recorder never reads it.
alignas(16) unsigned char g_Opaque[64];
// No T is ever constructed in the storage, so the reference may only be passed along. It suits
// calls on the recorder, not calls on a module that would use the object.
template<typename T>
T& Opaque()
{
    return *reinterpret_cast<T*>(g_Opaque);
}
} // namespace

// Each row is checked twice: the slot is computed from the member pointer, then the operation is
// called through the interface and must arrive as its own number. Moving, inserting or removing a
// virtual member ahead of an operation shifts its slot and fails its row.
TEST(AudioModuleInterfaceTest, TheTwentyFiveOperationsKeepTheModulesSlotOrderAfterTheModuleRoot)
{
    using Call = std::function<void(AudioModuleInterface&)>;
    struct Row
    {
        int operation;
        int slot;
        Call call;
    };
    // Only gives the rows of operations 13 and 14 a stream to bind to, so it needs no data.
    MemoryMovieDataStream stream({});
    const Row rows[] = {
        {1, VirtualSlot(&AudioModuleInterface::SetPause), [](AudioModuleInterface& a) { a.SetPause(true); }},
        {2, VirtualSlot(&AudioModuleInterface::SetPausedByPlayer), [](AudioModuleInterface& a) { a.SetPausedByPlayer(true); }},
        {3, VirtualSlot(&AudioModuleInterface::FixedUpdate), [](AudioModuleInterface& a) { a.FixedUpdate(); }},
        {4, VirtualSlot(&AudioModuleInterface::Update), [](AudioModuleInterface& a) { a.Update(); }},
        {5, VirtualSlot(&AudioModuleInterface::GetMixerClock), [](AudioModuleInterface& a) { a.GetMixerClock(); }},
        {6, VirtualSlot(&AudioModuleInterface::GetMixerOutputRate), [](AudioModuleInterface& a) { a.GetMixerOutputRate(); }},
        {7, VirtualSlot(&AudioModuleInterface::GetMixerBufferLength), [](AudioModuleInterface& a) { a.GetMixerBufferLength(); }},
        {8, VirtualSlot(&AudioModuleInterface::StopAndReloadVideoTextures),
            [](AudioModuleInterface& a) { a.StopAndReloadVideoTextures(); }},
        {9, VirtualSlot(&AudioModuleInterface::UpdateVideoTextures), [](AudioModuleInterface& a) { a.UpdateVideoTextures(); }},
        {10, VirtualSlot(&AudioModuleInterface::PauseVideoTextures), [](AudioModuleInterface& a) { a.PauseVideoTextures(); }},
        {11, VirtualSlot(&AudioModuleInterface::CallFirstVideoTextureHook),
            [](AudioModuleInterface& a) { a.CallFirstVideoTextureHook(); }},
        {12, VirtualSlot(&AudioModuleInterface::CallSecondVideoTextureHook),
            [](AudioModuleInterface& a) { a.CallSecondVideoTextureHook(); }},
        {13, VirtualSlot(&AudioModuleInterface::CreateMovieTextureFromStream),
            [&](AudioModuleInterface& a) { a.CreateMovieTextureFromStream(stream); }},
        {14, VirtualSlot(&AudioModuleInterface::CreateAudioClipFromStream),
            [&](AudioModuleInterface& a) { a.CreateAudioClipFromStream(stream, "http://host/a.ogg", true, false, 0); }},
        {15, VirtualSlot(&AudioModuleInterface::IsStreamableAudioFile),
            [](AudioModuleInterface& a) { a.IsStreamableAudioFile("a.ogg"); }},
        {16, VirtualSlot(&AudioModuleInterface::GetCreatedScriptFilter), [](AudioModuleInterface& a) { a.GetCreatedScriptFilter(1); }},
        {17, VirtualSlot(&AudioModuleInterface::CreateScriptFilter),
            [](AudioModuleInterface& a) { a.CreateScriptFilter(Opaque<Object>()); }},
        {18, VirtualSlot(&AudioModuleInterface::ReleaseScriptFilter), [](AudioModuleInterface& a) { a.ReleaseScriptFilter(1); }},
        {19, VirtualSlot(&AudioModuleInterface::GetScriptFilter), [](AudioModuleInterface& a) { a.GetScriptFilter(1); }},
        {20, VirtualSlot(&AudioModuleInterface::SetScriptFilterBypass),
            [](AudioModuleInterface& a) { a.SetScriptFilterBypass(Opaque<ScriptAudioFilter>(), true); }},
        {21, VirtualSlot(&AudioModuleInterface::ReapplyAudioSettings), [](AudioModuleInterface& a) { a.ReapplyAudioSettings(0); }},
        {22, VirtualSlot(&AudioModuleInterface::SetActiveOutputDriver),
            [](AudioModuleInterface& a) { a.SetActiveOutputDriver(nullptr); }},
        {23, VirtualSlot(&AudioModuleInterface::SetPreferredOutputDriver),
            [](AudioModuleInterface& a) { a.SetPreferredOutputDriver(nullptr); }},
        {24, VirtualSlot(&AudioModuleInterface::GetOutputDriverCount), [](AudioModuleInterface& a) { a.GetOutputDriverCount(); }},
        {25, VirtualSlot(&AudioModuleInterface::IsAudioDisabled), [](AudioModuleInterface& a) { a.IsAudioDisabled(); }},
    };
    // Slots are counted from IsModulePresent rather than from zero, so whatever the root places
    // before it does not matter. If it sits in slot 2, operation 1 is expected in slot 3 and
    // operation 25 in slot 27.
    const int first = VirtualSlot(&ModuleInterface::IsModulePresent) + 1;
    RecordingAudioModule recorder;
    // The calls go through the base type, as a user of the interface makes them, and so through
    // the virtual table.
    AudioModuleInterface& audio = recorder;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.operation);
        EXPECT_EQ(row.slot, first + row.operation - 1);
        recorder.calls.clear();
        row.call(audio);
        // Comparing the whole list also catches an operation that reaches a second one or is
        // recorded twice.
        EXPECT_EQ(recorder.calls, std::vector<int>{row.operation});
    }
    // The player's own additions come after the module's operations.
    EXPECT_EQ(VirtualSlot(&AudioModuleInterface::SetAudioOutputTarget), first + 25);
    // The recorder can be created without overriding these two, so they are not pure virtual. Only
    // their slots are checked, and neither is called.
    EXPECT_EQ(VirtualSlot(&AudioModuleInterface::SelectInputDevice), first + 26);
}

namespace
{
// Answers yes to both device questions. The tests install it for a usable device and install null
// for none.
class ValidDeviceServices final : public FrameDeviceServices
{
public:
    bool HasDevice() const override { return true; }
    bool IsInValidState() const override { return true; }
};
} // namespace

// The entries reach the module through the installed interface: the fixed step only while the
// world plays, the video textures only while the device can take their uploads.
TEST(AudioModuleLoopTest, TheThreeEntriesCallTheInstalledInterfaceUnderTheirConditions)
{
    struct Row
    {
        const char* name;
        bool playing;
        bool deviceValid;
        std::vector<int> expected;
    };
    // The expected numbers are the recorder's: 3 is FixedUpdate, 4 is Update and 9 is
    // UpdateVideoTextures. Operation 4 appears in every row because neither condition holds it
    // back.
    const Row rows[] = {
        {"playing with a valid device", true, true, {3, 4, 9}},
        {"world not playing", false, true, {4, 9}},
        {"no valid device", true, false, {3, 4}},
    };
    RegisterAudioModuleInterface();
    RecordingAudioModule recorder;
    // Installed after the registration, so that the recorder replaces the interface the
    // registration put in place.
    SetAudioModuleInterface(&recorder);
    ValidDeviceServices device;
    PlayerLoopSlots& slots = GetPlayerLoopSlots();
    // The loop state outlives this test, so the flag is saved here and put back after the rows.
    const bool wasPlaying = GetPlayerLoopState().worldPlayingThisFrame;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        GetPlayerLoopState().worldPlayingThisFrame = row.playing;
        SetFrameDeviceServices(row.deviceValid ? &device : nullptr);
        recorder.calls.clear();
        // This order is the test's own and gives the order of the expected numbers. Where the
        // entries stand in the real loop is checked by the next test.
        for (const int32_t entry : {kPlayerLoopEntryAudioFixedUpdate, kPlayerLoopEntryAudioUpdate, kPlayerLoopEntryVideoTextureUpdate})
        {
            ASSERT_NE(slots.entries[entry], nullptr) << entry;
            slots.entries[entry]();
        }
        EXPECT_EQ(recorder.calls, row.expected);
    }
    GetPlayerLoopState().worldPlayingThisFrame = wasPlaying;
    SetFrameDeviceServices(nullptr);
    // The recorder and the device are locals, so both are uninstalled before the function returns
    // and leaves pointers to them behind.
    UnregisterAudioModuleInterface();
    // The getter still returns a usable interface after the removal, one that answers that no
    // module is present.
    EXPECT_FALSE(GetAudioModuleInterface().IsModulePresent());
}

TEST(AudioModuleLoopTest, TheVideoTextureEntryRunsAfterTheAudioUpdateBetweenSkinningAndTheLastPhase)
{
    // -1 stands for an entry not yet found. The scan does not stop at a match, so the last
    // position would count if an entry were listed twice.
    int32_t audio = -1;
    int32_t video = -1;
    for (int32_t position = 0; position < kPlayerLoopPositionCount; ++position)
    {
        if (kPlayerLoopOrder[position].entry == kPlayerLoopEntryAudioUpdate)
            audio = position;
        if (kPlayerLoopOrder[position].entry == kPlayerLoopEntryVideoTextureUpdate)
            video = position;
    }
    // Fails when the entry is missing, and also at position 0, because the check of the preceding
    // neighbour reads video - 1.
    ASSERT_GT(video, 0);
    EXPECT_EQ(kPlayerLoopOrder[video].phase, PlayerLoopPhase::kAfterFixed);
    EXPECT_GT(video, audio);
    // Both neighbours are fixed by number, so an entry inserted directly before or after the video
    // textures fails the test even if the phases stay the same.
    EXPECT_EQ(kPlayerLoopOrder[video - 1].entry, 92);
    EXPECT_EQ(kPlayerLoopOrder[video + 1].entry, 93);
}

TEST(AudioModuleInterfaceTest, OnlyKnownAudioTypesOtherThanMPEGAreStreamable)
{
    struct Row
    {
        const char* name;
        bool streamable;
    };
    // The answer comes from the name alone, as no such files are made. The .xm row is true here
    // although creating a streamed clip from a .xm URL is refused further down.
    const Row rows[] = {
        {"music.ogg", true},
        {"http://host/path/sound.wav", true},
        {"song.xm", true},
        {"music.mp3", false},
        {"music.mp2", false},
        {"notes.txt", false},
        {"noextension", false},
        {"", false},
    };
    RegisterAudioModuleInterface();
    for (const Row& row : rows)
        EXPECT_EQ(GetAudioModuleInterface().IsStreamableAudioFile(row.name), row.streamable) << row.name;
    // Null is answered like a name without an extension.
    EXPECT_FALSE(GetAudioModuleInterface().IsStreamableAudioFile(nullptr));
    UnregisterAudioModuleInterface();
}

namespace
{
// Registers the module after the base fixture is set up and removes it before the base is torn
// down, so the interface is installed only within the base fixture's lifetime.
class AudioModuleManagerTest : public SoundManagerTest
{
protected:
    void SetUp() override
    {
        SoundManagerTest::SetUp();
        RegisterAudioModuleInterface();
    }
    void TearDown() override
    {
        UnregisterAudioModuleInterface();
        SoundManagerTest::TearDown();
    }
    AudioModuleInterface& Audio() { return GetAudioModuleInterface(); }
};
} // namespace

TEST_F(AudioModuleManagerTest, TheOutputDeviceIsSelectedByItsIdentifierAndThePreferredOneIsRemembered)
{
    Start();
    FMOD_GUID inUse{};
    char name[64];
    // The identifier is read from driver 0 at run time, so the test depends on no particular
    // device.
    ASSERT_EQ(manager->GetFMODSystem()->getDriverInfo(0, name, sizeof(name), &inUse), FMOD_OK);
    uint8_t identifier[16];
    // FMOD_GUID is 16 bytes, the same size as the raw identifier the interface takes.
    memcpy(identifier, &inUse, sizeof(identifier));
    uint8_t unknown[16];
    memcpy(unknown, identifier, sizeof(unknown));
    // XOR with a nonzero value always changes the byte. The result differs from the real
    // identifier in the last byte only, so a comparison that stopped short of 16 bytes would
    // wrongly match.
    unknown[15] ^= 0x5A;
    const uint8_t zero[16] = {};

    // Remembering stores the identifier as given, none forgets it.
    Audio().SetPreferredOutputDriver(unknown);
    // No driver has this identifier, yet it is stored: the preferred device is not checked against
    // the drivers when it is set.
    EXPECT_EQ(memcmp(&manager->GetPreferredOutputDriver(), unknown, 16), 0);
    Audio().SetPreferredOutputDriver(nullptr);
    EXPECT_EQ(memcmp(&manager->GetPreferredOutputDriver(), zero, 16), 0);

    // A device no driver has fails and leaves the remembered one alone.
    Audio().SetPreferredOutputDriver(identifier);
    // The remembered device was set to the real identifier just before, so the next check can tell
    // "left alone" from both "overwritten" and "cleared".
    EXPECT_FALSE(Audio().SetActiveOutputDriver(unknown));
    EXPECT_EQ(memcmp(&manager->GetPreferredOutputDriver(), identifier, 16), 0);
    // The driver in use succeeds at once.
    EXPECT_TRUE(Audio().SetActiveOutputDriver(identifier));
    // All zeros selects driver 0 and forgets the remembered device.
    EXPECT_TRUE(Audio().SetActiveOutputDriver(zero));
    // The real identifier was still remembered up to this call, so the zeros here come from
    // SetActiveOutputDriver itself.
    EXPECT_EQ(memcmp(&manager->GetPreferredOutputDriver(), zero, 16), 0);
    EXPECT_EQ(Audio().GetOutputDriverCount(), 1);
}

TEST_F(AudioModuleManagerTest, ReapplyingTheSettingsStartsTheKitAndAudioIsDisabledWithTheManagersFlag)
{
    manager->SetStoredSettings(1.0f, 2, 48000, 1024, 32, 32);
    // Storing the settings does not start the kit. Without this check the system found after the
    // reapply could have been there already.
    ASSERT_EQ(manager->GetFMODSystem(), nullptr);
    Audio().ReapplyAudioSettings(0);
    EXPECT_NE(manager->GetFMODSystem(), nullptr);
    EXPECT_FALSE(Audio().IsAudioDisabled());
    manager->SetDisableAudio(true);
    EXPECT_TRUE(Audio().IsAudioDisabled());
}

TEST_F(AudioModuleManagerTest, AClipOverADownloadKeepsTheStreamAndARefusedOneLeavesNothingBehind)
{
    Start();
    MemoryMovieDataStream stream(std::vector<uint8_t>(64, 0));
    // Only 16 of the 64 bytes have arrived, so the clip must be created without waiting for the
    // whole download.
    stream.SetAvailable(16);

    Object* object = Audio().CreateAudioClipFromStream(stream, "http://host/sound.wav", false, false, 0);
    ASSERT_NE(object, nullptr);
    auto* clip = dynamic_cast<AudioClip*>(object);
    ASSERT_NE(clip, nullptr);
    EXPECT_NE(clip->GetInstanceID(), 0);
    // A created clip is already registered and can be found by its instance ID.
    EXPECT_EQ(FindRegisteredObject(clip->GetInstanceID()), clip);
    ASSERT_NE(clip->GetLegacyData(), nullptr);
    EXPECT_EQ(clip->GetLegacyData()->m_DownloadStream, &stream);
    // The type passed in was 0, which leaves the choice to the URL: the .wav extension became 20.
    EXPECT_EQ(clip->GetLegacyData()->m_AudioType, 20);
    // The clip holds one counted reference to the stream for as long as it lives, and destroying
    // the clip gives it back.
    EXPECT_EQ(stream.References(), 1);
    DestroyObjectInstance(clip);
    EXPECT_EQ(stream.References(), 0);

    struct Row
    {
        const char* url;
        bool streamed;
        int32_t audioType;
        const char* error;
    };
    // The second row is refused without streaming, because neither the type nor the URL names a
    // format. The other two have a known extension and are refused with streaming asked for.
    const Row refused[] = {
        {"http://host/song.mp3", true, 0, "Streaming of 'mp3' on this platform is not supported"},
        {"http://host/noextension", false, 0,
            "Unable to determine the audio type from the URL (http://host/noextension) . Please specify the type."},
        {"http://host/track.xm", true, 0,
            "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can play."},
    };
    for (const Row& row : refused)
    {
        SCOPED_TRACE(row.url);
        // Measured anew for each row, before the call, so that a clip left over from the refusal
        // would show as extra bytes.
        const int64_t objectBytes = GetMemoryLabelLiveBytes(kMemBaseObject);
        // A capture per row, so a message logged for an earlier row cannot satisfy this one.
        LogCapture capture;
        EXPECT_EQ(Audio().CreateAudioClipFromStream(stream, row.url, row.streamed, false, row.audioType), nullptr);
        EXPECT_TRUE(capture.Contains(row.error));
        EXPECT_EQ(stream.References(), 0);
        // The refused clip was destroyed, not left registered.
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemBaseObject), objectBytes);
    }
}

namespace
{
class AudioModulePauseTest : public AudioSourceTestScope
{
protected:
    void SetUp() override
    {
        AudioSourceTestScope::SetUp();
        RegisterAudioModuleInterface();
    }
    void TearDown() override
    {
        UnregisterAudioModuleInterface();
        AudioSourceTestScope::TearDown();
    }
    // Asks the kit's channel rather than the source, so it also sees a pause changed behind the
    // source's back. The source must have a channel instance, which the test asserts before the
    // first use.
    bool KitChannelPaused()
    {
        bool paused = false;
        EXPECT_EQ(m_Source->GetChannel().GetInstance()->GetFMODChannel()->getPaused(&paused), FMOD_OK);
        return paused;
    }
};
} // namespace

// Each pause flag updates the sources when it changes; setting its current value touches none
// (a kit channel resumed behind the source's back stays as it is).
TEST_F(AudioModulePauseTest, APauseFlagThatDoesNotChangeTouchesNoSource)
{
    struct Row
    {
        const char* name;
        void (AudioModuleInterface::*set)(bool);
        bool (AudioManager::*get)() const;
    };
    // Member pointers let the same steps run on both flags, each paired with the manager's getter
    // that must follow it.
    const Row rows[] = {
        {"listener pause", &AudioModuleInterface::SetPause, &AudioManager::GetPause},
        {"player pause", &AudioModuleInterface::SetPausedByPlayer, &AudioManager::IsPausedByPlayer},
    };
    m_Source->Play(0.0);
    Blocks(2);
    ASSERT_NE(m_Source->GetChannel().GetInstance(), nullptr);
    AudioModuleInterface& audio = GetAudioModuleInterface();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        (audio.*row.set)(true);
        EXPECT_TRUE((manager->*row.get)());
        EXPECT_TRUE(KitChannelPaused());
        // The channel is made to disagree with the flag. If setting the same value again reached
        // the source, the channel would be paused once more and the next check would fail.
        ASSERT_EQ(m_Source->GetChannel().GetInstance()->GetFMODChannel()->setPaused(false), FMOD_OK);
        (audio.*row.set)(true);
        EXPECT_FALSE(KitChannelPaused());

        (audio.*row.set)(false);
        EXPECT_FALSE((manager->*row.get)());
        // The same trick the other way round: the flag is off, the channel is paused by hand, and
        // a second "off" must not resume it.
        ASSERT_EQ(m_Source->GetChannel().GetInstance()->GetFMODChannel()->setPaused(true), FMOD_OK);
        (audio.*row.set)(false);
        EXPECT_TRUE(KitChannelPaused());
        // Leaves the channel running and the flag off, so the next row tests its own flag alone.
        ASSERT_EQ(m_Source->GetChannel().GetInstance()->GetFMODChannel()->setPaused(false), FMOD_OK);
    }
}

namespace
{
class AudioModuleVideoTextureTest : public VideoTextureTestBase
{
protected:
    void SetUp() override
    {
        VideoTextureTestBase::SetUp();
        RegisterAudioModuleInterface();
    }
    void TearDown() override
    {
        UnregisterAudioModuleInterface();
        VideoTextureTestBase::TearDown();
    }
    // The texture gets its 4 by 4 video memory before it is started. Neither step may count as an
    // operation, since the tests expect exact counts afterwards.
    CountingVideoTexture* MakePlaying()
    {
        CountingVideoTexture* texture = MakeVideoTexture();
        texture->InitVideoMemory(4, 4);
        texture->Play();
        return texture;
    }
};

// The rows and CountsOf fill this by position, so a change in the order of the fields must be made
// in both.
struct VideoTextureCounts
{
    int updates, pauses, stops, reuploads, firstHooks, secondHooks;
    // Compares all six counters, so a walker that also triggers another hook fails even when its
    // own count is right.
    bool operator==(const VideoTextureCounts&) const = default;
};

VideoTextureCounts CountsOf(const CountingVideoTexture& texture)
{
    return {texture.updates, texture.pauses, texture.stops, texture.reuploads, texture.firstHooks, texture.secondHooks};
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failure would show raw bytes instead of named counts.
void PrintTo(const VideoTextureCounts& c, std::ostream* out)
{
    *out << "{updates " << c.updates << ", pauses " << c.pauses << ", stops " << c.stops << ", reuploads " << c.reuploads
         << ", hooks " << c.firstHooks << "/" << c.secondHooks << "}";
}
} // namespace

// Each video-texture operation walks every listed texture with its own walker.
TEST_F(AudioModuleVideoTextureTest, EachVideoTextureOperationReachesEveryTextureThroughItsWalker)
{
    struct Row
    {
        int operation;
        void (AudioModuleInterface::*call)();
        VideoTextureCounts expected;
    };
    // The values follow the field order of VideoTextureCounts. Operation 8 is the only one with
    // two effects, one stop and one reupload per texture; the others raise a single counter.
    const Row rows[] = {
        {8, &AudioModuleInterface::StopAndReloadVideoTextures, {0, 0, 1, 1, 0, 0}},
        {9, &AudioModuleInterface::UpdateVideoTextures, {1, 0, 0, 0, 0, 0}},
        {10, &AudioModuleInterface::PauseVideoTextures, {0, 1, 0, 0, 0, 0}},
        {11, &AudioModuleInterface::CallFirstVideoTextureHook, {0, 0, 0, 0, 1, 0}},
        {12, &AudioModuleInterface::CallSecondVideoTextureHook, {0, 0, 0, 0, 0, 1}},
    };
    AudioModuleInterface& audio = GetAudioModuleInterface();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.operation);
        // New textures for each row start from zero counts. There are two, so that a walker which
        // stops after the first one fails.
        CountingVideoTexture* first = MakePlaying();
        CountingVideoTexture* second = MakePlaying();
        (audio.*row.call)();
        EXPECT_EQ(CountsOf(*first), row.expected);
        EXPECT_EQ(CountsOf(*second), row.expected);
        // Destroyed within the row, so the next row's walk deals with its own pair.
        Destroy(first);
        Destroy(second);
    }
}

TEST_F(AudioModuleVideoTextureTest, TheVideoTextureEntryUpdatesThePlayingTexturesOnlyWhileTheDeviceIsValid)
{
    CountingVideoTexture* texture = MakePlaying();
    const PlayerLoopFunction entry = GetPlayerLoopSlots().entries[kPlayerLoopEntryVideoTextureUpdate];
    ASSERT_NE(entry, nullptr);
    // No device services are installed yet, so this call must leave the texture alone.
    entry();
    EXPECT_EQ(texture->updates, 0);
    ValidDeviceServices device;
    SetFrameDeviceServices(&device);
    entry();
    // Removed before the local device goes out of scope and before the last check, which could
    // otherwise end the test with it installed.
    SetFrameDeviceServices(nullptr);
    // Exactly one: the second call went through, and the update skipped by the first was not made
    // up for.
    EXPECT_EQ(texture->updates, 1);
}

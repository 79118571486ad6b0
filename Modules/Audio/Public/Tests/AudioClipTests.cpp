// Audio clips: the kit mode of the stored data, the stored form, stored clips loading, unloading
// and playing through the sound manager, the legacy PCM queue and the non-legacy refusals, and the
// audio types of URL extensions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/Tests/TwoToneClipTestScope.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"
#include "Tests/MediaFixtures/SoundBankWriter.h"

#include <cmath>
#include <optional>

namespace
{
// Tests get their clips from MakeClip or StoredClip, and the fixture owns them through m_Clips
// until TearDown. StoredClip writes a WAV and fills in the stored fields by hand, so a test can
// make these fields disagree with the file. Most sound work needs Start() first; the tests of the
// mode, the stored form and the queue do without it.
class AudioClipTest : public TwoToneClipTest
{
protected:
    void TearDown() override
    {
        // The clips go before the base class tears down, so they are destroyed while what the base
        // fixture set up still stands.
        for (AudioClip* clip : m_Clips)
            DestroyObjectInstance(clip);
        m_Clips.clear();
        TwoToneClipTest::TearDown();
    }

    AudioClip* MakeClip()
    {
        auto* clip = static_cast<AudioClip*>(CreateObjectOfType(AudioClip::GetClassTypeRecord()));
        EXPECT_NE(clip, nullptr);
        clip->Reset();
        // From here TearDown destroys the clip. A test that destroys one itself must first take it
        // out of m_Clips, or it would be destroyed twice.
        m_Clips.push_back(clip);
        return clip;
    }

    /// A stored clip over a mono WAV in the data folder.
    AudioClip* StoredClip(const char* name, unsigned int frames, int32_t loadType = kAudioClipDecompressOnLoad)
    {
        AudioClip* clip = MakeClip();
        // The constant sample 8192 is a quarter of the 16-bit full scale of 32768, so decoded
        // floats read 0.25.
        clip->m_Resource = WriteData(name, ConstantWav(frames, 8192));
        clip->m_SubsoundIndex = 0;
        // This differs from the file's 48000 Hz on purpose: it lets a test tell a stored value
        // from one asked of the kit sound.
        clip->m_Frequency = 44100;
        clip->m_Channels = 1;
        clip->m_BitsPerSample = 16;
        // The length is counted at the file's own rate: 4800 frames give 0.1 seconds.
        clip->m_Length = static_cast<float>(frames) / 48000.0f;
        clip->m_LoadType = loadType;
        return clip;
    }

    std::vector<AudioClip*> m_Clips;
};
} // namespace

TEST_F(AudioClipTest, TheKitModeFollowsTheLoadTypeChannelsLengthFormatAndTrackerFlag)
{
    AudioClip* clip = MakeClip();
    struct Row
    {
        const char* what;
        int32_t channels;
        int32_t loadType;
        float length;
        int32_t format;
        bool tracker;
        FMOD_MODE kind;
        FMOD_MODE flags;
    };
    const FMOD_MODE base = FMOD_LOOP_NORMAL | FMOD_3D;
    // The rows sit on the borders of the choice. A stereo stream of 0.4 seconds becomes a
    // compressed sample while one of 0.5 stays a stream, but six channels stream even at 0.1
    // seconds. Six compressed channels turn into a stream with format 1 and not with format 0.
    // Formats 4, 5 and 8 ask for hardware, and load type 7 adds no creation flag at all.
    const Row rows[] = {
        {"short stereo stream", 2, 2, 0.4f, 0, false, FMOD_CREATECOMPRESSEDSAMPLE, FMOD_SOFTWARE},
        {"stereo stream of half a second", 2, 2, 0.5f, 0, false, FMOD_CREATESTREAM, FMOD_SOFTWARE},
        {"decompressed", 1, 0, 3.0f, 0, false, FMOD_CREATESAMPLE, FMOD_SOFTWARE},
        {"compressed", 2, 1, 3.0f, 0, false, FMOD_CREATECOMPRESSEDSAMPLE, FMOD_SOFTWARE},
        {"six channels compressed, format 1", 6, 1, 3.0f, 1, false, FMOD_CREATESTREAM, FMOD_SOFTWARE},
        {"six channels compressed, format 0", 6, 1, 3.0f, 0, false, FMOD_CREATECOMPRESSEDSAMPLE, FMOD_SOFTWARE},
        {"six channels streamed", 6, 2, 0.1f, 0, false, FMOD_CREATESTREAM, FMOD_SOFTWARE},
        {"format 4", 1, 0, 1.0f, 4, false, FMOD_CREATESAMPLE, FMOD_HARDWARE},
        {"format 5", 1, 0, 1.0f, 5, false, FMOD_CREATESAMPLE, FMOD_HARDWARE},
        {"format 8", 1, 0, 1.0f, 8, false, FMOD_CREATESAMPLE, FMOD_HARDWARE},
        {"format 9", 1, 0, 1.0f, 9, false, FMOD_CREATESAMPLE, FMOD_SOFTWARE},
        {"format -1", 1, 0, 1.0f, -1, false, FMOD_CREATESAMPLE, FMOD_SOFTWARE},
        {"tracker", 2, 1, 1.0f, 0, true, FMOD_CREATECOMPRESSEDSAMPLE, FMOD_SOFTWARE | FMOD_ACCURATETIME},
        {"unknown load type", 2, 7, 1.0f, 0, false, 0, FMOD_SOFTWARE},
    };
    for (const Row& row : rows)
    {
        // One clip serves all rows, so each field the mode depends on is written anew and nothing
        // carries over from the row before.
        clip->m_Channels = row.channels;
        clip->m_LoadType = row.loadType;
        clip->m_Length = row.length;
        clip->m_CompressionFormat = row.format;
        clip->m_IsTrackerFormat = row.tracker;
        clip->m_LoadInBackground = false;
        EXPECT_EQ(clip->CalculateFMODMode(), base | row.kind | row.flags) << row.what;
        clip->m_LoadInBackground = true;
        // The capture starts after the first computation, so the count below covers the background
        // one alone.
        LogCapture capture;
        const FMOD_MODE background = clip->CalculateFMODMode();
        // A tracker opens blocking and says so, once per computation.
        EXPECT_EQ(background, base | row.kind | row.flags | (row.tracker ? 0 : FMOD_NONBLOCKING)) << row.what;
        EXPECT_EQ(capture.Entries().size(), row.tracker ? 1u : 0u) << row.what;
    }
    // Streams and compressed tracker music need a sound per channel.
    EXPECT_EQ(clip->GetSoundFlags(FMOD_CREATESTREAM), kSoundFlagInstancePerChannel);
    // The last row left the tracker flag off and an unknown load type, so both are set here. The
    // flags for the same kit mode then go from one sound per channel to none once the tracker flag
    // is cleared.
    clip->m_IsTrackerFormat = true;
    clip->m_LoadType = kAudioClipCompressedSample;
    EXPECT_EQ(clip->GetSoundFlags(FMOD_CREATECOMPRESSEDSAMPLE), kSoundFlagInstancePerChannel);
    clip->m_IsTrackerFormat = false;
    EXPECT_EQ(clip->GetSoundFlags(FMOD_CREATECOMPRESSEDSAMPLE), 0u);
}

TEST_F(AudioClipTest, TheStoredFormListsItsFieldsInOrderWithTheirTypesAndAlignment)
{
    AudioClip* clip = MakeClip();
    TypeTree tree;
    BuildStoredTree(tree, *clip, "AudioClip");
    struct Field
    {
        const char* name;
        const char* type;
        bool aligned;
    };
    // The order of this table is part of the check, since the loop walks the stored children side
    // by side with it. Moving, adding or retyping a stored field has to be matched here.
    const Field fields[] = {
        {"m_Name", "string", false},
        {"m_LoadType", "int", false},
        {"m_Channels", "int", false},
        {"m_Frequency", "int", false},
        {"m_BitsPerSample", "int", false},
        {"m_Length", "float", false},
        {"m_IsTrackerFormat", "bool", false},
        {"m_Ambisonic", "bool", true},
        {"m_SubsoundIndex", "int", false},
        {"m_PreloadAudioData", "bool", false},
        {"m_LoadInBackground", "bool", false},
        {"m_Legacy3D", "bool", true},
        {"m_Resource", "StreamedResource", false},
        {"m_CompressionFormat", "int", true},
    };
    TypeTreeIterator child = tree.Root().FirstChild();
    for (const Field& field : fields)
    {
        // A missing field stops the test here, before the name and type of a null iterator are
        // asked for.
        ASSERT_FALSE(child.IsNull()) << field.name;
        EXPECT_STREQ(child.Name(), field.name);
        EXPECT_STREQ(child.Type(), field.type) << field.name;
        // Bit 0x4000 of the meta flag marks alignment after a field. In the table the last bool of
        // each run carries it, m_Ambisonic and m_Legacy3D, and so does the closing
        // m_CompressionFormat.
        EXPECT_EQ((child.GetNode().m_MetaFlag & 0x4000u) != 0, field.aligned) << field.name;
        child = child.Next();
    }
    // A null iterator after the last row shows that no further field is stored.
    EXPECT_TRUE(child.IsNull());
    // The walk above compares only the type name of the resource, so its own members are listed
    // separately, again in order.
    const TypeTreeIterator resource = FindStoredChild(tree.Root(), "m_Resource");
    std::vector<std::string> parts;
    for (TypeTreeIterator part = resource.FirstChild(); !part.IsNull(); part = part.Next())
        parts.push_back(std::string(part.Name()) + ":" + part.Type());
    EXPECT_EQ(parts, (std::vector<std::string>{"m_Source:string", "m_Offset:UInt64", "m_Size:UInt64"}));
}

TEST_F(AudioClipTest, AStoredClipLoadsPlaysAtItsStartClockAndAnswersItsStoredValues)
{
    Start();
    AudioClip* clip = StoredClip("stored.wav", 4800);
    EXPECT_EQ(clip->GetLoadState(), SoundHandleShared::kLoadStateNone);
    EXPECT_TRUE(clip->LoadAudioData());
    EXPECT_EQ(clip->GetLoadState(), SoundHandleShared::kLoadStateLoaded);
    EXPECT_TRUE(clip->IsReadyToPlay());
    // The stored values stand even where the kit sound says otherwise (it is 48000 Hz).
    EXPECT_EQ(clip->GetFrequency(), 44100);
    // The count follows the stored values: 0.1 seconds at 44100 Hz are 4410 samples, although the
    // file holds 4800 frames.
    EXPECT_EQ(clip->GetSampleCount(), 4410u);
    EXPECT_EQ(clip->GetChannelCount(), 1);
    // The size must exceed the bare instance, so it has to count more than the handle's own
    // bookkeeping.
    EXPECT_GT(clip->GetMemorySize(), static_cast<uint32_t>(sizeof(SoundHandle::Instance)));
    // The start clock is wider than 32 bits, so both halves are tested: 0x100000123 must reach the
    // kit as high word 1 and low word 0x123.
    SoundChannel channel = clip->CreateChannel(true, 0x100000123ull);
    ASSERT_TRUE(channel.IsValid());
    uint32_t high = 0;
    uint32_t low = 0;
    channel->GetFMODChannel()->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &high, &low);
    EXPECT_EQ(high, 1u);
    EXPECT_EQ(low, 0x123u);
    std::vector<float> samples(4);
    EXPECT_TRUE(clip->GetData(samples.data(), 4, 0));
    EXPECT_EQ(samples[0], 0.25f);
    // A negative offset is refused instead of being read as a large unsigned one.
    EXPECT_FALSE(clip->GetData(samples.data(), 4, -1));
    // The channel is stopped before the unload, so the unload below meets a sound that is loaded
    // and not playing.
    channel->Stop();
    // Unloading a loaded sound does not warn; the handle goes and the sound manager lets it go.
    LogCapture capture;
    EXPECT_TRUE(clip->UnloadAudioData());
    EXPECT_EQ(capture.Entries().size(), 0u);
    EXPECT_EQ(clip->GetLoadState(), SoundHandleShared::kLoadStateNone);
    // The count is read without an Update in between, so the unload itself must have taken the
    // sound out of the manager's loaded list.
    EXPECT_EQ(manager->GetSoundManager()->GetLoadedSoundCount(), 0u);
    // A channel makes its sound when there is none yet.
    SoundChannel again = clip->CreateChannel(false, 0);
    EXPECT_TRUE(again.IsValid());
    EXPECT_EQ(clip->GetLoadState(), SoundHandleShared::kLoadStateLoaded);
    again->Stop();
}

TEST_F(AudioClipTest, UnloadingASoundThatStillOpensWarns)
{
    Start();
    GateOpens();
    // The gate has to close before the load begins; otherwise the open could finish and the
    // loading state below would not be seen.
    CloseGate();
    AudioClip* clip = StoredClip("slow.wav", 4800);
    // Only a background load returns while the file is still opening. A blocking one would wait at
    // the closed gate.
    clip->m_LoadInBackground = true;
    clip->LoadAudioData();
    EXPECT_EQ(clip->GetLoadState(), SoundHandleShared::kLoadStateLoadingContainer);
    EXPECT_FALSE(clip->IsReadyToPlay());
    LogCapture capture;
    // The gate opens right before the unload with no manager update between them, so the clip
    // still counts as unfinished and the warning is due, while the open itself can go on.
    OpenGate();
    clip->UnloadAudioData();
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Entries()[0].type, kLogTypeWarning);
    // rfind with position 0 matches only at the start, so the message may carry more text after
    // this sentence.
    EXPECT_EQ(capture.Entries()[0].message.rfind("Dynamically unloading a sound that hasn't finished loading yet.", 0), 0u);
    // The sound may be in neither list: an interrupted load must not stay behind as loading or
    // turn up later as loaded.
    EXPECT_EQ(manager->GetSoundManager()->GetLoadingSoundCount() + manager->GetSoundManager()->GetLoadedSoundCount(), 0u);
}

TEST_F(AudioClipTest, AStreamedClipLetsGoOfItsSoundWhenItsChannelEnds)
{
    Start();
    // 30000 frames at 48000 Hz last 0.625 seconds, above the half second from which the mode table
    // keeps a stereo stream a stream, yet short enough to play to its end here.
    AudioClip* clip = StoredClip("stream.wav", 30000, kAudioClipStream);
    SoundChannel channel = clip->CreateChannel(false, 0);
    ASSERT_TRUE(channel.IsValid());
    // Clip sounds are made looping; the source says whether a channel loops.
    channel->SetLoop(false);
    ASSERT_TRUE(clip->GetSound().IsValid());
    EXPECT_NE(clip->GetSound()->GetMode() & FMOD_CREATESTREAM, 0u);
    SoundManager& sounds = *manager->GetSoundManager();
    // Nothing stops the channel, so it goes invalid only by reaching its end while frames run.
    ASSERT_TRUE(RunFramesUntil(sounds, [&] { return !channel.IsValid(); }));
    EXPECT_FALSE(clip->GetSound().IsValid());
    // One more update lets the manager finish with the sound. The sum also counts disposed sounds,
    // so one merely waiting for removal would fail the test.
    sounds.Update();
    EXPECT_EQ(sounds.GetLoadedSoundCount() + sounds.GetDisposedSoundCount(), 0u);
}

TEST_F(AudioClipTest, ADestroyedClipUnloadsItsSoundsAndLeavesOthersItNamedWithNoClip)
{
    SoundManager& sounds = Start();
    AudioClip* clip = StoredClip("gone.wav", 480);
    clip->LoadAudioData();
    SoundHandle own = clip->GetSound();
    // A clip without a resource of its own (as a script clip) is not unloaded by resource.
    AudioClip* bare = MakeClip();
    // This handle is opened on the first clip's resource but names the bare clip as its owner, so
    // it tells the two ways of letting go apart.
    SoundHandle named = sounds.GetHandle(clip->m_Resource, 0, bare->CalculateFMODMode(), 0, bare, true);
    ASSERT_EQ(named->GetSampleClip(), static_cast<SoundClipInterface*>(bare));
    // The test destroys both clips itself, so the list is emptied first to keep TearDown from
    // doing it again.
    m_Clips.clear();
    DestroyObjectInstance(clip);
    // The clip's own sound goes with it, so a handle held elsewhere turns invalid and has to be
    // tested before use.
    EXPECT_FALSE(own.IsValid());
    DestroyObjectInstance(bare);
    ASSERT_TRUE(named.IsValid());
    // The sound outlives the bare clip, so its back pointer must be cleared; left in place it
    // would point at a destroyed object.
    EXPECT_EQ(named->GetSampleClip(), nullptr);
}

TEST_F(AudioClipTest, ClipsWhoseStateDiffersFromLoadingAreListedAndPutBackWhenPlayEnds)
{
    SoundManager& sounds = Start();
    AudioClip* preloaded = StoredClip("pre.wav", 480);
    AudioClip* onDemand = StoredClip("demand.wav", 480);
    // This makes the unloaded state the clip's normal one. The other clip keeps the value from
    // Reset, which the counts below treat as preloaded.
    onDemand->m_PreloadAudioData = false;
    // Loaded as loading would: not listed. Loaded although not preloaded: listed.
    preloaded->LoadAudioData();
    EXPECT_EQ(sounds.GetModifiedClipCount(), 0u);
    // The load goes against the clip's preload setting, which is what puts it on the list of
    // modified clips.
    onDemand->LoadAudioData();
    EXPECT_EQ(sounds.GetModifiedClipCount(), 1u);
    // Written data lists a clip; listing it twice keeps one entry.
    std::vector<float> data(16, 0.5f);
    EXPECT_TRUE(preloaded->SetData(data.data(), 16, 0));
    EXPECT_TRUE(preloaded->SetData(data.data(), 16, 0));
    EXPECT_EQ(sounds.GetModifiedClipCount(), 2u);
    // Leaving play mode puts each listed clip back into the state its preload setting asks for and
    // empties the list.
    sounds.OnExitPlayMode();
    EXPECT_EQ(sounds.GetModifiedClipCount(), 0u);
    // The clip that was loaded on demand lets its sound go; the preloaded one keeps it.
    EXPECT_FALSE(onDemand->GetSound().IsValid());
    EXPECT_TRUE(preloaded->GetSound().IsValid());
    // Unloaded although preloaded: listed, until the clip goes.
    preloaded->UnloadAudioData();
    EXPECT_EQ(sounds.GetModifiedClipCount(), 1u);
    // For this clip being unloaded is the normal state, so the call adds no entry and the count
    // stays at the one for the preloaded clip.
    onDemand->UnloadAudioData();
    EXPECT_EQ(sounds.GetModifiedClipCount(), 1u);
    // The preloaded clip was made first, so it is the front entry. It leaves the list before it is
    // destroyed here, and its entry with the sound manager must go too, or the manager would keep
    // a dead clip.
    m_Clips.erase(m_Clips.begin());
    DestroyObjectInstance(preloaded);
    EXPECT_EQ(sounds.GetModifiedClipCount(), 0u);
}

TEST_F(AudioClipTest, ThePCMQueueTakesWholeBlocksBelow65536BytesAndGivesThemFromTheFront)
{
    AudioClip* clip = MakeClip();
    // Without legacy data the queue calls are refused with an error, so this has to come first.
    clip->EnsureLegacyData();
    std::vector<uint8_t> big(65536, 7);
    // The limit holds for the queue's total and is exclusive: 65536 bytes are refused at once,
    // 65535 fit, and one byte more is refused because the total would reach 65536.
    EXPECT_FALSE(clip->QueueAudioData(big.data(), 65536));
    EXPECT_EQ(clip->GetQueuedByteCount(), 0u);
    EXPECT_TRUE(clip->QueueAudioData(big.data(), 65535));
    EXPECT_FALSE(clip->QueueAudioData(big.data(), 1));
    clip->ClearQueue();
    const uint8_t first[] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(clip->QueueAudioData(first, sizeof(first)));
    uint8_t out[8] = {};
    void* buffer = out;
    // Asking for 6 of 5 bytes fails as a whole. Nothing is handed out and all 5 stay queued.
    EXPECT_FALSE(clip->GetQueuedAudioData(&buffer, 6));
    EXPECT_EQ(clip->GetQueuedByteCount(), 5u);
    EXPECT_TRUE(clip->GetQueuedAudioData(&buffer, 2));
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
    // Each call writes from the start of the buffer, so the remaining bytes 3, 4 and 5 land in
    // out[0] to out[2] over the earlier 1 and 2.
    EXPECT_TRUE(clip->GetQueuedAudioData(&buffer, 3));
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[2], 5);
    EXPECT_EQ(clip->GetQueuedByteCount(), 0u);
}

TEST_F(AudioClipTest, TheQueueCallsOnAStoredClipAreRefusedWithTheirFunctionTexts)
{
    AudioClip* clip = MakeClip();
    LogCapture capture;
    uint8_t bytes[4] = {};
    void* buffer = bytes;
    EXPECT_FALSE(clip->QueueAudioData(bytes, 4));
    EXPECT_FALSE(clip->GetQueuedAudioData(&buffer, 4));
    // ClearQueue returns nothing, so its refusal shows only in the log.
    clip->ClearQueue();
    std::vector<std::string> messages;
    for (const CapturedLogEntry& entry : capture.Entries())
    {
        EXPECT_EQ(entry.type, kLogTypeError);
        messages.push_back(entry.message);
    }
    // The texts hold the full signatures and are compared word for word and in call order, so
    // changing a signature or its spelling in the message fails here.
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Trying to call bool AudioClip::QueueAudioData(const void*, unsigned int) on non-legacy AudioClip!",
                            "Trying to call bool AudioClip::GetQueuedAudioData(void**, unsigned int) on non-legacy AudioClip!",
                            "Trying to call void AudioClip::ClearQueue() on non-legacy AudioClip!",
                        }));
}

TEST_F(AudioClipTest, AScriptClipRefusesCountsTheKitCannotHoldAndNamesWhy)
{
    Start();
    struct Row
    {
        int32_t length;
        int32_t channels;
        const char* says;
    };
    // 70000 channels would pass as 4464 once cut to 16 bits; 2^29 frames of 2 channels are 4 GiB.
    const Row rows[] = {{0, 1, "a length of 0 samples"}, {-5, 2, "a length of -5 samples"}, {100, 0, "with 0 channels"},
        {100, 9, "with 9 channels"}, {100, 70000, "with 70000 channels"},
        {1 << 29, 2, "more than 4 GiB"}, {(1 << 27) + 1, 8, "more than 4 GiB"}};
    // The sizes count 4 bytes a sample. 2^29 frames of 2 channels come to exactly 2^32 bytes and
    // are already refused; 2^27 + 1 frames of 8 channels pass that limit by 32 bytes. A product
    // cut to 32 bits would be 0 and 32 and look small.
    for (const Row& row : rows)
    {
        // Each row gets a new clip, so the checks for no sound and no legacy data cannot be met or
        // missed because of an earlier row.
        AudioClip* clip = MakeClip();
        LogCapture capture;
        EXPECT_FALSE(clip->InitScriptClip("made", row.length, row.channels, 48000, true)) << row.says;
        ASSERT_EQ(capture.Entries().size(), 1u) << row.says;
        EXPECT_EQ(capture.Entries()[0].type, kLogTypeError);
        EXPECT_NE(capture.Entries()[0].message.find(row.says), std::string::npos) << capture.Entries()[0].message;
        EXPECT_NE(capture.Entries()[0].message.find("'made'"), std::string::npos);
        EXPECT_FALSE(clip->GetSound().IsValid());
        // A refused clip must stay as it was: the checks come before the legacy data is made, or
        // the clip would accept queue calls.
        EXPECT_FALSE(clip->IsLegacy());
    }
}

TEST_F(AudioClipTest, AScriptClipAsksTheKitForItsFloatsAsAStreamOrASample)
{
    Start();
    struct Row
    {
        bool stream;
        FMOD_MODE mode;
    };
    // The two modes share the bits 0x452 and differ in one: the stream adds 0x080, the sample
    // 0x100.
    for (const Row& row : {Row{true, 0x4D2u}, Row{false, 0x552u}})
    {
        AudioClip* clip = MakeClip();
        ASSERT_TRUE(clip->InitScriptClip("made", 1000, 2, 44100, row.stream));
        ASSERT_TRUE(clip->GetSound().IsValid());
        FMOD::Sound* sound = clip->GetSound()->GetFMODSound();
        ASSERT_NE(sound, nullptr);
        unsigned int bytes = 0;
        ASSERT_EQ(sound->getLength(&bytes, FMOD_TIMEUNIT_PCMBYTES), FMOD_OK);
        // 1000 frames of 2 channels at 4 bytes a float make 8000 bytes; the length given to
        // InitScriptClip counts frames, not single values.
        EXPECT_EQ(bytes, 8000u);
        FMOD_MODE mode = 0;
        ASSERT_EQ(sound->getMode(&mode), FMOD_OK);
        // Only the low 16 bits are compared, so flags the kit reports above them do not matter.
        EXPECT_EQ(mode & 0xFFFFu, row.mode);
        EXPECT_STREQ(clip->GetName(), "made");
        EXPECT_EQ(clip->GetChannelCount(), 2);
        EXPECT_EQ(clip->GetFrequency(), 44100);
        EXPECT_EQ(clip->GetSampleCount(), 1000u);
        EXPECT_EQ(clip->GetBitsPerSample(), 32);
        EXPECT_TRUE(clip->IsReadyToPlay());
        // Without scripts the reader has no one to ask: the sample reads silence.
        if (!row.stream)
        {
            // The buffer starts at 1.0 so that silence has to be written: a read that left it
            // alone would fail. It holds 1000 frames times 2 channels.
            std::vector<float> samples(2000, 1.0f);
            ASSERT_TRUE(clip->GetData(samples.data(), 1000, 0));
            EXPECT_EQ(samples, std::vector<float>(2000, 0.0f));
        }
    }
}

TEST_F(AudioClipTest, TheScriptCallbacksOfASoundWithoutAScriptClipFailWithTheirCodes)
{
    SoundManager& sounds = Start();
    float out[4] = {};
    // With no sound there is no clip to ask, and the read answers end of file while the seek
    // answers that it could not seek. These calls run before the capture starts, so their logging
    // is not checked.
    EXPECT_EQ(AudioClip::ScriptPCMReadCallback(nullptr, out, sizeof(out)), FMOD_ERR_FILE_EOF);
    EXPECT_EQ(AudioClip::ScriptPCMSetPositionCallback(nullptr, 0, 10, FMOD_TIMEUNIT_PCM), FMOD_ERR_FILE_COULDNOTSEEK);
    // A stored clip's sound names a clip without legacy data.
    AudioClip* stored = StoredClip("stored.wav", 64);
    ASSERT_TRUE(stored->LoadAudioData());
    // Frames run until the sound is loaded, so that the kit sound taken next is the finished one.
    ASSERT_TRUE(RunFramesUntil(sounds, [&] { return stored->GetSound().GetLoadState() == SoundHandleShared::kLoadStateLoaded; }));
    FMOD::Sound* sound = stored->GetSound()->GetFMODSound();
    LogCapture capture;
    // The clip is found through the sound here, and having no legacy data it is refused. The code
    // returned is the same as for null, but this time one error naming the function is expected.
    EXPECT_EQ(AudioClip::ScriptPCMReadCallback(sound, out, sizeof(out)), FMOD_ERR_FILE_EOF);
    EXPECT_EQ(AudioClip::ScriptPCMSetPositionCallback(sound, 0, 10, FMOD_TIMEUNIT_PCM), FMOD_ERR_FILE_COULDNOTSEEK);
    ASSERT_EQ(capture.Entries().size(), 2u);
    EXPECT_EQ(capture.Entries()[0].message, "Trying to call static FMOD_RESULT AudioClip::ScriptPCMReadCallback(FMOD_SOUND*, "
                                            "void*, unsigned int) on non-legacy AudioClip!");
    EXPECT_EQ(capture.Entries()[1].message, "Trying to call static FMOD_RESULT AudioClip::ScriptPCMSetPositionCallback("
                                            "FMOD_SOUND*, int, unsigned int, FMOD_TIMEUNIT) on non-legacy AudioClip!");
}

TEST(AudioClipTypes, AnExtensionNamesItsAudioTypeCaseSensitively)
{
    struct Row
    {
        const char* extension;
        int32_t type;
        bool supported;
    };
    const Row rows[] = {{"ogg", 14, true}, {"mp2", 13, false}, {"mp3", 13, false}, {"wav", 20, true}, {"it", 10, true},
        {"xm", 21, true}, {"s3m", 17, true}, {"mod", 12, true}, {"XM", 0, false}, {"Ogg", 0, false}, {"", 0, false},
        {"aiff", 0, false}};
    for (const Row& row : rows)
    {
        EXPECT_EQ(GetAudioTypeFromExtension(row.extension), row.type) << row.extension;
        // Having a type is not the same as being supported: mp2 and mp3 both map to 13, which is
        // refused. An unknown extension gives 0, which is refused as well.
        EXPECT_EQ(IsSupportedURLAudioType(GetAudioTypeFromExtension(row.extension)), row.supported) << row.extension;
    }
    EXPECT_EQ(GetAudioTypeFromExtension(nullptr), 0);
}

// The mixed output goes to a WAV file that tests read back sample by sample. The file is chosen in
// SetUp, before a test calls Start(), and a test closes the kit before it reads the file.
class AudioClipOutputTest : public AudioClipTest
{
protected:
    void SetUp() override
    {
        AudioClipTest::SetUp();
        m_Wav = UseWavOutput("clip.wav");
    }
    std::string m_Wav;
};

TEST_F(AudioClipOutputTest, AStoredOggVorbisClipPlaysWhatVorbisfileDecodesFromItsStartClock)
{
    Start();
    // The clip's bytes lie 40 bytes into its resource file.
    ASSERT_NO_FATAL_FAILURE(MakeTwoToneClip(40));
    manager->Update();
    // Blocks are 1024 frames long, so the start lies two blocks ahead and 5 frames past that,
    // which shows that a sound can begin inside a block.
    const uint64_t start = manager->GetDSPClock() + 2048 + 5;
    SoundChannel channel = m_Clip->CreateChannel(false, start);
    ASSERT_TRUE(channel.IsValid());
    // Clip sounds are made looping, so without this the channel would never end and the check
    // after the blocks would fail.
    channel->SetLoop(false);
    Blocks(52);
    EXPECT_FALSE(channel.IsValid());
    m_Clip->UnloadAudioData();
    // The kit is closed before the file is read, so that the output is no longer being written.
    manager->CloseFMOD();
    const std::vector<float> samples = ReadAudioKitTestFloats(m_Wav, 44);
    // The checks below read up to frame start + m_Reference.size(), one past the clip. This makes
    // sure that the frame exists in the interleaved stereo data.
    ASSERT_GE(samples.size(), 2 * (start + m_Reference.size() + 1));
    for (size_t frame = 0; frame < start; ++frame)
        ASSERT_EQ(samples[2 * frame], 0.0f) << frame;
    // Index 2 * frame picks the first channel of each stereo frame. The reference holds one value
    // a frame, scaled by the gain of a centred sound, and the small tolerance leaves room for
    // float rounding.
    for (size_t frame = 0; frame < m_Reference.size(); ++frame)
        ASSERT_NEAR(samples[2 * (start + frame)], m_Reference[frame] * kAudioKitCentreGain, 1e-6) << frame;
    // The frame right after the clip must be silent, so neither a loop nor a surplus decoded
    // sample follows.
    EXPECT_EQ(samples[2 * (start + m_Reference.size())], 0.0f);
}

TEST_F(AudioClipOutputTest, AClipOfABankInACodecWithoutDecoderSaysSoOnceAndPlaysSilence)
{
    Start();
    struct Row
    {
        uint32_t codec;
        const char* name;
    };
    for (const Row& row : {Row{FMOD_SOUND_FORMAT_MPEG, "MPEG"}, Row{FMOD_SOUND_FORMAT_VORBIS, "Vorbis"}})
    {
        std::vector<SoundBankSubSound> subSounds(1);
        subSounds[0].samples = 1152;
        // The payload is filler: the bank names a codec that cannot be decoded here, so the bytes
        // never have to form real frames.
        subSounds[0].data = std::string(417, '\x55');
        AudioClip* clip = MakeClip();
        // The message quotes the clip's name. Both rows name the clip after its codec, so the
        // expected text is built from one string.
        clip->SetName(row.name);
        clip->m_Resource = WriteData("coded.resource", WriteSoundBank(row.codec, subSounds).bytes);
        clip->m_Channels = 2;
        clip->m_Frequency = 44100;
        clip->m_Length = 1152.0f / 44100.0f;
        LogCapture capture;
        // Loading still succeeds; the missing decoder shows in the message and in channels that
        // are not valid.
        EXPECT_TRUE(clip->LoadAudioData());
        // Three tries show that the message belongs to the clip and is not repeated with each
        // play.
        for (int play = 0; play < 3; ++play)
            EXPECT_FALSE(clip->CreateChannel(false, 0).IsValid()) << row.name;
        const std::string expected = std::string("The sound bank of clip '") + row.name + "' uses the " + row.name +
            " codec, which this player cannot decode; the clip plays no sound";
        size_t said = 0;
        // Only exact matches are counted, so other entries in the log do not disturb the check.
        for (const CapturedLogEntry& entry : capture.Entries())
            said += entry.message == expected ? 1 : 0;
        EXPECT_EQ(said, 1u) << row.name;
    }
    for (int block = 0; block < 4; ++block)
        manager->Update();
    manager->CloseFMOD();
    const std::vector<float> samples = ReadAudioKitTestFloats(m_Wav, 44);
    // Four updates of 1024 stereo frames must give at least 8192 values. Without this, an empty
    // file would pass the silence loop.
    ASSERT_GE(samples.size(), 2u * 4 * 1024);
    for (float sample : samples)
        ASSERT_EQ(sample, 0.0f);
}

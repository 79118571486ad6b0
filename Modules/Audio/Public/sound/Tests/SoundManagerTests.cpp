// The sound manager: sharing of loaded sounds, the loading list and its polls, sub-sounds, the
// type hint's second try, disposal and the handles it empties, memory answers, loop points of
// primed clips and the voice limit.
#include "Modules/Audio/Public/sound/Tests/SoundTestScope.h"

#include <cmath>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Tests/MediaFixtures/OggVorbisWriter.h"
#include "Tests/MediaFixtures/SoundBankWriter.h"

namespace
{
// Counts the entries that match in both type and text. A plain Contains cannot tell one report
// from two, and some tests below need exactly one.
size_t CountLogged(const LogCapture& capture, LogType type, const char* text)
{
    size_t count = 0;
    for (const CapturedLogEntry& entry : capture.Entries())
        count += entry.type == type && entry.message.find(text) != std::string::npos ? 1 : 0;
    return count;
}

// FMOD_NONBLOCKING is left out, so GetHandle returns a sound that is already in the loaded state.
// Tests that need the loading list add that flag themselves.
constexpr FMOD_MODE kSampleMode = FMOD_CREATESAMPLE | FMOD_LOOP_OFF | FMOD_2D;
} // namespace

TEST_F(SoundManagerTest, LoadedSoundsAreSharedUnlessANewOneIsAskedFor)
{
    SoundManager& sounds = Start();
    SoundTestClip clip;
    const StreamedResource resource = WriteData("a.wav", ConstantWav(480, 1000));
    SoundHandle first = sounds.GetHandle(resource, -1, kSampleMode, 0, &clip, false);
    ASSERT_TRUE(first.IsValid());
    EXPECT_EQ(first->GetLoadState(), SoundHandleShared::kLoadStateLoaded);
    struct Row
    {
        const char* name;
        FMOD_MODE mode;
        uint32_t flags;
        bool forceNew;
        bool shared;
    };
    // Each row after the first changes one argument of the request that made `first`, so a failing
    // row names the argument that decides sharing.
    const Row rows[] = {
        {"same data, mode and flags", kSampleMode, 0, false, true},
        {"forceNew", kSampleMode, 0, true, false},
        {"another mode", kSampleMode | FMOD_3D, 0, false, false},
        {"one instance per channel", kSampleMode, kSoundFlagInstancePerChannel, false, false},
    };
    for (const Row& row : rows)
    {
        // `second` goes out of scope at the end of each pass, so a sound made for one row has lost
        // its only handle before the next row asks.
        SoundHandle second = sounds.GetHandle(resource, -1, row.mode, row.flags, &clip, row.forceNew);
        ASSERT_TRUE(second.IsValid()) << row.name;
        EXPECT_EQ(second.GetInstance() == first.GetInstance(), row.shared) << row.name;
    }
    // Of several loaded sounds on the same data the oldest is shared; a disposed one never is.
    SoundHandle newer = sounds.GetHandle(resource, -1, kSampleMode, 0, &clip, true);
    EXPECT_EQ(sounds.GetHandle(resource, -1, kSampleMode, 0, &clip, false).GetInstance(), first.GetInstance());
    // The instance pointer is taken before the call because Dispose empties `first`, after which
    // the handle no longer leads to the instance.
    SoundHandle::Instance* oldest = first.GetInstance();
    oldest->Dispose();
    // Asked before any Update, while the disposed sound is still queued, and again after the
    // Update that frees it. Both times the answer must be `newer`.
    EXPECT_EQ(sounds.GetHandle(resource, -1, kSampleMode, 0, &clip, false).GetInstance(), newer.GetInstance());
    sounds.Update();
    EXPECT_EQ(sounds.GetHandle(resource, -1, kSampleMode, 0, &clip, false).GetInstance(), newer.GetInstance());
    // A sound of per-channel instances is never handed out again.
    SoundHandle perChannel = sounds.GetHandle(resource, -1, kSampleMode, kSoundFlagInstancePerChannel, &clip, false);
    // `perChannel` still holds the first sound here, so the second request gets a new instance
    // because of the flag and not because the first one was gone.
    SoundHandle again = sounds.GetHandle(resource, -1, kSampleMode, kSoundFlagInstancePerChannel, &clip, false);
    EXPECT_NE(perChannel.GetInstance(), again.GetInstance());
}

TEST_F(SoundManagerTest, WavAndOggResourcesOpenOnTheSecondTryAfterTheBankHintIsRefused)
{
    SoundManager& sounds = Start();
    SoundTestClip clip;
    // The resource is a range inside a larger file: the kit reads only those bytes.
    const std::string wav = ConstantWav(100, 2000, 22050);
    // 64 bytes of filler come before the WAV data and 16 after it. The range of offset 64 and
    // wav.size() leaves out both, so an open that ignored the offset would meet 'x' bytes instead
    // of a RIFF header.
    StreamedResource resource = WriteData("packed.resource", std::string(64, 'x') + wav + std::string(16, 'y'));
    resource.m_Offset = 64;
    resource.m_Size = wav.size();
    // The capture starts before GetHandle, so it would also record a message from the first,
    // refused try. An empty log shows that a try that is made good by the second one stays silent.
    LogCapture capture;
    SoundHandle handle = sounds.GetHandle(resource, -1, kSampleMode, 0, &clip, false);
    ASSERT_TRUE(handle.IsValid());
    EXPECT_EQ(capture.Entries().size(), 0u);
    EXPECT_EQ(handle->GetLengthPCM(), 100u);
    EXPECT_EQ(handle->GetFrequency(), 22050.0f);
    EXPECT_EQ(handle->GetNumChannels(), 1);
    EXPECT_EQ(handle->GetBitsPerSample(), 16);
    // A raw Ogg Vorbis resource opens the same way.
    const std::string ogg = WriteOggVorbis(2, 44100, std::vector<float>(2 * 4410, 0.25f));
    StreamedResource vorbis = WriteData("vorbis.resource", std::string(100, 'z') + ogg);
    vorbis.m_Offset = 100;
    vorbis.m_Size = ogg.size();
    SoundHandle played = sounds.GetHandle(vorbis, -1, kSampleMode, 0, &clip, false);
    ASSERT_TRUE(played.IsValid());
    EXPECT_EQ(played->GetLengthPCM(), 4410u);
    EXPECT_EQ(played->GetNumChannels(), 2);
    EXPECT_EQ(played->GetFrequency(), 44100.0f);
    EXPECT_EQ(capture.Entries().size(), 0u);
}

// A streamed Ogg Vorbis clip is not decoded when it opens: "FMODStream" holds the blocks the
// 64000-byte stream buffer asks for, "FMODSample" only the frames a channel reads, however long
// the clip (20 s here, 3.8 MB decoded).
TEST_F(SoundManagerTest, ALongStreamedOggClipHoldsOnlyItsStreamBuffers)
{
    SoundManager& sounds = Start();
    SoundTestClip clip;
    std::vector<float> frames(2u * 44100 * 20);
    // `at / 2` is the frame number, so both channels of a frame get the same value of the sine.
    for (size_t at = 0; at < frames.size(); ++at)
        frames[at] = 0.25f * std::sin(static_cast<float>(at / 2) * 0.02f);
    const std::string ogg = WriteOggVorbis(2, 44100, frames);
    const StreamedResource resource = WriteData("long.resource", ogg);
    // Both baselines are read before the sound exists, so the differences below count what this
    // sound adds and nothing that was already live under the two labels.
    const int64_t streamBytes = GetMemoryLabelLiveBytes(kMemFMODStream);
    const int64_t sampleBytes = GetMemoryLabelLiveBytes(kMemFMODSample);
    SoundHandle handle =
        sounds.GetHandle(resource, -1, FMOD_CREATESTREAM | FMOD_LOOP_OFF | FMOD_2D, 0, &clip, false);
    ASSERT_TRUE(handle.IsValid());
    // 44100 * 20 is 882000 frames. The full length is known right after opening, although the
    // memory checks that follow show that the clip has not been decoded.
    EXPECT_EQ(handle->GetLengthPCM(), 44100u * 20);
    // Before its first play a stream holds a block's raw bytes and its decoder.
    EXPECT_LT(GetMemoryLabelLiveBytes(kMemFMODStream) - streamBytes, 16 * 1024);
    EXPECT_LT(GetMemoryLabelLiveBytes(kMemFMODSample) - sampleBytes, 16 * 1024);
    FMOD::Sound* sound = handle->GetFMODSound();
    ASSERT_NE(sound, nullptr);
    // Fills the stream's read-ahead without playing a channel, so the next measurement sees full
    // buffers. Taken before this call, it would see only the small opening state checked above.
    ASSERT_EQ(sound->PrepareStream(), FMOD_OK);
    // 64000 bytes of 16-bit stereo are 40 blocks of 400 frames, held as floats: 128000 bytes.
    const int64_t ahead = GetMemoryLabelLiveBytes(kMemFMODStream) - streamBytes;
    // The lower bound proves that the read-ahead is really held under this label. The upper one
    // leaves 16 KiB for raw bytes and decoder state, far less than the whole decoded clip would
    // need.
    EXPECT_GE(ahead, 128000);
    EXPECT_LT(ahead, 128000 + 16 * 1024);
    EXPECT_LT(GetMemoryLabelLiveBytes(kMemFMODSample) - sampleBytes, 16 * 1024);
    handle = SoundHandle();
}

// A resource file past 4 GiB (sparse here): a clip stored beyond that point plays its own data,
// where an offset cut to 32 bits would find the other sound at the start of the file.
TEST_F(SoundManagerTest, AResourceBeyondFourGibibytesOfItsFileIsReadFromItsOwnPlace)
{
    SoundManager& sounds = Start();
    SoundTestClip clip;
    const std::string near = ConstantWav(50, 1000, 22050);
    const std::string far = ConstantWav(100, 2000, 22050);
    // The low 32 bits of this offset are 64, exactly where `near` is written. A cut offset would
    // therefore open a valid sound of 50 frames at level 1000, and the length and sample checks
    // would catch it.
    constexpr uint64_t kFarOffset = 0x100000000ull + 64;
    const std::string path = DataFolder().c_str() + std::string("/large.resource");
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(fseeko(file, 64, SEEK_SET), 0);
    ASSERT_EQ(fwrite(near.data(), 1, near.size(), file), near.size());
    // Seeking past the end and then writing leaves a hole that reads as zeros, so the file is
    // longer than 4 GiB while only the two small sounds are written. off_t must be 64 bits wide to
    // hold the position.
    ASSERT_EQ(fseeko(file, static_cast<off_t>(kFarOffset), SEEK_SET), 0);
    ASSERT_EQ(fwrite(far.data(), 1, far.size(), file), far.size());
    // Closing flushes the buffered bytes, which has to happen before the manager opens the same
    // path.
    fclose(file);
    StreamedResource resource;
    resource.m_Source = path.c_str();
    resource.m_Offset = kFarOffset;
    resource.m_Size = far.size();
    LogCapture capture;
    SoundHandle handle = sounds.GetHandle(resource, -1, kSampleMode, 0, &clip, false);
    ASSERT_TRUE(handle.IsValid());
    EXPECT_EQ(capture.Entries().size(), 0u);
    EXPECT_EQ(handle->GetLengthPCM(), 100u);
    float samples[100] = {};
    ASSERT_TRUE(handle->GetData(samples, 100, 0));
    // 2000 / 32768 is exact in a float because the divisor is a power of two, so the samples can
    // be compared for equality. The first and the last frame are checked to cover both ends of the
    // range.
    EXPECT_EQ(samples[0], 2000.0f / 32768.0f);
    EXPECT_EQ(samples[99], 2000.0f / 32768.0f);
    // A length past 4 GiB is still refused: the kit's ranges are 32 bits long.
    resource.m_Size = 0x100000000ull;
    EXPECT_FALSE(sounds.GetHandle(resource, -1, kSampleMode, 0, &clip, false).IsValid());
    EXPECT_TRUE(capture.Contains("(the data is longer than 4 GiB)"));
    // The sound is let go before the file it was opened from is deleted.
    handle = SoundHandle();
    std::remove(path.c_str());
}

TEST_F(SoundManagerTest, ACreateTheKitRefusesIsReportedWithTheResourceAndGivesAnEmptyHandle)
{
    SoundManager& sounds = Start();
    SoundTestClip clip;
    const StreamedResource garbage = WriteData("garbage.resource", std::string(200, '\x7f'));
    // Copies the range of `garbage` and changes only the path, so the file that is not there is
    // the one difference.
    StreamedResource missing = garbage;
    missing.m_Source = (s_DataFolder + "/missing.resource").c_str();
    // A range past the end of its file.
    StreamedResource far = WriteData("valid.resource", ConstantWav(100, 5));
    // The low 32 bits of this offset are 0, where the file holds a valid WAV. If the offset were
    // cut to 32 bits, the open would succeed and the empty-handle check would fail.
    far.m_Offset = 0x100000000ull;
    // `garbage` is const and the other two are not, so their addresses have different pointer
    // types. The casts give the braced list one element type, without which the loop does not
    // compile.
    for (const StreamedResource* resource : {&garbage, static_cast<const StreamedResource*>(&missing), static_cast<const StreamedResource*>(&far)})
    {
        // A new capture for each resource keeps the count of one per resource instead of adding up
        // over the loop.
        LogCapture capture;
        SoundHandle handle = sounds.GetHandle(*resource, -1, kSampleMode, 0, &clip, false);
        EXPECT_FALSE(handle.IsValid()) << resource->m_Source.c_str();
        const std::string expected =
            std::string("Error: Cannot create FMOD::Sound instance for resource ") + resource->m_Source.c_str();
        // The text is matched as a substring, so a reason may follow the path. A count of one
        // shows that an open that tries more than once still reports a single error.
        EXPECT_EQ(CountLogged(capture, kLogTypeError, expected.c_str()), 1u) << resource->m_Source.c_str();
    }
    // A refused create must leave nothing behind in either list, or a later Update would work on a
    // sound that never opened.
    EXPECT_EQ(sounds.GetLoadedSoundCount(), 0u);
    EXPECT_EQ(sounds.GetLoadingSoundCount(), 0u);
}

TEST_F(SoundManagerTest, SubSoundMinusOnePlaysTheContainerAndAnIndexPlaysThatSubSound)
{
    SoundManager& sounds = Start();
    SoundTestClip clip;
    std::vector<SoundBankSubSound> subSounds(3);
    for (size_t index = 0; index < subSounds.size(); ++index)
    {
        // Lengths of 64, 128 and 192 frames with levels of 100, 200 and 300 keep the sub-sounds
        // apart. Index 1 must therefore report 128 frames below.
        subSounds[index].samples = 64 * (index + 1);
        subSounds[index].data = SoundBankPCM16(subSounds[index].samples, 2, [index](uint64_t, int) { return 100 * (index + 1); });
    }
    const StreamedResource resource = WriteData("bank.resource", WriteSoundBank(FMOD_SOUND_FORMAT_PCM16, subSounds).bytes);
    SoundHandle whole = sounds.GetHandle(resource, -1, kSampleMode, 0, &clip, false);
    ASSERT_TRUE(whole.IsValid());
    // With index -1 the opened sound is itself the one that plays, so there is no separate
    // container. With an index, the container is kept beside the sub-sound taken from it.
    EXPECT_EQ(whole->GetFMODContainer(), nullptr);
    int count = 0;
    ASSERT_EQ(whole->GetFMODSound()->getNumSubSounds(&count), FMOD_OK);
    EXPECT_EQ(count, 3);
    // Resource, mode and flags are the same as for `whole`, which is still loaded, so only the
    // index keeps the two requests from sharing an instance.
    SoundHandle second = sounds.GetHandle(resource, 1, kSampleMode, 0, &clip, false);
    ASSERT_TRUE(second.IsValid());
    EXPECT_NE(second.GetInstance(), whole.GetInstance());
    ASSERT_NE(second->GetFMODContainer(), nullptr);
    FMOD::Sound* expected = nullptr;
    ASSERT_EQ(second->GetFMODContainer()->getSubSound(1, &expected), FMOD_OK);
    // Asking the container for index 1 must give the very sound that the instance plays, not
    // merely one of equal length.
    EXPECT_EQ(second->GetFMODSound(), expected);
    EXPECT_EQ(second->GetLengthPCM(), 128u);
    EXPECT_EQ(second->GetNumChannels(), 2);
    // The user data of the played sound names the instance, for the kit's callbacks.
    void* userData = nullptr;
    second->GetFMODSound()->getUserData(&userData);
    EXPECT_EQ(SoundUserDataGeneric::OwnerIf(userData, SoundHandle::Instance::UserDataTypeId()), second.GetInstance());
}

TEST_F(SoundManagerTest, ANonBlockingSoundIsPolledToReadyAndStaysLoadedWithoutHandles)
{
    SoundManager& sounds = Start();
    GateOpens();
    // The gate is closed before the request, so the background open cannot finish until OpenGate.
    // Without that, the checks of the loading state would race with the open.
    CloseGate();
    SoundTestClip clip;
    const StreamedResource resource = WriteData("late.wav", ConstantWav(480, 1000));
    const FMOD_MODE mode = kSampleMode | FMOD_NONBLOCKING;
    SoundHandle handle = sounds.GetHandle(resource, -1, mode, 0, &clip, false);
    ASSERT_TRUE(handle.IsValid());
    SoundHandle::Instance* instance = handle.GetInstance();
    EXPECT_EQ(handle->GetLoadState(), SoundHandleShared::kLoadStateLoadingContainer);
    EXPECT_EQ(handle->GetLengthPCM(), 0u);
    // While it opens it is neither shared nor released when its last handle goes.
    SoundHandle other = sounds.GetHandle(resource, -1, mode, 0, &clip, false);
    EXPECT_NE(other.GetInstance(), instance);
    // From here on the test uses the raw `instance` pointer. That works because the manager keeps
    // a sound that is still opening even when no handle refers to it.
    handle.Release();
    // Update returns the number of sounds still loading, here the released one and `other`. Each
    // call polls a sound once, so two calls bring its update count to 2.
    EXPECT_EQ(sounds.Update(), 2);
    EXPECT_EQ(sounds.Update(), 2);
    EXPECT_TRUE(sounds.IsLoading(*instance));
    EXPECT_EQ(instance->GetUpdateCount(), 2);
    // Opening alone settles nothing: the next poll finds it ready.
    EXPECT_TRUE(sounds.AwaitLoading(instance));
    OpenGate();
    ASSERT_TRUE(RunFramesUntil(sounds, [&] { return sounds.IsLoaded(*instance); }));
    EXPECT_EQ(instance->GetLoadState(), SoundHandleShared::kLoadStateLoaded);
    EXPECT_EQ(sounds.GetDisposedSoundCount(), 0u);
    SoundHandle later = sounds.GetHandle(resource, -1, mode, 0, &clip, false);
    // Both sounds opened the same data with the same arguments and either may have become ready
    // first, so the test accepts both answers.
    EXPECT_TRUE(later.GetInstance() == instance || later.GetInstance() == other.GetInstance());
    EXPECT_EQ(later->GetLengthPCM(), 480u);
}

TEST_F(SoundManagerTest, ANonBlockingSoundThatFailsToOpenIsDisposedByTheNextUpdate)
{
    SoundManager& sounds = Start();
    SoundTestClip clip;
    const StreamedResource resource = WriteData("broken.wav", "RIFF\x10\x00\x00\x00WAVEjunkjunk");
    SoundHandle handle = sounds.GetHandle(resource, -1, kSampleMode | FMOD_NONBLOCKING, 0, &clip, false);
    ASSERT_TRUE(handle.IsValid());
    handle.Release();
    // The update that finds it failed queues it and frees it in its disposal step.
    ASSERT_TRUE(RunFramesUntil(sounds, [&] { return sounds.GetLoadingSoundCount() == 0; }));
    EXPECT_EQ(sounds.GetDisposedSoundCount(), 0u);
    // These counters are read without another Update in between, so they show that the failed
    // sound was already freed and nothing was left for a later call.
    EXPECT_EQ(sounds.m_DisposedCount, 1);
    EXPECT_EQ(sounds.m_DisposePendingCount, 0);
}

TEST_F(SoundManagerTest, AwaitLoadingAnswersWithoutBlocking)
{
    SoundManager& sounds = Start();
    GateOpens();
    SoundTestClip clip;
    const StreamedResource good = WriteData("good.wav", ConstantWav(48, 1));
    const StreamedResource bad = WriteData("bad.wav", "not a sound at all");
    SoundHandle loaded = sounds.GetHandle(good, -1, kSampleMode, 0, &clip, false);
    EXPECT_TRUE(sounds.AwaitLoading(loaded.GetInstance()));
    // A null instance has nothing to wait for and gives true, the same answer as a loaded sound.
    EXPECT_TRUE(sounds.AwaitLoading(nullptr));
    CloseGate();
    SoundHandle opening = sounds.GetHandle(good, -1, kSampleMode | FMOD_NONBLOCKING, 0, &clip, true);
    // True does not mean loaded: the gate is still closed and the next line finds the sound in its
    // loading state. Callers must check the load state before they rely on the data.
    EXPECT_TRUE(sounds.AwaitLoading(opening.GetInstance()));
    EXPECT_EQ(opening->GetLoadState(), SoundHandleShared::kLoadStateLoadingContainer);
    OpenGate();
    SoundHandle failing = sounds.GetHandle(bad, -1, kSampleMode | FMOD_NONBLOCKING, 0, &clip, false);
    SoundHandle::Instance* instance = failing.GetInstance();
    // The condition calls AwaitLoading itself, so the polling goes on until the open is known to
    // have failed. Only then does the check after the loop mean anything.
    ASSERT_TRUE(RunFramesUntil(sounds, [&] {
        sounds.AwaitLoading(instance);
        return instance->GetLoadState() == SoundHandleShared::kLoadStateFailed;
    }));
    EXPECT_FALSE(sounds.AwaitLoading(instance));
}

TEST_F(SoundManagerTest, DisposeEmptiesEveryHandleAndTheSoundIsReleasedByTheUpdate)
{
    SoundManager& sounds = Start();
    SoundTestClip clip;
    // Read before the sound and its handles exist, as the baseline for the comparison at the end
    // of the test.
    const int64_t audioBytes = GetMemoryLabelLiveBytes(kMemAudio);
    const StreamedResource resource = WriteData("d.wav", ConstantWav(480, 1000));
    SoundHandle first = sounds.GetHandle(resource, -1, kSampleMode, 0, &clip, false);
    SoundHandle second = first;
    SoundHandle third;
    // Together with `second`, this covers copy construction and assignment, including a copy made
    // from another copy. Dispose must reach all three handles, not just the one the instance was
    // taken from.
    third = second;
    ASSERT_TRUE(first.IsValid());
    SoundHandle::Instance* instance = first.GetInstance();
    instance->Dispose();
    for (SoundHandle* handle : {&first, &second, &third})
    {
        EXPECT_FALSE(handle->IsValid());
        EXPECT_EQ(handle->GetLoadState(), SoundHandleShared::kLoadStateNone);
        EXPECT_FALSE(handle->CreateChannel(false).IsValid());
    }
    // Dispose only queues the sound; the instance stays valid until the Update below frees it.
    // After that call `instance` must not be used.
    EXPECT_TRUE(sounds.IsQueuedForDisposal(*instance));
    sounds.Update();
    EXPECT_EQ(sounds.GetDisposedSoundCount(), 0u);
    first.Release();
    second.Release();
    third.Release();
    // Compared only after the emptied handles are released as well, so anything they still held
    // under this label has been given back.
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAudio), audioBytes);
}

TEST_F(SoundManagerTest, TheLastHandleQueuesALoadedSoundAndUnloadingAClipReleasesItsSounds)
{
    SoundManager& sounds = Start();
    SoundTestClip clip;
    const StreamedResource resource = WriteData("last.wav", ConstantWav(480, 1000));
    SoundHandle handle = sounds.GetHandle(resource, -1, kSampleMode, 0, &clip, false);
    SoundHandle::Instance* instance = handle.GetInstance();
    SoundHandle copy = handle;
    handle.Release();
    EXPECT_TRUE(sounds.IsLoaded(*instance));
    // Assigning an empty handle gives up the old reference just as Release does. As this was the
    // last one, the loaded sound moves to the disposal queue.
    copy = SoundHandle();
    EXPECT_TRUE(sounds.IsQueuedForDisposal(*instance));
    sounds.Update();
    EXPECT_EQ(sounds.GetLoadedSoundCount() + sounds.GetDisposedSoundCount(), 0u);

    SoundHandle a = sounds.GetHandle(resource, -1, kSampleMode, 0, &clip, false);
    SoundHandle b = sounds.GetHandle(resource, 0, kSampleMode, 0, &clip, false);
    SoundTestClip otherClip;
    // forceNew gives `c` an instance of its own, so it cannot be the one that `a` holds for the
    // clip about to be unloaded.
    SoundHandle c = sounds.GetHandle(resource, -1, kSampleMode, 0, &otherClip, true);
    sounds.UnloadClip(&clip);
    EXPECT_FALSE(a.IsValid());
    EXPECT_FALSE(b.IsValid());
    EXPECT_TRUE(c.IsValid());
    // No Update has run since UnloadClip, so the clip's sounds were released at once and not just
    // queued. The one loaded sound left is the one behind `c`.
    EXPECT_EQ(sounds.GetDisposedSoundCount(), 0u);
    EXPECT_EQ(sounds.GetLoadedSoundCount(), 1u);
}

TEST_F(SoundManagerTest, MemoryInfoIsTheRecordAloneUntilLoadedAndSumsTheSiblingRing)
{
    SoundManager& sounds = Start();
    GateOpens();
    SoundTestClip clip;
    const StreamedResource resource = WriteData("m.wav", ConstantWav(4800, 1000));
    CloseGate();
    SoundHandle opening = sounds.GetHandle(resource, -1, kSampleMode | FMOD_NONBLOCKING, 0, &clip, false);
    EXPECT_EQ(opening->GetMemoryInfo(false), sizeof(SoundHandle::Instance));
    OpenGate();
    SoundHandle loaded = sounds.GetHandle(resource, -1, kSampleMode, kSoundFlagInstancePerChannel, &clip, false);
    const unsigned int one = loaded->GetMemoryInfo(false);
    unsigned int kitBytes = 0;
    ASSERT_EQ(loaded->GetFMODSound()->getMemoryInfo(FMOD_MEMORY_ALL, 0, &kitBytes, nullptr), FMOD_OK);
    EXPECT_EQ(one, sizeof(SoundHandle::Instance) + kitBytes);
    // 4800 mono frames held as floats take 19200 bytes. Asking for more than 19199 accepts exactly
    // that amount or anything above it.
    EXPECT_GT(kitBytes, 4800u * sizeof(float) - 1);
    EXPECT_EQ(loaded->GetMemoryInfo(true), one);
    // A second channel of a per-channel sound makes a sibling on the same data.
    SoundHandle playing = loaded;
    SoundChannel firstChannel = playing.CreateChannel(true);
    SoundChannel secondChannel = playing.CreateChannel(true);
    ASSERT_TRUE(firstChannel.IsValid());
    ASSERT_TRUE(secondChannel.IsValid());
    ASSERT_NE(playing.GetInstance(), loaded.GetInstance());
    // The sum has to be the same from either member of the ring: every sibling counted once,
    // whichever one is asked.
    EXPECT_EQ(loaded->GetMemoryInfo(true), 2 * one);
    EXPECT_EQ(playing->GetMemoryInfo(true), 2 * one);
    firstChannel->Stop();
    secondChannel->Stop();
    // The non-blocking sound from the start of the test may still be in the loading list, so the
    // test waits for it to leave before it ends.
    ASSERT_TRUE(RunFramesUntil(sounds, [&] { return sounds.GetLoadingSoundCount() == 0; }));
}

TEST_F(SoundManagerTest, APrimedClipLoopsFromSample2112)
{
    SoundManager& sounds = Start();
    const StreamedResource resource = WriteData("primed.wav", ConstantWav(4800, 1000));
    struct Row
    {
        int32_t compressionFormat;
        unsigned int start;
        unsigned int end;
    };
    // 0.04 s at 48000 Hz: 1920 samples after the 2112 of priming.
    const Row rows[] = {{7, 2112, 4032}, {2, 0, 4799}};
    for (const Row& row : rows)
    {
        SoundTestClip clip;
        clip.compressionFormat = row.compressionFormat;
        clip.length = 0.04f;
        // Both rows use the same resource and mode. forceNew makes sure that each row's loop
        // points are worked out from its own clip.
        SoundHandle handle = sounds.GetHandle(resource, -1, kSampleMode, 0, &clip, true);
        ASSERT_TRUE(handle.IsValid());
        // Neither row expects 1, so a call that left these variables untouched would be noticed.
        unsigned int start = 1;
        unsigned int end = 1;
        ASSERT_EQ(handle->GetFMODSound()->getLoopPoints(&start, FMOD_TIMEUNIT_PCM, &end, FMOD_TIMEUNIT_PCM), FMOD_OK);
        EXPECT_EQ(start, row.start) << row.compressionFormat;
        EXPECT_EQ(end, row.end) << row.compressionFormat;
    }
}

TEST_F(SoundManagerTest, AVoicePastTheVirtualCountIsRefusedAndVoicesPastTheRealCountAreVirtual)
{
    SoundManager& sounds = Start(4, 2);
    SoundTestClip clip;
    const StreamedResource resource = WriteData("v.wav", ConstantWav(48000, 1000));
    SoundHandle handle = sounds.GetHandle(resource, -1, kSampleMode, 0, &clip, false);
    std::vector<SoundChannel> channels;
    for (int voice = 0; voice < 4; ++voice)
    {
        channels.push_back(handle.CreateChannel(false));
        ASSERT_TRUE(channels.back().IsValid()) << voice;
    }
    manager->Update();
    std::vector<bool> virtualVoices;
    for (SoundChannel& channel : channels)
    {
        bool isVirtual = false;
        EXPECT_EQ(channel->isVirtual(&isVirtual), FMOD_OK);
        virtualVoices.push_back(isVirtual);
    }
    // The voices have equal priority, so the two created first get the real channels and the later
    // two are virtual.
    EXPECT_EQ(virtualVoices, (std::vector<bool>{false, false, true, true}));
    // A more important voice takes a real channel from the latest one.
    ASSERT_EQ(channels[3]->setPriority(0), FMOD_OK);
    bool isVirtual = false;
    channels[3]->isVirtual(&isVirtual);
    EXPECT_FALSE(isVirtual);
    channels[1]->isVirtual(&isVirtual);
    EXPECT_TRUE(isVirtual);
    LogCapture capture;
    // Virtual voices count towards the limit too: four exist, so a fifth is refused with one
    // warning, and the channel count stays at 4.
    SoundChannel fifth = handle.CreateChannel(false);
    EXPECT_FALSE(fifth.IsValid());
    EXPECT_EQ(CountLogged(capture, kLogTypeWarning, "Ran out of virtual channels. Sound will not be played."), 1u);
    EXPECT_EQ(sounds.GetChannelCount(), 4u);
    // A real voice that stops hands its channel to the next in line.
    channels[0]->Stop();
    channels[1]->isVirtual(&isVirtual);
    EXPECT_FALSE(isVirtual);
    channels[2]->isVirtual(&isVirtual);
    EXPECT_TRUE(isVirtual);
    // Starts at 1 because voice 0 has already been stopped. The count then falls to 0 without an
    // Update.
    for (size_t index = 1; index < channels.size(); ++index)
        channels[index]->Stop();
    EXPECT_EQ(sounds.GetChannelCount(), 0u);
}

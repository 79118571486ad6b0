// The kit's real-time outputs: SDL's dummy and disk drivers and the kit's own no-sound thread.
#include "Modules/Audio/Kit/Tests/AudioKitTestSystem.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "Modules/Audio/Kit/Reverb.h"
#include "Modules/Audio/Kit/Tests/CountingStdioFiles.h"
#include "Modules/Audio/Kit/Tests/ScopedAudioKitEnvironment.h"
#include "Tests/MediaFixtures/OggVorbisWriter.h"
#include "Tests/MediaFixtures/TwoToneClip.h"
#include "Runtime/Memory/Hashing/Crc32.h"

namespace
{
uint64_t ReadAudioKitConcurrencyClock(FMOD::System& system)
{
    unsigned int high = 0;
    unsigned int low = 0;
    system.getDSPClock(&high, &low);
    return static_cast<uint64_t>(high) << 32 | low;
}

// Waits, at most `seconds`, until the clock reaches `target`; the clock read last.
uint64_t WaitForAudioKitClock(FMOD::System& system, uint64_t target, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    uint64_t clock = ReadAudioKitConcurrencyClock(system);
    while (clock < target && std::chrono::steady_clock::now() < end)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        clock = ReadAudioKitConcurrencyClock(system);
    }
    return clock;
}

class AudioKitConcurrencyTest : public AudioKitTest
{
};

// The counting stdio callbacks, with reads that also tell which thread makes them.
struct ThreadCountingFiles : CountingStdioFiles
{
    // While watched, reads made on the main thread or on the mixer thread (as a user stream's
    // callback, which runs there, records it).
    static inline std::atomic<int> readsOffStreamThread{0};
    static inline std::atomic<bool> watchThread{false};
    static inline std::thread::id mainThread;
    static inline std::atomic<std::thread::id> mixerThread;

    static FMOD_RESULT Silence(FMOD::Sound*, void* data, unsigned int length)
    {
        mixerThread.store(std::this_thread::get_id());
        memset(data, 0, length);
        return FMOD_OK;
    }
    // A silent user stream playing beside the streams under test tells which thread mixes.
    static void PlayMixerMarker(FMOD::System& system)
    {
        mainThread = std::this_thread::get_id();
        mixerThread.store(mainThread);
        FMOD_CREATESOUNDEXINFO info{};
        info.cbsize = sizeof(info);
        info.length = 48000 * 4;
        info.numchannels = 1;
        info.defaultfrequency = 48000;
        info.format = FMOD_SOUND_FORMAT_PCM16;
        info.pcmreadcallback = &Silence;
        FMOD::Sound* sound = nullptr;
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system.createStream("marker", FMOD_OPENUSER | FMOD_LOOP_NORMAL, &info, &sound), FMOD_OK);
        ASSERT_EQ(system.playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (mixerThread.load() == mainThread && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_NE(mixerThread.load(), mainThread);
    }

    static FMOD_RESULT Read(void* handle, void* buffer, unsigned int size, unsigned int* read, void* data)
    {
        const std::thread::id reader = std::this_thread::get_id();
        if (watchThread.load() && (reader == mainThread || reader == mixerThread.load()))
            ++readsOffStreamThread;
        return CountingStdioFiles::Read(handle, buffer, size, read, data);
    }
};

// A system on the no-sound output with blocks of 256 frames; a non-zero `streamBufferBytes` sets
// the stream buffer in raw bytes.
void StartNoSoundSystem(FMOD::System*& system, unsigned int streamBufferBytes = 0)
{
    ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
    system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
    ASSERT_EQ(system->setDSPBufferSize(256, 4), FMOD_OK);
    if (streamBufferBytes != 0)
    {
        ASSERT_EQ(system->setStreamBufferSize(streamBufferBytes, FMOD_TIMEUNIT_RAWBYTES), FMOD_OK);
    }
    ASSERT_EQ(system->init(8, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
}

// Plays `sine` as a looping user stream of ten seconds; its channel in `channel`.
void PlayLoopedSine(FMOD::System& system, AudioKitTestSine& sine, FMOD::Channel*& channel)
{
    FMOD_CREATESOUNDEXINFO info = sine.Info(480000);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system.createStream("sine", FMOD_OPENUSER | FMOD_LOOP_NORMAL, &info, &sound), FMOD_OK);
    ASSERT_EQ(system.playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
}

// A system on the no-sound output with blocks of 256 frames, its files opened, sought and closed by
// the counting callbacks and read by `read`; `streamBuffer` sets the 64000-byte stream buffer.
void StartNoSoundSystemOverFiles(FMOD::System*& system, decltype(&ThreadCountingFiles::Read) read, bool streamBuffer = false)
{
    ASSERT_NO_FATAL_FAILURE(StartNoSoundSystem(system, streamBuffer ? 64000 : 0));
    system->setFileSystem(&ThreadCountingFiles::Open, &ThreadCountingFiles::Close, read, &ThreadCountingFiles::Seek, nullptr,
        nullptr, -1);
}
}

TEST_F(AudioKitConcurrencyTest, TheDummyDriverIsOneDeviceWhoseClockRunsInRealTime)
{
    ScopedAudioKitEnvironment driver("SDL_AUDIODRIVER", "dummy");
    ASSERT_EQ(FMOD::System_Create(&m_System), FMOD_OK);
    int drivers = 0;
    ASSERT_EQ(m_System->getNumDrivers(&drivers), FMOD_OK);
    ASSERT_EQ(drivers, 1);
    char name[64] = {};
    FMOD_GUID guid{};
    ASSERT_EQ(m_System->getDriverInfo(0, name, sizeof(name), &guid), FMOD_OK);
    EXPECT_STREQ(name, "dummy");
    const uint32_t crc = Crc32End(Crc32Update(Crc32Begin(), "dummy", 5));
    uint32_t words[4];
    memcpy(words, &guid, sizeof(words));
    for (uint32_t word : words)
        EXPECT_EQ(word, crc);
    EXPECT_EQ(m_System->getDriverInfo(1, name, sizeof(name), &guid), FMOD_ERR_INVALID_PARAM);

    ASSERT_EQ(m_System->init(8, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    FMOD_OUTPUTTYPE type = FMOD_OUTPUTTYPE_AUTODETECT;
    m_System->getOutput(&type);
    EXPECT_EQ(type, FMOD_OUTPUTTYPE_UNKNOWN);
    // Measured over a second once the device runs; the clock counts 48000 frames a second.
    ASSERT_GT(WaitForAudioKitClock(*m_System, 1, 10.0), 0u);
    const uint64_t firstClock = ReadAudioKitConcurrencyClock(*m_System);
    const auto firstTime = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const uint64_t lastClock = ReadAudioKitConcurrencyClock(*m_System);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - firstTime).count();
    const double rate = static_cast<double>(lastClock - firstClock) / seconds;
    EXPECT_GT(rate, 48000.0 * 0.8);
    EXPECT_LT(rate, 48000.0 * 1.2);
}

TEST_F(AudioKitConcurrencyTest, TheDiskDriverWritesTheMixedSamples)
{
    const std::string file = ScratchPath("disk.raw");
    ScopedAudioKitEnvironment driver("SDL_AUDIODRIVER", "disk");
    ScopedAudioKitEnvironment path("SDL_DISKAUDIOFILE", file.c_str());
    ASSERT_EQ(FMOD::System_Create(&m_System), FMOD_OK);
    ASSERT_EQ(m_System->init(8, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    char name[64] = {};
    m_System->getDriverInfo(0, name, sizeof(name), nullptr);
    EXPECT_STREQ(name, "disk");

    AudioKitTestSine sine;
    FMOD_CREATESOUNDEXINFO info = sine.Info(48000);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(m_System->createStream("sine", FMOD_OPENUSER, &info, &sound), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    const uint64_t blocks = 6;
    const uint64_t started = ReadAudioKitConcurrencyClock(*m_System);
    ASSERT_GE(WaitForAudioKitClock(*m_System, started + (blocks + 1) * 1024, 30.0), started + (blocks + 1) * 1024);
    m_System->close();

    // The file begins with whatever the device played before the sound started; from the first
    // non-zero sample on it holds the sine.
    const std::vector<float> samples = ReadAudioKitTestFloats(file, 0);
    size_t first = 0;
    while (first < samples.size() && samples[first] == 0.0f)
        ++first;
    ASSERT_EQ(first % 2, 0u);
    ASSERT_GE(samples.size() - first, blocks * 1024 * 2);
    for (size_t frame = 0; frame < blocks * 1024; ++frame)
    {
        const float expected = static_cast<float>(AudioKitTestSineSample(frame, 440.0, 48000)) / 32768.0f * kAudioKitCentreGain;
        ASSERT_NEAR(samples[first + frame * 2], expected, 1e-6) << frame;
        ASSERT_NEAR(samples[first + frame * 2 + 1], expected, 1e-6) << frame;
    }
}

TEST_F(AudioKitConcurrencyTest, TheNoSoundThreadMixesUntilTheDSPLockHoldsIt)
{
    ASSERT_NO_FATAL_FAILURE(StartNoSoundSystem(m_System));
    AudioKitTestSine sine;
    FMOD::Channel* channel = nullptr;
    ASSERT_NO_FATAL_FAILURE(PlayLoopedSine(*m_System, sine, channel));
    ASSERT_GE(WaitForAudioKitClock(*m_System, 4 * 256, 10.0), 4u * 256);
    // The clock only moves by whole blocks.
    EXPECT_EQ(ReadAudioKitConcurrencyClock(*m_System) % 256, 0u);

    m_System->lockDSP();
    const uint64_t held = ReadAudioKitConcurrencyClock(*m_System);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ReadAudioKitConcurrencyClock(*m_System), held);
    // Graph changes under the lock race nothing on the mixer thread.
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(m_System->createChannelGroup("late", &group), FMOD_OK);
    FMOD::ChannelGroup* master = nullptr;
    m_System->getMasterChannelGroup(&master);
    master->addGroup(group);
    channel->setChannelGroup(group);
    m_System->unlockDSP();
    EXPECT_GE(WaitForAudioKitClock(*m_System, held + 2 * 256, 10.0), held + 2 * 256);
    unsigned int position = 0;
    EXPECT_EQ(channel->getPosition(&position, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_GT(position, 0u);
}

// Reverbs are made, placed, given properties, switched and released on the main thread while the
// no-sound thread mixes a channel's send through them: each change is whole when a block hears it.
TEST_F(AudioKitConcurrencyTest, ReverbsChangeAndGoWhileTheMixerRunsThem)
{
    ASSERT_NO_FATAL_FAILURE(StartNoSoundSystem(m_System));
    AudioKitTestSine sine;
    FMOD::Channel* channel = nullptr;
    ASSERT_NO_FATAL_FAILURE(PlayLoopedSine(*m_System, sine, channel));
    FMOD_REVERB_PROPERTIES properties{};
    for (int round = 0; round < 20; ++round)
    {
        FMOD::Reverb* reverb = nullptr;
        ASSERT_EQ(m_System->createReverb(&reverb), FMOD_OK);
        reverb->getProperties(&properties);
        properties.Room = 0;
        properties.Reverb = -100 * round;
        properties.DecayTime = 0.2f + 0.1f * round;
        ASSERT_EQ(reverb->setProperties(&properties), FMOD_OK);
        const FMOD_VECTOR position = {static_cast<float>(round % 5), 0.0f, 0.0f};
        ASSERT_EQ(reverb->set3DAttributes(&position, 1.0f, 6.0f), FMOD_OK);
        const uint64_t clock = ReadAudioKitConcurrencyClock(*m_System);
        ASSERT_GE(WaitForAudioKitClock(*m_System, clock + 256, 10.0), clock + 256);
        reverb->setActive(round % 2 == 0);
        FMOD_REVERB_CHANNELPROPERTIES send{};
        send.Room = -50 * round;
        channel->setReverbProperties(&send);
        reverb->release();
    }
    const uint64_t clock = ReadAudioKitConcurrencyClock(*m_System);
    EXPECT_GE(WaitForAudioKitClock(*m_System, clock + 256, 10.0), clock + 256);
}

// A file stream reads its file on the kit's stream thread as it plays, never on the no-sound
// thread that mixes it, and the main thread releases it while the thread mixes: the channel
// stops, the file closes, the thread mixes on.
TEST_F(AudioKitConcurrencyTest, AFileStreamReadsOnTheStreamThreadAndIsReleasedWhileItMixes)
{
    const unsigned int frames = 4800;
    WriteFileSoundBytes(ScratchPath("loop.wav"), MakeFileSoundWav(1, 1, 48000, 16, FileSoundSinePCM16(frames), frames * 2));
    ThreadCountingFiles::ResetCounts();
    ASSERT_NO_FATAL_FAILURE(StartNoSoundSystemOverFiles(m_System, &ThreadCountingFiles::Read));
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(m_System->createSound(ScratchPath("loop.wav").c_str(), FMOD_CREATESTREAM | FMOD_LOOP_NORMAL, nullptr, &sound),
        FMOD_OK);
    const int readsAtOpen = ThreadCountingFiles::reads.load();
    ThreadCountingFiles::PlayMixerMarker(*m_System);
    ThreadCountingFiles::readsOffStreamThread = 0;
    ThreadCountingFiles::watchThread = true;
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    // Twenty blocks are more than the file's frames: the stream has looped and read again.
    ASSERT_GE(WaitForAudioKitClock(*m_System, 20 * 256, 10.0), 20u * 256);
    EXPECT_GT(ThreadCountingFiles::reads.load(), readsAtOpen + 1);
    EXPECT_EQ(ThreadCountingFiles::readsOffStreamThread.load(), 0);
    ASSERT_EQ(sound->release(), FMOD_OK);
    bool playing = true;
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(ThreadCountingFiles::closes.load(), 1);
    const uint64_t released = ReadAudioKitConcurrencyClock(*m_System);
    EXPECT_GE(WaitForAudioKitClock(*m_System, released + 2 * 256, 10.0), released + 2 * 256);
    EXPECT_EQ(ThreadCountingFiles::opens.load(), 1);
    ThreadCountingFiles::watchThread = false;
}

// The main thread seeks an Ogg Vorbis stream and releases it while the stream thread decodes it
// ahead and the no-sound thread mixes it; a second stream plays on meanwhile. Nothing races, and
// every read and decode stays on the stream thread.
TEST_F(AudioKitConcurrencyTest, AnOggStreamIsSeekedAndReleasedWhileTheStreamThreadDecodesIt)
{
    const int rate = 48000;
    std::vector<float> tone(static_cast<size_t>(rate) * 2 * 2);
    for (size_t sample = 0; sample < tone.size(); ++sample)
        tone[sample] = 0.3f * std::sin(static_cast<float>(sample / 2) * (sample % 2 == 0 ? 0.05f : 0.07f));
    WriteFileSoundBytes(ScratchPath("tone.ogg"), WriteOggVorbis(2, rate, tone));
    ThreadCountingFiles::ResetCounts();
    ThreadCountingFiles::readsOffStreamThread = 0;
    ASSERT_NO_FATAL_FAILURE(StartNoSoundSystemOverFiles(m_System, &ThreadCountingFiles::Read, true));
    FMOD::Sound* sounds[2] = {};
    FMOD::Channel* channels[2] = {};
    for (int index = 0; index < 2; ++index)
    {
        ASSERT_EQ(m_System->createSound(ScratchPath("tone.ogg").c_str(), FMOD_CREATESTREAM | FMOD_LOOP_NORMAL, nullptr,
                      &sounds[index]),
            FMOD_OK);
    }
    ThreadCountingFiles::PlayMixerMarker(*m_System);
    ThreadCountingFiles::watchThread = true;
    for (int index = 0; index < 2; ++index)
        ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sounds[index], false, &channels[index]), FMOD_OK);
    for (unsigned int step = 0; step < 40; ++step)
    {
        const unsigned int frame = (step * 7919u) % 90000u;
        if (channels[0]->setPosition(frame, FMOD_TIMEUNIT_PCM) != FMOD_OK)
        {
            ADD_FAILURE() << "seek " << step;
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300 + (step % 5) * 400));
    }
    // Released in the middle of a seek's decoding.
    channels[0]->setPosition(70001, FMOD_TIMEUNIT_PCM);
    ASSERT_EQ(sounds[0]->release(), FMOD_OK);
    const uint64_t released = ReadAudioKitConcurrencyClock(*m_System);
    EXPECT_GE(WaitForAudioKitClock(*m_System, released + 8 * 256, 10.0), released + 8 * 256);
    bool playing = false;
    EXPECT_EQ(channels[1]->isPlaying(&playing), FMOD_OK);
    if (playing)
    {
        unsigned int position = 0;
        EXPECT_EQ(channels[1]->getPosition(&position, FMOD_TIMEUNIT_PCM), FMOD_OK);
    }
    else
    {
        ADD_FAILURE() << "the second stream stopped";
    }
    ASSERT_EQ(sounds[1]->release(), FMOD_OK);
    EXPECT_EQ(ThreadCountingFiles::closes.load(), 2);
    EXPECT_EQ(ThreadCountingFiles::readsOffStreamThread.load(), 0);
    ThreadCountingFiles::watchThread = false;
}

namespace
{
// stdio file callbacks whose reads stop at a gate while it is shut, as a slow disk would.
struct GatedFiles
{
    static inline std::atomic<bool> shut{false};
    static inline std::atomic<int> waiting{0};

    static FMOD_RESULT Read(void* handle, void* buffer, unsigned int size, unsigned int* read, void* data)
    {
        ++waiting;
        while (shut.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        --waiting;
        return ThreadCountingFiles::Read(handle, buffer, size, read, data);
    }
};
}

// A real-time output never waits for the stream thread: while the decoder is held up, the mixer
// goes on, the stream reports that it starves and its channel keeps playing; once the decoder is
// free the stream is fed again.
TEST_F(AudioKitConcurrencyTest, ARealTimeOutputMixesOnWhileTheStreamDecoderIsBehind)
{
    const unsigned int frames = 48000;
    WriteFileSoundBytes(ScratchPath("long.wav"), MakeFileSoundWav(1, 1, 48000, 16, FileSoundSinePCM16(frames), frames * 2));
    GatedFiles::shut = false;
    ASSERT_NO_FATAL_FAILURE(StartNoSoundSystemOverFiles(m_System, &GatedFiles::Read));
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(m_System->createSound(ScratchPath("long.wav").c_str(), FMOD_CREATESTREAM | FMOD_LOOP_NORMAL, nullptr, &sound),
        FMOD_OK);
    GatedFiles::shut = true;
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    // Each stage waits for what it needs, with a limit of its own: the mixer may report the
    // starving stream before a loaded machine has let the stream thread reach the gate at all.
    auto waitFor = [](auto done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return done();
    };
    FMOD_OPENSTATE state = FMOD_OPENSTATE_ERROR;
    auto starving = [&] {
        bool now = false;
        sound->getOpenState(&state, nullptr, &now);
        return now;
    };
    ASSERT_TRUE(waitFor([] { return GatedFiles::waiting.load() == 1; })) << "the stream thread never read";
    EXPECT_TRUE(waitFor(starving));
    // The decoder is still held at the gate (nothing lets it through while shut): the clock moves
    // on regardless and the channel plays.
    const uint64_t held = ReadAudioKitConcurrencyClock(*m_System);
    EXPECT_GE(WaitForAudioKitClock(*m_System, held + 8 * 256, 10.0), held + 8 * 256);
    EXPECT_EQ(GatedFiles::waiting.load(), 1);
    bool playing = false;
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_OK);
    EXPECT_TRUE(playing);
    GatedFiles::shut = false;
    EXPECT_TRUE(waitFor([&] { return !starving(); }));
    ASSERT_EQ(sound->release(), FMOD_OK);
}

// Once its channel stops, a stream's file is no longer read, although the sound lives on: its
// file callbacks may reach data that its owner frees once the stream stopped (a download a clip
// let go of while the sound's release is still to come).
TEST_F(AudioKitConcurrencyTest, AStoppedStreamsFileIsNoLongerReadByTheStreamThread)
{
    const unsigned int frames = 96000;
    WriteFileSoundBytes(ScratchPath("long.wav"), MakeFileSoundWav(1, 1, 48000, 16, FileSoundSinePCM16(frames), frames * 2));
    ASSERT_NO_FATAL_FAILURE(StartNoSoundSystemOverFiles(m_System, &ThreadCountingFiles::Read));
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(m_System->createSound(ScratchPath("long.wav").c_str(), FMOD_CREATESTREAM | FMOD_LOOP_NORMAL, nullptr, &sound),
        FMOD_OK);
    // Started paused and stopped at once: the stream thread has its whole ring of blocks ahead to
    // fill, and may be filling one while the channel stops.
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
    ASSERT_EQ(channel->stop(), FMOD_OK);
    const int readsAtStop = ThreadCountingFiles::reads.load();
    const uint64_t stopped = ReadAudioKitConcurrencyClock(*m_System);
    EXPECT_GE(WaitForAudioKitClock(*m_System, stopped + 16 * 256, 10.0), stopped + 16 * 256);
    EXPECT_EQ(ThreadCountingFiles::reads.load(), readsAtStop);
    ASSERT_EQ(sound->release(), FMOD_OK);
}

// Sounds opened from files: WAV and AIFF layouts and raw ranges, read through the system's file
// callbacks or from disk, and every malformed header refused with its result.
#include "Modules/Audio/Kit/Tests/AudioKitTestSystem.h"

#include <algorithm>
#include <cstring>

#include "Modules/Audio/Kit/AudioKitResult.h"
#include "Modules/Audio/Kit/Tests/CountingStdioFiles.h"
#include "Tests/MediaFixtures/AiffWriter.h"

namespace
{
// Writes small files of known bytes, opens them with createSound and compares what is rendered
// with the values those bytes encode. PlayLeft plays a mono sound hard left and picks one side out
// of the interleaved output, whose channel count is this constant. Tests that need a new system
// for each row or mode release the old one and clear m_System before the next starts. The tests of
// bad files look at the result code and at the sound pointer, which must stay null. OwnFile serves
// a WAV from memory through callbacks that belong to one sound.
constexpr int kFileSoundOutputChannels = 2;

class AudioKitFileSoundTest : public AudioKitTest
{
protected:
    // Plays `sound` from clock 0 for `blocks` blocks, panned left; the left channel of what was
    // written.
    std::vector<float> PlayLeft(const std::string& output, FMOD::Sound* sound, int blocks)
    {
        FMOD::Channel* channel = nullptr;
        EXPECT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
        // Panned hard left, a mono sound reaches the left channel at full scale.
        EXPECT_EQ(channel->setPan(-1.0f), FMOD_OK);
        const std::vector<float> samples = RenderBlocks(output, blocks);
        std::vector<float> left;
        // Output is interleaved left, right, left, right, so the left channel is at indexes 0, 2,
        // 4 and so on.
        for (size_t frame = 0; frame * kFileSoundOutputChannels < samples.size(); ++frame)
            left.push_back(samples[frame * kFileSoundOutputChannels]);
        return left;
    }
};
} // namespace

TEST_F(AudioKitFileSoundTest, AWavFilePlaysItsSamplesAsASampleAndAsAStreamThroughTheFileCallbacks)
{
    const unsigned int frames = 1500;
    // The last argument is the data size the header declares, here 2 bytes for each of the 1500
    // frames. It is separate from the bytes themselves, which lets a later test declare a false
    // size.
    WriteFileSoundBytes(ScratchPath("tone.wav"), MakeFileSoundWav(1, 1, 48000, 16, FileSoundSinePCM16(frames), frames * 2));
    for (const bool stream : {false, true})
    {
        SCOPED_TRACE(stream ? "stream" : "sample");
        // The counters are static and shared by both passes, so each pass has to start them from
        // zero.
        CountingStdioFiles::ResetCounts();
        const std::string output = ScratchPath(stream ? "stream.wav" : "sample.wav");
        StartWavSystem(output);
        // Installed before createSound, so that the open it makes goes through the counting
        // callbacks.
        ASSERT_EQ(m_System->setFileSystem(&CountingStdioFiles::Open, &CountingStdioFiles::Close, &CountingStdioFiles::Read,
                      &CountingStdioFiles::Seek, nullptr, nullptr, -1),
            FMOD_OK);
        FMOD::Sound* sound = nullptr;
        const std::string path = ScratchPath("tone.wav");
        ASSERT_EQ(m_System->createSound(path.c_str(), stream ? FMOD_CREATESTREAM : FMOD_CREATESAMPLE, nullptr, &sound),
            FMOD_OK);
        unsigned int length = 0;
        sound->getLength(&length, FMOD_TIMEUNIT_PCM);
        EXPECT_EQ(length, frames);
        float frequency = 0.0f;
        int type = 0;
        sound->getDefaults(&frequency, nullptr, nullptr, nullptr);
        sound->getFormat(&type, nullptr, nullptr, nullptr);
        EXPECT_EQ(frequency, 48000.0f);
        // getFormat's first result is the sound type: 20 for this WAV, where the AIFF test expects
        // 2.
        EXPECT_EQ(type, 20);
        // A sample has read its file whole and closed it; a stream keeps it open while it plays.
        EXPECT_EQ(CountingStdioFiles::closes.load(), stream ? 0 : 1);
        // Two blocks are 2048 frames: 1500 of tone, then 548 that must be silent.
        const std::vector<float> left = PlayLeft(output, sound, 2);
        ASSERT_EQ(left.size(), 2048u);
        // Dividing a 16-bit value by 32768, a power of two, is exact in float, so the samples can
        // be compared for equality.
        for (size_t frame = 0; frame < frames; ++frame)
            ASSERT_EQ(left[frame], static_cast<float>(AudioKitTestSineSample(frame, 440.0, 48000)) / 32768.0f) << frame;
        for (size_t frame = frames; frame < left.size(); ++frame)
            ASSERT_EQ(left[frame], 0.0f) << frame;
        EXPECT_EQ(CountingStdioFiles::opens.load(), 1);
        EXPECT_GT(CountingStdioFiles::reads.load(), 0);
        m_System->release();
        m_System = nullptr;
        // The count is 1 in both modes once the system is gone: the stream's file has been closed
        // by now, and the sample's has not been closed a second time.
        EXPECT_EQ(CountingStdioFiles::closes.load(), 1);
    }
}

TEST_F(AudioKitFileSoundTest, EachSampleFormatDecodesToTheSameFloats)
{
    struct Row
    {
        const char* name;
        uint16_t tag;
        uint16_t bits;
        std::string sample;
        float expected;
    };
    const float floatValue = -0.375f;
    // The value is copied in the machine's own byte order, which matches WAV's on a little-endian
    // machine. -0.375 is a sum of powers of two, so it survives as a float without rounding.
    std::string floatBytes(4, '\0');
    memcpy(floatBytes.data(), &floatValue, 4);
    // Multi-byte samples are little-endian, and tag 1 is integer PCM, tag 3 float. 8-bit samples
    // are unsigned around 128: 0xC0 is (192 - 128) / 128 = 0.5. The 16-bit bytes 00 C0 are 0xC000,
    // or -16384 / 32768 = -0.5. Explicit string lengths keep the zero bytes, which would otherwise
    // end the literal.
    const Row rows[] = {
        {"unsigned 8-bit: 0xC0 is half up", 1, 8, std::string("\xC0", 1), 0.5f},
        {"unsigned 8-bit: 0x80 is silence", 1, 8, std::string("\x80", 1), 0.0f},
        {"16-bit", 1, 16, std::string("\x00\xC0", 2), -0.5f},
        {"24-bit", 1, 24, std::string("\x00\x00\x40", 3), 0.5f},
        {"32-bit", 1, 32, std::string("\x00\x00\x00\xC0", 4), -0.5f},
        {"float", 3, 32, floatBytes, floatValue},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        WriteFileSoundBytes(ScratchPath("one.wav"), MakeFileSoundWav(row.tag, 1, 48000, row.bits, row.sample,
                                              static_cast<uint32_t>(row.sample.size())));
        const std::string output = ScratchPath("out.wav");
        StartWavSystem(output);
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(m_System->createSound(ScratchPath("one.wav").c_str(), FMOD_CREATESAMPLE, nullptr, &sound), FMOD_OK);
        const std::vector<float> left = PlayLeft(output, sound, 1);
        ASSERT_FALSE(left.empty());
        // Each file holds a single frame, so the first output sample is the whole result.
        EXPECT_EQ(left[0], row.expected);
        m_System->release();
        m_System = nullptr;
    }
}

TEST_F(AudioKitFileSoundTest, ARawRangeOfAFileIsReadAsTheRecordDescribesIt)
{
    // Four junk bytes, then two PCM16 frames, then junk: the range picks the frames alone.
    WriteFileSoundBytes(ScratchPath("pack.bin"), std::string("junk\x00\x40\x00\xC0junk", 12));
    const std::string output = ScratchPath("raw.wav");
    StartWavSystem(output);
    // The bytes have no header, so the channel count, rate and sample format have to come from
    // this record.
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    // Offset and length count bytes: 4 bytes of mono PCM16 make the 2 frames checked below.
    info.fileoffset = 4;
    info.length = 4;
    info.numchannels = 1;
    info.defaultfrequency = 48000;
    info.format = FMOD_SOUND_FORMAT_PCM16;
    info.suggestedsoundtype = 16;
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(m_System->createSound(ScratchPath("pack.bin").c_str(), FMOD_CREATESAMPLE, &info, &sound), FMOD_OK);
    unsigned int length = 0;
    sound->getLength(&length, FMOD_TIMEUNIT_PCM);
    EXPECT_EQ(length, 2u);
    const std::vector<float> left = PlayLeft(output, sound, 1);
    ASSERT_GE(left.size(), 3u);
    // The bytes 00 40 are 0x4000, or 16384 / 32768 = 0.5, and 00 C0 are -0.5. Silence at frame 2
    // shows that the junk after the range was left out.
    EXPECT_EQ(left[0], 0.5f);
    EXPECT_EQ(left[1], -0.5f);
    EXPECT_EQ(left[2], 0.0f);
}

TEST_F(AudioKitFileSoundTest, AMissingOrMalformedFileIsRefusedWithItsResult)
{
    const std::string tone = FileSoundSinePCM16(4);
    struct Row
    {
        const char* name;
        std::string bytes;
        unsigned int offset;
        unsigned int length;
        FMOD_RESULT expected;
    };
    // An offset and length of 0 ask for the whole file, so those rows fail on their header and
    // give FMOD_ERR_FORMAT. The last two have a good header but a range that leaves the file, and
    // give FMOD_ERR_FILE_BAD.
    const Row rows[] = {
        {"not a RIFF file", std::string("RIFX") + MakeFileSoundWav(1, 1, 48000, 16, tone, 8).substr(4), 0, 0, FMOD_ERR_FORMAT},
        {"a header cut short", std::string("RIFF\x10\x00\x00\x00WA", 10), 0, 0, FMOD_ERR_FORMAT},
        {"a data size beyond the file", MakeFileSoundWav(1, 1, 48000, 16, tone, 0x7FFFFFF0u), 0, 0, FMOD_ERR_FORMAT},
        {"12-bit samples", MakeFileSoundWav(1, 1, 48000, 12, tone, 8), 0, 0, FMOD_ERR_FORMAT},
        {"a compressed tag", MakeFileSoundWav(2, 1, 48000, 16, tone, 8), 0, 0, FMOD_ERR_FORMAT},
        {"no channels", MakeFileSoundWav(1, 0, 48000, 16, tone, 8), 0, 0, FMOD_ERR_FORMAT},
        {"nine channels", MakeFileSoundWav(1, 9, 48000, 16, tone, 8), 0, 0, FMOD_ERR_FORMAT},
        {"a rate of 0", MakeFileSoundWav(1, 1, 0, 16, tone, 8), 0, 0, FMOD_ERR_FORMAT},
        {"a range past the file's end", MakeFileSoundWav(1, 1, 48000, 16, tone, 8), 8, 4096, FMOD_ERR_FILE_BAD},
        {"an offset past the file's end", MakeFileSoundWav(1, 1, 48000, 16, tone, 8), 4096, 0, FMOD_ERR_FILE_BAD},
    };
    StartWavSystem(ScratchPath("none.wav"));
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        WriteFileSoundBytes(ScratchPath("bad.wav"), row.bytes);
        FMOD_CREATESOUNDEXINFO info{};
        info.cbsize = sizeof(info);
        info.fileoffset = row.offset;
        info.length = row.length;
        // Starts as null in each row, so the check after the call shows that a refused open hands
        // out no sound.
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(m_System->createSound(ScratchPath("bad.wav").c_str(), FMOD_CREATESAMPLE, &info, &sound), row.expected);
        EXPECT_EQ(sound, nullptr);
    }
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(m_System->createSound(ScratchPath("missing.wav").c_str(), FMOD_CREATESAMPLE, nullptr, &sound),
        FMOD_ERR_FILE_NOTFOUND);
    // No name and no record leave nothing to open, which is a bad argument and not a missing file.
    EXPECT_EQ(m_System->createSound(nullptr, FMOD_CREATESAMPLE, nullptr, &sound), FMOD_ERR_INVALID_PARAM);
}

TEST_F(AudioKitFileSoundTest, AnAiffFilesBigEndianSamplesDecodeAsTheWavOnesDo)
{
    struct Row
    {
        const char* name;
        int bits;
        bool floatSamples;
        std::string samples;
        float expected[2];
    };
    // AIFF stores the high byte first and its 8-bit samples are signed: 0xC0 is -64 / 128 = -0.5
    // here, but +0.5 in a WAV. In the 24-bit row E0 00 00 is -0x200000 / 0x800000 = -0.25.
    const Row rows[] = {
        {"8-bit, signed", 8, false, std::string("\x40\xC0", 2), {0.5f, -0.5f}},
        {"16-bit", 16, false, std::string("\xC0\x00\x40\x00", 4), {-0.5f, 0.5f}},
        {"24-bit", 24, false, std::string("\x40\x00\x00\xE0\x00\x00", 6), {0.5f, -0.25f}},
        {"32-bit", 32, false, std::string("\xC0\x00\x00\x00\x20\x00\x00\x00", 8), {-0.5f, 0.25f}},
        {"32-bit float (AIFF-C)", 32, true, std::string("\xBE\xC0\x00\x00\x3F\x00\x00\x00", 8), {-0.375f, 0.5f}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Two frames of one channel at the system's 48000 Hz, so each lands as it is stored.
        WriteFileSoundBytes(ScratchPath("one.aif"), WriteAiff(1, row.bits, 48000, row.samples, 2, row.floatSamples));
        const std::string output = ScratchPath("out.wav");
        StartWavSystem(output);
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(m_System->createSound(ScratchPath("one.aif").c_str(), FMOD_CREATESAMPLE, nullptr, &sound), FMOD_OK);
        float frequency = 0.0f;
        unsigned int length = 0;
        sound->getDefaults(&frequency, nullptr, nullptr, nullptr);
        sound->getLength(&length, FMOD_TIMEUNIT_PCM);
        EXPECT_EQ(frequency, 48000.0f);
        EXPECT_EQ(length, 2u);
        int type = 0;
        sound->getFormat(&type, nullptr, nullptr, nullptr);
        EXPECT_EQ(type, 2);
        const std::vector<float> left = PlayLeft(output, sound, 1);
        ASSERT_GE(left.size(), 3u);
        EXPECT_EQ(left[0], row.expected[0]);
        EXPECT_EQ(left[1], row.expected[1]);
        // The file has two frames, so the third must be silent.
        EXPECT_EQ(left[2], 0.0f);
        m_System->release();
        m_System = nullptr;
    }
}

TEST_F(AudioKitFileSoundTest, AMalformedAiffFileIsRefused)
{
    const std::string good = WriteAiff(1, 16, 44100, std::string(8, '\x01'), 4);
    // Overwrites as many bytes as it is given, so the file keeps its size and every other field
    // its place. Each row then differs from a valid file in one respect.
    auto patched = [&good](size_t at, const std::string& bytes) {
        std::string file = good;
        file.replace(at, bytes.size(), bytes);
        return file;
    };
    // The common chunk's fields start at byte 20, the sound-data chunk's size at 42 and its offset at 46.
    struct Row
    {
        const char* name;
        std::string bytes;
    };
    // The rate is an 80-bit float, with sign and exponent at byte 28 and the mantissa at 30. C0 at
    // 28 sets the sign bit, eight zero bytes at 30 make the rate 0, and the exponent 0x403F raises
    // it to about 2.5e19 Hz. In the AIFF-C file byte 38 holds the compression type.
    const Row rows[] = {
        {"an unknown form", patched(8, "AIFX")},
        {"no channels", patched(20, std::string("\0\0", 2))},
        {"nine channels", patched(20, std::string("\0\x09", 2))},
        {"12-bit samples", patched(26, std::string("\0\x0C", 2))},
        {"a negative rate", patched(28, std::string("\xC0", 1))},
        {"a rate of zero", patched(30, std::string(8, '\0'))},
        {"a huge rate", patched(28, std::string("\x40\x3F", 2))},
        {"a sound-data chunk past the file", patched(42, std::string("\x7F\xFF\xFF\xF0", 4))},
        {"a sample offset past its chunk", patched(46, std::string("\x00\x00\x01\x00", 4))},
        {"a compressed AIFF-C", WriteAiff(1, 32, 44100, std::string(8, '\x01'), 2, true).replace(38, 4, "ima4")},
        {"a form cut before its chunks", good.substr(0, 14)},
    };
    StartWavSystem(ScratchPath("none.wav"));
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        WriteFileSoundBytes(ScratchPath("bad.aif"), row.bytes);
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(m_System->createSound(ScratchPath("bad.aif").c_str(), FMOD_CREATESAMPLE, nullptr, &sound), FMOD_ERR_FORMAT);
        EXPECT_EQ(sound, nullptr);
    }
}

TEST_F(AudioKitFileSoundTest, AChannelMovedToAPositionPlaysOnFromThere)
{
    const unsigned int frames = 3000;
    WriteFileSoundBytes(ScratchPath("tone.wav"), MakeFileSoundWav(1, 1, 48000, 16, FileSoundSinePCM16(frames), frames * 2));
    auto sine = [](uint64_t frame) { return static_cast<float>(AudioKitTestSineSample(frame, 440.0, 48000)) / 32768.0f; };
    for (const bool stream : {false, true})
    {
        SCOPED_TRACE(stream ? "stream" : "sample");
        const std::string output = ScratchPath("moved.wav");
        StartWavSystem(output);
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(m_System->createSound(ScratchPath("tone.wav").c_str(), stream ? FMOD_CREATESTREAM : FMOD_CREATESAMPLE,
                      nullptr, &sound),
            FMOD_OK);
        FMOD::Channel* channel = nullptr;
        // Started paused, so that the pan and the position are in place before the first block is
        // mixed.
        ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
        ASSERT_EQ(channel->setPan(-1.0f), FMOD_OK);
        // Valid positions run from 0 to 2999, so the length itself is refused. The next call is
        // refused for its unit, since frame 0 exists.
        EXPECT_EQ(channel->setPosition(frames, FMOD_TIMEUNIT_PCM), FMOD_ERR_INVALID_PARAM);
        EXPECT_EQ(channel->setPosition(0, FMOD_TIMEUNIT_PCMBYTES), FMOD_ERR_INVALID_PARAM);
        // 10 ms at 48000 Hz is frame 480; the first block plays from there.
        ASSERT_EQ(channel->setPosition(10, FMOD_TIMEUNIT_MS), FMOD_OK);
        unsigned int position = 0;
        channel->getPosition(&position, FMOD_TIMEUNIT_PCM);
        EXPECT_EQ(position, 480u);
        channel->setPaused(false);
        // Renders one block, frames 480 to 1503 of the sound, before the channel is moved again.
        m_System->update();
        // Back to frame 200 for the second block, then on to the end.
        ASSERT_EQ(channel->setPosition(200, FMOD_TIMEUNIT_PCM), FMOD_OK);
        const std::vector<float> samples = RenderBlocks(output, 4);
        // The result covers the whole output: the block from the update above and the four
        // rendered here.
        ASSERT_EQ(samples.size(), 5u * 1024u * 2u);
        for (size_t frame = 0; frame < 1024; ++frame)
            ASSERT_EQ(samples[frame * 2], sine(480 + frame)) << frame;
        for (size_t frame = 0; frame < frames - 200; ++frame)
            ASSERT_EQ(samples[(1024 + frame) * 2], sine(200 + frame)) << frame;
        // From frame 200 there are 2800 frames left, so the sound ends at output frame 1024 + 2800
        // = 3824 and the rest of the five blocks is silent.
        for (size_t frame = 1024 + frames - 200; frame < 5 * 1024; ++frame)
            ASSERT_EQ(samples[frame * 2], 0.0f) << frame;
        m_System->release();
        m_System = nullptr;
    }
}

namespace
{
// A sound's own file: every open names the one in-memory WAV, whatever the name points at.
struct OwnFile
{
    // A static inside a function gives the callbacks and the test the same string, which the test
    // fills before it opens the sound.
    static std::string& Bytes()
    {
        static std::string bytes;
        return bytes;
    }
    // The user data is a read position of this open's own, allocated here and freed in Close, so
    // each open needs its matching close.
    static FMOD_RESULT Open(const char*, int, uint64_t* size, void** handle, void** userData)
    {
        *size = static_cast<unsigned int>(Bytes().size());
        *handle = &Bytes();
        *userData = new size_t(0);
        return FMOD_OK;
    }
    static FMOD_RESULT Close(void*, void* userData)
    {
        delete static_cast<size_t*>(userData);
        return FMOD_OK;
    }
    static FMOD_RESULT Read(void*, void* buffer, unsigned int size, unsigned int* read, void* userData)
    {
        size_t& position = *static_cast<size_t*>(userData);
        // A read near the end hands over what is left: with 4 bytes remaining, a request for 16
        // copies 4, reports 4 and returns FMOD_ERR_FILE_EOF.
        const size_t count = std::min<size_t>(size, Bytes().size() - position);
        memcpy(buffer, Bytes().data() + position, count);
        position += count;
        *read = static_cast<unsigned int>(count);
        return count < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
    }
    static FMOD_RESULT Seek(void*, uint64_t position, void* userData)
    {
        *static_cast<size_t*>(userData) = position;
        return FMOD_OK;
    }
};
} // namespace

TEST_F(AudioKitFileSoundTest, ASoundsOwnFileCallbacksComeAsASetAndOnlyForABlockingOpen)
{
    StartWavSystem(ScratchPath("own.wav"));
    std::string samples;
    for (int frame = 0; frame < 100; ++frame)
        AppendFileSoundLittle(samples, static_cast<uint16_t>(1000), 2);
    // 100 mono frames of 2 bytes make 200 bytes of data, and the 100 frames reported below show
    // that the header came from memory.
    OwnFile::Bytes() = MakeFileSoundWav(1, 1, 48000, 16, samples, static_cast<uint32_t>(samples.size()));
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.useropen = &OwnFile::Open;
    info.userclose = &OwnFile::Close;
    info.userread = &OwnFile::Read;
    info.userseek = &OwnFile::Seek;
    // The name is the callbacks' to read: here one that is no text at all.
    static const int notText = 0;
    const char* name = reinterpret_cast<const char*>(&notText);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(m_System->createSound(name, FMOD_CREATESAMPLE, &info, &sound), FMOD_OK);
    unsigned int frames = 0;
    sound->getLength(&frames, FMOD_TIMEUNIT_PCM);
    EXPECT_EQ(frames, 100u);
    sound->release();

    FMOD_CREATESOUNDEXINFO partial = info;
    // Three callbacks out of four: the set is refused as a whole, with no fallback to the system's
    // own seek.
    partial.userseek = nullptr;
    EXPECT_EQ(m_System->createSound(name, FMOD_CREATESAMPLE, &partial, &sound), FMOD_ERR_INVALID_PARAM);
    // Here all four callbacks are present, so FMOD_NONBLOCKING is what gets the call refused.
    EXPECT_EQ(m_System->createSound(name, FMOD_CREATESAMPLE | FMOD_NONBLOCKING, &info, &sound), FMOD_ERR_INVALID_PARAM);
}

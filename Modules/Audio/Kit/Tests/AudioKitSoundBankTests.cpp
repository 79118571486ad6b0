// Sound banks ("FSB5") opened from files: sub-sounds from their own byte ranges with their chunks
// and names, and every bank that lies about a size or an offset refused with its result.
#include "Modules/Audio/Kit/Tests/AudioKitTestSystem.h"

#include <functional>

#include "Modules/Audio/Kit/AudioKitResult.h"
#include "Tests/MediaFixtures/SoundBankWriter.h"

namespace
{
// The codec number handed to WriteSoundBank. In the finished bank it is the header word at byte
// 24, which the refusal test overwrites.
constexpr uint32_t kCodecPCM16 = 2;
// Its payload is one 32-bit word, the rate in Hz, which takes precedence over the frequency code
// in the sub-sound's header.
constexpr uint32_t kChunkFrequency = 2;
// Its payload is two 32-bit words, the loop's first and last frame, both inclusive.
constexpr uint32_t kChunkLoop = 3;

// Sub-sound i's left sample at frame f is distinct from every other sub-sound's.
int16_t BankSample(int subSound, uint64_t frame, int channel)
{
    // At any one frame neighbouring sub-sounds differ by 1000 and the two channels by 3, so
    // reading the wrong range or swapping sides shows at once. For example, sub-sound 1 at frame 2
    // on the right is 2000 + 14 - 3 = 2011.
    return static_cast<int16_t>(1000 * (subSound + 1) + static_cast<int>(frame % 500) * 7 - channel * 3);
}

// Leaves the frequency code at its default, which the tests read back as 44100 Hz. The lambda
// captures index by value.
SoundBankSubSound StereoSubSound(int index, uint64_t frames, const char* name)
{
    SoundBankSubSound subSound;
    subSound.samples = frames;
    subSound.data = SoundBankPCM16(frames, 2, [index](uint64_t frame, int channel) { return BankSample(index, frame, channel); });
    subSound.name = name;
    return subSound;
}

// Three stereo PCM16 sub-sounds of 44100 Hz; the middle one carries a frequency chunk of 48000 Hz
// and a loop chunk, so the third's header must be found after them.
SoundBankLayout ThreeSubSoundBank()
{
    // The lengths all differ, so a header matched to the wrong sub-sound shows in its frame count.
    // The first takes 301 x 4 = 1204 bytes, which is no multiple of 32, so the second starts only
    // after padding.
    std::vector<SoundBankSubSound> subSounds = {
        StereoSubSound(0, 301, "first"), StereoSubSound(1, 1000, "second"), StereoSubSound(2, 77, "third")};
    subSounds[1].chunks = {{kChunkFrequency, SoundBankWord(48000)}, {kChunkLoop, SoundBankWord(10) + SoundBankWord(900)}};
    return WriteSoundBank(kCodecPCM16, subSounds);
}

// Adds one way to open a bank, through a byte range of a scratch file, so that tests can vary
// mode, type hint and surroundings. Every call rewrites the same bank.bin.
class AudioKitSoundBankTest : public AudioKitTest
{
protected:
    // Writes `bytes` between `before` and `after` filler bytes and opens the bank in that range.
    FMOD_RESULT OpenBank(const std::string& bytes, FMOD_MODE mode, FMOD::Sound** sound, int hint = 8,
        uint32_t before = 0, uint32_t after = 0)
    {
        const std::string path = ScratchPath("bank.bin");
        WriteFileSoundBytes(path, std::string(before, '\x5A') + bytes + std::string(after, '\x5A'));
        FMOD_CREATESOUNDEXINFO info{};
        info.cbsize = sizeof(info);
        // Offset and length mark out the bank inside the file. Every position in the bank counts
        // from this offset, and the length leaves out the filler on both sides.
        info.fileoffset = before;
        info.length = static_cast<unsigned int>(bytes.size());
        // Hint 8 is the bank type, the number sub-sounds also report from getFormat; 0 leaves the
        // choice to the content.
        info.suggestedsoundtype = hint;
        *sound = nullptr;
        return m_System->createSound(path.c_str(), mode, &info, sound);
    }
};
} // namespace

// Opens the same bank as a sample and as a stream and expects identical answers, first from each
// sub-sound's properties and then from the rendered samples of the middle one.
TEST_F(AudioKitSoundBankTest, EachSubSoundPlaysItsOwnRangeWithItsChunksAndName)
{
    const SoundBankLayout bank = ThreeSubSoundBank();
    // Three headers and the middle one's two chunks (4 + 4 and 4 + 8 bytes).
    ASSERT_EQ(bank.sampleHeaderBytes, 24u + 20u);
    for (const bool stream : {false, true})
    {
        SCOPED_TRACE(stream ? "stream" : "sample");
        const std::string output = ScratchPath("out.wav");
        StartWavSystem(output);
        FMOD::Sound* sound = nullptr;
        // With 37 bytes in front, the bank starts at an odd file offset, so reading from the
        // file's start or relying on alignment would fail.
        ASSERT_EQ(OpenBank(bank.bytes, stream ? FMOD_CREATESTREAM : FMOD_CREATESAMPLE, &sound, 8, 37, 19), FMOD_OK);
        int count = 0;
        ASSERT_EQ(sound->getNumSubSounds(&count), FMOD_OK);
        ASSERT_EQ(count, 3);
        struct Expected
        {
            unsigned int frames;
            float frequency;
            const char* name;
            unsigned int loopStart;
            unsigned int loopEnd;
        };
        // Without a loop chunk the loop covers the whole sub-sound, 0 to frames - 1, so 301 frames
        // end at 300. The third is back at 44100 Hz: a frequency chunk affects its own sub-sound
        // alone.
        const Expected expected[] = {{301, 44100.0f, "first", 0, 300}, {1000, 48000.0f, "second", 10, 900},
            {77, 44100.0f, "third", 0, 76}};
        for (int index = 0; index < 3; ++index)
        {
            SCOPED_TRACE(index);
            FMOD::Sound* subSound = nullptr;
            ASSERT_EQ(sound->getSubSound(index, &subSound), FMOD_OK);
            unsigned int frames = 0;
            float frequency = 0.0f;
            int channels = 0;
            char name[32] = {};
            unsigned int loopStart = 0;
            unsigned int loopEnd = 0;
            subSound->getLength(&frames, FMOD_TIMEUNIT_PCM);
            subSound->getDefaults(&frequency, nullptr, nullptr, nullptr);
            int type = 0;
            subSound->getFormat(&type, nullptr, &channels, nullptr);
            EXPECT_EQ(type, 8);
            subSound->getName(name, sizeof(name));
            subSound->getLoopPoints(&loopStart, FMOD_TIMEUNIT_PCM, &loopEnd, FMOD_TIMEUNIT_PCM);
            EXPECT_EQ(frames, expected[index].frames);
            EXPECT_EQ(frequency, expected[index].frequency);
            EXPECT_EQ(channels, 2);
            EXPECT_STREQ(name, expected[index].name);
            EXPECT_EQ(loopStart, expected[index].loopStart);
            EXPECT_EQ(loopEnd, expected[index].loopEnd);
        }
        // A sub-sound goes with its bank, and there is no fourth.
        FMOD::Sound* second = nullptr;
        // Indices run from 0 to 2; one past the end and a negative one are both refused. The
        // release below is refused too, because the bank owns its sub-sounds, and second stays
        // playable afterwards.
        FMOD::Sound* none = nullptr;
        ASSERT_EQ(sound->getSubSound(1, &second), FMOD_OK);
        EXPECT_EQ(sound->getSubSound(3, &none), FMOD_ERR_INVALID_PARAM);
        EXPECT_EQ(sound->getSubSound(-1, &none), FMOD_ERR_INVALID_PARAM);
        EXPECT_EQ(second->release(), FMOD_ERR_INVALID_PARAM);

        // The second plays at 48000 Hz, so the output holds its samples as stored: it starts at
        // dataStart + 32 x its offset field, past the first's 301 frames padded to 32 bytes.
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, second, false, &channel), FMOD_OK);
        const std::vector<float> samples = RenderBlocks(output, 1);
        ASSERT_EQ(samples.size(), 2048u);
        // The comparison is exact, since every 16-bit value divided by 32768 fits a float and
        // nothing is resampled. The loop chunk only sets points: opened without a loop mode, the
        // sound runs past frame 900 to its end at 1000.
        for (size_t frame = 0; frame < 1000 && frame < 1024; ++frame)
        {
            ASSERT_EQ(samples[frame * 2], static_cast<float>(BankSample(1, frame, 0)) / 32768.0f) << frame;
            ASSERT_EQ(samples[frame * 2 + 1], static_cast<float>(BankSample(1, frame, 1)) / 32768.0f) << frame;
        }
        // The block has 1024 frames and the sound 1000, so the last 24 must be silent.
        for (size_t frame = 1000; frame < 1024; ++frame)
            ASSERT_EQ(samples[frame * 2], 0.0f) << frame;
        // Closing the system released the bank and its sub-sounds.
        m_System->release();
        // The next pass starts a new system; sound and second are invalid from here on.
        m_System = nullptr;
    }
}

// A bank's own sound stands for its sub-sound 0: length and samples come from the first entry, not
// from the 650 frames of both together.
TEST_F(AudioKitSoundBankTest, TheBankItselfPlaysItsFirstSubSound)
{
    std::vector<SoundBankSubSound> subSounds = {StereoSubSound(4, 600, ""), StereoSubSound(5, 50, "")};
    // Code 9 is 48000 Hz, the output's rate, so the samples arrive unresampled and can be compared
    // exactly. The second entry needs no such setting, as it is never played.
    subSounds[0].frequencyCode = 9;
    const std::string output = ScratchPath("out.wav");
    StartWavSystem(output);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(OpenBank(WriteSoundBank(kCodecPCM16, subSounds).bytes, FMOD_CREATESAMPLE, &sound), FMOD_OK);
    unsigned int frames = 0;
    sound->getLength(&frames, FMOD_TIMEUNIT_PCM);
    EXPECT_EQ(frames, 600u);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    const std::vector<float> samples = RenderBlocks(output, 1);
    // Index 4 gives values from 5000 up and index 5 from 6000 up, so playing the other sub-sound
    // would fail at the first frame.
    for (size_t frame = 0; frame < 600; ++frame)
        ASSERT_EQ(samples[frame * 2], static_cast<float>(BankSample(4, frame, 0)) / 32768.0f) << frame;
}

TEST_F(AudioKitSoundBankTest, TheTypeHintIsTriedFirstAndContentDecidesWithoutIt)
{
    // 100 mono frames of 16 bits make the 200 data bytes stated in the last argument.
    const std::string wav = MakeFileSoundWav(1, 1, 48000, 16, FileSoundSinePCM16(100), 200);
    StartWavSystem(ScratchPath("out.wav"));
    FMOD::Sound* sound = nullptr;
    // A hint of 8 is binding: a valid WAV is refused as a bank instead of being tried as another
    // type, and the sound pointer stays null. The same bytes open with hint 0.
    EXPECT_EQ(OpenBank(wav, FMOD_CREATESAMPLE, &sound, 8), FMOD_ERR_FORMAT);
    EXPECT_EQ(sound, nullptr);
    ASSERT_EQ(OpenBank(wav, FMOD_CREATESAMPLE, &sound, 0), FMOD_OK);
    sound->release();
    // With no hint, a bank is still found by its magic.
    ASSERT_EQ(OpenBank(ThreeSubSoundBank().bytes, FMOD_CREATESAMPLE, &sound, 0), FMOD_OK);
    int count = 0;
    sound->getNumSubSounds(&count);
    EXPECT_EQ(count, 3);
    sound->release();
}

// Each row makes one change to a sound bank and names the one result it must give, in both modes.
// In these rows FORMAT means not a bank or a codec that is not supported, FILE_BAD a size, count
// or offset that does not fit, and INTERNAL an unusable frequency code or frequency chunk.
TEST_F(AudioKitSoundBankTest, ABankThatBreaksItsLayoutIsRefusedWithItsResult)
{
    struct Row
    {
        const char* name;
        std::function<void(SoundBankLayout&)> change;
        FMOD_RESULT expected;
    };
    // Builds the change for a codec row. The inner lambda captures value by copy because it runs
    // long after this call has returned.
    auto codec = [](uint32_t value) { return [value](SoundBankLayout& bank) { PatchSoundBankWord(bank.bytes, 24, value); }; };
    // Where sub-sound i's header word lies; the second's chunks follow it at + 8 and + 16.
    auto wordOf = [](SoundBankLayout& bank, int index) { return bank.headerWordAt[static_cast<size_t>(index)]; };
    // A chunk's header word has a flag for another chunk in bit 0, its size from bit 1 and its
    // type from bit 25, so 1 | 4 << 1 | 6 << 25 is 4 bytes of type 6 with more to follow. The
    // second's loop words start at + 20: header 8, frequency chunk 8, loop chunk header 4. Its
    // loop end of 1000 is refused because the last of 1000 frames is 999.
    const Row rows[] = {
        {"wrong magic", [](SoundBankLayout& bank) { bank.bytes[3] = '4'; }, FMOD_ERR_FORMAT},
        {"version 2", [](SoundBankLayout& bank) { PatchSoundBankWord(bank.bytes, 4, 2); }, FMOD_ERR_FORMAT},
        {"no sub-sounds", [](SoundBankLayout& bank) { PatchSoundBankWord(bank.bytes, 8, 0); }, FMOD_ERR_FILE_BAD},
        {"a negative sub-sound count", [](SoundBankLayout& bank) { PatchSoundBankWord(bank.bytes, 8, 0xFFFFFFFFu); },
            FMOD_ERR_FILE_BAD},
        {"PCM24", codec(3), FMOD_ERR_FORMAT},
        {"PCM32", codec(4), FMOD_ERR_FORMAT},
        {"a codec above 15", codec(16), FMOD_ERR_FORMAT},
        {"MPEG: its decoder is not built", codec(11), FMOD_ERR_FORMAT},
        {"Vorbis: its set-up lives in no bank", codec(15), FMOD_ERR_FORMAT},
        {"VAG", codec(8), FMOD_ERR_FORMAT},
        {"frequency code 11",
            [&](SoundBankLayout& bank) { bank.bytes[wordOf(bank, 0)] = static_cast<char>(bank.bytes[wordOf(bank, 0)] | (11 << 1)); },
            FMOD_ERR_INTERNAL},
        {"a chunk of type 6",
            [&](SoundBankLayout& bank) { PatchSoundBankWord(bank.bytes, wordOf(bank, 1) + 8, 1u | 4u << 1 | 6u << 25); },
            FMOD_ERR_FORMAT},
        {"a frequency chunk of 3 bytes",
            [&](SoundBankLayout& bank) { PatchSoundBankWord(bank.bytes, wordOf(bank, 1) + 8, 1u | 3u << 1 | 2u << 25); },
            FMOD_ERR_INTERNAL},
        {"a chunk longer than the sample headers",
            [&](SoundBankLayout& bank) { PatchSoundBankWord(bank.bytes, wordOf(bank, 1) + 16, 5000u << 1 | 4u << 25); },
            FMOD_ERR_FILE_BAD},
        {"more sub-sounds than headers", [](SoundBankLayout& bank) { PatchSoundBankWord(bank.bytes, 8, 4); },
            FMOD_ERR_FILE_BAD},
        {"a sample header size past the bank",
            [](SoundBankLayout& bank) { PatchSoundBankWord(bank.bytes, 12, 0x7FFFFFF0u); }, FMOD_ERR_FILE_BAD},
        {"a name table size past the bank",
            [](SoundBankLayout& bank) { PatchSoundBankWord(bank.bytes, 16, static_cast<uint32_t>(bank.bytes.size())); },
            FMOD_ERR_FILE_BAD},
        {"a data size past the bank", [](SoundBankLayout& bank) { PatchSoundBankWord(bank.bytes, 20, 0xFFFFFFFFu); },
            FMOD_ERR_FILE_BAD},
        {"a data offset past the data",
            [&](SoundBankLayout& bank) {
                // Bit 0 still announces the chunks and the frequency code stays at bit 1, so the
                // offset is what gets refused.
                const uint32_t low = 0x80000000u | (1u << 5) | (8u << 1) | 1u;
                // The offset field starts at bit 7 and counts units of 32 bytes. 0x3FFFF units
                // alone are 8388576 bytes, while the bank's data is a few kilobytes.
                PatchSoundBankWord(bank.bytes, wordOf(bank, 1), low | (1u << 7) * 0x3FFFFu);
            },
            FMOD_ERR_FILE_BAD},
        {"more frames than the sub-sound's bytes",
            [&](SoundBankLayout& bank) { PatchSoundBankWord(bank.bytes, wordOf(bank, 2) + 4, 5000u << 2); },
            FMOD_ERR_FILE_BAD},
        {"a loop end past the sub-sound",
            [&](SoundBankLayout& bank) { PatchSoundBankWord(bank.bytes, wordOf(bank, 1) + 20 + 4, 1000); },
            FMOD_ERR_FILE_BAD},
        {"a name offset past the name table",
            [&](SoundBankLayout& bank) { PatchSoundBankWord(bank.bytes, bank.headerBytes + bank.sampleHeaderBytes + 4, 999); },
            FMOD_ERR_FILE_BAD},
        {"a range that cuts the bank short", [](SoundBankLayout& bank) { bank.bytes.resize(bank.bytes.size() - 33); },
            FMOD_ERR_FILE_BAD},
        {"a bank shorter than its header", [](SoundBankLayout& bank) { bank.bytes.resize(40); }, FMOD_ERR_FILE_BAD},
    };
    // One system serves all rows, so a refused bank must also leave it able to take the next one.
    StartWavSystem(ScratchPath("out.wav"));
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        for (const FMOD_MODE mode : {FMOD_CREATESAMPLE, FMOD_CREATESTREAM})
        {
            // Built anew for every mode, because the change edits the bytes in place.
            SoundBankLayout bank = ThreeSubSoundBank();
            row.change(bank);
            FMOD::Sound* sound = nullptr;
            // The 4096 filler bytes let a read slightly past the bank still succeed in the file.
            // The refusal therefore has to come from checking against the bank's length, not from
            // hitting the end of the file.
            EXPECT_EQ(OpenBank(bank.bytes, mode, &sound, 8, 0, 4096), row.expected);
            EXPECT_EQ(sound, nullptr);
        }
    }
}

namespace
{
// The test's own IMA ADPCM decoder over the standard step table, for one channel's block.
void DecodeReferenceImaBlock(const uint8_t* block, int count, std::vector<int16_t>& out)
{
    // 89 entries, so the index must stay within 0 to 88; both the block's header and every later
    // step are clamped to that.
    static const int steps[89] = {7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55,
        60, 66, 73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544,
        598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327, 3660,
        4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500,
        20350, 22385, 24623, 27086, 29794, 32767};
    // The first two bytes are the starting value, low byte first, and the cast restores its sign.
    // It is not output itself: the first frame comes out after the first nibble.
    int value = static_cast<int16_t>(block[0] | block[1] << 8);
    int index = block[2] > 88 ? 88 : block[2];
    for (int at = 0; at < count; ++at)
    {
        // Codes start at byte 4, low nibble first. A block of 36 bytes thus has 32 bytes of codes,
        // which is 64 frames.
        const int nibble = at % 2 == 0 ? block[4 + at / 2] & 0xF : block[4 + at / 2] >> 4;
        const int step = steps[index];
        // Each part is shifted down on its own and loses its fraction separately. With step 7 and
        // nibble 7 the sum is 0 + 7 + 3 + 1 = 11, whereas 7 x 15 / 8 in one go would give 13, so
        // the terms must not be merged.
        const int magnitude = (step >> 3) + ((nibble & 4) ? step : 0) + ((nibble & 2) ? step >> 1 : 0) +
            ((nibble & 1) ? step >> 2 : 0);
        value += (nibble & 8) ? -magnitude : magnitude;
        value = value > 32767 ? 32767 : (value < -32768 ? -32768 : value);
        // The low three bits steer the step size: codes 0 to 3 lower the index by 1, codes 4 to 7
        // raise it by 2, 4, 6 or 8.
        index += (nibble & 7) < 4 ? -1 : 2 * ((nibble & 7) - 3);
        index = index < 0 ? 0 : (index > 88 ? 88 : index);
        out.push_back(static_cast<int16_t>(value));
    }
}
} // namespace

// Decodes the same bytes with the reference above and with the kit, and expects equal samples in
// both modes, including a last block that is only partly used.
TEST_F(AudioKitSoundBankTest, AnImaAdpcmSubSoundDecodesAsTheStandardStepTableSays)
{
    // Stereo at 48000 Hz, 150 frames: two whole blocks per channel and a part of a third.
    const uint64_t frames = 150;
    SoundBankSubSound subSound;
    subSound.frequencyCode = 9;
    subSound.samples = frames;
    // Three blocks of 36 bytes for each of two channels, 216 bytes. 150 frames need the third
    // block because two hold just 128.
    subSound.data.resize(3 * 36 * 2);
    for (size_t index = 0; index < subSound.data.size(); ++index)
        subSound.data[index] = static_cast<char>((index * 73u + 11u) ^ (index >> 3));
    // Step indices of the blocks' headers: low, high and one past the table.
    subSound.data[2] = 3;
    // Byte 2 of a block is its step index. These writes reach the left and right blocks of the
    // first group and the left block of the second.
    subSound.data[36 + 2] = 60;
    subSound.data[72 + 2] = static_cast<char>(200);
    std::vector<int16_t> left;
    std::vector<int16_t> right;
    for (int block = 0; block < 3; ++block)
    {
        // The last group supplies 150 - 128 = 22 frames; its other codes are present in the data
        // but lie beyond the sound.
        const int count = block < 2 ? 64 : 22;
        // Channels alternate by whole blocks, 36 bytes of left and then 36 of right, so a group
        // spans 72 bytes.
        DecodeReferenceImaBlock(reinterpret_cast<const uint8_t*>(subSound.data.data()) + block * 72, count, left);
        DecodeReferenceImaBlock(reinterpret_cast<const uint8_t*>(subSound.data.data()) + block * 72 + 36, count, right);
    }
    const SoundBankLayout bank = WriteSoundBank(7, {subSound});
    for (const bool stream : {false, true})
    {
        SCOPED_TRACE(stream ? "stream" : "sample");
        const std::string output = ScratchPath("out.wav");
        StartWavSystem(output);
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(OpenBank(bank.bytes, stream ? FMOD_CREATESTREAM : FMOD_CREATESAMPLE, &sound), FMOD_OK);
        FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
        unsigned int length = 0;
        sound->getFormat(nullptr, &format, nullptr, nullptr);
        sound->getLength(&length, FMOD_TIMEUNIT_PCM);
        // The format reported is the one stored in the bank, although what is played has been
        // decoded.
        EXPECT_EQ(format, FMOD_SOUND_FORMAT_IMAADPCM);
        EXPECT_EQ(length, frames);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
        const std::vector<float> samples = RenderBlocks(output, 1);
        for (size_t frame = 0; frame < frames; ++frame)
        {
            ASSERT_EQ(samples[frame * 2], static_cast<float>(left[frame]) / 32768.0f) << frame;
            ASSERT_EQ(samples[frame * 2 + 1], static_cast<float>(right[frame]) / 32768.0f) << frame;
        }
        // The third block still has 42 unused codes, so decoding it to its end would be heard here
        // instead of silence.
        EXPECT_EQ(samples[frames * 2], 0.0f);
        m_System->release();
        m_System = nullptr;
    }
    // Blocks that the bank's data cannot hold are refused.
    SoundBankSubSound shortData = subSound;
    // Two blocks per channel hold 128 frames while the copied header still claims 150, so the bank
    // must be refused at opening.
    shortData.data.resize(2 * 36 * 2);
    StartWavSystem(ScratchPath("out.wav"));
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(OpenBank(WriteSoundBank(7, {shortData}).bytes, FMOD_CREATESAMPLE, &sound), FMOD_ERR_FILE_BAD);
}

// Checks the memory reported per type against sizes worked out by hand, then that a bank's total
// covers its sub-sounds.
TEST_F(AudioKitSoundBankTest, ASoundTellsTheMemoryItHoldsByType)
{
    const SoundBankLayout bank = ThreeSubSoundBank();
    StartWavSystem(ScratchPath("out.wav"));
    for (const bool stream : {false, true})
    {
        SCOPED_TRACE(stream ? "stream" : "sample");
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(OpenBank(bank.bytes, stream ? FMOD_CREATESTREAM : FMOD_CREATESAMPLE, &sound), FMOD_OK);
        FMOD::Sound* second = nullptr;
        sound->getSubSound(1, &second);
        unsigned int frames = 0;
        unsigned int decode = 0;
        unsigned int all = 0;
        EXPECT_EQ(second->getMemoryInfo(FMOD_MEMORY_SAMPLEDATA, 0, &frames, nullptr), FMOD_OK);
        EXPECT_EQ(second->getMemoryInfo(FMOD_MEMORY_STREAM_DECODE, 0, &decode, nullptr), FMOD_OK);
        // A sample holds its 1000 stereo frames as floats (and one frame more); a stream holds a
        // block of 400 frames, as floats and as stored bytes.
        EXPECT_EQ(frames, stream ? 401u * 2u * 4u : 1001u * 2u * 4u);
        // The stored bytes of a stream's block are 16-bit, so 400 x 2 x 2 = 1600. A sample has no
        // such buffer and reports 0.
        EXPECT_EQ(decode, stream ? 400u * 2u * 2u : 0u);
        EXPECT_EQ(sound->getMemoryInfo(FMOD_MEMORY_ALL, 0, &all, nullptr), FMOD_OK);
        unsigned int subSoundsTotal = 0;
        for (int index = 0; index < 3; ++index)
        {
            FMOD::Sound* subSound = nullptr;
            unsigned int used = 0;
            sound->getSubSound(index, &subSound);
            subSound->getMemoryInfo(FMOD_MEMORY_ALL, 0, &used, nullptr);
            subSoundsTotal += used;
        }
        // Strictly greater: the bank's figure includes its sub-sounds and something of its own on
        // top.
        EXPECT_GT(all, subSoundsTotal);
        EXPECT_EQ(second->getMemoryInfo(FMOD_MEMORY_ALL, 0, nullptr, nullptr), FMOD_ERR_INVALID_PARAM);
        // Both passes share one system, and the next OpenBank rewrites bank.bin, so the stream or
        // sample is let go first.
        sound->release();
    }
}

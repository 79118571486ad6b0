// Sound banks and the other sound files the kit opens from untrusted bytes, through file callbacks
// over the input: opened with the bank hint and, when that answers FMOD_ERR_FORMAT, again without
// it (so bank, Ogg Vorbis, WAV, AIFF and raw paths are all reached), as a sample and as a stream; then the bank and
// each of its sub-sounds is played offline to its end, with two seeks on the way. Checked on every
// input:
// - the sound is refused with a result and no sound, or each of its sub-sounds' samples lies
//   inside the file and plays to its end within the blocks its length needs;
// - every file the kit opened is closed again, and the kit's memory is back where it was once the
//   system is gone.
//
// Input: byte 0 bit 0 picks a stream; the rest is the file. QUELT_FUZZ_WRITE_SEEDS=FOLDER writes
// the seeds (banks and AIFF files made by the tests' own writers) and exits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/AudioKitFuzzFile.h"
#include "Fuzz/FuzzCheck.h"
#include "Modules/Audio/Kit/AudioKitImaAdpcm.h"
#include "Modules/Audio/Kit/AudioKitOggVorbis.h"
#include "Modules/Audio/Kit/AudioKitResult.h"
#include "Modules/Audio/Kit/Channel.h"
#include "Modules/Audio/Kit/Sound.h"
#include "Modules/Audio/Kit/System.h"
#include "Runtime/Memory/Allocation.h"
#include "Tests/MediaFixtures/AiffWriter.h"
#include "Tests/MediaFixtures/OggVorbisWriter.h"
#include "Tests/MediaFixtures/SoundBankWriter.h"

namespace
{
constexpr unsigned int kFuzzBlockFrames = 256;
constexpr int kFuzzBankHint = 8;
constexpr int kFuzzOggVorbisType = 14;

void WriteSeed(const char* folder, const char* name, uint8_t kind, const std::string& file)
{
    const std::string path = std::string(folder) + "/" + name;
    FILE* out = std::fopen(path.c_str(), "wb");
    QUELT_FUZZ_CHECK(out != nullptr, "a seed file could not be written");
    std::fputc(kind, out);
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
}

SoundBankSubSound SeedSubSound(uint64_t frames, int channels, int bytesPerSample, const char* name)
{
    SoundBankSubSound subSound;
    subSound.samples = frames;
    subSound.channelCode = channels == 2 ? 1u : 0u;
    subSound.data.resize(static_cast<size_t>(frames * channels * bytesPerSample));
    for (size_t index = 0; index < subSound.data.size(); ++index)
        subSound.data[index] = static_cast<char>(index * 29u);
    subSound.name = name;
    return subSound;
}

void WriteBankSeeds(const char* folder)
{
    std::vector<SoundBankSubSound> pcm16 = {
        SeedSubSound(300, 2, 2, "one"), SeedSubSound(500, 2, 2, "two"), SeedSubSound(90, 2, 2, "three")};
    pcm16[1].chunks = {{2, SoundBankWord(48000)}, {3, SoundBankWord(5) + SoundBankWord(400)}};
    WriteSeed(folder, "pcm16-chunks-names", 0, WriteSoundBank(2, pcm16).bytes);
    WriteSeed(folder, "pcm16-stream", 1, WriteSoundBank(2, pcm16).bytes);
    std::vector<SoundBankSubSound> mono = {SeedSubSound(700, 1, 1, ""), SeedSubSound(64, 1, 1, "")};
    mono[0].chunks = {{1, std::string(1, '\x01')}, {8, std::string(1, '\x02')}, {0, SoundBankWord(700)}};
    WriteSeed(folder, "pcm8-mono", 0, WriteSoundBank(1, mono).bytes);
    const std::vector<SoundBankSubSound> floats = {SeedSubSound(256, 2, 4, "float")};
    WriteSeed(folder, "float-stream", 1, WriteSoundBank(5, floats).bytes);
    std::vector<SoundBankSubSound> vorbis = {SeedSubSound(64, 1, 1, "")};
    vorbis[0].chunks = {{11, SoundBankWord(0) + SoundBankWord(7) + SoundBankWord(4) + SoundBankWord(1) + SoundBankWord(0) +
                                 SoundBankWord(9)}};
    WriteSeed(folder, "vorbis-refused", 0, WriteSoundBank(15, vorbis).bytes);
    WriteSeed(folder, "version0", 0, WriteSoundBank(2, pcm16, 0).bytes);
    // IMA ADPCM: 36-byte blocks per channel of 64 frames each.
    std::vector<SoundBankSubSound> adpcm = {SeedSubSound(150, 2, 1, "adpcm"), SeedSubSound(64, 1, 1, "")};
    adpcm[0].data.resize(3 * 36 * 2, '\x4B');
    adpcm[1].data.resize(36, '\x2D');
    WriteSeed(folder, "ima-adpcm", 0, WriteSoundBank(7, adpcm).bytes);
    WriteSeed(folder, "ima-adpcm-stream", 1, WriteSoundBank(7, adpcm).bytes);
    // AIFF, found by its form when the bank hint is refused.
    WriteSeed(folder, "aiff-pcm16", 0, WriteAiff(2, 16, 44100, std::string(400, '\x21'), 100));
    WriteSeed(folder, "aiff-pcm24-stream", 1, WriteAiff(1, 24, 22050, std::string(300, '\x52'), 100));
    WriteSeed(folder, "aifc-float", 0, WriteAiff(1, 32, 48000, std::string(256, '\x3E'), 64, true));
    std::vector<float> tone(2 * 2000);
    for (size_t index = 0; index < tone.size(); ++index)
        tone[index] = static_cast<float>((index % 97) / 97.0 - 0.5);
    WriteSeed(folder, "ogg-vorbis", 0, WriteOggVorbis(2, 22050, tone));
    WriteSeed(folder, "ogg-vorbis-stream", 1, WriteOggVorbis(1, 48000, tone));
}

// Plays `sound` until it ends; it must end within the blocks its length needs at the slowest
// rate a sound can have against the output's 48000 Hz.
void PlayToItsEnd(FMOD::System& system, FMOD::Sound& sound)
{
    unsigned int bytes = 0;
    unsigned int frames = 0;
    QUELT_FUZZ_CHECK(sound.getLength(&bytes, FMOD_TIMEUNIT_PCMBYTES) == FMOD_OK, "no length");
    sound.getLength(&frames, FMOD_TIMEUNIT_PCM);
    // A sound's stored bytes lie inside the file: ADPCM ones as blocks, the others as PCM frames.
    // An Ogg Vorbis sound is decoded from compressed packets: its decoded length has the kit's cap.
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int channels = 0;
    int type = 0;
    sound.getFormat(&type, &format, &channels, nullptr);
    const uint64_t stored = format == FMOD_SOUND_FORMAT_IMAADPCM ? FMOD::AudioKitImaAdpcmBytes(frames, channels) : bytes;
    if (type == kFuzzOggVorbisType)
        QUELT_FUZZ_CHECK(static_cast<uint64_t>(frames) * channels <= FMOD::kAudioKitOggMaxSamples,
            "an Ogg Vorbis sound beyond the decode cap");
    else
        QUELT_FUZZ_CHECK(stored <= AudioKitFuzzFile::Current().size, "a sound longer than its file");
    float frequency = 0.0f;
    sound.getDefaults(&frequency, nullptr, nullptr, nullptr);
    QUELT_FUZZ_CHECK(frequency > 0.0f, "a sound without a rate");
    FMOD::Channel* channel = nullptr;
    if (system.playSound(FMOD_CHANNEL_FREE, &sound, false, &channel) != FMOD_OK)
        return;
    // Two seeks on the way, forward to the middle and back to the first third: a stream decodes on
    // from each, so its end still comes within the blocks of one pass.
    const double outputFrames = static_cast<double>(frames) * 48000.0 / frequency;
    const int blocks = static_cast<int>(outputFrames / kFuzzBlockFrames) + 5;
    bool playing = true;
    for (int block = 0; block < blocks && playing; ++block)
    {
        if (block == 1 || block == 2)
            channel->setPosition(block == 1 ? frames / 2 : frames / 3, FMOD_TIMEUNIT_PCM);
        system.update();
        // A channel that ended is reclaimed by the update: its handle then answers no more.
        if (channel->isPlaying(&playing) != FMOD_OK)
            playing = false;
    }
    QUELT_FUZZ_CHECK(!playing, "a sound played past its length");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteBankSeeds(folder);
        std::exit(0);
    }
    if (size < 2)
        return 0;
    unsetenv("QUELT_AUDIO_KIT_OUTPUT");
    const int64_t kitBytes = GetMemoryLabelLiveBytes(kMemFMOD);
    const bool stream = (data[0] & 1) != 0;
    AudioKitFuzzFile::Serve(data + 1, size - 1);
    FMOD::System* system = AudioKitFuzzFile::StartSystem(kFuzzBlockFrames);
    FMOD::Sound* sound = nullptr;
    FMOD_RESULT result = FMOD_ERR_FORMAT;
    for (const int hint : {kFuzzBankHint, 0})
    {
        if (result != FMOD_ERR_FORMAT)
            break;
        FMOD_CREATESOUNDEXINFO info{};
        info.cbsize = sizeof(info);
        info.suggestedsoundtype = hint;
        result = system->createSound("fuzz.bank", stream ? FMOD_CREATESTREAM : FMOD_CREATESAMPLE, &info, &sound);
        QUELT_FUZZ_CHECK((result == FMOD_OK) == (sound != nullptr), "a sound handed out against its result");
    }
    if (result == FMOD_OK)
    {
        int count = 0;
        sound->getNumSubSounds(&count);
        PlayToItsEnd(*system, *sound);
        for (int index = 0; index < count; ++index)
        {
            FMOD::Sound* subSound = nullptr;
            QUELT_FUZZ_CHECK(sound->getSubSound(index, &subSound) == FMOD_OK, "a counted sub-sound is missing");
            PlayToItsEnd(*system, *subSound);
        }
        sound->release();
    }
    system->release();
    const AudioKitFuzzFile& file = AudioKitFuzzFile::Current();
    QUELT_FUZZ_CHECK(file.opens == file.closes, "a file the kit opened was left open");
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemFMOD) == kitBytes, "kit memory left after the system went");
    return 0;
}

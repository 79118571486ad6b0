// Sounds the kit opens from untrusted file bytes (a WAV file, or a raw range the record lays out),
// read through file callbacks over the input, as a sample and as a stream, then mixed for three
// offline blocks. Checked on every input:
// - the sound is refused with a result and no sound, or its samples lie inside the file;
// - every file the kit opened is closed again, and the kit's memory is back where it was once the
//   system is gone.
//
// Input: byte 0 picks the kind (bit 0: stream; bit 1: raw, laid out by bytes 1 to 3: format,
// channels, rate in kHz); the rest is the file. QUELT_FUZZ_WRITE_SEEDS=FOLDER writes the seeds (a
// WAV of each sample format, an extensible one and a raw range) and exits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/AudioKitFuzzFile.h"
#include "Fuzz/FuzzCheck.h"
#include "Modules/Audio/Kit/AudioKitResult.h"
#include "Modules/Audio/Kit/Channel.h"
#include "Modules/Audio/Kit/Sound.h"
#include "Modules/Audio/Kit/System.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
void AppendLittle(std::string& bytes, uint32_t value, int size)
{
    for (int index = 0; index < size; ++index)
        bytes.push_back(static_cast<char>((value >> (8 * index)) & 0xFFu));
}

std::string SeedWav(uint16_t tag, uint16_t channels, uint16_t bits, uint32_t frames, bool extensible)
{
    std::string format;
    AppendLittle(format, extensible ? 0xFFFEu : tag, 2);
    AppendLittle(format, channels, 2);
    AppendLittle(format, 48000, 4);
    AppendLittle(format, 48000u * channels * bits / 8, 4);
    AppendLittle(format, channels * bits / 8u, 2);
    AppendLittle(format, bits, 2);
    if (extensible)
    {
        AppendLittle(format, 22, 2);
        AppendLittle(format, bits, 2);
        AppendLittle(format, 0, 4);
        AppendLittle(format, tag, 2);
        format.append(14, '\x11');
    }
    std::string data;
    for (uint32_t index = 0; index < frames * channels * bits / 8u; ++index)
        data.push_back(static_cast<char>(index * 37u));
    std::string body = "WAVEfmt ";
    AppendLittle(body, static_cast<uint32_t>(format.size()), 4);
    body += format + "data";
    AppendLittle(body, static_cast<uint32_t>(data.size()), 4);
    body += data;
    std::string file = "RIFF";
    AppendLittle(file, static_cast<uint32_t>(body.size()), 4);
    return file + body;
}

void WriteSeed(const char* folder, const char* name, uint8_t kind, const std::string& header, const std::string& file)
{
    const std::string path = std::string(folder) + "/" + name;
    FILE* out = std::fopen(path.c_str(), "wb");
    QUELT_FUZZ_CHECK(out != nullptr, "a seed file could not be written");
    std::fputc(kind, out);
    std::fwrite(header.data(), 1, header.size(), out);
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
}

void WriteSoundSeeds(const char* folder)
{
    const std::string noRaw("\0\0\0", 3);
    WriteSeed(folder, "pcm16-sample", 0, noRaw, SeedWav(1, 1, 16, 3000, false));
    WriteSeed(folder, "pcm16-stream", 1, noRaw, SeedWav(1, 2, 16, 3000, false));
    WriteSeed(folder, "pcm8-stereo", 0, noRaw, SeedWav(1, 2, 8, 500, false));
    WriteSeed(folder, "pcm24", 1, noRaw, SeedWav(1, 1, 24, 500, false));
    WriteSeed(folder, "pcm32", 0, noRaw, SeedWav(1, 6, 32, 100, false));
    WriteSeed(folder, "float-extensible", 1, noRaw, SeedWav(3, 2, 32, 700, true));
    WriteSeed(folder, "raw-pcm16", 2, std::string("\x02\x01\x30", 3), std::string(4000, '\x05'));
    WriteSeed(folder, "raw-float-stream", 3, std::string("\x05\x02\x2C", 3), std::string(8000, '\x3E'));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSoundSeeds(folder);
        std::exit(0);
    }
    if (size < 4)
        return 0;
    unsetenv("QUELT_AUDIO_KIT_OUTPUT");
    const int64_t kitBytes = GetMemoryLabelLiveBytes(kMemFMOD);
    const bool stream = (data[0] & 1) != 0;
    const bool raw = (data[0] & 2) != 0;
    AudioKitFuzzFile::Serve(data + 4, size - 4);

    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    if (raw)
    {
        info.suggestedsoundtype = 16;
        info.format = static_cast<FMOD_SOUND_FORMAT>(data[1] % 7);
        info.numchannels = data[2] % 10;
        info.defaultfrequency = data[3] * 1000;
    }
    FMOD::System* system = AudioKitFuzzFile::StartSystem(256);
    FMOD::Sound* sound = nullptr;
    const FMOD_RESULT result =
        system->createSound("fuzz.wav", stream ? FMOD_CREATESTREAM : FMOD_CREATESAMPLE, &info, &sound);
    if (result != FMOD_OK)
    {
        QUELT_FUZZ_CHECK(sound == nullptr, "a refused sound was handed out");
    }
    else
    {
        QUELT_FUZZ_CHECK(sound != nullptr, "an accepted sound is missing");
        unsigned int bytes = 0;
        sound->getLength(&bytes, FMOD_TIMEUNIT_PCMBYTES);
        QUELT_FUZZ_CHECK(bytes <= AudioKitFuzzFile::Current().size, "a sound longer than its file");
        FMOD::Channel* channel = nullptr;
        if (system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel) == FMOD_OK)
        {
            for (int block = 0; block < 3; ++block)
                system->update();
        }
        sound->release();
    }
    system->release();
    const AudioKitFuzzFile& file = AudioKitFuzzFile::Current();
    QUELT_FUZZ_CHECK(file.opens == file.closes, "a file the kit opened was left open");
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemFMOD) == kitBytes, "kit memory left after the system went");
    return 0;
}

#pragma once
// Test helpers for the kit: a system on the offline WAV output in a scratch folder, a PCM16 sine
// user stream, WAV files for sounds to open, readers for the written files, and a unit's name
// check and offline render. The kit's labels are checked to be back at 0 when a fixture ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Modules/Audio/Kit/Channel.h"
#include "Modules/Audio/Kit/ChannelGroup.h"
#include "Modules/Audio/Kit/DSP.h"
#include "Modules/Audio/Kit/DSPConnection.h"
#include "Modules/Audio/Kit/Sound.h"
#include "Modules/Audio/Kit/System.h"
#include "Runtime/Memory/Allocation.h"
#include "Tests/ScratchFolderRemoval.h"

/// What a mono sound at the centre gives each channel of a stereo mix: the constant-power pan law's
/// cos(pi / 4), as the kit rounds it.
inline constexpr float kAudioKitCentreGain = 0.70710677f;

/// The sine a test stream plays: frame `index` of a `frequency` Hz tone at `rate`, amplitude 0.5,
/// starting a quarter period in so that its first frame is not zero, as PCM16.
inline int16_t AudioKitTestSineSample(uint64_t index, double frequency, int rate)
{
    const double phase = 2.0 * M_PI * frequency * static_cast<double>(index) / rate + M_PI / 2.0;
    return static_cast<int16_t>(std::lround(0.5 * 32767.0 * std::sin(phase)));
}

/// A mono PCM16 sine stream: each read callback writes the next frames.
struct AudioKitTestSine
{
    double frequency = 440.0;
    int rate = 48000;
    uint64_t written = 0;
    int reads = 0;

    static FMOD_RESULT Read(FMOD::Sound* sound, void* data, unsigned int length)
    {
        void* userData = nullptr;
        sound->getUserData(&userData);
        AudioKitTestSine& sine = *static_cast<AudioKitTestSine*>(userData);
        ++sine.reads;
        int16_t* samples = static_cast<int16_t*>(data);
        for (unsigned int index = 0; index < length / 2; ++index)
            samples[index] = AudioKitTestSineSample(sine.written++, sine.frequency, sine.rate);
        return FMOD_OK;
    }

    FMOD_CREATESOUNDEXINFO Info(unsigned int frames)
    {
        FMOD_CREATESOUNDEXINFO info{};
        info.cbsize = sizeof(info);
        info.length = frames * 2;
        info.numchannels = 1;
        info.defaultfrequency = rate;
        info.format = FMOD_SOUND_FORMAT_PCM16;
        info.decodebuffersize = 300;
        info.pcmreadcallback = &AudioKitTestSine::Read;
        info.userdata = this;
        return info;
    }
};

inline void AppendFileSoundLittle(std::string& bytes, uint32_t value, int size)
{
    for (int index = 0; index < size; ++index)
        bytes.push_back(static_cast<char>((value >> (8 * index)) & 0xFFu));
}

// A RIFF WAVE file: an "fmt " chunk with the tag, channels, rate and bits, an odd-sized chunk the
// reader must step over with its pad byte, and the data chunk (its declared size may lie).
inline std::string MakeFileSoundWav(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const std::string& data,
    uint32_t declaredDataSize)
{
    std::string body = "WAVE";
    body += "fmt ";
    AppendFileSoundLittle(body, 16, 4);
    AppendFileSoundLittle(body, tag, 2);
    AppendFileSoundLittle(body, channels, 2);
    AppendFileSoundLittle(body, rate, 4);
    AppendFileSoundLittle(body, rate * channels * bits / 8, 4);
    AppendFileSoundLittle(body, channels * bits / 8, 2);
    AppendFileSoundLittle(body, bits, 2);
    body += "LIST";
    AppendFileSoundLittle(body, 3, 4);
    body += std::string("abc\0", 4);
    body += "data";
    AppendFileSoundLittle(body, declaredDataSize, 4);
    body += data;
    std::string file = "RIFF";
    AppendFileSoundLittle(file, static_cast<uint32_t>(body.size()), 4);
    return file + body;
}

inline std::string FileSoundSinePCM16(unsigned int frames)
{
    std::string data;
    for (unsigned int frame = 0; frame < frames; ++frame)
        AppendFileSoundLittle(data, static_cast<uint16_t>(AudioKitTestSineSample(frame, 440.0, 48000)), 2);
    return data;
}

inline void WriteFileSoundBytes(const std::string& path, const std::string& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    fclose(file);
}

/// The float samples of a WAV the kit wrote (the data chunk after the 44-byte header), or of a
/// raw float file from `offset` on.
inline std::vector<float> ReadAudioKitTestFloats(const std::string& path, long offset)
{
    std::vector<float> samples;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return samples;
    fseek(file, 0, SEEK_END);
    const long size = ftell(file);
    if (size > offset)
    {
        samples.resize(static_cast<size_t>(size - offset) / sizeof(float));
        fseek(file, offset, SEEK_SET);
        if (fread(samples.data(), sizeof(float), samples.size(), file) != samples.size())
            samples.clear();
    }
    fclose(file);
    return samples;
}

/// Makes a unit of `type` on `system` into `unit` and checks that it reports `type` and `name`.
inline void CreateUnitNamed(FMOD::System& system, FMOD_DSP_TYPE type, const char* name, FMOD::DSP*& unit)
{
    ASSERT_EQ(system.createDSPByType(type, &unit), FMOD_OK);
    char reported[32] = {};
    unit->getInfo(reported, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(reported, name);
    FMOD_DSP_TYPE reportedType = FMOD_DSP_TYPE_UNKNOWN;
    unit->getType(&reportedType);
    EXPECT_EQ(reportedType, type);
}

/// A scratch folder per fixture and the kit's labels checked at its end.
class AudioKitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        snprintf(m_Folder, sizeof(m_Folder), "%s", "/tmp/QueltAudioKitXXXXXX");
        ASSERT_NE(mkdtemp(m_Folder), nullptr);
        m_FMODBytes = GetMemoryLabelLiveBytes(kMemFMOD);
        m_DSPBytes = GetMemoryLabelLiveBytes(kMemFMODExtraDSP);
    }

    void TearDown() override
    {
        if (m_System != nullptr)
            m_System->release();
        m_System = nullptr;
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemFMOD), m_FMODBytes);
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemFMODExtraDSP), m_DSPBytes);
        RemoveFolderTreeNow(m_Folder);
    }

    std::string ScratchPath(const char* name) const { return std::string(m_Folder) + "/" + name; }

    /// A system rendering offline into `file` (stereo, 48000 Hz, `blockLength` frames).
    void StartWavSystem(const std::string& file, unsigned int blockLength = 1024)
    {
        ASSERT_EQ(FMOD::System_Create(&m_System), FMOD_OK);
        ASSERT_EQ(m_System->setOutput(FMOD_OUTPUTTYPE_WAVWRITER_NRT), FMOD_OK);
        ASSERT_EQ(m_System->setDSPBufferSize(blockLength, 4), FMOD_OK);
        ASSERT_EQ(m_System->setSoftwareFormat(48000, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR),
            FMOD_OK);
        ASSERT_EQ(m_System->init(32, FMOD_INIT_NORMAL, const_cast<char*>(file.c_str())), FMOD_OK);
    }

    /// Renders `blocks` blocks and closes the file; the samples written, interleaved stereo.
    std::vector<float> RenderBlocks(const std::string& file, int blocks)
    {
        for (int block = 0; block < blocks; ++block)
            m_System->update();
        m_System->close();
        return ReadAudioKitTestFloats(file, 44);
    }

    /// Adds `unit` to the master group of the system StartWavSystem made on `file` and plays through
    /// it for `frames` frames the mono float user stream `read` writes (`userData` its data),
    /// panned hard left; then the unit and the system are released. The left channel written.
    std::vector<float> RenderHardLeftThrough(const std::string& file, FMOD::DSP* unit, FMOD_SOUND_PCMREADCALLBACK read,
        void* userData, size_t frames)
    {
        EXPECT_EQ(m_System->addDSP(unit, nullptr), FMOD_OK);
        FMOD_CREATESOUNDEXINFO info{};
        info.cbsize = sizeof(info);
        info.length = static_cast<unsigned int>(frames + 4096) * 4;
        info.numchannels = 1;
        info.defaultfrequency = 48000;
        info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
        info.pcmreadcallback = read;
        info.userdata = userData;
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(m_System->createStream("signal", FMOD_OPENUSER, &info, &sound), FMOD_OK);
        FMOD::Channel* channel = nullptr;
        EXPECT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
        // Hard left: the left channel carries a mono stream at full scale.
        EXPECT_EQ(channel->setPan(-1.0f), FMOD_OK);
        for (size_t block = 0; block <= frames / 1024; ++block)
            m_System->update();
        sound->release();
        unit->release();
        m_System->release();
        m_System = nullptr;
        const std::vector<float> stereo = ReadAudioKitTestFloats(file, 44);
        std::vector<float> left;
        for (size_t frame = 0; frame < frames && 2 * frame < stereo.size(); ++frame)
            left.push_back(stereo[2 * frame]);
        return left;
    }

    char m_Folder[64] = {};
    FMOD::System* m_System = nullptr;
    int64_t m_FMODBytes = 0;
    int64_t m_DSPBytes = 0;
};

// Decoding a 60 s stereo Ogg Vorbis file through the kit (as a sample and as a stream, both of
// which decode when the sound opens) against vorbisfile decoding the same bytes by itself; the
// kit's linear resampler (a 44.1 kHz sound of 1,000,000 frames mixed at 48 kHz) against
// libsamplerate's linear and fastest sinc converters on the same frames.
#include <benchmark/benchmark.h>

#include <samplerate.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Modules/Audio/Kit/Channel.h"
#include "Modules/Audio/Kit/Sound.h"
#include "Modules/Audio/Kit/System.h"
#include "Tests/MediaFixtures/OggVorbisWriter.h"

namespace
{
// The 60 s file, written once per run.
const std::string& MinuteOfOgg()
{
    // Built on the first call and kept for the whole process. The benchmark library enters each
    // function several times, so without the static the encoding would run again each time.
    static const std::string bytes = [] {
        // Interleaved stereo: 2 * 48000 * 60 is 5,760,000 floats, or 2,880,000 frames, which is
        // why the loop below stops at half the size.
        std::vector<float> frames(2 * 48000 * 60);
        for (size_t frame = 0; frame < frames.size() / 2; ++frame)
        {
            const double time = static_cast<double>(frame) / 48000.0;
            frames[2 * frame] = static_cast<float>(0.4 * std::sin(2.0 * M_PI * 440.0 * time));
            frames[2 * frame + 1] = static_cast<float>(0.3 * std::sin(2.0 * M_PI * 660.0 * time));
        }
        return WriteOggVorbis(2, 48000, frames);
    }();
    return bytes;
}

// The file is written on the first call only, and "wb" replaces what an earlier run left. The path
// comes back even when the file could not be opened, so the caller relies on createSound's result.
std::string MinuteOfOggPath()
{
    static const std::string path = [] {
        const std::string name = "/tmp/QueltSoundDecodeBenchmark.ogg";
        FILE* file = fopen(name.c_str(), "wb");
        if (file != nullptr)
        {
            fwrite(MinuteOfOgg().data(), 1, MinuteOfOgg().size(), file);
            fclose(file);
        }
        return name;
    }();
    return path;
}

// Owns one kit system for the length of a benchmark function. Declared ahead of the timing loop,
// its start and release stay out of the measured time.
struct KitSystem
{
    FMOD::System* system = nullptr;
    KitSystem()
    {
        // The environment is shared by the whole process, so the variable is set only around
        // creation and init, then removed.
        setenv("QUELT_AUDIO_KIT_OUTPUT", "nosound-fast", 1);
        FMOD::System_Create(&system);
        // The stream buffer the player's audio manager sets, which sizes a stream's blocks ahead.
        system->setStreamBufferSize(64000, FMOD_TIMEUNIT_RAWBYTES);
        system->init(8, FMOD_INIT_NORMAL, nullptr);
        unsetenv("QUELT_AUDIO_KIT_OUTPUT");
    }
    ~KitSystem() { system->release(); }
};

void KitOggDecode(benchmark::State& state, FMOD_MODE mode)
{
    KitSystem kit;
    // Fetched before the loop so that the first call's encoding and file write are not timed.
    const std::string path = MinuteOfOggPath();
    for (auto _ : state)
    {
        FMOD::Sound* sound = nullptr;
        if (kit.system->createSound(path.c_str(), mode, nullptr, &sound) != FMOD_OK)
        {
            state.SkipWithError("the kit refused the file");
            return;
        }
        unsigned int length = 0;
        sound->getLength(&length, FMOD_TIMEUNIT_PCM);
        benchmark::DoNotOptimize(length);
        // A stream decodes as it is read (on the kit's stream thread): it is read to its end, as
        // the mixer reads it, so that both modes decode every frame.
        for (uint64_t frame = 0; (mode & FMOD_CREATESTREAM) != 0 && frame < length;)
        {
            const float* frames = nullptr;
            // FrameRun points frames at data starting at the given frame and returns how many
            // frames it covers. A run of 0 has to leave the loop, since frame would no longer
            // advance towards length.
            const unsigned int run = sound->FrameRun(frame, &frames);
            if (run == 0)
                break;
            benchmark::DoNotOptimize(frames[0]);
            frame += run;
        }
        // Released inside the iteration, so the next createSound opens and decodes the file anew;
        // the release is timed too.
        sound->release();
    }
}

void BM_KitOggDecodeSample(benchmark::State& state)
{
    KitOggDecode(state, FMOD_CREATESAMPLE);
}

void BM_KitOggDecodeStream(benchmark::State& state)
{
    KitOggDecode(state, FMOD_CREATESTREAM);
}

// The cursor behind the three vorbisfile callbacks. It borrows the string, which must outlive the
// decoder using it.
struct MemoryRead
{
    const std::string* bytes;
    size_t at;
};

// Follows fread: the result counts items, not bytes. With size 1, 4096 wanted and 100 left, it
// copies 100 and returns 100; the next call returns 0, which vorbisfile takes as the end of the
// data.
size_t ReadMemory(void* buffer, size_t size, size_t count, void* source)
{
    MemoryRead& read = *static_cast<MemoryRead*>(source);
    const size_t wanted = size * count;
    const size_t left = read.bytes->size() - read.at;
    const size_t taken = wanted < left ? wanted : left;
    memcpy(buffer, read.bytes->data() + read.at, taken);
    read.at += taken;
    return size != 0 ? taken / size : 0;
}

// Being able to seek lets vorbisfile learn the total length: offset 0 from SEEK_END puts the
// cursor at the string's size, which TellMemory then reports. Returning 0 means success.
int SeekMemory(void* source, ogg_int64_t offset, int whence)
{
    MemoryRead& read = *static_cast<MemoryRead*>(source);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(read.at)
                                                                     : static_cast<int64_t>(read.bytes->size());
    read.at = static_cast<size_t>(base + offset);
    return 0;
}

long TellMemory(void* source)
{
    return static_cast<long>(static_cast<MemoryRead*>(source)->at);
}

// The peer: vorbisfile decoding the same bytes into one interleaved float buffer.
void BM_VorbisfileDecode(benchmark::State& state)
{
    const std::string& bytes = MinuteOfOgg();
    std::vector<float> out;
    for (auto _ : state)
    {
        MemoryRead read{&bytes, 0};
        OggVorbis_File vorbis;
        // The order is read, seek, close, tell. Close is null because the bytes belong to
        // MinuteOfOgg's static string, so ov_clear has nothing to close.
        const ov_callbacks callbacks = {&ReadMemory, &SeekMemory, nullptr, &TellMemory};
        if (ov_open_callbacks(&read, &vorbis, nullptr, 0, callbacks) != 0)
        {
            state.SkipWithError("vorbisfile refused the bytes");
            return;
        }
        // clear keeps the capacity, so the buffer is allocated in the first iteration and reused
        // afterwards.
        out.clear();
        out.reserve(static_cast<size_t>(ov_pcm_total(&vorbis, -1)) * 2);
        int section = 0;
        for (;;)
        {
            float** pcm = nullptr;
            // Returns at most 4096 frames and often fewer; 0 is the end and a negative value an
            // error, and both finish the loop. The pcm arrays belong to vorbisfile, one per
            // channel, so they are interleaved into out before the next call.
            const long got = ov_read_float(&vorbis, &pcm, 4096, &section);
            if (got <= 0)
                break;
            for (long frame = 0; frame < got; ++frame)
            {
                out.push_back(pcm[0][frame]);
                out.push_back(pcm[1][frame]);
            }
        }
        ov_clear(&vorbis);
        benchmark::DoNotOptimize(out.data());
    }
}

constexpr size_t kResampleFrames = 1000000;

std::vector<float> ResampleSource()
{
    std::vector<float> frames(kResampleFrames);
    for (size_t frame = 0; frame < frames.size(); ++frame)
        frames[frame] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(frame) / 44100.0));
    return frames;
}

// The length is in bytes: the whole source is 4,000,000. The minimum keeps the copy from reading
// past the vector.
FMOD_RESULT ResampleSourceRead(FMOD::Sound*, void* data, unsigned int length)
{
    static const std::vector<float> source = ResampleSource();
    memcpy(data, source.data(), std::min<size_t>(length, source.size() * sizeof(float)));
    return FMOD_OK;
}

// The kit's mix of one channel playing the 44.1 kHz sound at 48 kHz, block after block until the
// sound's 1,000,000 frames are read (1088 blocks of 1024 frames).
void BM_KitResampleLinear(benchmark::State& state)
{
    KitSystem kit;
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    // In bytes, unlike the frame counts elsewhere: 1,000,000 mono floats of 4 bytes each.
    info.length = kResampleFrames * sizeof(float);
    info.numchannels = 1;
    info.defaultfrequency = 44100;
    info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    info.pcmreadcallback = &ResampleSourceRead;
    FMOD::Sound* sound = nullptr;
    kit.system->createSound("source", FMOD_OPENUSER | FMOD_CREATESAMPLE, &info, &sound);
    std::vector<float> block(1024 * 2);
    // Multiplying first keeps the precision: 1,000,000 * 48000 / 44100 is 1,088,435 output frames,
    // which is 1062 whole blocks of 1024. The added one covers the remainder, giving 1063.
    const int blocks = static_cast<int>(kResampleFrames * 48000 / 44100 / 1024) + 1;
    for (auto _ : state)
    {
        FMOD::Channel* channel = nullptr;
        kit.system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel);
        for (int index = 0; index < blocks; ++index)
            kit.system->MixBlock(block.data());
        benchmark::DoNotOptimize(block.data());
        // Stopped before the next iteration, which plays the sound from its start on a new
        // channel, so voices do not pile up and get mixed together.
        channel->stop();
    }
}

void LibsamplerateResample(benchmark::State& state, int converter)
{
    const std::vector<float> source = ResampleSource();
    // 1,088,435 frames plus 1024 spare, so rounding in the converter cannot run out of output
    // space.
    std::vector<float> out(kResampleFrames * 48000 / 44100 + 1024);
    for (auto _ : state)
    {
        SRC_DATA data{};
        data.data_in = source.data();
        data.input_frames = static_cast<long>(source.size());
        data.data_out = out.data();
        data.output_frames = static_cast<long>(out.size());
        // Output rate over input rate, the reverse of a playback step.
        data.src_ratio = 48000.0 / 44100.0;
        // The one-shot call sets up and frees its converter each time, so that cost is in the
        // measurement. The last argument is the channel count, mono like the source.
        src_simple(&data, converter, 1);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_LibsamplerateLinear(benchmark::State& state)
{
    LibsamplerateResample(state, SRC_LINEAR);
}

void BM_LibsamplerateSincFastest(benchmark::State& state)
{
    LibsamplerateResample(state, SRC_SINC_FASTEST);
}
} // namespace

// The decoding runs repeat 3 times and the resampling ones 5; only the aggregates over the
// repetitions are reported.
BENCHMARK(BM_KitOggDecodeSample)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_KitOggDecodeStream)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_VorbisfileDecode)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_KitResampleLinear)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LibsamplerateLinear)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LibsamplerateSincFastest)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

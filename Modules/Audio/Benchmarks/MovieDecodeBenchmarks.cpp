// Decoding a 320 x 240, 25 fps Theora movie of 250 frames through the movie playback (demux, the
// movie clock under a capture frame rate, one frame per update) against libtheora's legacy
// decoder driven directly over the same bytes (the same demux in 4096-byte feeds, every packet
// decoded). Neither converts the frames: the texture's conversion has a benchmark of its own.
// Then the whole per-frame path of a movie texture with sound (the Ogg feed, Theora and Vorbis
// decoding, the clip's PCM queue with a reader draining it as the kit's stream does, the frame's
// conversion and the upload call), with its heap allocations per frame counted after warm-up.
#include <benchmark/benchmark.h>

#include <ogg/ogg.h>
#include <theora/theora.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/Movies/MoviePlayback.h"
#include "Modules/Audio/Public/Movies/MovieTexture.h"
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Tests/MediaFixtures/OggTheoraWriter.h"

namespace
{
constexpr int kBenchmarkFrames = 250;

const std::string& BenchmarkMovie()
{
    static const std::string bytes = [] {
        OggTheoraMovie movie;
        movie.width = 320;
        movie.height = 240;
        movie.frameCount = kBenchmarkFrames;
        return WriteOggTheora(movie);
    }();
    return bytes;
}

void BM_MoviePlaybackTheoraDecode(benchmark::State& state)
{
    const std::string& bytes = BenchmarkMovie();
    FillGlobalManagerTableTypes();
    auto* time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
    if (time == nullptr || bytes.empty())
    {
        state.SkipWithError("no time manager or no movie");
        return;
    }
    time->Reset();
    time->SetCaptureFramerate(25);
    SetGlobalManagerByIndex(kGlobalManagerTimeManager, time);
    int updates = 0;
    bool ended = false;
    for (auto _ : state)
    {
        MoviePlayback playback(nullptr);
        playback.LoadMovieData(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
        playback.Play();
        updates = 0;
        while (playback.IsPlaying() && updates < 2 * kBenchmarkFrames)
        {
            ++updates;
            time->SetFrameTime(updates / 25.0);
            // Without a texture no frame is converted; each update decodes the next one.
            benchmark::DoNotOptimize(playback.Update());
        }
        ended = !playback.IsPlaying();
    }
    // The movie ran to its end within one update per frame.
    state.counters["updates"] = updates;
    state.counters["ended"] = ended ? 1 : 0;
    SetGlobalManagerByIndex(kGlobalManagerTimeManager, nullptr);
    DestroyObjectInstance(time);
}

void BM_TheoraLegacyDecodeDirect(benchmark::State& state)
{
    const std::string& bytes = BenchmarkMovie();
    int frames = 0;
    for (auto _ : state)
    {
        ogg_sync_state sync;
        ogg_sync_init(&sync);
        ogg_stream_state stream;
        bool found = false;
        theora_info info;
        theora_comment comment;
        theora_state decoder;
        theora_info_init(&info);
        theora_comment_init(&comment);
        int headers = 0;
        bool decoding = false;
        size_t at = 0;
        frames = 0;
        ogg_page page;
        ogg_packet packet;
        while (at < bytes.size())
        {
            const size_t count = bytes.size() - at < 4096 ? bytes.size() - at : 4096;
            memcpy(ogg_sync_buffer(&sync, static_cast<long>(count)), bytes.data() + at, count);
            ogg_sync_wrote(&sync, static_cast<long>(count));
            at += count;
            while (ogg_sync_pageout(&sync, &page) > 0)
            {
                if (!found)
                {
                    ogg_stream_init(&stream, ogg_page_serialno(&page));
                    found = true;
                }
                ogg_stream_pagein(&stream, &page);
                while (ogg_stream_packetout(&stream, &packet) > 0)
                {
                    if (headers < 3)
                    {
                        theora_decode_header(&info, &comment, &packet);
                        if (++headers == 3)
                            decoding = theora_decode_init(&decoder, &info) == 0;
                    }
                    else if (decoding && theora_decode_packetin(&decoder, &packet) == 0)
                    {
                        benchmark::DoNotOptimize(theora_granule_time(&decoder, decoder.granulepos));
                        ++frames;
                    }
                }
            }
        }
        if (decoding)
            theora_clear(&decoder);
        if (found)
            ogg_stream_clear(&stream);
        theora_comment_clear(&comment);
        theora_info_clear(&info);
        ogg_sync_clear(&sync);
    }
    state.counters["frames"] = frames;
}
constexpr int kSoundMovieFrames = 125;
constexpr int kSoundMovieWarmUpFrames = 25;

const std::string& BenchmarkSoundMovie()
{
    static const std::string bytes = [] {
        OggTheoraMovie movie;
        movie.width = 320;
        movie.height = 240;
        movie.frameCount = kSoundMovieFrames;
        movie.audioChannels = 2;
        movie.audioSeconds = double(kSoundMovieFrames) / movie.framesPerSecond;
        return WriteOggTheora(movie);
    }();
    return bytes;
}

// The process time the movie's sound clock reads: the benchmark's, one frame per update.
double g_SoundMovieNow = 0.0;
double SoundMovieNow()
{
    return g_SoundMovieNow;
}

// One iteration plays the movie from its start: 25 frames of warm-up (headers, the first buffers
// and queue blocks), then the rest counted, one update per 1/25 s of frame time. There is no
// graphics device here, so the upload is the call alone.
void BM_MovieTextureFrameAllocations(benchmark::State& state)
{
    const std::string& bytes = BenchmarkSoundMovie();
    FillGlobalManagerTableTypes();
    setenv("QUELT_AUDIO_KIT_OUTPUT", "nosound-fast", 1);
    auto* manager = static_cast<AudioManager*>(CreateObjectOfType(AudioManager::GetClassTypeRecord()));
    auto* time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
    if (manager == nullptr || time == nullptr || bytes.empty())
    {
        state.SkipWithError("no audio or time manager, or no movie");
        return;
    }
    manager->Reset();
    SetGlobalManagerByIndex(kGlobalManagerAudioManager, manager);
    manager->ApplyLoadedState(0);
    const ApplicationServices* previousServices = &GetApplicationServices();
    ApplicationServices services = *previousServices;
    services.m_GetTimeSinceStartup = &SoundMovieNow;
    SetApplicationServices(&services);
    time->Reset();
    time->RestartClocks(true);
    time->SetCaptureFramerate(25);
    SetGlobalManagerByIndex(kGlobalManagerTimeManager, time);
    GetGpuCapabilities().npotSupport = 2;
    uint64_t allocations = 0;
    int64_t counted = 0;
    int64_t presented = 0;
    uint64_t soundBytes = 0;
    int lastFrame = 0;
    bool ended = true;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto* clip = static_cast<AudioClip*>(CreateObjectOfType(AudioClip::GetClassTypeRecord()));
        clip->Reset();
        auto* movie = static_cast<MovieTexture*>(CreateObjectOfType(MovieTexture::GetClassTypeRecord()));
        movie->SetAudioClipInstanceID(clip->GetInstanceID());
        movie->SetMovieData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        movie->ApplyLoadedState(4);
        movie->Play();
        SoundChannel channel = clip->CreateChannel(false, 0);
        movie->GetPlayback().SetMovieAudioChannel(channel);
        state.ResumeTiming();
        uint64_t before = GetThreadAllocationCount();
        double owed = 0.0;
        int frame = 0;
        for (; frame < 2 * kSoundMovieFrames && movie->IsPlaying(); ++frame)
        {
            if (frame == kSoundMovieWarmUpFrames)
                before = GetThreadAllocationCount();
            g_SoundMovieNow += 1.0 / 25.0;
            time->SetFrameTime((frame + 1) / 25.0);
            UpdateAllVideoTextures();
            presented += movie->DidUpdateThisFrame() ? 1 : 0;
            // Read at the sound's own pace (stereo 16-bit at 44100 Hz), as the kit's stream would.
            owed += 44100.0 * 4.0 / 25.0;
            uint8_t block[4096];
            void* out = block;
            while (owed >= sizeof(block) && clip->GetQueuedAudioData(&out, sizeof(block)))
            {
                owed -= sizeof(block);
                soundBytes += sizeof(block);
                out = block;
            }
        }
        lastFrame = frame;
        // The end stops the channel and empties the queue: not a frame of playing.
        const bool playing = movie->IsPlaying();
        allocations += GetThreadAllocationCount() - before;
        counted += frame - kSoundMovieWarmUpFrames;
        ended = ended && !playing;
        state.PauseTiming();
        DestroyObjectInstance(movie);
        DestroyObjectInstance(clip);
        state.ResumeTiming();
    }
    state.counters["allocations"] = counted > 0 ? double(allocations) / double(counted) : -1.0;
    state.counters["ended"] = ended ? 1 : 0;
    // Frames uploaded and sound read per play: the path ran, not a stalled clock.
    state.counters["frames"] = double(presented) / double(state.iterations());
    state.counters["soundKB"] = double(soundBytes) / 1024.0 / double(state.iterations());
    state.counters["updates"] = lastFrame;
    SetGlobalManagerByIndex(kGlobalManagerTimeManager, nullptr);
    DestroyObjectInstance(time);
    SetApplicationServices(previousServices);
    DestroyObjectInstance(manager);
    unsetenv("QUELT_AUDIO_KIT_OUTPUT");
}
} // namespace

BENCHMARK(BM_MoviePlaybackTheoraDecode)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TheoraLegacyDecodeDirect)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_MovieTextureFrameAllocations)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Decoding a 320 x 240, 25 fps Theora movie of 250 frames through the movie playback (demux, the
// movie clock under a capture frame rate, one frame per update) against libtheora's legacy
// decoder driven directly over the same bytes (the same demux in 4096-byte feeds, every packet
// decoded). Neither converts the frames: the texture's conversion has a benchmark of its own.
#include <benchmark/benchmark.h>

#include <ogg/ogg.h>
#include <theora/theora.h>

#include <cstring>
#include <string>

#include "Modules/Audio/Public/Movies/MoviePlayback.h"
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
} // namespace

BENCHMARK(BM_MoviePlaybackTheoraDecode)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TheoraLegacyDecodeDirect)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

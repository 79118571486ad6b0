// The analytics reports' hot paths against their plain peers in the same run: the frame-time
// histogram over 10^7 synthetic frames against a bare loop over the same frame times (with the
// allocations it makes, which must be none); a repeated crash report (two hashes and a map
// look-up, nothing posted) against one CityHash64 of the 4 KiB stack alone; and a custom event of
// ten parameters sent through the analytics service against rapidjson's Writer writing the same
// line alone.
#include <atomic>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Runtime/Cloud/Analytics/AnalyticsService.h"
#include "Runtime/Cloud/Analytics/CustomEvent.h"
#include "Runtime/Cloud/Config/ConfigSectionHandlers.h"
#include "Runtime/Cloud/CrashReports/CrashReportPoster.h"
#include "Runtime/Cloud/CrashReports/CrashReporter.h"
#include "Runtime/Cloud/Performance/FrameTimeHistogram.h"
#include "Runtime/Cloud/Service/AnalyticsCore.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Hashing/CityHash.h"

namespace
{
constexpr size_t kFrames = 10000000;

// 60 frames a second with seeded spikes, as a game with the odd hitch renders.
const std::vector<float>& SyntheticFrames()
{
    static const std::vector<float>* frames = [] {
        auto* times = new std::vector<float>(kFrames);
        std::mt19937 random(61112);
        std::uniform_real_distribution<float> jitter(0.015f, 0.018f);
        std::uniform_real_distribution<float> spike(0.02f, 0.5f);
        for (float& time : *times)
            time = random() % 100 == 0 ? spike(random) : jitter(random);
        return times;
    }();
    return *frames;
}

std::atomic<bool> s_CountReportAllocations{false};
std::atomic<uint64_t> s_ReportAllocations{0};
void CountReportAllocation(size_t, MemLabelIdentifier)
{
    if (s_CountReportAllocations.load(std::memory_order_relaxed))
        s_ReportAllocations.fetch_add(1, std::memory_order_relaxed);
}

void HistogramAddFrame(benchmark::State& state)
{
    const std::vector<float>& frames = SyntheticFrames();
    FrameTimeHistogram histogram(60);
    SetAllocationCountHook(&CountReportAllocation);
    s_ReportAllocations.store(0);
    for (auto _ : state)
    {
        s_CountReportAllocations.store(true);
        for (float frame : frames)
            histogram.AddFrame(frame, 1.0f, 100, 50);
        s_CountReportAllocations.store(false);
        benchmark::DoNotOptimize(histogram.GetPeakDrops());
    }
    SetAllocationCountHook(nullptr);
    const double frameCount = double(state.iterations()) * double(kFrames);
    state.counters["allocations_per_frame"] = double(s_ReportAllocations.load()) / frameCount;
    state.counters["seconds_per_frame"] = benchmark::Counter(frameCount, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(int64_t(frameCount));
}
BENCHMARK(HistogramAddFrame)->Unit(benchmark::kMillisecond);

void FrameTimeLoopAlone(benchmark::State& state)
{
    const std::vector<float>& frames = SyntheticFrames();
    for (auto _ : state)
    {
        float total = 0.0f;
        for (float frame : frames)
        {
            total += frame;
            benchmark::DoNotOptimize(total);
        }
    }
    state.SetItemsProcessed(int64_t(double(state.iterations()) * double(kFrames)));
}
BENCHMARK(FrameTimeLoopAlone)->Unit(benchmark::kMillisecond);

class DiscardingPoster final : public CrashReportPoster
{
public:
    bool Post(const core::string&, const core::string&) override { return true; }
};

// Repetitions of one exception with a 4 KiB stack; the reporter is flushed before its limit of
// repetitions, outside the timing.
void RepeatedCrashReport(benchmark::State& state)
{
    DiscardingPoster poster;
    CrashReporter reporter(core::string("https://crash.example"), core::string("proj"), 1, poster);
    const std::string message = "NullReferenceException: Object reference not set to an instance of an object";
    const std::string stack(4096, 's');
    LogEntry entry;
    entry.message = message.c_str();
    entry.stackTrace = stack.c_str();
    reporter.OnLogMessage(entry, kLogTypeException);
    constexpr int kRepetitions = 5000;
    for (auto _ : state)
    {
        for (int i = 0; i < kRepetitions; ++i)
            reporter.OnLogMessage(entry, kLogTypeException);
        state.PauseTiming();
        reporter.Flush();
        reporter.OnLogMessage(entry, kLogTypeException);
        state.ResumeTiming();
    }
    if (!reporter.IsActive())
        state.SkipWithError("the reporter stopped");
    state.SetItemsProcessed(int64_t(state.iterations()) * kRepetitions);
}
BENCHMARK(RepeatedCrashReport);

void CityHashOf4KiB(benchmark::State& state)
{
    const std::string stack(4096, 's');
    constexpr int kRepetitions = 5000;
    for (auto _ : state)
    {
        for (int i = 0; i < kRepetitions; ++i)
            benchmark::DoNotOptimize(CityHash64(stack.data(), stack.size()));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRepetitions);
}
BENCHMARK(CityHashOf4KiB);

constexpr int kEventsPerRound = 1000;

void AddTenParameters(CustomEvent& event)
{
    event.AddString("level", "forest-2");
    event.AddInt32("score", 12345);
    event.AddUInt32("coins", 77u);
    event.AddUInt64("session_ms", 1234567890123u);
    event.AddDouble("accuracy", 0.875);
    event.AddBool("won", true);
    event.AddString("weapon", "bow");
    event.AddInt32("deaths", 3);
    event.AddDouble("time", 93.25);
    event.AddBool("boss", false);
}

// The event is built and sent whole, as a script's call does: limits, quota, stamp, JSON text
// and the queued line. The core is not running, so its lines wait; each round starts a new core.
void SendCustomEventOfTenParameters(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        AnalyticsCore* core = new AnalyticsCore();
        AnalyticsService* service = AnalyticsService::Create(*core);
        service->Start();
        core->GetSectionHandlers().Dispatch(R"({"analytics":{"events":{"custom_event":{"max_event_per_hour":4000000000}}}})");
        state.ResumeTiming();
        for (int i = 0; i < kEventsPerRound; ++i)
        {
            CustomEvent event("level_complete");
            AddTenParameters(event);
            if (service->SendCustomEvent(event) != kAnalyticsResultOk)
                state.SkipWithError("the event was refused");
        }
        state.PauseTiming();
        service->Release();
        core->Release();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEventsPerRound);
}
BENCHMARK(SendCustomEventOfTenParameters);

void RapidjsonWriterOfTheSameLine(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (int i = 0; i < kEventsPerRound; ++i)
        {
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            writer.StartObject();
            writer.Key("type");
            writer.String("analytics.custom.v1");
            writer.Key("msg");
            writer.StartObject();
            writer.Key("ts");
            writer.Uint64(1700000000000u);
            writer.Key("name");
            writer.String("level_complete");
            writer.Key("custom_params");
            writer.StartObject();
            writer.Key("level");
            writer.String("forest-2");
            writer.Key("score");
            writer.Int(12345);
            writer.Key("coins");
            writer.Uint(77u);
            writer.Key("session_ms");
            writer.Uint64(1234567890123u);
            writer.Key("accuracy");
            writer.Double(0.875);
            writer.Key("won");
            writer.Bool(true);
            writer.Key("weapon");
            writer.String("bow");
            writer.Key("deaths");
            writer.Int(3);
            writer.Key("time");
            writer.Double(93.25);
            writer.Key("boss");
            writer.Bool(false);
            writer.EndObject();
            writer.EndObject();
            writer.EndObject();
            benchmark::DoNotOptimize(buffer.GetString());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEventsPerRound);
}
BENCHMARK(RapidjsonWriterOfTheSameLine);
} // namespace

// The cloud's batch work against its plain peers in the same run: a request body of 300 events of
// about 300 bytes against one memcpy of the same bytes and against appending them to a growing
// std::string, and a line file of 10,000 lines written and read back on tmpfs against a raw
// write and read of the same bytes; and events queued into the batch queue, with the heap
// allocations each makes on any thread once warm.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/Cloud/Archive/ArchivedSession.h"
#include "Runtime/Cloud/Scheduling/CloudJobScheduler.h"
#include "Runtime/Cloud/Scheduling/EventBatchQueue.h"
#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileModes.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
std::string EventText(int index, size_t length)
{
    std::string text = "{\"type\":\"analytics.custom.v1\",\"msg\":{\"ts\":" + std::to_string(1700000000000 + index) + ",\"pad\":\"";
    text.resize(length - 3, 'x');
    return text + "\"}}";
}

// A batch of 300 events of 300 bytes with a common header.
struct BodyFixture
{
    BodyFixture()
    {
        session.m_HeaderText = "{\"appid\":\"0123456789abcdef\",\"platform\":\"LinuxPlayer\",\"sdk_ver\":\"1.0\"}";
        for (int index = 0; index < 300; ++index)
        {
            const std::string text = EventText(index, 300);
            EventLine* line = EventLine::Create(text.c_str(), text.size(), 0);
            session.m_Events.AppendShared(*line);
            line->Release();
            joined += text;
            joined += '\n';
        }
    }
    ArchivedSession session;
    std::string joined;
};

BodyFixture& Bodies()
{
    static BodyFixture* fixture = new BodyFixture();
    return *fixture;
}

void BodyComposition(benchmark::State& state)
{
    BodyFixture& fixture = Bodies();
    core::string body;
    size_t flagged = 0;
    size_t skipped = 0;
    for (auto _ : state)
    {
        fixture.session.BuildLineBody(300, core::string("common"), body, flagged, skipped);
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}
BENCHMARK(BodyComposition);

void BodyMemcpy(benchmark::State& state)
{
    BodyFixture& fixture = Bodies();
    std::string out;
    for (auto _ : state)
    {
        out.resize(fixture.joined.size());
        std::memcpy(out.data(), fixture.joined.data(), fixture.joined.size());
        benchmark::DoNotOptimize(out.data());
        out.clear();
        out.shrink_to_fit();
    }
}
BENCHMARK(BodyMemcpy);

void BodyStringAppend(benchmark::State& state)
{
    BodyFixture& fixture = Bodies();
    for (auto _ : state)
    {
        std::string out;
        out += "{\"common\":";
        out.append(fixture.session.m_HeaderText.c_str(), fixture.session.m_HeaderText.size());
        out += "}\n";
        for (size_t index = 0; index < fixture.session.m_Events.size(); ++index)
        {
            const core::string& text = fixture.session.m_Events[index].m_Text;
            out.append(text.c_str(), text.size());
            out += '\n';
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BodyStringAppend);

// 10,000 lines in a list, and their line-file bytes.
struct LineFixture
{
    LineFixture()
    {
        if (!FileSystemExists())
            CreateFileSystem();
        for (int index = 0; index < 10000; ++index)
        {
            const std::string text = EventText(index, 120);
            EventLine* line = EventLine::Create(text.c_str(), text.size(), 0);
            list.AppendShared(*line);
            line->Release();
            bytes += text;
            bytes += '\n';
        }
    }
    EventLineList list;
    std::string bytes;
};

LineFixture& Lines()
{
    static LineFixture* fixture = new LineFixture();
    return *fixture;
}

const char kLinePath[] = "/dev/shm/quelt-cloud-bench-lines";
const char kRawPath[] = "/dev/shm/quelt-cloud-bench-raw";

void LineFileWriteRead(benchmark::State& state)
{
    LineFixture& fixture = Lines();
    char buffer[2048];
    EventLineList read;
    for (auto _ : state)
    {
        {
            FileAccessor file;
            file.OpenPath(kLinePath, kFileAccessWrite, 0);
            fixture.list.WriteLines(file);
        }
        FileAccessor file;
        file.OpenPath(kLinePath, kFileAccessRead, 0);
        read.ReadLines(file, buffer, sizeof(buffer));
        if (read.size() != fixture.list.size())
            state.SkipWithError("the lines did not read back");
    }
    unlink(kLinePath);
}
BENCHMARK(LineFileWriteRead);

void RawWriteRead(benchmark::State& state)
{
    LineFixture& fixture = Lines();
    std::string back(fixture.bytes.size(), '\0');
    for (auto _ : state)
    {
        int descriptor = open(kRawPath, O_CREAT | O_TRUNC | O_WRONLY, 0600);
        benchmark::DoNotOptimize(write(descriptor, fixture.bytes.data(), fixture.bytes.size()));
        close(descriptor);
        descriptor = open(kRawPath, O_RDONLY);
        size_t total = 0;
        while (total < back.size())
        {
            const ssize_t got = read(descriptor, back.data() + total, back.size() - total);
            if (got <= 0)
                break;
            total += static_cast<size_t>(got);
        }
        close(descriptor);
        if (total != back.size())
            state.SkipWithError("the raw bytes did not read back");
    }
    unlink(kRawPath);
}
BENCHMARK(RawWriteRead);

// Allocation calls on every thread outside the temporary labels, while counting is on.
std::atomic<bool> s_CountAllocations{false};
std::atomic<uint64_t> s_CountedAllocations{0};
void CountAllocation(size_t, MemLabelIdentifier label)
{
    if (s_CountAllocations.load(std::memory_order_relaxed) && label != kMemTempAlloc && label != kMemTempJobAlloc)
        s_CountedAllocations.fetch_add(1, std::memory_order_relaxed);
}

// Runs a job behind everything the worker has queued and waits for it.
void DrainScheduler(CloudJobScheduler& scheduler)
{
    std::atomic<bool> ran{false};
    scheduler.ScheduleJob([](void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); }, &ran);
    while (!ran.load())
        std::this_thread::yield();
}

// Posting an event into a started queue (its line made beforehand, as the service makes it once
// its text is written): the job on the worker adds it to the open batch, which ends at 300 events
// and is written to its folder and handed on, as in a running game.
void QueueEventsIntoBatches(benchmark::State& state)
{
    if (!FileSystemExists())
        CreateFileSystem();
    char folder[] = "/dev/shm/quelt-cloud-bench-queue-XXXXXX";
    if (mkdtemp(folder) == nullptr)
    {
        state.SkipWithError("no scratch folder");
        return;
    }
    struct DiscardingListener final : EventBatchListener
    {
        void OnBatchArchived(ArchivedSession&) override {}
        void OnBatchReady(ArchivedSession&) override {}
    } listener;
    CloudJobScheduler scheduler;
    EventBatchQueue queue;
    scheduler.Start();
    queue.Init(core::string(folder), scheduler);
    queue.SetListener(&listener);
    queue.Start(core::string("{\"appid\":\"0123456789abcdef\"}"), 300, 3600);

    constexpr int kEvents = 3000;
    std::vector<EventLine*> lines;
    for (int index = 0; index < 2 * kEvents; ++index)
    {
        const std::string text = EventText(index, 300);
        lines.push_back(EventLine::Create(text.c_str(), text.size(), 0));
    }
    // Warm up: the slots' arrays and strings reach their working sizes.
    for (int index = 0; index < kEvents; ++index)
        queue.Post(*lines[static_cast<size_t>(index)]);
    DrainScheduler(scheduler);

    SetAllocationCountHook(&CountAllocation);
    uint64_t allocations = 0;
    uint64_t posted = 0;
    for (auto _ : state)
    {
        s_CountedAllocations.store(0);
        s_CountAllocations.store(true);
        for (int index = kEvents; index < 2 * kEvents; ++index)
            queue.Post(*lines[static_cast<size_t>(index)]);
        DrainScheduler(scheduler);
        s_CountAllocations.store(false);
        allocations += s_CountedAllocations.load();
        posted += kEvents;
    }
    SetAllocationCountHook(nullptr);
    state.counters["allocations_per_event"] = posted ? static_cast<double>(allocations) / static_cast<double>(posted) : 0.0;
    state.SetItemsProcessed(static_cast<int64_t>(posted));

    queue.Shutdown();
    scheduler.Stop();
    for (int index = 0; index < EventBatchQueue::kSlotCount; ++index)
        queue.GetSlot(index).Reset();
    for (EventLine* line : lines)
        line->Release();
    std::filesystem::remove_all(folder);
}
BENCHMARK(QueueEventsIntoBatches)->Unit(benchmark::kMillisecond);

class CloudRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        PrintRatio("BodyComposition", RegisteredTime("BodyComposition"), "BodyMemcpy", RegisteredTime("BodyMemcpy"));
        PrintRatio("BodyComposition", RegisteredTime("BodyComposition"), "BodyStringAppend", RegisteredTime("BodyStringAppend"));
        PrintRatio("LineFileWriteRead", RegisteredTime("LineFileWriteRead"), "RawWriteRead", RegisteredTime("RawWriteRead"));
        PrintRatio("QueueDeviceInfo", RegisteredTime("QueueDeviceInfo"), "DeviceInfoWriterAlone", RegisteredTime("DeviceInfoWriterAlone"));
        PrintRatio("QueueAppRunning", RegisteredTime("QueueAppRunning"), "AppRunningWriterAlone", RegisteredTime("AppRunningWriterAlone"));
        PrintRatio("DeviceInfoHash", RegisteredTime("DeviceInfoHash"), "DeviceInfoHashTextAlone", RegisteredTime("DeviceInfoHashTextAlone"));
        PrintRatio("HistogramAddFrame", RegisteredTime("HistogramAddFrame"), "FrameTimeLoopAlone", RegisteredTime("FrameTimeLoopAlone"));
        PrintRatio("RepeatedCrashReport", RegisteredTime("RepeatedCrashReport"), "CityHashOf4KiB", RegisteredTime("CityHashOf4KiB"));
        PrintRatio("SendCustomEventOfTenParameters", RegisteredTime("SendCustomEventOfTenParameters"), "RapidjsonWriterOfTheSameLine",
            RegisteredTime("RapidjsonWriterOfTheSameLine"));
    }
};
}

int main(int argc, char** argv)
{
    return RunEngineBenchmarks<CloudRatioReporter>(argc, argv);
}

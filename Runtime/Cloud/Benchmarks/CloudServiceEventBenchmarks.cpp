// The service's own events on the main thread against their plain peers in the same run: a
// deviceInfo and an appRunning event stamped, rendered and made into a line by QueueEventAs
// against rapidjson's Writer alone writing the same documents, the device information hash against
// XXH32 of the same text alone, and the heap allocations of each queued event once warm.
#include <atomic>
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <xxhash.h>

#include "Runtime/Cloud/Events/AppSessionEvents.h"
#include "Runtime/Cloud/Events/DeviceInfoEvent.h"
#include "Runtime/Cloud/Events/EventLine.h"
#include "Runtime/Cloud/Service/CloudServiceCore.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"

// Named: the unity build joins this file with the other benchmarks, which keep helpers of the same names.
namespace service_event_benchmarks
{
// A core whose lines end where the web service would take them: the line is made, then dropped.
class DroppingCore final : public CloudServiceCore
{
public:
    DroppingCore() : CloudServiceCore(nullptr)
    {
        m_ServiceName = "analytics";
        m_ProtocolVersion = 1;
    }
    bool QueueLine(EventLine& line, bool) override
    {
        m_Bytes += line.m_Text.size();
        line.Release();
        return true;
    }
    size_t m_Bytes = 0;

protected:
    CloudWebService* CreateWebService() override { return nullptr; }
    void SendAppRunning(int32_t, uint32_t) override {}
};

std::atomic<bool> s_Counting{false};
std::atomic<uint64_t> s_Allocations{0};
void CountAllocation(size_t, MemLabelIdentifier label)
{
    if (s_Counting.load(std::memory_order_relaxed) && label != kMemTempAlloc && label != kMemTempJobAlloc)
        s_Allocations.fetch_add(1, std::memory_order_relaxed);
}

DeviceInfoEvent& CompletedDeviceInfo()
{
    static DeviceInfoEvent* event = [] {
        DeviceInfoEvent* made = new DeviceInfoEvent();
        made->Complete();
        made->m_DeviceName = "bench-host";
        made->m_Processor = "Bench Processor 3000 @ 3.00GHz";
        made->m_GraphicsName = "llvmpipe (LLVM 19.1.7, 256 bits)";
        return made;
    }();
    return *event;
}

template<class MakeEvent>
void QueueAndCount(benchmark::State& state, MakeEvent makeEvent)
{
    DroppingCore core;
    for (int warm = 0; warm < 100; ++warm)
        core.QueueEventAs(makeEvent(), "analytics", 1, true);
    SetAllocationCountHook(&CountAllocation);
    uint64_t queued = 0;
    s_Allocations.store(0);
    s_Counting.store(true);
    for (auto _ : state)
    {
        core.QueueEventAs(makeEvent(), "analytics", 1, true);
        ++queued;
    }
    s_Counting.store(false);
    SetAllocationCountHook(nullptr);
    state.counters["allocations_per_event"] = queued ? static_cast<double>(s_Allocations.load()) / static_cast<double>(queued) : 0.0;
    benchmark::DoNotOptimize(core.m_Bytes);
}

void QueueDeviceInfo(benchmark::State& state)
{
    QueueAndCount(state, []() -> CloudServiceEvent& { return CompletedDeviceInfo(); });
}
BENCHMARK(QueueDeviceInfo);

void QueueAppRunning(benchmark::State& state)
{
    static AppRunningEvent event(3600, 0, 0, 0);
    event.m_LocalTimeOffset = -3600000;
    QueueAndCount(state, []() -> CloudServiceEvent& { return event; });
}
BENCHMARK(QueueAppRunning);

// The peer: the same document, parsed once, written by rapidjson's Writer into a fresh buffer.
void WriterAlone(benchmark::State& state, CloudServiceEvent& event)
{
    core::string text;
    event.Serialize(text, 1, "analytics");
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    for (auto _ : state)
    {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
}
void DeviceInfoWriterAlone(benchmark::State& state)
{
    WriterAlone(state, CompletedDeviceInfo());
}
BENCHMARK(DeviceInfoWriterAlone);
void AppRunningWriterAlone(benchmark::State& state)
{
    AppRunningEvent event(3600, 0, 0, 0);
    event.m_LocalTimeOffset = -3600000;
    WriterAlone(state, event);
}
BENCHMARK(AppRunningWriterAlone);

void DeviceInfoHash(benchmark::State& state)
{
    DeviceInfoEvent& event = CompletedDeviceInfo();
    for (auto _ : state)
        benchmark::DoNotOptimize(event.ComputeHash());
}
BENCHMARK(DeviceInfoHash);

void DeviceInfoHashTextAlone(benchmark::State& state)
{
    DeviceInfoEvent& event = CompletedDeviceInfo();
    const core::string text = FormatString("%s%s%s%d%d%s%s", event.m_OperatingSystem.c_str(), event.m_AppVersion.c_str(),
        event.m_EngineVersion.c_str(), event.m_RootedOrJailbroken ? 1 : 0, event.m_DebugBuild ? 1 : 0,
        event.m_XRDeviceName.c_str(), event.m_XRDeviceModel.c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(XXH32(text.c_str(), text.size(), DeviceInfoEvent::kHashSeed));
}
BENCHMARK(DeviceInfoHashTextAlone);
} // namespace service_event_benchmarks

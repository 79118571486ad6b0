// The cloud's requests and per-frame work against their peers in the same run: 200 archived
// batches of 90 KB (300 events each) delivered by the dispatcher to the local test server, one request in flight,
// against posting the same bodies in sequence with libcurl's easy interface and keep-alive; the
// idle per-frame update of an initialised service against an empty loop, with its allocations; and
// the session clock and id against gettimeofday alone.
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include "Runtime/Cloud/Archive/ArchivedSession.h"
#include "Runtime/Cloud/Config/DispatchConfig.h"
#include "Runtime/Cloud/Dispatch/CloudEventDispatcher.h"
#include "Runtime/Cloud/Platform/ConnectPlatformInfo.h"
#include "Runtime/Cloud/Scheduling/CloudJobScheduler.h"
#include "Runtime/Cloud/Transport/CloudEndpointPolicy.h"
#include "Runtime/Cloud/Transport/CloudWebRequest.h"
#include "Runtime/Cloud/WebServices/CloudWebService.h"
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Jobs/BackgroundWorker.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Web/Requests/WebRequestManager.h"
#include "Tests/WebServer/LocalHttpServer.h"

namespace
{
constexpr int kBatchCount = 200;
// A batch of 90 KB: 300 events of 300 bytes.
constexpr int kEventsPerBatch = 300;
constexpr size_t kEventBytes = 300;

std::string BatchEvent(int batch, int index)
{
    std::string text = "{\"type\":\"analytics.custom.v1\",\"b\":" + std::to_string(batch) + ",\"n\":" + std::to_string(index) +
        ",\"pad\":\"";
    text.resize(kEventBytes - 2, 'x');
    return text + "\"}";
}

std::string MakeRoot()
{
    char folder[] = "/tmp/quelt-cloud-delivery-bench-XXXXXX";
    return mkdtemp(folder) != nullptr ? std::string(folder) : std::string();
}

void StoreBatches(const std::string& root)
{
    for (int i = 0; i < kBatchCount; ++i)
    {
        ArchivedSession stored;
        stored.m_RootFolder = root.c_str();
        stored.m_InUse = 1;
        stored.m_HeaderText = "{\"app\":\"bench\"}";
        stored.m_HeaderDirty = 1;
        for (int event = 0; event < kEventsPerBatch; ++event)
        {
            const std::string text = BatchEvent(i, event);
            EventLine* line = EventLine::Create(text.c_str(), text.size(), 0);
            stored.AddEvent(*line);
            line->Release();
        }
        stored.Archive();
        stored.Reset();
    }
}

size_t CountFolders(const std::string& root)
{
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root))
        count += entry.is_directory() ? 1 : 0;
    return count;
}

void DispatcherDelivers200Batches(benchmark::State& state)
{
    if (!FileSystemExists())
        CreateFileSystem();
    if (GetBackgroundWorker() == nullptr)
        CreateBackgroundWorker();
    GetWebRequestManager()->Initialize();
    SetCloudLoopbackHttpAllowed(true);
    LocalHttpServer server;
    if (!server.Start(kBatchCount * 20 + 10, 600))
    {
        state.SkipWithError(server.GetStartError().c_str());
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        const std::string root = MakeRoot();
        StoreBatches(root);
        DispatchConfig config;
        config.m_EventFormat = 2;
        config.m_GroupSize = 0;
        config.m_ContinuousRequestLimit = 0;
        config.m_NewEventsUrl = server.URL("/status?code=200").c_str();
        CloudJobScheduler scheduler;
        scheduler.Start();
        CloudWebRequest request;
        CloudEventDispatcher dispatcher(request);
        char buffer[2048];
        dispatcher.Init(core::string(root.c_str()), buffer, sizeof(buffer), &scheduler);
        state.ResumeTiming();
        dispatcher.Start(&config);
        const size_t logged = server.ReadRequestLog().size();
        while (CountFolders(root) != 0)
        {
            GetWebRequestManager()->Update();
            GetBackgroundWorker()->ProcessRequests();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        state.PauseTiming();
        if (server.ReadRequestLog().size() != logged + kBatchCount)
            state.SkipWithError("the server did not receive every batch");
        dispatcher.Stop();
        dispatcher.Shutdown();
        scheduler.Stop();
        request.Release();
        std::filesystem::remove_all(root);
        state.ResumeTiming();
    }
    state.counters["batches"] = kBatchCount;
    SetCloudLoopbackHttpAllowed(false);
}
BENCHMARK(DispatcherDelivers200Batches)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

size_t DiscardCurlBody(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// The peer: the same 200 bodies posted one after the other on one easy handle, which keeps its
// connection alive.
void CurlEasyPosts200Bodies(benchmark::State& state)
{
    LocalHttpServer server;
    if (!server.Start(kBatchCount * 20 + 10, 600))
    {
        state.SkipWithError(server.GetStartError().c_str());
        return;
    }
    std::vector<std::string> bodies;
    for (int i = 0; i < kBatchCount; ++i)
    {
        std::string body = "{\"common\":{\"app\":\"bench\"}}\n";
        for (int event = 0; event < kEventsPerBatch; ++event)
            body += BatchEvent(i, event) + "\n";
        bodies.push_back(body);
    }
    const std::string url = server.URL("/status?code=200");
    for (auto _ : state)
    {
        CURL* easy = curl_easy_init();
        // No "Expect: 100-continue" round trip, as the web layer sends its bodies.
        curl_slist* headers = curl_slist_append(curl_slist_append(nullptr, "Content-Type: application/json"), "Expect:");
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &DiscardCurlBody);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
        for (const std::string& body : bodies)
        {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, long(body.size()));
            curl_easy_perform(easy);
        }
        curl_slist_free_all(headers);
        curl_easy_cleanup(easy);
    }
    state.counters["batches"] = kBatchCount;
}
BENCHMARK(CurlEasyPosts200Bodies)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

std::atomic<uint64_t> s_FrameAllocations{0};
std::atomic<bool> s_CountFrameAllocations{false};
void CountFrameAllocation(size_t, MemLabelIdentifier)
{
    if (s_CountFrameAllocations.load(std::memory_order_relaxed))
        s_FrameAllocations.fetch_add(1, std::memory_order_relaxed);
}

// An initialised, configured service with nothing to do, updated as the player loop does.
void IdleServicesUpdate(benchmark::State& state)
{
    if (!FileSystemExists())
        CreateFileSystem();
    const std::string folder = MakeRoot();
    static std::string s_Folder;
    s_Folder = folder;
    static ApplicationServices services;
    services.m_GetUserConfigFolder = [] { return core::string(s_Folder.c_str()); };
    services.m_GetCompanyName = [] { return core::string("Quelt Bench"); };
    services.m_GetProductName = [] { return core::string("Cloud"); };
    SetApplicationServices(&services);
    // The frame's step walks the active services; one initialised, configured service is the list.
    CloudWebService* service = CloudWebService::Create();
    service->SetType(kCloudServiceAnalytics);
    if (!service->Init(core::string("bench"), 0))
    {
        state.SkipWithError("the service did not start");
        service->Release();
        return;
    }
    DispatchConfig config;
    service->Configure(config, CloudRequestHeaderList(kMemCloudService));
    for (int warm = 0; warm < 100; ++warm)
        service->Update();
    SetAllocationCountHook(&CountFrameAllocation);
    s_FrameAllocations.store(0);
    s_CountFrameAllocations.store(true);
    uint64_t frames = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(service->Update());
        ++frames;
    }
    s_CountFrameAllocations.store(false);
    SetAllocationCountHook(nullptr);
    state.counters["allocations_per_frame"] = frames != 0 ? double(s_FrameAllocations.load()) / double(frames) : 0.0;
    service->Release();
    SetApplicationServices(nullptr);
    std::filesystem::remove_all(folder);
}
BENCHMARK(IdleServicesUpdate);

void EmptyFrameLoop(benchmark::State& state)
{
    int frame = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(frame);
        ++frame;
    }
}
BENCHMARK(EmptyFrameLoop);

void SessionClockNowMs(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ConnectPlatformInfo::NowMs());
}
BENCHMARK(SessionClockNowMs);

void SessionIdNew(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ConnectPlatformInfo::NewSessionId());
}
BENCHMARK(SessionIdNew);

void GettimeofdayAlone(benchmark::State& state)
{
    for (auto _ : state)
    {
        timeval now{};
        gettimeofday(&now, nullptr);
        benchmark::DoNotOptimize(now);
    }
}
BENCHMARK(GettimeofdayAlone);
} // namespace

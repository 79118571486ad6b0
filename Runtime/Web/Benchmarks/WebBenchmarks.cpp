// The web request module against its peers in the same run, as ratios: 100 concurrent 1 MiB GETs
// from the local HTTP server through WebRequest against the same transfers driven directly on one
// libcurl multi handle; the script handler's ring carrying 256 MiB from a producer thread to the
// main thread against a memcpy of the same bytes; a legacy download (WWWCurl) of 64 MiB against
// one libcurl easy transfer of the same body into a preallocated buffer; and the heap allocations
// of one buffered transfer with a known length after warm-up.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>

#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"
#include "Runtime/Core/Jobs/BackgroundWorker.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Web/Handlers/DownloadHandlerBuffer.h"
#include "Runtime/Web/Handlers/DownloadHandlerScript.h"
#include "Runtime/Web/Requests/WebRequest.h"
#include "Runtime/Web/Requests/WebRequestManager.h"
#include "Runtime/Web/Transport/CurlSetup.h"
#include "Runtime/Web/WWW/WWWCurl.h"
#include "Tests/WebServer/LocalHttpServer.h"

namespace
{
constexpr int kWebBenchmarkRequests = 100;
constexpr size_t kWebBenchmarkBodyBytes = 1024 * 1024;
constexpr size_t kWebBenchmarkRingBytes = 256u * 1024 * 1024;
constexpr size_t kWebBenchmarkPieceBytes = 16 * 1024;

// Set once by StartWebBenchmarks and null until then, so the URL helpers may be called only from
// benchmark bodies.
LocalHttpServer* g_WebBenchmarkServer = nullptr;

std::string WebBenchmarkURL()
{
    return g_WebBenchmarkServer->URL("/bytes?length=" + std::to_string(kWebBenchmarkBodyBytes));
}

// Prepares what the benchmarks share. The file system and the background worker exist before the
// request manager is initialised. The server is a static local, so the global pointer to it stays
// valid after this function returns. A failed server start is printed and the run goes on, with
// the length checks in the benchmarks reporting the transfers that then fall short.
void StartWebBenchmarks()
{
    CreateFileSystem();
    CreateBackgroundWorker();
    GetWebRequestManager()->Initialize();
    static LocalHttpServer server;
    if (!server.Start(1000000, 3600))
        std::fprintf(stderr, "%s\n", server.GetStartError().c_str());
    g_WebBenchmarkServer = &server;
}

// No engine loop runs in this program, so a benchmark waiting for a request has to drive the
// manager and the background worker itself.
void WebBenchmarkPump()
{
    GetWebRequestManager()->Update();
    GetBackgroundWorker()->ProcessRequests();
}

// Starts all 100 requests before waiting for the first. Pumping for one request moves the others
// along too, so many of the later waits end at once, and the time measured is that of the whole
// batch.
void BM_WebRequestConcurrentGets(benchmark::State& state)
{
    const std::string url = WebBenchmarkURL();
    for (auto _ : state)
    {
        std::vector<WebRequest*> requests;
        for (int i = 0; i < kWebBenchmarkRequests; ++i)
        {
            WebRequest* request = GetWebRequestManager()->CreateRequest();
            request->SetURL(url.c_str());
            DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();
            request->SetDownloadHandler(buffer);
            // The request holds a reference of its own, so the handler is still there for the
            // length check below.
            buffer->Release();
            request->Send();
            requests.push_back(request);
        }
        for (WebRequest* request : requests)
        {
            while (!request->IsDone())
            {
                WebBenchmarkPump();
                // Yields the processor to the transfer between pumps; the price is that completion
                // may be noticed about 200 microseconds late.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            if (request->GetDownloadHandler()->GetDataLength() != kWebBenchmarkBodyBytes)
                state.SkipWithError("a transfer came back short");
            // Comes after the length check, because the handler was left to the request alone.
            request->Release();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWebBenchmarkRequests * int64_t(kWebBenchmarkBodyBytes));
}
// Wall time is used because much of the work may happen off the benchmark's thread, where its CPU
// time would not show it.
BENCHMARK(BM_WebRequestConcurrentGets)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);

// A libcurl write callback reports how many bytes it took; any figure other than size * count
// makes libcurl abort the transfer. The caller reserves the full body beforehand, so the insert
// does not reallocate for a body of the expected size.
size_t RawCurlWrite(char* data, size_t size, size_t count, void* userData)
{
    std::vector<char>& body = *static_cast<std::vector<char>*>(userData);
    body.insert(body.end(), data, data + size * count);
    return size * count;
}

void BM_RawCurlMultiConcurrentGets(benchmark::State& state)
{
    const std::string url = WebBenchmarkURL();
    // The peer runs on the benchmark's thread: the library's own loop, nothing of the engine.
    AcquireCurlGlobal();
    for (auto _ : state)
    {
        CURLM* multi = curl_multi_init();
        std::vector<CURL*> handles;
        // Sized in full before the loop, because each easy handle keeps a pointer to its element;
        // a vector that grew would move the elements and leave those pointers dangling.
        std::vector<std::vector<char>> bodies(kWebBenchmarkRequests);
        for (int i = 0; i < kWebBenchmarkRequests; ++i)
        {
            CURL* easy = curl_easy_init();
            bodies[i].reserve(kWebBenchmarkBodyBytes);
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &RawCurlWrite);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &bodies[i]);
            // Keeps libcurl from using signals, for example for name lookup timeouts.
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
            // The asterisk turns proxies off for every host, so proxy settings in the environment
            // cannot redirect the local transfers.
            curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
            curl_multi_add_handle(multi, easy);
            handles.push_back(easy);
        }
        // Starts at 1 to enter the loop; curl_multi_perform then overwrites it with the number of
        // unfinished transfers.
        int running = 1;
        while (running > 0)
        {
            curl_multi_perform(multi, &running);
            // Sleeps until a socket is ready or 10 ms have passed, which avoids a busy loop.
            if (running > 0)
                curl_multi_wait(multi, nullptr, 0, 10, nullptr);
        }
        for (size_t i = 0; i < handles.size(); ++i)
        {
            // The transfers' result codes are not read, so a failed one is noticed by its body
            // size.
            if (bodies[i].size() != kWebBenchmarkBodyBytes)
                state.SkipWithError("a transfer came back short");
            // libcurl wants an easy handle taken out of the multi handle before it is cleaned up,
            // and the multi handle cleaned up last.
            curl_multi_remove_handle(multi, handles[i]);
            curl_easy_cleanup(handles[i]);
        }
        curl_multi_cleanup(multi);
    }
    ReleaseCurlGlobal();
    state.SetBytesProcessed(int64_t(state.iterations()) * kWebBenchmarkRequests * int64_t(kWebBenchmarkBodyBytes));
}
BENCHMARK(BM_RawCurlMultiConcurrentGets)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);

// Receives the ring's data on behalf of a script and copies each chunk to the start of one fixed
// block, so the consumer's side pays for a real copy. The chunk limit equals the size of that
// block; a larger limit would let the copy run past its end.
class WebBenchmarkSink final : public ScriptDownloadReceiver
{
public:
    bool ReceiveContentLength(uint32_t) override { return true; }
    bool ReceiveData(const uint8_t* data, uint32_t length) override
    {
        std::memcpy(m_Destination, data, length);
        m_Received += length;
        return true;
    }
    void CompleteContent() override {}
    float GetProgress() override { return 0.0f; }
    uint32_t GetChunkLimit() const override { return DownloadHandlerScript::kRingCapacity; }
    uint8_t m_Destination[DownloadHandlerScript::kRingCapacity];
    size_t m_Received = 0;
};

// Passes 256 MiB through the ring in 16 KiB pieces, which is 16384 calls on the producer thread,
// while this thread drains it. Creating the handler and starting the thread are inside the timed
// loop, but are small beside that volume.
void BM_ScriptHandlerRing(benchmark::State& state)
{
    std::vector<uint8_t> source(kWebBenchmarkPieceBytes, 0x5A);
    WebBenchmarkSink* sink = new WebBenchmarkSink();
    for (auto _ : state)
    {
        DownloadHandlerScript* handler = DownloadHandlerScript::Create();
        handler->Bind(sink);
        sink->m_Received = 0;
        std::thread producer([&] {
            for (size_t sent = 0; sent < kWebBenchmarkRingBytes; sent += kWebBenchmarkPieceBytes)
                handler->OnReceiveData(source.data(), source.size());
        });
        // The loop ends on bytes delivered, not bytes sent, so the ring has been emptied by the
        // time the producer is joined.
        while (sink->m_Received < kWebBenchmarkRingBytes)
            handler->PumpMainThread();
        producer.join();
        // The sink is used again by the next iteration and must not stay bound to a handler that
        // is being released.
        handler->Unbind();
        handler->Release();
    }
    delete sink;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kWebBenchmarkRingBytes));
}
BENCHMARK(BM_ScriptHandlerRing)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

// The floor for the ring: the same bytes in the same piece size, copied once on one thread. The
// destination is as large as the ring and is written round and round, which gives a similar memory
// footprint.
void BM_MemcpyOfTheRingsBytes(benchmark::State& state)
{
    std::vector<uint8_t> source(kWebBenchmarkPieceBytes, 0x5A);
    std::vector<uint8_t> destination(DownloadHandlerScript::kRingCapacity);
    for (auto _ : state)
    {
        size_t position = 0;
        for (size_t sent = 0; sent < kWebBenchmarkRingBytes; sent += kWebBenchmarkPieceBytes)
        {
            std::memcpy(destination.data() + position, source.data(), source.size());
            // The wrap needs a ring capacity that is a multiple of the piece size; otherwise a
            // copy starting less than 16 KiB before the end would run over it.
            position = (position + source.size()) % destination.size();
            // Makes the compiler assume the copied bytes are read, so it cannot drop copies that
            // the next lap overwrites.
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kWebBenchmarkRingBytes));
}
BENCHMARK(BM_MemcpyOfTheRingsBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

// The cast comes before the shift, so the arithmetic is done in size_t: 64 << 20 is 67108864
// bytes.
constexpr size_t kWebBenchmarkLegacyBytes = size_t(64) << 20;

std::string WebBenchmarkLegacyURL()
{
    return g_WebBenchmarkServer->URL("/bytes?length=" + std::to_string(kWebBenchmarkLegacyBytes) + "&piece=1048576");
}

void BM_WWWCurlDownload(benchmark::State& state)
{
    const std::string url = WebBenchmarkLegacyURL();
    // The server's first answer of this size is slow to make; neither side is timed on it.
    WWW* warmUp = WWW::Create(url.c_str(), nullptr, -1, WWWHeaders(), false, WWWCacheKey(), 0);
    // Nothing is pumped between Create and this call, so the wait for the body lies in GetSize
    // itself.
    warmUp->GetSize();
    warmUp->Release();
    for (auto _ : state)
    {
        WWW* download = WWW::Create(url.c_str(), nullptr, -1, WWWHeaders(), false, WWWCacheKey(), 0);
        // The size is asked for first, so the error is read after the wait and not while the
        // transfer is still under way.
        if (download->GetSize() != kWebBenchmarkLegacyBytes || download->GetError() != nullptr)
            state.SkipWithError("the download came back short");
        download->Release();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kWebBenchmarkLegacyBytes));
}
BENCHMARK(BM_WWWCurlDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);

// The target of one preallocated transfer. The write callback keeps received at or below size,
// which its bounds check in turn relies on.
struct RawCurlPreallocated
{
    uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t received = 0;
};

size_t RawCurlWritePreallocated(char* data, size_t size, size_t count, void* userData)
{
    RawCurlPreallocated& body = *static_cast<RawCurlPreallocated*>(userData);
    const size_t length = size * count;
    // Compares with the room left, which cannot wrap while received <= size. With 864 bytes left,
    // a chunk of 1000 is refused whole: returning 0 makes libcurl end the transfer with a write
    // error.
    if (length > body.size - body.received)
        return 0;
    std::memcpy(body.bytes + body.received, data, length);
    body.received += length;
    return length;
}

// One easy transfer of the URL into a buffer allocated for it, as the download's own buffer is once
// the length is known: both pay for first touching the same amount of fresh memory.
bool RawCurlEasyIntoFreshBuffer(const std::string& url)
{
    RawCurlPreallocated body;
    body.size = kWebBenchmarkLegacyBytes;
    body.bytes = static_cast<uint8_t*>(std::malloc(body.size));
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &RawCurlWritePreallocated);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    // Both conditions are needed: by default libcurl also reports success for an HTTP error page,
    // and only the byte count tells that from the wanted body.
    const bool whole = curl_easy_perform(easy) == CURLE_OK && body.received == kWebBenchmarkLegacyBytes;
    curl_easy_cleanup(easy);
    // Freed after the handle is gone, since the handle's write data leads to this memory.
    std::free(body.bytes);
    return whole;
}

void BM_RawCurlEasyPreallocated(benchmark::State& state)
{
    const std::string url = WebBenchmarkLegacyURL();
    AcquireCurlGlobal();
    // The server's first answer of this size is slow to make; neither side is timed on it.
    RawCurlEasyIntoFreshBuffer(url);
    for (auto _ : state)
    {
        if (!RawCurlEasyIntoFreshBuffer(url))
            state.SkipWithError("the transfer came back short");
    }
    ReleaseCurlGlobal();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kWebBenchmarkLegacyBytes));
}
BENCHMARK(BM_RawCurlEasyPreallocated)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);

constexpr size_t kWebBenchmarkCountedBody = 262144;
// Atomic because the hook runs on whichever thread allocates. Relaxed order is enough for plain
// counts that nothing else is synchronised on.
std::atomic<uint64_t> g_WebBenchmarkAllocations{0};
std::atomic<uint64_t> g_WebBenchmarkRequestAllocations{0};
std::atomic<uint64_t> g_WebBenchmarkBodyAllocations{0};

// The three counts are nested: a body-sized block under the web request label raises all of them,
// a small one under it two, and a block under another label just the first. The hook itself must
// not allocate, or it would be called again from within.
void CountWebBenchmarkAllocation(size_t size, MemLabelIdentifier label)
{
    g_WebBenchmarkAllocations.fetch_add(1, std::memory_order_relaxed);
    if (label != kMemWebRequest)
        return;
    g_WebBenchmarkRequestAllocations.fetch_add(1, std::memory_order_relaxed);
    // At least the body size, not exactly, so a block with some spare room still counts.
    if (size >= kWebBenchmarkCountedBody)
        g_WebBenchmarkBodyAllocations.fetch_add(1, std::memory_order_relaxed);
}

// Allocation calls per buffered transfer of a body with a known length, on every thread, counted
// on the second of two transfers: all of them, those under "WebRequest" (the request, its
// response, transport and header copies), and those of the body's size (the buffer's blocks).
void BM_BufferedTransferAllocations(benchmark::State& state)
{
    const std::string url = g_WebBenchmarkServer->URL("/bytes?length=" + std::to_string(kWebBenchmarkCountedBody));
    // The first pass runs without the hook and lets caches and pools fill; the second is counted.
    // The counters are reset in both, so what remains after the loop belongs to the second.
    for (int pass = 0; pass < 2; ++pass)
    {
        DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();
        WebRequest* request = GetWebRequestManager()->CreateRequest();
        request->SetURL(url.c_str());
        request->SetDownloadHandler(buffer);
        g_WebBenchmarkAllocations = 0;
        g_WebBenchmarkRequestAllocations = 0;
        g_WebBenchmarkBodyAllocations = 0;
        // Installed after the handler and the request have been created and the URL set, so those
        // allocations are left out. The counted window runs from Send until the request is done,
        // and closes before the releases.
        SetAllocationCountHook(pass == 1 ? &CountWebBenchmarkAllocation : nullptr);
        request->Send();
        while (!request->IsDone())
        {
            WebBenchmarkPump();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        SetAllocationCountHook(nullptr);
        if (buffer->GetDataLength() != kWebBenchmarkCountedBody)
            state.SkipWithError("the transfer came back short");
        request->Release();
        buffer->Release();
    }
    // The transfers are over by now. This loop is here because the library expects one, so the
    // time reported for this benchmark means nothing; the result lies in the three counters.
    for (auto _ : state)
        benchmark::DoNotOptimize(g_WebBenchmarkAllocations.load());
    state.counters["all_allocations"] = double(g_WebBenchmarkAllocations.load());
    state.counters["web_request_allocations"] = double(g_WebBenchmarkRequestAllocations.load());
    state.counters["body_sized_allocations"] = double(g_WebBenchmarkBodyAllocations.load());
}
BENCHMARK(BM_BufferedTransferAllocations)->Iterations(1);

// Prints each engine benchmark against its peer. Times are looked up by prefix because the library
// appends settings to the registered names, such as the iteration count and real_time. A renamed
// benchmark has to be renamed here as well. The allocation benchmark has no peer and so no ratio.
class WebBenchmarkReporter final : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        PrintRatio("BM_WebRequestConcurrentGets", TimeByPrefix("BM_WebRequestConcurrentGets"), "BM_RawCurlMultiConcurrentGets",
            TimeByPrefix("BM_RawCurlMultiConcurrentGets"));
        PrintRatio("BM_ScriptHandlerRing", TimeByPrefix("BM_ScriptHandlerRing"), "BM_MemcpyOfTheRingsBytes",
            TimeByPrefix("BM_MemcpyOfTheRingsBytes"));
        PrintRatio("BM_WWWCurlDownload", TimeByPrefix("BM_WWWCurlDownload"), "BM_RawCurlEasyPreallocated",
            TimeByPrefix("BM_RawCurlEasyPreallocated"));
    }
};
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks<WebBenchmarkReporter>(argc, argv, &StartWebBenchmarks);
}

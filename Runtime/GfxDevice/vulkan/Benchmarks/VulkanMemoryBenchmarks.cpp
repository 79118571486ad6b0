// Device memory, buffers, scratch and the task executor against their bare peers in the same run,
// on the machine's Vulkan device: the scratch allocator at 1 and 8 threads against a fetch_add on
// one counter; the executor's tasks per second and WaitUntilIdle latency against a bare
// single-producer single-consumer ring moving the same records; dynamic buffer writes against a
// memcpy into mapped memory; a pooled allocation against vkAllocateMemory per request. The
// ratios are printed by the folder's main.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/vulkan/Benchmarks/VulkanBenchmarkDevice.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKBufferAllocator.h"
#include "Runtime/GfxDevice/vulkan/Context/VKContext.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKMappedRangeFlusher.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKReleaseQueue.h"
#include "Runtime/GfxDevice/vulkan/Memory/VKScratchBufferAllocator.h"
#include "Runtime/GfxDevice/vulkan/Submission/VKTaskExecutor.h"

namespace
{
// The device and the objects every benchmark shares, made on first use.
struct BenchDevice
{
    // Borrowed from the caller. The members below it are owned and are destroyed in reverse order,
    // so the scratch allocator goes before the flusher and the allocator it refers to.
    VKContext* context;
    std::unique_ptr<VKReleaseQueue> queue;
    std::unique_ptr<VKBufferAllocator> allocator;
    std::unique_ptr<VKMappedRangeFlusher> flusher;
    std::unique_ptr<VKScratchBufferAllocator> scratch;

    explicit BenchDevice(VKContext& shared) : context(&shared)
    {
        // The queue comes first because the allocator is initialised with it, and the scratch
        // allocator needs both the allocator and the flusher.
        queue = std::make_unique<VKReleaseQueue>(context->device, &BenchmarkNothingInFlight);
        allocator = std::make_unique<VKBufferAllocator>();
        allocator->Initialize(context->physicalDevice, context->device, queue.get());
        flusher = std::make_unique<VKMappedRangeFlusher>(1, context->device);
        scratch = std::make_unique<VKScratchBufferAllocator>(*allocator, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, 0x400000, false, 16, 0, *flusher);
    }
};

// ---- Scratch allocation ----

void BM_ScratchAllocate(benchmark::State& state)
{
    BenchDevice* bench = GetBenchmarkObjects<BenchDevice>(state);
    if (bench == nullptr)
        return;
    VKScratchBufferAllocator& scratch = *bench->scratch;
    // DoNotOptimize keeps the returned pointer alive for the compiler, so the call cannot be
    // dropped as unused.
    for (auto _ : state)
        benchmark::DoNotOptimize(scratch.Allocate(64, 0).data);
}

// One counter for all threads of a run. It is not reset between runs, as only the cost of the add
// matters and unsigned wrap is harmless.
std::atomic<uint64_t> g_BenchCounter{0};

void BM_CounterFetchAdd(benchmark::State& state)
{
    // Adds 64 each time, the same number that BM_ScratchAllocate requests, so both sides advance
    // by equal steps.
    for (auto _ : state)
        benchmark::DoNotOptimize(g_BenchCounter.fetch_add(64, std::memory_order_acq_rel));
}

// ---- Executor tasks against a bare ring ----

void BM_ExecutorTasks(benchmark::State& state)
{
    BenchDevice* bench = GetBenchmarkObjects<BenchDevice>(state);
    if (bench == nullptr)
        return;
    // The executor is local to the run, so its start and stop fall outside the timed loop.
    VKTaskExecutor executor(*bench->context, 2, *bench->flusher);
    executor.Start();
    for (auto _ : state)
        executor.ClearCurrentCommandBuffer();
    // Drains what the loop queued before Stop. The benchmark timer has ended with the loop, so the
    // measured time is that of issuing the tasks, including any waiting the calls themselves do.
    executor.WaitUntilIdle();
    executor.Stop();
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_ExecutorWaitUntilIdle(benchmark::State& state)
{
    BenchDevice* bench = GetBenchmarkObjects<BenchDevice>(state);
    if (bench == nullptr)
        return;
    VKTaskExecutor executor(*bench->context, 2, *bench->flusher);
    executor.Start();
    // Nothing is queued between calls, so each iteration measures one bare round trip.
    for (auto _ : state)
        executor.WaitUntilIdle();
    executor.Stop();
}

// The peer: a power-of-two ring of 32-bit records with one atomic index per side; the consumer
// spins and yields, and acknowledges sync records through a semaphore.
class BareRing
{
public:
    // Must stay a power of two, because slots are found by masking: index 16385 & 16383 is slot 1.
    static constexpr uint32_t kSize = 16384;
    // Values 10 and 11 are reserved as control records. The consumer takes any other value out of
    // the ring and ignores it.
    static constexpr uint32_t kSync = 10;
    static constexpr uint32_t kQuit = 11;
    BareRing() : m_Consumer([this] { Consume(); }) {}
    // The quit record travels through the ring like any other, so all earlier records are consumed
    // first. The join must finish before the members the thread uses are destroyed.
    ~BareRing()
    {
        Push(kQuit);
        m_Consumer.join();
    }
    // For one producer thread only: the head is read, the slot filled and the head stored as
    // separate steps, so two producers could claim the same slot.
    void Push(uint32_t record)
    {
        const uint32_t head = m_Head.load(std::memory_order_relaxed);
        // Unsigned subtraction stays right when the indices wrap: head 3 and tail 0xFFFFFFFF give
        // 4 records held. At 16384 the ring is full and the producer yields. The acquire pairs
        // with the consumer's tail store, so a slot is reused only after it was read.
        while (head - m_Tail.load(std::memory_order_acquire) >= kSize)
            std::this_thread::yield();
        m_Records[head & (kSize - 1)] = record;
        // The release store publishes the record. Moved above the slot write, it would let the
        // consumer read a stale value.
        m_Head.store(head + 1, std::memory_order_release);
    }
    // Returns once the consumer has reached this record, which means everything pushed before it
    // has been consumed too.
    void Sync()
    {
        Push(kSync);
        m_Idle.WaitForSignal();
    }

private:
    // Runs on the consumer thread, the only writer of the tail, so a relaxed load of its own index
    // is enough.
    void Consume()
    {
        for (;;)
        {
            const uint32_t tail = m_Tail.load(std::memory_order_relaxed);
            while (m_Head.load(std::memory_order_acquire) == tail)
                std::this_thread::yield();
            const uint32_t record = m_Records[tail & (kSize - 1)];
            // The record has been copied out by now, so the slot is handed back to the producer
            // before the record is acted on.
            m_Tail.store(tail + 1, std::memory_order_release);
            if (record == kQuit)
                return;
            if (record == kSync)
                m_Idle.Signal();
        }
    }
    uint32_t m_Records[kSize] = {};
    // Each index has its own 64-byte line, so the producer's stores do not keep evicting the line
    // the consumer writes, and the reverse.
    alignas(64) std::atomic<uint32_t> m_Head{0};
    alignas(64) std::atomic<uint32_t> m_Tail{0};
    Semaphore m_Idle;
    // Declared last on purpose: members are initialised in this order, and the thread starts using
    // the ring and the semaphore as soon as it is constructed.
    std::thread m_Consumer;
};

void BM_BareRingRecords(benchmark::State& state)
{
    BareRing ring;
    // 3 is neither the sync nor the quit value, so the consumer only removes it.
    for (auto _ : state)
        ring.Push(3);
    // Waits for the ring to drain after the timer has stopped, as BM_ExecutorTasks does with
    // WaitUntilIdle.
    ring.Sync();
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_BareRingSync(benchmark::State& state)
{
    BareRing ring;
    for (auto _ : state)
        ring.Sync();
}

// ---- Dynamic buffer writes ----

constexpr uint32_t kWriteSize = 4096;

void BM_DynamicBufferWrite(benchmark::State& state)
{
    BenchDevice* bench = GetBenchmarkObjects<BenchDevice>(state);
    if (bench == nullptr)
        return;
    GfxBufferDesc desc;
    desc.m_Size = kWriteSize;
    desc.m_Target = kVKBufferTargetVertex;
    desc.m_Mode = 1;
    VKBuffer buffer(*bench->allocator, desc, nullptr, nullptr);
    // Filled outside the loop, so only the write itself is timed.
    std::vector<uint8_t> source(kWriteSize, 7);
    for (auto _ : state)
    {
        void* target = buffer.BeginWrite(0);
        std::memcpy(target, source.data(), kWriteSize);
        buffer.EndWrite();
        // Tells the compiler that memory may be observed, so the copied bytes cannot be treated as
        // dead stores.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWriteSize);
}

void BM_MemcpyIntoMappedMemory(benchmark::State& state)
{
    BenchDevice* bench = GetBenchmarkObjects<BenchDevice>(state);
    if (bench == nullptr)
        return;
    // Same size and usage family as the dynamic buffer, but with no write protocol around the
    // copy. Nothing is submitted, so only the CPU side is measured.
    VKBufferResource* mapped = bench->allocator->CreateBuffer(kWriteSize, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    std::vector<uint8_t> source(kWriteSize, 7);
    for (auto _ : state)
    {
        std::memcpy(mapped->GetMapped(), source.data(), kWriteSize);
        benchmark::ClobberMemory();
    }
    Release(mapped, false);
    state.SetBytesProcessed(int64_t(state.iterations()) * kWriteSize);
}

// ---- Pooled allocation against one vkAllocateMemory per request ----

void BM_PooledAllocation(benchmark::State& state)
{
    BenchDevice* bench = GetBenchmarkObjects<BenchDevice>(state);
    if (bench == nullptr)
        return;
    // Queried once before the loop, because the pool takes the memory properties on every call.
    VkPhysicalDeviceMemoryProperties properties;
    vkGetPhysicalDeviceMemoryProperties(bench->context->physicalDevice, &properties);
    VKPooledMemoryAllocator pool(256, 0x40000, 128);
    const VkDevice device = bench->context->device;
    for (auto _ : state)
    {
        const VKMemoryAllocation allocation = pool.Allocate(device, properties, 4096, 0, 256);
        benchmark::DoNotOptimize(allocation.memory);
        // Freed in the same iteration, so the pool never has more than one live allocation here.
        pool.Free(device, allocation);
    }
}

void BM_VkAllocateMemoryPerRequest(benchmark::State& state)
{
    BenchDevice* bench = GetBenchmarkObjects<BenchDevice>(state);
    if (bench == nullptr)
        return;
    const VkDevice device = bench->context->device;
    VkMemoryAllocateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    info.allocationSize = 4096;
    info.memoryTypeIndex = 0;
    for (auto _ : state)
    {
        VkDeviceMemory memory = VK_NULL_HANDLE;
        vkAllocateMemory(device, &info, nullptr, &memory);
        benchmark::DoNotOptimize(memory);
        // Freeing at once keeps a single allocation alive, well below the device's
        // maxMemoryAllocationCount however many iterations run.
        vkFreeMemory(device, memory, nullptr);
    }
}
} // namespace

BENCHMARK(BM_ScratchAllocate);
BENCHMARK(BM_CounterFetchAdd);
// With 8 threads the wall clock is the basis, so the result reflects throughput under contention
// and not CPU time per thread.
BENCHMARK(BM_ScratchAllocate)->Threads(8)->UseRealTime();
BENCHMARK(BM_CounterFetchAdd)->Threads(8)->UseRealTime();
BENCHMARK(BM_ExecutorTasks)->UseRealTime();
BENCHMARK(BM_BareRingRecords)->UseRealTime();
// A thread blocked on a wait uses almost no CPU time, so a latency like this shows only on the
// wall clock.
BENCHMARK(BM_ExecutorWaitUntilIdle)->UseRealTime();
BENCHMARK(BM_BareRingSync)->UseRealTime();
BENCHMARK(BM_DynamicBufferWrite);
BENCHMARK(BM_MemcpyIntoMappedMemory);
BENCHMARK(BM_PooledAllocation);
BENCHMARK(BM_VkAllocateMemoryPerRequest);

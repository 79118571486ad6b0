// References on package data and handle holders are taken and dropped on the main and processing
// threads at once: whichever thread drops the last one frees the record, exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Procedural/Archive/SubstancePackageData.h"
#include "Runtime/Procedural/System/SubstanceHandleHolder.h"

TEST(SubstanceReferenceConcurrency, RecordsSharedByManyThreadsAreFreedOnceByTheLastRelease)
{
    const int64_t before = GetMemoryLabelLiveBytes(kMemSubstance);
    constexpr int kThreads = 6;
    constexpr int kRounds = 2000;
    for (int trial = 0; trial < 20; ++trial)
    {
        SubstancePackageData* data = SubstancePackageData::Create();
        SubstanceHandleHolder* holder = SubstanceHandleHolder::Create();
        ASSERT_NE(data, nullptr);
        ASSERT_NE(holder, nullptr);
        holder->AddRef();
        // Each thread holds one reference of each for its whole run and drops it last, so the
        // final release happens on whichever thread ends last.
        for (int t = 0; t < kThreads; ++t)
        {
            data->Retain();
            holder->AddRef();
        }
        data->Release();
        holder->Release();
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                while (!go.load(std::memory_order_acquire))
                    std::this_thread::yield();
                for (int r = 0; r < kRounds; ++r)
                {
                    data->Retain();
                    holder->AddRef();
                    holder->m_UserCount.fetch_add(1, std::memory_order_relaxed);
                    holder->m_UserCount.fetch_sub(1, std::memory_order_relaxed);
                    holder->Release();
                    data->Release();
                }
                holder->Release();
                data->Release();
            });
        go.store(true, std::memory_order_release);
        for (std::thread& thread : threads)
            thread.join();
    }
    EXPECT_EQ(GetMemoryLabelLiveBytes(kMemSubstance), before);
}

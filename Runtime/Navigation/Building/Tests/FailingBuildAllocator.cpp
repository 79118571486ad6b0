/*
 * Counts the build allocator's requests and live blocks, and refuses the request with a chosen
 * index. The state is global because the hooks are plain functions, so the class only resets it,
 * installs the hooks and reads the counters.
 */
#include "Runtime/Navigation/Building/Tests/FailingBuildAllocator.h"

#include <atomic>

#include "Runtime/Navigation/Building/BuildAllocator.h"

namespace NavBuildTests
{
namespace
{
// Atomic because the builder thread and job workers allocate through the hooks too.
std::atomic<int32_t> s_RefuseIndex{-1};
std::atomic<int32_t> s_Requests{0};
std::atomic<int32_t> s_Live{0};
std::atomic<bool> s_Refused{false};

void* FailingAlloc(size_t size, NavBuild::BuildAllocHint hint)
{
    // fetch_add returns the old value, so the first request has index 0 and no two threads share
    // one.
    const int32_t index = s_Requests.fetch_add(1);
    if (index == s_RefuseIndex.load())
    {
        s_Refused = true;
        return nullptr;
    }
    void* block = NavBuild::EngineBuildAlloc(size, hint);
    if (block != nullptr)
        ++s_Live;
    return block;
}

void FailingFree(void* pointer)
{
    --s_Live;
    NavBuild::EngineBuildFree(pointer);
}
} // namespace

FailingBuildAllocator::FailingBuildAllocator(int32_t refuseIndex)
{
    s_RefuseIndex = refuseIndex;
    s_Requests = 0;
    s_Live = 0;
    s_Refused = false;
    NavBuild::SetBuildAllocator(&FailingAlloc, &FailingFree);
}

FailingBuildAllocator::~FailingBuildAllocator()
{
    NavBuild::InstallEngineBuildAllocator();
}

void FailingBuildAllocator::RefuseNext(int32_t skip)
{
    // After 5 requests, a skip of 2 refuses index 7.
    s_RefuseIndex = s_Requests.load() + skip;
}

int32_t FailingBuildAllocator::Requests() const
{
    return s_Requests.load();
}

int32_t FailingBuildAllocator::LiveBlocks() const
{
    return s_Live.load();
}

bool FailingBuildAllocator::Refused() const
{
    return s_Refused.load();
}
} // namespace NavBuildTests

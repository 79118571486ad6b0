#include "Runtime/Core/Threads/AsymmetricFence.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace AsymmetricFence
{
namespace
{
std::atomic<bool> g_Asymmetric{false};

long Membarrier(int command)
{
    return syscall(__NR_membarrier, command, 0);
}
} // namespace

void Initialize()
{
#if !defined(__SANITIZE_THREAD__)
    if (g_Asymmetric.load(std::memory_order_acquire))
        return;
    const long supported = Membarrier(MEMBARRIER_CMD_QUERY);
    if (supported < 0 || (supported & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0)
        return;
    if (Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) != 0)
        return;
    // Only now: a reader that saw the flag early would skip a fence the writer cannot yet supply.
    g_Asymmetric.store(true, std::memory_order_release);
#endif
}

bool IsAsymmetric()
{
    return g_Asymmetric.load(std::memory_order_acquire);
}

void HeavyFence()
{
    // The writer's own fence first: it orders the writer's stores whichever way the readers run.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // The command fails only for a process that did not register, which the flag rules out.
    if (g_Asymmetric.load(std::memory_order_acquire))
        Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED);
}
} // namespace AsymmetricFence

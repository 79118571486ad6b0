#pragma once
// A fence split unevenly between a hot side and a rare side. The hot side (a lock-free reader
// announcing itself before it loads a shared pointer) pays only a compiler barrier; the rare side
// (a writer about to free what readers may hold) asks the kernel to run a full fence on every
// processor that runs a thread of this process (membarrier, private expedited). Together they
// order like two seq_cst fences: either the reader's announcement is visible to the writer after
// its heavy fence, or the reader's later loads see what the writer stored before it.
//
// The pairing holds only while IsAsymmetric() answers true, so a reader chooses its side when it
// sets itself up: a light fence then, else std::atomic_thread_fence. The kernel may refuse (no
// membarrier, a sandbox that filters it); under ThreadSanitizer, which does not see the kernel's
// fence, it is never asked.
//
//     reader:  record.store(seen, relaxed); LightFence(); again = shared.load(acquire); ...
//     writer:  shared.store(next, release); HeavyFence(); ...read every reader's record...
#include <atomic>

namespace AsymmetricFence
{
/// Registers the process for the kernel's fence; idempotent, any thread. Call it before the
/// readers that would use the light side set themselves up.
void Initialize();

/// True once Initialize succeeded; never false again after that.
bool IsAsymmetric();

/// The reader's side, valid only while IsAsymmetric(): between an announcing store and the loads
/// it protects.
inline void LightFence()
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

/// The writer's side: between publishing a change and reading the readers' announcements. A full
/// fence of its own whether or not the kernel's is in use.
void HeavyFence();
} // namespace AsymmetricFence

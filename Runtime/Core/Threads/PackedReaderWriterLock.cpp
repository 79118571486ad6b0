/*
 * Moves the lock between states by atomic changes to one word of three counts, and uses the
 * semaphores just to sleep and wake. The word already accounts for a waiter when it is posted, so
 * a woken reader or writer owns the lock and returns without touching the word again.
 */
#include "Runtime/Core/Threads/PackedReaderWriterLock.h"

namespace
{
uint64_t PackedActiveReaders(uint64_t word)
{
    return word & PackedReaderWriterLock::kFieldMask;
}

uint64_t PackedWaitingReaders(uint64_t word)
{
    return (word >> 21) & PackedReaderWriterLock::kFieldMask;
}

// The writer count fills the topmost bits, so one comparison finds a writer whatever the two lower
// fields hold.
bool PackedHasWriter(uint64_t word)
{
    return word >= PackedReaderWriterLock::kOneWriter;
}
}

// Every step changes the word with one compare-and-swap and then decides on the word as it was
// before the swap, so a decision never sees a half-made change of another thread.
void PackedReaderWriterLock::LockRead()
{
    uint64_t old = m_Word.load(std::memory_order_relaxed);
    uint64_t next;
    do
        next = PackedHasWriter(old) ? old + kOneWaitingReader : old + kOneReader;
    while (!m_Word.compare_exchange_weak(old, next, std::memory_order_acq_rel, std::memory_order_relaxed));
    if (PackedHasWriter(old))
        m_Readers.WaitForSignal();
}

void PackedReaderWriterLock::UnlockRead()
{
    const uint64_t old = m_Word.fetch_sub(kOneReader, std::memory_order_acq_rel);
    if (PackedActiveReaders(old) == 1 && PackedHasWriter(old))
        m_Writers.Signal();
}

void PackedReaderWriterLock::LockWrite()
{
    const uint64_t old = m_Word.fetch_add(kOneWriter, std::memory_order_acq_rel);
    if (PackedActiveReaders(old) != 0 || PackedHasWriter(old))
        m_Writers.WaitForSignal();
}

void PackedReaderWriterLock::UnlockWrite()
{
    uint64_t old = m_Word.load(std::memory_order_relaxed);
    uint64_t next;
    do
    {
        next = old - kOneWriter;
        const uint64_t waiting = PackedWaitingReaders(old);
        // Queued readers become active in the same swap that removes the writer. With 2 writers
        // and 3 waiting readers, next holds 1 writer, 0 waiting and 3 active; three posts follow,
        // and the last of those readers to unlock wakes the other writer.
        if (waiting != 0)
            next = (next & ~(kFieldMask << 21)) + waiting * kOneReader;
    } while (!m_Word.compare_exchange_weak(old, next, std::memory_order_acq_rel, std::memory_order_relaxed));
    const uint64_t admitted = PackedActiveReaders(next);
    if (admitted != 0)
        m_Readers.Signal(static_cast<int32_t>(admitted));
    else if (PackedHasWriter(next))
        m_Writers.Signal();
}

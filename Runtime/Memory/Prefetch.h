#pragma once
// A request to the cache for the line that holds an address, ahead of reading it: a loop over many
// cold objects overlaps its waits this way. The address is never read and need not be valid. An
// asm statement rather than the compiler's builtin: g++ removes the builtin as dead code in some
// loops, and nothing tells that the request was lost.

/// Brings the line of `address` towards the cache, for reading soon; null asks for nothing.
inline void PrefetchForRead(const void* address)
{
    if (address == nullptr)
        return;
#if defined(__x86_64__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#else
    __builtin_prefetch(address);
#endif
}

#pragma once
// The 16-byte {pointer, 64-bit word} compare-and-swap beneath AtomicStack, AtomicQueue and
// AtomicList. The __sync builtins on unsigned __int128 inline cmpxchg16b under -mcx16, where
// std::atomic of 16 bytes would call into libatomic (and may take a lock there). Any thread.
//
// The pair is stored as two adjacent 64-bit words at a 16-byte-aligned address, the pointer in
// the lower one (the low half of the little-endian 128-bit value).
#include <cstdint>

namespace AtomicPair
{
using Value = unsigned __int128;

/// The 128-bit value of {pointer, word}.
inline Value Pack(const void* pointer, uint64_t word)
{
    return (Value(word) << 64) | Value(reinterpret_cast<uintptr_t>(pointer));
}

/// The pointer half of a packed value.
template<typename T>
inline T* PointerOf(Value value)
{
    return reinterpret_cast<T*>(static_cast<uintptr_t>(value));
}

/// The word half of a packed value.
inline uint64_t WordOf(Value value)
{
    return static_cast<uint64_t>(value >> 64);
}

/// Swaps *pair for `desired` when it equals `expected`; returns the value found (equal to
/// `expected` exactly when the swap happened). A full barrier either way.
inline Value CompareAndSwap(void* pair, Value expected, Value desired)
{
    return __sync_val_compare_and_swap(static_cast<Value*>(pair), expected, desired);
}

/// The two words read one after the other (word first). The halves may come from different
/// moments, so the result is only a guess for a following CompareAndSwap: every change of the
/// pointer also changes the word and a word value never repeats, so a mixed pair never matches.
inline Value ReadSeparately(void* pair)
{
    uint64_t* words = static_cast<uint64_t*>(pair);
    const uint64_t word = __atomic_load_n(&words[1], __ATOMIC_ACQUIRE);
    const uint64_t pointer = __atomic_load_n(&words[0], __ATOMIC_ACQUIRE);
    return (Value(word) << 64) | Value(pointer);
}

/// A consistent 16-byte read: a swap of 0 for 0, which writes only what is already there.
inline Value Read(void* pair)
{
    return CompareAndSwap(pair, 0, 0);
}
} // namespace AtomicPair

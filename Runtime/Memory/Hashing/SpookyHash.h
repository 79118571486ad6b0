#pragma once
// SpookyHash version 2, 128-bit form, in one call and as a stream. Content hashes built with it
// are stored in files and compared across runs, so the values match the published algorithm bit
// for bit. Input is read in place at any alignment; nothing is allocated. The one-call forms are
// pure (any thread); a streaming state belongs to one caller at a time.
#include <cstddef>
#include <cstdint>

struct Hash128;

/// The running state of a streamed hash.
struct SpookyHashState
{
    /// Input not yet mixed: up to two 96-byte blocks.
    uint64_t m_Data[24];
    /// The twelve mixing words (only the first two, the seeds, until 192 bytes have come in).
    uint64_t m_State[12];
    /// Bytes passed to SpookyHashUpdate so far.
    uint64_t m_Length;
    /// Bytes waiting in m_Data.
    uint8_t m_Remainder;
};

/// Replaces `word0` and `word1` by the hash of `length` bytes seeded by their previous values.
void SpookyHash128(const void* data, size_t length, uint64_t* word0, uint64_t* word1);
/// Accumulates one piece into `hash`: SpookyHash128 over its two little-endian 64-bit words.
/// Hashing A then B therefore differs from hashing A+B at once.
void SpookyHash128(const void* data, size_t length, Hash128& hash);

/// Starts a stream with the two seeds.
void SpookyHashInit(SpookyHashState& state, uint64_t seed1, uint64_t seed2);
/// Adds the next `length` bytes (null is allowed when length is 0).
void SpookyHashUpdate(SpookyHashState& state, const void* data, size_t length);
/// The hash of everything added so far, as the one-call form gives for the concatenated data.
/// The state is not changed, so more data may follow.
void SpookyHashFinal(const SpookyHashState& state, uint64_t* word0, uint64_t* word1);

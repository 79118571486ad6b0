#pragma once
// The 32-bit FNV-1a hash (offset basis 0x811C9DC5, prime 16777619, each byte XORed in before
// the multiplication), which name tables key their buckets by. Pure functions: any thread.
#include <cstddef>
#include <cstdint>

/// The hash of `length` bytes (null is allowed when length is 0).
uint32_t Fnv1a32(const void* data, size_t length);
/// The hash of the bytes before the terminating NUL; the empty text's hash for null.
uint32_t Fnv1a32OfText(const char* text);

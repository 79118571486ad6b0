#pragma once
// One-shot digests of byte ranges over the system's crypto library: MD5 and SHA-1 for names and
// identifiers that must match what other tools compute, the keyed SHA-256 for values that must not
// reveal what they were made from. They fail only when the crypto library refuses (no memory, a
// policy that disables the kind); the digest is then all zeros. Any thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

inline constexpr size_t kMD5DigestSize = 16;
inline constexpr size_t kSHA1DigestSize = 20;
inline constexpr size_t kSHA256DigestSize = 32;

/// The SHA-1 digest of the bytes as 40 lower-case hexadecimal digits (label String).
core::string HexDigest(const void* data, size_t length);
/// The 16-byte MD5 digest of the bytes; false (and zeros) when the library refuses.
bool ComputeMD5(const void* data, size_t length, uint8_t (&digest)[kMD5DigestSize]);
/// The 20-byte SHA-1 digest of the bytes; false (and zeros) when the library refuses.
bool ComputeSHA1(const void* data, size_t length, uint8_t (&digest)[kSHA1DigestSize]);
/// The 32-byte HMAC-SHA-256 of the bytes under the key; false only when the library refuses.
bool ComputeHMACSHA256(const void* key, size_t keyLength, const void* data, size_t length,
    uint8_t (&digest)[kSHA256DigestSize]);

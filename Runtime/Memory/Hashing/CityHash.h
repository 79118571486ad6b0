#pragma once
// CityHash version 1.1: 32-, 64- and 128-bit hashes of byte ranges. The values are stored and
// compared across runs (pipeline-state caches, analytics keys, the collision voxel cache), so
// they match the published algorithm bit for bit. Input is read in place with little-endian
// loads at any alignment; nothing is allocated. Pure functions: any thread.
#include <cstddef>
#include <cstdint>

/// A 128-bit CityHash result or seed: the algorithm's (low, high) pair.
struct CityHash128Value
{
    uint64_t low = 0;
    uint64_t high = 0;

    friend bool operator==(const CityHash128Value&, const CityHash128Value&) = default;
};

/// The 32-bit hash of `length` bytes (null is allowed when length is 0).
uint32_t CityHash32(const void* data, size_t length);
/// The 64-bit hash of `length` bytes.
uint64_t CityHash64(const void* data, size_t length);
/// The 64-bit hash with one seed.
uint64_t CityHash64WithSeed(const void* data, size_t length, uint64_t seed);
/// The 64-bit hash with two seeds.
uint64_t CityHash64WithSeeds(const void* data, size_t length, uint64_t seed0, uint64_t seed1);
/// The 128-bit hash.
CityHash128Value CityHash128(const void* data, size_t length);
/// The 128-bit hash with a 128-bit seed.
CityHash128Value CityHash128WithSeed(const void* data, size_t length, CityHash128Value seed);

#pragma once
// Test helper of the physics fuzz targets' seed writers: a seed is the selector byte, then records
// of [kind] [length, 16-bit little-endian] [bytes].
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline void AppendFuzzSeedRecord(std::vector<uint8_t>& seed, uint8_t kind, const std::vector<uint8_t>& bytes)
{
    ASSERT_LT(bytes.size(), 65536u);
    seed.push_back(kind);
    seed.push_back(static_cast<uint8_t>(bytes.size() & 0xFF));
    seed.push_back(static_cast<uint8_t>(bytes.size() >> 8));
    seed.insert(seed.end(), bytes.begin(), bytes.end());
}

/// Writes `folder`/`name`: the selector, then the records.
inline void WriteFuzzSeed(const std::string& folder, const char* name, uint8_t selector, const std::vector<uint8_t>& records)
{
    FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
    ASSERT_NE(file, nullptr) << name;
    ASSERT_EQ(std::fwrite(&selector, 1, 1, file), 1u);
    ASSERT_EQ(std::fwrite(records.data(), 1, records.size(), file), records.size());
    std::fclose(file);
}

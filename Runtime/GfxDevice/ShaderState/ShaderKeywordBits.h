#pragma once
// A set of shader keyword indices 0 to 255: keyword i is bit i mod 64 of word i / 64. The keyword
// registry of the shaders subsystem gives names their indices; this record is what the global
// shader state, materials and programs hold. Plain data: any thread.
#include <cstdint>

/// Keywords a set can hold.
constexpr int32_t kShaderKeywordCount = 256;
/// What the registry answers for a name it cannot register: callers set no bit for it.
constexpr int32_t kInvalidShaderKeywordIndex = -1;

struct ShaderKeywordBits
{
    uint64_t words[4] = {};

    /// Indices outside 0..255 (kInvalidShaderKeywordIndex among them) change nothing.
    void Enable(int32_t index)
    {
        if (index >= 0 && index < kShaderKeywordCount)
            words[index / 64] |= uint64_t(1) << (index % 64);
    }
    void Disable(int32_t index)
    {
        if (index >= 0 && index < kShaderKeywordCount)
            words[index / 64] &= ~(uint64_t(1) << (index % 64));
    }
    bool IsEnabled(int32_t index) const
    {
        return index >= 0 && index < kShaderKeywordCount && (words[index / 64] >> (index % 64)) & 1u;
    }
    void Reset() { words[0] = words[1] = words[2] = words[3] = 0; }
    bool IsEmpty() const { return (words[0] | words[1] | words[2] | words[3]) == 0; }
    int32_t Count() const
    {
        return __builtin_popcountll(words[0]) + __builtin_popcountll(words[1]) + __builtin_popcountll(words[2]) +
            __builtin_popcountll(words[3]);
    }
    bool operator==(const ShaderKeywordBits& other) const
    {
        return words[0] == other.words[0] && words[1] == other.words[1] && words[2] == other.words[2] &&
            words[3] == other.words[3];
    }
};

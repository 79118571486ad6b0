/*
 * Gathers the pass address, the keyword words and the values of each stage's chosen variant in one
 * temporary byte array, then hashes that array in a single call, so the result depends on the
 * order in which the parts are appended.
 */
#include "Runtime/Rendering/Shaders/Programs/PassProgramsHash.h"

#include <cstring>

#include <xxhash.h>

#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Shaders/Programs/KeywordSetProgramCache.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgram.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramSet.h"

uint32_t ComputePassProgramsHash(const void* pass, ShaderProgramSet* const* stageSets, const ShaderKeywordBits& keywords,
    const ShaderParameterSheet* materialSheet, const GlobalShaderState& context)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    const uintptr_t identity = reinterpret_cast<uintptr_t>(pass);
    static_assert(sizeof(identity) == 8 && sizeof(keywords.words) == 32);
    // The head is 8 + 32 = 40 bytes and the two copies below fill it completely, so no
    // uninitialised byte reaches the hash. When the memory cannot be had, the result is 0.
    if (!bytes.resize_uninitialized(sizeof(identity) + sizeof(keywords.words)))
        return 0;
    std::memcpy(bytes.data(), &identity, sizeof(identity));
    std::memcpy(bytes.data() + sizeof(identity), keywords.words, sizeof(keywords.words));
    // Computed once, because the same keyword hash serves the lookup in up to six sets.
    const uint32_t keywordsHash = HashShaderKeywordBits(keywords);
    for (int32_t slot = 0; slot < kPassProgramStageCount; ++slot)
    {
        ShaderProgramSet* set = stageSets[slot];
        if (set == nullptr)
            continue;
        int32_t status = kShaderVariantFound;
        ShaderProgram* variant = set->FindVariant(keywords, keywordsHash, nullptr, status);
        if (variant != nullptr)
            WriteValues(variant->GetParams(), materialSheet, &context.GetGlobalSheet(), bytes, 0, nullptr, nullptr);
    }
    const uint32_t hash = XXH32(bytes.data(), bytes.size(), kKeywordSetHashSeed);
    return hash;
}

/*
 * Registers shader plug-ins by letting each one declare its keywords and flags into a temporary
 * collector, then keeping the plug-in only if a keyword bit was set. Accepted declarations live in
 * two places: the list holds each plug-in's own flags, and a global union holds all the keyword
 * bits and flags. Flag queries walk the list, while keyword counting uses the union. The keyword
 * lookup hook must be installed before registration, since without it no keyword bit can be set.
 */
#include "Runtime/Core/Plugins/ShaderPlugins.h"

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
constexpr int kShaderPluginDeclareEvent = 4;
constexpr int kShaderKeywordCount = kShaderPluginKeywordWords * 64;

struct ShaderPluginEntry
{
    void* library;
    QueltShaderCompilerExtEventFunction shaderEvent;
    uint32_t flagsA;
    uint32_t flagsB;
};

using ShaderPluginList = dynamic_array<ShaderPluginEntry>;

constinit SeamSlot<ShaderKeywordIndexHook> s_ShaderKeywordIndexSlot;

ShaderPluginKeywords& GetGlobalShaderPluginKeywords()
{
    static ShaderPluginKeywords keywords;
    return keywords;
}

// Created on first use, destroyed by the runtime clean-up.
LazyGlobalObjectSlot s_ShaderPluginsSlot = {nullptr, kMemDynamicArray, alignof(ShaderPluginList), "ShaderPluginList"};
RegisterRuntimeInitializeAndCleanup s_ShaderPluginListCleanup(nullptr, &DestroyLazyGlobalObject<ShaderPluginList>, 0, &s_ShaderPluginsSlot);

// Null until first use and after the clean-up.
ShaderPluginList* FindShaderPluginList()
{
    return GetLazyGlobalObject<ShaderPluginList>(s_ShaderPluginsSlot);
}

ShaderPluginList* GetShaderPluginList()
{
    CreateLazyGlobalObject<ShaderPluginList>(&s_ShaderPluginsSlot);
    return FindShaderPluginList();
}

bool AnyShaderPluginHasFlag(uint32_t bit, bool flagsA)
{
    const ShaderPluginList* list = FindShaderPluginList();
    if (list == nullptr)
        return false;
    // The remainder keeps the shift below 32, as a wider one is undefined: bit 35 tests bit 3,
    // mask 8.
    const uint32_t mask = 1u << (bit % 32u);
    for (const ShaderPluginEntry& entry : *list)
    {
        if (((flagsA ? entry.flagsA : entry.flagsB) & mask) != 0)
            return true;
    }
    return false;
}
} // namespace

void ShaderPluginKeywords::AddKeyword(const char* name)
{
    const ShaderKeywordIndexHook lookup = s_ShaderKeywordIndexSlot.Get();
    if (name == nullptr || lookup == nullptr)
        return;
    const int index = lookup(name);
    // This also keeps the array access below in range, and rejects negative results from the
    // lookup.
    if (index < 0 || index >= kShaderKeywordCount)
        return;
    // Index 130 sets bit 2 of word 2. The 64-bit one is needed because bit positions go up to 63.
    m_KeywordMasks[index / 64] |= uint64_t(1) << (index % 64);
}

bool ShaderPluginKeywords::HasAnyKeyword() const
{
    for (uint64_t mask : m_KeywordMasks)
    {
        if (mask != 0)
            return true;
    }
    return false;
}

bool RegisterShaderPlugin(void* library, QueltShaderCompilerExtEventFunction shaderEvent)
{
    if (shaderEvent == nullptr)
        return false;
    // The plug-in declares into a local object, so a rejected one leaves nothing in the global
    // union. The object is gone after this function returns, so the plug-in must not keep the
    // pointer.
    ShaderPluginKeywords declared;
    shaderEvent(kShaderPluginDeclareEvent, &declared);
    // A plug-in that declares only flags is rejected too.
    if (!declared.HasAnyKeyword())
        return false;
    ShaderPluginList* list = GetShaderPluginList();
    if (list == nullptr)
        return false;
    // Nothing here looks for duplicates: registering the same function twice adds two entries,
    // though the union stays the same.
    list->push_back(ShaderPluginEntry {library, shaderEvent, declared.m_FlagsA, declared.m_FlagsB});

    ShaderPluginKeywords& global = GetGlobalShaderPluginKeywords();
    for (int word = 0; word < kShaderPluginKeywordWords; ++word)
        global.m_KeywordMasks[word] |= declared.m_KeywordMasks[word];
    global.AddFlagsA(declared.m_FlagsA);
    global.AddFlagsB(declared.m_FlagsB);
    return true;
}

bool AnyShaderPluginHasFlagA(uint32_t bit)
{
    return AnyShaderPluginHasFlag(bit, true);
}

bool AnyShaderPluginHasFlagB(uint32_t bit)
{
    return AnyShaderPluginHasFlag(bit, false);
}

bool CountShaderPluginKeywords(const uint64_t (&keywordSet)[kShaderPluginKeywordWords], int32_t& count)
{
    const ShaderPluginKeywords& global = GetGlobalShaderPluginKeywords();
    count = 0;
    // Each word adds the bits set on both sides: 1011 and 0110 share only 0010, which adds 1.
    for (int word = 0; word < kShaderPluginKeywordWords; ++word)
        count += __builtin_popcountll(keywordSet[word] & global.m_KeywordMasks[word]);
    return count != 0;
}

const ShaderPluginKeywords& GetShaderPluginKeywords()
{
    return GetGlobalShaderPluginKeywords();
}

void ClearShaderPlugins()
{
    ShaderPluginList* list = FindShaderPluginList();
    if (list != nullptr)
        list->clear();
    // The union is separate from the list, so it needs its own reset or old keywords would still
    // be counted. The lookup hook stays installed.
    ShaderPluginKeywords& global = GetGlobalShaderPluginKeywords();
    global = ShaderPluginKeywords();
}

void SetShaderKeywordIndexHook(ShaderKeywordIndexHook hook)
{
    s_ShaderKeywordIndexSlot.Set(hook);
}

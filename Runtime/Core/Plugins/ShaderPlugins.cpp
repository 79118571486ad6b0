#include "Runtime/Core/Plugins/ShaderPlugins.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Utilities/RuntimeInitializeAndCleanup.h"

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

ShaderPluginList* s_ShaderPlugins = nullptr;
ShaderKeywordIndexLookup s_ShaderKeywordIndexLookup = nullptr;

ShaderPluginKeywords& GetGlobalShaderPluginKeywords()
{
    static ShaderPluginKeywords keywords;
    return keywords;
}

ShaderPluginList* GetShaderPluginList()
{
    if (s_ShaderPlugins == nullptr)
    {
        void* block = AllocateMemory(sizeof(ShaderPluginList), alignof(ShaderPluginList), kMemDynamicArray,
            kAllocateOptionNone, __FILE__, __LINE__);
        if (block != nullptr)
            s_ShaderPlugins = new (block) ShaderPluginList(kMemDynamicArray);
    }
    return s_ShaderPlugins;
}

void DestroyShaderPluginList(void*)
{
    if (s_ShaderPlugins == nullptr)
        return;
    s_ShaderPlugins->~ShaderPluginList();
    FreeMemory(s_ShaderPlugins, kMemDynamicArray);
    s_ShaderPlugins = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_ShaderPluginListCleanup(nullptr, &DestroyShaderPluginList);

bool AnyShaderPluginHasFlag(uint32_t bit, bool flagsA)
{
    if (s_ShaderPlugins == nullptr)
        return false;
    const uint32_t mask = 1u << (bit % 32u);
    for (const ShaderPluginEntry& entry : *s_ShaderPlugins)
    {
        if (((flagsA ? entry.flagsA : entry.flagsB) & mask) != 0)
            return true;
    }
    return false;
}
} // namespace

void ShaderPluginKeywords::AddKeyword(const char* name)
{
    if (name == nullptr || s_ShaderKeywordIndexLookup == nullptr)
        return;
    const int index = s_ShaderKeywordIndexLookup(name);
    if (index < 0 || index >= kShaderKeywordCount)
        return;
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
    ShaderPluginKeywords declared;
    shaderEvent(kShaderPluginDeclareEvent, &declared);
    if (!declared.HasAnyKeyword())
        return false;
    ShaderPluginList* list = GetShaderPluginList();
    if (list == nullptr)
        return false;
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
    if (s_ShaderPlugins != nullptr)
        s_ShaderPlugins->clear();
    ShaderPluginKeywords& global = GetGlobalShaderPluginKeywords();
    global = ShaderPluginKeywords();
}

void SetShaderKeywordIndexLookup(ShaderKeywordIndexLookup lookup)
{
    s_ShaderKeywordIndexLookup = lookup;
}

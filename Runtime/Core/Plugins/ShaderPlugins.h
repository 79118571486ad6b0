#pragma once
// Native plug-ins that take part in shader compilation: each declares shader keywords and flag
// bits when it is registered, and the union of all declarations is kept globally. Main thread.
#include <cstdint>

#include "Runtime/Core/Plugins/PluginAPI.h"

/// Number of 64-bit words of a keyword set (256 keyword bits).
constexpr int kShaderPluginKeywordWords = 4;

/// Looks a shader keyword up by name (registering it); installed by the shaders subsystem.
using ShaderKeywordIndexHook = int (*)(const char* name);

/// Collects what a shader plug-in declares: keyword bits and two sets of flags.
class ShaderPluginKeywords : public ShaderPluginKeywordsInterface
{
public:
    ~ShaderPluginKeywords() override = default;
    /// Sets the bit of the keyword's index; nothing for null, without a lookup or for an index outside 0..255.
    void AddKeyword(const char* name) override;
    void AddFlagsA(uint32_t bits) override { m_FlagsA |= bits; }
    void AddFlagsB(uint32_t bits) override { m_FlagsB |= bits; }

    /// True when any keyword bit is set.
    bool HasAnyKeyword() const;

    uint64_t m_KeywordMasks[kShaderPluginKeywordWords] = {};
    uint32_t m_FlagsA = 0;
    uint32_t m_FlagsB = 0;
};

/// Asks the plug-in for its declarations (event 4) and keeps it when it declared a keyword;
/// returns whether it was kept.
bool RegisterShaderPlugin(void* library, QueltShaderCompilerExtEventFunction shaderEvent);
/// True when a registered plug-in's flags A contain bit number (bit mod 32).
bool AnyShaderPluginHasFlagA(uint32_t bit);
/// True when a registered plug-in's flags B contain bit number (bit mod 32).
bool AnyShaderPluginHasFlagB(uint32_t bit);
/// Counts the keywords both in keywordSet and declared by plug-ins; returns whether there are any.
bool CountShaderPluginKeywords(const uint64_t (&keywordSet)[kShaderPluginKeywordWords], int32_t& count);
/// The union of every registered plug-in's declarations.
const ShaderPluginKeywords& GetShaderPluginKeywords();
/// Forgets every shader plug-in and clears the union (the plug-in loader's shutdown).
void ClearShaderPlugins();
/// Installs the keyword lookup AddKeyword uses (null removes it).
void SetShaderKeywordIndexHook(ShaderKeywordIndexHook hook);

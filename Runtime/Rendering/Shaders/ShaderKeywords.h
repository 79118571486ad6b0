#pragma once
// The shader keyword registry: every keyword name gets an index 0 to 255 in order of first use,
// the 32 built-in keywords first ("SPOT" 0 ... "EDITOR_VISUALIZATION" 31). Names are
// case-sensitive. Past 256 names a new one is reported once with every registered name and gets
// kInvalidShaderKeywordIndex, for which callers set no bit (an index of a registered keyword would
// select the wrong variants). Any thread; the registry carries its own reader-writer spin lock.
//
// The process-wide registry is created at runtime initialisation (order -1) and installed as the
// keyword lookup of shader plug-ins.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Threads/ReadWriteSpinLock.h"
#include "Runtime/GfxDevice/ShaderState/ShaderKeywordBits.h"
#include "Runtime/Memory/Containers/String.h"

class ShaderKeywordRegistry
{
public:
    static constexpr int32_t kBuiltinKeywordCount = 32;

    constexpr ShaderKeywordRegistry() = default;
    ShaderKeywordRegistry(const ShaderKeywordRegistry&) = delete;
    ShaderKeywordRegistry& operator=(const ShaderKeywordRegistry&) = delete;

    /// Creates the empty registry and registers the built-in keywords. Single-threaded.
    void Create();
    /// Frees every name. Single-threaded.
    void Destroy();
    bool IsCreated() const;

    /// The index of `name`, registering it when new; kInvalidShaderKeywordIndex once full, for
    /// null or before creation.
    int32_t GetIndex(const char* name);
    /// The name of `index`, or "" when no keyword has it. Valid while the registry lives.
    const char* GetName(int32_t index);
    /// Registered keywords.
    int32_t GetCount();

    /// Clears `bits` and sets the bit of every name in `text` (pieces between single spaces;
    /// empty pieces are skipped).
    void Parse(const char* text, ShaderKeywordBits& bits);
    /// The names of the set's keywords, sorted bytewise.
    void ToNames(const ShaderKeywordBits& bits, std::vector<core::string>& names);
    /// The sorted names joined with single spaces.
    core::string ToString(const ShaderKeywordBits& bits);

private:
    struct Names;
    Names* m_Names = nullptr;
    ReadWriteSpinLock m_Lock;
};

/// The process-wide registry.
ShaderKeywordRegistry& GetShaderKeywordRegistry();
void CreateShaderKeywordRegistry();
void DestroyShaderKeywordRegistry();
int32_t GetShaderKeywordIndex(const char* name);
const char* GetShaderKeywordName(int32_t index);
void ParseShaderKeywords(const char* text, ShaderKeywordBits& bits);
core::string ShaderKeywordBitsToString(const ShaderKeywordBits& bits);
void ShaderKeywordBitsToNames(const ShaderKeywordBits& bits, std::vector<core::string>& names);

/// Sorts a copy of `names` bytewise and joins it with single spaces.
core::string JoinSortedKeywordNames(const std::vector<core::string>& names);
/// Joins `names` in order, one space before every element once the output is not empty.
core::string JoinWithSpaces(const std::vector<core::string>& names);

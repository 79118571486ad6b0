/*
 * Maps shader keyword names to small indices, which the keyword bit sets use, and back. One static
 * registry sits behind the free functions at the end; it answers with the invalid index, an empty
 * name or a count of 0 until Create has run. GetIndex registers a name it has not seen, so Parse
 * can add keywords, while GetName and GetCount only read. Lookups share a read lock and insertion
 * takes the write lock; Create and Destroy take no lock around the m_Names pointer itself, so they
 * must not overlap with other calls.
 */
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/Core/Plugins/ShaderPlugins.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Memory/Text/FormatString.h"

// Unsigned bytewise order, as strcmp compares.
struct ShaderKeywordLess
{
    // The keys are char pointers, so the default order would compare addresses and miss equal
    // texts.
    bool operator()(const char* left, const char* right) const { return std::strcmp(left, right) < 0; }
};

// The keys are copies owned by the registry; Destroy frees them, as the map frees just its nodes.
struct ShaderKeywordRegistry::Names
{
    std::map<const char*, int32_t, ShaderKeywordLess, stl_allocator<std::pair<const char* const, int32_t>, kMemShader>> indices;
};

namespace
{
// The position here becomes the index, "SPOT" 0, "DIRECTIONAL" 1, "POINT" 3, so inserting or
// reordering entries shifts the indices.
constexpr const char* kBuiltinShaderKeywords[ShaderKeywordRegistry::kBuiltinKeywordCount] = {
    "SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE", "SHADOWS_DEPTH", "SHADOWS_SCREEN",
    "SHADOWS_CUBE", "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES", "SHADOWS_SINGLE_CASCADE", "LIGHTMAP_ON",
    "DIRLIGHTMAP_COMBINED", "DYNAMICLIGHTMAP_ON", "LIGHTMAP_SHADOW_MIXING", "SHADOWS_SHADOWMASK", "FOG_LINEAR",
    "FOG_EXP", "FOG_EXP2", "_EMISSION", "VERTEXLIGHT_ON", "SOFTPARTICLES_ON", "QUELT_HDR_ON", "LOD_FADE_PERCENTAGE",
    "LOD_FADE_CROSSFADE", "INSTANCING_ON", "PROCEDURAL_INSTANCING_ON", "QUELT_SINGLE_PASS_STEREO",
    "ETC1_EXTERNAL_ALPHA", "STEREO_INSTANCING_ON", "STEREO_MULTIVIEW_ON", "EDITOR_VISUALIZATION"};

char* CopyKeywordName(const char* name)
{
    const size_t length = std::strlen(name);
    char* copy = static_cast<char*>(AllocateMemory(length + 1, 1, kMemShader));
    std::memcpy(copy, name, length + 1);
    return copy;
}

// Texts shorter than this are split on the stack.
constexpr size_t kKeywordStackBuffer = 1999;
} // namespace

void ShaderKeywordRegistry::Create()
{
    if (m_Names != nullptr)
        return;
    void* block = AllocateMemory(sizeof(Names), alignof(Names), kMemShader);
    m_Names = new (block) Names();
    for (const char* name : kBuiltinShaderKeywords)
        GetIndex(name);
}

void ShaderKeywordRegistry::Destroy()
{
    if (m_Names == nullptr)
        return;
    // The names go before the map; tearing the map down compares no keys, so the freed pointers
    // are not read.
    for (const auto& entry : m_Names->indices)
        FreeMemory(const_cast<char*>(entry.first), kMemShader);
    m_Names->~Names();
    FreeMemory(m_Names, kMemShader);
    m_Names = nullptr;
}

bool ShaderKeywordRegistry::IsCreated() const
{
    return m_Names != nullptr;
}

int32_t ShaderKeywordRegistry::GetIndex(const char* name)
{
    if (name == nullptr || m_Names == nullptr)
        return kInvalidShaderKeywordIndex;
    bool full = false;
    core::string message;
    {
        ReadWriteSpinLock::ReadScope read(m_Lock);
        const auto found = m_Names->indices.find(name);
        if (found != m_Names->indices.end())
            return found->second;
        if (m_Names->indices.size() >= size_t(kShaderKeywordCount))
        {
            full = true;
            message = FormatString(
                "Maximum number (%i) of shader keywords exceeded, keyword %s will be ignored.\nYou will have to delete "
                "some shaders or make them use less keywords.\nKeywords used in project now:",
                kShaderKeywordCount, name);
            for (const auto& entry : m_Names->indices)
            {
                message += " ";
                message += entry.first;
            }
        }
    }
    if (full)
    {
        // Reported outside the lock: the log's own lock and callbacks never run under it.
        LogOnce(message, kLogModeError, 0);
        return kInvalidShaderKeywordIndex;
    }
    // The copy is made between the two locks, so the allocation for the name does not run under
    // the write lock.
    char* copy = CopyKeywordName(name);
    ReadWriteSpinLock::WriteScope write(m_Lock);
    // Another thread may have added the name after the read lock was released; its index wins and
    // the spare copy is freed.
    const auto found = m_Names->indices.find(name);
    if (found != m_Names->indices.end())
    {
        FreeMemory(copy, kMemShader);
        return found->second;
    }
    if (m_Names->indices.size() >= size_t(kShaderKeywordCount))
    {
        // Filled by other threads since the read: the report comes from the next request.
        FreeMemory(copy, kMemShader);
        return kInvalidShaderKeywordIndex;
    }
    // Entries are not removed one by one, so the current size is the next unused index: with 32
    // names, 0 to 31, the new one gets 32.
    const int32_t index = int32_t(m_Names->indices.size());
    m_Names->indices.emplace(copy, index);
    return index;
}

const char* ShaderKeywordRegistry::GetName(int32_t index)
{
    if (m_Names == nullptr)
        return "";
    // The map is ordered by name, so finding an index takes a scan. The returned pointer is the
    // registry's own copy and stays valid until Destroy.
    ReadWriteSpinLock::ReadScope read(m_Lock);
    for (const auto& entry : m_Names->indices)
        if (entry.second == index)
            return entry.first;
    return "";
}

int32_t ShaderKeywordRegistry::GetCount()
{
    if (m_Names == nullptr)
        return 0;
    ReadWriteSpinLock::ReadScope read(m_Lock);
    return int32_t(m_Names->indices.size());
}

void ShaderKeywordRegistry::Parse(const char* text, ShaderKeywordBits& bits)
{
    bits.Reset();
    if (text == nullptr)
        return;
    const size_t length = std::strlen(text);
    char stackPiece[kKeywordStackBuffer];
    // A text of 1998 characters plus its terminator just fills the 1999-byte stack buffer; from
    // 1999 characters on, the buffer is allocated.
    char* piece = length < kKeywordStackBuffer ? stackPiece : static_cast<char*>(AllocateMemory(length + 1, 1, kMemTempAlloc));
    size_t pieceLength = 0;
    // Running to i == length makes the end act as a separator: in "SPOT POINT" the first keyword
    // is closed at i = 4, the last at i = 10.
    for (size_t i = 0; i <= length; ++i)
    {
        if (i < length && text[i] != ' ')
        {
            piece[pieceLength++] = text[i];
            continue;
        }
        // Leading, trailing and repeated spaces give empty pieces, which are skipped.
        if (pieceLength != 0)
        {
            piece[pieceLength] = '\0';
            bits.Enable(GetIndex(piece));
            pieceLength = 0;
        }
    }
    if (piece != stackPiece)
        FreeMemory(piece, kMemTempAlloc);
}

void ShaderKeywordRegistry::ToNames(const ShaderKeywordBits& bits, std::vector<core::string>& names)
{
    names.clear();
    names.reserve(size_t(bits.Count()));
    for (int32_t i = 0; i < kShaderKeywordCount; ++i)
        if (bits.IsEnabled(i))
            names.emplace_back(GetName(i));
    // Text order replaces index order, so a set has one spelling: SPOT (0) and POINT (3) come out
    // as "POINT", "SPOT".
    std::sort(names.begin(), names.end(),
        [](const core::string& a, const core::string& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
}

core::string ShaderKeywordRegistry::ToString(const ShaderKeywordBits& bits)
{
    std::vector<core::string> names;
    ToNames(bits, names);
    return JoinWithSpaces(names);
}

core::string JoinSortedKeywordNames(const std::vector<core::string>& names)
{
    std::vector<core::string> sorted(names);
    std::sort(sorted.begin(), sorted.end(),
        [](const core::string& a, const core::string& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
    return JoinWithSpaces(sorted);
}

core::string JoinWithSpaces(const std::vector<core::string>& names)
{
    core::string joined;
    // One extra per name covers the separator: "A" and "B" reserve 4 for the 3 characters of "A
    // B".
    size_t total = 0;
    for (const core::string& name : names)
        total += name.size() + 1;
    joined.reserve(total);
    for (const core::string& name : names)
    {
        if (!joined.empty())
            joined += " ";
        joined += name;
    }
    return joined;
}

namespace
{
constinit ShaderKeywordRegistry s_ShaderKeywordRegistry;

int LookUpShaderKeyword(const char* name)
{
    return s_ShaderKeywordRegistry.GetIndex(name);
}
} // namespace

ShaderKeywordRegistry& GetShaderKeywordRegistry()
{
    return s_ShaderKeywordRegistry;
}

void CreateShaderKeywordRegistry()
{
    s_ShaderKeywordRegistry.Create();
    // Installed after Create and cleared ahead of Destroy, so the hook is set just while the
    // registry exists.
    SetShaderKeywordIndexHook(&LookUpShaderKeyword);
}

void DestroyShaderKeywordRegistry()
{
    SetShaderKeywordIndexHook(nullptr);
    s_ShaderKeywordRegistry.Destroy();
}

int32_t GetShaderKeywordIndex(const char* name)
{
    return s_ShaderKeywordRegistry.GetIndex(name);
}

const char* GetShaderKeywordName(int32_t index)
{
    return s_ShaderKeywordRegistry.GetName(index);
}

void ParseShaderKeywords(const char* text, ShaderKeywordBits& bits)
{
    s_ShaderKeywordRegistry.Parse(text, bits);
}

core::string ShaderKeywordBitsToString(const ShaderKeywordBits& bits)
{
    return s_ShaderKeywordRegistry.ToString(bits);
}

void ShaderKeywordBitsToNames(const ShaderKeywordBits& bits, std::vector<core::string>& names)
{
    s_ShaderKeywordRegistry.ToNames(bits, names);
}

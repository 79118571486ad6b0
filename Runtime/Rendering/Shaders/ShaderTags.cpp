/*
 * Maps tag names, compared without regard to letter case, to ids that count up from 0 in order of
 * registration. Create has to come first, because Register answers 0 while there is no map; it
 * registers the fixed names before anything else so that their ids match the header's enum. GetID
 * leads to Register, which searches under the read lock and inserts under the write lock, while
 * GetName searches the same map by id. The free functions at the end forward to one process-wide
 * registry.
 */
#include "Runtime/Rendering/Shaders/ShaderTags.h"

#include <cstring>
#include <map>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/STLAllocator.h"

// ASCII letters compare as lower case, every other byte as it is (unsigned).
struct ShaderTagLess
{
    // Spellings that differ only in case fold to equal bytes up to the shared terminator and give
    // false both ways round, which the map treats as one key.
    bool operator()(const char* left, const char* right) const
    {
        for (;; ++left, ++right)
        {
            unsigned char a = static_cast<unsigned char>(*left);
            unsigned char b = static_cast<unsigned char>(*right);
            if (a >= 'A' && a <= 'Z')
                a = static_cast<unsigned char>(a - 'A' + 'a');
            if (b >= 'A' && b <= 'Z')
                b = static_cast<unsigned char>(b - 'A' + 'a');
            if (a != b)
                return a < b;
            if (a == 0)
                return false;
        }
    }
};

// The keys are heap copies made by Register; the map frees only its nodes, so Destroy has to free
// the texts itself.
struct ShaderTagRegistry::Names
{
    std::map<const char*, int32_t, ShaderTagLess, stl_allocator<std::pair<const char* const, int32_t>, kMemShader>> ids;
};

namespace
{
// Position decides the id: "LIGHTMODE" at index 1 is registered second and gets 1. The order must
// stay that of WellKnownShaderTag.
constexpr const char* kWellKnownShaderTagNames[kWellKnownShaderTagCount] = {"<invalid>", "LIGHTMODE", "SHADOWCASTER",
    "SHADOWCOLLECTOR", "Vertex", "VertexLM", "VertexLMRGBM", "true", "QUEUE", "REQUIREOPTIONS", "FORCENOSHADOWCASTING",
    "IGNOREPROJECTOR", "SHADOWSUPPORT", "PASSFLAGS", "RenderType", "DisableBatching", "LodFading", "RenderPipeline"};

constexpr const char* kShaderPassTypeNames[kShaderPassTypeCount] = {"ALWAYS", "VERTEX", "VERTEXLM", "VERTEXLMRGBM",
    "FORWARDBASE", "FORWARDADD", "PREPASSBASE", "PREPASSFINAL", "SHADOWCASTER", "SHADOWCOLLECTOR", "DEFERRED", "META",
    "MOTIONVECTORS", "NEVEREXECUTED"};
} // namespace

void ShaderTagRegistry::Create()
{
    if (m_Names != nullptr)
        return;
    void* block = AllocateMemory(sizeof(Names), alignof(Names), kMemShader);
    m_Names = new (block) Names();
    for (const char* name : kWellKnownShaderTagNames)
        Register(name);
    // A name already known keeps its older id: "ALWAYS" gets 18, "VERTEX" finds "Vertex" and gets
    // 4, "FORWARDBASE" gets 19.
    for (int32_t i = 0; i < kShaderPassTypeCount; ++i)
        m_PassTypes[i] = Register(kShaderPassTypeNames[i]);
}

void ShaderTagRegistry::Destroy()
{
    if (m_Names == nullptr)
        return;
    for (const auto& entry : m_Names->ids)
        FreeMemory(const_cast<char*>(entry.first), kMemShader);
    m_Names->~Names();
    FreeMemory(m_Names, kMemShader);
    m_Names = nullptr;
    // GetPassTypeTagID reads this array without testing m_Names, so stale ids would outlive the
    // registry.
    for (int32_t& id : m_PassTypes)
        id = 0;
}

int32_t ShaderTagRegistry::GetID(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return 0;
    return Register(name);
}

int32_t ShaderTagRegistry::Register(const char* name)
{
    if (name == nullptr || m_Names == nullptr)
        return 0;
    {
        ReadWriteSpinLock::ReadScope read(m_Lock);
        const auto found = m_Names->ids.find(name);
        if (found != m_Names->ids.end())
            return found->second;
    }
    const size_t length = std::strlen(name);
    char* copy = static_cast<char*>(AllocateMemory(length + 1, 1, kMemShader));
    std::memcpy(copy, name, length + 1);
    ReadWriteSpinLock::WriteScope write(m_Lock);
    // The size is read under the write lock and no entry is removed singly, so ids are unique and
    // without gaps.
    const int32_t next = int32_t(m_Names->ids.size());
    const auto inserted = m_Names->ids.emplace(copy, next);
    // Another thread may have added the name between the two locks; its entry and id stand.
    if (!inserted.second)
        FreeMemory(copy, kMemShader);
    return inserted.first->second;
}

// Walks the whole map, since it is ordered by name; the text is returned as a string built under
// the lock.
core::string ShaderTagRegistry::GetName(int32_t id)
{
    if (id == 0)
        return core::string();
    if (m_Names != nullptr)
    {
        ReadWriteSpinLock::ReadScope read(m_Lock);
        for (const auto& entry : m_Names->ids)
            if (entry.second == id)
                return core::string(entry.first);
    }
    return core::string("<unknown tag>");
}

int32_t ShaderTagRegistry::GetPassTypeTagID(int32_t passType) const
{
    return passType >= 0 && passType < kShaderPassTypeCount ? m_PassTypes[passType] : 0;
}

namespace
{
constinit ShaderTagRegistry s_ShaderTagRegistry;
} // namespace

ShaderTagRegistry& GetShaderTagRegistry()
{
    return s_ShaderTagRegistry;
}

void CreateShaderTagRegistry()
{
    s_ShaderTagRegistry.Create();
}

void DestroyShaderTagRegistry()
{
    s_ShaderTagRegistry.Destroy();
}

int32_t GetShaderTagID(const char* name)
{
    return s_ShaderTagRegistry.GetID(name);
}

core::string GetShaderTagName(int32_t id)
{
    return s_ShaderTagRegistry.GetName(id);
}

int32_t GetShaderPassTypeTagID(int32_t passType)
{
    return s_ShaderTagRegistry.GetPassTypeTagID(passType);
}

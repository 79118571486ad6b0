#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Hashing/PropertyNameId.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

// Byte-wise order of the texts; named outside the anonymous namespace because the table's
// record (declared in the header) holds a map ordered by it.
struct PropertyNameLess
{
    bool operator()(const char* left, const char* right) const { return std::strcmp(left, right) < 0; }
};

namespace
{
bool IsNonInitializedName(const char* name)
{
    return std::strcmp(name, kNonInitializedPropertyName) == 0;
}

char* CopyPropertyName(const char* name)
{
    const size_t length = std::strlen(name);
    char* copy = static_cast<char*>(AllocateMemory(length + 1, 16, kMemShader));
    std::memcpy(copy, name, length + 1);
    return copy;
}
} // namespace

// The map owns the copies; the id-to-name array points at the same copies.
struct PropertyNameTable::Names
{
    std::map<const char*, int32_t, PropertyNameLess, stl_allocator<std::pair<const char* const, int32_t>, kMemShader>> ids;
    dynamic_array<const char*> texts {kMemShader};
    int32_t nextId = 0;
};

void PropertyNameTable::Intern(int32_t& slot, const char* name)
{
    if (name == nullptr)
        return;
    slot = kNonInitializedPropertyId;
    if (IsStarted())
    {
        if (!IsNonInitializedName(name))
            Resolve(slot, name);
        return;
    }
    if (m_PendingCount >= kPendingCapacity)
    {
        // The queue is a fixed array filled by static constructors: one more would write past it.
        const core::string message = FormatString(
            "InternPropertyName: more than %d shader property names were interned before start-up; \"%s\" cannot be queued.",
            kPendingCapacity, name);
        ReportFixedPlace(message.c_str(), kLogModeFatalError);
        std::exit(-1);
    }
    m_Pending[m_PendingCount++] = Pending {&slot, name};
}

void PropertyNameTable::Resolve(int32_t& slot, const char* name)
{
    Names* names = m_Names.load(std::memory_order_acquire);
    if (names == nullptr || name == nullptr)
        return;
    {
        ReadWriteSpinLock::ReadScope read(m_Lock);
        const auto found = names->ids.find(name);
        if (found != names->ids.end())
        {
            slot = found->second;
            return;
        }
    }
    int32_t id = kNonInitializedPropertyId;
    const bool builtin = FindBuiltinPropertyName(name, id);
    char* copy = CopyPropertyName(name);

    ReadWriteSpinLock::WriteScope write(m_Lock);
    if (!builtin)
        id = names->nextId++;
    const auto inserted = names->ids.emplace(copy, id);
    if (!inserted.second)
    {
        // Another thread interned it between the two lookups: its id stands, ours is given back.
        FreeMemory(copy, kMemShader);
        if (!builtin)
            --names->nextId;
        slot = inserted.first->second;
        return;
    }
    if (!builtin)
        names->texts.push_back(copy);
    slot = id;
}

int32_t PropertyNameTable::ToId(const char* name)
{
    int32_t id = kNonInitializedPropertyId;
    if (name != nullptr && IsStarted() && !IsNonInitializedName(name))
        Resolve(id, name);
    return id;
}

const char* PropertyNameTable::GetName(int32_t id)
{
    if (id == kNonInitializedPropertyId)
        return kNonInitializedPropertyName;
    if (GetBuiltinPropertyKind(id) != kBuiltinPropertyNone)
        return GetBuiltinPropertyName(id);
    Names* names = m_Names.load(std::memory_order_acquire);
    if (names == nullptr)
        return kNonInitializedPropertyName;
    ReadWriteSpinLock::ReadScope read(m_Lock);
    return size_t(id) < names->texts.size() ? names->texts[size_t(id)] : kNonInitializedPropertyName;
}

int32_t PropertyNameTable::FindIdByHash28(uint32_t hash)
{
    int32_t result = kNonInitializedPropertyId;
    Names* names = m_Names.load(std::memory_order_acquire);
    if (names == nullptr)
        return result;
    ReadWriteSpinLock::ReadScope read(m_Lock);
    for (const auto& entry : names->ids)
        if (PropertyNameHash28(entry.first) == hash)
            result = entry.second;
    return result;
}

int32_t PropertyNameTable::GetInternedCount()
{
    Names* names = m_Names.load(std::memory_order_acquire);
    if (names == nullptr)
        return 0;
    ReadWriteSpinLock::ReadScope read(m_Lock);
    return names->nextId;
}

void PropertyNameTable::Initialize()
{
    if (IsStarted())
        return;
    void* block = AllocateMemory(sizeof(Names), alignof(Names), kMemShader);
    m_Names.store(new (block) Names(), std::memory_order_release);
    int32_t empty = kNonInitializedPropertyId;
    Resolve(empty, "");
    for (int32_t i = 0; i < m_PendingCount; ++i)
    {
        const Pending& pending = m_Pending[i];
        *pending.slot = kNonInitializedPropertyId;
        if (!IsNonInitializedName(pending.name))
            Resolve(*pending.slot, pending.name);
    }
    m_PendingCount = 0;
}

void PropertyNameTable::Cleanup()
{
    Names* names = m_Names.exchange(nullptr, std::memory_order_acq_rel);
    if (names == nullptr)
        return;
    for (const auto& entry : names->ids)
        FreeMemory(const_cast<char*>(entry.first), kMemShader);
    names->~Names();
    FreeMemory(names, kMemShader);
}

uint32_t PropertyNameHash28(const char* name)
{
    return Crc32OfText(name) & 0x0FFFFFFFu;
}

namespace
{
constinit PropertyNameTable s_PropertyNameTable;

class PropertyNameTableServices final : public PropertyNameServices
{
public:
    constexpr PropertyNameTableServices() = default;
    void InternPropertyName(int32_t& id, const char* text) override { s_PropertyNameTable.Intern(id, text); }
    const char* GetPropertyName(int32_t id) override { return s_PropertyNameTable.GetName(id); }
};

constinit PropertyNameTableServices s_PropertyNameTableServices;

// Installed ahead of every static constructor of default priority, so that a name any of them
// interns is queued here instead of taking an id from the seam's stand-in table.
struct PropertyNameTableInstaller
{
    PropertyNameTableInstaller() { SetPropertyNameServices(&s_PropertyNameTableServices); }
};
__attribute__((init_priority(200))) PropertyNameTableInstaller s_PropertyNameTableInstaller;

void InitializePropertyNamesCallback(void*)
{
    InitializePropertyNames();
}

void CleanupPropertyNamesCallback(void*)
{
    CleanupPropertyNames();
}

// Other start-up work (order -1 and 0) resolves names and keeps the ids, such as the custom render
// textures' manager: the table starts before all of it, since entries of one order run in no fixed
// order and an id looked up before the start is -1 for good.
constexpr int kPropertyNamesStartupOrder = -2;
RegisterRuntimeInitializeAndCleanup s_PropertyNamesRegistration(&InitializePropertyNamesCallback,
    &CleanupPropertyNamesCallback, kPropertyNamesStartupOrder);
} // namespace

PropertyNameTable& GetPropertyNameTable()
{
    return s_PropertyNameTable;
}

void ResolvePropertyName(int32_t& slot, const char* name)
{
    s_PropertyNameTable.Resolve(slot, name);
}

int32_t PropertyNameToId(const char* name)
{
    return s_PropertyNameTable.ToId(name);
}

const char* GetPropertyNameString(int32_t id)
{
    return s_PropertyNameTable.GetName(id);
}

int32_t FindPropertyIdByHash28(uint32_t hash)
{
    return s_PropertyNameTable.FindIdByHash28(hash);
}

void InitializePropertyNames()
{
    StartupPropertyNames();
    s_PropertyNameTable.Initialize();
}

void CleanupPropertyNames()
{
    s_PropertyNameTable.Cleanup();
    ShutdownPropertyNames();
}

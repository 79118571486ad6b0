/*
 * Keeps converter functions in one ordered map, keyed by a pair of type names and reached through
 * a global slot. Registering creates the map on demand, while finding and clearing act only on a
 * map that already exists. None of the functions takes a lock here, so registering or clearing
 * must not overlap a lookup.
 */
#include "Runtime/Serialization/TypeChecked/TypeConverterRegistry.h"

#include <cstring>
#include <map>
#include <utility>

#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
using TypeConverterKey = std::pair<const char*, const char*>;

// Byte for byte, the stored name first.
struct TypeConverterKeyLess
{
    bool operator()(const TypeConverterKey& a, const TypeConverterKey& b) const
    {
        // Text is compared, not addresses, so a lookup matches equal names stored elsewhere. The
        // second name decides only a tie: ("float", "int") sorts before ("int", "float") on the
        // first name alone.
        const int first = std::strcmp(a.first, b.first);
        return first != 0 ? first < 0 : std::strcmp(a.second, b.second) < 0;
    }
};

struct TypeConverterRegistry
{
    std::map<TypeConverterKey, TypeConverter, TypeConverterKeyLess,
        stl_allocator<std::pair<const TypeConverterKey, TypeConverter>, kMemSerialization, 16>>
        m_Converters;
};

LazyGlobalObjectSlot g_TypeConverterRegistrySlot = {nullptr, kMemSerialization, 16, "TypeConverterRegistry"};
RegisterLazyGlobalObject<TypeConverterRegistry> g_TypeConverterRegistryRegistration(g_TypeConverterRegistrySlot);
} // namespace

void RegisterTypeConverter(const char* storedType, const char* expectedType, TypeConverter converter)
{
    // A registration made before the runtime initialisation creates the map itself.
    CreateLazyGlobalObject<TypeConverterRegistry>(&g_TypeConverterRegistrySlot);
    TypeConverterRegistry* registry = GetLazyGlobalObject<TypeConverterRegistry>(g_TypeConverterRegistrySlot);
    if (registry != nullptr)
        registry->m_Converters[TypeConverterKey(storedType, expectedType)] = converter;
}

TypeConverter FindTypeConverter(const char* storedType, const char* expectedType)
{
    const TypeConverterRegistry* registry = GetLazyGlobalObject<TypeConverterRegistry>(g_TypeConverterRegistrySlot);
    // Null names are turned away before the search because the key comparison passes both to
    // strcmp.
    if (registry == nullptr || storedType == nullptr || expectedType == nullptr)
        return nullptr;
    const auto found = registry->m_Converters.find(TypeConverterKey(storedType, expectedType));
    return found != registry->m_Converters.end() ? found->second : nullptr;
}

void ClearTypeConverters()
{
    if (TypeConverterRegistry* registry = GetLazyGlobalObject<TypeConverterRegistry>(g_TypeConverterRegistrySlot))
        registry->m_Converters.clear();
}

#pragma once
// The JSON document types of both transfers: RapidJSON's DOM over JsonTempAllocator, a stateless
// allocator charged to the temporary label with 16-byte alignment. Every node, member array,
// element array and copied string of a transfer, its parse stack and its writers' level stacks live
// there, so nothing of a transfer's DOM outlives it and none of it is charged to a lasting label.
#include <cstddef>

#include <rapidjson/document.h>

#include "Runtime/Memory/Allocation.h"

/// RapidJSON's allocator concept over the temporary label.
class JsonTempAllocator
{
public:
    static const bool kNeedFree = true;

    void* Malloc(size_t size)
    {
        return size == 0 ? nullptr : AllocateMemory(size, kAlignment, kMemTempAlloc);
    }
    void* Realloc(void* original, size_t /*originalSize*/, size_t newSize)
    {
        if (newSize == 0)
        {
            FreeMemory(original, kMemTempAlloc);
            return nullptr;
        }
        return ReallocateMemory(original, newSize, kAlignment, kMemTempAlloc);
    }
    static void Free(void* pointer) { FreeMemory(pointer, kMemTempAlloc); }

private:
    static constexpr size_t kAlignment = 16;
};

using JsonValue = rapidjson::GenericValue<rapidjson::UTF8<>, JsonTempAllocator>;
using JsonDocument = rapidjson::GenericDocument<rapidjson::UTF8<>, JsonTempAllocator, JsonTempAllocator>;

/// Releases the value and everything under it (members, elements, copied strings) and leaves it null.
inline void JsonValueFree(JsonValue& value)
{
    value.SetNull();
}

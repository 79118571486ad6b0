#pragma once
// A director's exposed references: names (as PropertyName ids, the CRC-32 of the name's text)
// mapped to scene objects by instance ID, kept sorted by key so that lookups bisect. A key bound
// to nothing (instance ID 0) is told from a missing key. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class Object;

/// The id of a name.
int32_t PropertyNameOf(const char* name);

struct ExposedReference
{
    int32_t m_Key;
    int32_t m_InstanceID;
};

class ExposedReferenceTable
{
public:
    /// The key's object; null with `found` false for a missing key, null with `found` true for a
    /// key bound to nothing or to an object that cannot be had.
    Object* Get(int32_t key, bool& found) const;
    /// Binds the key (added at its sorted place when new) to the object, or to nothing for null.
    void Set(int32_t key, Object* object);
    void SetInstanceID(int32_t key, int32_t instanceID);
    void Remove(int32_t key);

    const dynamic_array<ExposedReference>& GetEntries() const { return m_Entries; }
    /// The entries as read from a file: sorted by key (negative first) and each key kept once, the
    /// last of a repeated key winning.
    void Assign(const dynamic_array<ExposedReference>& entries);

private:
    size_t LowerBound(int32_t key) const;

    dynamic_array<ExposedReference> m_Entries{kMemDynamicArray};
};

#pragma once
// The name pairs and values that spatializer and ambisonic plug-ins leave on a listener or a
// source for scripts to read and clear. Names are interned property-name identifiers. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class AudioExtensionProperties
{
public:
    struct Entry
    {
        int32_t extensionName;
        int32_t propertyName;
        float propertyValue;
    };

    void Add(int32_t extensionName, int32_t propertyName, float value);
    void Clear() { m_Entries.clear(); }
    int GetCount() const { return static_cast<int>(m_Entries.size()); }
    int GetCountForExtension(int32_t extensionName) const;
    /// 0 for an index outside the table.
    int32_t ReadExtensionName(int index) const;
    int32_t ReadPropertyName(int index) const;
    float ReadPropertyValue(int index) const;
    /// False, `value` untouched, when no entry has both names.
    bool Read(int32_t extensionName, int32_t propertyName, float& value) const;
    /// Each entry of the extension is overwritten by the current last one, visiting from the end.
    void ClearExtension(int32_t extensionName);

private:
    bool InRange(int index) const { return index >= 0 && index < GetCount(); }

    dynamic_array<Entry> m_Entries{kMemDynamicArray};
};

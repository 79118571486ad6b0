/*
 * Keeps float values under extension and property pairs in one unsorted list that lookups scan
 * from the front. Adding a pair again appends a second entry, and Read answers with the first
 * match.
 */
#include "Modules/Audio/Public/AudioExtensionProperties.h"

void AudioExtensionProperties::Add(int32_t extensionName, int32_t propertyName, float value)
{
    m_Entries.push_back(Entry{extensionName, propertyName, value});
}

int AudioExtensionProperties::GetCountForExtension(int32_t extensionName) const
{
    int count = 0;
    for (const Entry& entry : m_Entries)
        count += entry.extensionName == extensionName ? 1 : 0;
    return count;
}

int32_t AudioExtensionProperties::ReadExtensionName(int index) const
{
    return InRange(index) ? m_Entries[index].extensionName : 0;
}

int32_t AudioExtensionProperties::ReadPropertyName(int index) const
{
    return InRange(index) ? m_Entries[index].propertyName : 0;
}

float AudioExtensionProperties::ReadPropertyValue(int index) const
{
    return InRange(index) ? m_Entries[index].propertyValue : 0.0f;
}

// On a miss `value` is left as the caller set it.
bool AudioExtensionProperties::Read(int32_t extensionName, int32_t propertyName, float& value) const
{
    for (const Entry& entry : m_Entries)
    {
        if (entry.extensionName == extensionName && entry.propertyName == propertyName)
        {
            value = entry.propertyValue;
            return true;
        }
    }
    return false;
}

void AudioExtensionProperties::ClearExtension(int32_t extensionName)
{
    // Runs backwards so the last entry, moved into the gap, has already been checked. Clearing A
    // from [A1, B1, A2, B2] gives [A1, B1, B2], then [B2, B1]: order and indexes change.
    for (size_t index = m_Entries.size(); index-- > 0;)
    {
        if (m_Entries[index].extensionName != extensionName)
            continue;
        m_Entries[index] = m_Entries.back();
        m_Entries.pop_back();
    }
}

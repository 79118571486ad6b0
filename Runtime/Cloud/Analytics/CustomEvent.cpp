/*
 * Collects a custom event's parameters and writes them out in the order they were added. The typed
 * Add methods tag a value with its kind and size and pass it to the private Add, which alone
 * updates both maps and the totals. m_Params finds a parameter by name, while m_Order maps a
 * running number to that name, and ToJson joins the two. Nothing removes a parameter, so the
 * counts only grow.
 */
#include "Runtime/Cloud/Analytics/CustomEvent.h"

#include <cmath>
#include <cstring>

#include "Runtime/Cloud/Events/CloudEventWriter.h"

namespace
{
// A name or text as it is sent: up to its first NUL.
size_t SentLength(const core::string& text)
{
    // Bounded by the size, so a text of five characters with a NUL in third place counts as 2.
    return strnlen(text.c_str(), text.size());
}
} // namespace

CustomEvent::CustomEvent(const char* name)
    : CloudServiceEvent("custom", 0)
    , m_EventName(name != nullptr ? name : "")
{
}

bool CustomEvent::HasParam(const char* name) const
{
    return m_Params.find(core::string(name != nullptr ? name : "")) != m_Params.end();
}

bool CustomEvent::Add(const char* name, CustomEventParam& param, uint64_t valueSize)
{
    core::string key(name != nullptr ? name : "");
    // Tested before anything changes, so a duplicate leaves the totals, the order and the first
    // value as they were.
    if (m_Params.find(key) != m_Params.end())
        return false;
    // "level_num" as an int32 adds 9 + 4 = 13, and "level_name" with "Main" adds 10 + 4 = 14,
    // making 27 together.
    m_TotalSize += key.size() + valueSize;
    ++m_ItemCount;
    // Must come before the next line, which moves the key away. Numbers start at 1 because the
    // count has just been raised.
    m_Order.emplace(static_cast<int32_t>(m_ItemCount), key);
    m_Params.emplace(std::move(key), std::move(param));
    return true;
}

bool CustomEvent::AddInt32(const char* name, int32_t value)
{
    CustomEventParam param;
    param.m_Kind = kCustomEventInt32;
    param.m_Int32 = value;
    return Add(name, param, 4);
}

bool CustomEvent::AddUInt32(const char* name, uint32_t value)
{
    CustomEventParam param;
    param.m_Kind = kCustomEventUInt32;
    param.m_UInt32 = value;
    return Add(name, param, 4);
}

bool CustomEvent::AddUInt64(const char* name, uint64_t value)
{
    CustomEventParam param;
    param.m_Kind = kCustomEventUInt64;
    param.m_UInt64 = value;
    return Add(name, param, 8);
}

bool CustomEvent::AddDouble(const char* name, double value)
{
    CustomEventParam param;
    param.m_Kind = kCustomEventDouble;
    param.m_Double = value;
    const bool added = Add(name, param, 8);
    // A NaN refused as a duplicate is not part of the event and so must not mark it.
    if (added && !std::isfinite(value))
        m_HasNonFiniteNumber = true;
    return added;
}

bool CustomEvent::AddBool(const char* name, bool value)
{
    CustomEventParam param;
    param.m_Kind = kCustomEventBool;
    param.m_Bool = value;
    return Add(name, param, 1);
}

bool CustomEvent::AddString(const char* name, const core::string& value)
{
    CustomEventParam param;
    param.m_Kind = kCustomEventString;
    param.m_Text = value;
    // Measured before Add, which moves the parameter's contents into the map.
    const uint64_t size = SentLength(param.m_Text);
    return Add(name, param, size);
}

bool CustomEvent::AddString(const char* name, const char* value)
{
    return AddString(name, core::string(value != nullptr ? value : ""));
}

void CustomEvent::ToJson(CloudEventWriter& writer)
{
    CloudServiceEvent::ToJson(writer);
    writer.Write("name", m_EventName);
    // An event without parameters has no "custom_params" member at all, rather than an empty
    // object.
    if (m_Order.empty())
        return;
    writer.BeginObject("custom_params");
    for (const auto& [ordinal, name] : m_Order)
    {
        // The lookup is used unchecked because Add puts each name into both maps.
        const CustomEventParam& param = m_Params.find(name)->second;
        // The kind tells which union member was set; a new kind needs a case here, or its
        // parameter is left out of the output.
        switch (param.m_Kind)
        {
            case kCustomEventInt32: writer.Write(name.c_str(), param.m_Int32); break;
            case kCustomEventUInt32: writer.Write(name.c_str(), param.m_UInt32); break;
            case kCustomEventUInt64: writer.Write(name.c_str(), param.m_UInt64); break;
            case kCustomEventDouble: writer.Write(name.c_str(), param.m_Double); break;
            case kCustomEventBool: writer.Write(name.c_str(), param.m_Bool); break;
            case kCustomEventString: writer.Write(name.c_str(), param.m_Text); break;
        }
    }
    writer.EndObject();
}

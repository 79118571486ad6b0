/*
 * Keeps a sorted map from control names to a control ID and its window. SetName writes it; reading
 * by name is a tree lookup, while reading by ID walks the whole map.
 */
#include "Runtime/IMGUI/State/NamedControls.h"

#include <algorithm>
#include <cstring>

bool NamedControls::NameLess::operator()(const core::string& a, const core::string& b) const
{
    const size_t common = std::min(a.size(), b.size());
    const int order = common > 0 ? std::memcmp(a.c_str(), b.c_str(), common) : 0;
    return order != 0 ? order < 0 : a.size() < b.size();
}

void NamedControls::SetName(const core::string& name, int32_t controlID, int32_t windowID)
{
    // The map is keyed by name, so the ID's old name has to be searched for. Dropping it before
    // the insert keeps one ID from answering to two names.
    for (NameMap::iterator it = m_Names.begin(); it != m_Names.end(); ++it)
        if (it->second.controlID == controlID)
        {
            m_Names.erase(it);
            break;
        }
    // A name already bound to another control is overwritten here and moves to this ID.
    NamedControl& control = m_Names[core::string(name, kMemEditorGui)];
    control.controlID = controlID;
    control.windowID = windowID;
}

core::string NamedControls::GetName(int32_t controlID) const
{
    for (const auto& entry : m_Names)
        if (entry.second.controlID == controlID)
            return entry.first;
    return core::string();
}

const NamedControl* NamedControls::Find(const core::string& name) const
{
    const NameMap::const_iterator it = m_Names.find(name);
    return it != m_Names.end() ? &it->second : nullptr;
}

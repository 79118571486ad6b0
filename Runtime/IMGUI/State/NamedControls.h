#pragma once
// The names scripts give controls (GUI.SetNextControlName), per GUI state: name to control ID and
// the window it lives in (-1 outside windows). Names order by unsigned bytes, a shorter name before
// a longer one with the same beginning. Main thread.
#include <cstdint>
#include <map>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"

struct NamedControl
{
    int32_t controlID = 0;
    int32_t windowID = -1;
};

class NamedControls
{
public:
    /// Drops the first name bound to the ID, then binds `name` to (ID, window).
    void SetName(const core::string& name, int32_t controlID, int32_t windowID);
    /// The first name (in name order) bound to the ID; empty when none.
    core::string GetName(int32_t controlID) const;
    /// The binding of a name; null when unbound.
    const NamedControl* Find(const core::string& name) const;
    size_t GetCount() const { return m_Names.size(); }

private:
    struct NameLess
    {
        bool operator()(const core::string& a, const core::string& b) const;
    };
    using NameMap = std::map<core::string, NamedControl, NameLess, stl_allocator<std::pair<const core::string, NamedControl>, kMemEditorGui>>;
    NameMap m_Names;
};

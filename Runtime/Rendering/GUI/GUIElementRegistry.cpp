/*
 * Holds the single registry and folds its queue of adds and removes into the sorted ID array, one
 * change at a time.
 */
#include "Runtime/Rendering/GUI/GUIElementRegistry.h"

#include <algorithm>

namespace
{
GUIElementRegistry* s_Registry = nullptr;
} // namespace

GUIElementRegistry::GUIElementRegistry() : m_Elements(kMemRenderer), m_Pending(kMemRenderer) {}

GUIElementRegistry* GUIElementRegistry::Get()
{
    return s_Registry;
}

void GUIElementRegistry::Create()
{
    if (s_Registry == nullptr)
        s_Registry = new GUIElementRegistry();
}

void GUIElementRegistry::Destroy()
{
    delete s_Registry;
    s_Registry = nullptr;
}

void GUIElementRegistry::ApplyPendingChanges()
{
    for (const Change& change : m_Pending)
    {
        // The search gives the ID's place or, if absent, where it belongs. It needs an ascending
        // array, which both branches below preserve.
        const size_t at = size_t(std::lower_bound(m_Elements.begin(), m_Elements.end(), change.instanceID) - m_Elements.begin());
        const bool present = at < m_Elements.size() && m_Elements[at] == change.instanceID;
        if (change.add && !present)
        {
            m_Elements.push_back(change.instanceID);
            // Adding 5 to 3, 7, 9 gives `at` 1, and 3, 7, 9, 5 rotates to 3, 5, 7, 9.
            std::rotate(m_Elements.begin() + at, m_Elements.end() - 1, m_Elements.end());
        }
        else if (!change.add && present)
        {
            std::move(m_Elements.begin() + at + 1, m_Elements.end(), m_Elements.begin() + at);
            m_Elements.pop_back();
        }
    }
    m_Pending.clear();
}

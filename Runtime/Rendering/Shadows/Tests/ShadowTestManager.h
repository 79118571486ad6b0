#pragma once
// A settings manager of a shadow test's or benchmark's own in the global manager table. Header
// only, without the test framework: benchmark programs include it too.
#include <cstdint>

#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

/// A manager of the test's own in slot `slot` of the global manager table, reset to its presets,
/// while installed (the quality settings, the graphics settings with their tiers).
template<class Manager>
class ShadowTestManager
{
public:
    void Install(int32_t slot)
    {
        m_Slot = slot;
        m_Manager = static_cast<Manager*>(CreateObjectOfType(Manager::GetClassTypeRecord()));
        m_Manager->Reset();
        m_Previous = GetGlobalManagerTable().instances[slot];
        GetGlobalManagerTable().instances[slot] = m_Manager;
    }
    void Uninstall()
    {
        GetGlobalManagerTable().instances[m_Slot] = m_Previous;
        DestroyObjectInstance(m_Manager);
        m_Manager = nullptr;
    }
    Manager* Get() const { return m_Manager; }

private:
    Manager* m_Manager = nullptr;
    GameManager* m_Previous = nullptr;
    int32_t m_Slot = 0;
};

#pragma once
// The project's navigation configuration (class 126, global manager slot 15): the 32 navigation
// areas with their names and traversal costs (area i is bit i of every area mask) and the agent
// types, each a build-settings record with a display name. Element 0 of the settings is always
// the default agent type (ID 0). The names and settings lists come from files and may differ in
// length: a name is looked up by its settings position and is missing past the names' end.
// Main thread only.
#include <cstdint>
#include <vector>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Navigation/Data/NavMeshBuildSettings.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Objects/Types/TypeRecord.h"

/// The catalogue's record of the class.
inline constexpr PersistentTypeID kNavMeshProjectSettingsClassID = 126;

/// One navigation area as the settings file stores it.
struct NavMeshAreaData
{
    core::string name{kMemString};
    float cost = 1.0f;

    static const char* GetTypeString() { return "NavMeshAreaData"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    static constexpr size_t kTransferMinimumBytes = 8;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Align();
        transfer.Transfer(cost, "cost");
    }
};

class NavMeshProjectSettings final : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(NavMeshProjectSettings, GlobalGameManager)

public:
    static constexpr int kAreaCount = 32;
    /// The agent-type ID generator's state of a new project.
    static constexpr int32_t kInitialLastAgentTypeID = -887442657;

    /// 32 empty area names and no agent types; Reset gives a new object its defaults.
    NavMeshProjectSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NavMeshProjectSettings() override;

    /// "Walkable", "Not Walkable" and "Jump" (cost 2), every other cost 1; one agent type,
    /// "Humanoid" with ID 0 and climb 0.75.
    void Reset() override;

    /// Version 2: "areas", "m_LastAgentTypeID", "m_Settings", "m_SettingNames"; reading renames
    /// an area 0 called "Default" to "Walkable" and puts back a missing default agent type.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Areas 0..31; any other index logs "Index out of bounds" and changes nothing.
    void SetAreaCost(int32_t index, float cost);
    /// The cost of area 0..31; any other index logs "Index out of bounds" and answers 0.
    float GetAreaCost(int32_t index) const;
    /// The lowest area of exactly that name; "Default" (obsolete, with a warning) is 0; else -1.
    int32_t GetAreaFromName(const core::string& name) const;
    /// The name of area 0..31 (empty outside).
    const core::string& GetAreaName(int32_t index) const;

    /// A new agent type with the default build settings, a fresh ID and the first free name of
    /// "New Agent", "New Agent 1", "New Agent 2" ...
    NavMeshBuildSettings& CreateSettings();
    /// Erases the first agent type of the ID and its name; ID 0 logs "Default Agent type cannot
    /// be removed"; an unknown ID changes nothing.
    void RemoveSettings(int32_t agentTypeID);
    const NavMeshBuildSettings* GetSettingsByID(int32_t agentTypeID) const;
    int32_t GetSettingsCount() const { return int32_t(m_Settings.size()); }
    const NavMeshBuildSettings* GetSettingsByIndex(int32_t index) const;
    /// The name at the position of the first agent type of the ID; null when there is none.
    const core::string* GetSettingsNameFromID(int32_t agentTypeID) const;
    int32_t GetSettingNameCount() const { return int32_t(m_SettingNames.size()); }
    int32_t GetLastAgentTypeID() const { return m_LastAgentTypeID; }

private:
    int32_t NextAgentTypeID();
    int FindSettingsIndex(int32_t agentTypeID) const;
    void ApplyLoadFixups();

    NavMeshAreaData m_Areas[kAreaCount];
    int32_t m_LastAgentTypeID = 0;
    std::vector<NavMeshBuildSettings, stl_allocator<NavMeshBuildSettings, kMemAI>> m_Settings;
    std::vector<core::string, stl_allocator<core::string, kMemAI>> m_SettingNames;
};

/// Global manager slot 15, or null before the managers are loaded.
NavMeshProjectSettings* GetNavMeshProjectSettings();

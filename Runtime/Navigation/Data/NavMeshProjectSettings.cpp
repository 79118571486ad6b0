/*
 * Holds a project's areas and agent types, and gives them defaults, loads them and edits them.
 * Settings and names are two lists matched by position only, so adding or removing an agent type
 * touches both, and a name lookup checks the names' length separately. Agent types are found by a
 * linear scan for their ID, where the first match wins. A changed area cost is stored first and
 * then passed on to the navigation manager if there is one.
 */
#include "Runtime/Navigation/Data/NavMeshProjectSettings.h"

#include <type_traits>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Navigation/Manager/NavMeshManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"

namespace
{
constexpr int32_t kNavMeshProjectSettingsVersion = 2;
constexpr float kDefaultAgentClimb = 0.75f;

NavMeshBuildSettings DefaultAgentType()
{
    NavMeshBuildSettings settings;
    settings.agentTypeID = 0;
    settings.agentClimb = kDefaultAgentClimb;
    return settings;
}

// GetAreaName returns a reference, so its answer for a bad index must be a string that outlives
// the call.
const core::string& EmptyAreaName()
{
    static const core::string empty;
    return empty;
}
} // namespace

QUELT_IMPLEMENT_CATALOGUE_CLASS(NavMeshProjectSettings, kNavMeshProjectSettingsClassID)

NavMeshProjectSettings::NavMeshProjectSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
}

NavMeshProjectSettings::~NavMeshProjectSettings() = default;

void NavMeshProjectSettings::Reset()
{
    Super::Reset();
    static const char* const kBuiltInNames[3] = {"Walkable", "Not Walkable", "Jump"};
    for (int i = 0; i < kAreaCount; ++i)
    {
        // Only areas 0 to 2 get a name here. Areas 3 to 31 keep the name they have, while every
        // cost is set again.
        if (i < 3)
            m_Areas[i].name = kBuiltInNames[i];
        m_Areas[i].cost = i == 2 ? 2.0f : 1.0f;
    }
    if (m_Settings.empty())
        m_Settings.push_back(NavMeshBuildSettings());
    m_Settings.resize(1);
    m_Settings[0].agentClimb = kDefaultAgentClimb;
    m_SettingNames.resize(1);
    m_SettingNames[0] = "Humanoid";
    m_LastAgentTypeID = kInitialLastAgentTypeID;
}

void NavMeshProjectSettings::ApplyLoadFixups()
{
    if (m_SettingNames.empty())
        m_SettingNames.emplace_back();
    if (m_SettingNames[0].empty())
        m_SettingNames[0] = "Humanoid";
    // An empty list and a list that starts with another ID both get the default record inserted at
    // the front, because index 0 is reserved for ID 0. A front record with ID 0 keeps its loaded
    // values.
    if (m_Settings.empty() || m_Settings[0].agentTypeID != 0)
        m_Settings.insert(m_Settings.begin(), DefaultAgentType());
}

template<class TransferFunction>
void NavMeshProjectSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kNavMeshProjectSettingsVersion);
    // The fixed array travels through a vector. On reading, at most 32 elements are copied back,
    // so a longer list cannot write past m_Areas.
    std::vector<NavMeshAreaData> areas(m_Areas, m_Areas + kAreaCount);
    transfer.Transfer(areas, "areas");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
    {
        bool found = true;
        // A type-checked read can tell that the field was not in the data, and the areas then keep
        // their present values. For other readers the field counts as read.
        if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
            found = transfer.DidReadLastField();
        // Files always hold 32; a shorter list leaves the later areas as they were.
        for (size_t i = 0; found && i < areas.size() && i < size_t(kAreaCount); ++i)
            m_Areas[i] = areas[i];
    }
    if (m_Areas[0].name == "Default")
        m_Areas[0].name = "Walkable";
    transfer.Transfer(m_LastAgentTypeID, "m_LastAgentTypeID");
    transfer.Transfer(m_Settings, "m_Settings");
    transfer.Align();
    transfer.Transfer(m_SettingNames, "m_SettingNames");
    transfer.Align();
    // The fixups look at both lists, so they must follow the last field. Run earlier, their
    // repairs would be overwritten by the lists read afterwards.
    ApplyLoadFixups();
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(NavMeshProjectSettings)

void NavMeshProjectSettings::SetAreaCost(int32_t index, float cost)
{
    // The unsigned cast folds both bounds into one test: -1 becomes 4294967295 and fails just as
    // 32 does.
    if (uint32_t(index) >= uint32_t(kAreaCount))
    {
        ReportError("Index out of bounds");
        return;
    }
    m_Areas[index].cost = cost;
    // The crowd's agents take the new price at once and plan their paths again.
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UpdateAreaCost(index, cost);
}

float NavMeshProjectSettings::GetAreaCost(int32_t index) const
{
    if (uint32_t(index) >= uint32_t(kAreaCount))
    {
        ReportError("Index out of bounds");
        return 0.0f;
    }
    return m_Areas[index].cost;
}

int32_t NavMeshProjectSettings::GetAreaFromName(const core::string& name) const
{
    for (int32_t i = 0; i < kAreaCount; ++i)
    {
        if (m_Areas[i].name == name)
            return i;
    }
    // The table is searched first, so an area that really is called "Default" answers with its own
    // index and without the warning.
    if (name == "Default")
    {
        ReportWarning("The area name 'Default' is obsolete, please use 'Walkable' instead.");
        return 0;
    }
    return -1;
}

const core::string& NavMeshProjectSettings::GetAreaName(int32_t index) const
{
    return uint32_t(index) < uint32_t(kAreaCount) ? m_Areas[index].name : EmptyAreaName();
}

int32_t NavMeshProjectSettings::NextAgentTypeID()
{
    // The arithmetic is unsigned so that it wraps modulo 2^32, where signed overflow would be
    // undefined. The increment is odd and the multiplier minus one is divisible by 4, so the
    // sequence passes through every 32-bit value before it repeats, and the loop ends as long as
    // any ID is free. From state 0 the first candidate is 1013904223.
    uint32_t a = uint32_t(m_LastAgentTypeID);
    for (;;)
    {
        const uint32_t c = a * 1664525u + 1013904223u;
        // Rejected candidates advance the state too. The state is transferred with the settings,
        // so the sequence continues after a reload and does not start over.
        m_LastAgentTypeID = int32_t(c);
        // 0 is the default agent type and -1 means any agent type in queries.
        if (int32_t(c) != 0 && int32_t(c) != -1 && FindSettingsIndex(int32_t(c)) < 0)
            return int32_t(c);
        a = c;
    }
}

int NavMeshProjectSettings::FindSettingsIndex(int32_t agentTypeID) const
{
    for (size_t i = 0; i < m_Settings.size(); ++i)
    {
        if (m_Settings[i].agentTypeID == agentTypeID)
            return int(i);
    }
    return -1;
}

// The returned reference points into m_Settings, so it must not be held across a later call that
// adds or removes an agent type.
NavMeshBuildSettings& NavMeshProjectSettings::CreateSettings()
{
    NavMeshBuildSettings settings;
    settings.agentTypeID = NextAgentTypeID();
    m_Settings.push_back(settings);
    core::string candidate("New Agent");
    // The search ends because the names list is finite. With "New Agent" and "New Agent 1" taken,
    // the counter reaches 2 and "New Agent 2" is used.
    for (int counter = 0;;)
    {
        bool taken = false;
        for (const core::string& existing : m_SettingNames)
            taken = taken || existing == candidate;
        if (!taken)
            break;
        candidate = FormatString("New Agent %d", ++counter);
    }
    m_SettingNames.push_back(candidate);
    return m_Settings.back();
}

void NavMeshProjectSettings::RemoveSettings(int32_t agentTypeID)
{
    if (agentTypeID == 0)
    {
        ReportError("Default Agent type cannot be removed");
        return;
    }
    // The position is looked up once, before anything is erased, because the same index is then
    // applied to both lists.
    const int index = FindSettingsIndex(agentTypeID);
    if (index < 0)
        return;
    m_Settings.erase(m_Settings.begin() + index);
    // A shorter names list (file data) has no name to drop at that position.
    if (size_t(index) < m_SettingNames.size())
        m_SettingNames.erase(m_SettingNames.begin() + index);
}

// The pointer leads into m_Settings and is good only until that list changes, for example when
// CreateSettings makes it reallocate.
const NavMeshBuildSettings* NavMeshProjectSettings::GetSettingsByID(int32_t agentTypeID) const
{
    const int index = FindSettingsIndex(agentTypeID);
    return index >= 0 ? &m_Settings[size_t(index)] : nullptr;
}

const NavMeshBuildSettings* NavMeshProjectSettings::GetSettingsByIndex(int32_t index) const
{
    return index >= 0 && size_t(index) < m_Settings.size() ? &m_Settings[size_t(index)] : nullptr;
}

const core::string* NavMeshProjectSettings::GetSettingsNameFromID(int32_t agentTypeID) const
{
    const int index = FindSettingsIndex(agentTypeID);
    return index >= 0 && size_t(index) < m_SettingNames.size() ? &m_SettingNames[size_t(index)] : nullptr;
}

NavMeshProjectSettings* GetNavMeshProjectSettings()
{
    // The cast is unchecked and relies on this slot holding either null or an object of this
    // class.
    return static_cast<NavMeshProjectSettings*>(GetGlobalManagerByIndex(kGlobalManagerNavMeshProjectSettings));
}

/*
 * Keeps one device record per name and answers the reads of cluster input from the values in those
 * records. A read makes its record on first use, then returns what the record's handler last
 * stored. Update first has the cluster input manager refresh its inputs through these same reads
 * and then polls the remotes, so an input shows what the previous poll brought in. The registry is
 * itself made by the first Get and lives until Destroy.
 */
#include "Runtime/Networking/Cluster/ClusterInputDeviceRegistry.h"

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Networking/Cluster/ClusterInputManager.h"

namespace
{
ClusterInputDeviceRegistry* g_Registry = nullptr;

// Slots run from 0 to 31; the reads call this before indexing a record's fixed arrays, so -1 or 32
// never reaches them.
bool IsClusterDeviceSlot(int32_t index)
{
    return index >= 0 && index < kClusterDeviceSlotCount;
}

} // namespace

ClusterInputDeviceRegistry& ClusterInputDeviceRegistry::Get()
{
    if (g_Registry == nullptr)
        g_Registry = NewClusterInputObject<ClusterInputDeviceRegistry>();
    return *g_Registry;
}

// Deleting is harmless when Get was never called, because a null object is skipped. Clearing the
// pointer lets a later Get build a new registry.
void ClusterInputDeviceRegistry::Destroy()
{
    DeleteClusterInputObject(g_Registry);
    g_Registry = nullptr;
}

ClusterInputDeviceRegistry::~ClusterInputDeviceRegistry()
{
    // The map holds plain pointers, so the records must be freed here; each takes its remote with
    // it.
    for (auto& entry : m_Records)
        DeleteClusterDeviceRecord(entry.second);
}

// Shared by the three typed creators, which pass the kind and the matching make function. The two
// must agree, since the kind is what later justifies the downcast from the stored base pointer.
template<class Record>
Record* ClusterInputDeviceRegistry::Create(const core::string& inputName, const core::string& deviceName, const core::string& server,
    ClusterDeviceKind kind, Record* (*make)(const core::string&))
{
    auto found = m_Records.find(inputName);
    // An existing record is returned as it stands: the device name and server of this call are not
    // compared with those it was made for.
    if (found != m_Records.end())
        return found->second->remote->GetKind() == kind ? static_cast<Record*>(found->second) : nullptr;
    core::string address(kMemClusterInput);
    // A refused address stores nothing, so the next read of the same name tries again and prints
    // the message again.
    if (!BuildClusterDeviceAddress(deviceName, server, address))
        return nullptr;
    Record* record = make(address);
    m_Records.emplace(core::string(inputName, kMemClusterInput), record);
    return record;
}

TrackerClient* ClusterInputDeviceRegistry::CreateTracker(const core::string& inputName, const core::string& deviceName, const core::string& server)
{
    return Create<TrackerClient>(inputName, deviceName, server, kClusterDeviceTracker, &MakeTrackerClient);
}

AnalogClient* ClusterInputDeviceRegistry::CreateAnalog(const core::string& inputName, const core::string& deviceName, const core::string& server)
{
    return Create<AnalogClient>(inputName, deviceName, server, kClusterDeviceAnalog, &MakeAnalogClient);
}

ButtonClient* ClusterInputDeviceRegistry::CreateButton(const core::string& inputName, const core::string& deviceName, const core::string& server)
{
    return Create<ButtonClient>(inputName, deviceName, server, kClusterDeviceButton, &MakeButtonClient);
}

ClusterDeviceRecord* ClusterInputDeviceRegistry::Find(const core::string& inputName, ClusterDeviceKind kind) const
{
    auto found = m_Records.find(inputName);
    // The kind is compared before the typed finders downcast, so a tracker record never comes back
    // as an analog one.
    return found != m_Records.end() && found->second->remote->GetKind() == kind ? found->second : nullptr;
}

TrackerClient* ClusterInputDeviceRegistry::FindTracker(const core::string& inputName) const
{
    return static_cast<TrackerClient*>(Find(inputName, kClusterDeviceTracker));
}

AnalogClient* ClusterInputDeviceRegistry::FindAnalog(const core::string& inputName) const
{
    return static_cast<AnalogClient*>(Find(inputName, kClusterDeviceAnalog));
}

ButtonClient* ClusterInputDeviceRegistry::FindButton(const core::string& inputName) const
{
    return static_cast<ButtonClient*>(Find(inputName, kClusterDeviceButton));
}

float ClusterInputDeviceRegistry::GetAxis(const core::string& name, const core::string& deviceName, const core::string& server, int32_t index)
{
    AnalogClient* record = server.empty() ? nullptr : CreateAnalog(name, deviceName, server);
    // A record made by this very call has not been polled yet, so its channels are still 0.
    return record != nullptr && IsClusterDeviceSlot(index) ? record->channels[index] : 0.0f;
}

bool ClusterInputDeviceRegistry::GetButton(const core::string& name, const core::string& deviceName, const core::string& server, int32_t index)
{
    ButtonClient* record = server.empty() ? nullptr : CreateButton(name, deviceName, server);
    return record != nullptr && IsClusterDeviceSlot(index) && record->states[index] != 0;
}

Vector3f ClusterInputDeviceRegistry::GetTrackerPosition(const core::string& name, const core::string& deviceName, const core::string& server,
    int32_t index)
{
    // Position and rotation are separate reads of one record. No poll runs between them within an
    // input's update, so both come from the same stored pose.
    TrackerClient* record = server.empty() ? nullptr : CreateTracker(name, deviceName, server);
    if (record == nullptr || !IsClusterDeviceSlot(index))
        return Vector3f(0.0f, 0.0f, 0.0f);
    const float* p = record->poses[index].position;
    return Vector3f(p[0], p[1], p[2]);
}

Quaternionf ClusterInputDeviceRegistry::GetTrackerRotation(const core::string& name, const core::string& deviceName, const core::string& server,
    int32_t index)
{
    TrackerClient* record = server.empty() ? nullptr : CreateTracker(name, deviceName, server);
    Quaternionf rotation;
    if (record == nullptr || !IsClusterDeviceSlot(index))
        return rotation;
    const float* r = record->poses[index].rotation;
    rotation.x = r[0];
    rotation.y = r[1];
    rotation.z = r[2];
    rotation.w = r[3];
    return rotation;
}

bool ClusterInputDeviceRegistry::IsConnected(const core::string& name) const
{
    auto found = m_Records.find(name);
    return found != m_Records.end() && found->second->remote->IsConnected();
}

void ClusterInputDeviceRegistry::Update()
{
    ClusterInputInterface& cluster = GetClusterInputInterface();
    // Both conditions count: without the module a lone machine goes on and reads its devices,
    // while a node that is present but not ready leaves both inputs and remotes untouched.
    if (cluster.IsModulePresent() && !cluster.IsNodeReady())
        return;
    // Inputs come before the polling, and their reads may add records. Such a record is already in
    // the map when the loop below runs, so it is polled in the same frame.
    if (ClusterInputManager* manager = GetClusterInputManager())
        manager->UpdateInputs();
    for (auto& entry : m_Records)
        entry.second->remote->mainloop();
}

/*
 * Answers axis, button and tracker queries by key, creating the device client behind a key on its
 * first use. The getters go through Obtain, which finds or makes the record, and then read the
 * slot asked for; they never run a remote's mainloop. PollAll does that for all records, so it has
 * to be called regularly for reports to be delivered. One shared instance is reached through the
 * free functions at the end and is null before creation and after destruction.
 */
#include "Runtime/Networking/Cluster/ClusterInputClients.h"

namespace
{
ClusterInputClients* g_Clients = nullptr;

bool IsClusterDeviceSlot(int32_t index)
{
    return index >= 0 && index < kClusterDeviceSlotCount;
}
} // namespace

ClusterInputClients::~ClusterInputClients()
{
    // The map holds plain pointers to records this object owns, so they must be deleted here
    // before the entries go.
    for (auto& entry : m_Clients)
        DeleteClusterDeviceRecord(entry.second);
    m_Clients.clear();
}

// A record is found by key alone: a later call with the same key but another device or server
// still gets the first client. An empty server answers null even when the key has a record.
template<class Client>
Client* ClusterInputClients::Obtain(const core::string& key, const core::string& deviceName, const core::string& server,
    ClusterDeviceKind kind, Client* (*make)(const core::string&))
{
    if (server.empty())
        return nullptr;
    auto found = m_Clients.find(key);
    if (found != m_Clients.end())
        // The caller builds keys from the kind, so a key of another kind is a caller's fault:
        // read nothing from a record of the wrong shape.
        return found->second->remote->GetKind() == kind ? static_cast<Client*>(found->second) : nullptr;
    core::string address(kMemClusterInput);
    // A failed build stores nothing, so the next query with this key tries again.
    if (!BuildClusterDeviceAddress(deviceName, server, address))
        return nullptr;
    Client* client = make(address);
    m_Clients.emplace(core::string(key, kMemClusterInput), client);
    return client;
}

float ClusterInputClients::GetAxis(const core::string& key, const core::string& deviceName, const core::string& server, int32_t index)
{
    AnalogClient* client = Obtain<AnalogClient>(key, deviceName, server, kClusterDeviceAnalog, &MakeAnalogClient);
    // The client is obtained before the slot is checked, so even an index out of range creates it
    // and lets it start receiving.
    return client != nullptr && IsClusterDeviceSlot(index) ? client->channels[index] : 0.0f;
}

bool ClusterInputClients::GetButton(const core::string& key, const core::string& deviceName, const core::string& server, int32_t index)
{
    ButtonClient* client = Obtain<ButtonClient>(key, deviceName, server, kClusterDeviceButton, &MakeButtonClient);
    // Any state other than 0 counts as pressed, negative ones included.
    return client != nullptr && IsClusterDeviceSlot(index) && client->states[index] != 0;
}

Vector3f ClusterInputClients::GetTrackerPosition(const core::string& key, const core::string& deviceName, const core::string& server, int32_t index)
{
    TrackerClient* client = Obtain<TrackerClient>(key, deviceName, server, kClusterDeviceTracker, &MakeTrackerClient);
    if (client == nullptr || !IsClusterDeviceSlot(index))
        return Vector3f(0.0f, 0.0f, 0.0f);
    const float* p = client->poses[index].position;
    return Vector3f(p[0], p[1], p[2]);
}

Quaternionf ClusterInputClients::GetTrackerRotation(const core::string& key, const core::string& deviceName, const core::string& server, int32_t index)
{
    TrackerClient* client = Obtain<TrackerClient>(key, deviceName, server, kClusterDeviceTracker, &MakeTrackerClient);
    Quaternionf rotation;
    if (client == nullptr || !IsClusterDeviceSlot(index))
        return rotation;
    const float* r = client->poses[index].rotation;
    rotation.x = r[0];
    rotation.y = r[1];
    rotation.z = r[2];
    rotation.w = r[3];
    return rotation;
}

bool ClusterInputClients::IsConnected(const core::string& key) const
{
    // Only looks up: a key no getter has used yet answers false and creates no client.
    auto found = m_Clients.find(key);
    return found != m_Clients.end() && found->second->remote->IsConnected();
}

void ClusterInputClients::PollAll()
{
    for (auto& entry : m_Clients)
        entry.second->remote->mainloop();
}

void CreateClusterInputClients()
{
    // A second call keeps the existing instance and its clients.
    if (g_Clients == nullptr)
        g_Clients = NewClusterInputObject<ClusterInputClients>();
}

void DestroyClusterInputClients()
{
    DeleteClusterInputObject(g_Clients);
    // Cleared so that the getter answers null instead of a dangling pointer, and so that a later
    // create builds a new instance.
    g_Clients = nullptr;
}

ClusterInputClients* GetClusterInputClients()
{
    return g_Clients;
}

#pragma once
// The store of device clients the cluster input manager reads: one client per kind and device
// name (the key "axisWand", "trackerHead"...), made by the first read of its key, polled by
// PollAll, freed with the store. Inputs of one kind and device share a client, which keeps the
// server of the read that made it. Main thread only.
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Networking/Cluster/ClusterInputDevices.h"

class ClusterInputClients
{
public:
    ClusterInputClients() = default;
    ~ClusterInputClients();
    ClusterInputClients(const ClusterInputClients&) = delete;
    ClusterInputClients& operator=(const ClusterInputClients&) = delete;

    // An empty server gives the neutral value and makes nothing. An index outside 0 to 31
    // gives the neutral value too (after the client is made).
    float GetAxis(const core::string& key, const core::string& deviceName, const core::string& server, int32_t index);
    bool GetButton(const core::string& key, const core::string& deviceName, const core::string& server, int32_t index);
    Vector3f GetTrackerPosition(const core::string& key, const core::string& deviceName, const core::string& server, int32_t index);
    Quaternionf GetTrackerRotation(const core::string& key, const core::string& deviceName, const core::string& server, int32_t index);
    /// A client exists under the key and its server is connected; makes nothing.
    bool IsConnected(const core::string& key) const;
    /// Every client's mainloop, in key order: the only place their values change.
    void PollAll();
    size_t GetClientCount() const { return m_Clients.size(); }
    bool HasClient(const core::string& key) const { return m_Clients.find(key) != m_Clients.end(); }

private:
    template<class Client>
    Client* Obtain(const core::string& key, const core::string& deviceName, const core::string& server, ClusterDeviceKind kind,
        Client* (*make)(const core::string&));

    ClusterInputMap<ClusterDeviceRecord> m_Clients;
};

void CreateClusterInputClients();
void DestroyClusterInputClients();
ClusterInputClients* GetClusterInputClients();

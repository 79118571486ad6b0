#pragma once
// The device records by input name: one record per input, made on first use, never removed,
// polled once per frame. Main thread only.
#include "Runtime/Networking/Cluster/ClusterInputDevices.h"

class ClusterInputDeviceRegistry
{
public:
    /// The process-wide registry (label ClusterInput), made on first use.
    static ClusterInputDeviceRegistry& Get();
    /// Frees every record; the next Get starts empty. Process clean-up and tests.
    static void Destroy();

    /// The record made for the input, with its remote for "device@server" and its handler; the
    /// existing record when the name has one of that kind already; null when the name holds a
    /// record of another kind or the device address is too long.
    TrackerClient* CreateTracker(const core::string& inputName, const core::string& deviceName, const core::string& server);
    AnalogClient* CreateAnalog(const core::string& inputName, const core::string& deviceName, const core::string& server);
    ButtonClient* CreateButton(const core::string& inputName, const core::string& deviceName, const core::string& server);

    TrackerClient* FindTracker(const core::string& inputName) const;
    AnalogClient* FindAnalog(const core::string& inputName) const;
    ButtonClient* FindButton(const core::string& inputName) const;

    /// Once per frame: nothing when a cluster node is present and not reading devices; else the
    /// cluster input manager's inputs are refreshed and every remote is polled, in name order.
    void Update();

    /// Input names in map order.
    template<class Visitor>
    void ForEachName(Visitor&& visit) const
    {
        for (const auto& entry : m_Records)
            visit(entry.first);
    }

    ClusterInputDeviceRegistry() = default;
    ~ClusterInputDeviceRegistry();
    ClusterInputDeviceRegistry(const ClusterInputDeviceRegistry&) = delete;
    ClusterInputDeviceRegistry& operator=(const ClusterInputDeviceRegistry&) = delete;

private:
    template<class Record>
    Record* Create(const core::string& inputName, const core::string& deviceName, const core::string& server, ClusterDeviceKind kind,
        Record* (*make)(const core::string&));
    ClusterDeviceRecord* Find(const core::string& inputName, ClusterDeviceKind kind) const;

    ClusterInputMap<ClusterDeviceRecord> m_Records;
};

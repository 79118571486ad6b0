#pragma once
// The one store of device records cluster input reads: one record per name, made on first use,
// never removed, polled once per frame. The cluster input manager names its records by kind and
// device ("axisWand", "trackerHead"...), so inputs of one kind and device share a record, which
// keeps the server of the read that made it. Main thread only.
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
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

    // The reads cluster input makes, creating the record of that kind under the name on first
    // use. An empty server gives the neutral value and makes nothing; so does a name that holds
    // a record of another kind. An index outside 0 to 31 gives the neutral value too (after the
    // record is made).
    float GetAxis(const core::string& name, const core::string& deviceName, const core::string& server, int32_t index);
    bool GetButton(const core::string& name, const core::string& deviceName, const core::string& server, int32_t index);
    Vector3f GetTrackerPosition(const core::string& name, const core::string& deviceName, const core::string& server, int32_t index);
    Quaternionf GetTrackerRotation(const core::string& name, const core::string& deviceName, const core::string& server, int32_t index);
    /// A record exists under the name and its server is connected; makes nothing.
    bool IsConnected(const core::string& name) const;
    size_t GetRecordCount() const { return m_Records.size(); }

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

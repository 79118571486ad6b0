/*
 * Renders two XR events as JSON: a full description of the device and a short status report. The
 * first copies the platform's facts when it is constructed and later writes those that pass their
 * conditions, after the base class's "ts". The second collects members in a JSON document of its
 * own as its Add methods are called, and copies them out before "ts" on each serialization.
 */
#include "Runtime/Cloud/Events/XRDeviceEvents.h"

#include <cmath>

#include "Runtime/Cloud/Events/CloudEventWriter.h"
#include "Runtime/Cloud/Platform/ConnectPlatformInfo.h"

namespace
{
// A null name is for elements of an array, which have none; WritePoints relies on this.
void WritePoint(CloudEventWriter& writer, Vector3f point, const char* name)
{
    writer.BeginObject(name);
    writer.Write("x", point.x);
    writer.Write("y", point.y);
    writer.Write("z", point.z);
    writer.EndObject();
}

void WritePoints(CloudEventWriter& writer, const dynamic_array<Vector3f>& points, const char* name)
{
    writer.BeginArray(name);
    for (const Vector3f& point : points)
        WritePoint(writer, point, nullptr);
    writer.EndArray();
}

// A NaN component counts as a difference from the zero vector, as `!=` gives.
bool IsZero(Vector3f v)
{
    return !(v.x != 0.0f || v.y != 0.0f || v.z != 0.0f);
}
}

// The values are read once, here. Later platform changes do not reach this event.
XRDeviceInfoEvent::XRDeviceInfoEvent()
    : CloudServiceEvent("xrDeviceInfo", kCloudEventArchiveBatch)
{
    m_RefreshRate = ConnectPlatformInfo::GetXRRefreshRate();
    m_FieldOfView = ConnectPlatformInfo::GetXRFieldOfView();
    m_PlayAreaDimensions = ConnectPlatformInfo::GetXRPlayAreaDimensions();
    m_TrackedAreaDimensions = ConnectPlatformInfo::GetXRTrackedAreaDimensions();
    m_RenderScale = ConnectPlatformInfo::GetXRRenderScale();
    m_AspectRatio = ConnectPlatformInfo::GetXRAspectRatio();
    m_DeviceName = ConnectPlatformInfo::GetXRDeviceName();
    m_DeviceModel = ConnectPlatformInfo::GetXRDeviceModel();
    ConnectPlatformInfo::GetXRPlayAreaGeometry(m_PlayAreaGeometry);
    ConnectPlatformInfo::GetXRTrackedAreaGeometry(m_TrackedAreaGeometry);
}

void XRDeviceInfoEvent::ToJson(CloudEventWriter& writer)
{
    CloudServiceEvent::ToJson(writer);
    if (!m_DeviceName.empty())
        writer.Write("xr_device_name", m_DeviceName);
    if (!m_DeviceModel.empty())
        writer.Write("xr_device_model", m_DeviceModel);
    if (m_RefreshRate != 0.0f)
        writer.Write("vr_refresh_rate", m_RefreshRate);
    if (!IsZero(m_PlayAreaDimensions))
        WritePoint(writer, m_PlayAreaDimensions, "vr_play_area_dimension");
    if (!IsZero(m_TrackedAreaDimensions))
        WritePoint(writer, m_TrackedAreaDimensions, "vr_tracked_area_dimension");
    if (!m_PlayAreaGeometry.empty())
        WritePoints(writer, m_PlayAreaGeometry, "vr_play_area_geometry");
    if (!m_TrackedAreaGeometry.empty())
        WritePoints(writer, m_TrackedAreaGeometry, "vr_tracked_area_geometry");
    if (m_RenderScale != 0.0f)
        writer.Write("vr_render_scale", m_RenderScale);
    // Zero is a value here and only negatives are left out, such as the -1 of a missing device.
    // NaN fails the comparison too.
    if (m_AspectRatio >= 0.0f)
        writer.Write("vr_aspectratio", m_AspectRatio);
    if (m_FieldOfView != 0.0f)
        writer.Write("vr_field_of_view", m_FieldOfView);
}

DeviceStatusEvent::DeviceStatusEvent()
    : CloudServiceEvent("deviceStatus", 0)
    , m_Status(0)
{
}

// This event spells the member vr_aspect_ratio, XRDeviceInfoEvent vr_aspectratio; readers depend
// on both.
void DeviceStatusEvent::AddAspectRatio(float aspectRatio)
{
    m_Status.Transfer(aspectRatio, "vr_aspect_ratio");
}

void DeviceStatusEvent::AddUserPresence(int32_t presence)
{
    m_Status.Transfer(presence, "vr_user_presence");
}

void DeviceStatusEvent::AddActiveControllers(const dynamic_array<core::string>& names)
{
    JsonValue* root = m_Status.GetCurrentNode();
    JsonValue array(rapidjson::kArrayType);
    for (const core::string& name : names)
    {
        JsonValue element(rapidjson::kObjectType);
        // JsonSetString writes to the current node, so that has to be the new element, which turns
        // from an object into a string.
        m_Status.SetCurrentNode(&element);
        JsonSetString(m_Status, name.c_str());
        // The parent is an array, so the name "data" does not appear in the text: two names give
        // ["left","right"].
        JsonAddMember(m_Status, array, "data", element);
        JsonValueFree(element);
    }
    // Without this the current node would still point at an element that no longer exists, and
    // later Add calls and ToJson would use it.
    m_Status.SetCurrentNode(root);
    JsonAddMember(m_Status, *root, "vr_active_controllers", array);
    JsonValueFree(array);
}

void DeviceStatusEvent::ToJson(CloudEventWriter& writer)
{
    // The status members come first, in the order they were added, and "ts" after them.
    for (const auto& member : m_Status.GetCurrentNode()->GetObject())
        writer.Write(member.name.GetString(), member.value);
    CloudServiceEvent::ToJson(writer);
}

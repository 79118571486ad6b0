#include "Runtime/Cloud/Events/XRDeviceEvents.h"

#include <cmath>

#include "Runtime/Cloud/Platform/ConnectPlatformInfo.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"

namespace
{
void WritePoint(JsonWriteTransfer& transfer, Vector3f point, JsonValue& parent, const char* name)
{
    JsonValue* previous = transfer.GetCurrentNode();
    JsonValue object(rapidjson::kObjectType);
    transfer.SetCurrentNode(&object);
    transfer.Transfer(point.x, "x");
    transfer.Transfer(point.y, "y");
    transfer.Transfer(point.z, "z");
    transfer.SetCurrentNode(previous);
    JsonAddMember(transfer, parent, name, object);
    JsonValueFree(object);
}

void WritePoints(JsonWriteTransfer& transfer, const dynamic_array<Vector3f>& points, const char* name)
{
    JsonValue* parent = transfer.GetCurrentNode();
    JsonValue array(rapidjson::kArrayType);
    for (const Vector3f& point : points)
        WritePoint(transfer, point, array, "data");
    JsonAddMember(transfer, *parent, name, array);
    JsonValueFree(array);
}

// A NaN component counts as a difference from the zero vector, as `!=` gives.
bool IsZero(Vector3f v)
{
    return !(v.x != 0.0f || v.y != 0.0f || v.z != 0.0f);
}
}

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

void XRDeviceInfoEvent::ToJson(JsonWriteTransfer& transfer)
{
    CloudServiceEvent::ToJson(transfer);
    JsonValue& node = *transfer.GetCurrentNode();
    if (!m_DeviceName.empty())
        transfer.Transfer(m_DeviceName, "xr_device_name");
    if (!m_DeviceModel.empty())
        transfer.Transfer(m_DeviceModel, "xr_device_model");
    if (m_RefreshRate != 0.0f)
        transfer.Transfer(m_RefreshRate, "vr_refresh_rate");
    if (!IsZero(m_PlayAreaDimensions))
        WritePoint(transfer, m_PlayAreaDimensions, node, "vr_play_area_dimension");
    if (!IsZero(m_TrackedAreaDimensions))
        WritePoint(transfer, m_TrackedAreaDimensions, node, "vr_tracked_area_dimension");
    if (!m_PlayAreaGeometry.empty())
        WritePoints(transfer, m_PlayAreaGeometry, "vr_play_area_geometry");
    if (!m_TrackedAreaGeometry.empty())
        WritePoints(transfer, m_TrackedAreaGeometry, "vr_tracked_area_geometry");
    if (m_RenderScale != 0.0f)
        transfer.Transfer(m_RenderScale, "vr_render_scale");
    if (m_AspectRatio >= 0.0f)
        transfer.Transfer(m_AspectRatio, "vr_aspectratio");
    if (m_FieldOfView != 0.0f)
        transfer.Transfer(m_FieldOfView, "vr_field_of_view");
}

DeviceStatusEvent::DeviceStatusEvent()
    : CloudServiceEvent("deviceStatus", 0)
    , m_Status(0)
{
}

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
        m_Status.SetCurrentNode(&element);
        JsonSetString(m_Status, name.c_str());
        JsonAddMember(m_Status, array, "data", element);
        JsonValueFree(element);
    }
    m_Status.SetCurrentNode(root);
    JsonAddMember(m_Status, *root, "vr_active_controllers", array);
    JsonValueFree(array);
}

void DeviceStatusEvent::ToJson(JsonWriteTransfer& transfer)
{
    JsonValue& node = *transfer.GetCurrentNode();
    node.CopyFrom(*m_Status.GetCurrentNode(), transfer.GetAllocator());
    CloudServiceEvent::ToJson(transfer);
}

#pragma once
// The XR device's events: "xrDeviceInfo", the active device and its play space, sent beside a
// deviceInfo when the build enables VR devices, and "deviceStatus", one changed XR value. The two
// spell the aspect ratio differently ("vr_aspectratio" and "vr_aspect_ratio"); receivers of the
// events rely on both spellings, so they stay. A deviceStatus writes its status members first and
// "ts" last:
//
//     {"vr_aspect_ratio":1.5,"ts":1700000000000}
#include <cstdint>

#include "Runtime/Cloud/Events/CloudServiceEvent.h"
#include "Runtime/Json/Transfer/JsonWriteTransfer.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

class XRDeviceInfoEvent final : public CloudServiceEvent
{
public:
    /// Every field from the platform's XR queries.
    XRDeviceInfoEvent();

    void ToJson(CloudEventWriter& writer) override;

    core::string m_DeviceName;
    core::string m_DeviceModel;
    float m_RefreshRate = 0.0f;
    float m_FieldOfView = 0.0f;
    Vector3f m_PlayAreaDimensions;
    Vector3f m_TrackedAreaDimensions;
    dynamic_array<Vector3f> m_PlayAreaGeometry;
    dynamic_array<Vector3f> m_TrackedAreaGeometry;
    float m_RenderScale = 0.0f;
    float m_AspectRatio = 0.0f;
};

class DeviceStatusEvent final : public CloudServiceEvent
{
public:
    DeviceStatusEvent();

    void AddAspectRatio(float aspectRatio);
    void AddUserPresence(int32_t presence);
    void AddActiveControllers(const dynamic_array<core::string>& names);

    void ToJson(CloudEventWriter& writer) override;

private:
    JsonWriteTransfer m_Status;
};

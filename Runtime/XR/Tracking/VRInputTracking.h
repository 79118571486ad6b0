#pragma once
// What a device tracks, for one loaded device: the 20 node slots the device fills every frame, the
// nodes already announced to scripts (so that nodes added, removed, tracked and lost raise their
// events), the local poses camera Transforms had before head tracking moved them, the controllers
// that feed the input manager as joysticks, and the output channels of tracked devices.
//
// The VRDevice creates it when the device's block asks for input tracking and destroys it at
// shutdown. Everything the device writes is untrusted: names are read within their 64 bytes and
// node types are only compared. Main thread.
#include <cstdint>
#include <map>

#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Core/Services/QueltVRTrackedObjectInfo.h"
#include "Runtime/XR/Devices/VRControllerState.h"
#include "Runtime/XR/Tracking/VROutputChannels.h"

struct VRDeviceCallbacks;

class VRInputTracking
{
public:
    static constexpr int32_t kNodeSlotCount = 20;
    static constexpr int32_t kControllerCount = 12;
    /// Node types above this have no pose for scripts and cameras.
    static constexpr int32_t kLastPosedNodeType = kQueltVRNodeRightHand;

    using ControllerNamesCallbacks = CallbackArray<const dynamic_array<core::string>&>;

    /// Keeps `callbacks` (the device's block, which outlives this object), makes the free slots,
    /// tells the device tracking was reset, and listens for domain reloads and scene activations.
    explicit VRInputTracking(VRDeviceCallbacks* callbacks);
    ~VRInputTracking();
    VRInputTracking(const VRInputTracking&) = delete;
    VRInputTracking& operator=(const VRInputTracking&) = delete;

    /// The frame's nodes from the device, then the events their changes raise.
    void UpdateNodes();
    /// The frame's controllers into the input manager (VRInputTrackingControllers.cpp).
    void UpdateControllers();
    /// The frame's output samples.
    void UpdateOutputs() { m_OutputChannels.Update(); }

    /// Puts the saved camera poses back and forgets them, frees every slot and tells the device.
    /// Announced nodes stay announced.
    void RestoreAndReset();
    /// Saves a camera Transform's local pose (the first time only) and tells the device.
    void RegisterTransform(int32_t instanceID);
    /// Puts a saved pose back and forgets it.
    void UnregisterTransform(int32_t instanceID);
    /// Whether a pose is saved for the Transform.
    bool HasSavedPose(int32_t instanceID) const { return m_SavedPoses.count(instanceID) != 0; }

    /// Every reported node (all slots, also after a free one), ordered by node type.
    void GetNodeStates(dynamic_array<QueltVRTrackedObjectInfo>& out) const;
    /// The distance between the eyes along each eye's own x axis.
    float GetEyeSeparation() const;
    /// The node's position, moved by the Transform's saved pose when one is given; (0, 0, 0) for
    /// a node type without a pose or not reported.
    Vector3f GetNodeLocalPosition(int32_t nodeType, int32_t transformID) const;
    /// The node's rotation after the Transform's saved rotation; identity as above.
    Quaternionf GetNodeLocalRotation(int32_t nodeType, int32_t transformID) const;
    /// The view matrix of `eye` (0 left, 1 right, 2 centre) for a camera Transform: the eye's pose
    /// relative to the centre eye, placed by the Transform's world pose (view space looks down -z).
    Matrix4x4f GetEyeViewMatrix(int32_t eye, int32_t transformID) const;

    const QueltVRTrackedObjectInfo& GetLeftEye() const { return m_Nodes[0]; }
    const QueltVRTrackedObjectInfo& GetRightEye() const { return m_Nodes[1]; }
    const dynamic_array<QueltVRTrackedObjectInfo>& GetNodes() const { return m_Nodes; }
    bool GetPositionalTrackingDisabled() const { return m_PositionalTrackingDisabled; }
    void SetPositionalTrackingDisabled(bool disabled) { m_PositionalTrackingDisabled = disabled; }
    /// Called with the controller names whenever they change.
    ControllerNamesCallbacks& GetTrackingCallbacks() { return m_ControllerNamesChangedCallbacks; }
    const dynamic_array<core::string>& GetControllerNames() const { return m_ControllerNames; }
    VROutputChannels& GetOutputChannels() { return m_OutputChannels; }

private:
    struct SavedPose
    {
        Vector3f position;
        Quaternionf rotation;
    };
    using KnownNodeMap = std::map<uint64_t, QueltVRTrackedObjectInfo, std::less<uint64_t>,
        stl_allocator<std::pair<const uint64_t, QueltVRTrackedObjectInfo>, kMemVR>>;
    using SavedPoseMap = std::map<int32_t, SavedPose, std::less<int32_t>, stl_allocator<std::pair<const int32_t, SavedPose>, kMemVR>>;
    using ConnectedMap = std::map<core::string, bool, std::less<core::string>, stl_allocator<std::pair<const core::string, bool>, kMemVR>>;

    void AnnounceChanges();
    void ResetSlots();
    /// The first reported node of the type, or null.
    const QueltVRTrackedObjectInfo* FindNode(int32_t nodeType) const;
    /// The saved pose of a Transform that still resolves, or null.
    const SavedPose* FindSavedPose(int32_t transformID) const;

    KnownNodeMap m_KnownNodes;
    dynamic_array<core::string> m_ControllerNames;
    ControllerNamesCallbacks m_ControllerNamesChangedCallbacks;
    VRDeviceCallbacks* m_Callbacks;
    SavedPoseMap m_SavedPoses;
    dynamic_array<QueltVRTrackedObjectInfo> m_Nodes;
    bool m_PositionalTrackingDisabled = false;
    ConnectedMap m_ConnectedControllers;
    uint8_t m_LastAnyJoystickButtons[VRControllerState::kButtonCount];
    VROutputChannels m_OutputChannels;
};

/*
 * Keeps the poses of tracked nodes as the device reports them, tells scripts what changed, and
 * combines those poses with Transforms. Each UpdateNodes frees the slots, lets the device fill
 * them and compares the result with the nodes announced so far. Registering a Transform saves its
 * local pose; the node queries use that pose as their base, and unregistering or resetting puts it
 * back. The device block and its functions are optional and are tested before each call.
 */
#include "Runtime/XR/Tracking/VRInputTracking.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/XR/Devices/VRDeviceCallbacks.h"
#include "Runtime/XR/Tracking/VRTrackingEvents.h"

namespace
{
// While events are off, AnnounceChanges returns before it records anything. The first update after
// a scene activates therefore announces each reported node as added, even one the device has
// listed for a while.
void VRTrackingSceneActivated(int64_t, ApplyLoadedStateQueue&, int32_t)
{
    SetVRTrackingEventsEnabled(true);
}

// The Transform of an instance ID, loaded on demand; null for 0, a destroyed object or another class.
Transform* VRResolveTransform(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = ResolveInstanceID(instanceID);
    // The class is checked before the static_cast, because an instance ID can belong to any kind
    // of object.
    if (object == nullptr || !object->IsDerivedFrom(*Transform::GetClassTypeRecord()))
        return nullptr;
    return static_cast<Transform*>(object);
}

// The w of 1 makes the rotation the identity; four zeros would not be a rotation at all.
QueltVRTrackedObjectInfo VRFreeSlot()
{
    QueltVRTrackedObjectInfo slot;
    std::memset(&slot, 0, sizeof(slot));
    slot.nodeType = kQueltVRNodeFreeSlot;
    slot.rotation[3] = 1.0f;
    return slot;
}

Vector3f VRNodePosition(const QueltVRTrackedObjectInfo& node)
{
    return Vector3f(node.position[0], node.position[1], node.position[2]);
}

Quaternionf VRNodeRotation(const QueltVRTrackedObjectInfo& node)
{
    return Quaternionf(node.rotation[0], node.rotation[1], node.rotation[2], node.rotation[3]);
}
} // namespace

VRInputTracking::VRInputTracking(VRDeviceCallbacks* callbacks)
    : m_ControllerNames(kMemDynamicArray), m_Callbacks(callbacks), m_Nodes(kMemDynamicArray), m_OutputChannels(callbacks)
{
    std::memset(m_LastAnyJoystickButtons, VRControllerState::kNoButtonValue, sizeof(m_LastAnyJoystickButtons));
    // No pose is saved yet, so this only creates the free slots and tells the device that tracking
    // starts over.
    RestoreAndReset();
    CallbackRegistry& registry = GetCallbackRegistry();
    registry.sceneActivated.Register(&VRTrackingSceneActivated);
}

VRInputTracking::~VRInputTracking()
{
    CallbackRegistry& registry = GetCallbackRegistry();
    registry.sceneActivated.Unregister(&VRTrackingSceneActivated);
}

void VRInputTracking::ResetSlots()
{
    // Emptied first so that the resize fills every slot, not just those it adds.
    m_Nodes.clear();
    m_Nodes.resize_initialized(kNodeSlotCount, VRFreeSlot());
}

void VRInputTracking::UpdateNodes()
{
    if (m_Callbacks == nullptr || m_Callbacks->copyTrackedNodes == nullptr)
        return;
    const QueltVRTrackedObjectInfo freeSlot = VRFreeSlot();
    // Without this, a node the device stops reporting would stay in its slot from the frame
    // before. Only the type is reset; the other fields of a free slot may hold old values and must
    // not be read.
    for (QueltVRTrackedObjectInfo& slot : m_Nodes)
        slot.nodeType = freeSlot.nodeType;
    m_Callbacks->copyTrackedNodes(m_Nodes.data(), kNodeSlotCount);
    AnnounceChanges();
}

void VRInputTracking::AnnounceChanges()
{
    if (!GetVRTrackingEventsEnabled())
        return;
    // One entry per slot is enough, since a slot adds at most one ID.
    uint64_t reported[kNodeSlotCount];
    int32_t reportedCount = 0;
    for (const QueltVRTrackedObjectInfo& node : m_Nodes)
    {
        // Nodes after the first free slot are listed for scripts but never announced.
        if (node.nodeType == kQueltVRNodeFreeSlot)
            break;
        // Nodes of one device share its ID (a display's eyes and head): each ID counts once, or
        // the count below would cover a device that went away.
        if (std::find(reported, reported + reportedCount, node.uniqueID) == reported + reportedCount)
            reported[reportedCount++] = node.uniqueID;
        const auto known = m_KnownNodes.find(node.uniqueID);
        if (known != m_KnownNodes.end())
        {
            if (known->second.tracked != node.tracked)
            {
                // Stored before the event goes out, so a handler that triggers another update does
                // not get the same change twice.
                known->second.tracked = node.tracked;
                InvokeTrackingEvent(node.tracked ? kVRTrackingAcquired : kVRTrackingLost, node.nodeType, node.uniqueID, node.tracked);
            }
            continue;
        }
        // The copy goes in first: a handler that reads the nodes sees it announced.
        m_KnownNodes.emplace(node.uniqueID, node);
        InvokeTrackingEvent(kVRTrackingNodeAdded, node.nodeType, node.uniqueID, node.tracked);
        if (node.tracked)
            InvokeTrackingEvent(kVRTrackingAcquired, node.nodeType, node.uniqueID, true);
    }
    // Each reported ID is among the known ones by now, so equal counts mean that nothing went
    // away. With 11 and 12 known and only 11 reported, 1 is less than 2 and the search below finds
    // 12.
    if (static_cast<size_t>(reportedCount) >= m_KnownNodes.size())
        return;
    // The IDs are collected first: a handler may reach back into the tracking object.
    dynamic_array<QueltVRTrackedObjectInfo> gone(kMemTempAlloc);
    for (const auto& known : m_KnownNodes)
    {
        if (std::find(reported, reported + reportedCount, known.first) == reported + reportedCount)
            gone.push_back(known.second);
    }
    for (const QueltVRTrackedObjectInfo& node : gone)
    {
        // Erased before its events, so a handler no longer finds the node among the known ones.
        // The event data comes from the copy made when the node was added, with the tracked flag
        // kept current.
        m_KnownNodes.erase(node.uniqueID);
        if (node.tracked)
            InvokeTrackingEvent(kVRTrackingLost, node.nodeType, node.uniqueID, true);
        InvokeTrackingEvent(kVRTrackingNodeRemoved, node.nodeType, node.uniqueID, node.tracked);
    }
}

void VRInputTracking::RestoreAndReset()
{
    // Transforms destroyed since they were registered resolve to null and are skipped; their saved
    // poses are dropped with the rest.
    for (const auto& saved : m_SavedPoses)
    {
        if (Transform* transform = VRResolveTransform(saved.first))
        {
            transform->SetLocalPosition(saved.second.position);
            transform->SetLocalRotation(saved.second.rotation);
        }
    }
    m_SavedPoses.clear();
    ResetSlots();
    if (m_Callbacks != nullptr && m_Callbacks->trackingReset != nullptr)
        m_Callbacks->trackingReset();
}

void VRInputTracking::RegisterTransform(int32_t instanceID)
{
    // The first pose wins. Saving again would replace the original with wherever the Transform has
    // moved since, and that is what would later be restored.
    if (m_SavedPoses.count(instanceID) != 0)
        return;
    Transform* transform = VRResolveTransform(instanceID);
    if (transform == nullptr)
        return;
    const SavedPose pose{transform->GetLocalPosition(), transform->GetLocalRotation()};
    m_SavedPoses.emplace(instanceID, pose);
    if (m_Callbacks != nullptr && m_Callbacks->cameraTransformRegistered != nullptr)
    {
        const float position[3] = {pose.position.x, pose.position.y, pose.position.z};
        const float rotation[4] = {pose.rotation.x, pose.rotation.y, pose.rotation.z, pose.rotation.w};
        m_Callbacks->cameraTransformRegistered(instanceID, position, rotation);
    }
}

void VRInputTracking::UnregisterTransform(int32_t instanceID)
{
    Transform* transform = VRResolveTransform(instanceID);
    if (transform == nullptr)
        return;
    const auto saved = m_SavedPoses.find(instanceID);
    if (saved == m_SavedPoses.end())
        return;
    transform->SetLocalPosition(saved->second.position);
    transform->SetLocalRotation(saved->second.rotation);
    // Erased last, as the iterator supplies the pose above. Registering the Transform again then
    // saves its pose at that time and notifies the device once more.
    m_SavedPoses.erase(saved);
}

void VRInputTracking::GetNodeStates(dynamic_array<QueltVRTrackedObjectInfo>& out) const
{
    out.clear();
    for (const QueltVRTrackedObjectInfo& node : m_Nodes)
    {
        if (node.nodeType != kQueltVRNodeFreeSlot)
            out.push_back(node);
    }
    // The stable sort keeps nodes of the same type, such as several controllers, in slot order.
    std::stable_sort(out.begin(), out.end(),
        [](const QueltVRTrackedObjectInfo& a, const QueltVRTrackedObjectInfo& b) { return a.nodeType < b.nodeType; });
}

// Measuring each eye along its own x axis takes the rotation of the eyes out of the result. With
// unrotated eyes at x -0.032 and 0.032 it is 0.064.
float VRInputTracking::GetEyeSeparation() const
{
    // Each eye's position in its own frame: the x of the conjugate rotation applied to it.
    const auto eyeX = [](const QueltVRTrackedObjectInfo& eye) {
        const float x = eye.rotation[0], y = eye.rotation[1], z = eye.rotation[2], w = eye.rotation[3];
        return (1.0f - 2.0f * (y * y + z * z)) * eye.position[0] + 2.0f * (x * y + w * z) * eye.position[1]
            + 2.0f * (x * z - w * y) * eye.position[2];
    };
    return std::fabs(eyeX(GetRightEye()) - eyeX(GetLeftEye()));
}

// The first slot of the type wins. The pointer leads into m_Nodes, so the next update can change
// what it shows.
const QueltVRTrackedObjectInfo* VRInputTracking::FindNode(int32_t nodeType) const
{
    for (const QueltVRTrackedObjectInfo& node : m_Nodes)
    {
        if (node.nodeType == nodeType)
            return &node;
    }
    return nullptr;
}

const VRInputTracking::SavedPose* VRInputTracking::FindSavedPose(int32_t transformID) const
{
    // A saved pose whose Transform no longer exists counts as none, even while its entry is still
    // in the map.
    if (VRResolveTransform(transformID) == nullptr)
        return nullptr;
    const auto saved = m_SavedPoses.find(transformID);
    return saved != m_SavedPoses.end() ? &saved->second : nullptr;
}

Vector3f VRInputTracking::GetNodeLocalPosition(int32_t nodeType, int32_t transformID) const
{
    if (nodeType < 0 || nodeType > kLastPosedNodeType)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const QueltVRTrackedObjectInfo* node = FindNode(nodeType);
    if (node == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f position = VRNodePosition(*node);
    // A Transform without a saved pose has the identity pose.
    if (const SavedPose* saved = FindSavedPose(transformID))
        return RotateVectorByQuat(saved->rotation, position) + saved->position;
    return position;
}

Quaternionf VRInputTracking::GetNodeLocalRotation(int32_t nodeType, int32_t transformID) const
{
    if (nodeType < 0 || nodeType > kLastPosedNodeType)
        return Quaternionf::kIdentity;
    const QueltVRTrackedObjectInfo* node = FindNode(nodeType);
    if (node == nullptr)
        return Quaternionf::kIdentity;
    const Quaternionf rotation = VRNodeRotation(*node);
    // The saved rotation stands on the left, so the node's own rotation applies first, matching
    // the order used for the position.
    if (const SavedPose* saved = FindSavedPose(transformID))
        return saved->rotation * rotation;
    return rotation;
}

Matrix4x4f VRInputTracking::GetEyeViewMatrix(int32_t eye, int32_t transformID) const
{
    Vector3f position(0.0f, 0.0f, 0.0f);
    Quaternionf rotation = Quaternionf::kIdentity;
    const QueltVRTrackedObjectInfo* eyeNode = FindNode(eye);
    const QueltVRTrackedObjectInfo* centre = FindNode(kQueltVRNodeCenterEye);
    // If either node is missing or the type is not an eye, the offset stays zero and the view is
    // that of the Transform itself.
    if (eye >= kQueltVRNodeLeftEye && eye <= kQueltVRNodeCenterEye && eyeNode != nullptr && centre != nullptr)
    {
        // Expresses the eye in the frame of the centre eye, which cancels the head's own pose. A
        // centre at (0, 1.6, 0) and an eye at (0.03, 1.6, 0), both unrotated, give the offset
        // (0.03, 0, 0).
        const Quaternionf toCentre = Inverse(NormalizeSafe(VRNodeRotation(*centre)));
        position = RotateVectorByQuat(toCentre, VRNodePosition(*eyeNode) - VRNodePosition(*centre));
        rotation = NormalizeSafe(toCentre * VRNodeRotation(*eyeNode));
    }
    // The Transform stands for the centre eye, so the offset is carried into world space through
    // it. Without a Transform the view stays relative to the centre eye.
    if (const Transform* transform = VRResolveTransform(transformID))
    {
        position = transform->TransformPoint(position);
        rotation = transform->GetRotation() * rotation;
    }
    Matrix4x4f view;
    view.SetTRInverse(position, rotation);
    // Negating the third row makes the view look down negative z: a point 5 units in front gets a
    // z of -5.
    for (int column = 0; column < 4; ++column)
        view.Get(2, column) = -view.Get(2, column);
    return view;
}

// The OpenVR device's tracking update: the runtime's poses of up to 16 devices become tracked-node
// records in the engine's left-handed space. The runtime's matrices are untrusted: a pose whose
// rotation is not one (a determinant off by more than 0.005, or values that are not numbers)
// gives no node that frame.
#include <cmath>
#include <cstring>

#include <xxhash.h>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/XR/Devices/VRDeviceCallbacks.h"
#include "Runtime/XR/OpenVR/OpenVRDeviceState.h"

namespace
{
// The seed is part of the identity of each hashed name: another value would give the same device a
// different ID.
constexpr uint32_t kOpenVRNameSeed = 0x8F37154Bu;
constexpr int32_t kOpenVRAllPoseData = 15; // position, rotation, velocity, angular velocity
// The two low bits of 15, for nodes whose velocity fields stay zero.
constexpr int32_t kOpenVRPositionAndRotation = 3;
constexpr size_t kTrackedNameBufferSize = 128;

// The runtime is right-handed, the engine left-handed: S·M·S with S = diag(1, 1, -1, 1).
Matrix4x4f ConvertOpenVRPose(const VRRuntimeMatrix34& pose)
{
    // The runtime's matrix has three rows, so the identity supplies the fourth, 0 0 0 1.
    Matrix4x4f out;
    out.SetIdentity();
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            out(row, column) = pose.m[row][column];
    // S on the right negates column 2 and S on the left negates row 2. Element (2, 2) is hit by
    // both and keeps its sign, so it is missing here. A translation of (1, 2, -3) comes out as (1,
    // 2, 3), and the determinant is unchanged because S enters twice.
    out(0, 2) = -out(0, 2);
    out(1, 2) = -out(1, 2);
    out(2, 0) = -out(2, 0);
    out(2, 1) = -out(2, 1);
    out(2, 3) = -out(2, 3);
    return out;
}

bool IsFiniteOpenVRMatrix(const Matrix4x4f& m)
{
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m.GetPtr()[i]))
            return false;
    return true;
}

bool IsOpenVRRotation(const Matrix4x4f& m)
{
    // A mirrored matrix has determinant -1 and fails. A uniform scale of 1.001 gives about 1.003
    // and passes, while 1.01 gives about 1.030 and fails. The finite test also covers the
    // translation, which is no part of a rotation's determinant.
    return IsFiniteOpenVRMatrix(m) && std::fabs(m.GetDeterminant() - 1.0f) <= 0.005f;
}

// Replaces bad components one by one, so a velocity that is not a number costs that component and
// not the whole node.
void SetOpenVRVector(float out[3], float x, float y, float z)
{
    out[0] = std::isfinite(x) ? x : 0.0f;
    out[1] = std::isfinite(y) ? y : 0.0f;
    out[2] = std::isfinite(z) ? z : 0.0f;
}

void ConvertOpenVRVelocity(const float in[3], float out[3])
{
    SetOpenVRVector(out, in[0], in[1], -in[2]);
}

// A spin axis mirrors the opposite way from a direction: flipping z reverses turns about x and y
// and keeps those about z. So (1, 2, 3) becomes (-1, -2, 3) here, where a linear velocity would
// become (1, 2, -3). The signs must agree with the rotation that ConvertOpenVRPose yields.
void ConvertOpenVRAngularVelocity(const float in[3], float out[3])
{
    SetOpenVRVector(out, -in[0], -in[1], in[2]);
}

void SetOpenVRNodePose(QueltVRTrackedObjectInfo& node, const Matrix4x4f& m)
{
    const Vector3f position = m.GetPosition();
    node.position[0] = position.x;
    node.position[1] = position.y;
    node.position[2] = position.z;
    const Quaternionf rotation = MatrixToQuaternion(m);
    node.rotation[0] = rotation.x;
    node.rotation[1] = rotation.y;
    node.rotation[2] = rotation.z;
    node.rotation[3] = rotation.w;
}

// Clears the field first, so a shorter name is followed by zeros up to the end.
void SetOpenVRNodeName(QueltVRTrackedObjectInfo& node, const char* name)
{
    // At most the field's 64 bytes: a name that fills it has no terminator.
    std::memset(node.name, 0, sizeof(node.name));
    std::memcpy(node.name, name, strnlen(name, sizeof(node.name)));
}

// Controllers and trackers: the angular-velocity field holds the vector part of the rotation that
// the converted angular velocity makes as Euler angles.
void SetOpenVRHandVelocities(QueltVRTrackedObjectInfo& node, const VRRuntimeTrackedPose& pose)
{
    ConvertOpenVRVelocity(pose.velocity, node.velocity);
    float angular[3];
    ConvertOpenVRAngularVelocity(pose.angularVelocity, angular);
    const Quaternionf spin = EulerToQuaternion(Vector3f(angular[0], angular[1], angular[2]), kOrderZXY);
    node.angularVelocity[0] = spin.x;
    node.angularVelocity[1] = spin.y;
    node.angularVelocity[2] = spin.z;
}

// The tracked nodes one pass is filling: 20 slots, written in device order into free ones.
class OpenVRNodeWriter
{
public:
    explicit OpenVRNodeWriter(QueltVRTrackedObjectInfo* nodes) : m_Nodes(nodes)
    {
        // Marks the slots free without clearing them; Next() zeroes a slot when it is handed out.
        // Slots the pass does not reach therefore stay marked free, and a device that has gone
        // leaves no node behind.
        for (int32_t slot = 0; slot < kOpenVRNodeSlots; ++slot)
            m_Nodes[slot].nodeType = kQueltVRNodeFreeSlot;
    }
    // Hands out the next slot, zeroed and with the identity rotation, or null once all 20 are
    // taken. A caller that returns early thus leaves a node at the origin with no data flagged as
    // available.
    QueltVRTrackedObjectInfo* Next()
    {
        if (m_Count >= kOpenVRNodeSlots)
            return nullptr;
        QueltVRTrackedObjectInfo* node = &m_Nodes[m_Count++];
        std::memset(node, 0, sizeof(*node));
        // An all-zero quaternion is no rotation; w = 1 makes it the identity.
        node->rotation[3] = 1.0f;
        return node;
    }
    int32_t Free() const { return kOpenVRNodeSlots - m_Count; }

private:
    QueltVRTrackedObjectInfo* m_Nodes;
    int32_t m_Count = 0;
};

void WriteOpenVRHead(OpenVRDeviceState& state, const VRRuntimeTrackedPose& pose, OpenVRNodeWriter& writer)
{
    // The head takes four slots or none. This test is what lets the Next() calls below go without
    // null checks.
    if (writer.Free() < 4)
        return;
    Matrix4x4f head;
    head.SetIdentity();
    // A pose marked as not connected puts the head at a standing height of 1.75 on the y axis
    // instead of at the origin. The tracked flag is still taken from the pose.
    if (pose.deviceIsConnected)
        head = ConvertOpenVRPose(pose.deviceToAbsoluteTracking);
    else
        head.SetTranslate(Vector3f(0.0f, 1.75f, 0.0f));
    // Tested before any slot is taken, so a rejected head leaves no half-filled nodes.
    if (!IsFiniteOpenVRMatrix(head))
        return;
    // Braced initialisers run left to right, so the left eye gets the earlier slot.
    QueltVRTrackedObjectInfo* eyes[2] = {writer.Next(), writer.Next()};
    QueltVRTrackedObjectInfo* centre = writer.Next();
    QueltVRTrackedObjectInfo* headNode = writer.Next();
    static const char* const kNames[4] = {"Left Eye", "Right Eye", "Center Eye", "Head"};
    QueltVRTrackedObjectInfo* nodes[4] = {eyes[0], eyes[1], centre, headNode};
    for (int32_t index = 0; index < 4; ++index)
    {
        QueltVRTrackedObjectInfo& node = *nodes[index];
        SetOpenVRNodeName(node, kNames[index]);
        // The index doubles as the node type, so the order of kNames and nodes must stay that of
        // the types 0 to 3.
        node.nodeType = index;
        node.uniqueID = state.deviceID;
        node.tracked = pose.poseIsValid;
        node.availableData = kOpenVRAllPoseData;
        ConvertOpenVRVelocity(pose.velocity, node.velocity);
        ConvertOpenVRAngularVelocity(pose.angularVelocity, node.angularVelocity);
    }
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        const Matrix4x4f eyeToHead = ConvertOpenVRPose(state.api.system->GetEyeToHeadTransform(eye));
        // The eye's offset is in head space, so it is applied first and the head pose second.
        // Swapping the factors would turn the offset wrongly as soon as the head rotates.
        Matrix4x4f eyeMatrix = head * eyeToHead;
        // Without a usable eye offset the eye takes the head's own pose, which is already known to
        // be finite.
        if (!IsFiniteOpenVRMatrix(eyeMatrix))
            eyeMatrix = head;
        SetOpenVRNodePose(*eyes[eye], eyeMatrix);
    }
    SetOpenVRNodePose(*headNode, head);

    // The centre eye lies between the eyes, turned halfway between them.
    Quaternionf left(eyes[0]->rotation[0], eyes[0]->rotation[1], eyes[0]->rotation[2], eyes[0]->rotation[3]);
    Quaternionf right(eyes[1]->rotation[0], eyes[1]->rotation[1], eyes[1]->rotation[2], eyes[1]->rotation[3]);
    // q and -q are the same rotation, but averaging them cancels out: (0, 0, 0, 1) and (0, 0, 0,
    // -1) would give zero. Flipping one on a negative dot product keeps both on the same side; for
    // unit quaternions the mean's length is then at least about 0.707.
    if (left.x * right.x + left.y * right.y + left.z * right.z + left.w * right.w < 0.0f)
        right = Quaternionf(-right.x, -right.y, -right.z, -right.w);
    Quaternionf mean((left.x + right.x) * 0.5f, (left.y + right.y) * 0.5f, (left.z + right.z) * 0.5f, (left.w + right.w) * 0.5f);
    const float length = std::sqrt(mean.x * mean.x + mean.y * mean.y + mean.z * mean.z + mean.w * mean.w);
    // Guards the division; the mean of two unit quaternions is shorter than 1 unless they are
    // equal, so it has to be scaled back.
    if (length > 0.0f)
        mean = Quaternionf(mean.x / length, mean.y / length, mean.z / length, mean.w / length);
    const float values[4] = {mean.x, mean.y, mean.z, mean.w};
    std::memcpy(centre->rotation, values, sizeof(values));
    for (int i = 0; i < 3; ++i)
    {
        centre->position[i] = (eyes[0]->position[i] + eyes[1]->position[i]) * 0.5f;
        centre->velocity[i] = (eyes[0]->velocity[i] + eyes[1]->velocity[i]) * 0.5f;
        centre->angularVelocity[i] = (eyes[0]->angularVelocity[i] + eyes[1]->angularVelocity[i]) * 0.5f;
    }
}

// Adds a node for a device with a hand role; other controllers are ignored. A pose marked invalid
// still gives a named node, untracked and without pose data, whereas one marked valid with a
// broken matrix gives none.
void WriteOpenVRController(OpenVRDeviceState& state, uint32_t device, const VRRuntimeTrackedPose& pose, OpenVRNodeWriter& writer)
{
    const int32_t role = state.api.system->GetControllerRoleForTrackedDeviceIndex(device);
    if (role != kVRRuntimeRoleLeftHand && role != kVRRuntimeRoleRightHand)
        return;
    const bool left = role == kVRRuntimeRoleLeftHand;
    // Recorded before the pose is judged, so MapOpenVRAxes can still find the hand's axes when its
    // pose is rejected. If two devices report the same role, the later index stays.
    state.trackingHands[left ? 0 : 1].deviceIndex = static_cast<int32_t>(device);
    const Matrix4x4f matrix = ConvertOpenVRPose(pose.deviceToAbsoluteTracking);
    if (pose.poseIsValid && !IsOpenVRRotation(matrix))
        return;
    QueltVRTrackedObjectInfo* node = writer.Next();
    if (node == nullptr)
        return;
    SetOpenVRNodeName(*node, left ? "OpenVR Controller - Left" : "OpenVR Controller - Right");
    node->uniqueID = left ? state.leftControllerID : state.rightControllerID;
    node->nodeType = left ? kQueltVRNodeLeftHand : kQueltVRNodeRightHand;
    node->tracked = pose.poseIsValid;
    if (!pose.poseIsValid)
        return;
    SetOpenVRNodePose(*node, matrix);
    SetOpenVRHandVelocities(*node, pose);
    node->availableData = kOpenVRAllPoseData;
}

// Tracking references and trackers are named by model and serial number.
void WriteOpenVRTrackedObject(OpenVRDeviceState& state, uint32_t device, const VRRuntimeTrackedPose& pose, bool tracker,
    OpenVRNodeWriter& writer)
{
    char model[kTrackedNameBufferSize] = {};
    char serial[kTrackedNameBufferSize] = {};
    int32_t error = 0;
    state.api.system->GetStringTrackedDeviceProperty(device, kVRRuntimeModelNumber, model, sizeof(model), &error);
    state.api.system->GetStringTrackedDeviceProperty(device, kVRRuntimeSerialNumber, serial, sizeof(serial), &error);
    // Ends both strings whatever the runtime wrote, since they are read as C strings below.
    model[sizeof(model) - 1] = '\0';
    serial[sizeof(serial) - 1] = '\0';
    core::string name(model);
    name += " S/N ";
    name += serial;
    const Matrix4x4f matrix = ConvertOpenVRPose(pose.deviceToAbsoluteTracking);
    // Three outcomes follow: a good pose fills the node, an invalid one leaves it named but
    // untracked, and one marked valid with a bad rotation returns without taking a slot.
    const bool usable = pose.poseIsValid && IsOpenVRRotation(matrix);
    if (pose.poseIsValid && !usable)
        return;
    QueltVRTrackedObjectInfo* node = writer.Next();
    if (node == nullptr)
        return;
    SetOpenVRNodeName(*node, name.c_str());
    // Hashes the whole name, up to 127 + 5 + 127 = 259 characters, although the node's field holds
    // 64 bytes. Names that differ only past the cut still feed different text to the hash.
    node->uniqueID = OpenVRNameID(name.c_str(), name.size());
    node->nodeType = tracker ? kQueltVRNodeHardwareTracker : kQueltVRNodeTrackingReference;
    node->tracked = pose.poseIsValid;
    if (!usable)
        return;
    SetOpenVRNodePose(*node, matrix);
    if (tracker)
    {
        SetOpenVRHandVelocities(*node, pose);
        node->availableData = kOpenVRAllPoseData;
    }
    else
        node->availableData = kOpenVRPositionAndRotation;
}

// Fills one node array from one set of poses, visiting devices by rising index, which is also the
// index into poses. Devices of other classes get no node.
void WriteOpenVRPass(OpenVRDeviceState& state, const VRRuntimeTrackedPose* poses, QueltVRTrackedObjectInfo* nodes)
{
    OpenVRNodeWriter writer(nodes);
    VRRuntimeSystem& system = *state.api.system;
    for (uint32_t device = 0; device < kVRRuntimeMaxTrackedDevices; ++device)
    {
        if (!system.IsTrackedDeviceConnected(device))
            continue;
        switch (system.GetTrackedDeviceClass(device))
        {
            case kVRRuntimeClassHMD: WriteOpenVRHead(state, poses[device], writer); break;
            case kVRRuntimeClassController: WriteOpenVRController(state, device, poses[device], writer); break;
            case kVRRuntimeClassTrackingReference: WriteOpenVRTrackedObject(state, device, poses[device], false, writer); break;
            case kVRRuntimeClassTracker: WriteOpenVRTrackedObject(state, device, poses[device], true, writer); break;
            default: break;
        }
    }
}

void UpdateOpenVRFrameStatistics(OpenVRDeviceState& state)
{
    QueltVRFrameStatistics& statistics = state.block->frameStatistics;
    // Cleared first, so that a failed query reports no value instead of keeping the previous
    // frame's.
    statistics.gpuTimeLastFrame.hasValue = false;
    statistics.droppedFrameCount.hasValue = false;
    statistics.framePresentCount.hasValue = false;
    VRRuntimeFrameTiming timing = {};
    // The runtime reads the size to know which layout of the structure it is given, so it must be
    // set before the call.
    timing.size = sizeof(timing);
    if (!state.api.compositor->GetFrameTiming(&timing, 0))
        return;
    statistics.gpuTimeLastFrame = {true, std::isfinite(timing.totalRenderGpuMs) ? timing.totalRenderGpuMs : 0.0f};
    // Dropping the top bit keeps the signed count from going negative: 0x80000001 becomes 1.
    statistics.droppedFrameCount = {true, static_cast<int32_t>(timing.droppedFrames & 0x7FFFFFFFu)};
    statistics.framePresentCount = {true, static_cast<int32_t>(timing.framePresents & 0x7FFFFFFFu)};
}

// A hand's axes: the last track pad or joystick is its primary axis, the first trigger its
// trigger and the next its grip.
void MapOpenVRAxes(OpenVRDeviceState& state, OpenVRHand& hand)
{
    // The properties are queried again only when the hand's index changes. A hand that disappears
    // goes to -1 and loses its axes, so its return triggers a new mapping.
    if (hand.deviceIndex == hand.mappedIndex)
        return;
    hand.primaryAxis = hand.triggerAxis = hand.gripAxis = -1;
    hand.mappedIndex = hand.deviceIndex;
    if (hand.deviceIndex < 0)
        return;
    // The axis type properties are numbered consecutively, hence the addition. Types of track pad,
    // trigger, trigger on axes 0 to 2 give primary 0, trigger 1 and grip 2.
    for (int32_t axis = 0; axis < 5; ++axis)
    {
        int32_t error = 0;
        const int32_t type = state.api.system->GetInt32TrackedDeviceProperty(static_cast<uint32_t>(hand.deviceIndex),
            kVRRuntimeAxis0Type + axis, &error);
        if (type == kVRRuntimeAxisTrackPad || type == kVRRuntimeAxisJoystick)
            hand.primaryAxis = axis;
        else if (type == kVRRuntimeAxisTrigger)
        {
            if (hand.triggerAxis == -1)
                hand.triggerAxis = axis;
            else
                hand.gripAxis = axis;
        }
    }
}
} // namespace

uint64_t OpenVRNameID(const char* text, size_t length)
{
    // The 32-bit hash is widened, so the upper half of the ID is zero.
    return XXH32(text, length, kOpenVRNameSeed);
}

void UpdateOpenVRTracking(OpenVRDeviceState& state)
{
    // The helpers use both interfaces without testing them, so this check has to come first.
    if (state.api.system == nullptr || state.api.compositor == nullptr)
        return;
    // Zeroed poses count as invalid and disconnected, so entries the runtime leaves unwritten give
    // untracked nodes.
    VRRuntimeTrackedPose renderPoses[kVRRuntimeMaxTrackedDevices] = {};
    VRRuntimeTrackedPose gamePoses[kVRRuntimeMaxTrackedDevices] = {};
    // This call blocks until the runtime releases the frame. It is made outside the mutex, so the
    // main thread can go on copying nodes meanwhile.
    state.api.compositor->WaitGetPoses(renderPoses, kVRRuntimeMaxTrackedDevices, gamePoses, kVRRuntimeMaxTrackedDevices);

    // Both passes fill arrays of their own; the main thread's copies see whole frames.
    QueltVRTrackedObjectInfo render[kOpenVRNodeSlots];
    QueltVRTrackedObjectInfo game[kOpenVRNodeSlots];
    {
        MutexAutoLock lock(state.nodesMutex);
        std::memcpy(render, state.renderNodes, sizeof(render));
        std::memcpy(game, state.gameNodes, sizeof(game));
    }
    // Reset before the passes, which set the index again for hands they find. The mapped index is
    // left alone, because MapOpenVRAxes compares against it afterwards.
    state.trackingHands[0].deviceIndex = state.trackingHands[1].deviceIndex = -1;
    UpdateOpenVRFrameStatistics(state);
    WriteOpenVRPass(state, renderPoses, render);
    WriteOpenVRPass(state, gamePoses, game);
    MapOpenVRAxes(state, state.trackingHands[0]);
    MapOpenVRAxes(state, state.trackingHands[1]);
    {
        // Both node arrays and the hands are published under one lock, so a reader holding the
        // mutex gets poses and axes of the same update.
        MutexAutoLock lock(state.nodesMutex);
        std::memcpy(state.renderNodes, render, sizeof(render));
        std::memcpy(state.gameNodes, game, sizeof(game));
        state.hands[0] = state.trackingHands[0];
        state.hands[1] = state.trackingHands[1];
    }
}

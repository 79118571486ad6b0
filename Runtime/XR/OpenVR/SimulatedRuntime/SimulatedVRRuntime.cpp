// The player's own VR runtime: see SimulatedVRRuntimeControl.h. It links nothing of the engine;
// the GL calls of the compositor are looked up in the process's GL dispatch library and made on
// the calling thread's current context; its Vulkan calls go through the process's Vulkan loader
// on the application's device and queue, the queue taken through the application's guard.
//
// [Motion]      the paths the devices follow on the runtime's clock
// [System]      display optics, device properties and controllers
// [Chaperone]   the play area
// [Compositor]  poses, timing and eye textures
// [Entry]       the six entry points and the control
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <type_traits>
#include <vector>
#include <vulkan/vulkan.h>

#include "Runtime/XR/OpenVR/SimulatedRuntime/SimulatedVRRuntimeControl.h"

// C linkage keeps the exported names unmangled, so they can be looked up by plain text with dlsym.
// The visibility attribute keeps them exported even when the library is built with hidden symbols
// by default.
#define SIMULATED_VR_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
// The settings are read at the moment of each call, not captured at initialisation, so a change
// made through Control::Settings() takes effect on the next call that looks at it.
SimulatedVRSettings s_Settings;
// What owns memory lives on the heap for the life of the process and is never destroyed, so the
// library runs no code of its own when the process exits.
std::string& s_Journal = *new std::string;
// Set by a successful VR_InitInternal, cleared by VR_ShutdownInternal and Reset. While it is false
// no device counts as connected and VR_GetGenericInterface hands out nothing.
bool s_Initialized = false;
// The runtime's clock, counted in frames. WaitGetPoses alone advances it, so poses, controller
// axes and buttons depend on the number of those calls and not on real time, which makes a run
// repeatable.
uint32_t s_Frame = 0;
// Tells LastPoses whether the two pose arrays hold anything from this run. Reset clears this flag
// and leaves the arrays as they are.
bool s_HasPoses = false;
VRRuntimeTrackedPose s_RenderPoses[kSimulatedVRDeviceCount];
VRRuntimeTrackedPose s_GamePoses[kSimulatedVRDeviceCount];
// Stored and reported back by the compositor. FillPose does not read it, so the poses come out the
// same in either space.
int32_t s_TrackingSpace = kVRRuntimeStanding;
bool s_BoundsVisible = false;

// One eye's latest submission. After a successful read frame.pixels points into the pixels vector
// beside it, so whatever resizes or refills the vector must also set the pointer again. A plain
// copy of this struct would still point into the original's storage.
struct SubmittedEye
{
    SimulatedVRSubmittedFrame frame;
    std::vector<uint8_t> pixels;
};
// new SubmittedEye[1][2] yields a pointer to an array of two, and dereferencing it gives a
// reference that keeps the array type. That is what lets Reset walk both eyes with a range-for; a
// plain new SubmittedEye[2] would give a bare element pointer.
SubmittedEye (&s_Submitted)[2] = *new SubmittedEye[1][2];

// Adds one newline-ended line to the journal. Appending may move the string's storage, so a
// pointer obtained earlier from Control::Journal() must not be used after the next noted call.
void Note(const std::string& line)
{
    s_Journal += line;
    s_Journal += '\n';
}

// [Motion] -------------------------------------------------------------------------------------

struct Rotation
{
    float m[3][3];
};

// Product for column vectors: the result applies b first and then a. Multiply(AboutY(yaw),
// AboutX(pitch)) therefore nods in the head's own frame and then turns the nodding head. The
// result starts at zero because the loop accumulates into it.
Rotation Multiply(const Rotation& a, const Rotation& b)
{
    Rotation r = {};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            for (int k = 0; k < 3; ++k)
                r.m[row][column] += a.m[row][k] * b.m[k][column];
    return r;
}

Rotation AboutX(float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
}

// A positive angle is counter-clockwise seen from above. With -Z as forward, AboutY(0.4) sends (0,
// 0, -1) to about (-0.39, 0, -0.92), which is a turn to the left.
Rotation AboutY(float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}

Rotation AboutZ(float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}

// out must not be the same array as in: each output component is written while the later rows
// still have to read all three inputs.
void Rotate(const Rotation& r, const float in[3], float out[3])
{
    for (int row = 0; row < 3; ++row)
        out[row] = r.m[row][0] * in[0] + r.m[row][1] * in[1] + r.m[row][2] * in[2];
}

// Lays the pose out as three rows of four, with the rotation in columns 0 to 2 and the translation
// in column 3. The rotation is copied as it is, so a scaled matrix stays scaled in the pose.
VRRuntimeMatrix34 MakePose(const Rotation& r, const float position[3])
{
    VRRuntimeMatrix34 pose;
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
            pose.m[row][column] = r.m[row][column];
        pose.m[row][3] = position[row];
    }
    return pose;
}

// Length of one frame in seconds, the step between two ticks of s_Frame. A frequency of zero, a
// negative one or a NaN fails the comparison and falls back to 90, which avoids a division by
// zero; 120 gives about 0.0083 s. GetFloatTrackedDeviceProperty still reports the setting
// unchanged.
float FrameSeconds()
{
    const float frequency = s_Settings.displayFrequency > 0.0f ? s_Settings.displayFrequency : 90.0f;
    return 1.0f / frequency;
}

// Head: a slow figure around the room's centre at standing height, turning and nodding.
void HeadMotion(float t, Rotation& rotation, float position[3], float velocity[3], float angular[3])
{
    // The velocities below are the hand-worked time derivatives of these curves and must be
    // changed along with them. For example 0.2 * sin(0.5t) gives 0.1 * cos(0.5t), 0.05 * sin(1.3t)
    // gives 0.065 * cos(1.3t), and the yaw 0.4 * sin(0.7t) gives 0.28 * cos(0.7t).
    const float yaw = 0.4f * std::sin(0.7f * t);
    const float pitch = 0.1f * std::sin(1.1f * t);
    rotation = Multiply(AboutY(yaw), AboutX(pitch));
    position[0] = 0.2f * std::sin(0.5f * t);
    position[1] = 1.6f + 0.05f * std::sin(1.3f * t);
    position[2] = -0.1f + 0.15f * std::cos(0.5f * t);
    velocity[0] = 0.1f * std::cos(0.5f * t);
    velocity[1] = 0.065f * std::cos(1.3f * t);
    velocity[2] = -0.075f * std::sin(0.5f * t);
    angular[0] = 0.11f * std::cos(1.1f * t);
    angular[1] = 0.28f * std::cos(0.7f * t);
    angular[2] = 0.0f;
}

// Hands: held in front of the head, swinging about their forward axis.
void HandMotion(float t, float side, float scale, Rotation& rotation, float position[3], float velocity[3], float angular[3])
{
    Rotation head;
    float headPosition[3], headVelocity[3], headAngular[3];
    HeadMotion(t, head, headPosition, headVelocity, headAngular);
    // Repeats the yaw formula of HeadMotion, so the two must stay equal. The pitch is left out on
    // purpose of the path: the hands follow the head when it turns but do not rise and fall when
    // it nods.
    const Rotation yaw = AboutY(0.4f * std::sin(0.7f * t));
    // In the turned frame, in metres: a quarter to the side given by the sign of side, 0.35 below
    // the head and 0.3 in front of it. At t = 0 the yaw is zero, so the right hand sits at (0.25,
    // 1.25, -0.25).
    const float offset[3] = {0.25f * side, -0.35f, -0.3f};
    float turned[3];
    Rotate(yaw, offset, turned);
    const float roll = 0.3f * side * std::sin(t);
    rotation = Multiply(yaw, AboutZ(roll));
    // Scales the rotation part alone; the position is added afterwards and is not affected. With a
    // scale other than 1 the axes of the pose are no longer unit length, so a reader that takes
    // the matrix for a pure rotation gets a different result.
    for (auto& row : rotation.m)
        for (float& value : row)
            value *= scale;
    for (int i = 0; i < 3; ++i)
    {
        position[i] = headPosition[i] + turned[i];
        velocity[i] = headVelocity[i];
    }
    angular[0] = 0.0f;
    angular[1] = headAngular[1];
    angular[2] = 0.3f * side * std::cos(t);
}

void FillPose(uint32_t device, float t, VRRuntimeTrackedPose& pose)
{
    // Clearing first matters: the cases below fill in just what applies to them, and an unknown
    // index returns early with this zeroed pose, neither connected nor valid.
    std::memset(&pose, 0, sizeof(pose));
    Rotation rotation = AboutY(0.0f);
    float position[3] = {0, 0, 0};
    switch (device)
    {
        case kSimulatedVRHead:
            HeadMotion(t, rotation, position, pose.velocity, pose.angularVelocity);
            pose.deviceIsConnected = s_Settings.headPoseConnected;
            // One NaN in the height is enough to spoil the translation. The pose is still flagged
            // valid further down, so a caller has to test the numbers themselves to notice.
            if (s_Settings.headPoseNotANumber)
                position[1] = std::nanf("");
            break;
        case kSimulatedVRLeftController:
            HandMotion(t, -1.0f, s_Settings.leftControllerScale, rotation, position, pose.velocity, pose.angularVelocity);
            pose.deviceIsConnected = true;
            break;
        case kSimulatedVRRightController:
            HandMotion(t, 1.0f, 1.0f, rotation, position, pose.velocity, pose.angularVelocity);
            pose.deviceIsConnected = true;
            break;
        case kSimulatedVRTrackingReference:
        {
            // On a stand in a corner, looking down at the room.
            rotation = Multiply(AboutY(-0.785398f), AboutX(-0.35f));
            const float fixed[3] = {2.0f, 2.2f, -2.0f};
            std::memcpy(position, fixed, sizeof(fixed));
            pose.deviceIsConnected = true;
            break;
        }
        // A circle of radius 1 m at height 1 m, walked at 0.3 radians per second. The linear
        // velocity is the derivative of the position, and the constant angular velocity matches
        // the rotation of -0.3t about the vertical axis.
        case kSimulatedVRTracker:
            // Strapped to something walking a circle.
            rotation = AboutY(-0.3f * t);
            position[0] = std::cos(0.3f * t);
            position[1] = 1.0f;
            position[2] = std::sin(0.3f * t);
            pose.velocity[0] = -0.3f * std::sin(0.3f * t);
            pose.velocity[2] = 0.3f * std::cos(0.3f * t);
            pose.angularVelocity[1] = -0.3f;
            pose.deviceIsConnected = true;
            break;
        case kSimulatedVRHandlessController:
        {
            rotation = AboutX(0.2f);
            const float resting[3] = {0.5f, 0.8f, -0.5f};
            std::memcpy(position, resting, sizeof(resting));
            pose.deviceIsConnected = true;
            break;
        }
        default:
            return;
    }
    // Validity is separate from connection. The tracker is the one device whose validity can be
    // switched off by a setting; the head loses its connected flag through headPoseConnected and
    // keeps a valid pose.
    pose.poseIsValid = device != kSimulatedVRTracker || s_Settings.trackerPoseValid;
    pose.deviceToAbsoluteTracking = MakePose(rotation, position);
}

// [System] -------------------------------------------------------------------------------------

constexpr float kEyeTangents[2][4] = {
    {-1.30f, 1.10f, -1.25f, 1.20f}, // left eye: left, right, top, bottom
    {-1.10f, 1.30f, -1.25f, 1.20f}, // right eye
};
// In metres, half the distance between the eyes: GetEyeToHeadTransform puts them at -0.0315 and
// +0.0315, which is 63 mm apart.
constexpr float kHalfEyeSeparation = 0.0315f;
constexpr float kEyeCant = 0.035f; // radians, each eye turned outwards

// Each eye's hidden area: a triangle in every corner, wider on the nose side.
float s_HiddenArea[2][4 * 3 * 2];

// Fills the meshes returned by GetHiddenAreaMesh, in coordinates from 0 to 1 across the eye's
// image. Each eye has four triangles of three vertices of two floats, 24 floats, exactly the size
// of s_HiddenArea[eye]. Runs on each successful VR_InitInternal and writes the same values again.
void BuildHiddenAreas()
{
    for (int eye = 0; eye < 2; ++eye)
    {
        const float nose = 0.22f, temple = 0.12f;
        // The nose is on the right of the left eye's image and on the left of the right eye's. Eye
        // 0 therefore gets 0.12 on its left edge and 0.22 on its right, and eye 1 the mirror of
        // that.
        const float left = eye == 0 ? temple : nose;
        const float right = eye == 0 ? nose : temple;
        const float triangles[4][3][2] = {
            {{0, 0}, {left, 0}, {0, left}},
            {{1, 0}, {1, right}, {1 - right, 0}},
            {{0, 1}, {0, 1 - left}, {left, 1}},
            {{1, 1}, {1 - right, 1}, {1, 1 - right}},
        };
        std::memcpy(s_HiddenArea[eye], triangles, sizeof(triangles));
    }
}

// The common gate for device queries. It also bounds the index: StringProperty relies on it before
// indexing its table of models. The tracker is the only device that a setting can take away; the
// others are there from initialisation to shutdown.
bool IsConnectedDevice(uint32_t device)
{
    return s_Initialized && device < kSimulatedVRDeviceCount && (device != kSimulatedVRTracker || s_Settings.trackerConnected);
}

// Maps an index to its class without asking whether the device is connected, so callers combine it
// with IsConnectedDevice. An index outside the known devices gives the invalid class.
int32_t DeviceClass(uint32_t device)
{
    switch (device)
    {
        case kSimulatedVRHead: return kVRRuntimeClassHMD;
        case kSimulatedVRLeftController:
        case kSimulatedVRRightController:
        case kSimulatedVRHandlessController: return kVRRuntimeClassController;
        case kSimulatedVRTrackingReference: return kVRRuntimeClassTrackingReference;
        case kSimulatedVRTracker: return kVRRuntimeClassTracker;
        default: return kVRRuntimeClassInvalid;
    }
}

// Reports through found whether the device is connected and has the property; the empty string
// returned with false carries no meaning of its own.
std::string StringProperty(uint32_t device, int32_t property, bool& found)
{
    found = IsConnectedDevice(device);
    if (!found)
        return std::string();
    static const char* const kModels[kSimulatedVRDeviceCount] = {"Quelt Simulated HMD", "Quelt Simulated Controller",
        "Quelt Simulated Controller", "Quelt Simulated Beacon", "Quelt Simulated Puck", "Quelt Simulated Pad"};
    switch (property)
    {
        case kVRRuntimeTrackingSystemName: return "quelt_simulated";
        case kVRRuntimeModelNumber:
            // A non-zero modelNameLength replaces the head's model name by that many letters M,
            // which allows names of any chosen length, such as one longer than the caller's
            // buffer.
            if (device == kSimulatedVRHead && s_Settings.modelNameLength != 0)
                return std::string(s_Settings.modelNameLength, 'M');
            return kModels[device];
        case kVRRuntimeSerialNumber: return "SIM-" + std::to_string(1000 + device);
        case kVRRuntimeRenderModelName: return std::string("sim_model_") + std::to_string(device);
        default: found = false; return std::string();
    }
}

// Left hand: a track pad, the trigger, and a second trigger for the grip. Right hand: a joystick
// and the trigger; its grip is a button.
int32_t AxisType(uint32_t device, int32_t axis)
{
    if (device == kSimulatedVRLeftController)
        return axis == 0 ? kVRRuntimeAxisTrackPad : (axis == 1 || axis == 2) ? kVRRuntimeAxisTrigger : kVRRuntimeAxisNone;
    if (device == kSimulatedVRRightController)
        return axis == 0 ? kVRRuntimeAxisJoystick : axis == 1 ? kVRRuntimeAxisTrigger : kVRRuntimeAxisNone;
    return kVRRuntimeAxisNone;
}

class SimulatedSystem final : public VRRuntimeSystem
{
public:
    void GetRecommendedRenderTargetSize(uint32_t* width, uint32_t* height) override
    {
        Note("GetRecommendedRenderTargetSize");
        if (width != nullptr)
            *width = s_Settings.recommendedWidth;
        if (height != nullptr)
            *height = s_Settings.recommendedHeight;
    }
    void GetProjectionRaw(int32_t eye, float* left, float* right, float* top, float* bottom) override
    {
        // The eye is noted as passed in. Any value other than 1 is then answered with the left
        // eye's tangents. Custom tangents replace both rows of the table, so both eyes get the
        // same four values.
        Note("GetProjectionRaw " + std::to_string(eye));
        const float* tangents = s_Settings.customTangents ? s_Settings.tangents : kEyeTangents[eye == 1 ? 1 : 0];
        if (left != nullptr)
            *left = tangents[0];
        if (right != nullptr)
            *right = tangents[1];
        if (top != nullptr)
            *top = tangents[2];
        if (bottom != nullptr)
            *bottom = tangents[3];
    }
    VRRuntimeMatrix34 GetEyeToHeadTransform(int32_t eye) override
    {
        Note("GetEyeToHeadTransform " + std::to_string(eye));
        // Eye 1 is the right eye, at +0.0315 on X, and is turned by -0.035 radians, about 2
        // degrees. As a negative angle about Y swings -Z towards +X, the right eye looks further
        // right and the left eye further left.
        const float side = eye == 1 ? 1.0f : -1.0f;
        const float position[3] = {side * kHalfEyeSeparation, 0.0f, 0.015f};
        return MakePose(AboutY(-side * kEyeCant), position);
    }
    VRRuntimeHiddenAreaMesh GetHiddenAreaMesh(int32_t eye, int32_t type) override
    {
        Note("GetHiddenAreaMesh " + std::to_string(eye) + " " + std::to_string(type));
        if (type != 0 || eye < 0 || eye > 1)
            return {nullptr, 0};
        // The vertices stay in static storage owned by the runtime, so the caller must not free
        // them. The second value counts triangles, not vertices.
        return {s_HiddenArea[eye], 4};
    }
    bool IsTrackedDeviceConnected(uint32_t device) override { return IsConnectedDevice(device); }
    int32_t GetTrackedDeviceClass(uint32_t device) override { return IsConnectedDevice(device) ? DeviceClass(device) : 0; }
    // Roles come straight from the settings, with no check of the connection, so both hands can be
    // given the same role or none. The handless controller has the controller class but gets the
    // invalid role here, so class alone does not identify a hand.
    int32_t GetControllerRoleForTrackedDeviceIndex(uint32_t device) override
    {
        if (device == kSimulatedVRLeftController)
            return s_Settings.leftControllerRole;
        if (device == kSimulatedVRRightController)
            return s_Settings.rightControllerRole;
        return kVRRuntimeRoleInvalid;
    }
    int32_t GetTrackedDeviceActivityLevel(uint32_t device) override
    {
        return device == kSimulatedVRHead ? s_Settings.activityLevel : -1;
    }
    uint32_t GetStringTrackedDeviceProperty(uint32_t device, int32_t property, char* buffer, uint32_t size,
        int32_t* error) override
    {
        bool found = false;
        const std::string text = StringProperty(device, property, found);
        if (error != nullptr)
            *error = found ? 0 : 1;
        if (!found)
            return 0;
        // The length includes the terminator and is returned whether or not the text fitted.
        // "SIM-1000" needs 9: with a buffer of 4 the caller finds "SIM-" without a terminator and
        // a return value of 9, and must compare that with its size before using the buffer as a
        // string. A null buffer just asks for the length.
        const uint32_t needed = static_cast<uint32_t>(text.size() + 1);
        // A text that does not fit fills the whole buffer, unterminated, as a careless runtime may.
        if (buffer != nullptr)
            std::memcpy(buffer, text.c_str(), size >= needed ? needed : size);
        return needed;
    }
    int32_t GetInt32TrackedDeviceProperty(uint32_t device, int32_t property, int32_t* error) override
    {
        // Accepts five consecutive property numbers, axes 0 to 4. A connected device without the
        // asked axis still succeeds, with the type none; the error is reported for other
        // properties and for devices that are not connected.
        const bool axis = property >= kVRRuntimeAxis0Type && property < kVRRuntimeAxis0Type + 5 && IsConnectedDevice(device);
        if (error != nullptr)
            *error = axis ? 0 : 1;
        return axis ? AxisType(device, property - kVRRuntimeAxis0Type) : 0;
    }
    float GetFloatTrackedDeviceProperty(uint32_t device, int32_t property, int32_t* error) override
    {
        const bool found = device == kSimulatedVRHead && property == kVRRuntimeDisplayFrequency && s_Initialized;
        if (error != nullptr)
            *error = !found ? 1 : s_Settings.displayFrequencyError;
        return found ? s_Settings.displayFrequency : 0.0f;
    }
    bool GetControllerState(uint32_t device, VRRuntimeControllerState* state, uint32_t stateSize) override
    {
        // The size must match exactly, as a guard against a caller built with another layout of
        // the state. The class test turns away the head, the beacon and the tracker; the handless
        // controller passes and reports a state like the hands.
        if (state == nullptr || stateSize != sizeof(VRRuntimeControllerState) || DeviceClass(device) != kVRRuntimeClassController ||
            !IsConnectedDevice(device))
            return false;
        std::memset(state, 0, sizeof(*state));
        const float t = static_cast<float>(s_Frame) * FrameSeconds();
        const float side = device == kSimulatedVRLeftController ? -1.0f : 1.0f;
        // The packet number is the frame, so repeated queries between two WaitGetPoses calls
        // return the same number and the same state.
        state->packetNumber = s_Frame;
        // Axis 0 stays within -0.8 to 0.8 on both coordinates; side mirrors the horizontal one for
        // the left hand. The triggers are shifted and halved sines, which keeps them between 0 and
        // 1. The extra axis of the left hand is its grip, in line with AxisType.
        state->axis[0] = {0.8f * std::sin(t * side), 0.8f * std::cos(t)};
        state->axis[1] = {0.5f + 0.5f * std::sin(2.0f * t), 0.0f};
        if (device == kSimulatedVRLeftController)
            state->axis[2] = {0.5f + 0.5f * std::cos(3.0f * t), 0.0f};
        // Buttons change on a schedule of frames: menu (1), grip (2), track pad (32), trigger (33).
        if ((s_Frame / 30) % 2 == 1)
            state->buttonPressed |= uint64_t(1) << 1;
        if (s_Frame % 20 < 5)
            state->buttonPressed |= uint64_t(1) << 2;
        if (s_Frame % 45 < 10)
            state->buttonPressed |= uint64_t(1) << 32;
        state->buttonTouched |= uint64_t(1) << 32;
        // The left trigger reports a touch all the time, the right one on even frames alone, so
        // the touch of the right hand flickers from one frame to the next.
        if (device == kSimulatedVRLeftController || s_Frame % 2 == 0)
            state->buttonTouched |= uint64_t(1) << 33;
        return true;
    }
    void TriggerHapticPulse(uint32_t device, uint32_t axis, uint16_t microseconds) override
    {
        Note("TriggerHapticPulse " + std::to_string(device) + " " + std::to_string(axis) + " " + std::to_string(microseconds));
    }
    void ResetSeatedZeroPose() override { Note("ResetSeatedZeroPose"); }
};

// [Chaperone] ----------------------------------------------------------------------------------

constexpr float kPlayAreaX = 3.0f;
// Full side lengths in metres. GetPlayAreaSize returns them whole, while GetPlayAreaRect halves
// them to centre the rectangle on the origin, with corners at 1.5 and 1.125 from it at floor
// height. The answers do not depend on the calibration state.
constexpr float kPlayAreaZ = 2.25f;

class SimulatedChaperone final : public VRRuntimeChaperone
{
public:
    int32_t GetCalibrationState() override { return s_Settings.calibrationState; }
    bool GetPlayAreaSize(float* sizeX, float* sizeZ) override
    {
        if (sizeX == nullptr || sizeZ == nullptr)
            return false;
        *sizeX = kPlayAreaX;
        *sizeZ = kPlayAreaZ;
        return true;
    }
    bool GetPlayAreaRect(VRRuntimeQuad* rect) override
    {
        if (rect == nullptr)
            return false;
        const float x = kPlayAreaX * 0.5f, z = kPlayAreaZ * 0.5f;
        const float corners[4][3] = {{-x, 0, -z}, {x, 0, -z}, {x, 0, z}, {-x, 0, z}};
        std::memcpy(rect->corners, corners, sizeof(corners));
        return true;
    }
    bool AreBoundsVisible() override { return s_BoundsVisible; }
    void ForceBoundsVisible(bool visible) override
    {
        Note(std::string("ForceBoundsVisible ") + (visible ? "1" : "0"));
        s_BoundsVisible = visible;
    }
};

// The room's walls: six panels of a hexagon of radius 2 m, 2.5 m high.
constexpr uint32_t kCollisionQuadCount = 6;

class SimulatedChaperoneSetup final : public VRRuntimeChaperoneSetup
{
public:
    // Works as a two-step query: a call with null quads returns the count, a second call with room
    // for that many fills them. If the given count is too small nothing is written to quads, count
    // is set to the number needed and the call returns false.
    bool GetLiveCollisionBoundsInfo(VRRuntimeQuad* quads, uint32_t* count) override
    {
        if (count == nullptr)
            return false;
        if (quads == nullptr)
        {
            *count = kCollisionQuadCount;
            return true;
        }
        if (*count < kCollisionQuadCount)
        {
            *count = kCollisionQuadCount;
            return false;
        }
        for (uint32_t wall = 0; wall < kCollisionQuadCount; ++wall)
        {
            // Each wall spans 60 degrees (1.0471976 radians) and ends where the next begins. Wall
            // 0 runs from (2, 0) to about (1, 1.73) in X and Z. The corners go along the floor and
            // back along the top, so they trace the panel's outline.
            const float a0 = 1.0471976f * static_cast<float>(wall), a1 = 1.0471976f * static_cast<float>(wall + 1);
            const float x0 = 2.0f * std::cos(a0), z0 = 2.0f * std::sin(a0);
            const float x1 = 2.0f * std::cos(a1), z1 = 2.0f * std::sin(a1);
            const float corners[4][3] = {{x0, 0, z0}, {x1, 0, z1}, {x1, 2.5f, z1}, {x0, 2.5f, z0}};
            std::memcpy(quads[wall].corners, corners, sizeof(corners));
        }
        *count = kCollisionQuadCount;
        return true;
    }
};

// [Compositor] ---------------------------------------------------------------------------------

// The GL entry points of the compositor's read-back, from the process's GL dispatch.
using GetStringFunction = const uint8_t* (*)(uint32_t name);
using GetTextureLevelParameterFunction = void (*)(uint32_t texture, int32_t level, uint32_t name, int32_t* value);
using GetTextureImageFunction = void (*)(uint32_t texture, int32_t level, uint32_t format, uint32_t type, int32_t size,
    void* pixels);
constexpr uint32_t kGLVersion = 0x1F02;
constexpr uint32_t kGLTextureWidth = 0x1000;
constexpr uint32_t kGLTextureHeight = 0x1001;
constexpr uint32_t kGLRGBA = 0x1908;
constexpr uint32_t kGLUnsignedByte = 0x1401;

// The three calls ReadGLTexture needs. They stay null when no library or symbol is found, so each
// must be tested before use.
struct GLReadBack
{
    GetStringFunction getString = nullptr;
    GetTextureLevelParameterFunction getLevelParameter = nullptr;
    GetTextureImageFunction getImage = nullptr;
};

const GLReadBack& GetGLReadBack()
{
    // Resolved once, on the first use, and kept for the process, including a failed lookup. The
    // library handle is not closed, since the pointers refer into it. libOpenGL.so.0 is tried
    // first, then libGL.so.1.
    static GLReadBack s_GL = [] {
        GLReadBack gl;
        void* library = dlopen("libOpenGL.so.0", RTLD_NOW | RTLD_GLOBAL);
        if (library == nullptr)
            library = dlopen("libGL.so.1", RTLD_NOW | RTLD_GLOBAL);
        if (library == nullptr)
            return gl;
        gl.getString = reinterpret_cast<GetStringFunction>(dlsym(library, "glGetString"));
        gl.getLevelParameter = reinterpret_cast<GetTextureLevelParameterFunction>(dlsym(library, "glGetTextureLevelParameteriv"));
        gl.getImage = reinterpret_cast<GetTextureImageFunction>(dlsym(library, "glGetTextureImage"));
        return gl;
    }();
    return s_GL;
}

// Reads the texture's level 0 on the current context; false without one or without the texture.
bool ReadGLTexture(uint32_t name, SubmittedEye& eye)
{
    const GLReadBack& gl = GetGLReadBack();
    // The pointers are tested before the last operand calls one of them. glGetString returns null
    // when the calling thread has no current context, so it serves as the test for one.
    if (gl.getString == nullptr || gl.getLevelParameter == nullptr || gl.getImage == nullptr || gl.getString(kGLVersion) == nullptr)
        return false;
    // The zeros matter: for a name that is no texture GL records an error and leaves the output
    // untouched, so the size stays 0 and the next check refuses it.
    int32_t width = 0, height = 0;
    gl.getLevelParameter(name, 0, kGLTextureWidth, &width);
    gl.getLevelParameter(name, 0, kGLTextureHeight, &height);
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return false;
    // Four bytes per pixel. With both sides capped at 16384 the largest buffer is 16384 * 16384 *
    // 4 = 1073741824 bytes, which still fits the signed 32-bit size passed to glGetTextureImage;
    // raising the cap to 32768 would overflow it.
    eye.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    // The texture is named directly instead of being bound, so the application's texture bindings
    // stay as they were. Rows of RGBA bytes are a multiple of four long, so GL's default pack
    // alignment adds no padding.
    gl.getImage(name, 0, kGLRGBA, kGLUnsignedByte, static_cast<int32_t>(eye.pixels.size()), eye.pixels.data());
    eye.frame.width = width;
    eye.frame.height = height;
    eye.frame.pixels = eye.pixels.data();
    return true;
}

// The Vulkan calls of the read-back: the loader's entry, then the instance's and the device's.
struct VulkanReadBack
{
    PFN_vkGetPhysicalDeviceMemoryProperties getMemoryProperties = nullptr;
    PFN_vkCreateCommandPool createCommandPool = nullptr;
    PFN_vkDestroyCommandPool destroyCommandPool = nullptr;
    PFN_vkAllocateCommandBuffers allocateCommandBuffers = nullptr;
    PFN_vkBeginCommandBuffer beginCommandBuffer = nullptr;
    PFN_vkEndCommandBuffer endCommandBuffer = nullptr;
    PFN_vkCmdCopyImageToBuffer copyImageToBuffer = nullptr;
    PFN_vkCmdPipelineBarrier pipelineBarrier = nullptr;
    PFN_vkCreateBuffer createBuffer = nullptr;
    PFN_vkDestroyBuffer destroyBuffer = nullptr;
    PFN_vkGetBufferMemoryRequirements getBufferMemoryRequirements = nullptr;
    PFN_vkAllocateMemory allocateMemory = nullptr;
    PFN_vkFreeMemory freeMemory = nullptr;
    PFN_vkBindBufferMemory bindBufferMemory = nullptr;
    PFN_vkMapMemory mapMemory = nullptr;
    PFN_vkUnmapMemory unmapMemory = nullptr;
    PFN_vkCreateFence createFence = nullptr;
    PFN_vkDestroyFence destroyFence = nullptr;
    PFN_vkWaitForFences waitForFences = nullptr;
    PFN_vkQueueSubmit queueSubmit = nullptr;

    // Looks the functions up in three stages, each through the one before. It returns false as
    // soon as a stage is missing. The pointers from vkGetDeviceProcAddr belong to this device and
    // must not be used with another.
    bool Load(VkInstance instance, VkDevice device)
    {
        static void* s_Loader = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
        const auto instanceProc =
            s_Loader != nullptr ? reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(s_Loader, "vkGetInstanceProcAddr")) : nullptr;
        if (instanceProc == nullptr)
            return false;
        const auto deviceProc = reinterpret_cast<PFN_vkGetDeviceProcAddr>(instanceProc(instance, "vkGetDeviceProcAddr"));
        // This function takes a physical device, so it is an instance-level call and has to come
        // from vkGetInstanceProcAddr; the device lookup below does not serve it.
        getMemoryProperties =
            reinterpret_cast<PFN_vkGetPhysicalDeviceMemoryProperties>(instanceProc(instance, "vkGetPhysicalDeviceMemoryProperties"));
        if (deviceProc == nullptr || getMemoryProperties == nullptr)
            return false;
        bool all = true;
        auto find = [&](auto& function, const char* name) {
            // As function is a reference parameter, decltype gives a reference type; stripping it
            // yields the plain pointer type for the cast. A missing name does not stop the
            // lookups, it just turns the overall result false.
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(deviceProc(device, name));
            all = all && function != nullptr;
        };
        find(createCommandPool, "vkCreateCommandPool");
        find(destroyCommandPool, "vkDestroyCommandPool");
        find(allocateCommandBuffers, "vkAllocateCommandBuffers");
        find(beginCommandBuffer, "vkBeginCommandBuffer");
        find(endCommandBuffer, "vkEndCommandBuffer");
        find(copyImageToBuffer, "vkCmdCopyImageToBuffer");
        find(pipelineBarrier, "vkCmdPipelineBarrier");
        find(createBuffer, "vkCreateBuffer");
        find(destroyBuffer, "vkDestroyBuffer");
        find(getBufferMemoryRequirements, "vkGetBufferMemoryRequirements");
        find(allocateMemory, "vkAllocateMemory");
        find(freeMemory, "vkFreeMemory");
        find(bindBufferMemory, "vkBindBufferMemory");
        find(mapMemory, "vkMapMemory");
        find(unmapMemory, "vkUnmapMemory");
        find(createFence, "vkCreateFence");
        find(destroyFence, "vkDestroyFence");
        find(waitForFences, "vkWaitForFences");
        find(queueSubmit, "vkQueueSubmit");
        return all;
    }
};

// The guard is kept as a pointer, not copied, so the application's object must outlive its use
// here. It is replaced by SetVulkanQueueGuard and cleared by Reset. Without it ReadVulkanTexture
// refuses to touch the queue.
const VRRuntimeVulkanQueueGuard* s_QueueGuard = nullptr;

// What the read-back made, destroyed whatever step failed.
struct VulkanReadBackObjects
{
    const VulkanReadBack& vk;
    VkDevice device;
    VkCommandPool pool = VK_NULL_HANDLE;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    ~VulkanReadBackObjects()
    {
        if (fence != VK_NULL_HANDLE)
            vk.destroyFence(device, fence, nullptr);
        if (buffer != VK_NULL_HANDLE)
            vk.destroyBuffer(device, buffer, nullptr);
        if (memory != VK_NULL_HANDLE)
            vk.freeMemory(device, memory, nullptr);
        if (pool != VK_NULL_HANDLE)
            vk.destroyCommandPool(device, pool, nullptr);
    }
};

// Returns the first memory type that the buffer allows and the host can map coherently, or -1. Bit
// n of allowed stands for type n: a mask of 0b1010 leaves types 1 and 3 to be considered.
int32_t HostMemoryType(const VulkanReadBack& vk, VkPhysicalDevice physicalDevice, uint32_t allowed)
{
    VkPhysicalDeviceMemoryProperties properties = {};
    vk.getMemoryProperties(physicalDevice, &properties);
    // Coherent memory is required because the mapped bytes are read without a call to
    // vkInvalidateMappedMemoryRanges; with merely host-visible memory the read could see stale
    // data.
    const VkMemoryPropertyFlags wanted = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    for (uint32_t type = 0; type < properties.memoryTypeCount && type < 32; ++type)
        if ((allowed & (1u << type)) != 0 && (properties.memoryTypes[type].propertyFlags & wanted) == wanted)
            return static_cast<int32_t>(type);
    return -1;
}

// Copies level 0 of the eye image, rows as the image holds them, into host memory on the
// application's queue; the image is in the transfer-source layout while Submit runs.
bool ReadVulkanTexture(const VRRuntimeVulkanTexture& texture, SubmittedEye& eye)
{
    // Both accepted formats take four bytes per texel, which the size computed below depends on. A
    // multisampled image is refused because vkCmdCopyImageToBuffer works on single-sampled images.
    // All checks come before the first Vulkan call.
    if (texture.image == 0 || texture.device == nullptr || texture.physicalDevice == nullptr || texture.instance == nullptr ||
        texture.queue == nullptr || texture.width == 0 || texture.height == 0 || texture.width > 16384 ||
        texture.height > 16384 || (texture.format != VK_FORMAT_R8G8B8A8_UNORM && texture.format != VK_FORMAT_R8G8B8A8_SRGB) ||
        texture.sampleCount != 1 || s_QueueGuard == nullptr)
        return false;
    const VkDevice device = static_cast<VkDevice>(texture.device);
    static VulkanReadBack s_Vulkan;
    static VkDevice s_LoadedFor = VK_NULL_HANDLE;
    // The function table is shared between calls and looked up again when the device differs from
    // the one it was loaded for, since its entries are specific to a device.
    if (s_LoadedFor != device)
    {
        if (!s_Vulkan.Load(static_cast<VkInstance>(texture.instance), device))
            return false;
        s_LoadedFor = device;
    }
    const VulkanReadBack& vk = s_Vulkan;
    // Declared before anything is created, so each return from here on releases what exists by
    // then, on success as well as on failure.
    VulkanReadBackObjects objects{vk, device};
    const VkDeviceSize size = VkDeviceSize(texture.width) * texture.height * 4;

    VkCommandPoolCreateInfo poolInfo = {};

    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    poolInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    // Command buffers can be submitted only to queues of the family their pool was made for, so
    // this must be the family of the application's queue.
    poolInfo.queueFamilyIndex = texture.queueFamilyIndex;
    VkBufferCreateInfo bufferInfo = {};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = size;
    bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    bufferInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkFenceCreateInfo fenceInfo = {};
    fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    if (vk.createCommandPool(device, &poolInfo, nullptr, &objects.pool) != VK_SUCCESS ||
        vk.createBuffer(device, &bufferInfo, nullptr, &objects.buffer) != VK_SUCCESS ||
        vk.createFence(device, &fenceInfo, nullptr, &objects.fence) != VK_SUCCESS)
        return false;
    VkMemoryRequirements requirements = {};
    vk.getBufferMemoryRequirements(device, objects.buffer, &requirements);
    const int32_t memoryType = HostMemoryType(vk, static_cast<VkPhysicalDevice>(texture.physicalDevice), requirements.memoryTypeBits);
    VkMemoryAllocateInfo allocateInfo = {};
    allocateInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocateInfo.allocationSize = requirements.size;
    // With no suitable type this cast turns -1 into a huge index, but it goes unused: the test
    // below checks memoryType first and returns before allocating.
    allocateInfo.memoryTypeIndex = static_cast<uint32_t>(memoryType);
    if (memoryType < 0 || vk.allocateMemory(device, &allocateInfo, nullptr, &objects.memory) != VK_SUCCESS ||
        vk.bindBufferMemory(device, objects.buffer, objects.memory, 0) != VK_SUCCESS)
        return false;

    VkCommandBufferAllocateInfo commandInfo = {};

    commandInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    commandInfo.commandPool = objects.pool;
    commandInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    commandInfo.commandBufferCount = 1;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    VkCommandBufferBeginInfo beginInfo = {};
    beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (vk.allocateCommandBuffers(device, &commandInfo, &commands) != VK_SUCCESS ||
        vk.beginCommandBuffer(commands, &beginInfo) != VK_SUCCESS)
        return false;
    VkBufferImageCopy region = {};
    // Colour, level 0, first layer, one layer. The buffer row length and image height stay zero,
    // which tells Vulkan the rows are tightly packed, so row y starts at y * width * 4.
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {texture.width, texture.height, 1};
    // The layout given here is a statement about the image, not a transition. No image barrier is
    // recorded, so the application must have put the image in this layout beforehand and finds it
    // in the same one afterwards.
    vk.copyImageToBuffer(commands, reinterpret_cast<VkImage>(texture.image), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
        objects.buffer, 1, &region);
    // Makes the copied bytes visible to reads by the host. Waiting on the fence shows that the
    // copy has finished but does not by itself cover the host's access to the memory.
    VkBufferMemoryBarrier toHost = {};
    toHost.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
    toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    toHost.srcQueueFamilyIndex = toHost.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.buffer = objects.buffer;
    toHost.size = VK_WHOLE_SIZE;
    vk.pipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1, &toHost, 0, nullptr);
    if (vk.endCommandBuffer(commands) != VK_SUCCESS)
        return false;

    VkSubmitInfo submit = {};

    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commands;
    // Vulkan requires that access to a queue be synchronised by its users, and the application
    // shares this one. The lock is held through the wait, so other holders of the guard stay off
    // the queue until the copy is done. The outcome is stored in ran instead of returned at once,
    // so that unlock also runs on failure.
    s_QueueGuard->lock(s_QueueGuard->context);
    const bool ran = vk.queueSubmit(static_cast<VkQueue>(texture.queue), 1, &submit, objects.fence) == VK_SUCCESS &&
                     vk.waitForFences(device, 1, &objects.fence, VK_TRUE, UINT64_MAX) == VK_SUCCESS;
    s_QueueGuard->unlock(s_QueueGuard->context);
    void* mapped = nullptr;
    if (!ran || vk.mapMemory(device, objects.memory, 0, size, 0, &mapped) != VK_SUCCESS)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(mapped);
    // The bytes are copied out before the unmap, as the buffer and its memory vanish with objects
    // at return. sRGB images are copied as stored, without conversion to linear. The frame's
    // pointer is set after the assign, which may have moved the storage.
    eye.pixels.assign(bytes, bytes + size);
    vk.unmapMemory(device, objects.memory);
    eye.frame.width = static_cast<int32_t>(texture.width);
    eye.frame.height = static_cast<int32_t>(texture.height);
    eye.frame.pixels = eye.pixels.data();
    return true;
}

class SimulatedCompositor final : public VRRuntimeCompositor
{
public:
    // Advances the clock by one frame and returns at once; nothing here waits for a display. Its
    // poses drive the rest: the journal, GetControllerState and GetFrameTiming all follow the same
    // s_Frame.
    int32_t WaitGetPoses(VRRuntimeTrackedPose* renderPoses, uint32_t renderCount, VRRuntimeTrackedPose* gamePoses,
        uint32_t gameCount) override
    {
        Note("WaitGetPoses");
        ++s_Frame;
        const float now = static_cast<float>(s_Frame) * FrameSeconds();
        for (uint32_t device = 0; device < kSimulatedVRDeviceCount; ++device)
        {
            FillPose(device, now, s_RenderPoses[device]);
            // The game poses lie one frame ahead of the render poses. At 90 Hz the third call
            // gives render poses for 3/90 s and game poses for 4/90 s, which the fourth call then
            // returns as its render poses, up to rounding.
            FillPose(device, now + FrameSeconds(), s_GamePoses[device]);
        }
        s_HasPoses = true;
        Copy(renderPoses, renderCount, s_RenderPoses);
        Copy(gamePoses, gameCount, s_GamePoses);
        return 0;
    }
    bool GetFrameTiming(VRRuntimeFrameTiming* timing, uint32_t framesAgo) override
    {
        Note("GetFrameTiming " + std::to_string(framesAgo));
        // The caller must set size before the call. There is no timing before the first
        // WaitGetPoses, when the frame counter is still zero.
        if (timing == nullptr || timing->size != sizeof(VRRuntimeFrameTiming) || s_Frame == 0)
            return false;
        // Invented but repeatable figures: one dropped frame is added for each hundred, and the
        // GPU time steps through 2.0, 2.25, 2.5 and 2.75 ms. Frame 250 reports 2 drops and, as 250
        // % 4 is 2, 2.5 ms.
        timing->droppedFrames = s_Frame / 100;
        timing->framePresents = 1;
        timing->totalRenderGpuMs = 2.0f + 0.25f * static_cast<float>(s_Frame % 4);
        return true;
    }
    int32_t Submit(int32_t eye, const VRRuntimeTexture* texture, const VRRuntimeTextureBounds* bounds, int32_t flags) override
    {
        // Noted before the arguments are checked, so a refused submission shows in the journal
        // too; a null texture appears there as type -1.
        Note("Submit " + std::to_string(eye) + " type " + std::to_string(texture != nullptr ? texture->type : -1) + " flags " +
            std::to_string(flags));
        if ((eye != 0 && eye != 1) || texture == nullptr || bounds == nullptr)
            return kVRRuntimeCompositorInvalidTexture;
        SubmittedEye& submitted = s_Submitted[eye];
        // The submission is counted and the previous result wiped before any read is tried. After
        // a failed read SubmittedFrame thus still returns the texture and bounds, with a size of
        // zero and no pixels, and not an older image. The pointer is nulled before the vector is
        // cleared.
        ++submitted.frame.submitCount;
        submitted.frame.texture = *texture;
        submitted.frame.bounds = *bounds;
        submitted.frame.width = submitted.frame.height = 0;
        submitted.frame.pixels = nullptr;
        submitted.pixels.clear();
        submitted.frame.vulkan = VRRuntimeVulkanTexture();
        if (texture->type == kVRRuntimeTextureVulkan && texture->handle != 0)
        {
            // The record is the application's: it is copied, and read only for this call.
            submitted.frame.vulkan = *reinterpret_cast<const VRRuntimeVulkanTexture*>(texture->handle);
            Note("Submit " + std::to_string(eye) + " format " + std::to_string(submitted.frame.vulkan.format) + " samples " +
                 std::to_string(submitted.frame.vulkan.sampleCount));
            // The record passed in lives inside the same submitted object that receives the
            // result. That works because ReadVulkanTexture writes the size and the pixels and
            // leaves frame.vulkan alone.
            return ReadVulkanTexture(submitted.frame.vulkan, submitted) ? kVRRuntimeCompositorNone
                                                                        : kVRRuntimeCompositorTextureUnusable;
        }
        // Only GL textures and Vulkan images are read; anything else is not a texture this
        // compositor can take.
        if (texture->type != kVRRuntimeTextureOpenGL || texture->handle == 0 || texture->handle > 0xFFFFFFFFu)
            return kVRRuntimeCompositorTextureUnusable;
        return ReadGLTexture(static_cast<uint32_t>(texture->handle), submitted) ? kVRRuntimeCompositorNone
                                                                               : kVRRuntimeCompositorTextureUnusable;
    }
    int32_t GetTrackingSpace() override { return s_TrackingSpace; }
    void SetTrackingSpace(int32_t space) override
    {
        Note("SetTrackingSpace " + std::to_string(space));
        // Any value other than seated is stored as standing, so GetTrackingSpace returns one of
        // these two.
        s_TrackingSpace = space == kVRRuntimeSeated ? kVRRuntimeSeated : kVRRuntimeStanding;
    }
    bool ShouldAppRenderWithLowResources() override { return s_Settings.lowResources; }
    uint32_t GetVulkanInstanceExtensionsRequired(char* buffer, uint32_t size) override
    {
        Note("GetVulkanInstanceExtensionsRequired " + std::to_string(size));
        // Extension names separated by spaces. The caller can ask with a null buffer for the
        // length first and then call again with enough room.
        return Text("VK_KHR_get_physical_device_properties2 VK_KHR_external_memory_capabilities", buffer, size);
    }
    uint32_t GetVulkanDeviceExtensionsRequired(void*, char* buffer, uint32_t size) override
    {
        Note("GetVulkanDeviceExtensionsRequired " + std::to_string(size));
        return Text("VK_KHR_external_memory VK_KHR_get_memory_requirements2 VK_KHR_dedicated_allocation", buffer, size);
    }
    int32_t SetVulkanQueueGuard(const VRRuntimeVulkanQueueGuard* guard) override
    {
        Note(std::string("SetVulkanQueueGuard ") + (guard != nullptr ? "1" : "0"));
        // A guard without both functions is refused, as is any guard while refuseQueueGuard is
        // set; the previous guard then stays in force. Null is accepted in either case and removes
        // the guard.
        if (guard != nullptr && (guard->lock == nullptr || guard->unlock == nullptr || s_Settings.refuseQueueGuard))
            return kVRRuntimeCompositorInvalidTexture;
        s_QueueGuard = guard;
        return kVRRuntimeCompositorNone;
    }

private:
    // Fills as many entries as the caller asked for. Entries beyond the simulated devices are
    // zeroed, so they read as disconnected instead of holding old data; a smaller count simply
    // cuts the list short.
    static void Copy(VRRuntimeTrackedPose* out, uint32_t count, const VRRuntimeTrackedPose* poses)
    {
        if (out == nullptr)
            return;
        for (uint32_t device = 0; device < count; ++device)
        {
            if (device < kSimulatedVRDeviceCount)
                out[device] = poses[device];
            else
                std::memset(&out[device], 0, sizeof(out[device]));
        }
    }
    // Returns the length with the terminator and writes the whole text or nothing. This differs
    // from GetStringTrackedDeviceProperty, which fills a short buffer with the part that fits.
    static uint32_t Text(const char* text, char* buffer, uint32_t size)
    {
        const uint32_t needed = static_cast<uint32_t>(std::strlen(text) + 1);
        if (buffer != nullptr && size >= needed)
            std::memcpy(buffer, text, needed);
        return needed;
    }
};

// These four objects declare no data members of their own. Their state is in the variables of this
// namespace, which is why Reset can restore it without touching them and pointers handed out
// earlier stay valid.
SimulatedSystem s_System;
SimulatedChaperone s_Chaperone;
SimulatedChaperoneSetup s_ChaperoneSetup;
SimulatedCompositor s_Compositor;

// [Entry] --------------------------------------------------------------------------------------

constexpr int32_t kInitErrorNone = 0;
constexpr int32_t kInitErrorNotInitialized = 100;
constexpr int32_t kInitErrorInterfaceNotFound = 105;
constexpr int32_t kInitErrorNoHeadset = 108;

class Control final : public SimulatedVRRuntimeControl
{
public:
    SimulatedVRSettings& Settings() override { return s_Settings; }
    // Returns the runtime to its starting state: default settings, clock at zero, so the same
    // calls give the same poses again. Settings are assigned in place, so a reference from
    // Settings() stays good. The runtime must be initialised again afterwards, and a queue guard
    // must be set again.
    void Reset() override
    {
        s_Settings = SimulatedVRSettings();
        s_Journal.clear();
        s_Initialized = false;
        s_Frame = 0;
        s_HasPoses = false;
        s_TrackingSpace = kVRRuntimeStanding;
        s_BoundsVisible = false;
        s_QueueGuard = nullptr;
        for (SubmittedEye& eye : s_Submitted)
        {
            eye.frame = SimulatedVRSubmittedFrame();
            eye.pixels.clear();
        }
    }
    const char* Journal() override { return s_Journal.c_str(); }
    void ClearJournal() override { s_Journal.clear(); }
    // Gives the poses exactly as the last WaitGetPoses computed them, for comparison with what the
    // application made of them. Each non-null array must have room for kSimulatedVRDeviceCount
    // entries.
    bool LastPoses(VRRuntimeTrackedPose* renderPoses, VRRuntimeTrackedPose* gamePoses) override
    {
        if (!s_HasPoses)
            return false;
        if (renderPoses != nullptr)
            std::memcpy(renderPoses, s_RenderPoses, sizeof(s_RenderPoses));
        if (gamePoses != nullptr)
            std::memcpy(gamePoses, s_GamePoses, sizeof(s_GamePoses));
        return true;
    }
    // The frame is copied but its pixels pointer is borrowed: it holds until the next Submit for
    // that eye or a Reset. A true result means that something was submitted, not that it could be
    // read; check pixels for null.
    bool SubmittedFrame(int32_t eye, SimulatedVRSubmittedFrame* frame) override
    {
        if ((eye != 0 && eye != 1) || frame == nullptr || s_Submitted[eye].frame.submitCount == 0)
            return false;
        *frame = s_Submitted[eye].frame;
        return true;
    }
};

Control s_Control;
} // namespace

SIMULATED_VR_EXPORT uint32_t VR_InitInternal(int32_t* error, int32_t applicationType)
{
    Note("VR_InitInternal " + std::to_string(applicationType));
    // A configured error takes precedence over a missing headset. On any error the function
    // returns 0 and leaves s_Initialized as it was; on success it returns 1.
    int32_t result = s_Settings.initError;
    if (result == kInitErrorNone && !s_Settings.hmdPresent)
        result = kInitErrorNoHeadset;
    if (error != nullptr)
        *error = result;
    if (result != kInitErrorNone)
        return 0;
    BuildHiddenAreas();
    s_Initialized = true;
    return 1;
}

SIMULATED_VR_EXPORT void VR_ShutdownInternal()
{
    Note("VR_ShutdownInternal");
    // Only the flag changes. The journal, the last poses and the submitted frames stay available
    // through the control after shutdown, until Reset.
    s_Initialized = false;
}

SIMULATED_VR_EXPORT bool VR_IsHmdPresent()
{
    // Usable before initialisation, and it leaves no line in the journal.
    return s_Settings.hmdPresent;
}

SIMULATED_VR_EXPORT void* VR_GetGenericInterface(const char* version, int32_t* error)
{
    // Reads at most 64 characters, so an overlong or unterminated name cannot run on; a null name
    // becomes empty. The comparison with the known versions is exact, so another version of an
    // interface counts as not found.
    const std::string name = version != nullptr ? std::string(version, strnlen(version, 64)) : std::string();
    Note("VR_GetGenericInterface " + name);
    void* found = nullptr;
    if (name == kVRRuntimeSystemVersion && s_Settings.systemAvailable)
        found = static_cast<VRRuntimeSystem*>(&s_System);
    else if (name == kVRRuntimeChaperoneVersion && s_Settings.chaperoneAvailable)
        found = static_cast<VRRuntimeChaperone*>(&s_Chaperone);
    else if (name == kVRRuntimeChaperoneSetupVersion && s_Settings.chaperoneSetupAvailable)
        found = static_cast<VRRuntimeChaperoneSetup*>(&s_ChaperoneSetup);
    else if (name == kVRRuntimeCompositorVersion && s_Settings.compositorAvailable)
        found = static_cast<VRRuntimeCompositor*>(&s_Compositor);
    // Checked after the search, so an uninitialised runtime gives null even for a known name, and
    // the error then says not initialised instead of not found.
    if (!s_Initialized)
        found = nullptr;
    if (error != nullptr)
        *error = !s_Initialized ? kInitErrorNotInitialized : found == nullptr ? kInitErrorInterfaceNotFound : kInitErrorNone;
    return found;
}

SIMULATED_VR_EXPORT const char* VR_GetVRInitErrorAsSymbol(int32_t error)
{
    // The texts are string literals, so callers may keep the pointers and must not free them. A
    // code set through initError that has no case here comes back as unknown.
    switch (error)
    {
        case kInitErrorNone: return "InitError_None";
        case kInitErrorNotInitialized: return "InitError_NotInitialized";
        case kInitErrorInterfaceNotFound: return "InitError_InterfaceNotFound";
        case kInitErrorNoHeadset: return "InitError_NoHeadset";
        default: return "InitError_Unknown";
    }
}

SIMULATED_VR_EXPORT const char* VR_GetVRInitErrorAsEnglishDescription(int32_t error)
{
    switch (error)
    {
        case kInitErrorNone: return "No error";
        case kInitErrorNotInitialized: return "The runtime has not been initialised";
        case kInitErrorInterfaceNotFound: return "The runtime has no interface of that version";
        case kInitErrorNoHeadset: return "No head-mounted display is connected";
        default: return "Unknown error";
    }
}

// The way into the control object for whoever drives the simulation. It works before
// VR_InitInternal, so settings can be prepared first. The object is static and must not be
// deleted.
SIMULATED_VR_EXPORT SimulatedVRRuntimeControl* QueltSimulatedVRRuntimeControl()
{
    return &s_Control;
}

#pragma once
// The VR runtime the "OpenVR" device drives: a shared library found by the name "openvr_api" that
// exports six C entry points and hands out four interface objects by version name. This header is
// the whole contract between the device and a runtime; the player's own runtime
// (Runtime/XR/OpenVR/SimulatedRuntime) implements it.
//
// The runtime is outside the player: every answer is untrusted. Counts, sizes, strings and floats
// that come back are checked by the caller before they index or size anything.
//
// Coordinates are the runtime's: right-handed, metres, y up, -z forward. Matrices are row-major
// (m[row][column]), 3 x 4 for poses (the last column is the translation).
#include <cstdint>

/// Interface version names for VR_GetGenericInterface.
constexpr const char* kVRRuntimeSystemVersion = "IVRSystem_015";
constexpr const char* kVRRuntimeChaperoneVersion = "IVRChaperone_003";
constexpr const char* kVRRuntimeChaperoneSetupVersion = "IVRChaperoneSetup_005";
constexpr const char* kVRRuntimeCompositorVersion = "IVRCompositor_020";

/// Tracked device slots a runtime reports.
constexpr uint32_t kVRRuntimeMaxTrackedDevices = 16;

enum VRRuntimeDeviceClass : int32_t
{
    kVRRuntimeClassInvalid = 0,
    kVRRuntimeClassHMD = 1,
    kVRRuntimeClassController = 2,
    kVRRuntimeClassTracker = 3,
    kVRRuntimeClassTrackingReference = 4,
};

enum VRRuntimeControllerRole : int32_t
{
    kVRRuntimeRoleInvalid = 0,
    kVRRuntimeRoleLeftHand = 1,
    kVRRuntimeRoleRightHand = 2,
};

enum VRRuntimeProperty : int32_t
{
    kVRRuntimeTrackingSystemName = 1000,
    kVRRuntimeModelNumber = 1001,
    kVRRuntimeSerialNumber = 1002,
    kVRRuntimeRenderModelName = 1003,
    kVRRuntimeDisplayFrequency = 2002,
    kVRRuntimeAxis0Type = 3002, // axes 0..4 follow
};

enum VRRuntimeAxisType : int32_t
{
    kVRRuntimeAxisNone = 0,
    kVRRuntimeAxisTrackPad = 1,
    kVRRuntimeAxisJoystick = 2,
    kVRRuntimeAxisTrigger = 3,
};

enum VRRuntimeTextureType : int32_t
{
    kVRRuntimeTextureDirectX = 0,
    kVRRuntimeTextureOpenGL = 1,
    kVRRuntimeTextureVulkan = 2,
};

/// Tracking spaces of the compositor.
enum VRRuntimeTrackingSpace : int32_t
{
    kVRRuntimeSeated = 0,
    kVRRuntimeStanding = 1,
};

/// Compositor answers.
enum VRRuntimeCompositorError : int32_t
{
    kVRRuntimeCompositorNone = 0,
    kVRRuntimeCompositorInvalidTexture = 101,
    kVRRuntimeCompositorTextureUnusable = 105,
};

struct VRRuntimeMatrix34
{
    float m[3][4];
};

struct VRRuntimeTrackedPose
{
    bool poseIsValid;
    bool deviceIsConnected;
    float velocity[3];        // metres per second
    float angularVelocity[3]; // radians per second about x, y, z
    VRRuntimeMatrix34 deviceToAbsoluteTracking;
};

/// The compositor's timing of one frame. `size` is set by the caller to sizeof the record.
struct VRRuntimeFrameTiming
{
    uint32_t size;
    uint32_t droppedFrames;
    uint32_t framePresents;
    float totalRenderGpuMs;
};

struct VRRuntimeTexture
{
    uint64_t handle; // a GL texture name under kVRRuntimeTextureOpenGL, a VRRuntimeVulkanTexture* under Vulkan
    int32_t type;    // VRRuntimeTextureType
    int32_t colorSpace;
};

/// A Vulkan eye image, in VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL while Submit runs. The handles are
/// the Vulkan API's; the queue is the application's and shared with it (SetVulkanQueueGuard).
struct VRRuntimeVulkanTexture
{
    uint64_t image;       // VkImage
    void* device;         // VkDevice
    void* physicalDevice; // VkPhysicalDevice
    void* instance;       // VkInstance
    void* queue;          // VkQueue
    uint32_t queueFamilyIndex;
    uint32_t width, height;
    uint32_t format; // VkFormat: 37 (R8G8B8A8_UNORM) or 43 (R8G8B8A8_SRGB)
    uint32_t sampleCount;
};
static_assert(sizeof(VRRuntimeVulkanTexture) == 64);

/// How a runtime takes a queue it shares with the application: `lock` before its first command
/// on the queue, `unlock` after its last, both on the thread that called Submit.
struct VRRuntimeVulkanQueueGuard
{
    void* context;
    void (*lock)(void* context);
    void (*unlock)(void* context);
};

/// The region of a texture that shows an eye, in texture coordinates; vMin > vMax flips it.
struct VRRuntimeTextureBounds
{
    float uMin, uMax, vMin, vMax;
};

struct VRRuntimeControllerAxis
{
    float x, y;
};

struct VRRuntimeControllerState
{
    uint64_t buttonPressed; // bit n: button n
    uint64_t buttonTouched;
    VRRuntimeControllerAxis axis[5];
    uint32_t packetNumber;
};

/// Triangles covering what an eye never sees: 3 points (x, y in 0..1) per triangle.
struct VRRuntimeHiddenAreaMesh
{
    const float* vertices;
    uint32_t triangleCount;
};

/// Four corners (x, y, z each).
struct VRRuntimeQuad
{
    float corners[4][3];
};

class VRRuntimeSystem
{
public:
    virtual void GetRecommendedRenderTargetSize(uint32_t* width, uint32_t* height) = 0;
    /// Tangents of the eye's half-angles at unit distance; `top` is negative (y down).
    virtual void GetProjectionRaw(int32_t eye, float* left, float* right, float* top, float* bottom) = 0;
    virtual VRRuntimeMatrix34 GetEyeToHeadTransform(int32_t eye) = 0;
    virtual VRRuntimeHiddenAreaMesh GetHiddenAreaMesh(int32_t eye, int32_t type) = 0;
    virtual bool IsTrackedDeviceConnected(uint32_t device) = 0;
    virtual int32_t GetTrackedDeviceClass(uint32_t device) = 0;
    virtual int32_t GetControllerRoleForTrackedDeviceIndex(uint32_t device) = 0;
    /// -1 unknown, 0 idle, 1 user interaction, 2 interaction timeout, 3 standby.
    virtual int32_t GetTrackedDeviceActivityLevel(uint32_t device) = 0;
    /// Copies the property's text (terminated when it fits) and answers its length with the
    /// terminator; `error` non-zero when the device has no such property.
    virtual uint32_t GetStringTrackedDeviceProperty(uint32_t device, int32_t property, char* buffer, uint32_t size,
        int32_t* error) = 0;
    virtual int32_t GetInt32TrackedDeviceProperty(uint32_t device, int32_t property, int32_t* error) = 0;
    virtual float GetFloatTrackedDeviceProperty(uint32_t device, int32_t property, int32_t* error) = 0;
    virtual bool GetControllerState(uint32_t device, VRRuntimeControllerState* state, uint32_t stateSize) = 0;
    virtual void TriggerHapticPulse(uint32_t device, uint32_t axis, uint16_t microseconds) = 0;
    virtual void ResetSeatedZeroPose() = 0;

protected:
    ~VRRuntimeSystem() = default; // the runtime owns it
};

class VRRuntimeChaperone
{
public:
    /// 0 none, 1 calibrated, 100+ warnings, 200+ errors.
    virtual int32_t GetCalibrationState() = 0;
    virtual bool GetPlayAreaSize(float* sizeX, float* sizeZ) = 0;
    virtual bool GetPlayAreaRect(VRRuntimeQuad* rect) = 0;
    virtual bool AreBoundsVisible() = 0;
    virtual void ForceBoundsVisible(bool visible) = 0;

protected:
    ~VRRuntimeChaperone() = default;
};

class VRRuntimeChaperoneSetup
{
public:
    /// With `quads` null: the count of collision-bound quads into `count`. Otherwise fills at most
    /// `*count` quads; false when they do not fit.
    virtual bool GetLiveCollisionBoundsInfo(VRRuntimeQuad* quads, uint32_t* count) = 0;

protected:
    ~VRRuntimeChaperoneSetup() = default;
};

class VRRuntimeCompositor
{
public:
    /// Blocks until the runtime's next frame; fills the poses of devices 0..count-1 for rendering
    /// now and for the game's next frame.
    virtual int32_t WaitGetPoses(VRRuntimeTrackedPose* renderPoses, uint32_t renderCount, VRRuntimeTrackedPose* gamePoses,
        uint32_t gameCount) = 0;
    virtual bool GetFrameTiming(VRRuntimeFrameTiming* timing, uint32_t framesAgo) = 0;
    /// Hands an eye's texture over (eye 0 left, 1 right).
    virtual int32_t Submit(int32_t eye, const VRRuntimeTexture* texture, const VRRuntimeTextureBounds* bounds,
        int32_t flags) = 0;
    virtual int32_t GetTrackingSpace() = 0;
    virtual void SetTrackingSpace(int32_t space) = 0;
    virtual bool ShouldAppRenderWithLowResources() = 0;
    /// Space-separated extension names; with `buffer` null or too small only the length with the
    /// terminator is answered.
    virtual uint32_t GetVulkanInstanceExtensionsRequired(char* buffer, uint32_t size) = 0;
    virtual uint32_t GetVulkanDeviceExtensionsRequired(void* physicalDevice, char* buffer, uint32_t size) = 0;
    /// The guard of the queue the application's Vulkan textures name (kept, not copied; null
    /// forgets it). A runtime that cannot honour it answers an error and submits no Vulkan texture.
    virtual int32_t SetVulkanQueueGuard(const VRRuntimeVulkanQueueGuard* guard) = 0;

protected:
    ~VRRuntimeCompositor() = default;
};

/// The six entry points, looked up by these names.
using VRRuntimeInitInternalFunction = uint32_t (*)(int32_t* error, int32_t applicationType);
using VRRuntimeShutdownInternalFunction = void (*)();
using VRRuntimeIsHmdPresentFunction = bool (*)();
using VRRuntimeGetGenericInterfaceFunction = void* (*)(const char* version, int32_t* error);
using VRRuntimeErrorTextFunction = const char* (*)(int32_t error);

/// The application type the player initialises as.
constexpr int32_t kVRRuntimeApplicationScene = 1;

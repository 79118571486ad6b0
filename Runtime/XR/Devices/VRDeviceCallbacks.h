#pragma once
// The block through which a device back end (a built-in device or a native plug-in's) describes
// itself to the VRDevice and receives its calls. The device's initialise function fills it; its
// layout is fixed because plug-ins fill the same bytes, so every offset is asserted below.
//
// Everything in it comes from device code and is untrusted: the model name may be unterminated,
// sizes, counts and floats may be anything. The VRDevice terminates and clamps what it reads.
// A null function means the device does not provide it; every caller falls back to its default.
//
// Matrices cross this boundary as 16 floats, column-major, the engine's matrix layout.
#include <cstddef>
#include <cstdint>

struct VRDeviceCallbacks;
struct QueltVRTrackedObjectInfo;
struct VRControllerState;
struct QueltVROutputChannelDescription;
struct QueltVROutputChannelCapacity;

/// A device function kept for its place in the layout, never called.
using QueltVRUntypedFunction = void (*)();

/// The lens distortion grid of `eye`: `columns` x `rows` points (x, y) in 0..1 into `positions`,
/// their texture coordinates into `texcoords`, and (columns - 1) x (rows - 1) x 6 triangle
/// indices into `indices`.
using QueltVRDistortionGridFunction = void (*)(int32_t eye, int32_t columns, int32_t rows, float* positions,
    float* texcoords, int32_t* indices);

/// Writes the device's tracked nodes into the leading slots of `slots` (`count` of them, all
/// free on entry).
using QueltVRFetchNodesFunction = void (*)(QueltVRTrackedObjectInfo* slots, int32_t count);
/// A camera's Transform (instance ID) joined head tracking with this local pose (x, y, z and a
/// quaternion x, y, z, w).
using QueltVRCameraTransformFunction = void (*)(int32_t instanceID, const float position[3], const float rotation[4]);
/// Writes up to `count` controller records; an empty name ends the list.
using QueltVRControllerStatesFunction = void (*)(VRControllerState* records, int32_t count);
/// Queues `count` amplitude samples on output channel `channel` of tracked device `deviceID`.
using QueltVRSendOutputSamplesFunction = void (*)(uint64_t deviceID, int32_t channel, const float* samples, int32_t count);
/// Describes the output channels of tracked device `deviceID`; false when it cannot.
using QueltVRDescribeOutputChannelsFunction = bool (*)(uint64_t deviceID, QueltVROutputChannelDescription* out);
/// How many samples channel `channel` of `deviceID` takes now, and how many it holds queued.
using QueltVROutputChannelCapacityFunction = void (*)(uint64_t deviceID, int32_t channel, QueltVROutputChannelCapacity* out);

/// Main-thread event (code, argument): codes 0..16; the argument is an integer, a flag, or the bits
/// of a float.
using QueltVREventFunction = void (*)(int32_t code, uint32_t argument);
/// Graphics-thread event (event, data, the plug-in event value of the executing device).
using QueltVRGraphicsEventFunction = void (*)(int32_t event, uint32_t data, uint32_t extra);
/// Refreshes the block's device information; `previousAspect` is the aspect before the call.
using QueltVRUpdateInfoFunction = void (*)(VRDeviceCallbacks* block, float previousAspect);
/// Writes the projection of `eye` for the clip planes into `matrix`; false leaves it to the engine.
using QueltVRProjectionFunction = bool (*)(int32_t eye, float matrix[16], float nearClip, float farClip);
/// One culling frustum for both eyes; false leaves it to the engine.
using QueltVRCullingFunction = bool (*)(float view[16], float projection[16], float separation);
using QueltVRQueryFunction = bool (*)();
using QueltVRNotifyFunction = void (*)();
/// The hidden-area mesh of `eye`: points (x, y) in 0..1, their count, and the triangle indices into
/// them with their count. The vertex count is part of the answer so that no index is trusted
/// beyond the points the device gave.
using QueltVROcclusionMeshFunction = void (*)(int32_t eye, const float** vertices, int32_t* vertexCount,
    const int32_t** indices, int32_t* indexCount);
/// Makes the texture of a device eye texture (`eye` 0 or 1 of set `setIndex`, `width` x `height`,
/// the graphics device's surface `flags`, the set's VRNativeEyeLayoutFlag bits) itself: true with
/// its native handle (a GL texture name) in `nativeTexture`. `nativeTexture` comes in holding the
/// graphics device's own texture for the surface, which a device that answers false may keep to
/// hand its runtime. Called on the thread that executes graphics commands.
using QueltVRCreateNativeEyeTextureFunction = bool (*)(int32_t eye, int32_t setIndex, int32_t width, int32_t height,
    uint32_t flags, int32_t layoutFlags, uint64_t* nativeTexture);
/// Releases a texture that function made; true when the device released it (the graphics device
/// then leaves it alone). Also called, its answer unheard, when a texture the function refused to
/// make goes, so that a device that kept its name forgets it.
using QueltVRDestroyNativeEyeTextureFunction = bool (*)(int32_t eye, int32_t setIndex, uint32_t flags);
using QueltVRFloatFunction = void (*)(float value);
using QueltVREyeFunction = void (*)(int32_t eye);
/// Shows the device's own splash: texture, position (3 floats), size (2 floats); true when it does.
using QueltVRShowSplashFunction = bool (*)(void* texture, const float position[3], const float size[2]);
using QueltVRGetTrackingSpaceFunction = int32_t (*)(VRDeviceCallbacks* block);
using QueltVRSetTrackingSpaceFunction = bool (*)(int32_t type);
using QueltVRUserPresenceFunction = int32_t (*)();
/// Boundary dimensions of a boundary type (0 play area, 1 tracked area) into 3 floats.
using QueltVRBoundaryDimensionsFunction = bool (*)(float dimensions[3], int32_t type);
/// The boundary's points of `type` (0 play area, 1 tracked area): writes at most `capacity`
/// points (x, y, z) into `points` and answers how many the boundary has.
using QueltVRBoundaryGeometryFunction = int32_t (*)(float* points, int32_t capacity, int32_t type);
using QueltVRSetFlagFunction = void (*)(bool flag);
using QueltVRHookFunction = intptr_t (*)(intptr_t argument);
using QueltVRHookNoArgsFunction = intptr_t (*)();
/// The eye viewport (x, y, width, height, normalized) for an argument (a flag or the view count).
using QueltVREyeViewportFunction = void (*)(int32_t argument, float rect[4]);

/// One optional frame statistic.
struct QueltVROptionalFloat
{
    bool hasValue;
    float value;
};
struct QueltVROptionalInt
{
    bool hasValue;
    int32_t value;
};

/// Frame statistics of the last frame, as the device reports them.
struct QueltVRFrameStatistics
{
    QueltVROptionalFloat gpuTimeLastFrame; // milliseconds
    QueltVROptionalInt droppedFrameCount;
    QueltVROptionalInt framePresentCount;
};

/// How a device set holds its eyes, as the native eye texture function hears it.
enum VRNativeEyeLayoutFlag : int32_t
{
    kVRNativeEyeRightEyeOwnTexture = 1, // one texture per eye
    kVRNativeEyeSideBySide = 2,         // both eyes side by side in the left eye's texture
};

/// Bits of `eyeTextureRequestFlags`.
enum VREyeTextureRequestFlag : int32_t
{
    kVREyeTextureSeparateDeviceTextures = 1,
    kVREyeTextureFlipped = 2,
    kVREyeTextureStereoPathBit = 4,
    kVREyeTextureNoDoubleWideRounding = 8,
    kVREyeTextureDeviceNotSRGB = 16,
    kVREyeTextureDeviceUnscaled = 32,
};

struct VRDeviceCallbacks
{
    char modelName[64];
    float fieldOfView; // vertical, degrees
    float aspect;      // width over height
    float eyeViewportOffset[2];
    float eyeViewportScale[2];
    float refreshRate; // Hz
    uint32_t frameCounter;
    // The eye texture request (28 bytes, read by the eye texture manager).
    int32_t supportedLayouts; // bit set: 1 per eye, 2 double-wide, 4 array
    int32_t eyeTextureWidth;  // one eye, before scaling
    int32_t eyeTextureHeight;
    int32_t eyeTextureSetCount; // 0: no eye textures
    int32_t eyeTextureColorFormat;
    int32_t eyeTextureDepthCode;
    int32_t eyeTextureRequestFlags; // VREyeTextureRequestFlag
    uint8_t reserved124[4];
    uint32_t deviceID;
    uint8_t reserved132[4];
    int32_t distortionColumns; // 0 means 40
    int32_t distortionRows;
    int32_t deviceViewMode; // 0 none, 1 left, 3 both, 4 lens distortion, other: right
    int32_t deviceViewFit;  // non-zero: fit mode 1
    bool controlsVSync;
    bool presentsFrame;
    uint8_t reserved154[2];
    int32_t frameSyncMode;      // 1 fence at the end of the frame, 2 fence waited for next frame
    int32_t vulkanHandOffMode;  // 1 at event 2, 2 also at event 3
    bool notHeadMounted;
    bool swapEyeOffset;
    bool createInputTracking;
    bool overridesFieldOfView;
    bool useDeviceAspect;
    bool overridesStereoSeparation;
    bool suppliesEyeViewportTransform;
    bool pauseEvenWhenFocused;
    bool requiresRunInBackground;
    bool cannotBeDisabled;
    uint8_t reserved174[2];
    QueltVRFrameStatistics frameStatistics;
    float renderScaleIncrement; // the initial eye texture resolution scale is 1 + this
    uint8_t reserved204[4];
    void* nativePointer;
    QueltVREventFunction eventFunction;
    QueltVRGraphicsEventFunction graphicsEventFunction;
    QueltVRFetchNodesFunction copyTrackedNodes;
    QueltVRUpdateInfoFunction updateDeviceInfo;
    QueltVRCreateNativeEyeTextureFunction createNativeEyeTexture;
    QueltVRDestroyNativeEyeTextureFunction destroyNativeEyeTexture;
    QueltVRProjectionFunction projectionOverride;
    QueltVRCullingFunction cullingOverride;
    QueltVRQueryFunction pauseQuery;
    QueltVRQueryFunction frameQuery; // true asks the player to quit
    QueltVRNotifyFunction waitWhilePaused;
    QueltVROcclusionMeshFunction occlusionMesh;
    QueltVRDistortionGridFunction distortionGrid;
    QueltVRQueryFunction distortionGridChanged;
    QueltVRFloatFunction occlusionMaskScaleChanged;
    QueltVREyeFunction beforeOcclusionMesh;
    QueltVRCameraTransformFunction cameraTransformRegistered;
    QueltVRNotifyFunction trackingReset;
    QueltVRShowSplashFunction showSplash;
    QueltVRNotifyFunction hideSplash;
    QueltVRControllerStatesFunction controllerStates;
    QueltVRQueryFunction reloadQuery;
    QueltVRGetTrackingSpaceFunction getTrackingSpace;
    QueltVRSetTrackingSpaceFunction setTrackingSpace;
    QueltVRUserPresenceFunction userPresence;
    QueltVRBoundaryDimensionsFunction boundaryDimensions;
    QueltVRQueryFunction getBoundaryVisible;
    QueltVRSetFlagFunction setBoundaryVisible;
    QueltVRBoundaryGeometryFunction boundaryGeometry;
    QueltVRQueryFunction boundaryConfigured;
    QueltVRHookFunction hook;
    QueltVRSendOutputSamplesFunction sendOutputSamples;
    QueltVRUntypedFunction unusedFunction472;
    QueltVRDescribeOutputChannelsFunction describeOutputChannels;
    QueltVROutputChannelCapacityFunction outputChannelCapacity;
    QueltVREyeViewportFunction eyeViewportRect;
    QueltVRHookNoArgsFunction hookNoArgs;
};

static_assert(sizeof(VRDeviceCallbacks) == 512, "the device block is a fixed 512-byte layout");
static_assert(offsetof(VRDeviceCallbacks, fieldOfView) == 64);
static_assert(offsetof(VRDeviceCallbacks, eyeViewportOffset) == 72);
static_assert(offsetof(VRDeviceCallbacks, eyeViewportScale) == 80);
static_assert(offsetof(VRDeviceCallbacks, refreshRate) == 88);
static_assert(offsetof(VRDeviceCallbacks, frameCounter) == 92);
static_assert(offsetof(VRDeviceCallbacks, supportedLayouts) == 96);
static_assert(offsetof(VRDeviceCallbacks, eyeTextureSetCount) == 108);
static_assert(offsetof(VRDeviceCallbacks, eyeTextureRequestFlags) == 120);
static_assert(offsetof(VRDeviceCallbacks, deviceID) == 128);
static_assert(offsetof(VRDeviceCallbacks, distortionColumns) == 136);
static_assert(offsetof(VRDeviceCallbacks, deviceViewMode) == 144);
static_assert(offsetof(VRDeviceCallbacks, deviceViewFit) == 148);
static_assert(offsetof(VRDeviceCallbacks, controlsVSync) == 152);
static_assert(offsetof(VRDeviceCallbacks, presentsFrame) == 153);
static_assert(offsetof(VRDeviceCallbacks, frameSyncMode) == 156);
static_assert(offsetof(VRDeviceCallbacks, vulkanHandOffMode) == 160);
static_assert(offsetof(VRDeviceCallbacks, notHeadMounted) == 164);
static_assert(offsetof(VRDeviceCallbacks, overridesFieldOfView) == 167);
static_assert(offsetof(VRDeviceCallbacks, suppliesEyeViewportTransform) == 170);
static_assert(offsetof(VRDeviceCallbacks, cannotBeDisabled) == 173);
static_assert(offsetof(VRDeviceCallbacks, frameStatistics) == 176);
static_assert(sizeof(QueltVRFrameStatistics) == 24);
static_assert(offsetof(VRDeviceCallbacks, renderScaleIncrement) == 200);
static_assert(offsetof(VRDeviceCallbacks, nativePointer) == 208);
static_assert(offsetof(VRDeviceCallbacks, eventFunction) == 216);
static_assert(offsetof(VRDeviceCallbacks, graphicsEventFunction) == 224);
static_assert(offsetof(VRDeviceCallbacks, copyTrackedNodes) == 232);
static_assert(offsetof(VRDeviceCallbacks, updateDeviceInfo) == 240);
static_assert(offsetof(VRDeviceCallbacks, projectionOverride) == 264);
static_assert(offsetof(VRDeviceCallbacks, cullingOverride) == 272);
static_assert(offsetof(VRDeviceCallbacks, pauseQuery) == 280);
static_assert(offsetof(VRDeviceCallbacks, frameQuery) == 288);
static_assert(offsetof(VRDeviceCallbacks, occlusionMesh) == 304);
static_assert(offsetof(VRDeviceCallbacks, distortionGrid) == 312);
static_assert(offsetof(VRDeviceCallbacks, distortionGridChanged) == 320);
static_assert(offsetof(VRDeviceCallbacks, occlusionMaskScaleChanged) == 328);
static_assert(offsetof(VRDeviceCallbacks, beforeOcclusionMesh) == 336);
static_assert(offsetof(VRDeviceCallbacks, cameraTransformRegistered) == 344);
static_assert(offsetof(VRDeviceCallbacks, trackingReset) == 352);
static_assert(offsetof(VRDeviceCallbacks, showSplash) == 360);
static_assert(offsetof(VRDeviceCallbacks, hideSplash) == 368);
static_assert(offsetof(VRDeviceCallbacks, controllerStates) == 376);
static_assert(offsetof(VRDeviceCallbacks, reloadQuery) == 384);
static_assert(offsetof(VRDeviceCallbacks, userPresence) == 408);
static_assert(offsetof(VRDeviceCallbacks, boundaryDimensions) == 416);
static_assert(offsetof(VRDeviceCallbacks, boundaryGeometry) == 440);
static_assert(offsetof(VRDeviceCallbacks, hook) == 456);
static_assert(offsetof(VRDeviceCallbacks, sendOutputSamples) == 464);
static_assert(offsetof(VRDeviceCallbacks, unusedFunction472) == 472);
static_assert(offsetof(VRDeviceCallbacks, describeOutputChannels) == 480);
static_assert(offsetof(VRDeviceCallbacks, outputChannelCapacity) == 488);
static_assert(offsetof(VRDeviceCallbacks, eyeViewportRect) == 496);
static_assert(offsetof(VRDeviceCallbacks, hookNoArgs) == 504);

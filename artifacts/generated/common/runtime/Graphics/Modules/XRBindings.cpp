// The internal calls of the XR classes, over the published XR device and the device manager's
// script seam. Each forwards to one device operation and answers the neutral value of its kind
// while no device is loaded; the messages come from the operations themselves. The two calls that
// copy tracked nodes share a process-wide cache filled at most once per frame.
#include <cstdint>
#include <cstring>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/Graphics/Modules/XRBindings.h"
#include "artifacts/generated/common/runtime/ScriptingStringArrays.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Core/Services/QueltVRTrackedObjectInfo.h"
#include "Runtime/Core/Services/XRScriptServices.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTextureDescriptor.h"

namespace
{
// The published device, or null while none is loaded.
VRDeviceInterface* Device()
{
    // The interface comes as a reference, so a missing device shows only through IsModulePresent.
    // Turning that into a null pointer lets a caller pick its own neutral value with one test, and
    // the pointer must be tested before it is used.
    VRDeviceInterface& device = GetVRDeviceInterface();
    return device.IsModulePresent() ? &device : nullptr;
}

// Runs one text query, given as a member pointer, and turns its result into a managed string.
// Without a device the text stays empty, so scripts receive an empty string here, whereas
// GetNodeName answers null.
ScriptingStringPtr DeviceText(void (VRDeviceInterface::*query)(core::string&) const)
{
    core::string text;
    if (VRDeviceInterface* device = Device())
        (device->*query)(text);
    return ScriptingStringFromUTF8(text.c_str());
}

// ---------------------------------------------------------------------------------------------
// The node cache

// The managed XRNodeState element: 96 bytes, the layout the assembly declares.
struct ManagedXRNodeState
{
    int32_t nodeType;
    int32_t availableData;
    float position[3];
    float rotation[4];
    float velocity[3];
    float angularVelocity[3];
    float acceleration[3];
    float angularAcceleration[3];
    int32_t tracked;
    uint64_t uniqueID;
};
// Two ints and the position put rotation at 4 + 4 + 12 = 20. Rotation's 16 bytes and four vectors
// of 12 lead to tracked at 84, whose 4 bytes bring uniqueID to 88 without padding. Elements are
// written as raw bytes, so a shifted field would give scripts wrong values and no error.
static_assert(sizeof(ManagedXRNodeState) == 96, "XRNodeState is a 96-byte element");
static_assert(offsetof(ManagedXRNodeState, rotation) == 20 && offsetof(ManagedXRNodeState, tracked) == 84);
static_assert(offsetof(ManagedXRNodeState, uniqueID) == 88);

// The device keeps at most this many node slots; a device that reports more gets a larger buffer.
constexpr int32_t kXRNodeCacheInitialCapacity = 20;

// The nodes last copied from the device, with the frame they belong to. The buffer grows and does
// not shrink, so records beyond count may be uninitialised or left from an earlier copy and must
// not be read.
struct XRNodeCache
{
    // The buffer's size is its capacity; the first `count` records are the frame's nodes.
    dynamic_array<QueltVRTrackedObjectInfo> buffer;
    int32_t count = 0;
    // Kept apart from frame and count: frame starts at 0, which is also a possible frame number,
    // and a count of 0 can be a real answer from the device.
    bool filled = false;
    int32_t frame = 0;
    // Counts refreshes, not device calls: a refresh that has to ask the device twice still adds
    // one.
    int32_t copies = 0;
};

// The cache is built on first use, so its array does not take part in static initialisation, when
// the installation object at the end of the file is constructed.
XRNodeCache& NodeCache()
{
    static XRNodeCache cache;
    return cache;
}

// Copies the device's nodes into the cache unless it already holds the current frame. The caller
// must have found a loaded device first, since the reference cannot say that there is none.
void RefreshNodeCache(const VRDeviceInterface& device)
{
    XRNodeCache& cache = NodeCache();
    // Without a time manager no frame is known, so every call copies.
    const TimeManager* time = GetTimeManagerForReading();
    const int32_t frame = time != nullptr ? time->GetFrameCount() : 0;
    if (time != nullptr && cache.filled && cache.frame == frame)
        return;
    // The buffer is enlarged only when it is below the starting capacity. One that grew for a
    // device with many nodes keeps its size, so later frames with as many nodes need a single
    // call.
    if (cache.buffer.size() < size_t(kXRNodeCacheInitialCapacity))
        cache.buffer.resize_uninitialized(size_t(kXRNodeCacheInitialCapacity));
    const int32_t capacity = static_cast<int32_t>(cache.buffer.size());
    int32_t count = device.CopyTrackedNodes(cache.buffer.data(), capacity);
    // A count above the capacity means that some nodes did not fit. With room for 20 and an answer
    // of 26, the buffer grows to 26 and the device is asked again; a second answer of 24 leaves 24
    // records, while one of 30 leaves 26, all that the buffer can hold.
    if (count > capacity)
    {
        cache.buffer.resize_uninitialized(static_cast<size_t>(count));
        const int32_t again = device.CopyTrackedNodes(cache.buffer.data(), count);
        // A device answering a different count the second time keeps only what both calls wrote.
        count = again < count ? again : count;
    }
    // A negative answer is stored as no nodes, so the loops over the cache and the cast to an
    // unsigned count stay in range. The frame is marked as filled even then, and the device is not
    // asked again within it.
    cache.count = count < 0 ? 0 : count;
    cache.filled = true;
    cache.frame = frame;
    ++cache.copies;
}

// The managed struct the node lists hold, looked up once per domain.
ScriptingClassPtr g_XRNodeStateClass = nullptr;
// Tells a class not yet looked up from one looked up and not found. With the pointer alone, a
// missing class would be searched for again on each call.
bool g_XRNodeStateClassLooked = false;

// Searches the VR module's assembly first and the core assembly second, and stops at the first
// match. If neither has the struct the pointer stays null, and the lookup still counts as done.
void FillXRScriptingClasses()
{
    g_XRNodeStateClass = nullptr;
    for (const char* assembly : {"QueltEngine.VRModule.dll", kCoreModuleAssemblyName})
    {
        if ((g_XRNodeStateClass = FindScriptingClass(assembly, "QueltEngine.XR", "XRNodeState")) != nullptr)
            break;
    }
    g_XRNodeStateClassLooked = true;
}

// The flag is cleared along with the pointer. Otherwise the next request would take the null for
// the result of a finished lookup and the node lists would no longer be filled.
void CleanupXRScriptingClasses()
{
    g_XRNodeStateClass = nullptr;
    g_XRNodeStateClassLooked = false;
}

// Looks the class up on the first request and then answers from the stored pointer. The result can
// be null, so the caller has to test it before building list elements.
ScriptingClassPtr XRNodeStateClass()
{
    if (!g_XRNodeStateClassLooked)
    {
        RegisterScriptingClassesCleanup(&FillXRScriptingClasses, &CleanupXRScriptingClasses);
        FillXRScriptingClasses();
    }
    return g_XRNodeStateClass;
}

// ---------------------------------------------------------------------------------------------
// XRSettings

bool XR_XRSettings_get_enabled()
{
    const VRDeviceInterface* device = Device();
    return device != nullptr && device->GetEnabled();
}

void XR_XRSettings_set_enabled(bool value)
{
    // Goes to the device manager and not through Device(), so the request is passed on even while
    // no device is loaded. The setters that talk to the device directly drop their value in that
    // case.
    GetXRDeviceManagerScriptServices().SetDeviceEnabled(value);
}

bool XR_XRSettings_get_isDeviceActive()
{
    const VRDeviceInterface* device = Device();
    return device != nullptr && device->IsActive();
}

bool XR_XRSettings_get_showDeviceView()
{
    const VRDeviceInterface* device = Device();
    return device != nullptr && device->GetShowDeviceView();
}

void XR_XRSettings_set_showDeviceView(bool value)
{
    if (VRDeviceInterface* device = Device())
        device->SetShowDeviceView(value);
}

float XR_XRSettings_get_renderScale()
{
    const VRDeviceInterface* device = Device();
    return device != nullptr ? device->GetEyeTextureResolutionScale() : 0.0f;
}

void XR_XRSettings_set_renderScale(float value)
{
    if (VRDeviceInterface* device = Device())
        device->SetEyeTextureResolutionScale(value);
}

float XR_XRSettings_get_eyeTextureResolutionScale()
{
    // Both property names read one device value. Forwarding, here and in the setter, keeps the two
    // from drifting apart.
    return XR_XRSettings_get_renderScale();
}

void XR_XRSettings_set_eyeTextureResolutionScale(float value)
{
    XR_XRSettings_set_renderScale(value);
}

int32_t XR_XRSettings_get_eyeTextureWidth()
{
    const VRDeviceInterface* device = Device();
    return device != nullptr ? device->GetEyeTextureWidth() : 0;
}

int32_t XR_XRSettings_get_eyeTextureHeight()
{
    const VRDeviceInterface* device = Device();
    return device != nullptr ? device->GetEyeTextureHeight() : 0;
}

void XR_XRSettings_INTERNAL_get_eyeTextureDesc(RenderTextureDescriptor* value)
{
    RaiseArgumentNullIfNull(value, "value");
    // Without eye textures: an empty 2D colour target with the default depth and flags.
    RenderTextureDescriptor descriptor;
    // These fields form the answer for a missing device. A loaded device gets the same preset
    // local descriptor to fill, and the caller's struct is then written once and as a whole.
    descriptor.width = 0;
    descriptor.height = 0;
    descriptor.colorFormat = 0;
    if (const VRDeviceInterface* device = Device())
        device->GetEyeTextureDescriptor(descriptor);
    *value = descriptor;
}

float XR_XRSettings_get_renderViewportScaleInternal()
{
    const VRDeviceInterface* device = Device();
    return device != nullptr ? device->GetRenderViewportScale() : 0.0f;
}

void XR_XRSettings_set_renderViewportScaleInternal(float value)
{
    if (VRDeviceInterface* device = Device())
        device->SetRenderViewportScale(value);
}

float XR_XRSettings_get_occlusionMaskScale()
{
    const VRDeviceInterface* device = Device();
    return device != nullptr ? device->GetOcclusionMaskScale() : 0.0f;
}

void XR_XRSettings_set_occlusionMaskScale(float value)
{
    if (VRDeviceInterface* device = Device())
        device->SetOcclusionMaskScale(value);
}

ScriptingStringPtr XR_XRSettings_get_loadedDeviceName()
{
    // The loaded device's name is its family text, the same answer as XRDevice's family property
    // gives.
    return DeviceText(&VRDeviceInterface::GetFamily);
}

void XR_XRSettings_LoadDeviceByName(ScriptingArrayPtr prioritizedDeviceNameList)
{
    // The enabled state of the device loaded now is read before the request goes out and is passed
    // along with the names. It is false when no device is loaded.
    const VRDeviceInterface* device = Device();
    const bool enabled = device != nullptr && device->GetEnabled();
    GetXRDeviceManagerScriptServices().LoadDeviceByName(ScriptingStringArrayToUTF8(prioritizedDeviceNameList), enabled);
}

ScriptingArrayPtr XR_XRSettings_get_supportedDevices()
{
    return NewScriptingStringArray(GetXRDeviceManagerScriptServices().GetSupportedDevices());
}

// ---------------------------------------------------------------------------------------------
// XRDevice

bool XR_XRDevice_get_isPresent()
{
    const VRDeviceInterface* device = Device();
    return device != nullptr && device->GetPresent();
}

int32_t XR_XRDevice_get_userPresence()
{
    const VRDeviceInterface* device = Device();
    // The neutral value here is -1, which keeps a missing device apart from a presence value of 0.
    return device != nullptr ? device->GetUserPresence() : -1;
}

ScriptingStringPtr XR_XRDevice_get_family()
{
    return DeviceText(&VRDeviceInterface::GetFamily);
}

ScriptingStringPtr XR_XRDevice_get_model()
{
    return DeviceText(&VRDeviceInterface::GetModel);
}

float XR_XRDevice_get_refreshRate()
{
    const VRDeviceInterface* device = Device();
    return device != nullptr ? device->GetRefreshRate() : 0.0f;
}

int32_t XR_XRDevice_GetTrackingSpaceType()
{
    VRDeviceInterface* device = Device();
    return device != nullptr ? device->GetTrackingSpaceType() : 0;
}

bool XR_XRDevice_SetTrackingSpaceType(int32_t trackingSpaceType)
{
    VRDeviceInterface* device = Device();
    // False stands both for a missing device and for a device that answers false, so a script
    // cannot tell the two apart from the result.
    return device != nullptr && device->SetTrackingSpaceType(trackingSpaceType);
}

void XR_XRDevice_INTERNAL_CALL_GetNativePtr(void** value)
{
    RaiseArgumentNullIfNull(value, "value");
    const VRDeviceInterface* device = Device();
    *value = device != nullptr ? device->GetNativePointer() : nullptr;
}

void XR_XRDevice_DisableAutoXRCameraTrackingInternal(ScriptingObjectPtr camera, bool disabled)
{
    // A camera without a native object is ignored and raises nothing. The device is given the
    // instance ID, not the pointer, so this call leaves it no reference to the camera.
    const Object* native = NativeOrNull<Object>(camera);
    VRDeviceInterface* device = Device();
    if (device != nullptr && native != nullptr)
        device->DisableAutoCameraTracking(native->GetInstanceID(), disabled);
}

float XR_XRDevice_get_fovZoomFactor()
{
    const VRDeviceInterface* device = Device();
    return device != nullptr ? device->GetFovZoomFactor() : 0.0f;
}

void XR_XRDevice_set_fovZoomFactor(float value)
{
    if (VRDeviceInterface* device = Device())
        device->SetFovZoomFactor(value);
}

// ---------------------------------------------------------------------------------------------
// XRStats: the device answers only while active; a value it lacks reads false with 0.

template<typename Value>
bool DeviceStatistic(Value* out, bool (VRDeviceInterface::*query)(Value&) const)
{
    RaiseArgumentNullIfNull(out, "value");
    Value value = 0;
    const VRDeviceInterface* device = Device();
    // The tests run from left to right, so the query is called only on a loaded and active device.
    // It writes to a local: if it answers false after touching the value, the script still reads
    // 0.
    const bool has = device != nullptr && device->IsActive() && (device->*query)(value);
    *out = has ? value : 0;
    return has;
}

bool XR_XRStats_TryGetGPUTimeLastFrame(float* gpuTimeLastFrame)
{
    return DeviceStatistic(gpuTimeLastFrame, &VRDeviceInterface::TryGetGPUTimeLastFrame);
}

bool XR_XRStats_TryGetDroppedFrameCount(int32_t* droppedFrameCount)
{
    return DeviceStatistic(droppedFrameCount, &VRDeviceInterface::TryGetDroppedFrameCount);
}

bool XR_XRStats_TryGetFramePresentCount(int32_t* framePresentCount)
{
    return DeviceStatistic(framePresentCount, &VRDeviceInterface::TryGetFramePresentCount);
}

// ---------------------------------------------------------------------------------------------
// InputTracking. A node id is a script's number: the device answers zero and identity for one
// that names no posed node.

void XR_InputTracking_INTERNAL_CALL_GetLocalPosition(int32_t node, float* value)
{
    RaiseArgumentNullIfNull(value, "value");
    // Zeros are written before the device is asked, so the script's vector is defined even when no
    // device is loaded.
    value[0] = value[1] = value[2] = 0.0f;
    if (const VRDeviceInterface* device = Device())
        device->GetNodeLocalPosition(node, value);
}

void XR_InputTracking_INTERNAL_CALL_GetLocalRotation(int32_t node, float* value)
{
    RaiseArgumentNullIfNull(value, "value");
    value[0] = value[1] = value[2] = 0.0f;
    // The fourth component is the quaternion's w; (0, 0, 0, 1) is the identity, whereas four zeros
    // would be no rotation at all.
    value[3] = 1.0f;
    if (const VRDeviceInterface* device = Device())
        device->GetNodeLocalRotation(node, value);
}

void XR_InputTracking_Recenter()
{
    VRDeviceInterface* device = Device();
    // A device that is loaded but not active ignores the request, a stricter test than the setters
    // make.
    if (device != nullptr && device->IsActive())
        device->Recenter();
}

ScriptingStringPtr XR_InputTracking_GetNodeName(uint64_t uniqueID)
{
    const VRDeviceInterface* device = Device();
    if (device == nullptr)
        return nullptr;
    // Only an empty cache is refreshed. A filled one is searched as it stands, even if its frame
    // has passed, so the names belong to the last copy made. If the device had no nodes this
    // frame, the refresh returns at once and the search finds nothing.
    if (NodeCache().count == 0)
        RefreshNodeCache(*device);
    const XRNodeCache& cache = NodeCache();
    for (int32_t i = 0; i < cache.count; ++i)
    {
        const QueltVRTrackedObjectInfo& node = cache.buffer[size_t(i)];
        // A device's name need not be terminated.
        if (node.uniqueID == uniqueID)
            return ScriptingStringFromUTF8Length(node.name, static_cast<uint32_t>(strnlen(node.name, sizeof(node.name))));
    }
    return nullptr;
}

void XR_InputTracking_GetNodeStatesInternal(ScriptingObjectPtr nodeStates)
{
    const VRDeviceInterface* device = Device();
    if (device == nullptr)
        return;
    // The refresh comes before the buffer and count are read, because it can resize the buffer and
    // so move its records.
    RefreshNodeCache(*device);
    const ScriptingClassPtr elementClass = XRNodeStateClass();
    if (elementClass == nullptr)
        return;
    const dynamic_array<QueltVRTrackedObjectInfo>& nodes = NodeCache().buffer;
    const uint32_t count = static_cast<uint32_t>(NodeCache().count);
    // The element size given here has to be that of the struct copied below, as ElementPtr's
    // result is written with exactly that many bytes.
    ManagedListFill fill(nodeStates, elementClass, sizeof(ManagedXRNodeState), count);
    if (!fill.IsValid())
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        const QueltVRTrackedObjectInfo& node = nodes[i];
        // The element is put together in a local and then copied as bytes, so the managed memory
        // is not accessed through a typed pointer. Each array copy takes its size from the managed
        // field.
        ManagedXRNodeState state;
        state.nodeType = node.nodeType;
        state.availableData = node.availableData;
        std::memcpy(state.position, node.position, sizeof(state.position));
        std::memcpy(state.rotation, node.rotation, sizeof(state.rotation));
        std::memcpy(state.velocity, node.velocity, sizeof(state.velocity));
        std::memcpy(state.angularVelocity, node.angularVelocity, sizeof(state.angularVelocity));
        std::memcpy(state.acceleration, node.acceleration, sizeof(state.acceleration));
        std::memcpy(state.angularAcceleration, node.angularAcceleration, sizeof(state.angularAcceleration));
        // Device code writes the tracked byte: any value but 0 means tracked, so it is read as a byte.
        unsigned char trackedByte;
        std::memcpy(&trackedByte, &node.tracked, sizeof(trackedByte));
        // Any non-zero byte becomes 1: a device that writes 0xFF gives the script 1, not 255.
        state.tracked = trackedByte != 0 ? 1 : 0;
        state.uniqueID = node.uniqueID;
        std::memcpy(fill.ElementPtr(i), &state, sizeof(state));
    }
    fill.Finish(count);
}

bool XR_InputTracking_get_disablePositionalTracking()
{
    const VRDeviceInterface* device = Device();
    return device != nullptr && device->GetPositionalTrackingDisabled();
}

void XR_InputTracking_set_disablePositionalTracking(bool value)
{
    if (VRDeviceInterface* device = Device())
        device->SetPositionalTrackingDisabled(value);
}

// ---------------------------------------------------------------------------------------------
// Boundary: type 0 is the play area, 1 the tracked area; any other number names no boundary.

bool IsBoundaryType(int32_t type)
{
    return type == 0 || type == 1;
}

bool XR_Boundary_TryGetDimensionsInternal(float* dimensionsOut, int32_t boundaryType)
{
    const VRDeviceInterface* device = Device();
    // A null output gives false here and raises nothing. The type is checked before the device
    // sees it, so the device is asked only about 0 or 1.
    return device != nullptr && dimensionsOut != nullptr && IsBoundaryType(boundaryType) &&
        device->TryGetBoundaryDimensions(boundaryType, dimensionsOut);
}

bool XR_Boundary_TryGetGeometryInternal(ScriptingObjectPtr geometry, int32_t boundaryType)
{
    const VRDeviceInterface* device = Device();
    // The type has to be checked before the loop below, which takes every value other than 0 for
    // the tracked area and would answer a type of 7 with that geometry.
    if (device == nullptr || !device->HasBoundaryGeometry() || !IsBoundaryType(boundaryType))
        return false;
    // The device writes at most the capacity it is given: the buffer grows until the boundary fits,
    // up to a bound no real boundary reaches.
    constexpr int32_t kMaxBoundaryPoints = 1 << 16;
    dynamic_array<float> points;
    int32_t capacity = 64;
    int32_t count = 0;
    // A full buffer may mean that points were cut off, so only a count below the capacity ends the
    // search early. For 100 points the first call fills 64, the capacity doubles to 128, and the
    // second call answers 100 and stops. At 65536 points the result is taken even if full, so the
    // loop makes at most 11 calls.
    for (;;)
    {
        points.resize_uninitialized(static_cast<size_t>(capacity) * 3);
        count = boundaryType == 0 ? device->GetPlayAreaGeometry(points.data(), capacity)
                                  : device->GetTrackedAreaGeometry(points.data(), capacity);
        if (count < capacity || capacity >= kMaxBoundaryPoints)
            break;
        capacity *= 2;
    }
    // A negative count is below any capacity, so it ends the loop at once and is treated as a
    // boundary without points. The call still answers true.
    if (count < 0)
        count = 0;
    ScriptingClassPtr vector3 = GetCoreScriptingClasses().Class(kCoreRowVector3);
    ManagedListFill fill(geometry, vector3, 3 * sizeof(float), static_cast<uint32_t>(count));
    if (!fill.IsValid())
        return true;
    // Points lie in the buffer as three floats each, so point 2 starts at float 6.
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(fill.ElementPtr(static_cast<uint32_t>(i)), &points[static_cast<size_t>(i) * 3], 3 * sizeof(float));
    fill.Finish(static_cast<uint32_t>(count));
    return true;
}

bool XR_Boundary_get_visible()
{
    const VRDeviceInterface* device = Device();
    return device != nullptr && device->GetBoundaryVisible();
}

void XR_Boundary_set_visible(bool value)
{
    if (VRDeviceInterface* device = Device())
        device->SetBoundaryVisible(value);
}

bool XR_Boundary_get_configured()
{
    const VRDeviceInterface* device = Device();
    return device != nullptr && device->GetBoundaryConfigured();
}

// ---------------------------------------------------------------------------------------------
// VRTestMock: no mock device is driven from scripts on this player; every call accepts its
// arguments and does nothing.

void VRTestMock_Reset() {}
// The parameters are unnamed but keep their types, since a registered function has to match the
// arguments the managed declaration passes.
void VRTestMock_AddTrackedDevice(int32_t) {}
void VRTestMock_INTERNAL_CALL_UpdateTrackedDevice(int32_t, const float*, const float*) {}
void VRTestMock_INTERNAL_CALL_UpdateLeftEye(const float*, const float*) {}
void VRTestMock_INTERNAL_CALL_UpdateRightEye(const float*, const float*) {}
void VRTestMock_INTERNAL_CALL_UpdateCenterEye(const float*, const float*) {}
void VRTestMock_INTERNAL_CALL_UpdateHead(const float*, const float*) {}
void VRTestMock_INTERNAL_CALL_UpdateLeftHand(const float*, const float*) {}
void VRTestMock_INTERNAL_CALL_UpdateRightHand(const float*, const float*) {}
void VRTestMock_AddController(ScriptingStringPtr) {}
void VRTestMock_UpdateControllerAxis(ScriptingStringPtr, int32_t, float) {}
void VRTestMock_UpdateControllerButton(ScriptingStringPtr, int32_t, bool) {}
} // namespace

#include "XRBindings.gen.h"

// Joins the two registrars into one function, because the XR module's hook is given a single one.
void RegisterXRInternalCalls()
{
    RegisterXRBindings();
    RegisterVRTestMockBindings();
}

int32_t GetXRNodeCacheSize()
{
    return NodeCache().count;
}

int32_t GetXRNodeCacheCopyCount()
{
    return NodeCache().copies;
}

// Both fields have to be cleared: RefreshNodeCache looks at the filled flag, while GetNodeName
// looks at the count and would otherwise go on searching the old nodes. The buffer keeps its size
// and the copy counter keeps its total.
void ResetXRNodeCache()
{
    NodeCache().count = 0;
    NodeCache().filled = false;
}

namespace
{
// The constructor only hands over a function pointer. The registration itself runs later, when the
// module's hook is called.
struct XRBindingsInstallation
{
    XRBindingsInstallation() { SetXRScriptBindingsHook(&RegisterXRInternalCalls); }
};
XRBindingsInstallation s_XRBindingsInstallation;
} // namespace

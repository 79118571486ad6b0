// "OpenVR": a head-mounted display driven through the VR runtime "openvr_api" (VRRuntimeInterface.h).
// The definition's initialise entry loads the runtime, opens its four interfaces and fills the
// device block; the VRDevice then calls the block's entries on the main thread and, for the
// tracking update, the submission and the runtime's shutdown, where graphics commands run.
//
// Everything the runtime answers is untrusted: sizes are held to what the engine can make, counts
// to the buffers they fill, strings are read within their buffers and floats that are not numbers
// fall back to the defaults.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Plugins/PluginAPI.h"
#include "Runtime/Core/Plugins/PluginInterfaceRegistry.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Services/VulkanEyeTextureServices.h"
#include "Runtime/GfxDevice/Services/VulkanExtensionRequestServices.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/XR/Devices/BuiltinVRDevices.h"
#include "Runtime/XR/Devices/QueltVRDeviceDefinition.h"
#include "Runtime/XR/Devices/VRControllerState.h"
#include "Runtime/XR/Devices/VRDeviceCallbacks.h"
#include "Runtime/XR/Devices/VROutputChannelRecords.h"
#include "Runtime/XR/OpenVR/OpenVRDeviceState.h"

namespace
{
// Initialisation accepts this renderer and the Vulkan one (21) and refuses the rest. The choice
// also decides row order, texture type and whether images need a hand-off at submission.
constexpr int32_t kOpenVRRendererGLCore = 17;
// Stands in when no system interface is open or when a recommended side is 0 or above the largest
// eye size.
constexpr int32_t kOpenVRDefaultEyeWidth = 1512;
constexpr int32_t kOpenVRDefaultEyeHeight = 1680;
constexpr int32_t kOpenVRLargestEyeSize = 16384;
// Holds an eye to 4096 * 3 = 12288 indices, so the 32-bit counts and the buffer sizes computed
// from them cannot overflow.
constexpr uint32_t kOpenVRLargestHiddenAreaTriangles = 4096;
constexpr uint32_t kOpenVRLargestCollisionQuads = 1024;
// A longer extension list is ignored as a whole instead of being cut, since a cut could leave half
// a name at its end.
constexpr uint32_t kOpenVRLargestExtensionText = 64 * 1024;
constexpr int32_t kOpenVRRendererVulkan = 21;
constexpr size_t kOpenVRPropertyBufferSize = 128;
constexpr float kOpenVRDefaultRefreshRate = 90.0f;
constexpr uint16_t kOpenVRLongestPulse = 3999; // microseconds
constexpr uint32_t kOpenVRSurfaceSRGB = 0x04;   // the graphics devices' surface flag
constexpr uint32_t kOpenVRFormatUNorm = 37;     // VK_FORMAT_R8G8B8A8_UNORM
constexpr uint32_t kOpenVRFormatSRGB = 43;      // VK_FORMAT_R8G8B8A8_SRGB
constexpr int32_t kOpenVRTransferSourceLayout = 6; // VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL
constexpr uint32_t kOpenVRMemoryRead = 0x8000;     // VK_ACCESS_MEMORY_READ_BIT
constexpr uint32_t kOpenVRTransferStage = 0x1000;  // VK_PIPELINE_STAGE_TRANSFER_BIT
constexpr uint32_t kOpenVRAllCommandsStage = 0x10000;
constexpr uint32_t kOpenVRTopOfPipeStage = 0x1;

// Both buffers are owned and come from kMemVR. The empty mesh is a count of 0 with two null
// pointers, which is also what an eye without a hidden area answers.
struct OpenVRHiddenArea
{
    int32_t indexCount = 0;
    int32_t* indices = nullptr;
    float* vertices = nullptr; // (x, y) pairs, one per index
};

using OpenVRRendererQuery = int32_t (*)();
// Set at registration and called at each initialisation; null means the renderer is unknown and
// the device refuses to start.
OpenVRRendererQuery s_RendererQuery = nullptr;
int32_t s_Renderer = 0;
const QueltVRDeviceRegistration* s_Registration = nullptr;
// The one device state. Initialisation creates it; event 15 or a failed initialisation destroys
// it. It can outlive the runtime, so entries that need an interface test that pointer as well as
// this one.
OpenVRDeviceState* s_State = nullptr;
// Index 0 is the left eye, 1 the right. The meshes live outside the state but are freed together
// with it.
OpenVRHiddenArea s_HiddenAreas[2];

void FreeOpenVRHiddenArea(OpenVRHiddenArea& mesh)
{
    // First use passes two null pointers here. Resetting the struct afterwards keeps freed buffers
    // from being handed out by OpenVROcclusionMesh or freed a second time.
    FreeMemory(mesh.indices, kMemVR);
    FreeMemory(mesh.vertices, kMemVR);
    mesh = OpenVRHiddenArea();
}

void FreeOpenVRVulkanTexture(int32_t eye)
{
    // The eye's entry in eyeTextures still holds the address of the freed record after this, so a
    // caller that keeps the state must overwrite it, as the create and destroy entries do.
    FreeMemory(s_State->vulkanTextures[eye], kMemVR);
    s_State->vulkanTextures[eye] = nullptr;
}

void DestroyOpenVRState()
{
    if (s_State == nullptr)
        return;
    // The records are reached through s_State, so they go before it. The state was built with
    // placement new, hence the explicit destructor call ahead of freeing its memory.
    for (int32_t eye = 0; eye < 2; ++eye)
        FreeOpenVRVulkanTexture(eye);
    s_State->~OpenVRDeviceState();
    FreeMemory(s_State, kMemVR);
    s_State = nullptr;
    for (OpenVRHiddenArea& mesh : s_HiddenAreas)
        FreeOpenVRHiddenArea(mesh);
}

bool OpenVRHasSystem()
{
    return s_State != nullptr && s_State->api.system != nullptr;
}

core::string ReadOpenVRStringProperty(uint32_t device, int32_t property)
{
    // The error code is not consulted: the buffer starts zeroed, so a call that writes nothing
    // reads as an empty string. The bounded length covers an answer that fills all 128 bytes
    // without a terminator.
    char buffer[kOpenVRPropertyBufferSize] = {};
    int32_t error = 0;
    s_State->api.system->GetStringTrackedDeviceProperty(device, property, buffer, sizeof(buffer), &error);
    return core::string(buffer, strnlen(buffer, sizeof(buffer)));
}

void CopyOpenVRNodes(QueltVRTrackedObjectInfo* to, const QueltVRTrackedObjectInfo* from)
{
    // Copies the whole array, free slots included, so nodes that vanished are cleared from the
    // target too. The caller holds nodesMutex, or a reader could see half of one update and half
    // of another.
    std::memcpy(to, from, sizeof(QueltVRTrackedObjectInfo) * kOpenVRNodeSlots);
}

// The recommended eye size, halved when the runtime asks for low resources; a changed request
// marks the device's eye textures dirty.
void RefreshOpenVREyeTextureSize(VRDeviceCallbacks& block)
{
    int32_t width = kOpenVRDefaultEyeWidth;
    int32_t height = kOpenVRDefaultEyeHeight;
    if (OpenVRHasSystem())
    {
        uint32_t recommendedWidth = 0, recommendedHeight = 0;
        s_State->api.system->GetRecommendedRenderTargetSize(&recommendedWidth, &recommendedHeight);
        // A size the engine could not make keeps the default.
        if (recommendedWidth > 0 && recommendedHeight > 0 && recommendedWidth <= kOpenVRLargestEyeSize && recommendedHeight <= kOpenVRLargestEyeSize)
        {
            width = static_cast<int32_t>(recommendedWidth);
            height = static_cast<int32_t>(recommendedHeight);
        }
    }
    // Halving applies to the default size as well: 1512 x 1680 becomes 756 x 840. A side of 1
    // would halve to 0, so 1 is the floor.
    if (s_State != nullptr && s_State->api.compositor != nullptr && s_State->api.compositor->ShouldAppRenderWithLowResources())
    {
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    }
    // Compared before the fields are overwritten, since afterwards they would match by definition.
    // Repeated calls with the same answer therefore do not mark the textures again.
    const bool changed = block.eyeTextureWidth != width || block.eyeTextureHeight != height || block.supportedLayouts != 3 ||
                         block.eyeTextureSetCount != 1;
    block.eyeTextureWidth = width;
    block.eyeTextureHeight = height;
    block.supportedLayouts = 3;
    block.eyeTextureSetCount = 1;
    if (changed && s_Registration != nullptr && s_Registration->SetEyeTexturesDirty != nullptr)
        s_Registration->SetEyeTexturesDirty();
}

// The stage that waits for an image back in its old layout: attachments (2), depth (3, 4) and
// sampled (5) images.
uint32_t OpenVRStageForLayout(int32_t layout)
{
    // Depth layouts have no case of their own and fall to the top of the pipe together with any
    // other layout; TakeOpenVREyeImageBack then asks for no access.
    switch (layout)
    {
        case 2: return 1024;
        case 5: return 8;
        default: return kOpenVRTopOfPipeStage;
    }
}

// What the runtime's compositor calls around its own use of the engine's queue.
void LockOpenVRQueue(void*)
{
    LockVulkanQueue();
}

void UnlockOpenVRQueue(void*)
{
    UnlockVulkanQueue();
}

// The runtime is given the address of this object, so it has static lifetime;
// ShutDownOpenVRRuntime takes it back before the compositor goes. Both callbacks ignore the
// context, which is why it is null.
const VRRuntimeVulkanQueueGuard kOpenVRQueueGuard = {nullptr, &LockOpenVRQueue, &UnlockOpenVRQueue};

// An eye image on its way to the runtime: in the transfer-source layout while Submit reads it.
struct OpenVREyeHandOff
{
    const void* image = nullptr;
    int32_t oldLayout = 0;
    uint32_t oldAccess = 0;
    uint32_t keptAccess = 0; // non-zero: a barrier was recorded and goes back after Submit
};

OpenVREyeHandOff HandOpenVREyeImageOver(const void* image)
{
    OpenVREyeHandOff handOff;
    handOff.image = image;
    VulkanEyeImageDescription description;
    // An image the Vulkan device does not know keeps the record's zeros, so no barrier is recorded
    // and nothing is undone later. The same holds for an image already in the transfer-source
    // layout, except that the device is still flushed.
    if (image != nullptr && DescribeVulkanEyeImage(image, description))
    {
        handOff.oldLayout = description.layout;
        handOff.oldAccess = description.accessMask;
        if (description.layout != kOpenVRTransferSourceLayout)
            handOff.keptAccess = RecordVulkanEyeImageBarrier(image, description.accessMask, description.layout,
                kOpenVRTransferSourceLayout, kOpenVRMemoryRead, kOpenVRAllCommandsStage, kOpenVRTransferStage);
        // The flush follows the barrier and precedes the caller's Submit: the drawing into the eye
        // and the layout change have to leave the engine's pending commands before the runtime
        // reads the image.
        if (GfxDevice* device = GetExecutingGfxDevice())
            device->Flush();
    }
    return handOff;
}

void TakeOpenVREyeImageBack(const OpenVREyeHandOff& handOff)
{
    if (handOff.keptAccess == 0)
        return;
    // An image that came from layout 5 goes back with stage 8 and its old access mask. One that
    // came from a layout without a case gets the top of the pipe and an access mask of 0.
    const uint32_t stage = OpenVRStageForLayout(handOff.oldLayout);
    // The top of the pipe waits for no access; elsewhere the image gets back the access the
    // engine tracks for it.
    RecordVulkanEyeImageBarrier(handOff.image, handOff.keptAccess, kOpenVRTransferSourceLayout, handOff.oldLayout,
        stage == kOpenVRTopOfPipeStage ? 0 : handOff.oldAccess, kOpenVRTransferStage, stage);
}

// Submits both eyes' textures with the region of the texture each shows.
void SubmitOpenVREyes()
{
    OpenVRDeviceState& state = *s_State;
    if (state.api.compositor == nullptr || (state.eyeLayout & (kVRNativeEyeRightEyeOwnTexture | kVRNativeEyeSideBySide)) == 0)
        return;
    const bool vulkan = s_Renderer == kOpenVRRendererVulkan;
    // Without the guard the runtime and the engine could use the same queue at once, so a refusal
    // turns off submission under Vulkan while the rest of the device keeps running.
    if (vulkan && state.vulkanQueueRefused)
        return;
    // The scale shrinks the region shown, measured from the start of each eye's part. At 0.8,
    // side-by-side eyes show u from 0 to 0.4 and from 0.5 to 0.9, separate textures u from 0 to
    // 0.8. GL takes v from 0 to 0.8; Vulkan gets 0.8 to 0, which flips the rows.
    const float scale = state.renderViewportScale;
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        VRRuntimeTextureBounds bounds;
        if ((state.eyeLayout & kVRNativeEyeSideBySide) != 0)
        {
            bounds.uMin = eye == 0 ? 0.0f : 0.5f;
            bounds.uMax = eye == 0 ? 0.5f * scale : 0.5f * scale + 0.5f;
        }
        else
        {
            bounds.uMin = 0.0f;
            bounds.uMax = scale;
        }
        // GL textures hold their rows bottom first; other renderers' top first.
        bounds.vMin = s_Renderer == kOpenVRRendererGLCore ? 0.0f : scale;
        bounds.vMax = s_Renderer == kOpenVRRendererGLCore ? scale : 0.0f;
        VRRuntimeTexture texture;
        // The right eye has a texture of its own only in that layout. Side by side, both eyes
        // submit texture 0 and differ only in their u range.
        const bool ownTexture = eye == 1 && (state.eyeLayout & kVRNativeEyeRightEyeOwnTexture) != 0;
        const int32_t source = ownTexture ? 1 : 0;
        texture.handle = state.eyeTextures[source];
        texture.type = vulkan ? kVRRuntimeTextureVulkan : kVRRuntimeTextureOpenGL;
        texture.colorSpace = 0;
        if (!vulkan)
        {
            state.api.compositor->Submit(eye, &texture, &bounds, 0);
            continue;
        }
        // Under Vulkan the handle is the address of the eye's record. It is 0 when no record could
        // be made, and that eye is skipped while the other is still submitted.
        if (texture.handle == 0)
            continue;
        const OpenVREyeHandOff handOff = HandOpenVREyeImageOver(state.eyeImages[source]);
        state.api.compositor->Submit(eye, &texture, &bounds, 0);
        TakeOpenVREyeImageBack(handOff);
    }
}

void ShutDownOpenVRRuntime()
{
    OpenVRDeviceState& state = *s_State;
    // The order matters: the block lets go of the system pointer and the queue guard is withdrawn
    // while the compositor still exists, then the interfaces are cleared, and only then does the
    // runtime stop. The looked-up entry points stay, so a later initialisation with this state can
    // start the runtime again without loading the library anew.
    if (state.block != nullptr)
        state.block->nativePointer = nullptr;
    if (s_Renderer == kOpenVRRendererVulkan && state.api.compositor != nullptr)
        state.api.compositor->SetVulkanQueueGuard(nullptr);
    state.api.system = nullptr;
    state.api.chaperone = nullptr;
    state.api.chaperoneSetup = nullptr;
    state.api.compositor = nullptr;
    if (state.api.shutdownInternal != nullptr)
        state.api.shutdownInternal();
    ReportMessage("OpenVR Shutdown");
}

// [Block entries] ------------------------------------------------------------------------------

void OpenVREvent(int32_t code, uint32_t)
{
    if (s_State == nullptr)
        return;
    // currentNodes is the set OpenVRCopyTrackedNodes hands out. Event 3 fills it with the render
    // poses and event 8 with the game poses, so what a reader gets depends on which event came
    // last.
    switch (code)
    {
        case 3:
        {
            MutexAutoLock lock(s_State->nodesMutex);
            CopyOpenVRNodes(s_State->currentNodes, s_State->renderNodes);
            break;
        }
        case 8:
        {
            {
                // The inner scope ends the lock before the size refresh, which calls into the
                // runtime and possibly the engine's dirty callback; neither should run with the
                // nodes locked.
                MutexAutoLock lock(s_State->nodesMutex);
                CopyOpenVRNodes(s_State->currentNodes, s_State->gameNodes);
            }
            if (s_State->block != nullptr)
                RefreshOpenVREyeTextureSize(*s_State->block);
            break;
        }
        case 14:
            // Recentring applies only while the compositor tracks in the seated space; in another
            // space the event does nothing.
            if (s_State->api.compositor != nullptr && OpenVRHasSystem() && s_State->api.compositor->GetTrackingSpace() == kVRRuntimeSeated)
                s_State->api.system->ResetSeatedZeroPose();
            break;
        // Frees the state without stopping the runtime. The graphics event 9 does the stopping and
        // returns at once when the state is gone, so it has to run before this one.
        case 15: DestroyOpenVRState(); break;
        default: break;
    }
}

void OpenVRGraphicsEvent(int32_t event, uint32_t data, uint32_t)
{
    if (s_State == nullptr)
        return;
    switch (event)
    {
        case 2: SubmitOpenVREyes(); break;
        case 3: UpdateOpenVRTracking(*s_State); break;
        case 7:
        {
            // The event's integer carries the bits of a float, copied rather than converted:
            // 0x3F000000 arrives as 0.5. A value that is not finite leaves the previous scale in
            // force.
            float scale = 1.0f;
            std::memcpy(&scale, &data, sizeof(scale));
            if (std::isfinite(scale))
                s_State->renderViewportScale = scale;
            break;
        }
        case 9: ShutDownOpenVRRuntime(); break;
        default: break;
    }
}

void OpenVRCopyTrackedNodes(QueltVRTrackedObjectInfo* slots, int32_t count)
{
    if (s_State == nullptr || slots == nullptr)
        return;
    // Used nodes are packed to the front: with slots 0 and 3 in use, they land in places 0 and 1.
    // Places beyond the last one written keep what the caller had there, and a count of 0 or less
    // writes nothing.
    int32_t written = 0;
    for (const QueltVRTrackedObjectInfo& node : s_State->currentNodes)
    {
        if (written >= count)
            break;
        if (node.nodeType != kQueltVRNodeFreeSlot)
            slots[written++] = node;
    }
}

void OpenVRUpdateDeviceInfo(VRDeviceCallbacks* block, float)
{
    if (s_State == nullptr || block == nullptr)
        return;
    OpenVRDeviceState& state = *s_State;
    // Tracked device 0 is the headset in OpenVR. While it is disconnected, the strings and the
    // model name of the last connected update stay in place.
    if (OpenVRHasSystem() && state.api.system->IsTrackedDeviceConnected(0))
    {
        state.trackingSystemName = ReadOpenVRStringProperty(0, kVRRuntimeTrackingSystemName);
        state.modelNumber = ReadOpenVRStringProperty(0, kVRRuntimeModelNumber);
        state.renderModelName = ReadOpenVRStringProperty(0, kVRRuntimeRenderModelName);
        state.serialNumber = ReadOpenVRStringProperty(0, kVRRuntimeSerialNumber);
        // Clearing first removes the tail of a longer earlier name. A name that fills the field
        // leaves no terminator, so readers must bound their read by the field's size, as
        // OpenVRInitialize does.
        std::memset(block->modelName, 0, sizeof(block->modelName));
        std::memcpy(block->modelName, state.modelNumber.c_str(), std::min(state.modelNumber.size(), sizeof(block->modelName)));
    }
    RefreshOpenVREyeTextureSize(*block);

    // Half-angles in degrees: left, right, top, bottom of each eye.
    float halfAngles[2][4];
    // 45 degrees on each side gives a vertical field of 90 and an aspect of 1. The default is
    // replaced side by side, so one unusable tangent does not spoil the other three.
    for (auto& eye : halfAngles)
        std::fill(eye, eye + 4, 45.0f);
    if (OpenVRHasSystem())
        for (int32_t eye = 0; eye < 2; ++eye)
        {
            float tangents[4] = {0, 0, 0, 0};
            state.api.system->GetProjectionRaw(eye, &tangents[0], &tangents[1], &tangents[2], &tangents[3]);
            for (int32_t side = 0; side < 4; ++side)
                if (std::isfinite(tangents[side]))
                    halfAngles[eye][side] = std::atan(std::fabs(tangents[side])) * (180.0f / 3.14159265f);
        }
    // The single field of view must cover both eyes, so the largest upward or downward half-angle
    // is doubled. The width averages the outer sides, the left eye's left and the right eye's
    // right. With 50 degrees on both and 55 as the largest vertical half-angle, the field is 110
    // and the aspect tan 50 / tan 55, about 0.83.
    float vertical = 2.0f * std::max({halfAngles[0][2], halfAngles[0][3], halfAngles[1][2], halfAngles[1][3]});
    const float toRadians = 3.14159265f / 180.0f;
    float aspect = std::tan((halfAngles[0][0] + halfAngles[1][1]) * 0.5f * toRadians) / std::tan(vertical * 0.5f * toRadians);
    // Optics without height or width (tangents of 0) would hand the cameras an aspect of 0 or one
    // that is not a number: the 45-degree default stands instead.
    if (!(vertical > 0.0f) || !std::isfinite(aspect) || !(aspect > 0.0f))
    {
        vertical = 90.0f;
        aspect = 1.0f;
    }
    block->fieldOfView = vertical;
    block->aspect = aspect;
    block->eyeViewportOffset[0] = block->eyeViewportOffset[1] = 0.15f;
    block->eyeViewportScale[0] = block->eyeViewportScale[1] = 0.7f;

    // The headset's own frequency is taken only when the call reports no error and the value is
    // finite and above 0; otherwise the rate stays at 90.
    float refresh = kOpenVRDefaultRefreshRate;
    if (OpenVRHasSystem())
    {
        int32_t error = 0;
        const float frequency = state.api.system->GetFloatTrackedDeviceProperty(0, kVRRuntimeDisplayFrequency, &error);
        if (error == 0 && std::isfinite(frequency) && frequency > 0.0f)
            refresh = frequency;
    }
    block->refreshRate = refresh;
}

// Under Vulkan the record the runtime is handed for an eye's engine image; null when the Vulkan
// device does not know the image or its queue.
VRRuntimeVulkanTexture* MakeOpenVRVulkanTexture(const void* image, int32_t width, int32_t height, uint32_t flags)
{
    VulkanEyeImageDescription description;
    VulkanQueueHandles handles;
    if (image == nullptr || width <= 0 || height <= 0 || !DescribeVulkanEyeImage(image, description) ||
        !GetVulkanQueueHandles(handles))
        return nullptr;
    // The caller owns the record and releases it with FreeOpenVRVulkanTexture. It has to outlive
    // this call because its address becomes the eye's texture handle and is read at each
    // submission.
    auto* record = static_cast<VRRuntimeVulkanTexture*>(
        AllocateMemory(sizeof(VRRuntimeVulkanTexture), alignof(VRRuntimeVulkanTexture), kMemVR));
    std::memset(record, 0, sizeof(*record));
    record->image = description.image;
    record->device = handles.device;
    record->physicalDevice = handles.physicalDevice;
    record->instance = handles.instance;
    record->queue = handles.queue;
    record->queueFamilyIndex = handles.queueFamilyIndex;
    record->width = static_cast<uint32_t>(width);
    record->height = static_cast<uint32_t>(height);
    record->sampleCount = description.samples;
    // The format follows the flags the texture was created with, not the image's description: with
    // the sRGB flag set the runtime is told 43, otherwise 37.
    record->format = (flags & kOpenVRSurfaceSRGB) != 0 ? kOpenVRFormatSRGB : kOpenVRFormatUNorm;
    return record;
}

// The engine makes the eye textures; the device keeps each eye's texture to submit it (under
// Vulkan the engine image, described in a record for the runtime).
bool OpenVRCreateNativeEyeTexture(int32_t eye, int32_t, int32_t width, int32_t height, uint32_t flags, int32_t layoutFlags,
    uint64_t* nativeTexture)
{
    if (s_State == nullptr || (eye != 0 && eye != 1))
        return false;
    const uint64_t native = nativeTexture != nullptr ? *nativeTexture : 0;
    if (s_Renderer == kOpenVRRendererVulkan)
    {
        // An eye may be created again without having been destroyed, so the old record is freed
        // first or it would leak.
        FreeOpenVRVulkanTexture(eye);
        s_State->eyeImages[eye] = reinterpret_cast<const void*>(native);
        s_State->vulkanTextures[eye] = MakeOpenVRVulkanTexture(s_State->eyeImages[eye], width, height, flags);
        // A record that could not be made turns into handle 0 here, which SubmitOpenVREyes takes
        // as the sign to skip the eye.
        s_State->eyeTextures[eye] = reinterpret_cast<uint64_t>(s_State->vulkanTextures[eye]);
    }
    else
        s_State->eyeTextures[eye] = native;
    // One layout value serves both eyes, so the latest creation decides how both are submitted.
    s_State->eyeLayout = layoutFlags;
    // The answer is false even when the texture was noted: the device makes no texture itself and
    // only remembers the engine's.
    return false;
}

bool OpenVRDestroyNativeEyeTexture(int32_t eye, int32_t, uint32_t)
{
    if (s_State == nullptr || (eye != 0 && eye != 1))
        return false;
    if (s_Renderer == kOpenVRRendererVulkan)
    {
        FreeOpenVRVulkanTexture(eye);
        s_State->eyeImages[eye] = nullptr;
    }
    s_State->eyeTextures[eye] = 0;
    // A layout of 0 stops SubmitOpenVREyes for both eyes, even when only one was destroyed, until
    // the next creation sets it again.
    s_State->eyeLayout = 0;
    return false;
}

bool OpenVRProjection(int32_t eye, float matrix[16], float nearClip, float farClip)
{
    // Eyes 0 and 1 are left and right, 2 is the centre. On each false answer the caller's matrix
    // is still untouched, because it is written only after the last check.
    if (!OpenVRHasSystem() || matrix == nullptr || eye < 0 || eye > 2)
        return false;
    float l = 0, r = 0, t = 0, b = 0;
    if (eye < 2)
        s_State->api.system->GetProjectionRaw(eye, &l, &r, &t, &b);
    else
    {
        // The centre eye spans the left eye's left and the right eye's right.
        float unused = 0;
        s_State->api.system->GetProjectionRaw(0, &l, &unused, &t, &b);
        s_State->api.system->GetProjectionRaw(1, &unused, &r, &unused, &unused);
    }
    if (!std::isfinite(l) || !std::isfinite(r) || !std::isfinite(t) || !std::isfinite(b))
        return false;
    // Four tangents of practically 0 describe no opening at all, so no projection is offered.
    if (std::fabs(l) <= 1e-6f && std::fabs(r) <= 1e-6f && std::fabs(t) <= 1e-6f && std::fabs(b) <= 1e-6f)
        return false;
    Matrix4x4f projection;
    // The runtime gives tangents, that is, sides at distance 1, while the frustum wants them at
    // the near plane: a left tangent of -1.2 with a near plane of 0.1 becomes -0.12.
    projection.SetFrustum(l * nearClip, r * nearClip, t * nearClip, b * nearClip, nearClip, farClip);
    // Sides that meet (left at right, top at bottom) make no frustum: the camera keeps its own.
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(projection.GetPtr()[i]))
            return false;
    std::memcpy(matrix, projection.GetPtr(), sizeof(float) * 16);
    return true;
}

void OpenVROcclusionMesh(int32_t eye, const float** vertices, int32_t* vertexCount, const int32_t** indices, int32_t* indexCount)
{
    if (vertices == nullptr || vertexCount == nullptr || indices == nullptr || indexCount == nullptr)
        return;
    // Any eye other than 0 reads the right mesh. The pointers handed out are borrowed and stay
    // valid until the hidden areas are taken again or the state is destroyed. Vertex and index
    // counts are equal because each index has a vertex of its own.
    const OpenVRHiddenArea& mesh = s_HiddenAreas[eye != 0 ? 1 : 0];
    *vertices = mesh.vertices;
    *vertexCount = mesh.indexCount;
    *indices = mesh.indices;
    *indexCount = mesh.indexCount;
}

void OpenVRControllerStates(VRControllerState* records, int32_t count)
{
    if (!OpenVRHasSystem() || records == nullptr)
        return;
    // Per hand: the record's axes for the primary x and y, the trigger and the grip, and its
    // buttons for the menu, track pad press, track pad touch and trigger touch.
    static const int32_t kAxes[2][4] = {{0, 1, 8, 10}, {3, 4, 9, 11}};
    static const int32_t kButtons[2][4] = {{2, 8, 16, 14}, {0, 9, 17, 15}};
    static const char* const kNames[2] = {"OpenVR Controller - Left", "OpenVR Controller - Right"};
    // The hands are copied under the lock and used after it, so the runtime calls below do not
    // hold up whoever updates the nodes.
    OpenVRHand hands[2];
    {
        MutexAutoLock lock(s_State->nodesMutex);
        hands[0] = s_State->hands[0];
        hands[1] = s_State->hands[1];
    }
    float axisOne[2] = {0.0f, 0.0f};
    int32_t written = 0;
    for (int32_t hand = 0; hand < 2 && written < count; ++hand)
    {
        const OpenVRHand& controller = hands[hand];
        if (controller.deviceIndex < 0)
            continue;
        // Records are packed as well: with the left controller missing, the right one takes
        // records[0], so callers tell the hands apart by name or ID and not by position.
        VRControllerState& record = records[written++];
        std::memset(record.name, 0, sizeof(record.name));
        std::memcpy(record.name, kNames[hand], std::strlen(kNames[hand]));
        record.uniqueID = hand == 0 ? s_State->leftControllerID : s_State->rightControllerID;
        VRRuntimeControllerState state = {};
        // A controller that does not answer reads as released and centred, instead of leaving the
        // structure with whatever a failed call put there.
        if (!s_State->api.system->GetControllerState(static_cast<uint32_t>(controller.deviceIndex), &state, sizeof(state)))
            std::memset(&state, 0, sizeof(state));
        auto axis = [&](int32_t index) -> const VRRuntimeControllerAxis& { return state.axis[index]; };
        auto finite = [](float value) { return std::isfinite(value) ? value : 0.0f; };
        // A negative axis index means the controller has no such axis, and the record's value is
        // left as it was. The vertical axis changes sign: 0.5 from the runtime is stored as -0.5.
        if (controller.primaryAxis >= 0)
        {
            record.axes[kAxes[hand][0]] = finite(axis(controller.primaryAxis).x);
            record.axes[kAxes[hand][1]] = -finite(axis(controller.primaryAxis).y);
        }
        if (controller.triggerAxis >= 0)
            record.axes[kAxes[hand][2]] = finite(axis(controller.triggerAxis).x);
        if (controller.gripAxis >= 0)
            record.axes[kAxes[hand][3]] = finite(axis(controller.gripAxis).x);
        else
            record.axes[kAxes[hand][3]] = (state.buttonPressed & (uint64_t(1) << 2)) != 0 ? 1.0f : 0.0f;
        record.buttons[kButtons[hand][0]] = (state.buttonPressed & (uint64_t(1) << 1)) != 0 ? 1 : 0;
        record.buttons[kButtons[hand][1]] = (state.buttonPressed & (uint64_t(1) << 32)) != 0 ? 1 : 0;
        record.buttons[kButtons[hand][2]] = (state.buttonTouched & (uint64_t(1) << 32)) != 0 ? 1 : 0;
        record.buttons[kButtons[hand][3]] = (state.buttonTouched & (uint64_t(1) << 33)) != 0 ? 1 : 0;
        // Remembers the controller's axis 1 whatever its trigger index says; a hand without a
        // controller keeps 0.
        axisOne[hand] = finite(axis(1).x);
    }
    // Needs both hands, so it runs after the loop and gives each written record the same combined
    // axis. Right 0.8 and left 0.3 store 0.5; with the left hand missing the right value stands
    // alone.
    for (int32_t index = 0; index < written; ++index)
        records[index].axes[2] = axisOne[1] - axisOne[0];
}

int32_t OpenVRGetTrackingSpace(VRDeviceCallbacks*)
{
    // A seated space and a missing compositor both answer 0, so 0 alone does not tell that the
    // runtime is open.
    return s_State != nullptr && s_State->api.compositor != nullptr && s_State->api.compositor->GetTrackingSpace() != kVRRuntimeSeated
               ? 1
               : 0;
}

bool OpenVRSetTrackingSpace(int32_t type)
{
    if (s_State != nullptr && s_State->api.compositor != nullptr)
        s_State->api.compositor->SetTrackingSpace(type != 0 ? kVRRuntimeStanding : kVRRuntimeSeated);
    return true;
}

int32_t OpenVRUserPresence()
{
    if (!OpenVRHasSystem())
        return 0;
    // The runtime's level -1 stands for unknown and becomes 2, level 1 for a user interacting and
    // becomes 1. The remaining levels read as 0, the same answer as without a system.
    switch (s_State->api.system->GetTrackedDeviceActivityLevel(0))
    {
        case -1: return 2;
        case 1: return 1;
        default: return 0;
    }
}

VRRuntimeChaperone* OpenVRChaperone()
{
    return s_State != nullptr ? s_State->api.chaperone : nullptr;
}

bool OpenVRBoundaryDimensions(float dimensions[3], int32_t type)
{
    if (type != 0 || OpenVRChaperone() == nullptr || dimensions == nullptr)
        return false;
    float x = 0.0f, z = 0.0f;
    if (!OpenVRChaperone()->GetPlayAreaSize(&x, &z) || !std::isfinite(x) || !std::isfinite(z))
        return false;
    // The play area is flat: only x and z are written, and dimensions[1] keeps the caller's value.
    dimensions[0] = x;
    dimensions[2] = z;
    return true;
}

bool OpenVRGetBoundaryVisible()
{
    return OpenVRChaperone() != nullptr && OpenVRChaperone()->AreBoundsVisible();
}

void OpenVRSetBoundaryVisible(bool visible)
{
    if (OpenVRChaperone() != nullptr)
        OpenVRChaperone()->ForceBoundsVisible(visible);
}

bool IsFiniteOpenVRPoint(const float point[3])
{
    return std::isfinite(point[0]) && std::isfinite(point[1]) && std::isfinite(point[2]);
}

int32_t OpenVRBoundaryGeometry(float* points, int32_t capacity, int32_t type)
{
    if (points == nullptr || capacity <= 0 || s_State == nullptr)
        return 0;
    // Type 0 is the play area's rectangle, type 1 the live collision bounds. In both cases the
    // answer is the number of points available, not of points written: a rectangle asked for with
    // capacity 2 writes two corners and answers 4, so the caller can see that its buffer was too
    // short.
    if (type == 0 && OpenVRChaperone() != nullptr)
    {
        VRRuntimeQuad rect = {};
        if (!OpenVRChaperone()->GetPlayAreaRect(&rect))
            return 0;
        for (const float* corner : rect.corners)
            if (!IsFiniteOpenVRPoint(corner))
                return 0;
        std::memcpy(points, rect.corners, sizeof(float) * 3 * std::min(capacity, 4));
        return 4;
    }
    VRRuntimeChaperoneSetup* setup = s_State->api.chaperoneSetup;
    if (type != 1 || setup == nullptr)
        return 0;
    uint32_t count = 0;
    // The first call passes no buffer and only asks for the number of quads, which is checked
    // before it sizes an allocation.
    if (!setup->GetLiveCollisionBoundsInfo(nullptr, &count) || count == 0 || count > kOpenVRLargestCollisionQuads)
        return 0;
    VRRuntimeQuad* quads = static_cast<VRRuntimeQuad*>(AllocateMemory(sizeof(VRRuntimeQuad) * count, alignof(VRRuntimeQuad), kMemTempAlloc));
    // Kept apart from count, because the bounds can change between the two calls. If the second
    // call reports more quads than were allocated, its result is dropped.
    uint32_t filled = count;
    int32_t answered = 0;
    if (setup->GetLiveCollisionBoundsInfo(quads, &filled) && filled <= count)
    {
        answered = static_cast<int32_t>(filled);
        // Each quad contributes its first corner only. One corner that is not finite sets the
        // answer to 0, which also empties the copy loop below, so no partial outline is handed
        // out.
        for (uint32_t quad = 0; quad < filled; ++quad)
            if (!IsFiniteOpenVRPoint(quads[quad].corners[0]))
                answered = 0;
        for (int32_t quad = 0; quad < std::min(answered, capacity); ++quad)
            std::memcpy(points + quad * 3, quads[quad].corners[0], sizeof(float) * 3);
    }
    FreeMemory(quads, kMemTempAlloc);
    return answered;
}

bool OpenVRBoundaryConfigured()
{
    // Calibration state 1 is OpenVR's OK; states that carry a warning or an error count as not
    // configured.
    return OpenVRChaperone() != nullptr && OpenVRChaperone()->GetCalibrationState() == 1;
}

int32_t OpenVRHandDeviceIndex(uint64_t nodeID)
{
    if (s_State == nullptr)
        return -1;
    // The index is returned by value, so the lock is needed only for the reading. An ID that
    // belongs to neither hand gives -1, just like a hand without a controller.
    MutexAutoLock lock(s_State->nodesMutex);
    if (nodeID == s_State->leftControllerID)
        return s_State->hands[0].deviceIndex;
    if (nodeID == s_State->rightControllerID)
        return s_State->hands[1].deviceIndex;
    return -1;
}

void OpenVRSendOutputSamples(uint64_t nodeID, int32_t channel, const float* samples, int32_t count)
{
    if (count <= 0 || samples == nullptr || !OpenVRHasSystem())
        return;
    const int32_t device = OpenVRHandDeviceIndex(nodeID);
    // A hand whose controller is gone this frame has nothing to pulse.
    if (device < 0 || channel < 0)
        return;
    // Only the first sample counts, in line with the capacity of one sample reported to the
    // engine. An amplitude of 0.5 gives floor(1999.5) = 1999 microseconds, 1 gives 3999, and a
    // value that is not a number gives a pulse of 0.
    const float amplitude = std::isfinite(samples[0]) ? std::clamp(samples[0], 0.0f, 1.0f) : 0.0f;
    const uint16_t duration = static_cast<uint16_t>(std::min<float>(kOpenVRLongestPulse, std::floor(kOpenVRLongestPulse * amplitude)));
    s_State->api.system->TriggerHapticPulse(static_cast<uint32_t>(device), static_cast<uint32_t>(channel), duration);
}

bool OpenVRDescribeOutputChannels(uint64_t nodeID, QueltVROutputChannelDescription* out)
{
    // Only the two controllers have outputs. For any other node the description stays as the
    // caller passed it.
    if (s_State == nullptr || out == nullptr || (nodeID != s_State->leftControllerID && nodeID != s_State->rightControllerID))
        return false;
    std::memset(out, 0, sizeof(*out));
    std::memcpy(out->deviceData, &nodeID, sizeof(nodeID));
    out->channelCount = 1;
    const int32_t frequency = 200, one = 1;
    std::memcpy(out->deviceData12, &frequency, sizeof(frequency));
    out->queueLimit = 1;
    std::memcpy(out->deviceData20, &one, sizeof(one));
    out->hasOutputs = true;
    return true;
}

void OpenVROutputChannelCapacity(uint64_t, int32_t, QueltVROutputChannelCapacity* out)
{
    if (out == nullptr)
        return;
    out->sampleCount = 1;
    out->queuedSamples = 0;
}

// [Initialisation] -----------------------------------------------------------------------------

void TakeOpenVRHiddenAreas()
{
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        OpenVRHiddenArea& mesh = s_HiddenAreas[eye];
        // Freed before the runtime is asked, so initialising again does not leak the old mesh and
        // an eye without an area ends up empty.
        FreeOpenVRHiddenArea(mesh);
        const VRRuntimeHiddenAreaMesh area = s_State->api.system->GetHiddenAreaMesh(eye, 0);
        if (area.vertices == nullptr || area.triangleCount == 0)
            continue;
        // Triangles beyond the limit are left out: 5000 offered become 4096, or 12288 vertices.
        const uint32_t triangles = std::min(area.triangleCount, kOpenVRLargestHiddenAreaTriangles);
        const int32_t count = static_cast<int32_t>(triangles * 3);
        mesh.vertices = static_cast<float*>(AllocateMemory(sizeof(float) * 2 * count, alignof(float), kMemVR));
        mesh.indices = static_cast<int32_t*>(AllocateMemory(sizeof(int32_t) * count, alignof(int32_t), kMemVR));
        // A copy of the engine's own stays usable without depending on how long the runtime keeps
        // its mesh. The runtime's list has three vertices per triangle and no indices, so they are
        // simply numbered 0 to count - 1.
        std::memcpy(mesh.vertices, area.vertices, sizeof(float) * 2 * count);
        for (int32_t index = 0; index < count; ++index)
            mesh.indices[index] = index;
        mesh.indexCount = count;
    }
}

void FillOpenVRBlock(VRDeviceCallbacks& block)
{
    // Runs only after the system and the compositor are open, so an initialisation that fails
    // returns before any entry is installed. The system pointer stored as nativePointer must
    // already be set.
    block.deviceViewMode = 1;
    block.controlsVSync = true;
    block.frameSyncMode = 2;
    block.vulkanHandOffMode = 2;
    block.createInputTracking = true;
    block.overridesFieldOfView = true;
    block.useDeviceAspect = true;
    block.overridesStereoSeparation = true;
    block.suppliesEyeViewportTransform = true;
    block.nativePointer = s_State->api.system;
    block.eventFunction = &OpenVREvent;
    block.graphicsEventFunction = &OpenVRGraphicsEvent;
    block.copyTrackedNodes = &OpenVRCopyTrackedNodes;
    block.updateDeviceInfo = &OpenVRUpdateDeviceInfo;
    block.createNativeEyeTexture = &OpenVRCreateNativeEyeTexture;
    block.destroyNativeEyeTexture = &OpenVRDestroyNativeEyeTexture;
    block.projectionOverride = &OpenVRProjection;
    block.occlusionMesh = &OpenVROcclusionMesh;
    block.controllerStates = &OpenVRControllerStates;
    block.getTrackingSpace = &OpenVRGetTrackingSpace;
    block.setTrackingSpace = &OpenVRSetTrackingSpace;
    block.userPresence = &OpenVRUserPresence;
    block.boundaryDimensions = &OpenVRBoundaryDimensions;
    block.getBoundaryVisible = &OpenVRGetBoundaryVisible;
    block.setBoundaryVisible = &OpenVRSetBoundaryVisible;
    block.boundaryGeometry = &OpenVRBoundaryGeometry;
    block.boundaryConfigured = &OpenVRBoundaryConfigured;
    block.sendOutputSamples = &OpenVRSendOutputSamples;
    block.describeOutputChannels = &OpenVRDescribeOutputChannels;
    block.outputChannelCapacity = &OpenVROutputChannelCapacity;
}

bool OpenVRInitialize(VRDeviceCallbacks* block, bool)
{
    // Asked anew at each initialisation. Without a query the value is 0, which the test below
    // refuses.
    s_Renderer = s_RendererQuery != nullptr ? s_RendererQuery() : 0;
    // The submission hands the runtime GL textures and Vulkan images.
    if ((s_Renderer != kOpenVRRendererGLCore && s_Renderer != kOpenVRRendererVulkan) || block == nullptr)
        return false;
    // A state left by an earlier run is used again. In a new one the nodes are zeroed and given a
    // w of 1, because an all-zero quaternion is not a rotation.
    if (s_State == nullptr)
    {
        s_State = new (AllocateMemory(sizeof(OpenVRDeviceState), alignof(OpenVRDeviceState), kMemVR)) OpenVRDeviceState();
        for (QueltVRTrackedObjectInfo* nodes : {s_State->currentNodes, s_State->renderNodes, s_State->gameNodes})
            for (int32_t slot = 0; slot < kOpenVRNodeSlots; ++slot)
            {
                std::memset(&nodes[slot], 0, sizeof(nodes[slot]));
                nodes[slot].rotation[3] = 1.0f;
            }
    }
    OpenVRDeviceState& state = *s_State;
    state.block = block;
    // A system that fails to open has already stopped the runtime it started, so only the state is
    // destroyed here. The compositor's failure further down has to do the stopping itself.
    if (!LoadOpenVRApi(state.api) || !OpenOpenVRSystem(state.api))
    {
        DestroyOpenVRState();
        return false;
    }
    // The result is not tested, as the device works without chaperones; the boundary entries check
    // for them at each call.
    OpenOpenVRChaperones(state.api);
    if (!OpenOpenVRCompositor(state.api))
    {
        // The runtime started: it is stopped with the device that failed.
        state.api.shutdownInternal();
        DestroyOpenVRState();
        return false;
    }
    if (s_Renderer == kOpenVRRendererVulkan)
    {
        // The runtime reads the eyes through the engine's queue, which the submission thread
        // also submits to: a runtime that cannot take the guard would race it.
        const int32_t answer = state.api.compositor->SetVulkanQueueGuard(&kOpenVRQueueGuard);
        // A refusal does not fail the initialisation: tracking and input go on, and
        // SubmitOpenVREyes returns early for as long as the flag is set.
        state.vulkanQueueRefused = answer != kVRRuntimeCompositorNone;
        if (state.vulkanQueueRefused)
            ReportError(FormatString(
                "XR: OpenVR ERROR! The compositor refused the Vulkan queue guard with error %d: no eye is submitted!", answer)
                            .c_str());
    }
    ReportMessage("OpenVR initialized!");
    // A first update and copy give the engine a set of nodes to read before the first event
    // arrives.
    UpdateOpenVRTracking(state);
    {
        MutexAutoLock lock(state.nodesMutex);
        CopyOpenVRNodes(state.currentNodes, state.renderNodes);
    }
    TakeOpenVRHiddenAreas();

    FillOpenVRBlock(*block);
    // The ID comes from the model name the block holds at this moment. The length is bounded
    // because a name that fills the field has no terminator.
    state.deviceID = OpenVRNameID(block->modelName, strnlen(block->modelName, sizeof(block->modelName)));
    block->deviceID = static_cast<uint32_t>(state.deviceID);
    const char* const left = "OpenVR Controller - Left";
    const char* const right = "OpenVR Controller - Right";
    // The same texts name the records in OpenVRControllerStates. They have to change together, or
    // a controller's ID would no longer belong to its name.
    state.leftControllerID = OpenVRNameID(left, std::strlen(left));
    state.rightControllerID = OpenVRNameID(right, std::strlen(right));
    // Indices of -1 mark a hand without a controller, which the records and the pulses test for. A
    // zero would not do, since 0 is the headset's index.
    state.hands[0].deviceIndex = state.hands[1].deviceIndex = -1;
    state.trackingHands[0].deviceIndex = state.trackingHands[1].deviceIndex = -1;
    return true;
}

// The runtime's space-separated list of instance (or device) extensions, each requested of the
// Vulkan back end.
void RequestOpenVRVulkanExtensions(VRRuntimeCompositor& compositor, bool device)
{
    // With no buffer the runtime only answers the length it needs, and a second call then fills a
    // buffer of that size.
    const uint32_t length = device ? compositor.GetVulkanDeviceExtensionsRequired(nullptr, nullptr, 0)
                                   : compositor.GetVulkanInstanceExtensionsRequired(nullptr, 0);
    if (length == 0 || length > kOpenVRLargestExtensionText)
        return;
    char* text = static_cast<char*>(AllocateMemory(length, 1, kMemVR));
    std::memset(text, 0, length);
    if (device)
        compositor.GetVulkanDeviceExtensionsRequired(nullptr, text, length);
    else
        compositor.GetVulkanInstanceExtensionsRequired(text, length);
    // The scan below runs until it meets a terminator, so one is forced into the last byte
    // whatever the runtime wrote.
    text[length - 1] = '\0';
    for (const char* start = text; *start != '\0';)
    {
        const char* end = start;
        // Finds the end of one name. For "A  B" it yields A, then an empty stretch between the two
        // spaces that is skipped, then B; at the terminator start stays put and the outer loop
        // ends.
        while (*end != '\0' && *end != ' ')
            ++end;
        if (end != start)
        {
            const core::string name(start, static_cast<size_t>(end - start));
            if (device)
                AddRequestedVulkanDeviceExtension(name.c_str());
            else
                AddRequestedVulkanInstanceExtension(name.c_str());
        }
        start = *end == ' ' ? end + 1 : end;
    }
    FreeMemory(text, kMemVR);
}

// Asked before the Vulkan instance exists: a runtime of its own is started for the question and
// stopped again. Answers null whatever it finds.
void* OpenVRGraphicsExtensions(int32_t renderer)
{
    if (renderer != kOpenVRRendererVulkan)
        return nullptr;
    // A device that is running has its runtime open already; stopping a runtime of the question's
    // own would stop that one too.
    if (s_State != nullptr && s_State->api.compositor != nullptr)
    {
        RequestOpenVRVulkanExtensions(*s_State->api.compositor, false);
        RequestOpenVRVulkanExtensions(*s_State->api.compositor, true);
        return nullptr;
    }
    // A binding local to this call, so the question leaves no trace in the device state. If the
    // system fails to open, the runtime has been stopped already and returning at once is enough.
    OpenVRApi api;
    if (!LoadOpenVRApi(api) || !OpenOpenVRSystem(api))
        return nullptr;
    if (OpenOpenVRCompositor(api))
    {
        RequestOpenVRVulkanExtensions(*api.compositor, false);
        RequestOpenVRVulkanExtensions(*api.compositor, true);
    }
    // Reached with or without a compositor, since the system opening above started the runtime in
    // both cases.
    api.shutdownInternal();
    return nullptr;
}

bool OpenVRIsPresent()
{
    // The entry point is known only once an initialisation has loaded the library; before that,
    // and after the state is destroyed, the answer is false.
    return s_State != nullptr && s_State->api.isHmdPresent != nullptr && s_State->api.isHmdPresent();
}
} // namespace

const char* RegisterOpenVRDevice(PluginInterfaceRegistry* registry)
{
    if (registry != nullptr && registry->GetInterfaceSplit != nullptr)
    {
        const PluginGraphicsInterface* graphics = static_cast<const PluginGraphicsInterface*>(
            registry->GetInterfaceSplit(kPluginGraphicsInterfaceIDHigh, kPluginGraphicsInterfaceIDLow));
        // Either interface may be missing from the registry. Its pointer is then null, and the
        // places that use it test for that: no renderer query refuses initialisation, and no
        // registration skips the dirty callback.
        s_RendererQuery = graphics != nullptr ? graphics->GetRenderer : nullptr;
        s_Registration = static_cast<const QueltVRDeviceRegistration*>(
            registry->GetInterfaceSplit(kQueltVRDeviceRegistrationIDHigh, kQueltVRDeviceRegistrationIDLow));
    }
    QueltVRDeviceDefinition definition = MakeBuiltinDefinition("OpenVR", "OpenVR");
    SetQueltVRDefinitionText(definition.libraryName, "openvr_api");
    definition.deviceValue = 1;
    definition.deviceFlag = 1;
    definition.flagB = 1;
    // These three entries are what the engine can reach before the device runs; the callbacks in
    // the block exist only after initialisation has succeeded.
    definition.initialize = &OpenVRInitialize;
    definition.isPresent = &OpenVRIsPresent;
    definition.getGraphicsExtensions = &OpenVRGraphicsExtensions;
    RegisterBuiltinDefinition(registry, definition);
    return "OpenVR";
}

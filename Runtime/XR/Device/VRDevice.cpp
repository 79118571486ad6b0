/*
 * Runs one XR device for the player: player-loop steps, setting changes and pause requests become
 * calls on the device's callback block and events sent through the graphics device. Initialise has
 * the device fill that block, installs the loop hooks and, through Activate, makes the eye
 * textures; Deactivate and Shutdown take this down again. In a frame, control passes from
 * FrameUpdateBeforeInput through FrameUpdateAfterLateUpdate and EndOfFrame to AfterFrame, which
 * advances the counter that the frame events carry. m_Enabled holds what was asked for and
 * m_Active what is running, so an enabled but absent device stays inactive. The graphics thread
 * may still be using the eye textures, so it is drained before they are released.
 */
#include "Runtime/XR/Device/VRDevice.h"

#include <cmath>
#include <cstring>
#include <new>
#include <chrono>
#include <thread>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Plugins/PluginCallbacks.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Player/Loop/PlayerLoop.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Startup/PlayerLifecycle.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/XR/EyeTextures/VREyeTextureManager.h"
#include "Runtime/XR/Device/VRDeviceEvents.h"
#include "Runtime/XR/Device/VRDeviceManager.h"
#include "Runtime/XR/Splash/XRSplashScreen.h"
#include "Runtime/XR/Tracking/VRInputTracking.h"

namespace
{
// Scale changes no larger than this count as no change, so setting the same value again sends no
// event and rebuilds no textures.
constexpr float kVRSettingEpsilon = 1e-6f;
constexpr float kVRMinResolutionScale = 0.01f;
constexpr float kVRMaxResolutionScale = 10.0f;
constexpr float kVRDefaultStereoSeparation = 0.064f;
// The native plug-in query that asks for double-wide eye textures of the exact width, answered in
// the mode where one true answer is enough.
constexpr int kVRExactDoubleWidePluginEvent = 16;
constexpr int kVRPluginQueryAnyTrue = 1;

// The player-loop entries the device fills: two free slots of the walk and the three XR hooks the
// player's own slot bodies call.
constexpr int32_t kVRLoopSlotBeforeInput = 28;
constexpr int32_t kVRLoopSlotFixedUpdate = 45;


int32_t VRRoundedSize(int32_t size, float scale)
{
    // The block's size comes from device code: keep the product a valid int.
    const double scaled = std::floor(static_cast<double>(size) * scale + 0.5);
    // Written as a negated test so that a NaN product, which fails every ordered comparison, also
    // ends up as 0.
    if (!(scaled > 0.0))
        return 0;
    // Converting a double beyond the int32_t range is undefined, so the product is capped first:
    // 2000000000 at scale 2.0 returns 2147483647.
    return scaled >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(scaled);
}

// Each hook fetches the published interface again, so an unloaded device is never called.
void VRHookBeforeInput() { GetVRDeviceInterface().FrameUpdateBeforeInput(); }
void VRHookFixedUpdate()
{
    if (IsWorldPlayingThisFrame())
        GetVRDeviceInterface().FixedUpdate();
}
void VRHookAfterLateUpdate() { GetVRDeviceInterface().FrameUpdateAfterLateUpdate(); }
void VRHookEndOfFrame()
{
    if (IsRenderingEnabled())
        GetVRDeviceInterface().EndOfFrame();
}
// With rendering off neither EndOfFrame nor AfterFrame runs, so the frame counter stands still and
// the next frame sends the same number again.
void VRHookAfterFrame()
{
    if (IsRenderingEnabled())
        GetVRDeviceInterface().AfterFrame();
}
} // namespace

// The definition is kept as a raw pointer and read in most phases of the device's life, so it must
// outlive this object.
VRDevice::VRDevice(const QueltVRDeviceDefinition* definition) : m_Definition(definition)
{
    // Until the device's initialize fills the block its callbacks are null, and the null checks in
    // front of the calls rely on that.
    std::memset(&m_Callbacks, 0, sizeof(m_Callbacks));
    // The orientation the player had, put back when the device goes.
    const FrameScreenServices& screen = GetFrameScreenServices();
    // A requested orientation of 0 counts as no request, and the current orientation is saved in
    // its place.
    m_SavedScreenOrientation = screen.GetRequestedOrientation() != 0 ? screen.GetRequestedOrientation() : screen.GetOrientation();
}

// Frees what this object owns but neither removes the loop hooks nor sends the shutdown event;
// Shutdown does that. If eye textures are still left, releasing them sends the device an idle
// event, so its event function must still be callable here.
VRDevice::~VRDevice()
{
    DestroySplash();
    ReleaseEyeTextures();
    DestroyInputTracking();
}

bool VRDevice::GetHasSplash() const
{
    return XRSplashScreen::GetHasSplash();
}

void VRDevice::StartSplash(const XRSplashServices* services)
{
    // A second call while a splash exists keeps the running one and ignores the services passed
    // in.
    if (m_Splash != nullptr)
        return;
    XRSplashSettings settings;
    settings.followMode = m_Definition->splashDoesNotFollowHead != 0 ? 0 : 1;
    // Placement new on engine memory: the object has to be destroyed by hand and freed under the
    // same label, as DestroySplash does. A plain delete would not match.
    m_Splash = new (AllocateMemory(sizeof(XRSplashScreen), alignof(XRSplashScreen), kMemVR))
        XRSplashScreen(settings, services != nullptr ? *services : XRSplashServices());
}

void VRDevice::UpdateSplash()
{
    // A false from Update means the splash has ended. Destroying it also lets GetShouldPause
    // listen to the device again, since that method answers false while a splash exists.
    if (m_Splash != nullptr && !m_Splash->Update())
        DestroySplash();
}

void VRDevice::DestroySplash()
{
    if (m_Splash == nullptr)
        return;
    m_Splash->~XRSplashScreen();
    FreeMemory(m_Splash, kMemVR);
    m_Splash = nullptr;
}

void VRDevice::DestroyInputTracking()
{
    if (m_InputTracking == nullptr)
        return;
    m_InputTracking->~VRInputTracking();
    FreeMemory(m_InputTracking, kMemVR);
    m_InputTracking = nullptr;
}

// Comes from the definition and not from the callback block, so it works before Initialise.
// UpdatePresence uses this name to load the device again.
core::string VRDevice::GetFamily() const
{
    const std::string_view name = QueltVRDefinitionText(m_Definition->name);
    return core::string(name.data(), name.size());
}

core::string VRDevice::GetModel() const
{
    // Device code writes the model name: it may fill all 64 bytes without a terminator.
    return core::string(m_Callbacks.modelName, strnlen(m_Callbacks.modelName, sizeof(m_Callbacks.modelName)));
}

// Only the device's own size is scaled. A block width of 1200 at scale 1.5 gives 1800, while a
// block width of 0 returns the plain screen width, whatever the scale.
int32_t VRDevice::GetEyeTextureWidth() const
{
    if (m_Callbacks.eyeTextureWidth != 0)
        return VRRoundedSize(m_Callbacks.eyeTextureWidth, m_EyeTextureResolutionScale);
    return GetFrameScreenServices().GetScreenWidth();
}

int32_t VRDevice::GetEyeTextureHeight() const
{
    if (m_Callbacks.eyeTextureHeight != 0)
        return VRRoundedSize(m_Callbacks.eyeTextureHeight, m_EyeTextureResolutionScale);
    return GetFrameScreenServices().GetScreenHeight();
}

float VRDevice::GetStereoSeparation() const
{
    return m_InputTracking != nullptr ? m_InputTracking->GetEyeSeparation() : kVRDefaultStereoSeparation;
}

// A null answer from a device that has this callback is remembered, and Activate turns it into a
// warning. A device without the callback has no requirements to miss, so the flag stays as it is.
void* VRDevice::GetGraphicsExtensions(int32_t renderer)
{
    if (m_Definition->getGraphicsExtensions == nullptr)
        return nullptr;
    void* extensions = m_Definition->getGraphicsExtensions(renderer);
    if (extensions == nullptr)
        m_GraphicsRequirementsMissing = true;
    return extensions;
}

int32_t VRDevice::GetEyeTextureDepthFormat() const
{
    if (m_Active && m_EyeTextures != nullptr)
        return m_EyeTextures->GetDepthFormat();
    return 2;
}

void VRDevice::SendFocusEvent(bool focused)
{
    if (m_Active)
        SendDeviceEvent(kVRDeviceEventFocus, focused ? 1u : 0u);
}

// Works whether or not the device is active, unlike InvokeDeviceHookNoArgs, which returns 0 for an
// inactive one. Both return 0 when the device supplies no hook.
intptr_t VRDevice::InvokeDeviceHook(intptr_t argument)
{
    return m_Callbacks.hook != nullptr ? m_Callbacks.hook(argument) : 0;
}

intptr_t VRDevice::InvokeDeviceHookNoArgs()
{
    return m_Active && m_Callbacks.hookNoArgs != nullptr ? m_Callbacks.hookNoArgs() : 0;
}

void VRDevice::GetBoundaryDimensions(int32_t type, float out[3]) const
{
    // Zeroed first so the caller gets defined values even without a callback. The callback's own
    // result is dropped here; TryGetBoundaryDimensions is the variant that reports it.
    out[0] = out[1] = out[2] = 0.0f;
    if (m_Callbacks.boundaryDimensions != nullptr)
        m_Callbacks.boundaryDimensions(out, type);
}

QueltVRFrameStatistics VRDevice::GetFrameStatistics() const
{
    // An inactive device yields this zeroed structure, whose hasValue fields are false, so the
    // TryGet methods built on it report no value instead of old numbers.
    QueltVRFrameStatistics statistics = {};
    if (m_Active)
        statistics = m_Callbacks.frameStatistics;
    return statistics;
}

// The output is written only when a value exists, so the caller must check the result before
// reading it. The dropped-frame and present counts below keep the same rule.
bool VRDevice::TryGetGPUTimeLastFrame(float& milliseconds) const
{
    const QueltVROptionalFloat value = GetFrameStatistics().gpuTimeLastFrame;
    if (value.hasValue)
        milliseconds = value.value;
    return value.hasValue;
}

bool VRDevice::TryGetDroppedFrameCount(int32_t& count) const
{
    const QueltVROptionalInt value = GetFrameStatistics().droppedFrameCount;
    if (value.hasValue)
        count = value.value;
    return value.hasValue;
}

bool VRDevice::TryGetFramePresentCount(int32_t& count) const
{
    const QueltVROptionalInt value = GetFrameStatistics().framePresentCount;
    if (value.hasValue)
        count = value.value;
    return value.hasValue;
}

bool VRDevice::TryGetBoundaryDimensions(int32_t type, float out[3]) const
{
    return out != nullptr && m_Callbacks.boundaryDimensions != nullptr && m_Callbacks.boundaryDimensions(out, type);
}

bool VRDevice::GetBoundaryVisible() const
{
    return m_Callbacks.getBoundaryVisible != nullptr && m_Callbacks.getBoundaryVisible();
}

void VRDevice::SetBoundaryVisible(bool visible)
{
    if (m_Callbacks.setBoundaryVisible != nullptr)
        m_Callbacks.setBoundaryVisible(visible);
}

bool VRDevice::GetBoundaryConfigured() const
{
    return m_Callbacks.boundaryConfigured != nullptr && m_Callbacks.boundaryConfigured();
}

void VRDevice::GetNodeLocalPosition(int32_t nodeType, float out[3]) const
{
    const Vector3f position = m_InputTracking != nullptr ? m_InputTracking->GetNodeLocalPosition(nodeType, 0) : Vector3f(0.0f, 0.0f, 0.0f);
    out[0] = position.x;
    out[1] = position.y;
    out[2] = position.z;
}

void VRDevice::GetNodeLocalRotation(int32_t nodeType, float out[4]) const
{
    // The fallback is the identity rotation with w = 1; four zeros would not be a rotation at all.
    const Quaternionf rotation = m_InputTracking != nullptr ? m_InputTracking->GetNodeLocalRotation(nodeType, 0) : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    out[0] = rotation.x;
    out[1] = rotation.y;
    out[2] = rotation.z;
    out[3] = rotation.w;
}

// Returns how many nodes exist, not how many were copied, so a caller can pass null to learn the
// size first. With five nodes and a capacity of 3, three are written and 5 is returned.
int32_t VRDevice::CopyTrackedNodes(QueltVRTrackedObjectInfo* out, int32_t capacity) const
{
    if (m_InputTracking == nullptr)
        return 0;
    dynamic_array<QueltVRTrackedObjectInfo> nodes;
    m_InputTracking->GetNodeStates(nodes);
    const int32_t count = static_cast<int32_t>(nodes.size());
    for (int32_t i = 0; out != nullptr && i < count && i < capacity; ++i)
        out[i] = nodes[i];
    return count;
}

bool VRDevice::GetPositionalTrackingDisabled() const
{
    return m_InputTracking != nullptr && m_InputTracking->GetPositionalTrackingDisabled();
}

void VRDevice::SetPositionalTrackingDisabled(bool disabled)
{
    if (m_InputTracking != nullptr)
        m_InputTracking->SetPositionalTrackingDisabled(disabled);
}

int32_t VRDevice::GetTrackingSpaceType()
{
    return m_Callbacks.getTrackingSpace != nullptr ? m_Callbacks.getTrackingSpace(&m_Callbacks) : 0;
}

bool VRDevice::SetTrackingSpaceType(int32_t type)
{
    return m_Callbacks.setTrackingSpace != nullptr && m_Callbacks.setTrackingSpace(type);
}

int32_t VRDevice::GetBoundaryGeometry(int32_t type, float* points, int32_t capacity) const
{
    if (m_Callbacks.boundaryGeometry == nullptr || points == nullptr || capacity <= 0)
        return 0;
    const int32_t count = m_Callbacks.boundaryGeometry(points, capacity, type);
    // The count comes from device code, so it is held between 0 and capacity before the caller
    // loops over it: -1 becomes 0, and 12 with a capacity of 8 becomes 8.
    return count < 0 ? 0 : (count > capacity ? capacity : count);
}

// Compares the current quality level's anti-aliasing with the sample count of the eye textures. A
// difference only sets the dirty flag; FrameUpdateAfterLateUpdate does the rebuild. The cast is
// unchecked, so the caller must pass a Camera.
void VRDevice::CheckCameraTargetChanged(Object& cameraObject)
{
    if (!m_Active || m_EyeTextures == nullptr)
        return;
    const Camera& camera = static_cast<const Camera&>(cameraObject);
    if (!camera.GetAllowMSAA())
        return;
    const QualitySettings* quality = GetQualitySettingsForReading();
    int32_t antiAliasing = quality != nullptr ? quality->GetCurrent().antiAliasing : 1;
    // Anti-aliasing of 0 means one sample per pixel, so it is compared as 1; otherwise
    // switched-off anti-aliasing would differ from single-sampled textures each time.
    if (antiAliasing < 1)
        antiAliasing = 1;
    if (antiAliasing != m_EyeTextures->GetSamples())
        m_EyeTexturesDirty = true;
}

bool VRDevice::GetRequiresRunInBackground() const
{
    return m_Active && m_Callbacks.requiresRunInBackground;
}

// ---------------------------------------------------------------------------------------------
// Settings

void VRDevice::SetEyeTextureResolutionScale(float scale)
{
    // Scripts set this: a NaN or an out-of-range value would reach the texture sizes, so the stored
    // value is clamped as the textures are.
    if (!(scale >= kVRMinResolutionScale))
        scale = kVRMinResolutionScale;
    else if (scale > kVRMaxResolutionScale)
        scale = kVRMaxResolutionScale;
    // Compared after clamping, so asking for 50 while the scale already stands at 10 changes
    // nothing.
    if (std::fabs(scale - m_EyeTextureResolutionScale) <= kVRSettingEpsilon)
        return;
    if (m_EyeTextures != nullptr && !m_EyeTextures->GetDeviceSets().empty())
    {
        const RenderTexture* texture = m_EyeTextures->GetDeviceSets()[0].textures[0];
        // The factor is relative to the textures that exist now, not to the device's base size:
        // going from 2.0 to 3.0 asks for 1.5. If the memory check answers 0, the old scale stays
        // in force and the device is not told of the request.
        if (texture != nullptr && m_EyeTextures->CheckMemory(*texture, scale / m_EyeTextureResolutionScale) == 0)
        {
            ReportWarning(FormatString("The Requested Render Scale: %f, is too large. Not enough memory to allocate Eye "
                                       "Textures. VRSettings.renderScale reverted to %f.",
                static_cast<double>(scale), static_cast<double>(m_EyeTextureResolutionScale))
                              .c_str());
            return;
        }
    }
    m_EyeTextureResolutionScale = scale;
    // While inactive only the value is stored; CreateEyeTextures reads it when the device is
    // activated.
    if (m_Active)
    {
        SendDeviceEventFloat(kVRDeviceEventResolutionScale, scale);
        m_EyeTexturesDirty = true;
    }
}

void VRDevice::SetRenderViewportScale(float scale)
{
    if (!m_FrameEnded)
    {
        ReportError("Cannot change renderViewportScale while cameras are rendering!");
        return;
    }
    // The negated comparison sends NaN to 0 along with negative values, so the stored scale stays
    // between 0 and 1: 1.7 becomes 1.0 and -0.2 becomes 0.
    if (!(scale >= 0.0f))
        scale = 0.0f;
    else if (scale > 1.0f)
        scale = 1.0f;
    if (std::fabs(scale - m_RenderViewportScale) <= kVRSettingEpsilon)
        return;
    m_RenderViewportScale = scale;
    SendDeviceEventFloat(kVRDeviceEventRenderViewportScale, scale);
}

void VRDevice::SetOcclusionMaskScale(float scale)
{
    // There is a lower bound only. A NaN fails the comparison and becomes 1 too.
    if (!(scale >= 1.0f))
        scale = 1.0f;
    if (std::fabs(scale - m_OcclusionMaskScale) <= kVRSettingEpsilon)
        return;
    m_OcclusionMaskScale = scale;
    if (m_Active && m_Callbacks.occlusionMaskScaleChanged != nullptr)
        m_Callbacks.occlusionMaskScaleChanged(scale);
}

void VRDevice::SetShowDeviceView(bool show)
{
    if (show == m_ShowDeviceView)
        return;
    m_ShowDeviceView = show;
    // FrameUpdateAfterLateUpdate picks this up, clears the target once so nothing of the earlier
    // view is left in it, and resets the flag.
    m_ShowDeviceViewChanged = true;
    if (m_Active)
        SendDeviceEvent(kVRDeviceEventShowDeviceView, show ? 1u : 0u);
}

void VRDevice::Recenter()
{
    if (m_Active)
        SendDeviceEvent(kVRDeviceEventRecenter, 0);
}

// ---------------------------------------------------------------------------------------------
// Events and the graphics thread

void VRDevice::SendDeviceEvent(int32_t code, uint32_t argument) const
{
    if (m_Callbacks.eventFunction != nullptr)
        m_Callbacks.eventFunction(code, argument);
}

// The event function takes a single unsigned argument, so a float is passed as its bits. The
// device has to read the argument of these event codes as a float again.
void VRDevice::SendDeviceEventFloat(int32_t code, float argument) const
{
    SendDeviceEvent(code, VRDeviceFloatBits(argument));
}

// Goes through the graphics device, in order with the other rendering commands, while
// SendDeviceEvent calls the device at once on the calling thread. Without a graphics device the
// event is dropped.
void VRDevice::SendGraphicsEvent(int32_t event, uint32_t data) const
{
    if (GfxDevice* device = GetGfxDevice())
        device->IssueVRDeviceEvent(event, data);
}

// Blocks until the graphics thread has passed a fence inserted now, which means it has run what
// was queued before it. The device is then told that thread is idle; without a graphics device
// there is nothing to wait for, but the event is still sent.
void VRDevice::DrainGraphicsThread()
{
    if (GfxDevice* device = GetGfxDevice())
        device->WaitOnCPUFence(device->InsertCPUFence());
    SendDeviceEvent(kVRDeviceEventGraphicsThreadIdle, 0);
}

void VRDevice::OnGraphicsThreadEvent(int32_t event, uint32_t data)
{
    // The executing device: this runs where the commands run, so the device is the real one.
    GfxDevice* device = GetExecutingGfxDevice();
    if (device != nullptr)
    {
        // The begin and end calls have to stay paired around the device's function, also when that
        // function is null.
        device->BeginPluginEvent();
        if (device->GetRenderer() == kGfxRendererVulkan)
        {
            // The device submits to the runtime from these events: with the hand-off at event 2 the
            // frame's work must be finished, with the hand-off at event 3 at least flushed.
            const int32_t handOff = m_Callbacks.vulkanHandOffMode;
            // With mode 1 the work is finished at the end-of-frame event and flushed again at the
            // after-frame event; with mode 2 only that later flush happens. Other modes do
            // neither.
            if (event == kVRGraphicsEventEndOfFrame && handOff == 1)
                device->FinishRendering();
            else if (event == kVRGraphicsEventAfterFrame && (handOff == 1 || handOff == 2))
                device->Flush();
        }
    }
    // Has to follow the finish or flush above, because the device submits from inside this call
    // and would otherwise hand over work that is not yet ready.
    if (m_Callbacks.graphicsEventFunction != nullptr)
        m_Callbacks.graphicsEventFunction(event, data, 0);
    if (device != nullptr)
        device->EndPluginEvent();
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

bool VRDevice::Initialise(bool enable)
{
    // A refusal ends here, before hooks, tracking, audio or orientation have been touched, so
    // there is nothing to undo. A device without an initialize callback goes on with the block as
    // it is.
    if (m_Definition->initialize != nullptr && !m_Definition->initialize(&m_Callbacks, enable))
        return false;
    // The block holds an increment, not a scale: 0 gives 1.0 and 0.4 gives 1.4. This comes before
    // Activate, which creates the textures at the stored scale.
    SetEyeTextureResolutionScale(1.0f + m_Callbacks.renderScaleIncrement);
    if (enable != m_Enabled)
    {
        m_Enabled = enable;
        if (enable)
            Activate();
        else
            Deactivate();
    }
    // Kept across repeated calls, so a second Initialise does not replace tracking that already
    // exists. On the first call it is made after activation, which is why Activate must cope with
    // a null pointer.
    if (m_Callbacks.createInputTracking && m_InputTracking == nullptr)
        m_InputTracking = new (AllocateMemory(sizeof(VRInputTracking), alignof(VRInputTracking), kMemVR))
            VRInputTracking(&m_Callbacks);
    InstallPlayerLoopHooks(true);
    SetUpAudioOutputDriver();
    RequestScreenOrientation(kVRDeviceScreenOrientation);
    m_NoTrackingCameras.clear();
    return true;
}

void VRDevice::RequestScreenOrientation(int32_t orientation)
{
    FrameScreenServices& screen = GetFrameScreenServices();
    // Asks only when the requested or the current orientation differs, so repeated calls do not
    // start another change.
    if (screen.GetRequestedOrientation() != orientation || screen.GetOrientation() != orientation)
        screen.RequestOrientation(orientation);
}

void VRDevice::SetUpAudioOutputDriver()
{
    AudioModuleInterface& audio = GetAudioModuleInterface();
    if (!audio.IsModulePresent() || audio.IsAudioDisabled())
        return;
    if (m_Definition->getAudioOutputDeviceId != nullptr)
    {
        const uint8_t* identifier = m_Definition->getAudioOutputDeviceId();
        if (audio.SetActiveOutputDriver(identifier))
        {
            // The identifier comes without a length, so the device must return at least as many
            // readable bytes as the member holds. A null is stored as zero bytes, the same form
            // FrameUpdateBeforeInput gives it when it compares.
            if (identifier != nullptr)
                std::memcpy(m_AudioOutputId, identifier, sizeof(m_AudioOutputId));
            else
                std::memset(m_AudioOutputId, 0, sizeof(m_AudioOutputId));
        }
        else
        {
            ReportWarning("XR: Error setting active audio output driver.  Falling back to default.");
        }
    }
    if (m_Definition->getAudioInputDeviceId != nullptr)
    {
        const uint8_t* identifier = m_Definition->getAudioInputDeviceId();
        audio.SelectInputDevice(identifier);
        // Selecting an input device gives no result that is checked here, so the identifier is
        // recorded in either case, unlike the output one, which is recorded on success only.
        if (identifier != nullptr)
            std::memcpy(m_AudioInputId, identifier, sizeof(m_AudioInputId));
        else
            std::memset(m_AudioInputId, 0, sizeof(m_AudioInputId));
    }
}

void VRDevice::SetEnabled(bool enable)
{
    if (enable == m_Enabled)
        return;
    // Stored before the call because Activate returns early while m_Enabled is false.
    m_Enabled = enable;
    if (enable)
        Activate();
    else
        Deactivate();
}

// Installing and removing share one list, so a slot added here is also cleared by Shutdown. The
// slots hold plain functions, not a pointer to this object.
void VRDevice::InstallPlayerLoopHooks(bool install)
{
    SetPlayerLoopEntry(kVRLoopSlotBeforeInput, install ? &VRHookBeforeInput : nullptr);
    SetPlayerLoopEntry(kVRLoopSlotFixedUpdate, install ? &VRHookFixedUpdate : nullptr);
    SetPlayerLoopEntry(kPlayerLoopHookXRBeforeRender, install ? &VRHookAfterLateUpdate : nullptr);
    SetPlayerLoopEntry(kPlayerLoopHookXREndOfFrame, install ? &VRHookEndOfFrame : nullptr);
    SetPlayerLoopEntry(kPlayerLoopHookXRFrame, install ? &VRHookAfterFrame : nullptr);
}

void VRDevice::FireAspectCallbacks()
{
    m_AspectCallbacks.Invoke(m_Callbacks.aspect);
}

// Brings the device up in steps that build on each other. If it is disabled or absent, this stops
// after refreshing the presence state and sends the device no activation events.
void VRDevice::Activate()
{
    if (m_InputTracking != nullptr)
        m_InputTracking->RestoreAndReset();
    m_Present = m_Definition->isPresent != nullptr && m_Definition->isPresent();
    // A value of -1 means the device cannot tell. UpdatePresence treats a change from -1 as a
    // first reading and not as news.
    m_UserPresence = m_Callbacks.userPresence != nullptr ? m_Callbacks.userPresence() : -1;
    m_ShowDeviceView = true;
    m_Callbacks.frameCounter = 0;
    if (!m_Enabled || !m_Present)
        return;
    if (m_Definition->getGraphicsExtensions != nullptr && m_GraphicsRequirementsMissing)
        ReportWarning("If your machine has multiple graphics adapters, Quelt may have created a WindowContext on the "
                      "wrong adapter. If you experience a black screen when playing, please restart the Editor.");
    // A Vulkan swap chain made with vertical sync is made again: the device may pace the frames.
    const GfxDevice* gfx = GetGfxDevice();
    if (gfx != nullptr && gfx->GetRenderer() == kGfxRendererVulkan && GetCurrentQualityVSyncCount() != 0)
        GetFrameScreenServices().ReapplyResolution();
    SendGraphicsEvent(kVRGraphicsEventActivate, 0);
    // The graphics thread has to be done with the activation event before the device is asked for
    // its information on this thread.
    DrainGraphicsThread();
    if (m_Callbacks.updateDeviceInfo != nullptr)
    {
        // updateDeviceInfo writes into the very block the aspect is read from, so the old value is
        // copied first; without the copy the comparison below could not see a change.
        const float previousAspect = m_Callbacks.aspect;
        m_Callbacks.updateDeviceInfo(&m_Callbacks, previousAspect);
        if (m_Callbacks.aspect != previousAspect)
            FireAspectCallbacks();
    }
    // Has to come before CreateEyeTextures, which passes the block with these flags to the texture
    // manager.
    if (InvokePluginEventCallbacks(kVRExactDoubleWidePluginEvent, kVRPluginQueryAnyTrue))
        m_Callbacks.eyeTextureRequestFlags |= kVREyeTextureNoDoubleWideRounding;
    SendDeviceEvent(kVRDeviceEventActivated, 0);
    const bool created = CreateEyeTextures();
    // Set even when creation failed, because Deactivate sends its graphics event only for an
    // active device. In this way a failed start still gets a deactivation to match the activation
    // events already sent.
    m_Active = true;
    if (!created)
        Deactivate();
}

void VRDevice::Deactivate()
{
    if (m_InputTracking != nullptr)
        m_InputTracking->RestoreAndReset();
    // The textures go while the device is still active, before it hears of the deactivation.
    ReleaseEyeTextures();
    if (GetGfxDevice() != nullptr && m_Active)
    {
        SendGraphicsEvent(kVRGraphicsEventDeactivate, 0);
        // The graphics thread handles its deactivation event before the device receives the one
        // sent on this thread.
        DrainGraphicsThread();
        SendDeviceEvent(kVRDeviceEventDeactivated, 0);
        m_Active = false;
    }
    else
    {
        // Without a graphics device there is nothing to drain, but the device stops all the same.
        if (m_Active)
            SendDeviceEvent(kVRDeviceEventDeactivated, 0);
        m_Active = false;
    }
    // HandlePause may have switched this off. Left false, it would make FrameUpdateAfterLateUpdate
    // drop texture rebuilds after the next activation.
    m_StereoRenderingEnabled = true;
}

void VRDevice::Shutdown()
{
    // The hooks go first, so no player-loop step calls into a device that is half taken down.
    InstallPlayerLoopHooks(false);
    DestroySplash();
    Deactivate();
    if (GetGfxDevice() != nullptr)
    {
        // Temporaries sized for the eyes would outlive them; this frame's may still be drawn.
        if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
            pool->ReleaseNotUsedThisFrame();
        if (m_Callbacks.graphicsEventFunction != nullptr)
            SendGraphicsEvent(kVRGraphicsEventShutdown, 0);
        // Lets the shutdown event and the work queued before it finish while the device's graphics
        // function can still be called; only then is tracking destroyed and the last device event
        // sent.
        DrainGraphicsThread();
    }
    DestroyInputTracking();
    SendDeviceEvent(kVRDeviceEventShutdown, 0);
    RequestScreenOrientation(m_SavedScreenOrientation);
    if (m_Definition->getAudioOutputDeviceId != nullptr)
    {
        AudioModuleInterface& audio = GetAudioModuleInterface();
        if (audio.IsModulePresent() && !audio.IsAudioDisabled())
            audio.SetActiveOutputDriver(nullptr);
    }
    m_NoTrackingCameras.clear();
}

void VRDevice::UpdatePresence()
{
    // Read before the reload below, since Activate refreshes m_Present itself and a change during
    // the reload would otherwise go unnoticed.
    const bool wasPresent = m_Present;
    if (m_Callbacks.reloadQuery != nullptr && m_Callbacks.reloadQuery())
    {
        Deactivate();
        Activate();
    }
    m_Present = m_Definition->isPresent != nullptr && m_Definition->isPresent();
    const int32_t previousUserPresence = m_UserPresence;
    m_UserPresence = m_Callbacks.userPresence != nullptr ? m_Callbacks.userPresence() : -1;
    // Going from -1 to 1 is silent because there was no known state before; going from 1 to 0
    // invokes the callbacks.
    if (previousUserPresence != -1 && m_UserPresence != previousUserPresence)
        m_UserPresenceCallbacks.Invoke(m_UserPresence);
    if (m_Present != wasPresent)
    {
        // With the name wiped, GetModel returns an empty string while the device is away. When it
        // comes back, the device gets the chance to fill in its information again.
        if (!m_Present)
            std::memset(m_Callbacks.modelName, 0, sizeof(m_Callbacks.modelName));
        else if (m_Callbacks.updateDeviceInfo != nullptr)
            m_Callbacks.updateDeviceInfo(&m_Callbacks, m_Callbacks.aspect);
    }
    if (!m_Present)
    {
        if (m_Active)
            Deactivate();
        // A device that disappears while enabled is not simply switched back on: the flag makes
        // the next pass that finds it present load it again by name.
        if (m_Enabled)
            m_ReloadPending = true;
    }
    else if (m_ReloadPending)
    {
        // The flag is cleared before the load and the load stays the last step, so no member of
        // this object is touched once the manager has been asked to load the device again.
        m_ReloadPending = false;
        dynamic_array<core::string> names(kMemVR);
        names.push_back(GetFamily());
        LoadVRDeviceByName(names, m_Enabled);
    }
}

// ---------------------------------------------------------------------------------------------
// Frame steps

void VRDevice::FrameUpdateBeforeInput()
{
    // Tracking is updated even while the device is inactive, so the device then still gets the
    // frame's start before its nodes are read.
    if (m_Active || m_InputTracking != nullptr)
        SendDeviceEvent(kVRDeviceEventFrameBegin, m_Callbacks.frameCounter);
    if (m_InputTracking != nullptr)
    {
        m_InputTracking->UpdateNodes();
        m_InputTracking->UpdateControllers();
        m_InputTracking->UpdateOutputs();
    }
    if (m_Active)
        UpdateCameraHeadTracking();
    // The device may switch its audio devices while it runs (another headset, another port).
    if (m_Definition->getAudioOutputDeviceId != nullptr && m_Definition->getAudioInputDeviceId != nullptr)
    {
        const uint8_t* output = m_Definition->getAudioOutputDeviceId();
        const uint8_t* input = m_Definition->getAudioInputDeviceId();
        const uint8_t kNone[16] = {};
        // A null identifier is compared as sixteen zero bytes, the form SetUpAudioOutputDriver
        // stores, so null in two successive frames is no change. A non-null identifier must have
        // sixteen readable bytes.
        const bool outputChanged = std::memcmp(output != nullptr ? output : kNone, m_AudioOutputId, 16) != 0;
        const bool inputChanged = std::memcmp(input != nullptr ? input : kNone, m_AudioInputId, 16) != 0;
        if (outputChanged || inputChanged)
            SetUpAudioOutputDriver();
    }
}

void VRDevice::FixedUpdate()
{
    if (m_Active)
        SendDeviceEvent(kVRDeviceEventFixedUpdate, 0);
}

void VRDevice::FrameUpdateAfterLateUpdate()
{
    if (!m_Active)
        return;
    if (m_ShowDeviceViewChanged)
    {
        if (GfxDevice* device = GetGfxDevice())
            device->Clear(7, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
        m_ShowDeviceViewChanged = false;
    }
    // Mode 2 delays the wait: AfterFrame inserts a fence and the next frame waits for it here, so
    // this thread can go on with input and scripts in the meantime. Mode 1 waits inside EndOfFrame
    // instead.
    if (m_Callbacks.frameSyncMode == 2)
    {
        // The fence AfterFrame inserted: the graphics thread has finished the previous frame.
        if (m_CpuFence != 0)
        {
            if (GfxDevice* device = GetGfxDevice())
                device->WaitOnCPUFence(m_CpuFence);
        }
        // Zero means no fence is pending, so the same fence is not waited on twice.
        m_CpuFence = 0;
        SendDeviceEvent(kVRDeviceEventGraphicsThreadIdle, 0);
    }
    SendGraphicsEvent(kVRGraphicsEventAfterLateUpdate, m_Callbacks.frameCounter);
    SendDeviceEvent(kVRDeviceEventAfterLateUpdate, m_Callbacks.frameCounter);
    // Setting changes only raise this flag, so several in one frame cost a single rebuild. With
    // stereo rendering off the flag is simply dropped, because HandlePause creates the textures
    // from the current settings when it switches the eyes on again.
    if (m_EyeTexturesDirty)
    {
        if (m_StereoRenderingEnabled)
        {
            ReleaseEyeTextures();
            if (!CreateEyeTextures())
                Deactivate();
        }
        m_EyeTexturesDirty = false;
    }
    // Comes after the rebuild so that the set is chosen among the new textures. There may be none
    // at all, for instance while stereo rendering is off.
    if (m_EyeTextures != nullptr)
        m_EyeTextures->SelectFrameSet(m_Callbacks.frameCounter);
    // The second node update of the frame, after the one in FrameUpdateBeforeInput. It brings the
    // cameras nearer to the head's position at the time of drawing.
    if (m_InputTracking != nullptr)
        m_InputTracking->UpdateNodes();
    UpdateCameraHeadTracking();
    SendDeviceEvent(kVRDeviceEventAfterFrameUpdate, 0);
}

void VRDevice::EndOfFrame()
{
    if (!m_Active)
        return;
    // The copy has to be queued ahead of the end-of-frame event, since the device may submit the
    // images from that event.
    if (m_EyeTextures != nullptr)
        m_EyeTextures->CopyToDeviceTextures();
    SendGraphicsEvent(kVRGraphicsEventEndOfFrame, m_Callbacks.frameCounter);
    // Mode 1 makes this thread wait in the same frame, so the device's own end-of-frame event
    // arrives after the graphics thread has handled its one.
    if (m_Callbacks.frameSyncMode == 1)
        DrainGraphicsThread();
    SendDeviceEvent(kVRDeviceEventEndOfFrame, m_Callbacks.frameCounter);
    m_FrameEnded = true;
}

void VRDevice::AfterFrame()
{
    if (!m_Active)
        return;
    SendGraphicsEvent(kVRGraphicsEventAfterFrame, m_Callbacks.frameCounter);
    SendDeviceEvent(kVRDeviceEventAfterFrame, m_Callbacks.frameCounter);
    if (m_Callbacks.frameSyncMode == 2)
    {
        // Inserted after the after-frame graphics event, so waiting on the fence covers that event
        // too.
        if (GfxDevice* device = GetGfxDevice())
            m_CpuFence = device->InsertCPUFence();
    }
    // Raised last, so the events of one frame share a number: if EndOfFrame and AfterFrame sent 7,
    // the next FrameUpdateBeforeInput sends 8.
    ++m_Callbacks.frameCounter;
}

// ---------------------------------------------------------------------------------------------
// Pause

void VRDevice::SetPaused(bool paused)
{
    if (!m_Active)
        return;
    // Only resuming is checked. An invalid graphics device is reported, and the events below are
    // sent all the same.
    if (!paused)
    {
        GfxDevice* device = GetGfxDevice();
        if (device != nullptr && !device->IsValidState())
            ReportError("Could not recreate VR window because GfxDevice is in an invalid state (device lost)");
    }
    SendDeviceEvent(kVRDeviceEventPaused, paused ? 1u : 0u);
    SendGraphicsEvent(kVRGraphicsEventPaused, paused ? 1u : 0u);
}

bool VRDevice::GetShouldPause() const
{
    // While a splash is up the device's wish to pause is held back, and HandlePause then asks for
    // the unpaused state.
    return m_Splash == nullptr && m_Callbacks.pauseQuery != nullptr && m_Callbacks.pauseQuery();
}

// Obeys the device in one of two ways. If the player may not run in the background, or the device
// insists, the whole player is paused; otherwise only the eye textures go and come back. A device
// without a pause query is left alone.
void VRDevice::HandlePause()
{
    if (m_Callbacks.pauseQuery == nullptr)
        return;
    const bool pause = GetShouldPause();
    if (!GetRunInBackground() || m_Callbacks.pauseEvenWhenFocused)
    {
        // The player's pause request asks CanChangePlayerState, which must know the request is
        // the device's own.
        m_InOwnPauseChange = true;
        SetPlayerPauseState(pause ? 1 : 0, true);
        m_InOwnPauseChange = false;
        if (pause)
        {
            // Keeps the paused loop from spinning: the device waits itself, or the thread sleeps
            // for 100 ms, which also bounds how late the next query comes.
            if (m_Callbacks.waitWhilePaused != nullptr)
                m_Callbacks.waitWhilePaused();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return;
    }
    // Running in the background: the player keeps running, only the eyes stop.
    if (pause && m_StereoRenderingEnabled)
    {
        // Runs only on the change into the pause, since the flag set below blocks this branch
        // until the eyes are back.
        if (GfxDevice* device = GetGfxDevice())
            device->Clear(7, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
        m_StereoRenderingEnabled = false;
        ReleaseEyeTextures();
    }
    else if (!pause && !m_StereoRenderingEnabled)
    {
        CreateEyeTextures();
        m_StereoRenderingEnabled = true;
    }
}

// The device and the application each keep a requested state, and the higher number wins. If the
// application asked for 1 and the device asks for 0, the strongest is 1 and the request for 0 is
// refused.
bool VRDevice::CanChangePlayerState(int32_t current, int32_t requested)
{
    if (m_InOwnPauseChange)
    {
        m_DeviceRequestedState = requested;
    }
    else
    {
        // The step from 1 to 2 is allowed without being recorded, so it does not count against
        // later requests.
        if (requested == 2 && current == 1)
            return true;
        // Refused before it is stored, so the application's request leaves no trace in later
        // comparisons.
        if (m_Active && m_Callbacks.requiresRunInBackground)
            return false;
        m_AppRequestedState = requested;
    }
    // Each side's latest recorded request takes part, even one that was refused: it still counts
    // once the other side lowers its own.
    const int32_t strongest = m_DeviceRequestedState > m_AppRequestedState ? m_DeviceRequestedState : m_AppRequestedState;
    return requested >= strongest;
}

// ---------------------------------------------------------------------------------------------
// Eye textures

namespace
{
// The layout rendering asks for, from the player settings' stereo path and what the device can do.
int32_t VRRequestedEyeTextureLayout(const VRDeviceCallbacks& block)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // Without player settings the path is 0, which leads to layout 1. Layout 1 gives the right eye
    // its own texture, 2 puts the eyes side by side, and 4 uses the slices of an array.
    const int32_t path = settings != nullptr ? settings->GetStereoRenderingPath() : 0;
    const GpuCapabilities& caps = GetGpuCapabilities();
    // Instanced stereo draws both eyes into the slices of an array with instancing.
    const bool instancedStereo = (caps.shaderCaps & 0x800u) != 0 && (caps.shaderCaps & 0x400u) != 0;
    // The fallbacks differ: path 2 drops to separate textures when the GPU lacks either capability
    // bit, while path 1 drops to side by side. Path 1 reaches the array layout only if the device
    // set its flag as well.
    if (path == 2)
        return instancedStereo ? 4 : 1;
    if (path == 1)
        return (block.eyeTextureRequestFlags & kVREyeTextureStereoPathBit) != 0 && instancedStereo ? 4 : 2;
    return 1;
}

int32_t VREyeTextureSamples(int32_t layout)
{
    const QualitySettings* quality = GetQualitySettingsForReading();
    const int32_t antiAliasing = quality != nullptr ? quality->GetCurrent().antiAliasing : 0;
    if (antiAliasing < 1)
        return 1;
    const GpuCapabilities& caps = GetGpuCapabilities();
    // Multisampled array textures are a capability of their own, which is why the layout is chosen
    // first. A setting of 4 with layout 4 gives 1 sample on a GPU that supports only plain
    // multisampled textures.
    const bool allowed = layout == 4 ? caps.supportsMultisampleArrayRenderTextures : caps.supportsMultisampleRenderTextures;
    return allowed ? antiAliasing : 1;
}
} // namespace

bool VRDevice::CreateEyeTextures()
{
    const int32_t layout = VRRequestedEyeTextureLayout(m_Callbacks);
    const int32_t samples = VREyeTextureSamples(layout);
    // A device that asks for no texture sets is a success and not a failure; otherwise Activate
    // would switch it off again. No manager is made, so the getters below give their fallbacks.
    if (m_Callbacks.eyeTextureSetCount == 0)
        return true;
    // If either size is missing both are replaced, with half the screen's width for each eye: 1920
    // by 1080 gives 960 by 1080. The result is written back to the block, so the manager and
    // GetEyeTextureWidth start from the same size.
    if (m_Callbacks.eyeTextureWidth == 0 || m_Callbacks.eyeTextureHeight == 0)
    {
        m_Callbacks.eyeTextureWidth = GetFrameScreenServices().GetScreenWidth() / 2;
        m_Callbacks.eyeTextureHeight = GetFrameScreenServices().GetScreenHeight();
    }
    if (m_EyeTextures == nullptr)
        m_EyeTextures = new (AllocateMemory(sizeof(VREyeTextureManager), alignof(VREyeTextureManager), kMemVR))
            VREyeTextureManager();
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // The parameters and the request must be set before CreateTextures.
    m_EyeTextures->SetParameters(layout, settings != nullptr && settings->GetColorSpace() == 1, samples);
    m_EyeTextures->SetRequest(m_Callbacks);
    const bool created = m_EyeTextures->CreateTextures(m_EyeTextureResolutionScale);
    m_EyeTextures->SelectFrameSet(m_Callbacks.frameCounter);
    // Has the queued creation work finish before the caller goes on, whether or not creation
    // succeeded.
    DrainGraphicsThread();
    return created;
}

bool VRDevice::CreateNativeEyeTexture(uint32_t textureID, int32_t width, int32_t height, uint32_t flags,
    const void* surface, uint64_t& nativeTexture)
{
    // A false result, here or below, leaves it to the graphics device to make the texture, and
    // nativeTexture keeps its value.
    if (m_EyeTextures == nullptr || m_Callbacks.createNativeEyeTexture == nullptr)
        return false;
    int32_t eye = 0;
    int32_t setIndex = 0;
    int32_t layout = 0;
    if (!m_EyeTextures->AssignNativeSurface(textureID, surface, eye, setIndex, layout))
        return false;
    // Layout 4 passes 0, because neither of the two flags describes an array.
    const int32_t layoutFlags = layout == 1 ? kVRNativeEyeRightEyeOwnTexture : layout == 2 ? kVRNativeEyeSideBySide : 0;
    // The device gets a copy, so a refusal cannot leave a half-changed handle with the caller.
    // Success with a handle of 0 also counts as a refusal.
    uint64_t handle = nativeTexture;
    if (!m_Callbacks.createNativeEyeTexture(eye, setIndex, width, height, flags, layoutFlags, &handle) || handle == 0)
    {
        // The graphics device makes the texture after all. The device may keep its name for its
        // runtime, so the slot keeps the surface to tell the device when it goes.
        m_EyeTextures->MarkNativeSurfaceRefused(surface);
        return false;
    }
    nativeTexture = handle;
    return true;
}

bool VRDevice::DestroyNativeEyeTexture(uint32_t flags, const void* surface)
{
    if (m_EyeTextures == nullptr || m_Callbacks.destroyNativeEyeTexture == nullptr)
        return false;
    int32_t eye = 0;
    int32_t setIndex = 0;
    // A surface the manager does not know was not offered to the device, so the device is not
    // asked about it.
    if (!m_EyeTextures->FindNativeSurface(surface, eye, setIndex))
        return false;
    if (m_EyeTextures->IsNativeSurfaceRefused(surface))
    {
        // The graphics device deletes what it made, whatever the device answers.
        m_Callbacks.destroyNativeEyeTexture(eye, setIndex, flags);
        m_EyeTextures->ForgetNativeSurface(surface);
        return false;
    }
    // Returns the device's own answer: false leaves the deletion to the graphics device.
    return m_Callbacks.destroyNativeEyeTexture(eye, setIndex, flags);
}

void VRDevice::ReleaseEyeTextures()
{
    // Makes repeated calls harmless: Deactivate, HandlePause and the destructor call this without
    // checking, and without textures there is no drain and no idle event.
    if (m_EyeTextures == nullptr)
        return;
    // The graphics thread may still draw with them: it finishes first.
    DrainGraphicsThread();
    m_EyeTextures->ReleaseTextures();
    // Surfaces the device made are destroyed where graphics commands run, and the device is asked
    // then which they are: the manager stays until that thread is past them.
    if (m_EyeTextures->HasNativeSurfaces())
        DrainGraphicsThread();
    m_EyeTextures->~VREyeTextureManager();
    FreeMemory(m_EyeTextures, kMemVR);
    // The getters test this pointer to tell whether textures exist, and CreateEyeTextures makes a
    // new manager when it is null.
    m_EyeTextures = nullptr;
}

RenderTexture* VRDevice::GetEyeTexture(int32_t eye) const
{
    return m_EyeTextures != nullptr ? m_EyeTextures->GetEyeTexture(eye) : nullptr;
}

bool VRDevice::GetEyeTextureDescriptor(RenderTextureDescriptor& out) const
{
    if (m_EyeTextures == nullptr)
        return false;
    out = m_EyeTextures->GetEyeTextureDesc();
    return true;
}

bool VRDevice::GetEyeTextureFormat(int32_t& format) const
{
    if (m_EyeTextures == nullptr)
        return false;
    format = m_EyeTextures->GetRequest().colorFormat;
    return true;
}

bool VRDevice::GetSinglePassStereo() const
{
    // The mask 6 covers layouts 2 and 4, where the eyes share one texture. Layout 1 gives 1 & 6 =
    // 0 and so false.
    return m_EyeTextures != nullptr && (m_EyeTextures->GetCurrentLayout() & 6) != 0;
}

int32_t VRDevice::GetEyeTextureDimension() const
{
    // Looks at the requested layout, whereas GetSinglePassStereo and GetEyeTextureLayout look at
    // the current one. Without textures the answer is the non-array value.
    return m_EyeTextures != nullptr && (m_EyeTextures->GetRequestedLayout() & 4) != 0 ? 5 : 2;
}

int32_t VRDevice::GetEyeTextureLayout() const
{
    // Layouts are chosen from 1, 2 and 4, so 0 tells the caller that no eye textures exist.
    return m_EyeTextures != nullptr ? m_EyeTextures->GetCurrentLayout() : 0;
}

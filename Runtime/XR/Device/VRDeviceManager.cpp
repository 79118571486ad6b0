/*
 * Chooses, creates and runs the one XR device the player uses, and connects it to engine
 * callbacks, a player-loop slot, lifecycle services and script services. A device is made in two
 * steps: published before the graphics device is created, then initialised before the first scene.
 * Later load requests are only recorded and carried out in the frame step, which builds the new
 * device in one go. The callbacks are free functions that reach the manager through one static
 * pointer, so they test it for null. Scales set on a device outlive it in a list keyed by family,
 * from which the next device of that name takes them.
 */
#include "Runtime/XR/Device/VRDeviceManager.h"

#include <cstring>
#include <new>
#include <string_view>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Core/Services/XRScriptServices.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArrayEdits.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Memory/Text/StringUtilities.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Startup/PlayerLifecycleServices.h"
#include "Runtime/XR/Device/VRNativeEyeTextures.h"
#include "Runtime/XR/Device/VRDevice.h"
#include "Runtime/XR/Devices/BuiltinVRDevices.h"
#include "Runtime/XR/Devices/VRDeviceRegistry.h"

namespace
{
// The device manager's step runs fifth in the frame: after the frame time, the upload step and
// two other early slots, before input.
constexpr int32_t kVRLoopSlotDeviceManager = 4;

// Owned by this module from CreateVRDeviceManager to DestroyVRDeviceManager; null outside that
// span, and already null while the manager's destructor runs.
VRDeviceManager* s_VRDeviceManager = nullptr;

// What pause, focus and run-in-background ask of the device; the audio, video, director and
// network members keep their neutral answers until those modules exist.
class XRPlayerLifecycleServices final : public PlayerLifecycleServices
{
public:
    bool HasVRDevice() const override { return Device() != nullptr; }
    // Without a device there is nobody to object, so the answer is true; the run-in-background and
    // first-scene questions fall back to false instead.
    bool VRMayChangePauseState(int32_t from, int32_t to) override
    {
        VRDevice* device = Device();
        return device == nullptr || device->CanChangePlayerState(from, to);
    }
    void VRPauseChanged(bool paused) override
    {
        if (VRDevice* device = Device())
            device->SetPaused(paused);
    }
    bool VRRunsInBackground() const override
    {
        const VRDevice* device = Device();
        return device != nullptr && device->GetRequiresRunInBackground();
    }
    bool VRTakesOverFirstScene() const override
    {
        const VRDevice* device = Device();
        return device != nullptr && device->GetHasSplash();
    }
    void VRStartFirstSceneTakeOver() override
    {
        if (VRDevice* device = Device())
            device->StartSplash();
    }
    void VRPrepareDeviceForWindow() override;

private:
    // Null both without a manager and without a device, so callers need a single test.
    static VRDevice* Device() { return s_VRDeviceManager != nullptr ? s_VRDeviceManager->GetDevice() : nullptr; }
};
XRPlayerLifecycleServices s_XRPlayerLifecycleServices;

// The view borrows the string's characters, so it must not outlive the string or a change to it.
std::string_view VRNameView(const core::string& name)
{
    return std::string_view(name.c_str(), name.size());
}

// Set when the device was published for the main window; the graphics device that follows finds
// it there instead of making it again.
bool s_VRDevicePreparedForWindow = false;

// Built-in definitions have to be registered before CreateDevice looks names up in the registry.
// Passing false only publishes the device; its Initialise waits for InitializeAfterGraphics.
void PrepareVRDevice()
{
    RegisterBuiltinDevices();
    s_VRDeviceManager->CreateDevice(VRDeviceManager::BuildDeviceList(), false);
}

void VRManagerBeforeGfxDeviceCreation()
{
    if (s_VRDeviceManager == nullptr)
        return;
    // The flag covers one graphics device creation: it is cleared here, so a later creation
    // prepares the device again, which unloads the current one first.
    if (s_VRDevicePreparedForWindow)
    {
        s_VRDevicePreparedForWindow = false;
        return;
    }
    PrepareVRDevice();
}

void XRPlayerLifecycleServices::VRPrepareDeviceForWindow()
{
    if (s_VRDeviceManager == nullptr)
        return;
    PrepareVRDevice();
    s_VRDevicePreparedForWindow = true;
}

// Quitting only deactivates the device; it stays published and allocated until the manager unloads
// it.
void VRManagerQuitting()
{
    if (s_VRDeviceManager != nullptr && s_VRDeviceManager->GetDevice() != nullptr)
        s_VRDeviceManager->GetDevice()->Deactivate();
}

void VRManagerBeforeFirstScene()
{
    if (s_VRDeviceManager != nullptr)
        s_VRDeviceManager->InitializeAfterGraphics();
}

void VRManagerPausedFrame()
{
    if (s_VRDeviceManager != nullptr)
        s_VRDeviceManager->OnPausedFrame();
}

void VRManagerAudioConfigurationChanged()
{
    if (s_VRDeviceManager != nullptr && s_VRDeviceManager->GetDevice() != nullptr)
        s_VRDeviceManager->GetDevice()->SetUpAudioOutputDriver();
}

void VRManagerFrameUpdate()
{
    if (s_VRDeviceManager != nullptr)
        s_VRDeviceManager->OnFrameUpdate();
}

// What scripts ask of the manager, installed while it exists.
class VRManagerScriptServices : public XRDeviceManagerScriptServices
{
public:
    void SetDeviceEnabled(bool enable) override
    {
        if (s_VRDeviceManager != nullptr)
            s_VRDeviceManager->SetDeviceEnabled(enable);
    }
    void LoadDeviceByName(const dynamic_array<core::string>& names, bool enable) override
    {
        LoadVRDeviceByName(names, enable);
    }
    dynamic_array<core::string> GetSupportedDevices() const override { return VRDeviceManager::BuildDeviceList(); }
};
VRManagerScriptServices s_VRManagerScriptServices;
} // namespace

VRDeviceManager::VRDeviceManager() : m_RequestedNames(kMemVR), m_SavedScales(kMemVR) {}

VRDeviceManager::~VRDeviceManager()
{
    if (m_Device != nullptr)
        UnloadDevice();
}

// Lists candidate names in order of preference. With no enabled names the answer is just "None"
// and the command line is not read. Otherwise the names from vrmode come first and the enabled
// ones follow as fallbacks: vrmode B with A and B enabled gives B, A, B. The repeat matters only
// when every earlier candidate failed.
dynamic_array<core::string> VRDeviceManager::BuildDeviceList()
{
    dynamic_array<core::string> names(kMemVR);
    const dynamic_array<core::string>& enabled = GetEnabledVRDeviceNames();
    if (enabled.empty())
    {
        names.push_back(core::string("None"));
        return names;
    }
    if (HasARGV("vrmode"))
        SplitString(GetFirstValueForARGV(core::string("vrmode")), ',', names);
    for (const core::string& name : enabled)
        names.push_back(name);
    return names;
}

// The result points into m_SavedScales, so it is good only until the list next grows or is
// reordered.
VRDeviceManager::SavedScales* VRDeviceManager::FindSavedScales(const core::string& family)
{
    for (SavedScales& entry : m_SavedScales)
        if (std::string_view(entry.family, entry.familyLength) == VRNameView(family))
            return &entry;
    return nullptr;
}

// Leaves both outputs untouched when the family has no entry, so the caller's defaults stand.
bool VRDeviceManager::GetSavedScales(const core::string& family, float& resolutionScale, float& viewportScale)
{
    const SavedScales* entry = FindSavedScales(family);
    if (entry == nullptr)
        return false;
    resolutionScale = entry->resolutionScale;
    viewportScale = entry->viewportScale;
    return true;
}

void VRDeviceManager::UnloadDevice()
{
    if (m_Device == nullptr)
        return;
    // Scales and family are copied out while the device is still whole, before Shutdown and the
    // destructor.
    const float resolutionScale = m_Device->GetEyeTextureResolutionScale();
    const float viewportScale = m_Device->GetRenderViewportScale();
    const core::string family = m_Device->GetFamily();
    SavedScales* entry = FindSavedScales(family);
    if (entry == nullptr)
    {
        // Keep the list ordered by family, byte-wise, shorter first on a common prefix.
        SavedScales added = {};
        // A 64-byte name fills the array with no terminator, which is why the length is stored
        // beside it and comparisons use both.
        std::memcpy(added.family, family.c_str(), family.size() < 64 ? family.size() : 64);
        added.familyLength = static_cast<uint32_t>(family.size() < 64 ? family.size() : 64);
        // Finds the first entry not less than the new one. With A and C stored, B stops at
        // position 1, is appended at index 2 and then moved to 1.
        size_t position = 0;
        while (position < m_SavedScales.size() &&
               std::string_view(m_SavedScales[position].family, m_SavedScales[position].familyLength) <
                   std::string_view(added.family, added.familyLength))
            ++position;
        m_SavedScales.push_back(added);
        MoveArrayElement(m_SavedScales, m_SavedScales.size() - 1, position);
        // Looked up afresh by index, because FindSavedScales returned null and the new entry has
        // just been moved into place.
        entry = &m_SavedScales[position];
    }
    entry->resolutionScale = resolutionScale;
    entry->viewportScale = viewportScale;

    // Shutdown runs while the device is still published; the interface and m_Device are then
    // cleared before the destructor, so neither points at a dying object. Placement new made the
    // device, hence the explicit destructor call and the release under the same memory label.
    m_Device->Shutdown();
    SetVRDeviceInterface(nullptr);
    VRDevice* device = m_Device;
    m_Device = nullptr;
    device->~VRDevice();
    FreeMemory(device, kMemVR);
}

// Replaces the current device with the first name in the list that works. Unknown names are
// skipped, and so are devices that refuse to initialise. When none is left there is no device and
// m_DeviceInitialised stays false.
void VRDeviceManager::CreateDevice(const dynamic_array<core::string>& names, bool initialise)
{
    m_DeviceInitialised = false;
    UnloadDevice();
    for (const core::string& name : names)
    {
        const QueltVRDeviceDefinition* definition = GetVRDeviceRegistry().FindDeviceDefinition(VRNameView(name));
        if (definition == nullptr)
            continue;
        // "None" ends the search rather than being skipped: the list A, None, B never reaches B,
        // even when A fails.
        if (QueltVRDefinitionText(definition->name) == "None")
            return;
        float savedResolutionScale = 1.0f;
        float savedViewportScale = 1.0f;
        const bool hasSaved = GetSavedScales(name, savedResolutionScale, savedViewportScale);

        VRDevice* device = new (AllocateMemory(sizeof(VRDevice), alignof(VRDevice), kMemVR)) VRDevice(definition);
        m_Device = device;
        // Published before Initialise, so code that Initialise calls can already find the device
        // through the interface.
        SetVRDeviceInterface(device);
        // m_EnableRequested counts only while a load request is pending; a device created at
        // startup is initialised as enabled.
        if (initialise && !device->Initialise(m_LoadRequested ? m_EnableRequested : true))
        {
            // Undone here rather than through UnloadDevice, so the scales of a device that refused
            // do not overwrite those saved for its family.
            device->Shutdown();
            SetVRDeviceInterface(nullptr);
            m_Device = nullptr;
            device->~VRDevice();
            FreeMemory(device, kMemVR);
            continue;
        }
        m_DeviceInitialised = initialise;
        // Applied after Initialise, which takes the device's own initial scale and would otherwise
        // replace the saved one. A device unloaded at resolution scale 1.4 comes back at 1.4.
        if (hasSaved)
        {
            device->SetEyeTextureResolutionScale(savedResolutionScale);
            device->SetRenderViewportScale(savedViewportScale);
        }
        if (initialise)
            PrintConsole("[VRDevice] Successfully created device %s.\n", name.c_str());
        return;
    }
}

void VRDeviceManager::InitializeAfterGraphics()
{
    if (m_Device != nullptr)
    {
        const dynamic_array<core::string> names = BuildDeviceList();
        // The published device is kept only if it is the first choice of the list as it stands
        // now. If it was a fallback, say B from A, B with A unregistered, it is unloaded and the
        // search below starts over.
        if (names.empty() || VRNameView(names[0]) != VRNameView(m_Device->GetFamily()))
            UnloadDevice();
    }
    if (m_DeviceInitialised)
        return;
    if (m_Device != nullptr)
    {
        m_DeviceInitialised = m_Device->Initialise(m_LoadRequested ? m_EnableRequested : true);
        if (m_DeviceInitialised)
        {
            PrintConsole("[VRDevice] Successfully created device %s.\n", m_Device->GetFamily().c_str());
            return;
        }
    }
    // Reached with no device or with one that refused; CreateDevice unloads the latter, then tries
    // the whole list from its start.
    CreateDevice(BuildDeviceList(), true);
}

// Runs from the paused-frame callback and also at the start of OnFrameUpdate, so the device's
// queries are followed in both kinds of frame.
void VRDeviceManager::OnPausedFrame()
{
    if (m_Device == nullptr)
        return;
    // A true answer from the device's frame query becomes a quit request to the player, and the
    // pause step is skipped for that frame.
    if (m_Device->GetActive() && m_Device->GetCallbacks().frameQuery != nullptr && m_Device->GetCallbacks().frameQuery())
    {
        if (InputManager* input = GetInputManagerPtr())
        {
            input->quitRequested = true;
            input->quitRequestedSecondary = true;
        }
        return;
    }
    m_Device->HandlePause();
}

void VRDeviceManager::OnFrameUpdate()
{
    OnPausedFrame();
    if (m_Device != nullptr)
        m_Device->UpdatePresence();
    if (m_LoadRequested)
    {
        // With no graphics device, or with the null renderer, nothing is created and the current
        // device stays; the request is still dropped below.
        GfxDevice* gfx = GetGfxDevice();
        if (gfx != nullptr && gfx->GetRenderer() != kGfxRendererNull)
        {
            const dynamic_array<core::string> names = m_RequestedNames;
            CreateDevice(names, true);
        }
    }
    // Cleared only after CreateDevice, which reads the flag to decide whether to use
    // m_EnableRequested.
    m_LoadRequested = false;
    // Activation can fail, for example while the device is not present, so the request is kept and
    // tried again each frame until the device is active.
    if (m_EnableRequested && m_Device != nullptr)
    {
        if (!m_Device->GetActive())
            m_Device->Activate();
        if (m_Device->GetActive())
            m_EnableRequested = false;
    }
    // Tested again because the load above may have replaced the device or left none.
    if (m_Device != nullptr)
        m_Device->UpdateSplash();
}

// Only records the request; OnFrameUpdate carries it out, so the device is not destroyed under its
// caller. A second call before then replaces the first. An empty list unloads the current device
// and creates none.
void VRDeviceManager::LoadDeviceByName(const dynamic_array<core::string>& names, bool enable)
{
    // Refused before any member changes, so an earlier pending request stays as it was.
    if (m_Device != nullptr && m_Device->GetCallbacks().cannotBeDisabled)
    {
        const core::string loaded = m_Device->GetFamily();
        const char* requested = names.empty() ? "" : names[0].c_str();
        ReportWarning(FormatString("VRDevice %s cannot be unloaded on this platform. Requested VRDevice %s will not be "
                                   "loaded.",
            loaded.c_str(), requested)
                          .c_str());
        return;
    }
    m_LoadRequested = true;
    m_RequestedNames = names;
    m_EnableRequested = enable;
}

// Takes effect at once, unlike a load, and is ignored without a device.
void VRDeviceManager::SetDeviceEnabled(bool enable)
{
    if (m_Device == nullptr)
        return;
    if (m_Device->GetCallbacks().cannotBeDisabled)
    {
        ReportWarning(
            FormatString("VRDevice %s cannot be disabled on this platform.", m_Device->GetFamily().c_str()).c_str());
        return;
    }
    m_Device->SetEnabled(enable);
}

VRDeviceManager* GetVRDeviceManager()
{
    return s_VRDeviceManager;
}

void CreateVRDeviceManager()
{
    // A second call does nothing, which keeps the handlers from being registered twice.
    if (s_VRDeviceManager != nullptr)
        return;
    s_VRDeviceManager =
        new (AllocateMemory(sizeof(VRDeviceManager), alignof(VRDeviceManager), kMemVR)) VRDeviceManager();
    CallbackRegistry& registry = GetCallbackRegistry();
    registry.gfxDeviceCreating.Register(&VRManagerBeforeGfxDeviceCreation);
    registry.quitting.Register(&VRManagerQuitting);
    registry.beforeFirstScene.Register(&VRManagerBeforeFirstScene);
    registry.pausedFrame.Register(&VRManagerPausedFrame);
    registry.audioConfigurationChanged.Register(&VRManagerAudioConfigurationChanged);
    SetPlayerLoopEntry(kVRLoopSlotDeviceManager, &VRManagerFrameUpdate);
    AddPlayerLifecycleServices(&s_XRPlayerLifecycleServices);
    SetXRDeviceManagerScriptServices(&s_VRManagerScriptServices);
    InstallVRNativeEyeTextureServices(true);
}

void DestroyVRDeviceManager()
{
    if (s_VRDeviceManager == nullptr)
        return;
    // The handlers are removed too (they would find no manager), so that a module created again
    // does not register them twice.
    CallbackRegistry& registry = GetCallbackRegistry();
    registry.gfxDeviceCreating.Unregister(&VRManagerBeforeGfxDeviceCreation);
    registry.quitting.Unregister(&VRManagerQuitting);
    registry.beforeFirstScene.Unregister(&VRManagerBeforeFirstScene);
    registry.pausedFrame.Unregister(&VRManagerPausedFrame);
    registry.audioConfigurationChanged.Unregister(&VRManagerAudioConfigurationChanged);
    SetPlayerLoopEntry(kVRLoopSlotDeviceManager, nullptr);
    RemovePlayerLifecycleServices(&s_XRPlayerLifecycleServices);
    // Script services are reset only if they are still the ones installed here, so a replacement
    // set by other code survives.
    if (&GetXRDeviceManagerScriptServices() == &s_VRManagerScriptServices)
        SetXRDeviceManagerScriptServices(nullptr);
    VRDeviceManager* manager = s_VRDeviceManager;
    // Cleared before the destructor, which shuts the device down: anything that asks for the
    // manager meanwhile gets null instead of a half-destroyed object.
    s_VRDeviceManager = nullptr;
    s_VRDevicePreparedForWindow = false;
    manager->~VRDeviceManager();
    FreeMemory(manager, kMemVR);
    // Only now: the device's surfaces went with it, and it was asked which of them it made.
    InstallVRNativeEyeTextureServices(false);
}

void LoadVRDeviceByName(const dynamic_array<core::string>& names, bool enable)
{
    if (s_VRDeviceManager != nullptr)
        s_VRDeviceManager->LoadDeviceByName(names, enable);
}

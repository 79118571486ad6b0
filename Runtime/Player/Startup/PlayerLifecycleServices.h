#pragma once
// What pause, focus, quitting and the first scene need of the modules above the player that this
// program does not build yet: the XR device, the audio engine, the video player, the director's
// playable graphs and the legacy network managers. A module installs its object when it starts;
// until then none is installed and every answer is neutral: no XR device (pause changes are
// allowed, nothing takes the first scene over, nothing asks to run in background) and nothing to
// mute, pause or tell about quitting. Main thread.
#include <cstdint>

class GameManager;

class PlayerLifecycleServices
{
public:
    constexpr PlayerLifecycleServices() = default;
    constexpr virtual ~PlayerLifecycleServices() = default;

    // XR device.
    /// True while an XR device is installed; the other XR members are asked only then.
    virtual bool HasVRDevice() const { return false; }
    /// Whether the pause state may change from `from` to `to`.
    virtual bool VRMayChangePauseState(int32_t from, int32_t to) { (void)from, (void)to; return true; }
    /// The player became running (false) or paused (true).
    virtual void VRPauseChanged(bool paused) { (void)paused; }
    /// True when the device wants the player to keep running without focus.
    virtual bool VRRunsInBackground() const { return false; }
    /// True when the device shows its own start-up image and loads the first scene itself later
    /// (through PlayerLoadFirstScene).
    virtual bool VRTakesOverFirstScene() const { return false; }
    /// Starts that take-over.
    virtual void VRStartFirstSceneTakeOver() {}
    /// Publishes, not yet initialised, the device the build's device list starts with, before the
    /// main window is made: the window asks it whether it must be stereoscopic.
    virtual void VRPrepareDeviceForWindow() {}

    // Audio, video and director.
    virtual void PauseAudio(bool muted) { (void)muted; }
    virtual void QuitAudio() {}
    virtual void PauseVideo(bool muted) { (void)muted; }
    /// Pauses (true) or resumes every playable graph.
    virtual void PausePlayableGraphs(bool paused) { (void)paused; }

    // Network.
    /// Tells the network manager or the master-server interface (global manager slots 13 and 14)
    /// that the application quits.
    virtual void NotifyNetworkManagerQuitting(GameManager& manager) { (void)manager; }
};

/// Up to kMaxPlayerLifecycleServices modules install their services side by side (kept, not
/// copied). With several installed, the player's services ask every one in installation order:
/// a call reaches all of them, a yes-or-no question is answered yes when any one says yes (a pause
/// change is allowed only when all allow it), so a module's neutral answers change nothing of
/// another's.
inline constexpr int kMaxPlayerLifecycleServices = 4;
/// Appends the services unless installed already; false (nothing changed) when the list is full.
bool AddPlayerLifecycleServices(PlayerLifecycleServices* services);
/// Takes the services out of the list when they are in it.
void RemovePlayerLifecycleServices(PlayerLifecycleServices* services);
/// Replaces whatever is installed with the services alone; null installs none.
void SetPlayerLifecycleServices(PlayerLifecycleServices* services);
/// The neutral services while none is installed, the one installed, or the ones that ask them all.
PlayerLifecycleServices& GetPlayerLifecycleServices();

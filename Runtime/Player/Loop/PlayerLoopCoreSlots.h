#pragma once
// The player's own slot bodies, written into their entries by RegisterPlayerLoopSlots. Each runs
// on the main thread inside PlayerLoop; "playing" is IsWorldPlayingThisFrame, batch mode the
// command-line store's switch. Steps of subsystems above the player go through their seams
// (FrameDeviceServices, FrameScreenServices, FrameRenderingServices, FrameHooks, the XR and
// cluster-input module interfaces) and are skipped while those are not installed.

/// Entry 0: frame pacing (cluster readiness, the frame-rate cap and limiter), motion-vector
/// bookkeeping and the time manager's update.
void PlayerLoopTimeUpdate();
/// Entry 1: one time slice of texture uploads.
void PlayerLoopAsyncUploadStep();
/// Entries 8, 16 and 39: nothing.
void PlayerLoopEmptySlot();
/// Entry 13: completion callbacks of finished background work.
void PlayerLoopWorkerStep();
/// Entry 14: tells the screen whether the pointer lies inside the window (not in batch mode).
void PlayerLoopInputPreUpdate();
/// Entry 17: presents the previous frame on a deferred-present device.
void PlayerLoopPresentPreviousFrame();
/// Entry 18: frame statistics reset for a deferred-present device.
void PlayerLoopFrameStatsEarly();
/// Entry 19: the pass over the web streams.
void PlayerLoopWebStreams();
/// Entry 21: integration of finished loads.
void PlayerLoopPreloadIntegration();
/// Entry 22: renderer visibility notices.
void PlayerLoopRendererVisibilityUpdate();
/// Entry 23: the temporary render-texture pool's release, then hook 128.
void PlayerLoopTempRenderTextureUpkeep();
/// Entry 26: the input manager's processing, while playing.
void PlayerLoopProcessInput();
/// Entry 29: delayed calls of the start of the frame.
void PlayerLoopDelayedCallsStartOfFrame();
/// Entry 42: the FixedUpdate behaviours, while playing.
void PlayerLoopFixedBehaviourUpdate();
/// Entry 49: delayed calls of the fixed step, while playing.
void PlayerLoopDelayedCallsFixed();
/// Entry 50: the managed synchronisation context's queued tasks.
void PlayerLoopExecuteSynchronizationContext();
/// Entry 55: remembers whether a text field had the keyboard at mid-frame.
void PlayerLoopTextFieldFocusSnapshot();
/// Entry 57: the managed mouse events, while playing and when the build uses them.
void PlayerLoopSendMouseEvents();
/// Entry 62: the Update behaviours.
void PlayerLoopBehaviourUpdate();
/// Entries 64 and 82: delayed calls of the update phase.
void PlayerLoopDelayedCallsUpdate();
/// Entries 70 and 71: the legacy network manager and master-server interface, while playing.
void PlayerLoopNetworkManagerUpdate();
void PlayerLoopMasterServerUpdate();
/// Entry 75: the LateUpdate behaviours.
void PlayerLoopLateBehaviourUpdate();
/// Entry 76: hooks 123, 127, 125 and 126.
void PlayerLoopBeforeRenderHooks();
/// Entry 78: hooks 117 and 118.
void PlayerLoopCanvasHooks();
/// Entry 85: the procedural-material system's update.
void PlayerLoopSubstanceUpdate();
/// Entry 86: custom render textures, with a valid device.
void PlayerLoopCustomRenderTextureUpdate();
/// Entry 87: the culling scene and lights.
void PlayerLoopCullingSceneUpdate();
/// Entry 95: hooks 120 and 119.
void PlayerLoopCanvasRenderHooks();
/// Entry 96: renders every active display's cameras and overlays.
void PlayerLoopRender();
/// Entry 97: clears intermediate renderers in batch mode.
void PlayerLoopClearIntermediateRenderers();
/// Entry 98: delayed calls of the end of the frame, then hook 124.
void PlayerLoopDelayedCallsEndOfFrame();
/// The screenshot step, while rendering is enabled.
void PlayerLoopProcessPendingScreenshot();
/// Entry 100: ends the device frame and presents as the device's present mode asks.
void PlayerLoopPresentFrame();
/// Entry 101: the renderer registry's end of frame.
void PlayerLoopRendererRegistryEndFrame();
/// Entry 113: hook 102.
void PlayerLoopXRFrameHook();
/// Entry 103: a pending resolution or fullscreen request.
void PlayerLoopApplyScreenChanges();
/// Entry 104: the input manager's end of frame.
void PlayerLoopInputEndFrame();
/// Entry 105: the input event queue's end of frame.
void PlayerLoopInputEventQueueEndFrame();
/// Entry 106: the shader system's end of frame.
void PlayerLoopShaderEndFrame();
/// Entry 107: clears held input when a text field took the keyboard since mid-frame.
void PlayerLoopResetInputOnTextFieldFocus();
/// Entry 110: every allocator's frame maintenance, without clean-up.
void PlayerLoopMemoryEndFrame();
/// Entry 112: frame statistics reset for an immediate-present device.
void PlayerLoopFrameStatsLate();
/// Hook 126: the managed before-render event.
void PlayerLoopInvokeOnBeforeRender();

#pragma once
// The XR family ("QueltEngine.XR.XRSettings::...", "...XRDevice::...", "...XRStats::...",
// "...InputTracking::...", "QueltEngine.Experimental.XR.Boundary::...", 45 names) and the test
// mock's ("QueltEngine.Internal.VR.VRTestMock::...", 12 names that do nothing). The family installs
// RegisterXRInternalCalls as the XR module's binding registrar during static initialisation; the
// module's entry in the script-binding list runs it. Main thread.
#include <cstdint>

/// Both registrars, the XR one first.
void RegisterXRInternalCalls();
void RegisterXRBindings();
void RegisterVRTestMockBindings();

/// The node cache's size and the number of copies made into it since the process started (what
/// the tracked-node bindings share: at most one copy per frame).
int32_t GetXRNodeCacheSize();
int32_t GetXRNodeCacheCopyCount();
/// Empties the node cache, so that the next binding copies the nodes again.
void ResetXRNodeCache();

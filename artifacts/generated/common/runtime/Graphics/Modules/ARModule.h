#pragma once
// The AR unit of the XR module as far as scripts see it: its registration (the XR module's second
// slot) puts RegisterARInternalCalls into the modules' script-binding list, which runs after the
// core rows, so the XR.Tango family ("QueltEngine.XR.Tango.MeshReconstructionServer::...",
// "...TangoInputTracking::...", "...TangoDevice::...", 31 names) is bound only when this unit is
// linked in. Main thread.

/// The unit's registration: adds RegisterARInternalCalls to the script-binding list; a full list
/// refuses it with the callback list's report.
void RegisterARModule();
/// The unit's entry in the script-binding list: runs the XR.Tango registrar.
void RegisterARInternalCalls();
/// The XR.Tango registrar.
void RegisterTangoBindings();

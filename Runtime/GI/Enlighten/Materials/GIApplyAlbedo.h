#pragma once
// The hand-over of a system's rebuilt albedo and emissive buffers to the solver: the dynamic
// emissive colours are applied to the emissive buffer, and the system is given both buffers by a
// command that runs on the kit's command thread after everything queued before it (at once when
// the kit runs unthreaded). The buffers stay the system's data's, alive and unchanged until the
// next hand-over or the system's removal. Main thread.
#include "Runtime/GI/Kit/GeoGuid.h"

class EnlightenRuntimeManager;

/// False, reported, when the system's data or one of its buffers is missing; false without an
/// update manager. The caller keeps the system queued on false.
bool ApplyAlbedo(EnlightenRuntimeManager& manager, const Geo::GeoGuid& system);

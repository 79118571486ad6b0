#pragma once
// The steps of a reflection probe's real-time refresh, which the reflection-probe manager queues
// and runs once a frame after every camera rendered (ReflectionProbes::Update). A whole refresh
// (RefreshAtOnce) waits in the manager's immediate list and runs completely, once per reflection
// bounce, in the frame it is processed; a time-sliced refresh is a run of the other three kinds in
// the manager's first-in first-out queue, of which one step runs a frame. Main thread.
#include <cstdint>

#include "Runtime/Memory/Hashing/Hash128.h"

class ReflectionProbe;

enum ProbeRefreshStepKind : int32_t
{
    /// Renders the faces of the mask into the probe's rented targets.
    kProbeStepRenderFaces = 0,
    /// The first filtering pass over the rented targets.
    kProbeStepFilterMips = 1,
    /// The last filtering pass, then the result becomes the probe's texture.
    kProbeStepFinishRefresh = 2,
    /// Everything in one step, repeated for each reflection bounce.
    kProbeStepRefreshAtOnce = 3,
};

/// Face mask bit i is cube face i (+X, -X, +Y, -Y, +Z, -Z).
inline constexpr int32_t kProbeAllFaces = 63;

struct ProbeRefreshStep
{
    ReflectionProbe* probe = nullptr;
    /// The probe's instance ID when queued: a step whose probe left the list (or was destroyed
    /// and another took its address) is dropped, not run.
    int32_t probeInstanceID = 0;
    int32_t faceMask = kProbeAllFaces;
    int32_t kind = kProbeStepRenderFaces;
};

/// Whether render targets of probes get mip levels: the filtered chain needs the device to render
/// into mips (OpenGL ES 2 also needs to sample a chosen mip).
bool ProbeTargetsSupportMips();

/// The key the manager's pool matches targets by: the device configuration, the probe's type,
/// its size (the target texture's width when that resolves), HDR, the colour space and whether
/// the targets read and write sRGB.
Hash128 ComputeProbeTargetsKey(const ReflectionProbe& probe);

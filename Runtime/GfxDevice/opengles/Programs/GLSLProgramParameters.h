#pragma once
// Describes a linked GLSL program to the engine by asking GL about it: its uniform blocks (block i
// bound to binding point i), its loose uniforms and block members, its samplers (units 0, 1, 2 ...
// in GL's uniform order), images, storage blocks and atomic counters. Names follow the
// cross-compiler's rules: "hlslcc_mtx" R "x" C matrices declared as vector arrays,
// "hlslcc_zcmp" shadow samplers, a trailing "[0]" on arrays, and "_counter" atomic counters that
// belong to the storage block of the same name. Device thread, the program current.
#include <cstdint>

class GLApiWrapper;
class GpuProgramParameters;
class PropertyNameSet;

/// Fills `params` (expected empty) from `program` and fixes the program's block bindings and
/// sampler units. False, with a report, when the program needs binding points beyond the device's
/// binding tables (64 uniform blocks, 24 storage blocks, 8 atomic-counter buffers): it cannot be
/// bound without overwriting other bindings and is refused. Transform-feedback bindings need no
/// check here: no program text names one (only the skinning programs bind them, at fixed points).
bool FillGLSLProgramParameters(GLApiWrapper& gl, uint32_t program, GpuProgramParameters& params, PropertyNameSet* names);

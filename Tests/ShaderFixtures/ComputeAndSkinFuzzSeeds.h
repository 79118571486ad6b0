#pragma once
// The seeds of the compute shader and skinned renderer read fuzz target: compute shaders (class 72)
// with variants for the null device and the GL and Vulkan renderers, kernels with constant buffers,
// textures, buffers and built-in samplers; and skinned renderers (class 137) with the two-bone
// cylinder mesh, with and without bones and an active blend shape. Each as the classes' own binary
// write stores it, behind the target's selector byte for the binary and the type-checked read.
// Test programs and tools only; main thread.
#include <string>

/// Writes the seeds into `folder`. False with `error` set when a file could not be written.
bool WriteComputeAndSkinFuzzSeeds(const std::string& folder, std::string& error);

#pragma once
// The deferred reflections shader as this project writes it into the built-in resources file
// (outside the built-in table: the graphics settings name it), "Hidden/Internal-DeferredReflections",
// as DeferredReflections.frag describes it:
//   0 one probe, or the default reflection, over the G-buffer: the probe's cube sampled along the
//     view ray reflected about the pixel's normal at the mip its smoothness gives, tinted by the
//     specular colour, its weight in alpha (blend "_SrcBlend" / "_DstBlend");
//   1 the composite of "_CameraReflectionsTexture" into the lighting target (One / One adds for
//     HDR, DstColor / Zero multiplies the exponentially encoded target).
// Neither tests or writes depth: the caller sets the depth, cull and stencil states per probe.
// GLSL (platform 15) and SPIR-V (platform 18). Test programs and tools only.
#include <cstdint>
#include <string>

struct SerializedFileFixture;

constexpr const char* kDeferredReflectionsShaderName = "Hidden/Internal-DeferredReflections";
constexpr int64_t kBuiltinDeferredReflectionsLocalIdentifier = 20009;

/// Adds the shader at its local identifier. False with `error` set when a program could not be
/// encoded.
bool AddDeferredReflectionsShader(SerializedFileFixture& fixture, std::string& error);

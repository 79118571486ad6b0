#pragma once
// The compute fixture file "compute.assets", written beside "shadertest.assets": one compute
// shader (class 72, path ID 1) named "Fill" whose kernel "CSMain" writes Scale x i into element i
// of the buffer "Result", "Scale" being a uint of the constant buffer "Params". Its variants:
//   (17, 12)  desktop GLSL 4.30 text, resources left to the device ("resourcesResolved" false);
//   (17, 5)   the same text, never chosen where (17, 12) runs;
//   (11, 2)   GLSL ES 3.10 text, and no (11, 3): an ES 3.1 device falls back to it;
//   (21, 0)   SPIR-V compiled by the build from Shaders/ComputeFill.comp, resources resolved:
//             "Result" an output at binding 0, "Params" (16 bytes, "Scale" at 0) at binding 1.
// Kernels run 64 threads per group. Test programs and tools only; main thread.
#include <cstdint>
#include <string>

struct SerializedFileFixture;

constexpr const char* kComputeFixtureFileName = "compute.assets";
constexpr int64_t kComputeFixtureFillPathID = 1;
constexpr uint32_t kComputeFixtureGroupSize = 64;
/// The GL kernels' text: desktop 4.30 and ES 3.10.
extern const char* const kComputeFixtureFillGLSL;
extern const char* const kComputeFixtureFillGLSLES;

/// Fills `fixture` with the compute shader (classes registered, engine core started).
bool BuildComputeFixture(SerializedFileFixture& fixture, std::string& error);
/// Builds the fixture and writes it at `path`.
bool WriteComputeFixtureFile(const std::string& path, std::string& error);

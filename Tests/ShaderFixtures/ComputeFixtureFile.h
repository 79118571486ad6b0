#pragma once
// The compute fixture file "compute.assets", written beside "shadertest.assets": one compute
// shader (class 72, path ID 1) named "Fill" whose kernel "CSMain" writes Scale x i into element i
// of the buffer "Result", "Scale" being a uint of the constant buffer "Params", and whose second
// kernel "CSDouble" doubles every float of the buffer "Data" in place. Its variants:
//   (17, 12)  desktop GLSL 4.30 text, resources left to the device ("resourcesResolved" false);
//   (17, 5)   the same text, never chosen where (17, 12) runs;
//   (11, 2)   GLSL ES 3.10 text, and no (11, 3): an ES 3.1 device falls back to it;
//   (21, 0)   SPIR-V compiled by the build from Shaders/ComputeFill.comp, resources resolved:
//             "Result" an output at binding 0, "Params" (16 bytes, "Scale" at 0) at binding 1;
//             "CSDouble" from Shaders/ComputeDouble.comp, "Data" an output at binding 0.
// Kernels run 64 threads per group. Beside it, a shader (path ID 2) "Compute/Points" that draws
// such a buffer as points: vertex i reads element i of "Result" and lands on pixel (i mod 32, i / 32)
// of a 32 x 32 target counted from the bottom left, coloured by the element's four bytes; programs
// for GL core (GLSL 4.30) and Vulkan (the buffer at set 0, binding 0 of the vertex stage).
// Test programs and tools only; main thread.
#include <cstdint>
#include <string>

struct SerializedFileFixture;

constexpr const char* kComputeFixtureFileName = "compute.assets";
constexpr int64_t kComputeFixtureFillPathID = 1;
constexpr int64_t kComputeFixturePointsPathID = 2;
constexpr uint32_t kComputeFixtureGroupSize = 64;
/// The GL kernels' text: desktop 4.30 and ES 3.10.
extern const char* const kComputeFixtureFillGLSL;
extern const char* const kComputeFixtureFillGLSLES;
/// The doubling kernel's GL text: desktop 4.30 and ES 3.10.
extern const char* const kComputeFixtureDoubleGLSL;
extern const char* const kComputeFixtureDoubleGLSLES;
/// The points shader's GL text, both stages ("#ifdef VERTEX" and "#ifdef FRAGMENT" sections).
extern const char* const kComputeFixturePointsGLSL;

class ComputeShader;

/// Names `shader` "Fill" and gives it the fixture's variants (the script test games carry it).
void FillComputeFixtureShader(ComputeShader& shader);
/// Fills `fixture` with the compute shader and the points shader (classes registered, engine core started).
bool BuildComputeFixture(SerializedFileFixture& fixture, std::string& error);
/// Builds the fixture and writes it at `path`.
bool WriteComputeFixtureFile(const std::string& path, std::string& error);

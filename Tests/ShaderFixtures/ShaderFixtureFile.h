#pragma once
// The shader fixture file "shadertest.assets", written from shader records built in code:
//   path ID 1 "Test/Color"    GLSL programs in the cross-compiler form (platform 15) and their
//                             SPIR-V twins stored as SMOL-V (platform 18), one LZ4 slice each;
//   path ID 2 "Test/GLOnly"   the same programs for platform 15 only;
//   path ID 3 "Test/OldState" one pass whose render state is stored as version 1 (its own type
//                             record: one blend set in the state node itself), no programs.
// Each program stage has one blob entry per platform: entry 0 the vertex stage, entry 1 the
// fragment stage. Test programs and tools only; main thread.
#include <cstdint>
#include <string>
#include <vector>

struct SerializedFileFixture;

constexpr uint32_t kShaderFixtureGLPlatform = 15;
constexpr uint32_t kShaderFixtureVulkanPlatform = 18;
/// The program type of the fixture's GLSL entries (a GLSL type of the GL device).
constexpr int32_t kShaderFixtureGLSLProgramType = 7;
constexpr const char* kShaderFixtureFileName = "shadertest.assets";

/// Fills `fixture` with the three shaders (classes registered, engine core started). False with
/// `error` set when a program could not be encoded.
bool BuildShaderFixture(SerializedFileFixture& fixture, std::string& error);
/// Builds the fixture and writes it at `path`.
bool WriteShaderFixtureFile(const std::string& path, std::string& error);

/// Writes the fuzz seeds of the shader records' target into `folder`: each fixture shader's
/// object bytes behind a selector byte, once for the binary read (0) and once type-checked (2).
bool WriteShaderFixtureFuzzSeeds(const std::string& folder, std::string& error);

/// The SPIR-V modules of "Test/Color"'s Vulkan entries, vertex then fragment, as compiled.
std::vector<std::vector<uint32_t>> GetShaderFixtureSpirvModules();

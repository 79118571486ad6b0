#pragma once
// The shader fixture file "shadertest.assets", written from shader records built in code:
//   path ID 1 "Test/Color"        GLSL programs in the cross-compiler form (platform 15) and their
//                                 SPIR-V twins stored as SMOL-V (platform 18), one LZ4 slice each;
//                                 three sub-shaders of one pass "COLOR", all queued
//                                 "Transparent+1" (3001): 0 tagged RenderPipeline "Custom" (LOD
//                                 100), 1 of LOD 200, 2 of LOD 100;
//   path ID 2 "Test/GLOnly"       one sub-shader, one pass "P" without a "LIGHTMODE" tag, the same
//                                 programs for platform 15 only;
//   path ID 3 "Test/OldState"     one pass whose render state is stored as version 1 (its own type
//                                 record: one blend set in the state node itself), no programs;
//   path ID 4 "Test/Pass"         one pass "P" (ZTest Always, no depth write, no culling) whose
//                                 blend factors are bound to the floats "_SrcBlend" (default 1, One)
//                                 and "_DstBlend" (default 0, Zero); vertex and fragment variants
//                                 {} and {RED_ON} on both platforms. The vertex stage makes one
//                                 triangle over the whole target from the vertex index (no vertex
//                                 input: drawn as three vertices without geometry); the {} fragment
//                                 writes the colour "_Color" (default (1, 0, 0, 1)), the {RED_ON}
//                                 fragment writes (1, 0, 0, 1);
//   path ID 5 "Test/VulkanOnly"   "Test/Color"'s pass without a "LIGHTMODE" tag, in one sub-shader,
//                                 with programs for platform 18 only;
//   path ID 6 "Test/FallbackA"    one pass "A", falling back to "Test/FallbackB" (listed among its
//                                 dependencies, so a baked lookup finds it);
//   path ID 7 "Test/FallbackB"    one pass "B";
//   path IDs 20-23                the skybox shaders of SkyboxFixtureShaders.h;
//   path IDs 24 and 40            the textured unlit shaders of UnlitTexturedFixtureShader.h;
//   path ID 25 "Test/TwoPass"     "Test/Color"'s pass twice ("FIRST", "SECOND") in one sub-shader,
//                                 on both platforms;
//   path ID 27 "Test/ThreePass"   the same with a third pass "THIRD" (26 is the variant file's);
//   path ID 30 "Test/ShadowCaster" "Test/Color"'s pass ("BASE", queue "Geometry") followed by the
//                                 same pass tagged "LIGHTMODE" "ShadowCaster" ("CASTER"), in one
//                                 sub-shader, on both platforms;
//   path IDs 31-33                the blit shaders "Test/InvertBlit", "Test/DepthPackBlit" and
//                                 "Test/TintBlit" of BlitFixtureShaders.h.
// Each program stage has one blob entry per platform and variant, in the order vertex {},
// vertex {RED_ON} (Test/Pass only), fragment {}, fragment {RED_ON}. A GLSL entry holds both
// stages in one text and a Vulkan entry both stages in one program blob of the device (SMOL-V per
// stage), so a device reads a variant whole from its vertex entry. Test programs and tools only;
// main thread.
#include <cstdint>
#include <string>
#include <vector>

struct SerializedFileFixture;

constexpr uint32_t kShaderFixtureGLPlatform = 15;
constexpr uint32_t kShaderFixtureVulkanPlatform = 18;
/// The program type of the fixture's GLSL entries (a GLSL type of the GL device).
constexpr int32_t kShaderFixtureGLSLProgramType = 7;
constexpr const char* kShaderFixtureFileName = "shadertest.assets";

/// Path IDs of the fixture's shaders.
enum ShaderFixturePathID : int64_t
{
    kShaderFixtureColor = 1,
    kShaderFixtureGLOnly = 2,
    kShaderFixtureOldState = 3,
    kShaderFixturePass = 4,
    kShaderFixtureVulkanOnly = 5,
    kShaderFixtureFallbackA = 6,
    kShaderFixtureFallbackB = 7,
};
constexpr int64_t kShaderFixtureTwoPass = 25;
constexpr int64_t kShaderFixtureThreePass = 27;
constexpr int64_t kShaderFixtureShadowCaster = 30;
constexpr int64_t kShaderFixtureInvertBlit = 31;
constexpr int64_t kShaderFixtureDepthPackBlit = 32;
constexpr int64_t kShaderFixtureTintBlit = 33;
/// "Sample/Lit" (SampleLitFixtureShader.h; the sample game writes its own).
constexpr int64_t kShaderFixtureSampleLit = 47;
/// "Test/Prepass": the colour passes "BASE" (LIGHTMODE PrepassBase) and "FINAL" (PrepassFinal);
/// after every other fixture shader, as path IDs rise through the file.
constexpr int64_t kShaderFixturePrepass = 53;
/// "Test/MotionVectors": the colour passes "OBJECT" (LIGHTMODE MotionVectors), "CAMERA" and
/// "CAMERA_OWN_DEPTH".
constexpr int64_t kShaderFixtureMotionVectors = 54;
/// "Test/Meta": the colour pass "META" (LIGHTMODE Meta), which draws "_Color" at the object-space
/// positions: a unit quad at the origin fills the lightmap square of a GI Meta-pass render.
constexpr int64_t kShaderFixtureMeta = 55;
/// The number of shaders in the fixture (path IDs 1 to this).
constexpr int64_t kShaderFixtureShaderCount = 7;

/// Fills `fixture` with the shaders (classes registered, engine core started). False with `error`
/// set when a program could not be encoded.
bool BuildShaderFixture(SerializedFileFixture& fixture, std::string& error);
/// Stores at `pathID` a shader like "Test/GLOnly" whose stages hold a second variant, of
/// `keyword`, beside the {} one: a device makes the first variant of a stage at load and that one
/// only when it is first used.
void AddKeywordColorShader(SerializedFileFixture& fixture, int64_t pathID, const char* name, const char* keyword);
/// Builds the fixture and writes it at `path`.
bool WriteShaderFixtureFile(const std::string& path, std::string& error);

/// Writes the fuzz seeds of the shader records' target into `folder`: each fixture shader's
/// object bytes behind a selector byte, once for the binary read (0) and once type-checked (2).
bool WriteShaderFixtureFuzzSeeds(const std::string& folder, std::string& error);

/// The SPIR-V modules of "Test/Color"'s Vulkan program, vertex then fragment, as compiled.
std::vector<std::vector<uint32_t>> GetShaderFixtureSpirvModules();
/// The GLSL text of "Test/Pass"'s variant {} or {RED_ON} (both stages).
std::string GetPassFixtureGLSL(bool redOn);
/// The SPIR-V modules of "Test/Pass"'s Vulkan programs: the vertex stage (both variants), the
/// fragment stage of {} and that of {RED_ON}.
std::vector<std::vector<uint32_t>> GetPassFixtureSpirvModules();

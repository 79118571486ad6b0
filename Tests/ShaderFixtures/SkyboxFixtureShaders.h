#pragma once
// The fixture file's skybox shaders, drawn by the skybox and ambient-probe scenes:
//   path ID 20 "Test/Skybox"          one pass "Sky" of the unlit programs (position through the
//                                     built-in object-to-world and view-projection matrices), its
//                                     colour "_Color" (default white);
//   path ID 21 "Test/SkyboxSixSided"  six passes "Front", "Back", "Left", "Right", "Up", "Down",
//                                     pass p drawing the colour "_FaceColor<p>" (default white), so
//                                     a material can tell which pass drew which face;
//   path ID 22 "Test/SkyboxFaces"     the same six passes with the defaults of
//                                     GetSkyboxFixtureFaceDefault: pass 2 red, pass 4 green, pass 0
//                                     blue, the others black, so that with the six-sided table
//                                     (+X pass 2, +Y pass 4, +Z pass 0) each channel is lit from its
//                                     own positive axis alone;
//   path ID 23 "Test/SkyboxUpperHalf" as "Test/Skybox", but its colour only where the cube's
//                                     object-space height is above 0 and black below, so a face
//                                     read back upside down moves the light below the horizon.
// Every pass: ZTest LEqual (the sky lies at the far plane, behind what the camera drew before it),
// no depth write, no culling, LIGHTMODE Always; programs for platforms 15 (GLSL) and 18 (SPIR-V).
// Test programs and tools only; main thread.
#include <array>
#include <cstdint>
#include <string>

struct SerializedFileFixture;

enum SkyboxFixturePathID : int64_t
{
    kShaderFixtureSkybox = 20,
    kShaderFixtureSkyboxSixSided = 21,
    kShaderFixtureSkyboxFaces = 22,
    kShaderFixtureSkyboxUpperHalf = 23,
};
constexpr int32_t kSkyboxFixtureSixSidedPassCount = 6;

/// The colour property of pass `pass` of "Test/SkyboxSixSided" ("_FaceColor0".."_FaceColor5").
std::string GetSkyboxFixtureFaceColorName(int32_t pass);

/// The default colour (r, g, b, a) of pass `pass` of "Test/SkyboxFaces".
std::array<float, 4> GetSkyboxFixtureFaceDefault(int32_t pass);

/// Adds the three shaders to `fixture`. False with `error` set when a program could not be encoded.
bool AddSkyboxFixtureShaders(SerializedFileFixture& fixture, std::string& error);

#pragma once
// The built-in lens flare shader, as this project writes it into the built-in resources file:
//   "Internal-Flare.shader" "Hidden/Internal-Flare": the texture "_FlareTexture" at uv0 times the
//                           vertex colour, added to the target (blend one, one), without depth test
//                           or write, both faces.
// Position, colour and uv0 through the object-to-world and view-projection matrices (the vertex
// stage of the GUI texture shader). GLSL (platform 15) and SPIR-V (platform 18). Test programs and
// tools only.
#include <string>

struct SerializedFileFixture;

constexpr const char* kBuiltinFlareShaderName = "Internal-Flare.shader";

/// Adds the shader at the built-in table's local identifier. False with `error` set when the
/// table lacks the row or a program could not be encoded.
bool AddBuiltinFlareShader(SerializedFileFixture& fixture, std::string& error);

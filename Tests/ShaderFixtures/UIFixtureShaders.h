#pragma once
// The UI canvas's built-in shaders, in the built-in resources file outside the built-in table:
//   20013 "UI/Default"          ("_MainTex" + "_TextureSampleAdd") times the vertex colour;
//   20014 "UI/DefaultETC1"      the same with the alpha from the red channel of "_AlphaTex";
//   20015 "Hidden/UI/Overdraw"  a faint constant colour added where geometry overlaps.
// Each has two variants, without and with the keyword "QUELT_UI_CLIP_RECT", which makes fragments
// outside "_ClipRect" (x min, y min, x max, y max, in the canvas space the vertices are written in)
// transparent. One pass: depth test by the global float "quelt_GUIZTestMode" (4, less or equal,
// when no one set it), no depth write, both faces, blended over what is there (source alpha, one
// minus source alpha; the overdraw view adds). Position, colour and uv0 through the object-to-world
// and view-projection matrices. GLSL (platform 15) and SPIR-V (platform 18). Test programs and
// tools only.
#include <cstdint>
#include <string>

struct SerializedFileFixture;

constexpr const char* kUIDefaultShaderName = "UI/Default";
constexpr const char* kUIDefaultETC1ShaderName = "UI/DefaultETC1";
constexpr const char* kUIOverdrawShaderName = "Hidden/UI/Overdraw";
constexpr int64_t kBuiltinUIDefaultLocalIdentifier = 20013;
constexpr int64_t kBuiltinUIDefaultETC1LocalIdentifier = 20014;
constexpr int64_t kBuiltinUIOverdrawLocalIdentifier = 20015;

/// Adds the three shaders. False with `error` set when a program could not be encoded.
bool AddUIFixtureShaders(SerializedFileFixture& fixture, std::string& error);

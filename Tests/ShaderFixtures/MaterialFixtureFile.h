#pragma once
// The material fixture file "material.assets", written beside "shadertest.assets" from materials
// built in code. It holds the shader fixture's shaders again at the same path IDs (1 to 7, see
// ShaderFixtureFile.h), so that its materials name them as references into their own file, and:
//   path ID 10 "Mat/Gray"      on "Test/Pass" (0, 4): "_Color" (0.6, 0.6, 0.6, 1), "_Cutoff" 0.5,
//                              "_SrcBlend" 1 and "_DstBlend" 0 (One, Zero: no blending);
//   path ID 11 "Brick"         on "Test/Color" (0, 1): "_MainTex" the texture at path ID 20 with
//                              scale (2, 2) and offset (0.5, 0), "_Color" (1, 1, 1, 1), "_Intensity"
//                              0.75; tag overrides "RenderType" "Transparent" and "IgnoreProjector"
//                              "True"; disabled passes "COLOR" and "MotionVectors"; keywords
//                              "RED_ON";
//   path ID 12 "Mat/OldSheet"  on "Test/Pass", stored with a type record of its own whose saved
//                              properties are a version-2 sheet: every name is a "FastPropertyName"
//                              record; "m_TexEnvs" "_MainTex" (no texture, scale (3, 3), offset
//                              (0.25, 0.5)); "m_Floats" two elements, 0.25 and 0.75, whose name
//                              records hold no "name" (so both fall on id -1, which keeps 0.25);
//                              "m_Colors" "_Color" (0.2, 0.4, 0.6, 1);
//   path ID 13 "Mat/NoShader"  shader reference 0, "_Glossiness" 0.3;
//   path ID 20 "Brick"         a 4 x 4 RGBA32 Texture2D without mipmaps.
// Test programs and tools only; main thread.
#include <cstdint>
#include <string>

struct SerializedFileFixture;

constexpr const char* kMaterialFixtureFileName = "material.assets";

/// Path IDs of the fixture's materials and texture.
enum MaterialFixturePathID : int64_t
{
    kMaterialFixtureGray = 10,
    kMaterialFixtureBrick = 11,
    kMaterialFixtureOldSheet = 12,
    kMaterialFixtureNoShader = 13,
    kMaterialFixtureBrickTexture = 20,
};

/// The material read fuzz target's selector byte (bits 0-2: the class, 0 the material; bit 3: the
/// type-checked read; bit 4 with it: under the layout of a version-2 sheet).
enum MaterialFuzzSelector : uint8_t
{
    kMaterialFuzzBinaryRead = 0x00,
    kMaterialFuzzTypeCheckedRead = 0x08,
    kMaterialFuzzOldSheetRead = 0x18,
};

/// Fills `fixture` with the shaders, materials and the texture (classes registered, engine core
/// started). False with `error` set when a shader's programs could not be encoded.
bool BuildMaterialFixture(SerializedFileFixture& fixture, std::string& error);
/// Builds the fixture and writes it at `path`.
bool WriteMaterialFixtureFile(const std::string& path, std::string& error);
/// Writes the seeds of the material read fuzz target into `folder`: each fixture material's bytes
/// behind the target's selector byte, once for the binary read and once type-checked (the
/// old-sheet material only type-checked, under the old layout).
bool WriteMaterialFixtureFuzzSeeds(const std::string& folder, std::string& error);

#pragma once
// The material fixture file "material.assets", written beside "shadertest.assets" from materials
// built in code. It holds the shader fixture's shaders again at the same path IDs (see
// ShaderFixtureFile.h), so that its materials name them as references into their own file, and
// after them:
//   path ID 100 "Mat/Gray"     on "Test/Pass" (0, 4): "_Color" (0.6, 0.6, 0.6, 1), "_Cutoff" 0.5,
//                              "_SrcBlend" 1 and "_DstBlend" 0 (One, Zero: no blending);
//   path ID 101 "Brick"        on "Test/Color" (0, 1): "_MainTex" the texture at path ID 120 with
//                              scale (2, 2) and offset (0.5, 0), "_Color" (1, 1, 1, 1), "_Intensity"
//                              0.75; tag overrides "RenderType" "Transparent" and "IgnoreProjector"
//                              "True"; disabled passes "COLOR" and "MotionVectors"; keywords
//                              "RED_ON";
//   path ID 102 "Mat/OldSheet" on "Test/Pass", stored with a type record of its own whose saved
//                              properties are a version-2 sheet: every name is a "FastPropertyName"
//                              record; "m_TexEnvs" "_MainTex" (no texture, scale (3, 3), offset
//                              (0.25, 0.5)); "m_Floats" two elements, 0.25 and 0.75, whose name
//                              records hold no "name" (so both fall on id -1, which keeps 0.25);
//                              "m_Colors" "_Color" (0.2, 0.4, 0.6, 1);
//   path ID 103 "Mat/NoShader" shader reference 0, "_Glossiness" 0.3;
//   path ID 120 "Brick"        a 4 x 4 RGBA32 Texture2D without mipmaps.
// Test programs and tools only; main thread.
#include <cstdint>
#include <string>

struct SerializedFileFixture;

constexpr const char* kMaterialFixtureFileName = "material.assets";

/// Path IDs of the fixture's materials and texture.
enum MaterialFixturePathID : int64_t
{
    kMaterialFixtureGray = 100,
    kMaterialFixtureBrick = 101,
    kMaterialFixtureOldSheet = 102,
    kMaterialFixtureNoShader = 103,
    kMaterialFixtureBrickTexture = 120,
};

/// The material read fuzz target's selector byte (bits 0-2: the class, 0 the material, 1 the
/// render settings; bit 3: the type-checked read; bit 4 with it: under the layout of a version-2
/// sheet; bit 5 with it: under that layout altered by the byte pairs that follow).
enum MaterialFuzzSelector : uint8_t
{
    kMaterialFuzzRenderSettings = 0x01,
    kMaterialFuzzBinaryRead = 0x00,
    kMaterialFuzzTypeCheckedRead = 0x08,
    kMaterialFuzzOldSheetRead = 0x18,
    kMaterialFuzzEditedLayout = 0x20,
};

/// Fills `fixture` with the shaders, materials and the texture (classes registered, engine core
/// started). False with `error` set when a shader's programs could not be encoded.
bool BuildMaterialFixture(SerializedFileFixture& fixture, std::string& error);
/// Builds the fixture and writes it at `path`.
bool WriteMaterialFixtureFile(const std::string& path, std::string& error);
/// Writes the seeds of the material read fuzz target into `folder`: each fixture material's bytes
/// behind the target's selector byte, once for the binary read and once type-checked (the
/// old-sheet material only type-checked, under the old layout; "Mat/Gray" and the old-sheet
/// material also under their layouts altered by edits that cancel out), and the default render
/// settings' bytes for both reads.
bool WriteMaterialFixtureFuzzSeeds(const std::string& folder, std::string& error);

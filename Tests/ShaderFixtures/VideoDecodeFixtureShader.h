#pragma once
// "Hidden/VideoDecode", the shader through which decoded video planes become RGBA: eight passes
// by name ("YCbCr_TO_RGB1", "YCbCrA_TO_RGBAFull", "YCbCrA_TO_RGBA", "Flip_RGBA_To_RGBA",
// "Flip_RGBASplit_To_RGBA", "Flip_SemiPlanarYCbCr_To_RGB1", "Flip_SemiPlanarYCbCrA_To_RGBA",
// "Composite_RGBA_TO_RGBA") over "_MainTex", "_SecondTex", "_ThirdTex" and "_AlphaParam", on GL
// and Vulkan. The colour formulas are beside the programs (Shaders/VideoDecodeBody.glsl).
#include <cstdint>
#include <string>

struct SerializedFileFixture;

constexpr const char* kVideoDecodeShaderName = "Hidden/VideoDecode";
/// Where the built-in resources file keeps it; no built-in table row names it, the player's
/// shader names find it.
constexpr int64_t kBuiltinVideoDecodeLocalIdentifier = 20056;
/// The shader fixture file's copy without "Flip_RGBASplit_To_RGBA" and with its pass names in lower
/// case ("Test/VideoDecodeWithoutSplit"): what a player whose shader lacks a pass meets, and pass
/// names found whatever their case.
constexpr int64_t kShaderFixtureVideoDecodeWithoutSplit = 80;

/// Adds the shader at `pathID` under `name`, leaving out the pass named `skippedPass` when given,
/// its pass names lower-cased with `lowerCaseNames`.
bool AddVideoDecodeShader(SerializedFileFixture& fixture, int64_t pathID, const char* name, const char* skippedPass,
    bool lowerCaseNames, std::string& error);

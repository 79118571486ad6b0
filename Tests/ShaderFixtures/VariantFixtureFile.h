#pragma once
// The variant collection fixture file "variants.assets", written beside "shadertest.assets". It
// holds the shader fixture's shaders again at the same path IDs (see ShaderFixtureFile.h), so that
// its collections name them as references into their own file, then a shader of its own, and
// after them two shader variant collections of 24 variants over three shaders each, eight keyword
// sets per shader ({}, {RED_ON}, {FOG_LINEAR}, {FOG_EXP}, {RED_ON FOG_LINEAR}, {RED_ON FOG_EXP},
// {QW_SCENE_A}, {QW_SCENE_A QW_SCENE_B}) on the pass type of the shader's pass ("Always", 0):
//   path ID 26  "Test/WarmupKeywords"  "Test/GLOnly" with the variants {} and {RED_ON} in each
//                                      stage, so that GL makes the {RED_ON} programs at their
//                                      first use, not at load;
//   path ID 200 "Variants/GL"      "Test/Color", "Test/GLOnly", "Test/WarmupKeywords";
//   path ID 201 "Variants/Vulkan"  "Test/Color", "Test/VulkanOnly", "Test/FallbackB".
// Test programs and tools only; main thread.
#include <cstdint>
#include <string>

struct SerializedFileFixture;

constexpr const char* kVariantFixtureFileName = "variants.assets";

/// Path IDs of the fixture's collections.
enum VariantFixturePathID : int64_t
{
    kVariantFixtureKeywordShader = 26,
    kVariantFixtureGL = 200,
    kVariantFixtureVulkan = 201,
};
/// Shaders and variants in each collection.
constexpr int32_t kVariantFixtureShaderCount = 3;
constexpr int32_t kVariantFixtureVariantCount = 24;

/// Fills `fixture` with the shaders and the collections (classes registered, engine core started).
/// False with `error` set when a shader's programs could not be encoded.
bool BuildVariantFixture(SerializedFileFixture& fixture, std::string& error);
/// Builds the fixture and writes it at `path`.
bool WriteVariantFixtureFile(const std::string& path, std::string& error);

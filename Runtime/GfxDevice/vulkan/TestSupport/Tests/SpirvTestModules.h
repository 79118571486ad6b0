#pragma once
// Test helper: the SPIR-V modules the build compiled from Tests/Shaders, and the SPIR-V
// validator run on any module a test produced.
//
//     std::vector<uint32_t> words = LoadTestShaderModule("SmallBlock.frag");
//     EXPECT_EQ(ValidateSpirv(words), "");   // the validator's complaint, or "" when valid
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Tests/TestPaths.h"

/// The test shader's module; `debug` picks the variant with full debug information. Empty when
/// the build did not make it.
inline std::vector<uint32_t> LoadTestShaderModule(const std::string& shaderName, bool debug = false)
{
    std::ifstream file(TestProgramPath("VulkanShaders/" + shaderName + (debug ? ".debug.spv" : ".spv")), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> words(bytes.size() / 4);
    if (!words.empty())
        std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

/// The names of every test shader.
inline std::vector<std::string> TestShaderNames()
{
    return {"SmallBlock.frag", "LargeThenSmallBlock.frag", "LargeBlockOnly.frag", "NoUniforms.frag",
        "PaddedMembers.frag", "ArrayLast.frag", "Mat3Block.frag", "Shapes.vert"};
}

/// Runs spirv-val (Vulkan 1.0 rules) on the words: "" when the module is valid, else its output.
inline std::string ValidateSpirv(const uint32_t* words, size_t count)
{
    char path[] = "/tmp/quelt-spirv-XXXXXX";
    const int descriptor = mkstemp(path);
    if (descriptor < 0)
        return "could not write a temporary module";
    const bool written = write(descriptor, words, count * 4) == ssize_t(count * 4);
    close(descriptor);
    std::string output = written ? "" : "could not write a temporary module";
    if (written)
    {
        const std::string command = std::string("spirv-val --target-env vulkan1.0 ") + path + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        char buffer[1024];
        size_t got;
        while (pipe != nullptr && (got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            output.append(buffer, got);
        const int status = pipe != nullptr ? pclose(pipe) : -1;
        if (status != 0 && output.empty())
            output = "spirv-val failed to run";
    }
    unlink(path);
    return output;
}

inline std::string ValidateSpirv(const std::vector<uint32_t>& words)
{
    return ValidateSpirv(words.data(), words.size());
}

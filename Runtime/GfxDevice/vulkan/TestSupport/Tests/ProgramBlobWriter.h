#pragma once
// Test support: program blobs as the shader compiler writes them. Each stage's SPIR-V is SMOL-V
// encoded, padded with zero bytes to a 4-byte size and placed after the 44-byte header (flags,
// then offset and size per stage, 0 for an absent stage); expression sources are written in the
// escaped Base64 form the blob keeps them in.
//
//     ProgramBlobStages stages;
//     stages[0] = LoadTestShaderModule("ProgramVertex.vert");
//     std::vector<uint8_t> blob = WriteProgramBlob(0, stages);
#include <array>
#include <cstdint>
#include <string>
#include <vector>

using ProgramBlobStages = std::array<std::vector<uint32_t>, 5>;

/// The blob; empty when a stage does not encode.
std::vector<uint8_t> WriteProgramBlob(uint32_t flags, const ProgramBlobStages& stages);

/// Stage s's offset and size words in the blob's header, for tests that break them.
void SetProgramBlobStageRange(std::vector<uint8_t>& blob, int stage, uint32_t offset, uint32_t size);
uint32_t GetProgramBlobStageOffset(const std::vector<uint8_t>& blob, int stage);
uint32_t GetProgramBlobStageSize(const std::vector<uint8_t>& blob, int stage);

/// Standard Base64 of the bytes with "+", "/" and "=" escaped as "XA", "XB", "XC" and "X" as "XX".
std::string EncodeExpressionText(const std::string& bytes);

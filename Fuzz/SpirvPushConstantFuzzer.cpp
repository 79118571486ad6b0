// SPIR-V push-constant rewriting on arbitrary words: either -1 with the module word for word as
// it was, or a module that passes the same structural checks, 8 words shorter than before plus 4
// for each new pointer type, whose id bound grew by the number of those types. The same bytes as
// a program blob: extracting any stage either succeeds or leaves the output as it was.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/GfxDevice/vulkan/Programs/SpirvPushConstants.h"

namespace
{
void CheckPushConstantRewrite(const std::vector<uint32_t>& words, uint32_t limit)
{
    dynamic_array<uint32_t> module;
    for (uint32_t word : words)
        module.push_back(word);
    uint32_t blockSize = 1;
    const int32_t result = ConvertUniformBlockToPushConstants(module, limit, &blockSize);
    if (result == -1)
    {
        QUELT_FUZZ_CHECK(blockSize == 0, "a refused module reports a block size");
        QUELT_FUZZ_CHECK(module.size() == words.size() &&
                (words.empty() || std::memcmp(module.data(), words.data(), words.size() * 4) == 0),
            "a refused module was changed");
        return;
    }
    QUELT_FUZZ_CHECK((uint32_t(result) & 0xFF800000u) == kPushConstantBlockMarker, "the result lacks its marker");
    QUELT_FUZZ_CHECK(blockSize != 0 && blockSize % 16 == 0 && blockSize <= limit, "the block size is not a fitting multiple of 16");
    QUELT_FUZZ_CHECK(IsStructurallyValidSpirv(module.data(), module.size()), "the rewritten module is malformed");
    QUELT_FUZZ_CHECK(words.size() >= 13 && module[3] >= words[3], "the id bound shrank");
    const uint64_t added = uint64_t(module[3]) - words[3];
    QUELT_FUZZ_CHECK(module.size() == words.size() - 8 + 4 * added, "the module changed by other than the rewrite");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint32_t> words(size / 4);
    if (!words.empty())
        std::memcpy(words.data(), data, words.size() * 4);
    CheckPushConstantRewrite(words, 128);
    CheckPushConstantRewrite(words, 0xFFFFFFF0u);
    dynamic_array<uint32_t> stage;
    stage.push_back(0x12345678u);
    for (int index = 0; index < 4; ++index)
    {
        const size_t before = stage.size();
        const uint32_t first = stage[0];
        if (!ExtractStageSpirv(data, size, index, stage))
            QUELT_FUZZ_CHECK(stage.size() == before && stage[0] == first, "a refused stage changed the output");
        if (stage.empty())
            stage.push_back(0x12345678u);
    }
    return 0;
}

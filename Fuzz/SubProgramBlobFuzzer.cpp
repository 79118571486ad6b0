// The sub-program blob reader (one entry of a shader's unpacked program blob read as a
// sub-program; not the Vulkan device's program blob, which ProgramBlobFuzzer covers, nor the GLSL
// stage split of GpuProgramSourceSplitFuzzer). Checked on every input:
// - the reader gives null, or a sub-program whose every list matches the counts the entry
//   states: the code size, one channel per distinct target, the first group's vectors and
//   matrices, one constant buffer per further group with that group's parameters, and the
//   textures, constant-buffer bindings, buffers, random-write targets and samplers by kind;
// - an entry that a plain walk of the layout finds complete and well formed is not refused;
// - the program type agrees with GetSubProgramBlobType.
// The entry lies in a block of exactly its size, so that any read past it is reported.
//
// Input: the entry's bytes.
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/Rendering/Shaders/Programs/SerializedSubProgram.h"
#include "Runtime/Rendering/Shaders/Programs/SubProgramBlobReader.h"

namespace
{
// What a plain walk of the layout counts; `wellFormed` false when it runs out or meets a channel
// that names no mesh channel or vertex input.
struct ExpectedSubProgram
{
    bool wellFormed = false;
    uint32_t type = 0;
    uint64_t codeSize = 0;
    size_t channels = 0;
    size_t ownVectors = 0;
    size_t ownMatrices = 0;
    std::vector<size_t> bufferParams;
    size_t kindCounts[5] = {};
};

class EntryWalk
{
public:
    EntryWalk(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    bool Word(uint32_t& value)
    {
        if (m_Size - m_At < 4)
            return false;
        std::memcpy(&value, m_Data + m_At, 4);
        m_At += 4;
        return true;
    }
    bool Skip(uint64_t bytes)
    {
        const uint64_t padded = (bytes + 3) / 4 * 4;
        if (padded > m_Size - m_At)
            return false;
        m_At += size_t(padded);
        return true;
    }
    bool String()
    {
        uint32_t length = 0;
        return Word(length) && Skip(length);
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_At = 0;
};

ExpectedSubProgram WalkEntry(const uint8_t* data, size_t size)
{
    ExpectedSubProgram expected;
    EntryWalk walk(data, size);
    uint32_t word = 0;
    if (!walk.Word(word) || word != kSubProgramBlobMagic || !walk.Word(expected.type))
        return expected;
    for (int i = 0; i < 4; ++i)
        if (!walk.Word(word))
            return expected;
    uint32_t count = 0;
    if (!walk.Word(count))
        return expected;
    for (uint32_t i = 0; i < count; ++i)
        if (!walk.String())
            return expected;
    uint32_t codeSize = 0;
    if (!walk.Word(codeSize) || !walk.Skip(codeSize))
        return expected;
    expected.codeSize = codeSize;
    if (!walk.Word(word) || !walk.Word(count))
        return expected;
    std::set<int32_t> targets;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t source = 0;
        uint32_t target = 0;
        if (!walk.Word(source) || !walk.Word(target))
            return expected;
        if (source > 7 || (int32_t(target) < -1 || int32_t(target) > 27))
            return expected;
        if (int32_t(target) != -1)
            targets.insert(int32_t(target));
    }
    expected.channels = targets.size();
    uint32_t groups = 0;
    if (!walk.Word(groups))
        return expected;
    for (uint32_t g = 0; g < groups; ++g)
    {
        uint32_t params = 0;
        if (!walk.String() || !walk.Word(word) || !walk.Word(params))
            return expected;
        if (g != 0)
            expected.bufferParams.push_back(params);
        for (uint32_t p = 0; p < params; ++p)
        {
            uint32_t words[6] = {};
            if (!walk.String())
                return expected;
            for (uint32_t& w : words)
                if (!walk.Word(w))
                    return expected;
            if (g == 0)
                ++(words[3] != 0 ? expected.ownMatrices : expected.ownVectors);
        }
    }
    uint32_t bindings = 0;
    if (!walk.Word(bindings))
        return expected;
    for (uint32_t b = 0; b < bindings; ++b)
    {
        uint32_t kind = 0;
        if (!walk.String() || !walk.Word(kind) || !walk.Word(word) || !walk.Word(word))
            return expected;
        if (kind < 5)
            ++expected.kindCounts[kind];
    }
    expected.wellFormed = true;
    return expected;
}

void CheckSubProgram(const SerializedSubProgram& sub, const ExpectedSubProgram& expected)
{
    QUELT_FUZZ_CHECK(expected.wellFormed, "a sub-program was read from an entry that is not well formed");
    QUELT_FUZZ_CHECK(sub.m_GpuProgramType == int32_t(expected.type), "program type differs from the entry's");
    QUELT_FUZZ_CHECK(sub.m_Code.size() == expected.codeSize, "code size differs from the entry's");
    QUELT_FUZZ_CHECK(sub.m_Channels.m_Channels.size() == expected.channels, "channel count differs from the distinct targets");
    QUELT_FUZZ_CHECK(sub.m_VectorParams.size() == expected.ownVectors, "own vectors differ from the first group's");
    QUELT_FUZZ_CHECK(sub.m_MatrixParams.size() == expected.ownMatrices, "own matrices differ from the first group's");
    QUELT_FUZZ_CHECK(sub.m_ConstantBuffers.size() == expected.bufferParams.size(), "constant buffers differ from the further groups");
    for (size_t i = 0; i < expected.bufferParams.size(); ++i)
        QUELT_FUZZ_CHECK(sub.m_ConstantBuffers[i].m_ValueParams.size() == expected.bufferParams[i],
            "a constant buffer's parameters differ from its group's");
    QUELT_FUZZ_CHECK(sub.m_TextureParams.size() == expected.kindCounts[0], "textures differ from the kind-0 bindings");
    QUELT_FUZZ_CHECK(sub.m_ConstantBufferBindings.size() == expected.kindCounts[1], "buffer bindings differ from the kind-1 bindings");
    QUELT_FUZZ_CHECK(sub.m_BufferParams.size() == expected.kindCounts[2], "buffers differ from the kind-2 bindings");
    QUELT_FUZZ_CHECK(sub.m_UAVParams.size() == expected.kindCounts[3], "random-write targets differ from the kind-3 bindings");
    QUELT_FUZZ_CHECK(sub.m_Samplers.size() == expected.kindCounts[4], "samplers differ from the kind-4 bindings");
    for (const ShaderBindChannel& channel : sub.m_Channels.m_Channels)
        QUELT_FUZZ_CHECK(IsValidShaderBindChannel(channel.source, channel.target) && channel.target != -1,
            "a channel names no mesh channel or vertex input");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A block of exactly the entry's size: the sanitizer reports any read past it.
    std::unique_ptr<uint8_t[]> entry(new uint8_t[size == 0 ? 1 : size]);
    if (size != 0)
        std::memcpy(entry.get(), data, size);
    const uint8_t* first = entry.get();
    const uint8_t* end = first + size;

    const ExpectedSubProgram expected = WalkEntry(first, size);
    const std::unique_ptr<SerializedSubProgram> sub = ReadSubProgramFromBlob(first, end);
    const uint32_t type = GetSubProgramBlobType(first, end);
    if (sub != nullptr)
    {
        CheckSubProgram(*sub, expected);
        QUELT_FUZZ_CHECK(uint32_t(sub->m_GpuProgramType) == type, "GetSubProgramBlobType differs from the read type");
    }
    else
    {
        QUELT_FUZZ_CHECK(!expected.wellFormed, "a well-formed entry was refused");
    }
    return 0;
}

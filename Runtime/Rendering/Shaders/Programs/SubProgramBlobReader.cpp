/*
 * Decodes one program blob entry, a run of 32-bit words, length-prefixed strings and raw code,
 * into a SerializedSubProgram. A cursor carries the position and checks each read against the
 * bytes left. The sections have no offsets of their own, so keywords, code, channels, groups and
 * bindings must be read in exactly this order, each starting where the last one stopped. A failure
 * in one section discards the whole record. GetSubProgramBlobType reads just the header, for
 * callers that want the type before paying for the rest.
 */
#include "Runtime/Rendering/Shaders/Programs/SubProgramBlobReader.h"

#include <cstring>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Rendering/Shaders/Programs/SerializedSubProgram.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"

namespace
{
// Least bytes one element of each list takes, which bounds a count by the bytes left.
constexpr uint64_t kMinStringBytes = 4;
constexpr uint64_t kChannelPairBytes = 8;
// The name's length word, then the group's size and its parameter count: 12 bytes for a group with
// an empty name and no parameters.
constexpr uint64_t kMinGroupBytes = kMinStringBytes + 8;
// An empty name still takes its length word, and six words follow it: 4 + 24 = 28 bytes. This must
// stay in step with the words ReadBlobGroups reads.
constexpr uint64_t kMinParameterBytes = kMinStringBytes + 24;
// The name's length word, then kind, index and the extra word.
constexpr uint64_t kMinBindingBytes = kMinStringBytes + 12;

// These numbers are compared with the kind word stored in the entry, so they cannot be renumbered
// on their own.
enum SubProgramBindingKind : uint32_t
{
    kBlobBindingTexture = 0,
    kBlobBindingConstantBuffer = 1,
    kBlobBindingBuffer = 2,
    kBlobBindingUAV = 3,
    kBlobBindingSampler = 4,
};

// The texture binding's extra word: the sampler in bits 8-31 (all ones for none), the dimension below.
constexpr uint32_t kBlobNoSampler = 0xFFFFFFu;

// m_At stays between m_First and m_End. A failed read may already have moved it, as when String
// takes the length and then lacks the text, so a cursor is of no further use after a false.
class SubProgramBlobCursor
{
public:
    SubProgramBlobCursor(const uint8_t* first, const uint8_t* end) : m_First(first), m_At(first), m_End(end) {}

    uint64_t Remaining() const { return uint64_t(m_End - m_At); }

    bool Word(uint32_t& value)
    {
        if (Remaining() < 4)
            return false;
        // Copied rather than read through a cast pointer, so the position needs no particular
        // alignment.
        std::memcpy(&value, m_At, 4);
        m_At += 4;
        return true;
    }
    // A count of elements that each take at least `minBytes`: refused when the bytes left could
    // not hold that many.
    bool Count(uint32_t& count, uint64_t minBytes) { return Word(count) && uint64_t(count) <= Remaining() / minBytes; }
    // `size` bytes, then padding up to a multiple of 4 from the entry start (the entry is aligned).
    bool Bytes(uint64_t size, const uint8_t*& bytes)
    {
        // At offset 8 a size of 5 ends at 13, rounded up to 16, so 8 bytes are consumed, 3 of them
        // padding. The sum is in 64 bits, so the largest 32-bit size cannot wrap it. The padding
        // must be present even at the entry's end.
        const uint64_t padded = (uint64_t(m_At - m_First) + size + 3u) / 4u * 4u - uint64_t(m_At - m_First);
        if (padded > Remaining())
            return false;
        bytes = m_At;
        m_At += padded;
        return true;
    }
    bool String(core::string& text)
    {
        uint32_t length = 0;
        const uint8_t* bytes = nullptr;
        if (!Word(length) || !Bytes(length, bytes))
            return false;
        text.assign(reinterpret_cast<const char*>(bytes), length);
        return true;
    }

private:
    const uint8_t* m_First;
    const uint8_t* m_At;
    const uint8_t* m_End;
};

bool ReadBlobKeywords(SubProgramBlobCursor& cursor, SerializedSubProgram& sub)
{
    uint32_t count = 0;
    // With 100 bytes left, a count above 25 is refused here, before the loop runs at all.
    if (!cursor.Count(count, kMinStringBytes))
        return false;
    core::string name;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!cursor.String(name))
            return false;
        sub.m_KeywordBits.Enable(GetShaderKeywordIndex(name.c_str()));
    }
    return true;
}

bool ReadBlobCode(SubProgramBlobCursor& cursor, SerializedSubProgram& sub)
{
    uint32_t size = 0;
    const uint8_t* code = nullptr;
    // The code is sized only once its bytes are known to be there.
    if (!cursor.Word(size) || !cursor.Bytes(size, code) || !sub.m_Code.resize_uninitialized(size))
        return false;
    // An empty array may have a null data pointer, which memcpy does not accept even for zero
    // bytes.
    if (size != 0)
        std::memcpy(sub.m_Code.data(), code, size);
    return true;
}

bool ReadBlobChannels(SubProgramBlobCursor& cursor, SerializedSubProgram& sub)
{
    uint32_t mask = 0;
    uint32_t count = 0;
    if (!cursor.Word(mask) || !cursor.Count(count, kChannelPairBytes))
        return false;
    sub.m_Channels.m_SourceMap |= mask;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t source = 0;
        uint32_t target = 0;
        if (!cursor.Word(source) || !cursor.Word(target))
            return false;
        // One invalid pair refuses the entire entry, whereas an unknown binding kind is merely
        // passed over.
        if (!IsValidShaderBindChannel(int32_t(source), int32_t(target)))
            return false;
        sub.m_Channels.Bind(int32_t(source), int32_t(target));
    }
    return true;
}

bool ReadBlobGroups(SubProgramBlobCursor& cursor, SerializedSubProgram& sub)
{
    uint32_t groupCount = 0;
    if (!cursor.Count(groupCount, kMinGroupBytes))
        return false;
    core::string name;
    for (uint32_t group = 0; group < groupCount; ++group)
    {
        uint32_t size = 0;
        uint32_t paramCount = 0;
        // The first group's name and size are read as well, though unused, because the cursor has
        // to move past them.
        if (!cursor.String(name) || !cursor.Word(size) || !cursor.Count(paramCount, kMinParameterBytes))
            return false;
        // The first group's values are the program's own.
        if (group != 0)
            sub.AddConstantBuffer(name.c_str(), int32_t(size));
        // From here `name` is overwritten by the parameters' names, so the group's own name must
        // have been handed on already. The calls below do not say which buffer they mean either,
        // so the buffer has to be added before its values.
        for (uint32_t i = 0; i < paramCount; ++i)
        {
            uint32_t words[6] = {};
            if (!cursor.String(name))
                return false;
            for (uint32_t& word : words)
                if (!cursor.Word(word))
                    return false;
            // Bound by position, so this list is the stored order of the six words. Matrices pass
            // on the row count and vectors the column count.
            const auto [type, rowCount, columnCount, isMatrix, arraySize, index] = words;
            if (isMatrix != 0)
                sub.AddMatrixParam(name.c_str(), int32_t(index), int32_t(arraySize), int32_t(type), int32_t(rowCount));
            else
                sub.AddVectorParam(name.c_str(), int32_t(index), int32_t(arraySize), int32_t(type), int32_t(columnCount));
        }
    }
    return true;
}

bool ReadBlobBindings(SubProgramBlobCursor& cursor, SerializedSubProgram& sub)
{
    uint32_t count = 0;
    if (!cursor.Count(count, kMinBindingBytes))
        return false;
    core::string name;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t kind = 0;
        uint32_t index = 0;
        uint32_t extra = 0;
        if (!cursor.String(name) || !cursor.Word(kind) || !cursor.Word(index) || !cursor.Word(extra))
            return false;
        switch (kind)
        {
            case kBlobBindingTexture:
            {
                // An extra word of 0x00000302 gives sampler 3 and dimension 2; 0xFFFFFF02 gives
                // dimension 2 and no sampler, passed on as -1.
                const uint32_t sampler = extra >> 8;
                sub.AddTextureParam(name.c_str(), int32_t(index), sampler == kBlobNoSampler ? -1 : int32_t(sampler),
                    int32_t(extra & 0xFFu));
                break;
            }
            case kBlobBindingConstantBuffer: sub.AddConstantBufferBinding(name.c_str(), int32_t(index)); break;
            case kBlobBindingBuffer: sub.AddBufferParam(name.c_str(), int32_t(index)); break;
            case kBlobBindingUAV: sub.AddUAVParam(name.c_str(), int32_t(index), int32_t(extra)); break;
            // A sampler is described by its extra word and index; its name is read only to get
            // past it.
            case kBlobBindingSampler: sub.AddSamplerParam(extra, int32_t(index)); break;
            default: break; // a kind this player does not bind
        }
    }
    return true;
}
} // namespace

std::unique_ptr<SerializedSubProgram> ReadSubProgramFromBlob(const uint8_t* first, const uint8_t* end)
{
    // An empty range passes this test and fails at the first word instead.
    if (first == nullptr || end < first)
        return nullptr;
    SubProgramBlobCursor cursor(first, end);
    uint32_t magic = 0;
    uint32_t type = 0;
    if (!cursor.Word(magic) || magic != kSubProgramBlobMagic || !cursor.Word(type))
        return nullptr;
    // Four words lie between the type and the keywords; they are read to move the cursor, and an
    // entry that ends within them is refused.
    for (int i = 0; i < 4; ++i)
    {
        uint32_t unused = 0;
        if (!cursor.Word(unused))
            return nullptr;
    }
    std::unique_ptr<SerializedSubProgram> sub = std::make_unique<SerializedSubProgram>();
    sub->m_GpuProgramType = int32_t(type);
    if (!ReadBlobKeywords(cursor, *sub) || !ReadBlobCode(cursor, *sub) || !ReadBlobChannels(cursor, *sub) ||
        !ReadBlobGroups(cursor, *sub) || !ReadBlobBindings(cursor, *sub))
        return nullptr;
    // Bytes left after the bindings are not looked at.
    return sub;
}

// Only the first two words are checked, so a type returned here does not promise that
// ReadSubProgramFromBlob will succeed. 0 stands for a bad range, a short entry or a wrong magic,
// and also for a stored type of 0.
uint32_t GetSubProgramBlobType(const uint8_t* first, const uint8_t* end)
{
    if (first == nullptr || end < first)
        return 0;
    SubProgramBlobCursor cursor(first, end);
    uint32_t magic = 0;
    uint32_t type = 0;
    if (!cursor.Word(magic) || magic != kSubProgramBlobMagic || !cursor.Word(type))
        return 0;
    return type;
}

/*
 * Turns one small uniform block of a SPIR-V module into a push-constant block, and unpacks a
 * shader stage's module from a program blob. Conversion checks the instruction framing first, then
 * walks the untouched words once, collecting facts per id and a list of edits, and changes the
 * module after both have succeeded. The walk is a single forward pass, so it relies on SPIR-V's
 * prescribed order: decorations, then types, constants and global variables, then functions.
 * Extraction is independent of the conversion and yields the kind of word array that the
 * conversion takes.
 */
#include "Runtime/GfxDevice/vulkan/Programs/SpirvPushConstants.h"

#include <cstring>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/vulkan/Programs/SmolV.h"

namespace
{
constexpr uint32_t kRewriteSpirvMagic = 0x07230203u;
// Magic, version, generator, id bound and schema; the first instruction starts at word 5.
constexpr size_t kRewriteHeaderWords = 5;

// The instructions the walk reads; others take the default case and are copied through unchanged.
enum SpirvOpcode : uint32_t
{
    kRewriteOpTypeInt = 21,
    kRewriteOpTypeFloat = 22,
    kRewriteOpTypeVector = 23,
    kRewriteOpTypeMatrix = 24,
    kRewriteOpTypeArray = 28,
    kRewriteOpTypeStruct = 30,
    kRewriteOpTypePointer = 32,
    kRewriteOpConstant = 43,
    kRewriteOpFunction = 54,
    kRewriteOpVariable = 59,
    kRewriteOpAccessChain = 65,
    kRewriteOpDecorate = 71,
    kRewriteOpMemberDecorate = 72,
};

// A struct of a SPIR-V 1.0 storage buffer (Uniform storage class).
constexpr uint32_t kDecorationBufferBlock = 3;
constexpr uint32_t kDecorationBinding = 33;
constexpr uint32_t kDecorationDescriptorSet = 34;
constexpr uint32_t kDecorationOffset = 35;
constexpr uint32_t kStorageClassUniform = 2;
constexpr uint32_t kStorageClassPushConstant = 9;
constexpr size_t kRewriteNoPosition = SIZE_MAX;

// What the walk learnt of one id. Positions are word indices into the untouched module.
struct SpirvIdInfo
{
    // Byte size for a type, but the literal value for a constant, so that an array can look up its
    // length by id. It stays 0 for ids the walk learnt nothing about, which later disqualifies a
    // block.
    uint64_t size = 0;
    // Only the member with the highest index counts towards a struct's size, so only it is kept:
    // a table per struct would let each hostile decoration cost tens of kilobytes.
    bool hasMemberOffset = false;
    uint32_t lastMemberIndex = 0;
    uint32_t lastMemberOffset = 0;
    int32_t descriptorSet = -1;
    int32_t binding = -1;
    bool bufferBlock = false;
    // Word index of the whole decoration instruction, kept so that it can be deleted if this
    // variable is the one converted.
    size_t descriptorSetDecoration = kRewriteNoPosition;
    size_t bindingDecoration = kRewriteNoPosition;
    size_t pointerInstruction = kRewriteNoPosition;
    // For a pointer type: its storage class as the rewrite leaves it, and its push-constant twin.
    uint32_t pointerStorageClass = 0;
    // Id of the added pointer type, or 0 while there is none; 0 is not a valid SPIR-V id.
    uint32_t pushConstantPointer = 0;
};

// Word patches and deletions, applied to a copy once the walk has succeeded.
struct SpirvRewrite
{
    // Pairs of word index and new value. Indices refer to the module before deletion and
    // insertion, so patches must be applied first.
    std::vector<std::pair<size_t, uint32_t>> patches;
    // First words of the two four-word decorations to drop. Both are set whenever the walk
    // succeeds, because a variable lacking either one is not converted.
    size_t deletedA = kRewriteNoPosition;
    size_t deletedB = kRewriteNoPosition;
    size_t insertionPoint = kRewriteNoPosition;
    std::vector<uint32_t> added;
    uint32_t newBound = 0;
};

// Adding 15 and clearing the low four bits gives 20 -> 32, while 16 stays 16 and 0 stays 0.
uint64_t RoundUpTo16(uint64_t size)
{
    return (size + 15) & ~uint64_t(15);
}

// The walk over untouched words: false on any violation. The module has passed
// IsStructurallyValidSpirv, so every instruction's word count stays inside it.
bool PlanPushConstantRewrite(const uint32_t* words, size_t count, uint32_t sizeLimit, SpirvRewrite& rewrite,
    uint32_t& packed, uint32_t& roundedSize)
{
    // References into this map are held while other ids are looked up and perhaps inserted;
    // std::map keeps them valid, which a vector or most hash tables would not.
    std::map<uint32_t, SpirvIdInfo> ids;
    bool converted = false;
    uint32_t convertedVariable = 0;
    uint32_t bound = words[3];
    for (size_t at = kRewriteHeaderWords; at < count;)
    {
        const uint32_t wordCount = words[at] >> 16;
        const uint32_t opcode = words[at] & 0xFFFF;
        // The pointer starts at the opcode word, hence the extra one in the operand check below.
        const uint32_t* w = words + at;  // w[1], w[2] ... are the operands
        // Each understood instruction must hold the operands it is read for.
        const auto needs = [&](uint32_t operands) { return wordCount >= operands + 1; };
        switch (opcode)
        {
            case kRewriteOpTypeInt:
            case kRewriteOpTypeFloat:
                if (!needs(2))
                    return false;
                // The operand is a width in bits: 32 gives 4 bytes.
                ids[w[1]].size = w[2] / 8;
                break;
            case kRewriteOpTypeVector:
            case kRewriteOpTypeMatrix:
            {
                if (!needs(3))
                    return false;
                // Three components or columns take the room of four: a vector of three 32-bit
                // floats counts as 4 * 4 = 16 bytes.
                const uint64_t n = w[3] == 3 ? 4 : w[3];
                const uint64_t size = n * ids[w[2]].size;
                if (size > kSpirvMaxTypeSize)
                    return false;
                ids[w[1]].size = size;
                break;
            }
            case kRewriteOpTypeArray:
            {
                if (!needs(3))
                    return false;
                // Each element is padded to 16 bytes, so an array of three floats counts as 16 * 3
                // = 48 bytes.
                const uint64_t element = RoundUpTo16(ids[w[2]].size);
                // The length operand is the id of a constant, not a literal; its value was stored
                // as that id's size.
                const uint64_t length = ids[w[3]].size;
                // Dividing the limit instead of multiplying the operands keeps the check free of
                // overflow; the zero test avoids dividing by zero.
                if (element != 0 && length > kSpirvMaxTypeSize / element)
                    return false;
                ids[w[1]].size = element * length;
                break;
            }
            case kRewriteOpTypeStruct:
            {
                if (!needs(1))
                    return false;
                SpirvIdInfo& info = ids[w[1]];
                if (!info.hasMemberOffset)
                    info.size = 0;
                else
                {
                    // The last operand is the last member's type. With that member at offset 64
                    // and a 16-byte vector as its type, the struct is 80 bytes. A struct without
                    // members has just two words and adds nothing.
                    const uint64_t lastMember = wordCount > 2 ? ids[w[wordCount - 1]].size : 0;
                    const uint64_t size = uint64_t(info.lastMemberOffset) + lastMember;
                    if (size > kSpirvMaxTypeSize)
                        return false;
                    info.size = size;
                }
                break;
            }
            case kRewriteOpTypePointer:
            {
                if (!needs(3))
                    return false;
                SpirvIdInfo& info = ids[w[1]];
                // The position is enough: the pointee is read from the untouched words when
                // needed, and the storage class can be patched there.
                info.pointerInstruction = at;
                info.pointerStorageClass = w[2];
                break;
            }
            case kRewriteOpConstant:
                if (!needs(3))
                    return false;
                // The first value word is kept, which serves as the length of arrays declared
                // later.
                ids[w[2]].size = w[3];
                break;
            case kRewriteOpDecorate:
                if (!needs(2))
                    return false;
                if (w[2] == kDecorationBufferBlock)
                    ids[w[1]].bufferBlock = true;
                if (w[2] == kDecorationBinding || w[2] == kDecorationDescriptorSet)
                {
                    // The deletion removes exactly four words.
                    if (wordCount != 4)
                        return false;
                    SpirvIdInfo& info = ids[w[1]];
                    if (w[2] == kDecorationBinding)
                    {
                        info.binding = static_cast<int32_t>(w[3] & 0xFFFF);
                        info.bindingDecoration = at;
                    }
                    else
                    {
                        info.descriptorSet = static_cast<int32_t>(w[3] & 0xFFFF);
                        info.descriptorSetDecoration = at;
                    }
                }
                break;
            case kRewriteOpMemberDecorate:
                if (!needs(3))
                    return false;
                if (w[3] == kDecorationOffset)
                {
                    if (!needs(4) || w[2] > kSpirvMaxMemberIndex)
                        return false;
                    // Members at offsets 0, 16 and 32 leave index 2 and offset 32 here, in
                    // whatever order the decorations come.
                    SpirvIdInfo& info = ids[w[1]];
                    // A repeated decoration of the same member replaces the earlier one.
                    if (!info.hasMemberOffset || w[2] >= info.lastMemberIndex)
                    {
                        info.hasMemberOffset = true;
                        info.lastMemberIndex = w[2];
                        info.lastMemberOffset = w[4];
                    }
                }
                break;
            case kRewriteOpVariable:
            {
                if (!needs(3))
                    return false;
                // The first suitable variable wins; once one is converted, later uniform variables
                // keep their storage class.
                if (w[3] != kStorageClassUniform || converted)
                    break;
                const SpirvIdInfo& pointerType = ids[w[1]];
                if (pointerType.pointerInstruction == kRewriteNoPosition)
                    break;
                const SpirvIdInfo& block = ids[words[pointerType.pointerInstruction + 3]];
                // A storage buffer is written by the shader: push constants are read-only.
                if (block.bufferBlock)
                    break;
                const uint64_t size = block.size;
                // Size 0 means that no usable layout was found. The limit applies to the rounded
                // size: with a limit of 128, a 116-byte block rounds to 128 and fits, while 132
                // rounds to 144 and is passed over.
                if (size == 0 || RoundUpTo16(size) > sizeLimit)
                    break;
                const SpirvIdInfo& variable = ids[w[2]];
                if (variable.bindingDecoration == kRewriteNoPosition || variable.descriptorSetDecoration == kRewriteNoPosition)
                    break;
                // The variable and its pointer type both name the storage class, and SPIR-V
                // requires them to agree, so both are patched.
                rewrite.patches.push_back({at + 3, kStorageClassPushConstant});
                rewrite.patches.push_back({pointerType.pointerInstruction + 2, kStorageClassPushConstant});
                // Recorded so that an access chain returning this same pointer type is not given a
                // twin.
                ids[w[1]].pointerStorageClass = kStorageClassPushConstant;
                rewrite.deletedA = variable.bindingDecoration;
                rewrite.deletedB = variable.descriptorSetDecoration;
                // Set in bits 16 to 22, binding in bits 0 to 15: set 1, binding 2 contributes
                // 0x10002 beside the marker.
                packed = kPushConstantBlockMarker | ((uint32_t(variable.descriptorSet) & 0x7F) << 16) |
                    (uint32_t(variable.binding) & 0xFFFF);
                roundedSize = static_cast<uint32_t>(RoundUpTo16(size));
                converted = true;
                convertedVariable = w[2];
                break;
            }
            case kRewriteOpAccessChain:
            {
                if (!needs(3))
                    return false;
                // Chains into other variables keep their result type, so the original pointer type
                // must survive next to its twin.
                if (!converted || w[3] != convertedVariable)
                    break;
                SpirvIdInfo& resultType = ids[w[1]];
                if (resultType.pointerInstruction == kRewriteNoPosition)
                    return false;
                // This pointer type is already being patched in place, so the chain's result type
                // is right as it stands.
                if (resultType.pointerStorageClass == kStorageClassPushConstant)
                    break;
                if (resultType.pushConstantPointer == 0)
                {
                    if (bound == UINT32_MAX)
                        return false;
                    // The bound is one above the highest id allowed, so its old value is a free
                    // id. The twin is made once per result type and reused by later chains.
                    const uint32_t twin = bound++;
                    resultType.pushConstantPointer = twin;
                    const uint32_t pointee = words[resultType.pointerInstruction + 3];
                    rewrite.added.insert(rewrite.added.end(), {(4u << 16) | kRewriteOpTypePointer, twin, kStorageClassPushConstant, pointee});
                }
                // Word 1 of the chain is its result type, which now names the twin.
                rewrite.patches.push_back({at + 1, resultType.pushConstantPointer});
                break;
            }
            case kRewriteOpFunction:
                // Global variables precede the functions, so reaching one without a conversion
                // means there is no candidate.
                if (!converted)
                    return false;
                // New pointer types go before the first function: types must be declared outside
                // functions, and by then their pointees are already declared.
                if (rewrite.insertionPoint == kRewriteNoPosition)
                    rewrite.insertionPoint = at;
                break;
            default:
                break;
        }
        at += wordCount;
    }
    // Twins without a function to insert them before would leave chains naming undeclared types,
    // so that is refused.
    if (!converted || (!rewrite.added.empty() && rewrite.insertionPoint == kRewriteNoPosition))
        return false;
    rewrite.newBound = bound;
    return true;
}
} // namespace

// Checks the framing alone: magic, header length and instruction lengths that end exactly at the
// last word. Operands and ids are not examined, so readers must check operand counts themselves.
bool IsStructurallyValidSpirv(const uint32_t* words, size_t wordCount)
{
    if (words == nullptr || wordCount < kRewriteHeaderWords || words[0] != kRewriteSpirvMagic)
        return false;
    for (size_t at = kRewriteHeaderWords; at < wordCount;)
    {
        const uint32_t count = words[at] >> 16;
        // A zero length would keep the loop in place forever; comparing with the words left avoids
        // an overflowing sum.
        if (count == 0 || count > wordCount - at)
            return false;
        at += count;
    }
    return true;
}

// Returns the packed set and binding with the marker, or -1 with the module's words unchanged. The
// block size is reported rounded up to 16 bytes, and as 0 on failure.
int32_t ConvertUniformBlockToPushConstants(dynamic_array<uint32_t>& module, uint32_t sizeLimit, uint32_t* blockSize)
{
    if (blockSize != nullptr)
        *blockSize = 0;
    const uint32_t* words = module.data();
    const size_t count = module.size();
    if (!IsStructurallyValidSpirv(words, count) || count == kRewriteHeaderWords)
        return -1;
    SpirvRewrite rewrite;
    uint32_t packed = 0;
    uint32_t roundedSize = 0;
    if (!PlanPushConstantRewrite(words, count, sizeLimit, rewrite, packed, roundedSize))
        return -1;

    // The result is reserved before the module is touched, so a failed allocation leaves the
    // module as it was; from then on nothing can fail. The patches go into the module in place,
    // at the positions the walk recorded, and one copy then makes the deletions and insertion.
    dynamic_array<uint32_t> result(module.GetMemoryLabel());
    // Two distinct four-word decorations exist once planning has succeeded, so subtracting 8
    // cannot wrap.
    if (!result.reserve(count - 8 + rewrite.added.size()))
        return -1;
    for (const std::pair<size_t, uint32_t>& patch : rewrite.patches)
        module[patch.first] = patch.second;
    module[3] = rewrite.newBound;
    // The index runs over old positions, so neither the insertion nor the deletions shift the
    // recorded ones.
    for (size_t at = 0; at < count; ++at)
    {
        if (at == rewrite.insertionPoint)
            for (uint32_t word : rewrite.added)
                result.push_back(word);
        if ((at >= rewrite.deletedA && at < rewrite.deletedA + 4) || (at >= rewrite.deletedB && at < rewrite.deletedB + 4))
            continue;
        result.push_back(module[at]);
    }
    module = std::move(result);
    if (blockSize != nullptr)
        *blockSize = roundedSize;
    return static_cast<int32_t>(packed);
}

// The blob holds 32-bit words, with an offset and size pair per stage from word 1: stage 2 uses
// words 5 and 6 and needs at least 28 bytes. An absent stage returns true and leaves the output as
// it was, so success alone does not mean that a module was produced.
bool ExtractStageSpirv(const void* blob, size_t blobSize, int stageIndex, dynamic_array<uint32_t>& output)
{
    if (blob == nullptr || stageIndex < 0)
        return false;
    const size_t offsetEntry = 2 * size_t(stageIndex) + 1;
    const size_t sizeEntry = offsetEntry + 1;
    if ((sizeEntry + 1) * 4 > blobSize)
        return false;
    const unsigned char* bytes = static_cast<const unsigned char*>(blob);
    uint32_t offset;
    uint32_t size;
    // Copied bytewise because the blob pointer carries no alignment guarantee.
    std::memcpy(&offset, bytes + offsetEntry * 4, 4);
    std::memcpy(&size, bytes + sizeEntry * 4, 4);
    if (offset == 0 || size == 0)
        return true;
    // The offset is tested first so that the subtraction cannot wrap.
    if (offset > blobSize || size > blobSize - offset)
        return false;
    // A stream is there but its header is unreadable (magic, version, size cap): that is a broken
    // program, not an absent stage.
    const size_t decodedSize = GetCompressedSpirvSize(bytes + offset, size);
    if (decodedSize == 0)
        return false;
    // Decoding goes to a temporary, so a stream that fails midway leaves the caller's output
    // intact.
    dynamic_array<uint32_t> decoded(output.GetMemoryLabel());
    if (!decoded.resize_uninitialized(decodedSize / 4))
        return false;
    if (!DecodeCompressedSpirv(bytes + offset, size, decoded.data(), decodedSize))
        return false;
    output = std::move(decoded);
    return true;
}

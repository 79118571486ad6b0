#pragma once
// Turning one small uniform block of a SPIR-V module into a push-constant block, so its values
// travel with the command buffer instead of through a descriptor.
//
// The module is untrusted data: it is checked as a whole first (header, every instruction's word
// count, the operands each understood instruction reads, sizes and member indices within their
// caps), and any violation leaves it exactly as it was with the result -1. The rewrite is decided
// on the untouched words and applied afterwards, so no recorded position goes stale
// when the two decorations are deleted. Any thread; the module is the caller's.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

/// Packed result of a conversion: this marker, the block's descriptor set (7 bits) in bits 16-22
/// and its binding in bits 0-15.
constexpr uint32_t kPushConstantBlockMarker = 0x38000000u;
/// Largest member index an Offset decoration may name.
constexpr uint32_t kSpirvMaxMemberIndex = 16383;
/// Largest type size the walk accepts, in bytes; a larger product is a malformed module.
constexpr uint64_t kSpirvMaxTypeSize = 0x7FFFFFFFu;

/// Converts the first uniform block (never a storage buffer: its struct decorated BufferBlock)
/// whose size, rounded up to 16 bytes, is at most `sizeLimit`
/// and that carries both a Binding and a DescriptorSet decoration: the variable and its pointer
/// type move to the push-constant storage class, the two decorations are deleted (8 words) and
/// each access chain into the block gets a push-constant pointer type (one new type per distinct
/// result type, declared before the first function). Returns the packed binding, or -1 when
/// nothing was converted (the module is then unchanged). `blockSize`, when given, receives the
/// rounded size, or 0.
int32_t ConvertUniformBlockToPushConstants(dynamic_array<uint32_t>& module, uint32_t sizeLimit, uint32_t* blockSize = nullptr);

/// The structural check the conversion starts with: a SPIR-V header (magic 0x07230203, five
/// words), and instructions whose word counts are non-zero and stay inside the module.
bool IsStructurallyValidSpirv(const uint32_t* words, size_t wordCount);

/// Decodes stage `stageIndex` of a program blob into `output`. The blob starts with a table of
/// 32-bit words in which entry 2 x index + 1 is the byte offset of the stage's SMOL-V stream from
/// the start of the blob and entry 2 x index + 2 its size. An empty stage (offset or size 0)
/// leaves the output as it was and returns true; a table entry or stream outside the blob, a
/// stream whose header gives no decoded size, or a stream that does not decode, returns false
/// with the output as it was.
bool ExtractStageSpirv(const void* blob, size_t blobSize, int stageIndex, dynamic_array<uint32_t>& output);

#pragma once
// Reads one entry of a shader's unpacked program blob: a self-describing record of one program
// variant (its type, keyword names, code, vertex channel bindings, constant-buffer groups and
// resource bindings) turned into a sub-program. Entry bytes are file data: every read is checked
// against the end first, and a malformed or truncated entry gives null, never part of one. The
// caller reports the failure. Any thread.
//
// Layout, 32-bit little-endian words from the 4-aligned entry start; a string is a length word,
// the bytes, then padding to a multiple of 4 from the entry start:
//   magic 0x0C044F32, program type, four words not interpreted, keyword count + names,
//   code size + code + padding, channel source mask, binding count + (source, target) pairs,
//   group count + groups (name, size, parameter count + parameters: name, type, rowCount,
//   columnCount, isMatrix, arraySize, index), binding count + bindings (name, kind, index, extra;
//   kinds 0 texture, 1 constant-buffer binding, 2 buffer, 3 random-write target, 4 sampler,
//   others skipped).
#include <cstdint>
#include <memory>

class SerializedSubProgram;

constexpr uint32_t kSubProgramBlobMagic = 0x0C044F32u;

/// The sub-program an entry describes, or null when it is malformed or truncated (a channel
/// binding naming no mesh channel or vertex input included).
std::unique_ptr<SerializedSubProgram> ReadSubProgramFromBlob(const uint8_t* first, const uint8_t* end);

/// The entry's program type when it holds at least 8 bytes and starts with the magic; else 0.
uint32_t GetSubProgramBlobType(const uint8_t* first, const uint8_t* end);

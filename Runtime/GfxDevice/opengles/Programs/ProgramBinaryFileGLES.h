#pragma once
// The two kinds of file of the program-binary cache, read as untrusted bytes: the 20-byte
// "version" file and a program file (the binary format word, then the binary handed to
// glProgramBinary). Nothing here calls GL, so the readers can be exercised without a context.
//
//     dynamic_array<uint8_t> contents(kMemTempAlloc);
//     if (ReadProgramBinaryFile(path, contents)) ...   // format word at 0, binary after it
//
// Any thread; each call opens its own file.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

/// Bytes of the format word in front of a program file's binary.
constexpr size_t kProgramBinaryHeaderSize = 4;
/// The longest binary a program file may hold. Linked programs' driver binaries run to a few
/// hundred KiB; a file longer than this is damaged or not the cache's, and is not read whole at
/// start-up.
constexpr size_t kProgramBinaryMaxSize = size_t(64) << 20;

/// Whether the file starts with the cache's 20 version bytes (all zero).
bool IsProgramBinaryVersionFileValid(const char* path);
/// Reads a program file whole into `contents` (replacing what it held); false, with `contents`
/// empty, when the file cannot be opened or read, is shorter than its format word or longer than
/// the format word and kProgramBinaryMaxSize, or is not a plain file.
bool ReadProgramBinaryFile(const char* path, dynamic_array<uint8_t>& contents);

#pragma once
// The text form of Hash128: 32 lower-case hex digits, two per byte in memory order, high nibble
// first. Pure functions: any thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Hashing/Hash128.h"
#include "Runtime/Memory/Containers/StringFwd.h"

/// The 32 lower-case digits of the hash in a new string under label String.
core::string Hash128ToString(const Hash128& hash);
/// The text of the hash made of the four words in that order (as the script bindings hold it).
core::string Hash128WordsToString(uint32_t word0, uint32_t word1, uint32_t word2, uint32_t word3);
/// Parses up to 32 digits (length / 2 bytes, at most 16); a non-digit counts as 0, bytes not read
/// stay 0, and a text shorter than 2 characters gives the zero hash.
Hash128 StringToHash128(const char* text, size_t length);
/// StringToHash128 over the whole string.
Hash128 StringToHash128(const core::string& text);

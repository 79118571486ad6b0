#pragma once
// The 32-bit identifiers of texts that the scripting API uses for property names: the CRC-32
// of the UTF-8 text. Pure functions: any thread.
#include <cstdint>

struct MonoString;

/// The CRC-32 of a managed string's UTF-8 text; 0 for null. Allocates (label String) only for
/// texts that are not pure ASCII.
uint32_t PropertyNameIdFromString(MonoString* string);
/// The CRC-32 of the bytes before the terminating NUL; 0 for null.
uint32_t Crc32OfText(const char* text);

#pragma once
// Base64 with the standard alphabet (A-Z, a-z, 0-9, '+', '/') and '=' padding. The encoder can
// break its output into lines; the decoder passes over every byte outside the alphabet and
// stops at the first '='. Pure functions over caller-owned objects: any thread.
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/Containers/StringFwd.h"

/// Replaces `out`'s text (its label stays) with the Base64 form of the bytes. With a lineLength
/// above 0 the separator is put between lines of lineLength / 4 groups (line lengths 1 to 3
/// give one group per line); any non-empty output ends with the separator. A null separator is
/// the empty text.
void EncodeBase64(const uint8_t* data, size_t length, core::string& out, size_t lineLength, const char* separator);
/// Decodes at most `capacity` bytes and returns how many were written; decoding ends at the
/// first group cut short by '=' or by the end of the text, whatever number of digits (0 to 3)
/// the group holds, so nothing after a '=' is decoded.
size_t DecodeBase64(const char* text, size_t length, uint8_t* bytes, size_t capacity);
/// DecodeBase64 over the whole string.
size_t DecodeBase64(const core::string& text, uint8_t* bytes, size_t capacity);

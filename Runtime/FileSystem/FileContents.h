#pragma once
// Whole-file reads and writes by path, through the handler that owns the path. Any thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/StringFwd.h"

/// The whole file into the string (its label kept); false, the string unchanged, when it cannot
/// be opened; false and the string emptied when fewer bytes arrived than the file holds.
bool ReadStringFromFile(core::string& contents, const core::string& path);
/// ReadStringFromFile into a byte array.
bool ReadBytesFromFile(dynamic_array<uint8_t>& contents, const core::string& path);
/// Up to size bytes at the offset into the buffer (a short read at the end succeeds).
bool ReadFromFile(const core::string& path, void* buffer, uint64_t offset, uint64_t size);
/// Creates or truncates the file and writes the bytes.
bool WriteBytesToFile(const void* data, uint64_t size, const core::string& path);

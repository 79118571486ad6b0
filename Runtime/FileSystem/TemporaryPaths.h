#pragma once
// Unique names for temporary files and folders, made from random GUIDs. A name is tested and then
// handed out without holding anything, so whoever creates the file must create it exclusively
// (the local handler's CreateFile does). Any thread.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

/// The prefix followed by 32 hexadecimal digits, no file of that name existing (a folder may).
core::string MakeUniquePath(const core::string& prefix);
/// The folder and 32 hexadecimal digits joined by one "/", no file of that name existing.
core::string MakeUniquePathInFolder(const core::string& folder);
/// MakeUniquePath("Temp/QueltTempFile-"), relative to the current folder.
core::string GetTemporaryFilePath();
/// Whether a probe file "QueltTempFile-" + GUID can be created in the folder; the probe is removed.
bool IsDirectoryWritable(const core::string& folder);
/// A new folder named base + GUID (no separator added), trying up to attempts names; empty when
/// none could be made. Each failed name is reported as a warning.
core::string CreateTemporaryCacheDirectory(const char* base, uint64_t attempts);

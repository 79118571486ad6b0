#pragma once
// The runtime version an assembly was built for, as its metadata root names it ("v4.0.30319"):
// start-up asks the runtime for the version the engine's assemblies target. The bytes are a file
// of the data folder and are checked as untrusted: every header, offset and length.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"

/// The version text of an assembly image in memory; empty when the bytes are not a readable
/// assembly (no PE image, no CLI header, a metadata root out of bounds or without its signature,
/// a version text that is empty, unterminated or not printable). Any thread.
core::string ReadAssemblyMetadataVersion(const uint8_t* data, size_t size);
/// The same for a file (at most 64 MiB are read); empty when it cannot be read. Any thread.
core::string ReadAssemblyFileMetadataVersion(const char* path);

#pragma once
// Turns a stored compression type number into a codec object. The factory keeps no state:
// any thread.
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"

class Compressor;
class Decompressor;

/// A compressor for `type` allocated under `label`, or null: silently for kCompressionNone,
/// after an error report for a type this player cannot write.
[[nodiscard]] Compressor* CreateCompressor(int32_t type, MemLabelIdentifier label);
/// A decompressor for `type` allocated under `label`, or null: silently for kCompressionNone,
/// after an error report for an unknown type.
[[nodiscard]] Decompressor* CreateDecompressor(int32_t type, MemLabelIdentifier label);

/// Destroys a compressor and frees it under the label it was created with; null is ignored.
void DestroyCompressor(Compressor* compressor, MemLabelIdentifier label);
/// Destroys a decompressor and frees it under the label it was created with; null is ignored.
void DestroyDecompressor(Decompressor* decompressor, MemLabelIdentifier label);

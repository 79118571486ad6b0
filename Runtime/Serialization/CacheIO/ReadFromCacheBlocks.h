#pragma once
// The block-wise read: copies a byte range out of a cache source block by block, pinning each
// block in turn. The serialized-file header read uses it directly. Thread of the source.
#include <cstdint>

class CacheReaderBase;

/// Copies [position, position + size) of `source` into `destination` through its blocks.
void ReadFromCacheBlocks(CacheReaderBase& source, void* destination, uint64_t position, uint64_t size);

#pragma once
// Turns a crunched payload (formats 28 and 29) back into plain DXT blocks through the crunch kit:
// for each face a full mip chain of the resulting format, face after face. Any thread (the
// decrunch jobs call it too).
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"

/// The decrunched buffer (16-byte aligned, under `label`, freed by the caller with it), or null
/// after an error. On entry `size` is the payload's length and `format` the crunched format; on
/// success they become faceCount x chain bytes and the DXT format. Only the levels the texture's
/// size has are unpacked, and a payload whose own description (size, faces, levels) disagrees with
/// the texture is refused.
uint8_t* DecrunchTextureData(const uint8_t* payload, uint64_t& size, int32_t& format, int32_t mipCount, int32_t width,
    int32_t height, int32_t faceCount, MemLabelIdentifier label);

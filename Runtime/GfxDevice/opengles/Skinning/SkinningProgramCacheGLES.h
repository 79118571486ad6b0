#pragma once
// The linked programs of GPU skinning by transform feedback: the generated skinning vertex shader
// (SkinningVertexShaderGLES.h) with one shared do-nothing fragment shader, its outputs captured as
// interleaved varyings. A program is built on the first request of its combination and kept until
// Release (device teardown, or a recreated context); entries never move, so a queued skinning
// request may hold a pointer to one.
//
//     const SkinningProgram* program = SkinningProgramCache::Get(gl, mask, 4, kind, capacity);
//     if (program == nullptr) ... the build failed and printed why; the next request tries again
//
// Device thread (the one that owns the GL context). No lock.
#include <cstdint>

class GLApiWrapper;

struct SkinningProgram
{
    uint32_t m_Program = 0;
    /// Kept attached; deleted with the entry.
    uint32_t m_VertexShader = 0;
    /// Location of "bones" (uniform array, texture) or block index of "MtxBlock" (uniform block).
    int32_t m_BonesBinding = -1;
};

namespace SkinningProgramCache
{
/// Every term keeps all its bits, so every combination has a key of its own.
constexpr uint64_t MakeKey(uint32_t channelMask, uint32_t bonesPerVertex, uint32_t storageKind, uint32_t boneCapacity)
{
    return uint64_t(channelMask) + (uint64_t(bonesPerVertex) << 16) + (uint64_t(storageKind) << 19) +
           (uint64_t(boneCapacity) << 25);
}

/// The entry of the combination, built first when missing; null when its shaders do not compile
/// or link (printed).
const SkinningProgram* Get(GLApiWrapper& gl, uint32_t channelMask, int32_t bonesPerVertex, int32_t storageKind,
    uint32_t boneCapacity);
/// Deletes the shared fragment shader and every program with its vertex shader; the cache stays
/// usable and builds again on the next request.
void Release(GLApiWrapper& gl);
/// Programs held; for diagnostics and tests.
size_t GetProgramCount();
/// The shared fragment shader's GL name, 0 when none is held.
uint32_t GetSharedFragmentShader();
} // namespace SkinningProgramCache

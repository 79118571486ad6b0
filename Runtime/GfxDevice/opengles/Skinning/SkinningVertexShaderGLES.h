#pragma once
// The vertex shader that GPU skinning by transform feedback runs: written on demand from a fixed
// template, once per combination of vertex channels, bones per vertex, bone capacity and bone
// storage, and captured into the destination vertex buffer (SkinningProgramCacheGLES.h).
//
// Inputs sit at consecutive locations in channel order (position 0, normal, bone indices, bone
// weights, tangent), the order in which the skinning run binds its streams. Bone i is three vec4
// rows at 3i..3i+2 (uniform array "bones", block "MtxBlock") or texture line i of "bones".
// Pure function: any thread.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

/// Engine vertex channels the skinning shader reads besides the position.
constexpr uint32_t kSkinningNormalChannelBit = 1u << 1;
constexpr uint32_t kSkinningTangentChannelBit = 1u << 7;

/// Bone storage kinds; any value other than 0 and 1 samples the texture.
enum SkinningBoneStorageKind : int32_t
{
    kSkinningBonesUniformArray = 0,
    kSkinningBonesUniformBlock = 1,
    kSkinningBonesTexture = 2,
};

/// The GLSL text (label TempAlloc). Bones per vertex other than 2 and 4 blend like 1.
core::string GenerateSkinningVertexShader(uint32_t channelMask, int32_t bonesPerVertex, uint32_t boneCapacity,
    int32_t storageKind, bool gles);

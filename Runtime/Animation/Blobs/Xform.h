#pragma once
// The vector and transform records of animation blobs. In memory a float3 takes four floats like a
// float4, so that blob records keep one layout for both; only their stored forms differ. Both sit
// at multiples of 16, in memory as in a contiguous blob, which has the in-memory layout.
#include <cstdint>

struct alignas(16) BlobFloat3
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};

struct alignas(16) BlobFloat4
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};

/// Translation, rotation quaternion and scale.
struct Xform
{
    BlobFloat3 t;
    BlobFloat4 q{0.0f, 0.0f, 0.0f, 1.0f};
    BlobFloat3 s{1.0f, 1.0f, 1.0f, 0.0f};
};

/// t 0, q (0, 0, 0, 1), s 1.
inline Xform IdentityXform()
{
    return Xform{};
}

static_assert(sizeof(BlobFloat3) == 16 && alignof(BlobFloat3) == 16, "a float3 takes four lanes at 16");
static_assert(sizeof(BlobFloat4) == 16 && alignof(BlobFloat4) == 16, "a float4 takes four lanes at 16");
static_assert(sizeof(Xform) == 48 && alignof(Xform) == 16, "an xform is t, q, s of 16 bytes each");

#pragma once
// The 128-bit hashes by which the GI runtime notices that something it handed the kit changed:
// placements quantised to thousandths (so float noise below that never resends anything), pairs
// of hashes combined, and a material's rendering-relevant state independent of property order.
// Hashes chain: a hash seeds the next SpookyHash128 with its two words; a zero hash is seeds 0, 0.
// Main thread (materials, settings); the quantised hashes are pure.
#include "Runtime/Memory/Hashing/Hash128.h"

class Material;

/// Each float becomes the int32 integer part (towards zero) of v x 1000 + 0.5; the 12 bytes are
/// hashed from a zero seed.
Hash128 HashQuantisedVector3(float x, float y, float z);
/// The same for 16 floats (64 bytes).
Hash128 HashQuantisedMatrix(const float* values);
/// `a` (16 bytes) hashed seeded with `seed`, then `b` seeded with that.
Hash128 Hash128Combine(const Hash128& seed, const Hash128& a, const Hash128& b);
/// Everything of a material that changes how it renders for the GI: its saved properties (name
/// and value; textures by scale and offset only) in any order, its GI flags, keywords, the active
/// colour space and the albedo boost. Zero for null.
Hash128 GetMaterialPropertiesHash(const Material* material);

/*
 * Orders two colliders into one key and hashes that key from their instance IDs, which it reads
 * through the key's pointers, so both colliders must be alive whenever a real key is hashed.
 */
#include "Runtime/2D/Physics/Filtering/Collider2DPairKey.h"

#include "Runtime/2D/Physics/Colliders/Collider2D.h"

Collider2DPairKey MakeCollider2DPairKey(const Collider2D& a, const Collider2D& b)
{
    // The comparison is signed: IDs -20 and 7 put -20 first, whichever argument held it.
    if (a.GetInstanceID() <= b.GetInstanceID())
        return {&a, &b};
    return {&b, &a};
}

uint32_t HashCollider2DPair(int32_t firstInstanceID, int32_t secondInstanceID)
{
    // Negative IDs wrap to large unsigned values, and the steps below rely on wrap-around modulo
    // 2^32.
    const uint32_t a = uint32_t(firstInstanceID);
    const uint32_t b = uint32_t(secondInstanceID);
    uint32_t h = a * 4097u + 0x7ED55D16u;
    h = (h ^ b ^ 0xC761C23Cu ^ (h >> 19)) * 33u;
    h = (h - 369570787u) ^ ((h + 374761393u) << 9);
    return h;
}

size_t Collider2DPairKeyHash::operator()(const Collider2DPairKey& key) const
{
    if (key == kEmptyCollider2DPairKey || key == kDeletedCollider2DPairKey)
        return 0;
    return HashCollider2DPair(key.first->GetInstanceID(), key.second->GetInstanceID());
}

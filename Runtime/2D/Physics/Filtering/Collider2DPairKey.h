#pragma once
// The key of the tables the 2D physics manager keeps per pair of colliders (its contact records
// and the pairs scripts told to ignore each other): the two colliders ordered by instance ID, so
// (C, D) and (D, C) are one key. The hash mixes both instance IDs with the first four steps of a
// 32-bit integer hash; the tables' bucket order, and with it the order of contact messages between
// pairs, follows from it, so it must not change. Any thread (pure functions).
#include <cstdint>

class Collider2D;

struct Collider2DPairKey
{
    const Collider2D* first;
    const Collider2D* second;

    friend bool operator==(const Collider2DPairKey& a, const Collider2DPairKey& b)
    {
        return a.first == b.first && a.second == b.second;
    }
};

/// The key of two distinct colliders, the one with the smaller (signed) instance ID first.
Collider2DPairKey MakeCollider2DPairKey(const Collider2D& a, const Collider2D& b);

/// The tables' empty and deleted keys: no live pair ever has them.
inline const Collider2DPairKey kEmptyCollider2DPairKey = {nullptr, nullptr};
inline const Collider2DPairKey kDeletedCollider2DPairKey = {reinterpret_cast<const Collider2D*>(~uintptr_t(0)),
    reinterpret_cast<const Collider2D*>(~uintptr_t(0))};

/// The bucket hash of a pair from its two instance IDs (32-bit unsigned arithmetic).
uint32_t HashCollider2DPair(int32_t firstInstanceID, int32_t secondInstanceID);

struct Collider2DPairKeyHash
{
    /// The empty and deleted keys hash to 0 without touching a collider.
    size_t operator()(const Collider2DPairKey& key) const;
};

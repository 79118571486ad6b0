/*
 * Keeps a hash set in the form of a map: the presence of a key means the pair is ignored, and the
 * stored 1 is never read.
 */
#include "Runtime/2D/Physics/Filtering/IgnoredColliderPairs.h"

#include "Runtime/2D/Physics/Colliders/Collider2D.h"

IgnoredColliderPairs::IgnoredColliderPairs()
{
    // A dense_hash_map needs its empty key before any other use and its deleted key before the
    // first erase.
    m_Pairs.set_empty_key(kEmptyCollider2DPairKey);
    m_Pairs.set_deleted_key(kDeletedCollider2DPairKey);
}

void IgnoredColliderPairs::SetIgnored(const Collider2D& a, const Collider2D& b, bool ignore)
{
    if (&a == &b)
        return;
    const Collider2DPairKey key = MakeCollider2DPairKey(a, b);
    if (ignore)
        m_Pairs.insert({key, 1});
    else
        m_Pairs.erase(key);
}

bool IgnoredColliderPairs::IsIgnored(const Collider2D& a, const Collider2D& b) const
{
    // With no ignored pairs at all, the filter's frequent question is answered without building or
    // hashing a key.
    if (&a == &b || m_Pairs.empty())
        return false;
    return m_Pairs.find(MakeCollider2DPairKey(a, b)) != m_Pairs.end();
}

void IgnoredColliderPairs::Forget(const Collider2D& collider)
{
    // Erasing only marks buckets deleted, so the walk stays valid.
    for (Table::iterator it = m_Pairs.begin(); it != m_Pairs.end(); ++it)
        if (it->first.first == &collider || it->first.second == &collider)
            m_Pairs.erase(it);
}

#pragma once
// Private to the query object's sources: the steps every query starts with and the hit callbacks
// it hands the kit. Each callback takes the kit's batches of touches from the query object's
// 128-hit buffers; `Convert` turns a kit hit into the caller's record (a raycast or cast hit, or
// the hit shape's collider).
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Physics/Kit/KitSceneQuery.h"
#include "Runtime/Physics/Kit/KitShape.h"
#include "Runtime/Physics/Queries/RaycastHit.h"

#include "Runtime/Physics/Manager/PhysicsManager.h"
#include "Runtime/Physics/Manager/PhysicsModule.h"

class Collider;

/// The scene to query after moved Transforms reached it; null without one.
inline KitScene* PreparePhysicsQuery()
{
    if (PhysicsManager* manager = GetPhysicsManagerIfExists())
        manager->AutoSyncTransforms();
    return GetPhysicsScene();
}

/// A scene query's own filter record: nothing but the query flags.
inline KitQueryFilterData PhysicsQueryFilterData(uint16_t flags)
{
    KitQueryFilterData data;
    data.flags = flags;
    return data;
}

inline Collider* HitColliderOf(const KitQueryHit& hit)
{
    return hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr;
}

/// Only the closest block matters.
struct PhysicsSingleHit final : KitHitCallback
{
    PhysicsSingleHit() : KitHitCallback(nullptr, 0) {}
};

/// Every touch appended to the results; `oneBatch` stops after the first batch.
template<class T, T (*Convert)(const KitQueryHit&)>
struct PhysicsHitsAll final : KitHitCallback
{
    PhysicsHitsAll(dynamic_array<KitQueryHit>& buffer, dynamic_array<T>& results, bool oneBatch = false)
        : KitHitCallback(buffer.data(), static_cast<uint32_t>(buffer.size())), m_Results(results), m_OneBatch(oneBatch)
    {
    }
    bool ProcessTouches(const KitQueryHit* hits, uint32_t count) override
    {
        m_Results.reserve(m_Results.size() + count);
        for (uint32_t i = 0; i < count; ++i)
            m_Results.push_back(Convert(hits[i]));
        return !m_OneBatch;
    }
    dynamic_array<T>& m_Results;
    bool m_OneBatch;
};

/// Touches written into the caller's array while it has room; the query stops when it is full.
template<class T, T (*Convert)(const KitQueryHit&)>
struct PhysicsHitsIntoBuffer final : KitHitCallback
{
    PhysicsHitsIntoBuffer(dynamic_array<KitQueryHit>& buffer, T* into, uint32_t capacity)
        : KitHitCallback(buffer.data(), static_cast<uint32_t>(buffer.size())), m_Into(into), m_Capacity(capacity)
    {
    }
    bool ProcessTouches(const KitQueryHit* hits, uint32_t count) override
    {
        for (uint32_t i = 0; i < count && m_Count < m_Capacity; ++i)
            m_Into[m_Count++] = Convert(hits[i]);
        return m_Count < m_Capacity;
    }
    T* m_Into;
    uint32_t m_Capacity;
    uint32_t m_Count = 0;
};

using PhysicsRaycastAll = PhysicsHitsAll<RaycastHit, &RaycastHit::FromKitRaycastHit>;
using PhysicsRaycastIntoBuffer = PhysicsHitsIntoBuffer<RaycastHit, &RaycastHit::FromKitRaycastHit>;
using PhysicsSweepAll = PhysicsHitsAll<RaycastHit, &RaycastHit::FromKitSweepHit>;
using PhysicsSweepIntoBuffer = PhysicsHitsIntoBuffer<RaycastHit, &RaycastHit::FromKitSweepHit>;
using PhysicsOverlapAll = PhysicsHitsAll<Collider*, &HitColliderOf>;
using PhysicsOverlapIntoBuffer = PhysicsHitsIntoBuffer<Collider*, &HitColliderOf>;

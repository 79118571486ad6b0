#pragma once
// A physics ray-query module for tests: rays against axis-aligned boxes, each on one layer and
// owned by one GameObject instance ID. 3D boxes answer `Raycast`, 2D boxes `GetRayIntersection2D`
// (the 2D scene is present only when asked for). Header-only, so any runner or the scene harness
// uses it without a link change. Ray casts may run on job threads while nothing adds boxes.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"

class FakeRayCaster final : public PhysicsQueryInterface
{
public:
    struct Box
    {
        float min[3];
        float max[3];
        int32_t layer;
        int32_t gameObjectID;
    };

    FakeRayCaster() = default;
    FakeRayCaster(const FakeRayCaster&) = delete;
    FakeRayCaster& operator=(const FakeRayCaster&) = delete;
    ~FakeRayCaster() override { Uninstall(); }

    void AddBox(const float min[3], const float max[3], int32_t layer, int32_t gameObjectID = 0)
    {
        m_Boxes3D.push_back(MakeBox(min, max, layer, gameObjectID));
    }
    /// A box of the 2D scene; the first one makes the 2D scene present.
    void AddBox2D(const float min[3], const float max[3], int32_t layer, int32_t gameObjectID = 0)
    {
        m_Boxes2D.push_back(MakeBox(min, max, layer, gameObjectID));
        m_Has2D = true;
    }
    void SetHasPhysics2D(bool on) { m_Has2D = on; }
    void Clear()
    {
        m_Boxes3D.clear();
        m_Boxes2D.clear();
        m_Has2D = false;
    }

    /// Publishes this fake into the physics query slot / empties the slot again (only if it holds this).
    void Install()
    {
        SetPhysicsQueryInterface(this);
        m_Installed = true;
    }
    void Uninstall()
    {
        if (m_Installed && &GetPhysicsQueryInterface() == this)
            SetPhysicsQueryInterface(nullptr);
        m_Installed = false;
    }

    bool IsModulePresent() const override { return true; }
    bool HasPhysics3D() const override { return true; }
    bool HasPhysics2D() const override { return m_Has2D; }

    bool Raycast(const float origin[3], const float direction[3], uint32_t layerMask, int32_t triggerMode,
        PhysicsRayHit* hit, float length) override
    {
        m_Raycasts3D.fetch_add(1, std::memory_order_relaxed);
        m_LastTriggerMode.store(triggerMode, std::memory_order_relaxed);
        m_LastLength3D.store(length, std::memory_order_relaxed);
        // A ray cast while auto-sync is on would make the physics scene sync from a job thread.
        if (m_AutoSync3D)
            m_CastsWithAutoSyncOn.fetch_add(1, std::memory_order_relaxed);
        return CastAgainst(m_Boxes3D, origin, direction, layerMask, hit, length);
    }
    bool GetRayIntersection2D(const float origin[3], const float direction[3], uint32_t layerMask,
        PhysicsRayHit* hit, float length) override
    {
        m_Raycasts2D.fetch_add(1, std::memory_order_relaxed);
        if (m_AutoSync2D)
            m_CastsWithAutoSyncOn.fetch_add(1, std::memory_order_relaxed);
        return CastAgainst(m_Boxes2D, origin, direction, layerMask, hit, length);
    }

    void AutoSyncTransforms() override { ++m_AutoSyncCalls3D; }
    void AutoSyncTransforms2D() override { ++m_AutoSyncCalls2D; }
    bool GetAutoSyncTransforms() const override { return m_AutoSync3D; }
    void SetAutoSyncTransforms(bool on) override
    {
        m_AutoSync3D = on;
        ++m_AutoSyncSets3D;
    }
    bool GetAutoSyncTransforms2D() const override { return m_AutoSync2D; }
    void SetAutoSyncTransforms2D(bool on) override
    {
        m_AutoSync2D = on;
        ++m_AutoSyncSets2D;
    }

    int32_t GetRaycastCount3D() const { return m_Raycasts3D.load(); }
    int32_t GetRaycastCount2D() const { return m_Raycasts2D.load(); }
    int32_t GetLastTriggerMode() const { return m_LastTriggerMode.load(); }
    float GetLastRayLength3D() const { return m_LastLength3D.load(); }
    int32_t GetAutoSyncCallCount3D() const { return m_AutoSyncCalls3D; }
    int32_t GetAutoSyncCallCount2D() const { return m_AutoSyncCalls2D; }
    int32_t GetAutoSyncSetCount3D() const { return m_AutoSyncSets3D; }
    int32_t GetAutoSyncSetCount2D() const { return m_AutoSyncSets2D; }
    /// Rays cast while their scene's auto-sync setting was on.
    int32_t GetRaycastCountWithAutoSyncOn() const { return m_CastsWithAutoSyncOn.load(); }
    void SetAutoSyncSettings(bool on3D, bool on2D)
    {
        m_AutoSync3D = on3D;
        m_AutoSync2D = on2D;
    }

private:
    static Box MakeBox(const float min[3], const float max[3], int32_t layer, int32_t gameObjectID)
    {
        Box box{};
        for (int axis = 0; axis < 3; ++axis)
        {
            box.min[axis] = min[axis];
            box.max[axis] = max[axis];
        }
        box.layer = layer;
        box.gameObjectID = gameObjectID;
        return box;
    }

    // Slab test: the entry distance of the ray into `box`, or a negative value when it misses.
    static float EntryDistance(const Box& box, const float origin[3], const float direction[3])
    {
        float enter = 0.0f;
        float leave = INFINITY;
        for (int axis = 0; axis < 3; ++axis)
        {
            if (std::fabs(direction[axis]) < 1e-12f)
            {
                if (origin[axis] < box.min[axis] || origin[axis] > box.max[axis])
                    return -1.0f;
                continue;
            }
            float t0 = (box.min[axis] - origin[axis]) / direction[axis];
            float t1 = (box.max[axis] - origin[axis]) / direction[axis];
            if (t0 > t1)
            {
                float swap = t0;
                t0 = t1;
                t1 = swap;
            }
            enter = t0 > enter ? t0 : enter;
            leave = t1 < leave ? t1 : leave;
            if (enter > leave)
                return -1.0f;
        }
        return enter;
    }

    static bool CastAgainst(const std::vector<Box>& boxes, const float origin[3], const float direction[3],
        uint32_t layerMask, PhysicsRayHit* hit, float length)
    {
        const Box* nearest = nullptr;
        float nearestDistance = 0.0f;
        for (const Box& box : boxes)
        {
            if (box.layer < 0 || box.layer > 31 || (layerMask & (1u << box.layer)) == 0)
                continue;
            float distance = EntryDistance(box, origin, direction);
            if (distance < 0.0f || distance > length)
                continue;
            if (nearest == nullptr || distance < nearestDistance)
            {
                nearest = &box;
                nearestDistance = distance;
            }
        }
        if (nearest == nullptr)
            return false;
        if (hit != nullptr)
        {
            *hit = PhysicsRayHit{};
            for (int axis = 0; axis < 3; ++axis)
                hit->point[axis] = origin[axis] + direction[axis] * nearestDistance;
            hit->distance = nearestDistance;
            hit->colliderInstanceID = nearest->gameObjectID;
            hit->gameObjectInstanceID = nearest->gameObjectID;
        }
        return true;
    }

    std::vector<Box> m_Boxes3D;
    std::vector<Box> m_Boxes2D;
    bool m_Has2D = false;
    bool m_Installed = false;
    bool m_AutoSync3D = true;
    bool m_AutoSync2D = true;
    int32_t m_AutoSyncCalls3D = 0;
    int32_t m_AutoSyncCalls2D = 0;
    int32_t m_AutoSyncSets3D = 0;
    int32_t m_AutoSyncSets2D = 0;
    std::atomic<int32_t> m_Raycasts3D{0};
    std::atomic<int32_t> m_Raycasts2D{0};
    std::atomic<int32_t> m_CastsWithAutoSyncOn{0};
    std::atomic<int32_t> m_LastTriggerMode{-1};
    std::atomic<float> m_LastLength3D{0.0f};
};

#pragma once
// The 2D half of the physics query object that the camera's mouse events and lens flares reach
// through the physics query slot. The 2D module publishes it while the slot is empty; the 3D
// physics module will own the slot and forward its 2D half to this object (it keeps what it
// replaced). Its 3D half keeps the stand-in's answers. Main thread.
#include "Runtime/Core/Services/ModuleInterfaceBases.h"

class Physics2DQueryService final : public PhysicsQueryInterface
{
public:
    bool IsModulePresent() const override { return true; }
    /// While the installed manager holds a world.
    bool HasPhysics2D() const override;
    /// The nearest collider of the manager's ray intersection; any thread while the main thread
    /// waits, with automatic synchronisation off.
    bool GetRayIntersection2D(const float origin[3], const float direction[3], uint32_t layerMask, PhysicsRayHit* hit,
        float length) override;
    /// SyncTransformsIfAuto of the installed manager.
    void AutoSyncTransforms2D() override;
    bool GetAutoSyncTransforms2D() const override;
    void SetAutoSyncTransforms2D(bool on) override;
};

/// Publishes the object when the slot holds no module's; no-op otherwise.
void PublishPhysics2DQueryService();
/// Empties the slot when it still holds the object.
void WithdrawPhysics2DQueryService();

/*
 * Answers the engine's 2D physics queries through whichever manager is installed at the time of
 * the call. The single static object stores no manager pointer, so it stays usable when the
 * manager is replaced. Without a manager, HasPhysics2D and the auto-sync getter return false and
 * the two other auto-sync calls do nothing.
 */
#include "Runtime/2D/Physics/Module/Physics2DQueryService.h"

#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Queries/CameraRayIntersection2D.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"

namespace
{
Physics2DQueryService s_Physics2DQueryService;
}

bool Physics2DQueryService::HasPhysics2D() const
{
    const Physics2DManager* manager = GetPhysics2DManager();
    return manager != nullptr && manager->GetWorld() != nullptr;
}

bool Physics2DQueryService::GetRayIntersection2D(const float origin[3], const float direction[3], uint32_t layerMask,
    PhysicsRayHit* hit, float length)
{
    // The result goes into a local first, so a miss leaves the caller's struct untouched and hit
    // may be null.
    PhysicsRayHit found{};
    if (!Physics2DQueries::GetCameraRayIntersection(origin, direction, layerMask, length, found))
        return false;
    if (hit != nullptr)
        *hit = found;
    return true;
}

void Physics2DQueryService::AutoSyncTransforms2D()
{
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->SyncTransformsIfAuto();
}

bool Physics2DQueryService::GetAutoSyncTransforms2D() const
{
    Physics2DManager* manager = GetPhysics2DManager();
    return manager != nullptr && manager->GetAutoSyncTransforms();
}

void Physics2DQueryService::SetAutoSyncTransforms2D(bool on)
{
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->SetAutoSyncTransforms(on);
}

void PublishPhysics2DQueryService()
{
    if (!GetPhysicsQueryInterface().IsModulePresent())
        SetPhysicsQueryInterface(&s_Physics2DQueryService);
}

void WithdrawPhysics2DQueryService()
{
    // Compares addresses, so an object that another module has put in the slot stays there.
    if (&GetPhysicsQueryInterface() == &s_Physics2DQueryService)
        SetPhysicsQueryInterface(nullptr);
}

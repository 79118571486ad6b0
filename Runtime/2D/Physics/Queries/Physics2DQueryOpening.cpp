/*
 * Gives queries the physics world, or null when there is no manager or the world is empty; opening
 * a query also syncs Transforms, but only for a world with something in it.
 */
#include "Runtime/2D/Physics/Queries/Physics2DQueryOpening.h"

#include "Runtime/2D/Physics/Manager/Physics2DManager.h"

solver2d::b2PhysicsWorld* GetPhysics2DQueryWorld()
{
    Physics2DManager* manager = GetPhysics2DManager();
    if (manager == nullptr || manager->IsWorldEmpty())
        return nullptr;
    return manager->GetWorld();
}

solver2d::b2PhysicsWorld* OpenPhysics2DQuery()
{
    solver2d::b2PhysicsWorld* world = GetPhysics2DQueryWorld();
    if (world != nullptr)
        GetPhysics2DManager()->SyncTransformsIfAuto();
    return world;
}

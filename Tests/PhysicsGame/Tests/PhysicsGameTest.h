#pragma once
// Test fixture: the physics module as the mesh-collider tests start it (its message table and its
// service object, through which the floor's mesh cooks) with the vehicles module published, so the
// physics game's native scene can be built whole.
#include "Runtime/Physics/Colliders/Tests/MeshColliderTestMeshes.h"
#include "Runtime/Physics/Vehicles/VehiclesModule.h"

class PhysicsGameTest : public MeshColliderTestBase
{
protected:
    void SetUp() override
    {
        CreateVehiclesModuleInterface();
        MeshColliderTestBase::SetUp();
    }
    void TearDown() override
    {
        MeshColliderTestBase::TearDown();
        DestroyVehiclesModuleInterface();
    }
};

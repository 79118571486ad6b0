#pragma once
// Test helper: physic materials of one friction (static and dynamic alike) and a bounciness, both
// combined by multiplying, as Bullet's own product rule combines them; destroyed with the helper,
// after the fixture's teardown.
#include <vector>

#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Physics/Colliders/PhysicMaterial.h"

class TestPhysicMaterials
{
public:
    TestPhysicMaterials() = default;
    TestPhysicMaterials(const TestPhysicMaterials&) = delete;
    TestPhysicMaterials& operator=(const TestPhysicMaterials&) = delete;
    ~TestPhysicMaterials()
    {
        for (PhysicMaterial* material : m_Materials)
            DestroyObjectInstance(material);
    }

    PhysicMaterial* Make(float friction, float bounciness)
    {
        PhysicMaterial* material = static_cast<PhysicMaterial*>(CreateObjectOfType(PhysicMaterial::GetClassTypeRecord()));
        material->Reset();
        material->SetDynamicFriction(friction);
        material->SetStaticFriction(friction);
        material->SetBounciness(bounciness);
        material->SetFrictionCombine(1);
        material->SetBounceCombine(1);
        material->ApplyLoadedState(0);
        m_Materials.push_back(material);
        return material;
    }

private:
    std::vector<PhysicMaterial*> m_Materials;
};

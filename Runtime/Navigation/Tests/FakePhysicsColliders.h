#pragma once
// A stand-in physics module for the navigation build's source collection until the physics module
// answers it: the test places colliders (any components) with their shape descriptions and world
// boxes. Overlap queries hand over the colliders on the layer mask whose boxes overlap the query
// box (rotation ignored: the collection only asks with the identity); hierarchy collection walks
// the GameObject's subtree and takes the components it knows, disabled ones swapped out as the
// real module does. It records the last overlap query and how each collection was asked for.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/GameObject/GameObject.h"

class FakePhysicsColliders : public PhysicsModuleInterface
{
public:
    struct Collider
    {
        Component* component = nullptr;
        PhysicsColliderShape shape;
        AABB worldBounds;
        /// False: DescribeColliderShape answers false (a mesh collider without a mesh, a wheel).
        bool describable = true;
        bool enabled = true;
    };

    FakePhysicsColliders() { SetPhysicsModuleInterface(this); }
    ~FakePhysicsColliders() override { SetPhysicsModuleInterface(nullptr); }
    FakePhysicsColliders(const FakePhysicsColliders&) = delete;
    FakePhysicsColliders& operator=(const FakePhysicsColliders&) = delete;

    bool IsModulePresent() const override { return true; }

    Collider& Add(Component& component, int32_t kind, const AABB& worldBounds)
    {
        Collider collider;
        collider.component = &component;
        collider.shape.collider = &component;
        collider.shape.kind = kind;
        collider.worldBounds = worldBounds;
        colliders.push_back(collider);
        return colliders.back();
    }

    void OverlapBox(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf&, int32_t layerMask,
        int32_t queryTriggerInteraction, PhysicsColliderVisitor& visitor) override
    {
        ++overlapQueries;
        lastQuery = AABB(centre, halfExtents);
        lastLayerMask = layerMask;
        lastTriggerInteraction = queryTriggerInteraction;
        for (const Collider& collider : colliders)
        {
            const GameObject* gameObject = collider.component->GetGameObjectPtr();
            if (gameObject == nullptr || ((uint32_t(layerMask) >> (gameObject->GetLayer() & 31u)) & 1u) == 0)
                continue;
            if (IntersectAABBAABB(collider.worldBounds, lastQuery))
                visitor.VisitCollider(*collider.component);
        }
    }

    bool DescribeColliderShape(Component* component, PhysicsColliderShape& outShape) override
    {
        const Collider* collider = Find(component);
        if (collider == nullptr || !collider->describable)
            return false;
        outShape = collider->shape;
        return true;
    }

    void GetColliders(GameObject& gameObject, bool includeInactive, bool includeDisabled,
        dynamic_array<Component*>& outColliders) override
    {
        ++hierarchyQueries;
        dynamic_array<Component*> components(kMemTempAlloc);
        gameObject.GetComponentsOfType(includeInactive, *Component::GetClassTypeRecord(), components);
        const size_t first = outColliders.size();
        for (Component* component : components)
            if (Find(component) != nullptr)
                outColliders.push_back(component);
        if (includeDisabled)
            return;
        for (size_t i = first; i < outColliders.size();)
        {
            if (Find(outColliders[i])->enabled)
            {
                ++i;
                continue;
            }
            outColliders[i] = outColliders.back();
            outColliders.pop_back();
        }
    }

    std::vector<Collider> colliders;
    int32_t overlapQueries = 0;
    int32_t hierarchyQueries = 0;
    AABB lastQuery;
    int32_t lastLayerMask = 0;
    int32_t lastTriggerInteraction = -1;

private:
    const Collider* Find(const Component* component) const
    {
        for (const Collider& collider : colliders)
            if (collider.component == component)
                return &collider;
        return nullptr;
    }
};

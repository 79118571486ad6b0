#include "Runtime/Objects/GameObject/GameObjectTransformLinks.h"

#include "Runtime/Objects/GameObject/GameObject.h"

// Placeholder bodies until the Transform class is in the tree: no Transform, no tree.
Transform* GetParentTransform(const Transform& transform)
{
    (void)transform;
    return nullptr;
}

int32_t GetChildTransformCount(const Transform& transform)
{
    (void)transform;
    return 0;
}

Transform& GetChildTransform(const Transform& transform, int32_t index)
{
    (void)index;
    return const_cast<Transform&>(transform);
}

GameObject* GetTransformGameObject(const Transform& transform)
{
    (void)transform;
    return nullptr;
}

Transform* GameObject::GetTransform() const
{
    return nullptr;
}

void GameObject::ReplaceTransformComponent(Transform& newTransform)
{
    (void)newTransform;
}

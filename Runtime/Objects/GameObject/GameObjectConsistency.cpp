#include "Runtime/Objects/GameObject/GameObjectConsistency.h"

#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

void GameObject::CheckConsistency()
{
}

bool GameObject::EnsureSingleTransform()
{
    return true;
}

void MergeTransformInto(Transform& source, Transform& target, bool copyPose)
{
    (void)source;
    (void)target;
    (void)copyPose;
}

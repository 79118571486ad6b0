/*
 * Reads a Transform's place in the tree for the GameObject, and swaps a GameObject's Transform for
 * another without disturbing the tree around it. GetTransform searches the component list; the
 * scene handle and the renderer link go through it and cope with finding none. The swap takes
 * entry 0 of the list instead, and hands over links, slot and pose before the old Transform is
 * destroyed.
 */
#include "Runtime/Objects/GameObject/GameObjectTransformLinks.h"

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform/RectTransform.h"
#include "Runtime/Objects/Transform/SceneRootServices.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"

Transform* GetParentTransform(const Transform& transform)
{
    return transform.GetParent();
}

int32_t GetChildTransformCount(const Transform& transform)
{
    return int32_t(transform.GetChildren().size());
}

Transform& GetChildTransform(const Transform& transform, int32_t index)
{
    return *transform.GetChildren()[size_t(index)];
}

GameObject* GetTransformGameObject(const Transform& transform)
{
    return transform.GetGameObjectPtr();
}

namespace
{
constinit SeamSlot<SceneHandleHook> s_SceneHandleHook;
}

void SetSceneHandleHook(SceneHandleHook hook)
{
    s_SceneHandleHook.Set(hook);
}

// Gives -1 when the Transform, its scene or the hook is missing. The hook is read once, so the
// pointer tested is the pointer called.
int64_t GameObject::GetSceneHandle() const
{
    const Transform* transform = GetTransform();
    const SceneRecord* scene = transform != nullptr ? transform->GetScene() : nullptr;
    SceneHandleHook hook = s_SceneHandleHook.Get();
    return scene != nullptr && hook != nullptr ? hook(*scene) : -1;
}

Transform* GameObject::GetTransform() const
{
    return static_cast<Transform*>(FindComponentOfType(*this, *Transform::GetClassTypeRecord()));
}

void GameObject::ForgetFirstRendererLink()
{
    if (Transform* transform = GetTransform())
        transform->SetFirstRendererLink(nullptr);
}

void GameObject::ReplaceTransformComponent(Transform& newTransform)
{
    // Entry 0 must exist and hold the Transform; the cast does not check it.
    Transform& oldTransform = static_cast<Transform&>(*m_Component[0].component);
    // The slot taken further down is dereferenced without a null test, so the hierarchy has to
    // exist by then.
    EnsureTransformHierarchy(oldTransform);

    // The new transform takes the old one's place under its parent, or in its scene's roots.
    if (Transform* parent = oldTransform.GetParent())
    {
        // The loop variable refers to the array's own element, so the exchange is made in place
        // and sibling order holds: A, old, C becomes A, new, C.
        for (Transform*& child : parent->GetChildrenInternal())
        {
            if (child == &oldTransform)
                child = &newTransform;
        }
        newTransform.SetParentInternal(parent);
        oldTransform.SetParentInternal(nullptr);
    }
    else if (oldTransform.GetSceneRootNode().IsLinked())
    {
        SceneRecord* scene = oldTransform.GetRootScene();
        RemoveRootFromScene(oldTransform, false);
        AddRootToScene(scene, newTransform);
    }

    // The children follow.
    oldTransform.GetChildrenInternal().swap(newTransform.GetChildrenInternal());
    // After the swap the children still name the old Transform as their parent until this loop has
    // run.
    for (Transform* child : newTransform.GetChildren())
        child->SetParentInternal(&newTransform);

    // So does the slot of the block, with its pose.
    const TransformHandle slot = oldTransform.GetTransformAccess();
    // Block and Transform name each other: for index 3, entry 3 holds the new Transform and the
    // new Transform's slot says 3.
    slot.hierarchy->transformObjects[slot.index] = &newTransform;
    newTransform.SetHierarchySlotInternal(slot.hierarchy, int32_t(slot.index));
    newTransform.CopyPoseToLocalCopies();
    // A RectTransform keeps the old local position as its anchored position until it updates.
    if (newTransform.IsDerivedFrom(*RectTransform::GetClassTypeRecord()))
    {
        // Taken from the copy refreshed just above: a local position of (2, 5, 7) gives an
        // anchored position of (2, 5).
        const Vector3f& position = newTransform.GetLocalPositionCopy();
        static_cast<RectTransform&>(newTransform).SetAnchoredPositionDirect(Vector2f(position.x, position.y));
    }

    // The renderers stay where they were in the list, so the first of them is still first.
    newTransform.SetFirstRendererLink(oldTransform.GetFirstRendererLink());
    oldTransform.SetFirstRendererLink(nullptr);
    m_Component[0] = ComponentPair::FromComponent(&newTransform);
    // The GameObject and the slot now belong to the new Transform, so the old one lets go of both
    // before it is destroyed.
    oldTransform.SetGameObjectInternal(nullptr);
    oldTransform.SetHierarchySlotInternal(nullptr, -1);

    AttachComponent(newTransform);
    DestroyObjectInstance(&oldTransform);
}

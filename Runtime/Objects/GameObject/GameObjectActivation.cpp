// The GameObject's activity: the cached active-in-hierarchy state, the activation walk and the
// transaction around it, and the operations that start one.
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/GameObject/ApplyLoadedStateQueue.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/GameObjectErrors.h"
#include "Runtime/Objects/GameObject/GameObjectTransformLinks.h"

namespace
{
/// The GameObject of `transform`'s parent, or null for a root or a parent without one.
GameObject* ParentGameObjectOf(const GameObject& gameObject)
{
    const Transform* transform = gameObject.GetTransform();
    if (transform == nullptr)
        return nullptr;
    const Transform* parent = GetParentTransform(*transform);
    return parent != nullptr ? GetTransformGameObject(*parent) : nullptr;
}
}

bool GameObject::IsActiveInHierarchy() const
{
    if (m_ActiveCache <= 1)
        return m_ActiveCache != 0;
    return ComputeActiveInHierarchy();
}

// Stores the answer while working it out and never reads its own cache first. A known parent cache
// is taken as it stands, so a parent must be refreshed before its children.
bool GameObject::ComputeActiveInHierarchy() const
{
    // A persistent GameObject still belongs to its file: never active, nor are its descendants.
    const bool own = m_IsActive && !IsPersistent();
    m_ActiveCache = own ? 1 : 0;
    const GameObject* parent = ParentGameObjectOf(*this);
    if (parent == nullptr || !own)
        return own;
    // An unknown parent computes and stores its own answer first, so the climb goes no further
    // than the nearest known ancestor. With the grandparent at 0 and the parent unknown, the
    // parent stores 0 and so does this GameObject, although its own flag is set.
    const bool answer = parent->m_ActiveCache <= 1 ? parent->m_ActiveCache != 0 : parent->ComputeActiveInHierarchy();
    m_ActiveCache = answer ? 1 : 0;
    return answer;
}

// Reads only the m_IsActive flags up the parents: no cache is read or written, and persistence
// plays no part, unlike in ComputeActiveInHierarchy.
bool GameObject::IsActiveInHierarchyUncached() const
{
    const GameObject* current = this;
    for (;;)
    {
        if (!current->m_IsActive)
            return false;
        const GameObject* parent = ParentGameObjectOf(*current);
        if (parent == nullptr)
            return true;
        current = parent;
    }
}

void GameObject::ApplyActivationRecursively(int32_t deactivationMode, ApplyLoadedStateQueue& queue)
{
    // A component told to deactivate below may call back into this GameObject while its bits are
    // still set. Such a call ends here, without walking the children again.
    if ((m_ActivationState & kActivationRunningMask) != 0)
    {
        ReportGameObjectError("GameObject is already being activated or deactivated.", GetInstanceID());
        return;
    }

    // A state never computed counts as changed, whatever it turns out to be.
    bool changed = true;
    bool active;
    if (m_ActiveCache == kActiveCacheUnknown)
    {
        active = ComputeActiveInHierarchy();
    }
    else
    {
        const uint8_t previous = m_ActiveCache;
        m_ActiveCache = kActiveCacheUnknown;
        // Renewed before the children are walked, since each child reads its parent's cache. A
        // child whose own flag is off, below a parent turning off, gets 0 against a previous 0:
        // unchanged, so its components are not told again.
        active = ComputeActiveInHierarchy();
        changed = (active ? 1 : 0) != previous;
    }

    // The bookkeeping bits change; the mark of destruction stays for good.
    const uint32_t kept = m_ActivationState & kBeingDestroyed;
    m_ActivationState = kept | (active ? kWalkingTowardsActive : kWalkingTowardsInactive);

    // Children first, at every depth.
    if (const Transform* transform = GetTransform())
    {
        const int32_t childCount = GetChildTransformCount(*transform);
        for (int32_t index = 0; index < childCount; ++index)
        {
            if (GameObject* child = GetTransformGameObject(GetChildTransform(*transform, index)))
                child->ApplyActivationRecursively(deactivationMode, queue);
        }
    }

    if (changed)
    {
        m_ActivationState = kept | (active ? kActivatingComponents : kDeactivatingComponents);
        // Deactivation reaches the components during the walk. Activation only queues them, so
        // they are applied once the whole subtree has its new states.
        if (!active)
        {
            // Told at once; the count is read again as a component may change the list.
            for (size_t index = 0; index < m_Component.size(); ++index)
            {
                if (Component* component = m_Component[index].component)
                    component->Deactivate(deactivationMode);
            }
            m_ActiveListNode.Unlink();
        }
        else
        {
            for (const ComponentPair& pair : m_Component)
            {
                if (pair.component == nullptr)
                    continue;
                pair.component->SetGameObjectInternal(this);
                queue.Add(*pair.component);
            }
            RefreshActiveListMembership();
        }
    }
    // The running bits go before UpdateActivation applies the queue, so a component applied from
    // there can start another walk on this GameObject.
    m_ActivationState = kept;
}

void GameObject::UpdateActivation(int32_t deactivationMode)
{
    ApplyLoadedStateQueue queue(kMemTempAlloc);
    ApplyActivationRecursively(deactivationMode, queue);
    queue.ApplyAllWithMode(8);
}

void GameObject::SetActive(bool value)
{
    if (!value)
    {
        Deactivate(0);
        return;
    }
    if (IsActiveInHierarchy())
        return;
    if (IsBeingDestroyed())
    {
        ReportGameObjectError("GameObjects can not be made active when they are being destroyed.", GetInstanceID());
        return;
    }
    // Set before the walk, which reads it. Below an inactive parent only the flag changes: the
    // cache goes from 0 to 0 and no component of this GameObject is queued.
    m_IsActive = true;
    UpdateActivation(0);
}

void GameObject::Deactivate(int32_t deactivationMode)
{
    // Asked while the flag still stands, which also fills an unknown cache: the walk then finds 0
    // against a previous 1 and tells the components. If already inactive, the descendants are too,
    // so clearing the flag needs no walk.
    if (IsActiveInHierarchy())
    {
        m_IsActive = false;
        UpdateActivation(deactivationMode);
        return;
    }
    m_IsActive = false;
}

void GameObject::SetActiveFlagRecursively(bool value)
{
    if (const Transform* transform = GetTransform())
    {
        const int32_t childCount = GetChildTransformCount(*transform);
        for (int32_t index = 0; index < childCount; ++index)
        {
            if (GameObject* child = GetTransformGameObject(GetChildTransform(*transform, index)))
                child->SetActiveFlagRecursively(value);
        }
    }
    m_IsActive = value;
}

void GameObject::SetActiveRecursively(bool value)
{
    SetActiveFlagRecursively(value);
    UpdateActivation(0);
}

void GameObject::UpdateActivationIfKnown()
{
    if (m_ActiveCache != kActiveCacheUnknown)
        UpdateActivation(0);
}

void GameObject::SetBeingDestroyed()
{
    // Marked before the components are told, so a callback that calls SetActive(true) on an
    // inactive GameObject is refused.
    m_ActivationState |= kBeingDestroyed;
    for (size_t index = 0; index < m_Component.size(); ++index)
    {
        if (Component* component = m_Component[index].component)
            component->OnGameObjectDestroying();
    }
}

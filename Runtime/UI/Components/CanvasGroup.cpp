/*
 * Keeps a group's alpha and flags and tells the subtree when they change, without pushing any
 * value down to it. The setters, enabling, disabling, loading and re-parenting all lead to
 * BroadcastChange, which sends one message below an active GameObject. Receivers then pull the
 * combined alpha through ComputeCanvasGroupAlpha, which climbs from their Transform and multiplies
 * the groups it meets. SetAlpha and CheckConsistency both clamp, so the product is built from
 * factors between 0 and 1.
 */
#include "Runtime/UI/Components/CanvasGroup.h"

#include <cmath>

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(CanvasGroup, 225, &CanvasGroup::InitializeClass, nullptr, nullptr)

namespace
{
float ClampAlpha(float alpha)
{
    // NaN from a file or a script becomes 0: a group never makes its subtree's alpha NaN.
    if (!(alpha > 0.0f))
        return 0.0f;
    return alpha > 1.0f ? 1.0f : alpha;
}

// A move changes which groups lie above the subtree, so the alphas inherited below are stale
// although no field here changed. Going through AnnounceChange keeps a disabled group silent.
void HandleHierarchyChange(Object* receiver, int32_t messageIndex, MessageData* data)
{
    (void)messageIndex;
    (void)data;
    static_cast<CanvasGroup*>(receiver)->AnnounceChange();
}
} // namespace

CanvasGroup::CanvasGroup(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}

CanvasGroup::~CanvasGroup() = default;

void CanvasGroup::InitializeClass()
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.RegisterHandler(*GetClassTypeRecord(), g_OnTransformParentChangedMessage, &HandleHierarchyChange, nullptr);
    table.RegisterHandler(*GetClassTypeRecord(), g_OnTransformChildrenChangedMessage, &HandleHierarchyChange, nullptr);
}

template<class TransferFunction>
void CanvasGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Alpha, "m_Alpha");
    transfer.Transfer(m_Interactable, "m_Interactable");
    transfer.Transfer(m_BlocksRaycasts, "m_BlocksRaycasts");
    transfer.Transfer(m_IgnoreParentGroups, "m_IgnoreParentGroups");
    transfer.Align();
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(CanvasGroup)

void CanvasGroup::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    // Only a mode with both bits is silent: 5 and 7 skip the message, 1 and 4 send it. The enabled
    // flag is not asked, so a group loaded as disabled also makes the subtree read its alpha
    // again.
    if ((mode & 5) != 5)
        BroadcastChange();
}

void CanvasGroup::CheckConsistency()
{
    Super::CheckConsistency();
    m_Alpha = ClampAlpha(m_Alpha);
}

void CanvasGroup::AddToManager()
{
    BroadcastChange();
}

void CanvasGroup::RemoveFromManager()
{
    // AnnounceChange would not do here: with the enabled flag already off it sends nothing, and
    // the subtree would keep the alpha of a group that no longer counts.
    BroadcastChange();
}

void CanvasGroup::SetAlpha(float alpha)
{
    if (alpha == m_Alpha)
        return;
    // Setting 2 on a stored 1 passes the test above, is stored as 1 and is still announced. NaN
    // equals nothing, so it passes too and is stored as 0.
    m_Alpha = ClampAlpha(alpha);
    AnnounceChange();
}

void CanvasGroup::SetInteractable(bool value)
{
    if (value == m_Interactable)
        return;
    m_Interactable = value;
    AnnounceChange();
}

void CanvasGroup::SetBlocksRaycasts(bool value)
{
    if (value == m_BlocksRaycasts)
        return;
    m_BlocksRaycasts = value;
    AnnounceChange();
}

void CanvasGroup::SetIgnoreParentGroups(bool value)
{
    if (value == m_IgnoreParentGroups)
        return;
    m_IgnoreParentGroups = value;
    AnnounceChange();
}

void CanvasGroup::AnnounceChange()
{
    if (GetEnabled())
        BroadcastChange();
}

void CanvasGroup::BroadcastChange()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    Transform* transform = gameObject->GetTransform();
    if (transform == nullptr)
        return;
    MessageData data;
    transform->BroadcastMessageToChildren(g_OnCanvasGroupChangedMessage, data);
}

float ComputeCanvasGroupAlpha(const Transform* transform, const Transform* canvasTransform, float factor)
{
    float alpha = 1.0f;
    // A disabled group is skipped whole, its ignore flag included. With factor 1, an alpha of 0.5
    // here and 0.4 on the parent give 0.2; if the lower group ignores its parents, the result is
    // 0.5 and the factor is left out.
    for (const Transform* at = transform; at != nullptr && at != canvasTransform; at = at->GetParent())
    {
        const GameObject* gameObject = at->GetGameObjectPtr();
        const Component* component = gameObject != nullptr ? FindComponentOfType(*gameObject, *CanvasGroup::GetClassTypeRecord()) : nullptr;
        if (component == nullptr)
            continue;
        const CanvasGroup& group = static_cast<const CanvasGroup&>(*component);
        if (!group.GetEnabled())
            continue;
        alpha *= group.GetAlpha();
        if (group.GetIgnoreParentGroups())
            return alpha;
    }
    return alpha * factor;
}

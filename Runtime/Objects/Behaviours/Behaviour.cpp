/*
 * Keeps a behaviour's place in the update lists in step with its enabled flag and the activity of
 * its GameObject. Loading, enabling, activation and deactivation each work out whether it should
 * be in and pass that to ApplyMembership, which acts on a change alone.
 */
#include "Runtime/Objects/Behaviours/Behaviour.h"

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(Behaviour, 8, &Behaviour::InitializeClass, nullptr,
    &Behaviour::CleanupClass)

namespace
{
constexpr uint32_t kEnabledMetaFlags = 0x101;
}

Behaviour::Behaviour(MemLabelIdentifier label, ObjectCreationMode mode)
    : Component(label, mode)
    // Every behaviour is made switched on, as a stored one without the flag reads: a component a
    // script adds takes part at once. Without a GameObject yet, nothing joins.
    , m_Enabled(true)
    , m_AddedToManager(false)
{
}

Behaviour::~Behaviour() = default;

void Behaviour::InitializeClass()
{
    CreateBehaviourManagers();
}

void Behaviour::CleanupClass()
{
    DestroyBehaviourManagers();
}

void Behaviour::ApplyMembership(bool shouldBeAdded)
{
    if (shouldBeAdded == m_AddedToManager)
        return;
    // The flag changes before the call, so joining and leaving always alternate.
    m_AddedToManager = shouldBeAdded;
    if (shouldBeAdded)
        AddToManager();
    else
        RemoveFromManager();
}

void Behaviour::ApplyLoadedState(int32_t mode)
{
    // The link to the GameObject is looked up after the base has run, so a change made there still
    // counts.
    Component::ApplyLoadedState(mode);
    const GameObject* gameObject = GetGameObjectPtr();
    ApplyMembership(gameObject != nullptr && gameObject->IsActiveInHierarchy() && m_Enabled);
}

void Behaviour::SetEnabled(bool value)
{
    if (m_Enabled == value)
        return;
    m_Enabled = value;
    const GameObject* gameObject = GetGameObjectPtr();
    ApplyMembership(gameObject != nullptr && gameObject->IsActiveInHierarchy() && m_Enabled);
}

void Behaviour::Deactivate(int32_t deactivationMode)
{
    (void)deactivationMode;
    // m_Enabled is left alone, so a later UpdateEnabledState(true) joins again if the flag is set.
    ApplyMembership(false);
}

void Behaviour::UpdateEnabledState(bool active)
{
    ApplyMembership(active && m_Enabled);
}

template<class TransferFunction>
void Behaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Starting from the current flag means that a type-checked read that finds no such field
    // leaves it unchanged.
    uint8_t enabled = m_Enabled ? 1 : 0;
    transfer.Transfer(enabled, "m_Enabled", kEnabledMetaFlags);
    // After a 12-byte GameObject reference the flag lies at offset 12, and padding brings the end
    // to 16.
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
        m_Enabled = enabled != 0;
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Behaviour)

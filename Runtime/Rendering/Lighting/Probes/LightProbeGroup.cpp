/*
 * Keeps the enabled light probe groups in a circular, doubly linked list whose links sit inside
 * the groups, so listing one allocates nothing. A null next link marks a group as unlisted, and
 * adding, removing and destroying all check it first.
 */
#include "Runtime/Rendering/Lighting/Probes/LightProbeGroup.h"

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(LightProbeGroup, 220)

namespace
{
// Empty: both links point at the head itself.
constinit LightProbeGroupLink s_LightProbeGroups {&s_LightProbeGroups, &s_LightProbeGroups, nullptr};

// The link must be in the list, as both neighbours are dereferenced. Clearing it is what makes
// IsListed false.
void UnlinkLightProbeGroup(LightProbeGroupLink& link)
{
    link.previous->next = link.next;
    link.next->previous = link.previous;
    link.next = nullptr;
    link.previous = nullptr;
}
} // namespace

LightProbeGroup::LightProbeGroup(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    m_Link.owner = this;
}

LightProbeGroup::~LightProbeGroup()
{
    // A group destroyed without deactivation must not leave a dangling link behind.
    if (IsListed())
        UnlinkLightProbeGroup(m_Link);
}

template<class TransferFunction>
void LightProbeGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(LightProbeGroup)

void LightProbeGroup::AddToManager()
{
    if (IsListed())
        UnlinkLightProbeGroup(m_Link);
    m_Link.previous = &s_LightProbeGroups;
    m_Link.next = s_LightProbeGroups.next;
    // The old first link is reached through the head, so this must precede the head's own update.
    s_LightProbeGroups.next->previous = &m_Link;
    s_LightProbeGroups.next = &m_Link;
}

void LightProbeGroup::RemoveFromManager()
{
    if (IsListed())
        UnlinkLightProbeGroup(m_Link);
}

const LightProbeGroupLink& GetLightProbeGroups()
{
    return s_LightProbeGroups;
}

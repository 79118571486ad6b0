/*
 * Turns overlapping broad-phase proxy pairs into contacts and keeps each contact threaded through
 * three lists at once: the manager's own and one for each of its two bodies. Pairs arrive through
 * OnProxyPair. UpdateContacts then walks the manager's list, drops what the filters or parted
 * bounds rule out and refreshes the contacts that have a moving body. Removal goes through
 * RemoveContact, which undoes the linking done in OnProxyPair, so those two methods must change
 * together.
 */
#include "Runtime/2D/Solver/Dynamics/PairManager.h"

#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/ContactEvents.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Dynamics/PairContact.h"

namespace solver2d
{
bool b2PairFilter::AllowPair(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    return FiltersAllowPair(fixtureA, fixtureB);
}

// Built on the first call and shared by every caller until the program exits, so nobody may delete
// it.
b2PairFilter* GetDefaultPairFilter()
{
    static b2PairFilter filter;
    return &filter;
}

b2ContactEvents* GetDefaultContactEvents()
{
    static b2ContactEvents events;
    return &events;
}

// The defaults are never null, but both pointers are public and are tested before use: a null
// m_Filter leaves the decision to the bodies alone, and with a null m_Events RemoveContact reports
// nothing.
b2PairManager::b2PairManager(SmallBlockPool* pool)
    : m_Filter(GetDefaultPairFilter()), m_Events(GetDefaultContactEvents()), m_Pool(pool)
{
}

void b2PairManager::OnProxyPair(void* userDataA, void* userDataB)
{
    auto* entryA = static_cast<b2FixtureChildEntry*>(userDataA);
    auto* entryB = static_cast<b2FixtureChildEntry*>(userDataB);
    b2Fixture* fixtureA = entryA->fixture;
    b2Fixture* fixtureB = entryB->fixture;
    int32_t childA = entryA->childIndex;
    int32_t childB = entryB->childIndex;
    b2Body* bodyA = fixtureA->m_Body;
    b2Body* bodyB = fixtureB->m_Body;
    if (bodyA == bodyB)
        return;

    // A pair that already has a contact is dropped. Every contact sits in both bodies' lists, so
    // searching bodyB's is enough.
    for (b2ContactLink* link = bodyB->m_ContactList; link != nullptr; link = link->next)
    {
        if (link->other != bodyA)
            continue;
        const b2PairContact* contact = link->contact;
        // A stored contact may hold the fixtures in the opposite order, so both orders are
        // compared, child indices included. A contact kept as (B child 2, A child 0) matches a
        // report of (A child 0, B child 2) through the second half.
        if ((contact->m_FixtureA == fixtureA && contact->m_FixtureB == fixtureB && contact->m_ChildA == childA
                && contact->m_ChildB == childB)
            || (contact->m_FixtureA == fixtureB && contact->m_FixtureB == fixtureA && contact->m_ChildA == childB
                && contact->m_ChildB == childA))
            return;
    }

    if (!bodyB->MayCollideWith(bodyA))
        return;
    if (m_Filter != nullptr && !m_Filter->AllowPair(fixtureA, fixtureB))
        return;

    b2PairContact* contact = b2PairContact::Make(fixtureA, childA, fixtureB, childB, m_Pool);
    if (contact == nullptr)
        return;

    // The register may have exchanged the fixtures.
    fixtureA = contact->m_FixtureA;
    fixtureB = contact->m_FixtureB;
    bodyA = fixtureA->m_Body;
    bodyB = fixtureB->m_Body;

    contact->m_Prev = nullptr;
    contact->m_Next = m_ContactList;
    if (m_ContactList != nullptr)
        m_ContactList->m_Prev = contact;
    m_ContactList = contact;

    // The link in bodyA's list names bodyB as the other body, and m_LinkB does the reverse. Links
    // are members of the contact, so both must leave their lists before it is discarded.
    contact->m_LinkA = {bodyB, contact, nullptr, bodyA->m_ContactList};
    if (bodyA->m_ContactList != nullptr)
        bodyA->m_ContactList->prev = &contact->m_LinkA;
    bodyA->m_ContactList = &contact->m_LinkA;

    contact->m_LinkB = {bodyA, contact, nullptr, bodyB->m_ContactList};
    if (bodyB->m_ContactList != nullptr)
        bodyB->m_ContactList->prev = &contact->m_LinkB;
    bodyB->m_ContactList = &contact->m_LinkB;

    // A sensor on a moving body does not wake what it starts to overlap; a static sensor does.
    bool sensorA = fixtureA->m_IsSensor;
    bool sensorB = fixtureB->m_IsSensor;
    if ((!sensorA && !sensorB) || (sensorA && bodyA->IsStatic()) || (sensorB && bodyB->IsStatic()))
    {
        bodyA->Wake();
        bodyB->Wake();
    }
    ++m_ContactCount;
}

void b2PairManager::UpdateContacts()
{
    b2PairContact* contact = m_ContactList;
    while (contact != nullptr)
    {
        // Read first, because RemoveContact discards the contact and its m_Next with it.
        b2PairContact* next = contact->m_Next;
        b2Fixture* fixtureA = contact->m_FixtureA;
        b2Fixture* fixtureB = contact->m_FixtureB;
        b2Body* bodyA = fixtureA->m_Body;
        b2Body* bodyB = fixtureB->m_Body;

        // Checked ahead of the rest test, so a flagged pair can be dropped even when neither body
        // moves. Clearing the flag after a pass keeps the filters from being asked again every
        // step.
        if ((contact->m_Flags & b2PairContact::kNeedsFiltering) != 0)
        {
            if (!bodyB->MayCollideWith(bodyA) || (m_Filter != nullptr && !m_Filter->AllowPair(fixtureA, fixtureB)))
            {
                RemoveContact(contact);
                contact = next;
                continue;
            }
            contact->m_Flags &= ~static_cast<uint32_t>(b2PairContact::kNeedsFiltering);
        }

        if (!bodyA->IsMoving() && !bodyB->IsMoving())
        {
            contact = next;
            continue;
        }

        int32_t proxyA = fixtureA->m_Children[contact->m_ChildA].proxyId;
        int32_t proxyB = fixtureB->m_Children[contact->m_ChildB].proxyId;
        // The enlarged bounds decide how long a contact lives, so a contact can exist without its
        // shapes touching.
        if (!m_BroadPhase.FatBoundsOverlap(proxyA, proxyB))
        {
            RemoveContact(contact);
            contact = next;
            continue;
        }

        contact->Refresh(m_Events);
        contact = next;
    }
}

void b2PairManager::RemoveContact(b2PairContact* contact)
{
    // Raised while the contact is still linked, so the receiver sees it whole.
    if (m_Events != nullptr && contact->IsTouching())
        m_Events->OnTouchEnd(contact);

    if (contact->m_Prev != nullptr)
        contact->m_Prev->m_Next = contact->m_Next;
    if (contact->m_Next != nullptr)
        contact->m_Next->m_Prev = contact->m_Prev;
    if (contact == m_ContactList)
        m_ContactList = contact->m_Next;

    b2Body* bodyA = contact->m_FixtureA->m_Body;
    b2Body* bodyB = contact->m_FixtureB->m_Body;
    b2ContactLink& linkA = contact->m_LinkA;
    if (linkA.prev != nullptr)
        linkA.prev->next = linkA.next;
    if (linkA.next != nullptr)
        linkA.next->prev = linkA.prev;
    // A first link has no predecessor to patch; without moving the head, the body would keep a
    // pointer into the discarded contact.
    if (&linkA == bodyA->m_ContactList)
        bodyA->m_ContactList = linkA.next;
    b2ContactLink& linkB = contact->m_LinkB;
    if (linkB.prev != nullptr)
        linkB.prev->next = linkB.next;
    if (linkB.next != nullptr)
        linkB.next->prev = linkB.prev;
    if (&linkB == bodyB->m_ContactList)
        bodyB->m_ContactList = linkB.next;

    b2PairContact::Discard(contact, m_Pool);
    --m_ContactCount;
}

void b2PairManager::RemoveAllContacts()
{
    m_BroadPhase.ClearMoves();
    // RemoveContact moves the head on each time, which ends the loop, and touching contacts still
    // raise their touch-end.
    while (m_ContactList != nullptr)
        RemoveContact(m_ContactList);
}
} // namespace solver2d

/*
 * Keeps behaviours in circular lists grouped by a signed key and calls one member function on each
 * in key order. A node enters a key's added list through AddBehaviour, moves to the active list in
 * IntegrateNewBehaviours, and is called from there by UpdateWith, which the three Update overrides
 * share. The three managers sit in pointers that are null until CreateBehaviourManagers runs and
 * null again after DestroyBehaviourManagers.
 */
#include "Runtime/Objects/Behaviours/BehaviourManager.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/GameObject/CircularListLinks.h"

namespace
{
/// The frame update, fixed-step update and late update lists: one behaviour operation each.
template <void (Behaviour::*Operation)()>
class BehaviourOperationManager final : public BehaviourManager
{
public:
    void Update() override { UpdateWith(Operation); }
};

using UpdateManager = BehaviourOperationManager<&Behaviour::Update>;
using FixedUpdateManager = BehaviourOperationManager<&Behaviour::FixedUpdate>;
using LateUpdateManager = BehaviourOperationManager<&Behaviour::LateUpdate>;

BehaviourManager* s_UpdateManager = nullptr;
BehaviourManager* s_FixedUpdateManager = nullptr;
BehaviourManager* s_LateUpdateManager = nullptr;

template <class Manager>
void CreateBehaviourManager(BehaviourManager*& slot)
{
    // A repeated call keeps the existing manager together with the nodes already in its lists.
    if (slot == nullptr)
        slot = new (AllocateMemory(sizeof(Manager), alignof(Manager), kMemBaseObject)) Manager();
}

void DestroyBehaviourManager(BehaviourManager*& slot)
{
    if (slot == nullptr)
        return;
    // Built by placement new, so the destructor is called by hand, and before the block that holds
    // the map is freed.
    slot->~BehaviourManager();
    FreeMemory(slot, kMemBaseObject);
    slot = nullptr;
}
}

void BehaviourListNode::Unlink()
{
    CircularListLinks::Unlink(*this);
}

BehaviourManager::BehaviourManager() = default;

BehaviourManager::~BehaviourManager()
{
    for (auto& [key, lists] : m_Lists)
    {
        (void)key;
        // The behaviours keep their nodes; they are only cut loose from the heads freed here.
        CircularListLinks::CutLoose(lists->active);
        CircularListLinks::CutLoose(lists->added);
        lists->~KeyLists();
        FreeMemory(lists, kMemBaseObject);
    }
    m_Lists.clear();
}

void BehaviourManager::AddBehaviour(BehaviourListNode& node, int32_t key)
{
    // Leaving first keeps a node in at most one list: adding a node that waits under key 3 to key
    // 7 moves it.
    node.Unlink();
    auto found = m_Lists.find(key);
    if (found == m_Lists.end())
    {
        KeyLists* lists = new (AllocateMemory(sizeof(KeyLists), alignof(KeyLists), kMemBaseObject)) KeyLists();
        // The heads are constructed with null links; the walks here expect an empty list's head to
        // point at itself.
        CircularListLinks::MakeEmpty(lists->active);
        CircularListLinks::MakeEmpty(lists->added);
        found = m_Lists.emplace(key, lists).first;
    }
    CircularListLinks::Append(found->second->added, node);
}

void BehaviourManager::RemoveBehaviour(BehaviourListNode& node)
{
    node.Unlink();
}

void BehaviourManager::IntegrateNewBehaviours()
{
    for (auto& [key, lists] : m_Lists)
    {
        (void)key;
        CircularListLinks::Splice(lists->active, lists->added);
    }
}

size_t BehaviourManager::CountBehaviours() const
{
    size_t count = 0;
    for (const auto& [key, lists] : m_Lists)
    {
        (void)key;
        // Counted by walking because a node can unlink itself, as its destructor does, without
        // telling the manager.
        for (const BehaviourListNode* head : {&lists->active, &lists->added})
        {
            for (const BehaviourListNode* node = head->next; node != head; node = node->next)
                ++count;
        }
    }
    return count;
}

void BehaviourManager::UpdateWith(void (Behaviour::*operation)())
{
    IntegrateNewBehaviours();
    // Keys are never removed while the manager exists, so the map's iterators stay valid even
    // when a behaviour that runs here makes a new key.
    for (auto& [key, lists] : m_Lists)
    {
        (void)key;
        // Holds the behaviours still to run for this key. With A, B, C active, A returns to the
        // active list and runs; if A removes C, C leaves `pending` and the loop ends after B.
        BehaviourListNode pending(nullptr);
        CircularListLinks::MakeEmpty(pending);
        CircularListLinks::Splice(pending, lists->active);
        while (!CircularListLinks::IsEmpty(pending))
        {
            // Not touched after the call below, which may destroy the behaviour and this node with
            // it.
            BehaviourListNode& node = *pending.next;
            node.Unlink();
            CircularListLinks::Append(lists->active, node);
            (node.owner->*operation)();
        }
        // Null links turn the Unlink in this local head's destructor into a no-op.
        pending.prev = nullptr;
        pending.next = nullptr;
    }
}

BehaviourManager* GetUpdateBehaviourManager()
{
    return s_UpdateManager;
}

BehaviourManager* GetFixedUpdateBehaviourManager()
{
    return s_FixedUpdateManager;
}

BehaviourManager* GetLateUpdateBehaviourManager()
{
    return s_LateUpdateManager;
}

void CreateBehaviourManagers()
{
    CreateBehaviourManager<UpdateManager>(s_UpdateManager);
    CreateBehaviourManager<FixedUpdateManager>(s_FixedUpdateManager);
    CreateBehaviourManager<LateUpdateManager>(s_LateUpdateManager);
}

void DestroyBehaviourManagers()
{
    DestroyBehaviourManager(s_UpdateManager);
    DestroyBehaviourManager(s_FixedUpdateManager);
    DestroyBehaviourManager(s_LateUpdateManager);
}

#include "Runtime/Objects/Behaviours/BehaviourManager.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"

namespace
{
void MakeEmptyBehaviourList(BehaviourListNode& head)
{
    head.prev = &head;
    head.next = &head;
}

bool IsBehaviourListEmpty(const BehaviourListNode& head)
{
    return head.next == &head;
}

void AppendBehaviourNode(BehaviourListNode& head, BehaviourListNode& node)
{
    BehaviourListNode* last = head.prev;
    node.prev = last;
    node.next = &head;
    last->next = &node;
    head.prev = &node;
}

/// Moves every node of `from`, in order, to the end of `to`; `from` is left empty.
void SpliceBehaviourList(BehaviourListNode& to, BehaviourListNode& from)
{
    if (IsBehaviourListEmpty(from))
        return;
    BehaviourListNode* first = from.next;
    BehaviourListNode* last = from.prev;
    BehaviourListNode* toLast = to.prev;
    toLast->next = first;
    first->prev = toLast;
    last->next = &to;
    to.prev = last;
    MakeEmptyBehaviourList(from);
}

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
    if (slot == nullptr)
        slot = new (AllocateMemory(sizeof(Manager), alignof(Manager), kMemBaseObject)) Manager();
}

void DestroyBehaviourManager(BehaviourManager*& slot)
{
    if (slot == nullptr)
        return;
    slot->~BehaviourManager();
    FreeMemory(slot, kMemBaseObject);
    slot = nullptr;
}
}

void BehaviourListNode::Unlink()
{
    if (next == nullptr)
        return;
    prev->next = next;
    next->prev = prev;
    prev = nullptr;
    next = nullptr;
}

BehaviourManager::BehaviourManager() = default;

BehaviourManager::~BehaviourManager()
{
    for (auto& [key, lists] : m_Lists)
    {
        (void)key;
        // The behaviours keep their nodes; they are only cut loose from the heads freed here.
        for (BehaviourListNode* head : {&lists->active, &lists->added})
        {
            BehaviourListNode* node = head->next;
            while (node != head)
            {
                BehaviourListNode* following = node->next;
                node->prev = nullptr;
                node->next = nullptr;
                node = following;
            }
            head->prev = nullptr;
            head->next = nullptr;
        }
        lists->~KeyLists();
        FreeMemory(lists, kMemBaseObject);
    }
    m_Lists.clear();
}

void BehaviourManager::AddBehaviour(BehaviourListNode& node, int32_t key)
{
    node.Unlink();
    auto found = m_Lists.find(key);
    if (found == m_Lists.end())
    {
        KeyLists* lists = new (AllocateMemory(sizeof(KeyLists), alignof(KeyLists), kMemBaseObject)) KeyLists();
        MakeEmptyBehaviourList(lists->active);
        MakeEmptyBehaviourList(lists->added);
        found = m_Lists.emplace(key, lists).first;
    }
    AppendBehaviourNode(found->second->added, node);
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
        SpliceBehaviourList(lists->active, lists->added);
    }
}

size_t BehaviourManager::CountBehaviours() const
{
    size_t count = 0;
    for (const auto& [key, lists] : m_Lists)
    {
        (void)key;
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
        BehaviourListNode pending(nullptr);
        MakeEmptyBehaviourList(pending);
        SpliceBehaviourList(pending, lists->active);
        while (!IsBehaviourListEmpty(pending))
        {
            BehaviourListNode& node = *pending.next;
            node.Unlink();
            AppendBehaviourNode(lists->active, node);
            (node.owner->*operation)();
        }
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

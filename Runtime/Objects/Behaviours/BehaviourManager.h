#pragma once
// An update list of enabled behaviours on active GameObjects, ordered by a signed execution-order
// key (-1 for the native behaviours, a script's execution order for scripts). Each key has two
// circular lists: the active list, which an update runs, and the newly-added list, which joins the
// active list at the start of the next update. A behaviour embeds one BehaviourListNode per list
// it can join; the manager never owns the nodes.
//
// An update tolerates any change made from inside it: a node goes back to its active list before
// its behaviour runs, so a behaviour that leaves during the pass (disabled, deactivated or
// destroyed) is skipped if not yet reached, and one that joins waits for the next pass, even when
// its key is still to come. Within a key, behaviours run in the order they joined.
//
// Three managers: frame update, fixed-step update and late update, made by the Behaviour class's
// initialisation and destroyed by its clean-up. Main thread only, nothing locked.
#include <cstdint>
#include <map>

#include "Runtime/Memory/STLAllocator.h"

class Behaviour;

/// A list link owned by a behaviour: both links null while in no list.
struct BehaviourListNode
{
    explicit BehaviourListNode(Behaviour* ownerBehaviour) : owner(ownerBehaviour) {}
    BehaviourListNode(const BehaviourListNode&) = delete;
    BehaviourListNode& operator=(const BehaviourListNode&) = delete;
    /// Leaves whatever list holds it.
    ~BehaviourListNode() { Unlink(); }

    BehaviourListNode* prev = nullptr;
    BehaviourListNode* next = nullptr;
    Behaviour* owner;

    bool IsInList() const { return next != nullptr; }
    /// Unlinks from whatever list holds it and clears both links; an unlinked node is left alone.
    void Unlink();
};

class BehaviourManager
{
public:
    BehaviourManager();
    /// Frees every key's list heads and the map; the behaviours are not touched.
    virtual ~BehaviourManager();
    BehaviourManager(const BehaviourManager&) = delete;
    BehaviourManager& operator=(const BehaviourManager&) = delete;

    /// Integrates the newly added behaviours, then runs every key's active list in increasing key
    /// order, calling this manager's behaviour operation.
    virtual void Update() = 0;

    /// Takes the node out of any list and appends it to the newly-added list of `key` (the key's
    /// lists are made on first use).
    void AddBehaviour(BehaviourListNode& node, int32_t key);
    /// Unlinks the node from whatever list holds it.
    void RemoveBehaviour(BehaviourListNode& node);
    /// For every key, appends its newly-added list, in order, to the end of its active list.
    void IntegrateNewBehaviours();

    /// Behaviours in the active and newly-added lists of every key (a walk; for tests and checks).
    size_t CountBehaviours() const;

protected:
    /// The update algorithm, calling `operation` on each behaviour.
    void UpdateWith(void (Behaviour::*operation)());

private:
    /// The two circular lists of one key; each head is a node with no owner.
    struct KeyLists
    {
        KeyLists() : active(nullptr), added(nullptr) {}
        BehaviourListNode active;
        BehaviourListNode added;
    };
    using KeyMap = std::map<int32_t, KeyLists*, std::less<int32_t>,
        stl_allocator<std::pair<const int32_t, KeyLists*>, kMemBaseObject>>;

    KeyMap m_Lists;
};

/// The frame-update list (Behaviour::Update), or null outside the class's lifetime.
BehaviourManager* GetUpdateBehaviourManager();
/// The fixed-step list (Behaviour::FixedUpdate).
BehaviourManager* GetFixedUpdateBehaviourManager();
/// The late-update list (Behaviour::LateUpdate).
BehaviourManager* GetLateUpdateBehaviourManager();

/// Makes the three managers (frame, fixed-step, late) unless they exist.
void CreateBehaviourManagers();
/// Destroys them in the same order.
void DestroyBehaviourManagers();

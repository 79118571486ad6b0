#pragma once
// The two lists of GameObjects that are active in the hierarchy: first the tagged ones (tag not
// 0), then the untagged ones. Each is circular around its head; a GameObject is appended when it
// becomes active, so walking from the head by the next links visits GameObjects in the order in
// which they became active:
//
//     ActiveGameObjectLists* lists = GetActiveGameObjectList();
//     for (GameObjectListLinks* link = lists->tagged.next; link != &lists->tagged; link = link->next)
//         Visit(*static_cast<GameObjectListNode*>(link)->owner);
//
// Tag searches walk the tagged list only. One block under "BaseObject", made by the GameObject
// class's initialisation and freed by its clean-up. Main thread only, unguarded.
#include <cstdint>

class GameObject;

/// The previous and next links of a list head or node; both null while a node is unlinked.
struct GameObjectListLinks
{
    GameObjectListLinks* prev = nullptr;
    GameObjectListLinks* next = nullptr;
};

/// A GameObject's node: its links, then the GameObject itself (set at construction).
struct GameObjectListNode : GameObjectListLinks
{
    explicit GameObjectListNode(GameObject* ownerObject) : owner(ownerObject) {}

    GameObject* owner;

    bool IsLinked() const { return next != nullptr; }
    /// Appends the node at the end of the list around `head` (the node must be unlinked).
    void AppendTo(GameObjectListLinks& head);
    /// Unlinks the node when it is linked; clears both links.
    void Unlink();
};

struct ActiveGameObjectLists
{
    /// Active GameObjects whose tag is not 0.
    GameObjectListLinks tagged;
    /// Active untagged GameObjects.
    GameObjectListLinks untagged;

    /// The list that matches `tag`.
    GameObjectListLinks& ForTag(uint32_t tag) { return tag != 0 ? tagged : untagged; }
};

/// Makes the block with both lists empty (alignment 16, "BaseObject"); does nothing when it
/// exists. The GameObject class's initialisation.
void CreateActiveGameObjectLists();
/// Clears both heads, frees the block and clears the global. The GameObject class's clean-up.
void DestroyActiveGameObjectLists();
/// The block, or null before CreateActiveGameObjectLists.
ActiveGameObjectLists* GetActiveGameObjectList();

#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"

#include <new>

#include "Runtime/Memory/Allocation.h"

namespace
{
ActiveGameObjectLists* s_ActiveGameObjectLists = nullptr;

void MakeEmptyHead(GameObjectListLinks& head)
{
    head.prev = &head;
    head.next = &head;
}
}

void GameObjectListNode::AppendTo(GameObjectListLinks& head)
{
    GameObjectListLinks* last = head.prev;
    prev = last;
    next = &head;
    last->next = this;
    head.prev = this;
}

void GameObjectListNode::Unlink()
{
    if (next == nullptr)
        return;
    prev->next = next;
    next->prev = prev;
    prev = nullptr;
    next = nullptr;
}

void CreateActiveGameObjectLists()
{
    if (s_ActiveGameObjectLists != nullptr)
        return;
    void* block = AllocateMemory(sizeof(ActiveGameObjectLists), 16, kMemBaseObject);
    s_ActiveGameObjectLists = new (block) ActiveGameObjectLists();
    MakeEmptyHead(s_ActiveGameObjectLists->tagged);
    MakeEmptyHead(s_ActiveGameObjectLists->untagged);
}

void DestroyActiveGameObjectLists()
{
    if (s_ActiveGameObjectLists == nullptr)
        return;
    // GameObjects still listed are cut loose, so that none later unlinks itself into freed heads.
    for (GameObjectListLinks* head : {&s_ActiveGameObjectLists->tagged, &s_ActiveGameObjectLists->untagged})
    {
        GameObjectListLinks* link = head->next;
        while (link != head)
        {
            GameObjectListLinks* following = link->next;
            link->prev = nullptr;
            link->next = nullptr;
            link = following;
        }
        head->prev = nullptr;
        head->next = nullptr;
    }
    s_ActiveGameObjectLists->~ActiveGameObjectLists();
    FreeMemory(s_ActiveGameObjectLists, kMemBaseObject);
    s_ActiveGameObjectLists = nullptr;
}

ActiveGameObjectLists* GetActiveGameObjectList()
{
    return s_ActiveGameObjectLists;
}

#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/CircularListLinks.h"

namespace
{
ActiveGameObjectLists* s_ActiveGameObjectLists = nullptr;
}

void GameObjectListNode::AppendTo(GameObjectListLinks& head)
{
    CircularListLinks::Append<GameObjectListLinks>(head, *this);
}

void GameObjectListNode::Unlink()
{
    CircularListLinks::Unlink<GameObjectListLinks>(*this);
}

void CreateActiveGameObjectLists()
{
    if (s_ActiveGameObjectLists != nullptr)
        return;
    void* block = AllocateMemory(sizeof(ActiveGameObjectLists), 16, kMemBaseObject);
    s_ActiveGameObjectLists = new (block) ActiveGameObjectLists();
    CircularListLinks::MakeEmpty(s_ActiveGameObjectLists->tagged);
    CircularListLinks::MakeEmpty(s_ActiveGameObjectLists->untagged);
}

void DestroyActiveGameObjectLists()
{
    if (s_ActiveGameObjectLists == nullptr)
        return;
    // GameObjects still listed are cut loose, so that none later unlinks itself into freed heads.
    CircularListLinks::CutLoose(s_ActiveGameObjectLists->tagged);
    CircularListLinks::CutLoose(s_ActiveGameObjectLists->untagged);
    s_ActiveGameObjectLists->~ActiveGameObjectLists();
    FreeMemory(s_ActiveGameObjectLists, kMemBaseObject);
    s_ActiveGameObjectLists = nullptr;
}

ActiveGameObjectLists* GetActiveGameObjectList()
{
    return s_ActiveGameObjectLists;
}

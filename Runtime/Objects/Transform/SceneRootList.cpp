/*
 * Splices nodes in and out around the sentinel, so the empty list and both ends need no branch of
 * their own.
 */
#include "Runtime/Objects/Transform/SceneRootList.h"

void SceneRootList::PushBack(TransformListNode& node)
{
    TransformListNode* last = m_Sentinel.previous;
    node.previous = last;
    node.next = &m_Sentinel;
    last->next = &node;
    m_Sentinel.previous = &node;
}

void SceneRootList::Unlink(TransformListNode& node)
{
    node.previous->next = node.next;
    node.next->previous = node.previous;
    node.previous = nullptr;
    node.next = nullptr;
}

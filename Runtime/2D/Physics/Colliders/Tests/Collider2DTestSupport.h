#pragma once
// The collider classes' message handlers, for a 2D physics test scope's table.
#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Physics/Colliders/PolygonCollider2D.h"

class MessageHandlerTable;

inline void RegisterCollider2DTestHandlers(MessageHandlerTable&)
{
    Collider2D::InitializeClass();
    BoxCollider2D::InitializeClass();
    PolygonCollider2D::InitializeClass();
}


#pragma once
// The managed "Collision" that "OnCollisionEnter", "OnCollisionStay" and "OnCollisionExit" hand a
// script, made from the native record of the pair as the receiving side sees it: made without
// running a constructor and filled field by field in the managed class's order, with a managed
// array of its contact points. Main thread, with the managed runtime started.
#include "Runtime/Mono/ScriptingTypes.h"

struct CollisionRecord;

/// The receiver is the record's first side when its flip flag is 0: the collision names the other
/// side's body and collider, the relative velocity turned round and each point's normal as
/// recorded, this collider first. With flip 1 the receiver is the second side: the first side's
/// body and collider, the velocity as recorded and every normal turned round. Null when the
/// physics module's managed classes are not loaded.
ScriptingObjectPtr NewManagedCollision(const CollisionRecord& record);

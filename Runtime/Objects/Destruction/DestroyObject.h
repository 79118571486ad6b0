#pragma once
// Destroying an object at once. A component may not leave while others on its GameObject depend on
// it, the Transform never leaves alone, nothing is destroyed while its GameObject is being
// activated or deactivated or from callbacks that forbid it, and asset bundles are unloaded, never
// destroyed. A GameObject goes with everything below it in one pass: the subtree is deactivated,
// flagged as being destroyed, taken out of its parent and deleted deepest first in batches
// (DestroyObjectBatch.h), each GameObject's components in list order just before the GameObject.
//
// Every refusal is logged as an error and leaves the object alive and unchanged. Script code runs
// during destruction (deactivation, the destroying notice, messages), so the object is looked up
// again by instance ID after each such call, and the being-destroyed bit guards against re-entry.
// Main thread only.
#include "Runtime/Memory/Containers/StringFwd.h"

class Component;
class GameObject;
class Object;

/// Destroys the object now or logs why it cannot; null does nothing. `ignoreDependencies` skips
/// the dependants check of a component (CanRemoveComponent); the Transform is refused regardless.
void DestroyObject(Object* object, bool ignoreDependencies = false);
/// The GameObject road of DestroyObject, after its own checks: refused when any GameObject of the
/// subtree is being activated or deactivated, or already being destroyed (by a call further up the
/// stack); otherwise the whole subtree is deleted deepest first.
void DestroyGameObject(GameObject& gameObject);
/// Whether the component may leave its GameObject: not without a GameObject or outside its list,
/// never the Transform itself, and not while another component requires exactly its class (or a
/// script requires a class that only it matches), unless a second component of exactly its native
/// class stays. A refusal writes its reason into `error` (when given); an allowed removal empties it.
bool CanRemoveComponent(const Component& component, core::string* error);
/// False, with an error naming the object, when its hide flags forbid destroying it (value 64);
/// true otherwise and for null. The script calls test this before DestroyObject.
bool CheckDestroyAllowed(const Object* object);

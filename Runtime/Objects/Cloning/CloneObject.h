#pragma once
// Object.Instantiate: working copies of engine objects. A GameObject, or any component on one, is
// copied with its whole GameObject subtree (every descendant GameObject with all its components);
// any other object (an asset, a component without GameObject) is copied alone. Every copy gets a
// new instance ID; references inside the copies that name a copied source are redirected to its
// copy, all others stay. The copies are then made live (hide flags cleared, ApplyLoadedState with
// mode 4, which awakens and activates them), and the copy of the object asked for is returned
// with "(Clone)" appended to its name (a component's name is its GameObject's).
//
// Transforms are not serialized: their slots are copied inside the hierarchy blocks, straight into
// the parent's block when there is a parent. Every other copy is filled from its source's binary
// form (without the hierarchy links) and then has its references remapped.
//
// When a copy cannot be created (its class has no factory, or memory runs out), the copies made
// so far are destroyed, an error is reported and nothing is returned.
//
// Awakening, placing and the parent's message run script code, which may destroy the parent or the
// copy: a parent is told only while it lives, and a copy that did not survive answers null.
//
// Main thread. The collection and creation of the copies holds the object registry lock.
#include <cstdint>

#include "Runtime/Objects/Cloning/CloneRemapTable.h"

class GameObject;
class Object;
class Transform;
struct Quaternionf;
struct Vector3f;

// The script API ("QueltEngine.Object::...").

/// "Internal_CloneSingle": clones without a parent, names and awakes the copy.
Object* CloneObject(Object& source);
/// "Internal_CloneSingleWithParent": clones under `parent`; with worldPositionStays the copy takes
/// the source's world pose, otherwise it keeps the local one relative to the parent. Awakes, then
/// sends "OnTransformChildrenChanged" to the parent's GameObject.
Object* CloneObjectWithParent(Object& source, Transform& parent, bool worldPositionStays);
/// "INTERNAL_CALL_Internal_InstantiateSingle": clones without a parent, awakes, then sets the
/// copy's world position and rotation (when it has a Transform).
Object* InstantiateObjectAt(Object& source, const Vector3f& position, const Quaternionf& rotation);
/// "INTERNAL_CALL_Internal_InstantiateSingleWithParent": as InstantiateObjectAt under `parent`
/// (world values), then "OnTransformChildrenChanged" to the parent's GameObject. A parent whose
/// GameObject is being destroyed is refused with an error and the copy made without a parent.
Object* InstantiateObjectAtWithParent(Object& source, Transform& parent, const Vector3f& position,
    const Quaternionf& rotation);

// The split form of the legacy networking's instantiation.

/// Clones (under `parent` when given) and names the copy without awakening; `table` is the
/// caller's and keeps the pairs for AwakeClonesAndPlace.
Object* CloneObjectForNetwork(Object& source, Transform* parent, CloneRemapTable& table);
/// AwakeClones, then the placement of InstantiateObjectAt; answers the (possibly replaced) copy.
Object* AwakeClonesAndPlace(Object& copy, CloneRemapTable& table, const Vector3f& position,
    const Quaternionf& rotation);

// The steps.

/// Collects and creates the copies (under the registry lock), sorts the table, copies every
/// source that is neither a GameObject nor a Transform through its binary form and remaps the
/// copies' references. Answers the copy of `source`, or null (after destroying what it made)
/// when a copy could not be created. The copies are not yet awake.
Object* CloneObjectImpl(Object& source, Transform* parent, CloneRemapTable& table);
/// Copies the subtree's slots (into `parent`'s block after growing it at most once, else into a
/// new block of exactly its size), creates a GameObject shell for every copied slot, relinks the
/// copies and, with a parent, links the copy in as its last child. The caller holds the registry
/// lock. Null when a shell could not be created; nothing is then left behind but the parent's
/// grown capacity.
Transform* CloneTransformHierarchy(Transform& root, Transform* parent, CloneRemapTable& table);
/// A new GameObject with the source's layer, tag, active flag and name, holding a new, empty
/// component of each source component's exact class in the same order; every pair joins the
/// table. The caller holds the registry lock. Null when an object could not be created; nothing
/// is then left behind.
GameObject* CloneGameObjectShell(const GameObject& source, CloneRemapTable& table);
/// Clears every copy's hide flags and applies loaded state (mode 4) to all copies in the order of
/// the load queue's buckets. A copy that is a Transform is replaced by the Transform its
/// GameObject has afterwards.
void AwakeClones(Object*& copy, const CloneRemapTable& table);
/// Gives the copy's Transform the source Transform's world pose under the copy's parent (and a
/// RectTransform its size and position); nothing unless both have a Transform.
void CopyWorldPoseToClone(Object& source, Object& copy);

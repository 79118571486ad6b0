#pragma once
// What the GameObject reads of its Transform's place in the tree: the parent, the children in
// sibling order and each Transform's GameObject. Kept in one file so that the GameObject's own
// files need only the forward declaration of Transform. Main thread.
#include <cstdint>

class GameObject;
class Transform;

/// The parent Transform, null for a root.
Transform* GetParentTransform(const Transform& transform);
/// The number of children.
int32_t GetChildTransformCount(const Transform& transform);
/// Child `index` in sibling order (no range check).
Transform& GetChildTransform(const Transform& transform, int32_t index);
/// The Transform's GameObject, or null.
GameObject* GetTransformGameObject(const Transform& transform);

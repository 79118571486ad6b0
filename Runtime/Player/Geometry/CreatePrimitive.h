#pragma once
// Ready-made GameObjects of the six built-in shapes: a mesh filter with the shape's built-in mesh,
// a collider fitted to it and a mesh renderer with the built-in default material. The mesh,
// collider and material steps go through PrimitiveServices. Main thread.
#include <cstdint>

class GameObject;

/// The shapes, as scripts number them.
enum PrimitiveType : int32_t
{
    kPrimitiveSphere = 0,
    kPrimitiveCapsule = 1,
    kPrimitiveCylinder = 2,
    kPrimitiveCube = 3,
    kPrimitivePlane = 4,
    kPrimitiveQuad = 5,
};

/// A new GameObject of the shape, or null (and nothing made) for a type outside 0..5, negative
/// ones included.
GameObject* CreatePrimitive(int32_t type);

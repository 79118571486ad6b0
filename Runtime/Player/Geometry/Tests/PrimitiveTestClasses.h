#pragma once
// Stand-ins for the catalogue's mesh filter, mesh renderer and 3D colliders, which later
// subsystems build: bare components that count their resets, so that a test sees a collider fitted
// to its mesh.
#include <cstdint>

#include "Runtime/Objects/BaseLevels/Component.h"

/// A component of one catalogue class that counts its resets.
class PrimitiveTestComponent : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(PrimitiveTestComponent, Component)
public:
    PrimitiveTestComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    void Reset() override
    {
        Super::Reset();
        ++m_ResetCount;
    }
    int32_t m_ResetCount = 0;
};

#define QUELT_PRIMITIVE_TEST_COMPONENT(Name) \
    class Name : public PrimitiveTestComponent \
    { \
        QUELT_DECLARE_OBJECT_CLASS(Name, PrimitiveTestComponent) \
    public: \
        Name(MemLabelIdentifier label, ObjectCreationMode mode) : PrimitiveTestComponent(label, mode) {} \
    };

/// "MeshFilter" (33).
QUELT_PRIMITIVE_TEST_COMPONENT(PrimitiveTestMeshFilter)
/// "MeshRenderer" (23).
QUELT_PRIMITIVE_TEST_COMPONENT(PrimitiveTestMeshRenderer)
/// "SphereCollider" (135).
QUELT_PRIMITIVE_TEST_COMPONENT(PrimitiveTestSphereCollider)
/// "CapsuleCollider" (136).
QUELT_PRIMITIVE_TEST_COMPONENT(PrimitiveTestCapsuleCollider)
/// "BoxCollider" (65).
QUELT_PRIMITIVE_TEST_COMPONENT(PrimitiveTestBoxCollider)
/// "MeshCollider" (64).
QUELT_PRIMITIVE_TEST_COMPONENT(PrimitiveTestMeshCollider)

#undef QUELT_PRIMITIVE_TEST_COMPONENT

/// The persistent class ID of the shared base, away from the catalogue's and other test classes'.
constexpr int32_t kPrimitiveTestComponentID = 990961;

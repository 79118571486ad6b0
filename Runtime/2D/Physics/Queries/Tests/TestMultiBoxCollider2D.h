#pragma once
// A collider of several separate boxes on one body (as a decomposed polygon makes), for the
// queries' one-record-per-collider rules in tests and the query fuzz target.
#include <vector>

#include "Runtime/2D/Physics/Colliders/Collider2D.h"

class TestMultiBoxCollider2D : public Collider2D
{
    QUELT_DECLARE_OBJECT_CLASS(TestMultiBoxCollider2D, Collider2D)

public:
    /// A box of half extents `half` centred at `centre` in the collider's space.
    struct Box
    {
        Vector2f centre;
        Vector2f half;
    };

    TestMultiBoxCollider2D(MemLabelIdentifier label, ObjectCreationMode mode);

    /// Replaces the boxes and rebuilds.
    void SetBoxes(const std::vector<Box>& boxes);
    int32_t GetCompositeCapability() const override { return 0; }
    bool CreateShapes(Collider2DShapeList& shapes, const Matrix4x4f& colliderToBody) override;

private:
    std::vector<Box> m_Boxes;
};

// The deferred reflections' choices that need no device: how a probe's volume is drawn from where
// its bounding sphere lies between the planes, and the least blend distance.
#include <gtest/gtest.h>

#include "Runtime/Rendering/RenderLoops/Deferred/DeferredReflections.h"

TEST(DeferredReflectionsTest, AProbesVolumeIsDrawnByThePlanesItsSphereReaches)
{
    const struct
    {
        const char* name;
        float depth;
        float radius;
        DeferredReflectionShape shape;
    } rows[] = {
        {"reaching both planes: a screen quad", 50.0f, 60.0f, kDeferredReflectionQuad},
        {"reaching the near plane only: its back faces", 2.0f, 5.0f, kDeferredReflectionBackFaces},
        {"touching the near plane counts", 2.5f, 2.0f, kDeferredReflectionBackFaces},
        {"reaching the far plane only: its front faces", 95.0f, 10.0f, kDeferredReflectionFrontFaces},
        {"touching the far plane counts", 97.5f, 2.0f, kDeferredReflectionFrontFaces},
        {"reaching neither: the stencil volume", 40.0f, 5.0f, kDeferredReflectionStencilVolume},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ChooseDeferredReflectionShape(0.5f, 99.5f, row.depth, row.radius), row.shape);
    }
}

TEST(DeferredReflectionsTest, ABlendDistanceOfZeroIsPassedAsAThousandth)
{
    EXPECT_EQ(DeferredReflectionBlendDistance(0.0f), 0.001f);
    EXPECT_EQ(DeferredReflectionBlendDistance(-2.0f), 0.001f);
    EXPECT_EQ(DeferredReflectionBlendDistance(1.5f), 1.5f);
}

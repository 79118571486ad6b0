// Lightmap rectangles: a node with a lightmap sends its own two scale-offset vectors (after the
// pending items drew); one without, or statically batched, the whole-map defaults, sent only when
// they are not current, so such nodes keep batching. The matrix form carries the baked rectangle.
#include <cstring>

#include "Runtime/Rendering/Lighting/PerObject/LightmapScaleOffsetSetter.h"
#include "Runtime/Rendering/Lighting/PerObject/PerObjectLightingBuiltins.h"
#include "Runtime/Rendering/Lighting/PerObject/Tests/PerObjectBindingTestFixture.h"

namespace
{
using LightmapScaleOffsetSetterTest = PerObjectBindingTest;

// Both rectangles are filled in even for nodes that must not use them. If such a node sent its own
// rectangle instead of the defaults, the expected vectors would not match.
RenderNode MakeLightmapTestNode(uint16_t baked, uint16_t realtime, uint16_t staticBatchSubMeshes)
{
    RenderNode node;
    node.m_RendererData.m_LightmapIndex[0] = baked;
    node.m_RendererData.m_LightmapIndex[1] = realtime;
    node.m_RendererData.m_StaticBatchSubMeshCount = staticBatchSubMeshes;
    node.m_RendererData.m_LightmapST[0] = Vector4f(0.5f, 0.25f, 0.125f, 0.75f);
    node.m_RendererData.m_LightmapST[1] = Vector4f(0.2f, 0.4f, 0.6f, 0.8f);
    return node;
}

TEST_F(LightmapScaleOffsetSetterTest, OwnRectanglesAreSentPerNodeAndTheDefaultsOnlyWhenNotCurrent)
{
    // A value that is neither the default nor a test rectangle shows that Init overwrites what an
    // earlier loop left behind.
    Builtins().GetWritableVectorParam(kBuiltinVecLightmapST) = Vector4f(9, 9, 9, 9);
    LightmapScaleOffsetSetter setter;
    setter.Init(Batcher());
    ExpectPerObjectVector(Builtins().GetVectorParam(kBuiltinVecLightmapST), Vector4f(1, 1, 0, 0));
    ExpectPerObjectVector(Builtins().GetVectorParam(kBuiltinVecDynamicLightmapST), Vector4f(1, 1, 0, 0));
    // Init puts the defaults straight into the builtins, so they count as current without being
    // queued.
    EXPECT_FALSE(Batcher().HasPendingProperties());

    struct Row
    {
        const char* name;
        RenderNode node;
        bool sent;
        Vector4f baked, realtime;
    };
    const Vector4f whole(1, 1, 0, 0);
    // The rows run in order on one setter. Indices 0xFFFF and 0xFFFE both mean no lightmap, and a
    // real-time lightmap alone is enough for a node to send its own pair. The third row sends
    // although its rectangles equal the second's, since only the defaults are checked for being
    // current. The fourth has to restore the defaults, after which the fifth can skip them.
    const Row rows[] = {
        {"no lightmap: the defaults are current", MakeLightmapTestNode(0xFFFF, 0xFFFE, 0), false, whole, whole},
        {"a baked lightmap", MakeLightmapTestNode(3, 0xFFFF, 0), true, Vector4f(0.5f, 0.25f, 0.125f, 0.75f), Vector4f(0.2f, 0.4f, 0.6f, 0.8f)},
        {"the next lightmapped node sends again", MakeLightmapTestNode(0xFFFF, 0, 0), true, Vector4f(0.5f, 0.25f, 0.125f, 0.75f), Vector4f(0.2f, 0.4f, 0.6f, 0.8f)},
        {"statically batched: the defaults", MakeLightmapTestNode(3, 0xFFFF, 2), true, whole, whole},
        {"no lightmap after the defaults", MakeLightmapTestNode(0xFFFF, 0xFFFF, 0), false, whole, whole},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        DropPendingProperties();
        PerObjectBindingDraws().clear();
        // Two waiting items make the flush visible: a send leaves one draw and no items, a skip
        // leaves no draw and both items.
        AddPendingItems(2);
        setter.Apply(row.node);
        EXPECT_EQ(PerObjectBindingDraws().size(), row.sent ? 1u : 0u);
        EXPECT_EQ(Batcher().GetPendingItemCount(), row.sent ? 0u : 2u);
        EXPECT_EQ(Batcher().HasPendingProperties(), row.sent);
        // The current vectors are checked for skipped rows too, because skipping is right only
        // while the defaults really are in place.
        ExpectPerObjectVector(Builtins().GetVectorParam(kBuiltinVecLightmapST), row.baked);
        ExpectPerObjectVector(Builtins().GetVectorParam(kBuiltinVecDynamicLightmapST), row.realtime);
        // Skipped rows still hold their two items. Drawing them here lets the next row start from
        // an empty batch, so its counts are its own.
        Batcher().Flush();
    }
}

TEST_F(LightmapScaleOffsetSetterTest, TheMatrixFormCarriesTheBakedRectangleOrNone)
{
    struct Row
    {
        const char* name;
        RenderNode node;
        float scaleX, scaleY, offsetX, offsetY;
    };
    // The rows without a rectangle follow the lightmapped one, so a matrix left over from it would
    // be noticed. A static batch count of 1 is already enough to drop the node's own rectangle.
    const Row rows[] = {
        {"lightmapped", MakeLightmapTestNode(0, 0xFFFF, 0), 0.5f, 0.25f, 0.125f, 0.75f},
        {"no lightmap", MakeLightmapTestNode(0xFFFE, 0xFFFF, 0), 1, 1, 0, 0},
        {"statically batched", MakeLightmapTestNode(0, 0xFFFF, 1), 1, 1, 0, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ApplyLightmapMatrix(Batcher(), row.node);
        // The scale goes on the diagonal and the offset in entries (0, 3) and (1, 3). For the
        // lightmapped row that is 0.5 and 0.25, then 0.125 and 0.75, with the rest as in the
        // identity.
        Matrix4x4f expected = Matrix4x4f::identity;
        expected.Get(0, 0) = row.scaleX;
        expected.Get(1, 1) = row.scaleY;
        expected.Get(0, 3) = row.offsetX;
        expected.Get(1, 3) = row.offsetY;
        // Comparing the whole matrix by bytes also catches a stray write to an entry that should
        // have stayed as in the identity.
        EXPECT_EQ(std::memcmp(&Builtins().GetMatrixParam(kBuiltinMatLightmapMatrix), &expected, sizeof(Matrix4x4f)), 0);
    }
}
} // namespace

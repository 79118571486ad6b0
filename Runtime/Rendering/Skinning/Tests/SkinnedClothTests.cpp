// The cloth hand-off of skinned renderers: a replaced mesh is deformed at once and handed over as
// a fresh set-up; each frame's preparation and cloth-mode skinning hand the skinned input over and
// free the frame's records; simulated results are uploaded into the skinned buffer with the
// cloth's bounds; without a cloth module nothing is handed over.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Rendering/Skinning/Tests/RecordingSkinClothModule.h"
#include "Runtime/Rendering/Skinning/Tests/SkinnedSkinningTestFixture.h"

namespace
{
class SkinnedClothTest : public SkinnedSkinningTestFixture
{
protected:
    void SetUp() override { SetUpSkinning({"direct", -1, 0}); }

    // The object standing for the Cloth component.
    Object* MakeClothStandIn() { return MakeSkinnedTestNode("Cloth"); }
};

void ExpectSkinnedHandoffEqualsReference(const RecordingSkinClothModule::Handoff& handoff,
    const std::vector<SkinnedCylinderReferenceVertex>& reference)
{
    ASSERT_EQ(handoff.vertexCount, int32_t(reference.size()));
    ASSERT_EQ(handoff.stride, 40);
    EXPECT_EQ(handoff.normalOffset, 12);
    EXPECT_EQ(handoff.tangentOffset, 24);
    SkinnedSkinningTestFixture::ExpectSkinnedVerticesNear(handoff.vertices, reference, handoff.stride);
}
} // namespace

TEST_F(SkinnedClothTest, AReplacedMeshIsDeformedAtOnceAndHandedOverAsAFreshSetUp)
{
    RecordingSkinClothModule cloth;
    SkinnedCylinderRig rig = MakeSkinnedCylinderRig();
    Object* clothObject = MakeClothStandIn();
    rig.renderer->SetCloth(clothObject);
    BendSkinnedCylinder(rig, 25.0f);
    rig.renderer->SetQuality(4);
    ASSERT_TRUE(cloth.GetHandoffs().empty());

    Mesh* replacement = MakeSkinnedTestMesh();
    const SkinnedCylinderData data = MakeSkinnedCylinderMesh(*replacement);
    rig.renderer->SetMesh(replacement);
    ASSERT_EQ(cloth.GetHandoffs().size(), 1u);
    const RecordingSkinClothModule::Handoff& handoff = cloth.GetHandoffs()[0];
    EXPECT_EQ(handoff.cloth, clothObject);
    EXPECT_TRUE(handoff.setUp);
    Matrix4x4f matrices[2];
    MakeSkinnedCylinderBentMatrices(25.0f, matrices);
    ExpectSkinnedHandoffEqualsReference(handoff, SkinCylinderReference(data, matrices, 4, 0.0f));
}

TEST_F(SkinnedClothTest, EachFramesInputIsHandedOverAndTheSimulatedResultUploadedWithTheClothsBounds)
{
    RecordingSkinClothModule cloth;
    SkinnedCylinderRig rig = MakeSkinnedCylinderRig();
    rig.renderer->SetCloth(MakeClothStandIn());
    BendSkinnedCylinder(rig, 60.0f);
    rig.renderer->SetQuality(2);
    rig.renderer->SetBlendShapeWeight(0, 50.0f);

    ASSERT_TRUE(rig.renderer->PrepareClothSkin());
    SkinnedMeshRenderer* list[1] = {rig.renderer};
    // Mode 1 skins renderers without cloth only.
    SkinnedMeshRenderer::SkinRenderers(1, list, 1);
    EXPECT_TRUE(cloth.GetHandoffs().empty());
    SkinnedMeshRenderer::SkinRenderers(0, list, 1);
    EXPECT_EQ(cloth.GetCalls(), (std::vector<std::string>{"begin", "end", "vertices"}));
    ASSERT_EQ(cloth.GetHandoffs().size(), 1u);
    EXPECT_FALSE(cloth.GetHandoffs()[0].setUp);
    Matrix4x4f matrices[2];
    MakeSkinnedCylinderBentMatrices(60.0f, matrices);
    ExpectSkinnedHandoffEqualsReference(cloth.GetHandoffs()[0], SkinCylinderReference(rig.data, matrices, 2, 50.0f));

    // The frame's records are gone: the next cloth-mode skinning prepares afresh and still hands over.
    SkinnedMeshRenderer::SkinRenderers(0, list, 1);
    EXPECT_EQ(cloth.GetHandoffs().size(), 2u);

    const float bounds[6] = {1.0f, 2.0f, 3.0f, 0.5f, 0.25f, 0.125f};
    cloth.SetWorldBounds(bounds);
    rig.root->GetTransform()->SetPosition(Vector3f(1.0f, 0.0f, 0.0f));
    SkinnedMeshRenderer::UploadClothResults(list, 1);
    ASSERT_NE(rig.renderer->GetSkinnedVertexBuffer(), nullptr);
    const std::vector<uint8_t> uploaded = ReadSkinnedBuffer(rig.renderer->GetSkinnedVertexBuffer()->m_Buffer);
    EXPECT_EQ(uploaded, cloth.GetHandoffs()[1].vertices);
    EXPECT_FALSE(rig.renderer->IsAABBDirty());
    EXPECT_NEAR(rig.renderer->GetAABB().m_Center.x, 0.0f, 1e-6f);
    EXPECT_NEAR(rig.renderer->GetAABB().m_Center.y, 2.0f, 1e-6f);
    EXPECT_NEAR(rig.renderer->GetAABB().m_Extent.z, 0.125f, 1e-6f);
}

// A weight set after the frame's preparation needs room the prepared record was not given: the
// hand-over still deforms with it.
TEST_F(SkinnedClothTest, AWeightSetAfterThePreparationIsAppliedToTheHandedOverVertices)
{
    RecordingSkinClothModule cloth;
    SkinnedCylinderRig rig = MakeSkinnedCylinderRig();
    rig.renderer->SetCloth(MakeClothStandIn());
    BendSkinnedCylinder(rig, 30.0f);
    rig.renderer->SetQuality(4);
    ASSERT_TRUE(rig.renderer->PrepareClothSkin());
    rig.renderer->SetBlendShapeWeight(0, 50.0f);
    SkinnedMeshRenderer* list[1] = {rig.renderer};
    SkinnedMeshRenderer::SkinRenderers(0, list, 1);
    ASSERT_EQ(cloth.GetHandoffs().size(), 1u);
    Matrix4x4f matrices[2];
    MakeSkinnedCylinderBentMatrices(30.0f, matrices);
    ExpectSkinnedHandoffEqualsReference(cloth.GetHandoffs()[0], SkinCylinderReference(rig.data, matrices, 4, 50.0f));
}

TEST_F(SkinnedClothTest, WithoutAClothModuleNothingIsHandedOver)
{
    SkinnedCylinderRig rig = MakeSkinnedCylinderRig();
    rig.renderer->SetCloth(MakeClothStandIn());
    ASSERT_TRUE(rig.renderer->PrepareClothSkin());
    SkinnedMeshRenderer* list[1] = {rig.renderer};
    SkinnedMeshRenderer::SkinRenderers(0, list, 1);
    SkinnedMeshRenderer::UploadClothResults(list, 1);
    // The stand-in slot takes the vertices and gives no bounds: the renderer's own stay.
    EXPECT_TRUE(rig.renderer->IsAABBDirty());
    rig.renderer->SetCloth(nullptr);
    EXPECT_FALSE(rig.renderer->PrepareClothSkin());
}

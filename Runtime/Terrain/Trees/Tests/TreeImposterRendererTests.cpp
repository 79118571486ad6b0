/*
 * Checks when TreeImposterRenderer draws its atlas, by counting the draw calls that reach a
 * tracing device, and which objects and camera it uses for that. The fixture builds a terrain
 * whose database holds one prototype; Imposters() then makes the renderer on first use, and
 * Refresh() turns one update into a number of draws. The renderer remembers the angles it drew
 * with, so the refreshes within a test depend on their order. Teardown expects that no render
 * surface is left once the renderer is gone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Camera/Tests/RenderManagerTestScope.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"
#include "Runtime/Terrain/Trees/TreeImposterRenderer.h"
#include "Runtime/Terrain/Trees/Tests/TreeTestSupport.h"

namespace
{
constexpr int32_t kImposterDrawSlot = 73;
constexpr float kTenthOfADegree = 0.0017453292f;

// One mesh-tree prototype of two materials whose billboard shader has two passes, on the tracing
// device, with a render manager of the test's own.
class TreeImposterRendererTest : public TreeShaderTestBase
{
protected:
    // The surface registry and the render manager come ahead of the objects that lean on them. The
    // prototype is set last, because it names the prefab, which in turn is made from the mesh and
    // the materials.
    void SetUp() override
    {
        TreeShaderTestBase::SetUp();
        CreateRenderSurfaceRegistry();
        m_Scope.Begin();
        // Two passes here times the prototype's two materials make the 4 draws expected of a full
        // refresh.
        Shader* billboard = MakeParsedShader(
            "Hidden/TerrainEngine/BillboardTree", {ShaderTestSubShader({ShaderTestProgramPass(), ShaderTestProgramPass()})});
        Shader* tree = MakeTreeShader(billboard, "Hidden/TerrainEngine/BillboardTree");

        m_Terrain = static_cast<TerrainData*>(CreateObjectOfType(TerrainData::GetClassTypeRecord()));
        m_Mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        const Vector3f corners[4] = {Vector3f(-1, 0, 0), Vector3f(1, 0, 0), Vector3f(-1, 4, 0), Vector3f(1, 4, 0)};
        m_Mesh->SetVertices(corners, 4);
        // One triangle per submesh, so each of the two materials has a part of the mesh to draw.
        m_Mesh->SetSubMeshCount(2, false);
        const uint16_t triangles[2][3] = {{0, 2, 1}, {1, 2, 3}};
        for (uint32_t i = 0; i < 2; ++i)
            m_Mesh->SetIndices16(triangles[i], 3, i, kPrimitiveTriangles, false);
        // Two wide and four tall gives the aspect 2 / 4 = 0.5, from which the expected atlas width
        // of 128 follows.
        m_Mesh->SetBounds(AABB(Vector3f(0.0f, 2.0f, 0.0f), Vector3f(1.0f, 2.0f, 0.5f)));
        for (Material*& material : m_Materials)
            material = Material::CreateMaterial(tree, 0);
        m_Prefab = &MakeMeshTreePrefab("Oak", *m_Mesh, {m_Materials[0]->GetInstanceID(), m_Materials[1]->GetInstanceID()});
        TreePrototype prototype;
        prototype.prefab.m_InstanceID = m_Prefab->GetInstanceID();
        m_Terrain->GetTreeDatabase().SetTreePrototypes(&prototype, 1);
        ASSERT_EQ(m_Terrain->GetTreeDatabase().GetPrototypeData()[0].billboardMaterials.size(), 2u);
    }
    void TearDown() override
    {
        // The renderer was built on the terrain's database, so it goes before the terrain; its
        // atlas must also be gone before the registry size is read below.
        m_Imposters.reset();
        DestroyObjectInstance(m_Terrain);
        DestroyObject(m_Prefab);
        for (Material* material : m_Materials)
            DestroyObjectInstance(material);
        DestroyObjectInstance(m_Mesh);
        m_Scope.End();
        EXPECT_EQ(GetRenderSurfaceRegistrySize(), 0u) << "the atlas went with the imposters";
        DestroyRenderSurfaceRegistry();
        TreeShaderTestBase::TearDown();
    }
    // Made on the first call, so a test can still change the prototypes beforehand; later calls
    // return the same renderer with its stored angles.
    TreeImposterRenderer& Imposters()
    {
        if (!m_Imposters)
            m_Imposters = std::make_unique<TreeImposterRenderer>(m_Terrain->GetTreeDatabase());
        return *m_Imposters;
    }
    /// The draws one refresh makes at (x, y); -1 when it drew nothing.
    int Refresh(float x, float y)
    {
        const int before = CountCalls(kImposterDrawSlot);
        // The condition runs before the second count, so the difference covers just this update.
        // With -1 kept for a false return, an update that reports drawing but made no calls would
        // show as 0.
        return Imposters().UpdateImposters(x, y) ? CountCalls(kImposterDrawSlot) - before : -1;
    }

    RenderManagerTestScope m_Scope;
    TerrainData* m_Terrain = nullptr;
    Mesh* m_Mesh = nullptr;
    GameObject* m_Prefab = nullptr;
    Material* m_Materials[2] = {nullptr, nullptr};
    std::unique_ptr<TreeImposterRenderer> m_Imposters;
};
} // namespace

TEST_F(TreeImposterRendererTest, TheAtlasAndItsCameraAreHiddenObjectsSizedByTheLayout)
{
    TreeImposterRenderer& imposters = Imposters();
    RenderTexture* atlas = imposters.GetAtlas();
    ASSERT_NE(atlas, nullptr);
    EXPECT_STREQ(atlas->GetName(), "Tree Imposter Texture");
    EXPECT_EQ(atlas->GetHideFlags(), 61u);
    EXPECT_EQ(imposters.GetAtlasWidth(), 128) << "one cell of aspect 0.5";
    EXPECT_EQ(atlas->GetWidth(), 128);
    EXPECT_EQ(atlas->GetHeight(), 256);
    EXPECT_TRUE(atlas->IsCreated());
    Camera* camera = imposters.GetCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_STREQ(camera->GetGameObjectPtr()->GetName(), "Imposter Camera");
    EXPECT_EQ(camera->GetGameObjectPtr()->GetHideFlags(), 61u);
    EXPECT_TRUE(camera->GetOrthographic());
    EXPECT_EQ(camera->GetCullingMask(), 0u);
    EXPECT_FALSE(camera->GetEnabled());
    EXPECT_EQ(camera->GetTargetTexture(), atlas);
}

// The first refresh draws both materials' two passes of the prototype; angles within a tenth of
// a degree (or a full turn away) draw nothing, two tenths draw it all again.
TEST_F(TreeImposterRendererTest, TheAtlasIsDrawnAgainOnlyWhenAViewAngleMovesATenthOfADegree)
{
    Object* current = GetRenderManager()->GetCurrentCamera();
    EXPECT_EQ(Refresh(0.5f, 1.0f), 4);
    EXPECT_EQ(GetRenderManager()->GetCurrentCamera(), current) << "the culling camera stays current";
    EXPECT_EQ(Imposters().GetLastAngleX(), 0.5f);
    EXPECT_EQ(Refresh(0.5f, 1.0f), -1);
    EXPECT_EQ(Refresh(0.5f + 0.5f * kTenthOfADegree, 1.0f - 0.5f * kTenthOfADegree), -1);
    EXPECT_EQ(Refresh(0.5f + 6.2831855f, 1.0f), -1);
    // One angle moves at a time: first y against the drawn 1.0, then x with y left at its new
    // value, so each angle has to cause a redraw by itself.
    EXPECT_EQ(Refresh(0.5f, 1.0f + 2.0f * kTenthOfADegree), 4);
    EXPECT_EQ(Refresh(0.5f + 2.0f * kTenthOfADegree, 1.0f + 2.0f * kTenthOfADegree), 4);

    // The billboard camera looks along the view: its third column points back at the viewer.
    const Matrix4x4f& matrix = Imposters().GetBillboardCameraMatrix();
    // These are the angles of the last refresh that drew, in radians; with others the matrix would
    // be compared with a different view.
    const Quaternionf view = EulerToQuaternion(Vector3f(0.5f + 2.0f * kTenthOfADegree, 1.0f + 2.0f * kTenthOfADegree, 0.0f));
    const Vector3f forward = RotateVectorByQuat(view, Vector3f(0, 0, 1));
    EXPECT_NEAR(matrix.Get(0, 2), -forward.x, 1e-4f);
    EXPECT_NEAR(matrix.Get(1, 2), -forward.y, 1e-4f);
    EXPECT_NEAR(matrix.Get(2, 2), -forward.z, 1e-4f);
}

TEST_F(TreeImposterRendererTest, ADatabaseWithoutPrototypesHasNoAtlasAndDrawsNothing)
{
    // SetUp has registered a prototype, so the list is emptied before Imposters() first builds the
    // renderer.
    m_Terrain->GetTreeDatabase().SetTreePrototypes(nullptr, 0);
    EXPECT_EQ(Imposters().GetAtlas(), nullptr);
    EXPECT_EQ(Imposters().GetCamera(), nullptr);
    EXPECT_EQ(Refresh(0.5f, 1.0f), -1);
}

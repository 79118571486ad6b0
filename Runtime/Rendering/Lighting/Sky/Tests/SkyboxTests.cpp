// The Skybox component: which sky material a camera asks for (its GameObject's enabled Skybox with
// a material before the scene's), the stored form of "m_CustomSkybox" and a read of it from bytes
// that end early, and the script operations it installs.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Rendering/Lighting/Sky/Skybox.h"
#include "Runtime/Rendering/Lighting/SkyboxScriptOperations.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeTrees/FindTypeTreeNodeByPath.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
// Gives each test a RenderSettings of its own in the global manager table, so that the scene's sky
// a camera falls back to is under the test's control. The entry found there before is put back at
// the end.
class SkyboxTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        m_Settings = Make<RenderSettings>();
        FillGlobalManagerTableTypes();
        // Must be read before the next line overwrites the slot, since TearDown restores from it.
        m_PreviousSettings = GetGlobalManagerByIndex(kGlobalManagerRenderSettings);
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerRenderSettings, m_Settings));
    }
    void TearDown() override
    {
        // Goes before the base fixture's TearDown, so that the table no longer names this test's
        // settings while the base cleans up.
        SetGlobalManagerByIndex(kGlobalManagerRenderSettings, m_PreviousSettings);
        CameraTest::TearDown();
    }
    // The camera must already be on a GameObject, as one from MakeCameraObject is, because the
    // component is appended there.
    Skybox& AddSkybox(Camera& camera)
    {
        Skybox* skybox = Make<Skybox>();
        skybox->Reset();
        camera.GetGameObjectPtr()->AppendComponent(*skybox);
        return *skybox;
    }

    RenderSettings* m_Settings = nullptr;
    GameManager* m_PreviousSettings = nullptr;
};
} // namespace

TEST_F(SkyboxTest, ACameraUsesItsEnabledSkyboxWithAMaterialElseTheScenesSky)
{
    Material* scene = Make<Material>();
    Material* own = Make<Material>();
    m_Settings->SetSkybox(scene);
    struct Row
    {
        const char* what;
        bool component;
        bool enabled;
        bool material;
        bool sceneSky;
        Material* expected;
    };
    // The second and third rows each miss one condition: the disabled component does have a
    // material, and the enabled one has none. Either lack alone must send the camera to the
    // scene's sky.
    const Row rows[] = {
        {"no Skybox", false, false, false, true, scene},
        {"a disabled Skybox", true, false, true, true, scene},
        {"a Skybox without material", true, true, false, true, scene},
        {"an enabled Skybox with a material", true, true, true, true, own},
        {"its own material without a scene sky", true, true, true, false, own},
        {"neither", true, true, false, false, nullptr},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // A new camera for each row, or the Skybox added by an earlier row would still be on its
        // GameObject.
        Camera* camera = MakeCameraObject();
        // The rows share one RenderSettings, so the scene's sky is set or cleared each time.
        m_Settings->SetSkybox(row.sceneSky ? scene : nullptr);
        if (row.component)
        {
            Skybox& skybox = AddSkybox(*camera);
            skybox.SetMaterial(row.material ? own : nullptr);
            skybox.SetEnabled(row.enabled);
        }
        EXPECT_EQ(camera->GetSkyboxMaterial(), row.expected);
    }
    // Relies on the last row having cleared the scene's sky: a row with a scene sky added at the
    // end would change what this expects.
    EXPECT_EQ(MakeCamera()->GetSkyboxMaterial(), nullptr) << "a camera on no GameObject and no scene sky";
}

TEST_F(SkyboxTest, TheStoredFormIsTheEnabledByteThenTheMaterialReferenceAndAShortReadIsCaught)
{
    Skybox* skybox = Make<Skybox>();
    skybox->Reset();
    TypeTree tree(kMemTempAlloc);
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, skybox, int32_t(sizeof(Skybox)));
    build.TransferRoot(*skybox, "Skybox");
    struct Row
    {
        const char* path;
        const char* type;
    };
    const Row rows[] = {
        {"m_Enabled", "UInt8"},
        {"m_CustomSkybox", "PPtr<Material>"},
        {"m_CustomSkybox.m_FileID", "int"},
        {"m_CustomSkybox.m_PathID", "SInt64"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        // A dot in the path steps from a field into its children, as from m_CustomSkybox to
        // m_FileID.
        const TypeTreeIterator node = FindTypeTreeNodeByPath(tree.Root(), row.path);
        // Ends the test here, since a null node has no type to compare.
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(node.Type(), row.type);
    }

    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(*skybox);
    // The component's reference (4 + 8), the enabled byte aligned to 4, the material's (4 + 8).
    ASSERT_EQ(written.size(), 12u + 4u + 12u);
    // All 28 bytes are read first without an error, so the failure further down is due to the cut.
    Skybox* read = Make<Skybox>();
    EXPECT_FALSE((ReadStoredBytes<BinaryStreamReadTransfer>(written, *read).outOfRange));
    // Leaves 24 bytes. The material reference starts at byte 16 and its path ID at byte 20, so
    // four of the path ID's eight bytes remain.
    const std::vector<uint8_t> cut(written.begin(), written.end() - 4);
    EXPECT_TRUE((ReadStoredBytes<BinaryStreamReadTransfer>(cut, *read).outOfRange)) << "the path ID runs past the end";
}

TEST_F(SkyboxTest, TheScriptOperationsAnswerForSkyboxesOnly)
{
    // Runs the registered start-up functions, which install the operations fetched next.
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    SkyboxScriptOperations* operations = GetSkyboxScriptOperations();
    ASSERT_NE(operations, nullptr) << "installed at start-up";
    Camera* camera = MakeCameraObject();
    Skybox& skybox = AddSkybox(*camera);
    EXPECT_TRUE(operations->IsSkybox(skybox));
    // The camera shares its GameObject with the Skybox, so the answer has to come from the object
    // passed in and not from its neighbours.
    EXPECT_FALSE(operations->IsSkybox(*camera));
    Material* material = Make<Material>();
    operations->SetMaterial(skybox, material);
    // Looks at the component itself before reading back through the operations, so that a set and
    // a get which agreed only with each other would not pass.
    EXPECT_EQ(skybox.GetMaterialID(), material->GetInstanceID());
    EXPECT_EQ(operations->GetMaterial(skybox), material);
    operations->SetMaterial(skybox, nullptr);
    EXPECT_EQ(operations->GetMaterial(skybox), nullptr);
}

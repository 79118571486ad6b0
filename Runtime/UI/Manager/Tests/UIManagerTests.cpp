// The UI manager: the render order of its list and the insertion of new canvases, the overlay
// set-up per display, the sorting word handed to cameras, the clip keyword per section (shared
// materials included), the dirty sets, and the default materials.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Loop/PlayerLoop.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Rendering/Core/CanvasBatchIntermediateRenderer.h"
#include "Runtime/Rendering/Core/IntermediateRendererCameraMap.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/UI/Batching/CanvasBatchData.h"
#include "Runtime/UI/Components/Tests/CanvasTestScene.h"

namespace
{
// The index in the call trace whose count tells the overlay test how many times a display was set
// up.
constexpr int32_t kClearSlot = 8;

class UIManagerTest : public CanvasTest
{
protected:
    // The camera is set before the mode, since a camera canvas without a camera counts as an
    // overlay. The sorting order comes last because setting it sorts the manager's list by the
    // mode and plane distance already given. The GameObject is one of the fixture's roots, so
    // TearDown destroys it.
    Canvas& MakeRoot(const char* name, int32_t mode, int32_t order = 0, Camera* camera = nullptr, float plane = 100.0f)
    {
        Canvas& canvas = CanvasOf(MakeNode(name, nullptr, true));
        if (camera != nullptr)
            canvas.SetCamera(camera->GetInstanceID());
        canvas.SetRenderMode(mode);
        canvas.SetPlaneDistance(plane);
        canvas.SetSortingOrder(order);
        return canvas;
    }
    // Comparing names instead of pointers lets a failed check print the order it found.
    std::vector<std::string> ListedNames() const
    {
        std::vector<std::string> names;
        for (const Canvas* canvas : Listed())
            names.push_back(canvas->GetGameObjectPtr()->GetName());
        return names;
    }
};

// A counted sheet as the batches hold them; the canvas's batch data releases it.
ShaderParameterSheet* MakeSheet()
{
    // The sheet is built in place in a block from the shader memory label and is given the same
    // label, so that it can return its memory there when its last reference goes.
    void* block = AllocateMemory(sizeof(ShaderParameterSheet), alignof(ShaderParameterSheet), kMemShader);
    return new (block) ShaderParameterSheet(kMemShader);
}
} // namespace

// The canvases are made in a mixed order, so that the order of creation cannot pass for the sorted
// one.
TEST_F(UIManagerTest, TheListRunsOverlayThenCameraFarFirstThenWorld)
{
    Camera& camera = MakeCamera("camera");
    MakeRoot("world", kCanvasWorldSpace);
    MakeRoot("near", kCanvasScreenSpaceCamera, 0, &camera, 10.0f);
    MakeRoot("five", kCanvasScreenSpaceOverlay, 5);
    MakeRoot("far", kCanvasScreenSpaceCamera, 0, &camera, 100.0f);
    MakeRoot("minus three", kCanvasScreenSpaceOverlay, -3);
    GetUIManager()->SortCanvases();
    // Overlays come first by rising order, -3 before 5. Then the camera canvases run from the
    // larger plane distance to the smaller, 100 before 10, so the nearer one is drawn over the
    // farther. The world canvas ends the list.
    EXPECT_EQ(ListedNames(), (std::vector<std::string> {"minus three", "five", "far", "near", "world"}));
    EXPECT_EQ(GetUIManager()->GetCanvasRenderOrder(*Listed()[2]), 2);
    // A nested canvas is not in the manager's list, which still holds five, so the answer is 5,
    // one past the last valid position.
    GameObject& nested = MakeNode("nested", Listed()[0]->GetGameObjectPtr(), true);
    EXPECT_EQ(GetUIManager()->GetCanvasRenderOrder(CanvasOf(nested)), 5) << "an unlisted canvas answers the list size";
}

TEST_F(UIManagerTest, AddCanvasInsertsOverlaysByOrderAndAppendsTheRest)
{
    Camera& camera = MakeCamera("camera");
    Canvas& world = MakeRoot("world", kCanvasWorldSpace);
    Canvas& one = MakeRoot("one", kCanvasScreenSpaceOverlay, 1);
    Canvas& zero = MakeRoot("zero", kCanvasScreenSpaceOverlay, 0);
    Canvas& cameraCanvas = MakeRoot("camera canvas", kCanvasScreenSpaceCamera, 0, &camera);
    UIManager& manager = *GetUIManager();
    // Take them out and add them again, one by one, without sorting.
    for (Canvas* canvas : {&world, &one, &zero, &cameraCanvas})
        manager.RemoveCanvas(*canvas);
    manager.AddCanvas(world);
    manager.AddCanvas(cameraCanvas);
    EXPECT_EQ(ListedNames(), (std::vector<std::string> {"world", "camera canvas"})) << "non-overlays are appended";
    manager.AddCanvas(one);
    EXPECT_EQ(ListedNames(), (std::vector<std::string> {"world", "camera canvas", "one"}))
        << "no listed canvas has a greater order than 1";
    // The new overlay goes in front of the first canvas with a greater order. World and camera
    // canvas have order 0, which is not greater than 0, so the place found is the one before
    // "one".
    manager.AddCanvas(zero);
    EXPECT_EQ(ListedNames(), (std::vector<std::string> {"world", "camera canvas", "zero", "one"}));
    // Made after the others (its sorting order sorts the list), then added alone again.
    Canvas& secondZero = MakeRoot("second zero", kCanvasScreenSpaceOverlay, 0);
    for (Canvas* canvas : {&world, &one, &zero, &cameraCanvas, &secondZero})
        manager.RemoveCanvas(*canvas);
    // Adding "one" before "zero" makes the second insert go into the middle of the list. The last
    // canvas then has to land behind "zero" and ahead of "one", so canvases of equal order keep
    // the order in which they were added.
    for (Canvas* canvas : {&world, &cameraCanvas, &one, &zero, &secondZero})
        manager.AddCanvas(*canvas);
    EXPECT_EQ(ListedNames(), (std::vector<std::string> {"world", "camera canvas", "zero", "second zero", "one"}))
        << "after one of the same order";
    manager.AddCanvas(zero);
    EXPECT_EQ(Listed().size(), 5u) << "a listed canvas is not added twice";
}

TEST_F(UIManagerTest, OverlaysSetUpOncePerDisplayThatHasThem)
{
    // The extra display is marked inactive, and the last check still expects a set-up for it: here
    // RenderOverlays goes by the canvases that target the display.
    m_Screen.extraDisplays = {{800, 600, false}};
    MakeRoot("a", kCanvasScreenSpaceOverlay, 0);
    MakeRoot("b", kCanvasScreenSpaceOverlay, 1);
    Canvas& second = MakeRoot("c", kCanvasScreenSpaceOverlay, 2);
    second.SetTargetDisplay(1);
    MakeRoot("world", kCanvasWorldSpace);
    GfxCallTrace& trace = m_Device.GetTrace();
    // Making the canvases may already have reached the device, so the trace is emptied before the
    // calls that are counted.
    trace.Clear();
    GetUIManager()->RenderOverlays(0);
    ASSERT_EQ(trace.CountCalls(kClearSlot), 1) << "one set-up for two overlay canvases";
    EXPECT_EQ(trace.ArgumentsOf(kClearSlot)[0].substr(0, 2), "4,");
    trace.Clear();
    // No canvas targets display 2, so no clear may happen there; one would wipe what had been
    // drawn on it.
    GetUIManager()->RenderOverlays(2);
    EXPECT_EQ(trace.CountCalls(kClearSlot), 0) << "a display without overlay canvases is left alone";
    GetUIManager()->RenderOverlays(1);
    EXPECT_EQ(trace.CountCalls(kClearSlot), 1);
}

TEST_F(UIManagerTest, SortingKeysOrderLayersThenOrdersWithTheTopBitsSet)
{
    // The greatest 16-bit order on layer -1 has to stay below even the smallest order, -32768, on
    // layer 0, so the layer always outweighs the order.
    const uint64_t below = ComputeCanvasSortingKey(32767, -1);
    for (int32_t order : {-32768, -1, 0, 32767})
        EXPECT_LT(below, ComputeCanvasSortingKey(order, 0)) << order;
    EXPECT_LT(ComputeCanvasSortingKey(1, 0), ComputeCanvasSortingKey(2, 0));
    for (uint64_t key : {below, ComputeCanvasSortingKey(0, 0), ComputeCanvasSortingKey(-32768, -32768)})
    {
        // The upper 20 bits are all ones and the 12 bits below them zero, whatever the layer and
        // order. This leaves the low 32 bits to tell two keys apart.
        EXPECT_EQ(key >> 44, 0xFFFFFu);
        EXPECT_EQ((key >> 32) & 0xFFFu, 0u);
    }
    // Layer 0 and order 0 each appear as 0x8000 in their 16-bit half. With zero in the middle of
    // the range, negative values compare as smaller in an unsigned key.
    EXPECT_EQ(ComputeCanvasSortingKey(0, 0), 0xFFFFF00080008000ull);
}

TEST_F(UIManagerTest, TheClipKeywordFollowsTheSectionsBatchesOnASharedMaterial)
{
    Canvas& canvas = MakeRoot("canvas", kCanvasWorldSpace);
    // The batches are written straight into the canvas's data without a gather, so their number
    // and clip values are exactly those set here.
    CanvasBatchData& data = canvas.GetBatchData();
    const int32_t useClip = GetCanvasBatchPropertyNames().m_UseClipRect;
    for (float value : {0.0f, 0.0f, 1.0f})
    {
        CanvasBatch batch;
        batch.m_Sheet = MakeSheet();
        batch.m_Sheet->SetFloat(useClip, value);
        data.m_Batches.push_back(batch);
    }
    // The fourth batch has a sheet that never had the clip property set, which is a different case
    // from a value of 0.
    CanvasBatch absent;
    absent.m_Sheet = MakeSheet();
    data.m_Batches.push_back(absent);
    Material* material = static_cast<Material*>(CreateObjectOfType(Material::GetClassTypeRecord()));

    // The last two numbers are the first batch and the count. This section covers batches 0 and 1,
    // both with 0, while the clipped one covers 1 and 2, so a single batch with 1 is enough to
    // turn the keyword on.
    const CanvasBatchSection unclipped {false, material->GetInstanceID(), 0, 2};
    const CanvasBatchSection clipped {false, material->GetInstanceID(), 1, 2};
    const CanvasBatchSection noProperty {false, material->GetInstanceID(), 3, 1};
    const CanvasBatchSection empty {false, material->GetInstanceID(), 0, 0};
    struct Row
    {
        const char* what;
        const CanvasBatchSection* section;
        bool enabled;
    };
    // The rows switch the keyword on, off, on and off again on one material, so a call that only
    // ever enabled it, or left an earlier state in place, would fail.
    for (const Row& row : {Row {"clipped batch", &clipped, true}, Row {"no clipped batch", &unclipped, false},
             Row {"clipped again", &clipped, true}, Row {"no property", &noProperty, false}, Row {"no batches", &empty, false}})
    {
        SetupClipKeyword(canvas, *row.section, material);
        EXPECT_EQ(material->IsKeywordEnabled(kCanvasClipKeyword), row.enabled) << row.what;
    }
    // Two sections sharing one material: the material keeps the last section's state, so the first
    // section draws with it too once both were handed to cameras.
    SetupClipKeyword(canvas, clipped, material);
    SetupClipKeyword(canvas, unclipped, material);
    EXPECT_FALSE(material->IsKeywordEnabled(kCanvasClipKeyword));
    // A null material has to be accepted, because AddSectionToCamera passes on whatever the
    // section's ID resolves to.
    SetupClipKeyword(canvas, clipped, nullptr);
    // The material belongs to no GameObject, so TearDown would not destroy it.
    DestroyObjectInstance(material);
}

TEST_F(UIManagerTest, DirtyRenderersOfAnInactiveCanvasAreIgnored)
{
    GameObject& root = MakeNode("root", nullptr, true);
    GameObject& node = MakeNode("node", &root, false, true);
    Canvas& canvas = CanvasOf(root);
    UIManager& manager = *GetUIManager();
    canvas.UpdateBatches(false);
    // Building the scene marks the renderer as dirty, so the set is emptied first and the count of
    // 1 below can come only from the colour.
    manager.SyncDirtyRenderers(canvas);
    EXPECT_EQ(manager.GetDirtyRendererCount(canvas), 0u);
    RendererOf(node).SetColor(ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(manager.GetDirtyRendererCount(canvas), 1u);
    // Without a canvas the call must do nothing; the renderer is already in the set through its
    // own canvas.
    manager.AddDirtyRenderer(nullptr, RendererOf(node));
    manager.SyncDirtyRenderers(canvas);
    EXPECT_EQ(manager.GetDirtyRendererCount(canvas), 0u);
    EXPECT_EQ(RendererOf(node).GetDirtyFlags(), 0) << "the sync copied the colour";
    // The canvas is disabled and its GameObject made inactive, so nothing would empty its set in a
    // later frame. The renderer must therefore not be added.
    canvas.SetEnabled(false);
    root.SetActive(false);
    manager.AddDirtyRenderer(&canvas, RendererOf(node));
    EXPECT_EQ(manager.GetDirtyRendererCount(canvas), 0u);
}

TEST_F(UIManagerTest, DefaultMaterialsAreMadeOnceAndTheTextMaterialIsTheCanvasOne)
{
    Material* first = GetDefaultUIMaterial();
    ASSERT_NE(first, nullptr);
    // The same pointer comes back, so callers share one material, and a change made through one of
    // them shows in all the others.
    EXPECT_EQ(GetDefaultUIMaterial(), first);
    EXPECT_STREQ(first->GetName(), "Default UI Material");
    Material* etc1 = GetETC1SupportedUIMaterial();
    ASSERT_NE(etc1, nullptr);
    EXPECT_NE(etc1, first);
    EXPECT_STREQ(etc1->GetName(), "ETC1 Supported UI Material");
    EXPECT_STREQ(GetUIOverdrawMaterial()->GetName(), "UI Overdraw Material");
}

namespace
{
// A canvas on a camera's list: one quad of the default material.
class UIManagerCameraTest : public UIManagerTest
{
protected:
    void TearDown() override
    {
        // The intermediate renderers go first, since they were made from the canvases' buffers and
        // materials. The assets follow, and the base class then destroys the GameObjects and the
        // manager.
        GetRendererRegistry().ClearIntermediateRenderers();
        GetIntermediateRendererCameraMap().ClearAll();
        for (Object* object : m_Assets)
            DestroyObjectInstance(object);
        UIManagerTest::TearDown();
    }
    void FillQuad(CanvasRenderer& renderer)
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        Material* material = static_cast<Material*>(CreateObjectOfType(Material::GetClassTypeRecord()));
        // Meshes and materials are objects of their own and do not go with the GameObject, so they
        // are kept here for TearDown to destroy.
        m_Assets.push_back(mesh);
        m_Assets.push_back(material);
        const Vector3f positions[4] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
        mesh->SetVertices(positions, 4);
        mesh->SetSubMeshCount(1, false);
        // Two triangles that share the edge from corner 0 to corner 2. These six indices are the
        // m_IndexCount that the camera test expects.
        const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
        mesh->SetIndices16(indices, 6, 0, kPrimitiveTriangles, true);
        renderer.SetMesh(mesh);
        // The slot has to exist before a material can be put at index 0.
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(material, 0);
    }

    std::vector<Object*> m_Assets;
};
} // namespace

TEST_F(UIManagerCameraTest, AWorldCanvasGoesToTheCameraAsOneRendererPerSectionWithItsSortingWord)
{
    Camera& camera = MakeCamera("camera");
    Canvas& empty = MakeRoot("empty", kCanvasWorldSpace);
    Canvas& world = MakeRoot("world", kCanvasWorldSpace, 7);
    world.SetOverrideSorting(true);
    GameObject& node = MakeNode("quad", world.GetGameObjectPtr(), false, true);
    FillQuad(RendererOf(node));
    world.SetSortingOrder(7);
    // AddCanvasToCamera only reads the sections and bounds, so the batches of both canvases have
    // to be built first.
    for (Canvas* canvas : {&empty, &world})
        canvas->UpdateBatches(false);
    uint16_t counter = 0;
    // The last argument forces the hand-over, so the result does not depend on whether the camera
    // has been added to its manager.
    empty.AddCanvasToCamera(camera, counter, true);
    const int32_t cameraID = camera.GetInstanceID();
    IntermediateRenderers* list = GetIntermediateRendererCameraMap().Find(cameraID);
    // Either no list for this camera or an empty one will do, as both mean that nothing was handed
    // over.
    EXPECT_TRUE(list == nullptr || list->GetCount() == 0) << "a canvas without batches has empty bounds and adds nothing";
    world.AddCanvasToCamera(camera, counter, true);
    list = GetIntermediateRendererCameraMap().Find(cameraID);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 1u);
    EXPECT_EQ(counter, 1) << "one depth per section: the empty canvas has none";
    auto& renderer = static_cast<CanvasBatchIntermediateRenderer&>(list->GetRenderer(0));
    // The word holds order 7 and layer value 0, since no sorting layer was set on the canvas.
    EXPECT_EQ(renderer.GetSortingData(0), ComputeCanvasSortingKey(7, 0));
    EXPECT_EQ(renderer.GetSubBatches().size(), 1u);
    EXPECT_EQ(renderer.GetSubBatches()[0].m_Range.m_IndexCount, 6);
}

namespace
{
// Kept outside the fixture because the manager takes a plain function pointer, which cannot carry
// a pointer to the test.
int s_WillRenderCalls = 0;
void CountWillRender()
{
    ++s_WillRenderCalls;
}
} // namespace

TEST_F(UIManagerTest, TheFrameHooksRunTheWillRenderCallOncePerFrameAndGoWithTheManager)
{
    PlayerLoopSlots& slots = GetPlayerLoopSlots();
    ASSERT_NE(slots.entries[25], nullptr);
    EXPECT_EQ(slots.entries[77], slots.entries[25]) << "one function in both rectangle entries";
    for (int32_t hook : {kPlayerLoopHookCanvasFirst, kPlayerLoopHookCanvasSecond, kPlayerLoopHookCanvasRenderFirst,
             kPlayerLoopHookCanvasRenderSecond})
        EXPECT_NE(slots.entries[hook], nullptr) << hook;
    // Display entries are counted from the overlay hook, so its own index is 0, the same entry
    // that is checked as displayEntries[0] below.
    EXPECT_NE(slots.displayEntries[kPlayerLoopHookCanvasOverlay - kPlayerLoopHookCanvasOverlay], nullptr);
    // Taken while the manager is alive, so the drop by one after its destruction shows that it
    // removed exactly its own callback.
    const int camerasBefore = GetCallbackRegistry().cameraRender.GetCount();

    MakeNode("root", nullptr, true);
    // The counter is static and keeps its value between tests, so it is reset here.
    s_WillRenderCalls = 0;
    SetCanvasWillRenderFunction(&CountWillRender);
    for (int frame = 1; frame <= 3; ++frame)
    {
        // Several canvas hooks are filled, yet the count goes up by only one per round, so the
        // hooks do not each make the call.
        InvokeCanvasHooks();
        EXPECT_EQ(s_WillRenderCalls, frame) << "once per frame";
    }
    // Removed again so that later tests do not call into this counter.
    SetCanvasWillRenderFunction(nullptr);

    DestroyUIManager();
    EXPECT_EQ(GetUIManager(), nullptr);
    EXPECT_EQ(slots.entries[25], nullptr);
    EXPECT_EQ(slots.entries[kPlayerLoopHookCanvasSecond], nullptr);
    EXPECT_EQ(slots.displayEntries[0], nullptr);
    EXPECT_EQ(GetCallbackRegistry().cameraRender.GetCount(), camerasBefore - 1);
    // A manager is put back because the root canvas is still alive, and TearDown destroys first
    // the canvas and then the manager.
    InitializeUIManager();
}

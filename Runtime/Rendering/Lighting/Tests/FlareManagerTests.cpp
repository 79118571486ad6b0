// The flare manager's slots and camera tables, the lens-flare and flare-layer components that
// fill them, and the stored forms of the flare asset and the lens flare.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Lighting/Flare.h"
#include "Runtime/Rendering/Lighting/FlareLayer.h"
#include "Runtime/Rendering/Lighting/FlareManager.h"
#include "Runtime/Rendering/Lighting/LensFlare.h"
#include "Runtime/Rendering/Renderers/Tests/RendererTestSupport.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheReader.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/FindTypeTreeNodeByPath.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
// Gives each test a manager without slots or camera tables, so that handles count up from 0 and
// can be written into the checks as plain numbers.
class FlareManagerTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        // The next Get() makes a new manager, so slots that an earlier test left behind can't
        // shift the handles expected here.
        FlareManager::Destroy();
    }
    void TearDown() override
    {
        RendererTest::TearDown();
        // Freed after the base teardown, so components that are still enabled at that point can
        // leave the manager they registered with.
        FlareManager::Destroy();
    }

    /// An enabled component of `Class` on a new active GameObject.
    template<class Class>
    Class* MakeActive(const char* name)
    {
        // The component is reset before it is attached, and enabled only once the GameObject is
        // active. On return a lens flare holds its slot and a flare layer has registered, so the
        // order of MakeActive calls decides the handles.
        GameObject* gameObject = MakeNode(name);
        Class* component = Make<Class>();
        component->Reset();
        gameObject->AppendComponent(*component);
        gameObject->Activate();
        component->SetEnabled(true);
        return component;
    }
};

std::vector<float> FlareFades(const FlareManager& manager, const Camera* camera)
{
    // A camera without a table gives {-1}, a value no fade takes in these tests, while a camera
    // whose table has no slots gives an empty vector. A failed comparison therefore shows which of
    // the two it was.
    const dynamic_array<float>* fades = manager.GetFadeValues(camera);
    return fades != nullptr ? std::vector<float>(fades->begin(), fades->end()) : std::vector<float>{-1.0f};
}

// Builds the tree by running the object's own Transfer, so the paths in it are the names passed
// there. It works for the current types and for the old form below alike.
template<class T>
void FlareTransferBuildTree(TypeTree& tree, T& object, const char* root)
{
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, &object, int32_t(sizeof(object)));
    build.TransferRoot(object, root);
}

/// A stored flare whose elements lack "m_Fade".
struct FlareTransferOldElement
{
    // These values differ from what Flare::Reset puts in its one element (index 0, size 0.5,
    // rotate off, zoom on), so a match after reading shows that the value came from the stored
    // bytes.
    uint32_t imageIndex = 3;
    float position = 0.25f;
    float size = 2.0f;
    ColorRGBAf color{0.5f, 0.5f, 0.5f, 1.0f};
    bool useLightColor = false;
    bool rotate = true;
    bool zoom = false;

    // The same type name that the current element has in its tree, so the two forms differ in the
    // missing field and not in their type.
    static const char* GetTypeString() { return "FlareElement"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Both the tree and the bytes come from this one function, so the order of these calls is
        // the layout that the reader is told about.
        transfer.Transfer(imageIndex, "m_ImageIndex");
        transfer.Transfer(position, "m_Position");
        transfer.Transfer(size, "m_Size");
        transfer.Transfer(color, "m_Color");
        transfer.Transfer(useLightColor, "m_UseLightColor");
        transfer.Transfer(rotate, "m_Rotate");
        transfer.Transfer(zoom, "m_Zoom");
    }
};
} // namespace

// A specialization has to stand in a namespace that encloses the primary template, which is why
// the unnamed namespace is closed here and opened again below. It also has to come before the
// first use that would instantiate the trait for this element, the array in the next struct.
template<>
struct IsByteRelocatable<FlareTransferOldElement> : std::true_type
{
};

namespace
{
// Only the elements are a member, since a test has to size them. The other fields are locals with
// fixed values, which is enough because this form is written and described but not read back.
struct FlareTransferOldFlare
{
    dynamic_array<FlareTransferOldElement> elements{kMemDynamicArray};
    static const char* GetTypeString() { return "Flare"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        core::string name("old");
        transfer.Transfer(name, "m_Name");
        int32_t texture = 0;
        transfer.TransferObjectReference(texture);
        // Layout 4 and, further down, fog off are the opposite of what Reset sets (0 and on), so
        // the reading test can tell stored values from defaults.
        int32_t layout = 4;
        transfer.Transfer(layout, "m_TextureLayout");
        transfer.Transfer(elements, "m_Elements");
        // An element without the fade byte takes 31 bytes: 12 for the index, position and size, 16
        // for the colour and 3 for the bools. Two take 62, no multiple of four, and the padding
        // goes in here, before the fog flag.
        transfer.Align();
        bool fog = false;
        transfer.Transfer(fog, "m_UseFog");
    }
};
} // namespace

TEST_F(FlareManagerTest, SlotsAreReusedLowestFirstAndEveryCameraTableKeepsTheirLength)
{
    FlareManager& manager = FlareManager::Get();
    Camera* early = Make<Camera>();
    manager.AddCamera(early);
    // The handle is an index that serves both GetFlares() and the fade table of each camera.
    EXPECT_EQ(manager.AddFlare(), 0);
    EXPECT_EQ(manager.AddFlare(), 1);
    (*manager.GetFadeValues(early))[0] = 0.75f;
    // A camera registered after flares were added has one 0 per slot.
    Camera* late = Make<Camera>();
    manager.AddCamera(late);
    EXPECT_EQ(FlareFades(manager, late), (std::vector<float>{0.0f, 0.0f}));
    // Deleting only marks the slot as free. Nothing moves, so handle 1 stays valid and the tables
    // keep their length.
    manager.DeleteFlare(0);
    EXPECT_FALSE(manager.GetFlares()[0].used);
    EXPECT_EQ((*manager.GetFadeValues(early))[0], 0.75f) << "a freed slot keeps its fade values until reused";
    EXPECT_EQ(manager.AddFlare(), 0) << "the freed slot is taken first";
    EXPECT_EQ((*manager.GetFadeValues(early))[0], 0.0f);
    // Slots 0 and 1 are both in use again, so the list has to grow, and both camera tables grow to
    // 3 with it.
    EXPECT_EQ(manager.AddFlare(), 2);
    EXPECT_EQ(manager.GetFadeValues(early)->size(), 3u);
    EXPECT_EQ(manager.GetFadeValues(late)->size(), 3u);
    // Added again: every flare faded out.
    (*manager.GetFadeValues(late))[2] = 1.0f;
    // Slot 2 was raised to 1 beforehand because a table of zeros would look the same whether or
    // not it was cleared.
    manager.AddCamera(late);
    EXPECT_EQ(FlareFades(manager, late), (std::vector<float>{0.0f, 0.0f, 0.0f}));
    manager.RemoveCamera(late);
    EXPECT_EQ(manager.GetFadeValues(late), nullptr);
    manager.RemoveCamera(late);
    EXPECT_EQ(manager.GetCameraCount(), 1u) << "removing a camera without a table does nothing";
}

TEST_F(FlareManagerTest, LensFlaresHoldASlotWhileEnabledAndCopyTheirSettingsIntoIt)
{
    Flare* flare = Make<Flare>();
    flare->Reset();
    LensFlare* first = MakeActive<LensFlare>("First");
    first->SetFlare(flare->GetInstanceID());
    LensFlare* second = MakeActive<LensFlare>("Second");
    // Handles follow the order in which the components were enabled. Setting the flare afterwards
    // refreshes slot 0 and takes no other.
    EXPECT_EQ(first->GetFlareHandle(), 0);
    EXPECT_EQ(second->GetFlareHandle(), 1);
    // This reference is used only until the next slots are taken. The later checks call
    // GetFlares() again, since a growing array may move its entries.
    const FlareEntry& slot = FlareManager::Get().GetFlares()[0];
    EXPECT_EQ(slot.flare, flare->GetInstanceID());
    // A mask with one bit per layer: 6 is (1 << 1) | (1 << 2), so layers 1 and 2 are ignored by
    // default.
    EXPECT_EQ(slot.ignoreLayers, 6u);
    EXPECT_EQ(slot.fadeSpeed, 3.0f);
    EXPECT_EQ(slot.layerMask, 1u) << "layer 0";
    EXPECT_EQ(FlareManager::Get().GetFlares()[1].flare, 0) << "no flare registers with 0";

    first->SetEnabled(false);
    EXPECT_EQ(first->GetFlareHandle(), -1);
    EXPECT_FALSE(FlareManager::Get().GetFlares()[0].used);
    // A setter while disabled only stores; enabling copies the new colour.
    first->SetColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    // The freed slot still shows its old red of 1. The component has handle -1 by now, so its new
    // red of 0.25 has no slot to go to.
    EXPECT_EQ(FlareManager::Get().GetFlares()[0].color.r, 1.0f);
    LensFlare* third = MakeActive<LensFlare>("Third");
    EXPECT_EQ(third->GetFlareHandle(), 0) << "the third takes the first one's slot";
    first->SetEnabled(true);
    // Slot 0 now belongs to the third flare and slot 1 to the second, so the first one returns
    // with a new handle. A handle is good only for as long as the component stays enabled.
    EXPECT_EQ(first->GetFlareHandle(), 2);
    EXPECT_EQ(FlareManager::Get().GetFlares()[2].color.b, 0.75f);
    first->SetBrightness(0.5f);
    EXPECT_EQ(FlareManager::Get().GetFlares()[2].brightness, 0.5f) << "a setter refreshes a held slot";
}

TEST_F(FlareManagerTest, AFlareLayerRegistersItsCameraAndRestartsItsFadesWhenEnabledAgain)
{
    GameObject* gameObject = MakeNode("Camera");
    Camera* camera = Make<Camera>();
    camera->Reset();
    gameObject->AppendComponent(*camera);
    FlareLayer* layer = Make<FlareLayer>();
    // The layer shares its GameObject with the camera, and that is the camera it registers.
    gameObject->AppendComponent(*layer);
    gameObject->Activate();
    layer->SetEnabled(true);
    FlareManager& manager = FlareManager::Get();
    // A slot taken straight from the manager gives the camera's table one entry to set, without a
    // LensFlare.
    manager.AddFlare();
    ASSERT_NE(manager.GetFadeValues(camera), nullptr);
    (*manager.GetFadeValues(camera))[0] = 1.0f;
    layer->SetEnabled(false);
    EXPECT_EQ(manager.GetFadeValues(camera), nullptr);
    // Disabling dropped the whole table, so the value 1 is gone and the camera starts again with
    // one 0 for the slot still in use.
    layer->SetEnabled(true);
    EXPECT_EQ(FlareFades(manager, camera), (std::vector<float>{0.0f}));
}

TEST_F(FlareManagerTest, ResetLeavesOneDefaultElementAndKeepsTheTexture)
{
    Flare* flare = Make<Flare>();
    // The element count, layout and fog flag are moved off their defaults first, so the checks
    // below see the work of Reset and not of the constructor.
    std::vector<FlareElement> five(5);
    flare->SetElements(five.data(), 5);
    // Only the number matters here; no texture with this id has to exist.
    flare->SetTexture(77);
    flare->SetTextureLayout(3);
    flare->SetUseFog(false);
    flare->Reset();
    ASSERT_EQ(flare->GetElements().size(), 1u);
    const FlareElement& element = flare->GetElements()[0];
    EXPECT_EQ(element.m_ImageIndex, 0);
    EXPECT_EQ(element.m_Position, 0.0f);
    EXPECT_EQ(element.m_Size, 0.5f);
    EXPECT_EQ(element.m_Color.a, 0.0f);
    EXPECT_TRUE(element.m_UseLightColor && !element.m_Rotate && element.m_Zoom && element.m_Fade);
    EXPECT_EQ(flare->GetTextureLayout(), 0);
    EXPECT_TRUE(flare->GetUseFog());
    EXPECT_EQ(flare->GetTexture(), 77);
}

TEST_F(FlareManagerTest, StoredFormsNameTheirFieldsAndElementsTake32Bytes)
{
    Flare* flare = Make<Flare>();
    flare->Reset();
    LensFlare* lensFlare = Make<LensFlare>();
    lensFlare->Reset();
    TypeTree flareTree(kMemTempAlloc);
    FlareTransferBuildTree(flareTree, *flare, "Flare");
    TypeTree lensTree(kMemTempAlloc);
    FlareTransferBuildTree(lensTree, *lensFlare, "LensFlare");
    struct Row
    {
        const TypeTree* tree;
        const char* path;
        const char* type;
        // Bits that have to be present in the node's flags. Further bits are allowed, so a row
        // with 0 checks just the path and the type.
        uint32_t flagsSet;
    };
    const Row rows[] = {
        {&flareTree, "m_FlareTexture", "PPtr<Texture>", 0},
        {&flareTree, "m_TextureLayout", "int", 0},
        {&flareTree, "m_Elements.Array.data", "FlareElement", 0},
        {&flareTree, "m_Elements.Array.data.m_ImageIndex", "unsigned int", 0},
        {&flareTree, "m_Elements.Array.data.m_Color", "ColorRGBA", 0x200000},
        {&flareTree, "m_Elements.Array.data.m_Fade", "bool", 0},
        {&flareTree, "m_Elements", "vector", 0x4000},
        {&flareTree, "m_UseFog", "bool", 0},
        {&lensTree, "m_Flare", "PPtr<Flare>", 0},
        {&lensTree, "m_Color", "ColorRGBA", 0x200000},
        {&lensTree, "m_IgnoreLayers", "BitField", 0},
        {&lensTree, "m_IgnoreLayers.m_Bits", "unsigned int", 0x400001},
        {&lensTree, "m_Directional", "bool", 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        const TypeTreeIterator node = FindTypeTreeNodeByPath(row.tree->Root(), row.path);
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(node.Type(), row.type);
        EXPECT_EQ(node.GetNode().m_MetaFlag & row.flagsSet, row.flagsSet);
    }
    EXPECT_EQ(FindTypeTreeNodeByPath(lensTree.Root(), "m_IgnoreLayers").GetNode().m_Version, 2);
    // The flag sits on the colour as a whole and is not handed down to its channels.
    EXPECT_EQ(FindTypeTreeNodeByPath(flareTree.Root(), "m_Elements.Array.data.m_Color.r").GetNode().m_MetaFlag & 0x200000, 0u);

    // Binary: two elements add 64 bytes; the bytes read back to the same elements.
    std::vector<FlareElement> elements(2);
    // The tree calls this field unsigned, so -2 is stored as 4294967294 and has to come back as
    // -2.
    elements[1].m_ImageIndex = -2;
    elements[1].m_Rotate = true;
    flare->SetElements(elements.data(), 2);
    const std::vector<uint8_t> two = WriteStoredBytes<BinaryStreamWriteTransfer>(*flare);
    // The size of a flare without elements is subtracted below, which cancels the name, texture
    // and other fixed parts. What is left is 2 x 32 bytes: 12 for three numbers, 16 for the colour
    // and 4 for the bools.
    flare->SetElements(elements.data(), 0);
    const std::vector<uint8_t> none = WriteStoredBytes<BinaryStreamWriteTransfer>(*flare);
    EXPECT_EQ(two.size() - none.size(), 64u);
    Flare* copy = Make<Flare>();
    ReadStoredBytes<BinaryStreamReadTransfer>(two, *copy);
    ASSERT_EQ(copy->GetElements().size(), 2u);
    EXPECT_EQ(copy->GetElements()[1].m_ImageIndex, -2) << "the stored unsigned bits read back signed";
    EXPECT_TRUE(copy->GetElements()[1].m_Rotate);
}

TEST_F(FlareManagerTest, ElementsStoredWithoutFadeReadWithFadeOn)
{
    FlareTransferOldFlare old;
    old.elements.resize_initialized(2);
    TypeTree tree(kMemTempAlloc);
    // The tree describes the old layout, and the reader finds each field of the current Flare by
    // looking it up there. m_Fade has no node, so nothing overwrites the value that a new element
    // starts with.
    FlareTransferBuildTree(tree, old, "Flare");
    const std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(old);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(stored.size());
    std::memcpy(bytes.data(), stored.data(), stored.size());
    Flare* flare = Make<Flare>();
    {
        // The source is declared first and so outlives the transfer that reads from it. Both are
        // gone before the checks run.
        MemoryCacheReader source(bytes);
        TypeCheckedReadTransfer transfer;
        BlockCacheReader& reader = transfer.Init(tree.Root(), 0, bytes.size(), 0, kMemDefault);
        reader.Init(source, 0, bytes.size());
        transfer.TransferRoot(*flare, "Flare");
        reader.End();
    }
    ASSERT_EQ(flare->GetElements().size(), 2u);
    for (const FlareElement& element : flare->GetElements())
    {
        // The one field that was not stored; the other checks in this loop show that its
        // neighbours were still read from their own places.
        EXPECT_TRUE(element.m_Fade);
        EXPECT_EQ(element.m_ImageIndex, 3);
        EXPECT_TRUE(element.m_Rotate);
        EXPECT_FALSE(element.m_Zoom);
    }
    EXPECT_EQ(flare->GetTextureLayout(), 4);
    EXPECT_FALSE(flare->GetUseFog());
}

TEST_F(FlareManagerTest, LeavingAfterTheManagerWasFreedMakesNoNewManager)
{
    LensFlare* lensFlare = MakeActive<LensFlare>("Light");
    FlareLayer* layer = MakeActive<FlareLayer>("Camera");
    ASSERT_NE(FlareManager::GetIfCreated(), nullptr);
    // Both components are still enabled and registered at this point. Get() makes a manager on
    // demand, so leaving must not go through it, or the last check would find a new one.
    FlareManager::Destroy();
    lensFlare->SetEnabled(false);
    layer->SetEnabled(false);
    // The handle is given up even though there was no manager to return it to.
    EXPECT_EQ(lensFlare->GetFlareHandle(), -1);
    EXPECT_EQ(FlareManager::GetIfCreated(), nullptr);
}

// The halo component: its defaults, its entry in the halo list while enabled on an active
// GameObject (transform, colour, size, layer mask), the refresh of that entry when its state is
// applied at run time but not after a load, and its stored form.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Rendering/Camera/Tests/RenderManagerTestScope.h"
#include "Runtime/Rendering/Lighting/Halo.h"
#include "Runtime/Rendering/Lighting/HaloList.h"
#include "Runtime/Rendering/Renderers/Tests/RendererTestSupport.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeTrees/FindTypeTreeNodeByPath.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
// Fixture that opens a manager scope on top of the renderer scene. A missing halo list stops the
// test in SetUp, so Entries() may dereference the list without a check.
class HaloTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        m_ManagerScope.Begin();
        ASSERT_NE(GetHaloList(), nullptr);
    }
    void TearDown() override
    {
        // The base is torn down while the manager scope is still open, so whatever it does to
        // halos there still finds the managers in place; End comes last.
        RendererTest::TearDown();
        m_ManagerScope.End();
    }
    /// A halo as creation leaves it, on an active GameObject in `layer`.
    Halo& MakeHaloObject(uint32_t layer = 0)
    {
        // The layer is set and the component attached and enabled before Activate, so the entry
        // that activation leaves in the list already has its transform and layer mask.
        GameObject* gameObject = MakeNode("Halo");
        gameObject->SetLayer(layer);
        Halo* halo = Make<Halo>();
        halo->Reset();
        gameObject->AppendComponent(*halo);
        halo->SetEnabled(true);
        gameObject->Activate();
        return *halo;
    }
    static const std::vector<HaloEntry, stl_allocator<HaloEntry, kMemRenderer>>& Entries()
    {
        return GetHaloList()->GetEntries();
    }

    RenderManagerTestScope m_ManagerScope;
};
} // namespace

TEST_F(HaloTest, ANewHaloIsGreyOfSizeFiveAndJoinsTheListWithItsTransformAndLayerMask)
{
    Halo& halo = MakeHaloObject(8);
    const ColorRGBA32 color = halo.GetColor();
    EXPECT_EQ(color, ColorRGBA32(128, 128, 128, 255));
    EXPECT_FLOAT_EQ(halo.GetSize(), 5.0f);
    ASSERT_EQ(Entries().size(), 1u);
    const HaloEntry& entry = Entries()[0];
    EXPECT_EQ(entry.handle, halo.GetHandle());
    EXPECT_NE(halo.GetHandle(), 0);
    // The mask is one bit shifted by the layer: 1 << 8 = 256.
    EXPECT_EQ(entry.layerMask, 256u);
    EXPECT_EQ(entry.transformID, halo.GetGameObjectPtr()->GetTransform()->GetInstanceID());
    EXPECT_FLOAT_EQ(entry.size, 5.0f);
    EXPECT_FLOAT_EQ(entry.color.r, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(entry.color.a, 1.0f);

    // Disabling drops the entry and sets the handle back to 0, the value that stands for not being
    // in the list.
    halo.SetEnabled(false);
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(halo.GetHandle(), 0);
}

TEST_F(HaloTest, ApplyingStateAtRunTimeRefreshesTheEntryButNotAfterALoad)
{
    MakeHaloObject(0);  // an entry before ours: the search must find ours by handle
    Halo& halo = MakeHaloObject(0);
    ASSERT_EQ(Entries().size(), 2u);
    struct Row
    {
        const char* what;
        int32_t mode;
        float expectedSize;
        uint32_t expectedMask;
    };
    // The load row must come first. The entry then still holds size 5 and mask 1 << 0 = 1,
    // although the halo itself already has 7.5 and layer 3; the run-time row copies both over. In
    // the other order the entry would be up to date before the load row looked at it.
    const Row rows[] = {
        {"just loaded (mode 3)", 3, 5.0f, 1u},
        {"run time (mode 0)", 0, 7.5f, 1u << 3},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        halo.SetSize(7.5f);
        halo.SetColor(ColorRGBA32(255, 0, 0, 255));
        halo.GetGameObjectPtr()->SetLayer(3);
        halo.ApplyLoadedState(row.mode);
        const HaloEntry& entry = Entries()[1];
        EXPECT_EQ(entry.handle, halo.GetHandle());
        EXPECT_FLOAT_EQ(entry.size, row.expectedSize);
        EXPECT_EQ(entry.layerMask, row.expectedMask);
        EXPECT_FLOAT_EQ(Entries()[0].size, 5.0f) << "another halo's entry was touched";
    }
}

TEST_F(HaloTest, TheStoredFormIsTheEnabledByteThenThePackedColourAndTheSize)
{
    Halo* halo = Make<Halo>();
    halo->Reset();
    halo->SetColor(ColorRGBA32(1, 2, 3, 4));
    halo->SetSize(2.5f);
    TypeTree tree(kMemTempAlloc);
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, halo, int32_t(sizeof(Halo)));
    build.TransferRoot(*halo, "Halo");
    struct Row
    {
        const char* path;
        const char* type;
        int32_t version;
    };
    const Row rows[] = {
        {"m_Enabled", "UInt8", 1},
        {"m_Color", "ColorRGBA", 2},
        {"m_Color.rgba", "unsigned int", 1},
        {"m_Size", "float", 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        const TypeTreeIterator node = FindTypeTreeNodeByPath(tree.Root(), row.path);
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(node.Type(), row.type);
        EXPECT_EQ(node.GetNode().m_Version, row.version);
    }

    // Offsets in the 24 bytes: reference 0 to 11, enabled byte at 12 with padding to 15, colour 16
    // to 19, size 20 to 23. The colour check below therefore reads from 16 up to 20.
    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(*halo);
    // The component's reference (4 + 8), the enabled byte aligned to 4, colour, size.
    ASSERT_EQ(written.size(), 12u + 4u + 4u + 4u);
    EXPECT_EQ((std::vector<uint8_t>(written.begin() + 16, written.begin() + 20)), (std::vector<uint8_t>{1, 2, 3, 4}));
    Halo* read = Make<Halo>();
    // Reset gives the second halo the grey colour and size 5, so the 1, 2, 3, 4 and 2.5 found
    // afterwards can only have come from the bytes.
    read->Reset();
    ReadStoredBytes<BinaryStreamReadTransfer>(written, *read);
    EXPECT_EQ(read->GetColor(), ColorRGBA32(1, 2, 3, 4));
    EXPECT_FLOAT_EQ(read->GetSize(), 2.5f);
    // Writing the copy again also compares the parts not checked one by one: the reference, the
    // enabled byte and its padding.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*read), written);
}

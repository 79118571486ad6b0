// The links between custom render textures that read each other, and the update order they give:
// through a material's texture property or the initialisation texture, rebuilt when a material
// changes, dropped when a texture goes, and cycles updated in list order with a warning.
#include "Runtime/Rendering/CustomRenderTextures/Tests/CustomRenderTextureTestFixture.h"

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Rendering/CustomRenderTextures/CustomRenderTextureDependencies.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

namespace
{
// Copies the ids into a std::vector so that EXPECT_EQ can compare them with a braced list and
// print both sides when they differ.
std::vector<int32_t> CrtIDs(const dynamic_array<int32_t>& ids)
{
    return std::vector<int32_t>(ids.begin(), ids.end());
}
} // namespace

// The tests lean on DrawsOfFrame running a frame each time it is called: after one change, the
// first call reports a draw and the next reports none. A stray extra call therefore uses up a
// queued update and breaks the expectations after it.
class CustomRenderTextureDependencyTest : public CustomRenderTextureManagerTest
{
protected:
    /// A texture in update mode `mode` (period 0) on a material of its own named after it.
    CustomRenderTexture& MakeReader(const char* name, int32_t mode, Material** materialOut = nullptr)
    {
        // Each reader gets its own material, so setting a texture property for one reader cannot
        // link another.
        Material& material = MakeMaterial(kShaderFixtureTwoPass, name);
        if (materialOut != nullptr)
            *materialOut = &material;
        return MakeCustomTexture(name, 16, 16, [&](CustomRenderTexture& t) {
            t.SetMaterial(material.GetInstanceID());
            t.SetUpdateMode(mode);
        });
    }
    /// The names of the textures whose colour surfaces the frame's draws went to, in order.
    std::vector<std::string> DrawOrder(const std::vector<CustomRenderTexture*>& textures)
    {
        // Runs a frame through DrawsOfFrame, so calling it twice looks at two different frames. A
        // texture drawn twice is named twice. Draws into a second buffer or into a texture not
        // passed in are left out.
        std::vector<std::string> names;
        for (const CrtTestEvent& draw : DrawsOfFrame())
        {
            for (CustomRenderTexture* texture : textures)
            {
                if (draw.target == texture->GetColorSurface())
                    names.push_back(texture->GetName());
            }
        }
        return names;
    }
    const int32_t m_MainTex = PropertyNameToId("_MainTex");
};

// The reader is made before the texture it reads, so order of creation alone would give B, A. The
// link has to be recorded at both ends: A among B's dependencies and B among A's dependents.
TEST_F(CustomRenderTextureDependencyTest, ATextureReadThroughAPropertyIsUpdatedFirst)
{
    Material* readerMaterial = nullptr;
    CustomRenderTexture& reader = MakeReader("B", 1, &readerMaterial);
    CustomRenderTexture& read = MakeReader("A", 1);
    readerMaterial->SetTexture(m_MainTex, &read);
    // No rebuild is called by hand here: the frame itself has to find the material's new texture
    // and make the link.
    Frame();
    EXPECT_EQ(CrtIDs(reader.GetDependencies()), (std::vector<int32_t>{read.GetInstanceID()}));
    EXPECT_EQ(CrtIDs(read.GetDependents()), (std::vector<int32_t>{reader.GetInstanceID()}));
    // The realtime list is ordered once it changed; B registered first.
    reader.SetUpdateMode(2);
    // Leaving mode 1 and coming back files B again, which is what marks the realtime list as
    // changed.
    reader.SetUpdateMode(1);
    // Three frames, because the order must also hold on the later ones, when nothing has changed
    // the list since it was sorted.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(DrawOrder({&reader, &read}), (std::vector<std::string>{"A", "B"})) << frame;
}

// Offers the two candidates that must be refused: a plain render texture through the material, and
// the texture itself as its own initialisation texture. A link to itself would be a cycle of one.
TEST_F(CustomRenderTextureDependencyTest, OnlyOtherCustomRenderTexturesAreLinked)
{
    RenderTexture& plain = MakeRenderTexture(16, 16);
    Material* material = nullptr;
    CustomRenderTexture& texture = MakeReader("Self", 2, &material);
    material->SetTexture(m_MainTex, &plain);
    texture.SetInitializationTexture(texture.GetInstanceID());
    RebuildCustomRenderTextureDependencies(texture);
    EXPECT_TRUE(texture.GetDependencies().empty());
    EXPECT_TRUE(texture.GetDependents().empty());
}

// With A and B reading each other, no order can satisfy both links. Neither may be skipped, and
// the walk over the links must still end.
TEST_F(CustomRenderTextureDependencyTest, TexturesThatReadEachOtherAreBothUpdatedInListOrderWithAWarning)
{
    CustomRenderTexture& a = MakeReader("A", 1);
    CustomRenderTexture& b = MakeReader("B", 1);
    a.SetInitializationTexture(b.GetInstanceID());
    b.SetInitializationTexture(a.GetInstanceID());
    // Has to exist before the frame, since the warning is logged when the pair is first ordered.
    LogCapture log;
    Frame();
    dynamic_array<int32_t> all(kMemTempAlloc);
    CollectAllCustomRenderTextureDependencies(a, all);
    EXPECT_EQ(CrtIDs(all), (std::vector<int32_t>{b.GetInstanceID()})) << "the walk stops where the cycle closes";
    // Going to mode 2 and back takes A out of the realtime list and files it behind B. List order
    // becomes B, A, and the draws must follow it.
    a.SetUpdateMode(2);
    a.SetUpdateMode(1);
    EXPECT_EQ(DrawOrder({&a, &b}), (std::vector<std::string>{"B", "A"}));
    // Named in the list order of the frame that first ordered them.
    EXPECT_TRUE(log.Contains("Custom Render Textures A and B read each other; they are updated in list order."));
}

// A and D read nothing, so they come first, and D leads because it is listed ahead of A. B follows
// A, and C follows B. The second C must survive the sort, next to the first.
TEST_F(CustomRenderTextureDependencyTest, TheOrderPutsIndependentTexturesFirstAndReadersAfterWhatTheyRead)
{
    // C reads B, B reads A; D reads nothing. Listed C, D, B, A, C (C twice).
    CustomRenderTexture& a = MakeReader("A", 2);
    CustomRenderTexture& b = MakeReader("B", 2);
    CustomRenderTexture& c = MakeReader("C", 2);
    CustomRenderTexture& d = MakeReader("D", 2);
    b.SetInitializationTexture(a.GetInstanceID());
    c.SetInitializationTexture(b.GetInstanceID());
    for (CustomRenderTexture* texture : {&a, &b, &c, &d})
        RebuildCustomRenderTextureDependencies(*texture);
    dynamic_array<CustomRenderTexture*> list(kMemTempAlloc);
    for (CustomRenderTexture* texture : {&c, &d, &b, &a, &c})
        list.push_back(texture);
    SortCustomRenderTexturesByDependencies(list);
    std::vector<std::string> names;
    for (CustomRenderTexture* texture : list)
        names.push_back(texture->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"D", "A", "B", "C", "C"}));
    dynamic_array<int32_t> all(kMemTempAlloc);
    // C reads only B directly; A is reached through B. C itself is not part of the result.
    CollectAllCustomRenderTextureDependencies(c, all);
    std::vector<int32_t> expected {a.GetInstanceID(), b.GetInstanceID()};
    // The collected ids come out in ascending order, so the expected ones are sorted too instead
    // of relying on the order in which ids are handed out.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(CrtIDs(all), expected);
}

TEST_F(CustomRenderTextureDependencyTest, ADestroyedTextureLeavesItsReadersWhichRebuildAndUpdateOnce)
{
    CustomRenderTexture& reader = MakeReader("B", 2);
    CustomRenderTexture& read = MakeReader("A", 2);
    reader.SetInitializationTexture(read.GetInstanceID());
    // Makes the link and uses up the updates due at the start. From here on the mode 2 textures
    // draw only when an update is queued, as the empty frame below confirms.
    Frame();
    ASSERT_EQ(CrtIDs(reader.GetDependencies()), (std::vector<int32_t>{read.GetInstanceID()}));
    EXPECT_TRUE(DrawsOfFrame().empty());
    DestroyObjectInstance(&read);
    // The fixture's list must not keep a pointer to the destroyed object. The reference to it
    // dangles from here on, so only the reader is used below.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), &read));
    EXPECT_TRUE(reader.GetDependencies().empty());
    // A hash of 0 makes the next frame see the materials as changed, which is how the reader comes
    // to rebuild its links.
    EXPECT_EQ(reader.GetMaterialHash(), 0u);
    EXPECT_EQ(DrawOrder({&reader}), (std::vector<std::string>{"B"})) << "the rebuild queues one update";
    EXPECT_TRUE(DrawsOfFrame().empty());
}

// A change is found by comparing the materials with what was last recorded. If an update's own
// property writes counted as changes, each update would queue another and a mode 2 texture would
// never come to rest.
TEST_F(CustomRenderTextureDependencyTest, AMaterialChangeRelinksAndQueuesOneUpdateButTheUpdatesOwnWritesDoNot)
{
    Material* material = nullptr;
    CustomRenderTexture& reader = MakeReader("B", 2, &material);
    CustomRenderTexture& first = MakeReader("A", 2);
    CustomRenderTexture& second = MakeReader("C", 2);
    reader.SetDoubleBuffered(true);
    reader.Update(1);
    EXPECT_EQ(DrawOrder({&reader}).size(), 0u) << "double buffered: draws go to the second buffer";
    // The update wrote its own properties (the self texture among them): no change of the material.
    EXPECT_TRUE(DrawsOfFrame().empty());
    EXPECT_FALSE(HaveCustomRenderTextureMaterialsChanged(reader));

    material->SetTexture(m_MainTex, &first);
    // Asking does not use up the change: the frame below still finds it and queues the update.
    EXPECT_TRUE(HaveCustomRenderTextureMaterialsChanged(reader));
    EXPECT_EQ(DrawsOfFrame().size(), 1u) << "a changed material queues one update";
    EXPECT_EQ(CrtIDs(reader.GetDependencies()), (std::vector<int32_t>{first.GetInstanceID()}));
    material->SetTexture(m_MainTex, &second);
    EXPECT_EQ(DrawsOfFrame().size(), 1u);
    // The new link replaces the old one at both ends, so the first texture must also lose the
    // reader from its dependents.
    EXPECT_EQ(CrtIDs(reader.GetDependencies()), (std::vector<int32_t>{second.GetInstanceID()}));
    EXPECT_TRUE(first.GetDependents().empty());
    EXPECT_TRUE(DrawsOfFrame().empty());
}

namespace
{
std::vector<std::string> CrtNames(const dynamic_array<CustomRenderTexture*>& list)
{
    std::vector<std::string> names;
    for (const CustomRenderTexture* texture : list)
        names.push_back(texture->GetName());
    return names;
}
} // namespace

// One order object serves the whole test, so a rank kept past a change of links would show up as a
// wrong sequence. Links are rebuilt by hand, and no frame is run.
TEST_F(CustomRenderTextureDependencyTest, AKeptOrderFollowsEveryLinkMadeOrDroppedAfterItWasComputed)
{
    CustomRenderTexture& a = MakeReader("A", 2);
    CustomRenderTexture& b = MakeReader("B", 2);
    CustomRenderTexture& c = MakeReader("C", 2);
    for (CustomRenderTexture* texture : {&a, &b, &c})
        RebuildCustomRenderTextureDependencies(*texture);
    CustomRenderTextureOrder order;
    dynamic_array<CustomRenderTexture*> list(kMemTempAlloc);
    const auto sorted = [&](std::initializer_list<CustomRenderTexture*> entries) {
        list.clear();
        for (CustomRenderTexture* texture : entries)
            list.push_back(texture);
        // Sorts with the shared order, so each call starts from the ranks the previous one left.
        order.Sort(list);
        return CrtNames(list);
    };
    EXPECT_EQ(sorted({&c, &b, &a}), (std::vector<std::string>{"C", "B", "A"})) << "unlinked textures keep list order";
    c.SetInitializationTexture(b.GetInstanceID());
    RebuildCustomRenderTextureDependencies(c);
    EXPECT_EQ(sorted({&c, &b, &a}), (std::vector<std::string>{"B", "A", "C"})) << "a new link";
    b.SetInitializationTexture(a.GetInstanceID());
    RebuildCustomRenderTextureDependencies(b);
    // Only B's links changed, yet C has to move as well: A is now at depth 0, B at 1 and C at 2,
    // so every rank behind B must be computed again.
    EXPECT_EQ(sorted({&c, &b, &a}), (std::vector<std::string>{"A", "B", "C"})) << "a link through the middle";
    c.SetInitializationTexture(0);
    RebuildCustomRenderTextureDependencies(c);
    // C reads nothing again and shares depth 0 with A. It goes first because it is listed ahead of
    // A, and B stays behind A.
    EXPECT_EQ(sorted({&c, &b, &a}), (std::vector<std::string>{"C", "A", "B"})) << "a dropped link";
    // A texture the kept ranks do not cover, which reads one they do.
    CustomRenderTexture& d = MakeReader("D", 2);
    d.SetInitializationTexture(b.GetInstanceID());
    RebuildCustomRenderTextureDependencies(d);
    // D reads B, which reads A, so D is at depth 2. C and A are at 0 in list order, then come B
    // and D.
    EXPECT_EQ(sorted({&d, &c, &b, &a}), (std::vector<std::string>{"C", "A", "B", "D"}));
    // A destroyed texture takes its links with it.
    DestroyObjectInstance(&a);
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), &a));
    // With A gone, B reads nothing and joins C at depth 0, where C is listed first. D still reads
    // B and stays last. No rebuild is called here, so the destruction alone must make the kept
    // ranks stale.
    EXPECT_EQ(sorted({&d, &c, &b}), (std::vector<std::string>{"C", "B", "D"}));
}

TEST_F(CustomRenderTextureDependencyTest, OrderingListsOfUnchangedLinksAgainAllocatesNothingAndWarnsOnce)
{
    // A chain of 40 where each reads the one before, an independent one, and a pair that reads
    // each other and the chain's end, listed backwards.
    constexpr int kChain = 40;
    std::vector<CustomRenderTexture*> chain;
    for (int index = 0; index < kChain; ++index)
    {
        const std::string name = "T" + std::to_string(index);
        chain.push_back(&MakeReader(name.c_str(), 2));
        // T0 has nothing before it, which leaves it independent; T1 is at depth 1 and T39 at depth
        // 39.
        if (index > 0)
            chain.back()->SetInitializationTexture(chain[size_t(index) - 1]->GetInstanceID());
    }
    CustomRenderTexture& lone = MakeReader("Lone", 2);
    Material* pMaterial = nullptr;
    CustomRenderTexture& p = MakeReader("P", 2, &pMaterial);
    // P reads the chain's end through its material and Q as its initialisation texture, so both
    // kinds of link count. Q reaches T39 only through P, yet the pair must come after the chain as
    // a whole.
    pMaterial->SetTexture(m_MainTex, chain.back());
    CustomRenderTexture& q = MakeReader("Q", 2);
    p.SetInitializationTexture(q.GetInstanceID());
    q.SetInitializationTexture(p.GetInstanceID());
    for (CustomRenderTexture* texture : chain)
        RebuildCustomRenderTextureDependencies(*texture);
    for (CustomRenderTexture* texture : {&lone, &p, &q})
        RebuildCustomRenderTextureDependencies(*texture);

    // T0 and Lone are the two that read nothing. Both fillings list T0 ahead of Lone, so that is
    // their order here.
    std::vector<std::string> expected {"T0", "Lone"};
    for (int index = 1; index < kChain; ++index)
        expected.push_back("T" + std::to_string(index));
    dynamic_array<CustomRenderTexture*> list(kMemTempAlloc);
    // Room for 40 + 1 + 2 = 43 entries, because the counted stretch below also refills the list,
    // and growing it there would be counted as an allocation.
    list.reserve(kChain + 3);
    const auto fill = [&](bool pairFirst) {
        list.clear();
        if (pairFirst)
        {
            list.push_back(&q);
            list.push_back(&p);
        }
        // Backwards, every reader is listed ahead of what it reads, so the sort has to turn the
        // whole chain round.
        for (int index = kChain - 1; index >= 0; --index)
            list.push_back(chain[size_t(index)]);
        list.push_back(&lone);
        if (!pairFirst)
        {
            list.push_back(&p);
            list.push_back(&q);
        }
    };
    CustomRenderTextureOrder order;
    LogCapture log;
    fill(false);
    order.Sort(list);
    std::vector<std::string> first = expected;
    first.insert(first.end(), {"P", "Q"});
    EXPECT_EQ(CrtNames(list), first);
    EXPECT_TRUE(log.Contains("Custom Render Textures P and Q read each other; they are updated in list order."));

    // Later frames' lists of the same textures, in another order: a lookup per entry, no
    // allocation, no message made again.
    ClearReportedMessages();
    // The reported messages are cleared just before, so silence here means the cycle was not
    // reported again, not that a repeat was held back.
    LogCapture later;
    fill(true);
    // The count covers two sorts with a refill between them, and the list order differs from one
    // to the other. The second filling matches the very first one, so its result must too.
    const uint64_t allocations = GetThreadAllocationCount();
    order.Sort(list);
    fill(false);
    order.Sort(list);
    EXPECT_EQ(GetThreadAllocationCount(), allocations) << "an ordering over unchanged links allocated";
    EXPECT_EQ(CrtNames(list), first);
    fill(true);
    order.Sort(list);
    std::vector<std::string> pairFirst = expected;
    // The pair is listed first this time but still lands behind the chain; only the order within
    // it changes, to Q, P.
    pairFirst.insert(pairFirst.end(), {"Q", "P"});
    EXPECT_EQ(CrtNames(list), pairFirst) << "the pair keeps its list order";
    EXPECT_FALSE(later.Contains("read each other")) << "the cycle is reported when the order is computed, not every frame";
}

// The light probe group: the global list follows enabling and activation, newest first, holds a
// group once however often it is added, forgets a destroyed group, and the stored form is the
// Behaviour's alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Rendering/Lighting/Probes/LightProbeGroup.h"
#include "Runtime/Rendering/Renderers/Tests/RendererTestSupport.h"

namespace
{
class LightProbeGroupTest : public RendererTest
{
protected:
    /// A group on an inactive GameObject named `name`.
    LightProbeGroup& MakeGroup(const char* name)
    {
        GameObject* gameObject = MakeNode(name);
        LightProbeGroup* group = Make<LightProbeGroup>();
        group->Reset();
        gameObject->AppendComponent(*group);
        return *group;
    }
    /// The names of the listed groups' GameObjects in walk order.
    static std::vector<std::string> Walk()
    {
        std::vector<std::string> names;
        const LightProbeGroupLink& head = GetLightProbeGroups();
        for (const LightProbeGroupLink* link = head.next; link != &head; link = link->next)
            names.push_back(link->owner->GetGameObjectPtr()->GetName());
        return names;
    }
};
} // namespace

TEST_F(LightProbeGroupTest, EnabledGroupsOfActiveGameObjectsAreListedNewestFirst)
{
    EXPECT_TRUE(Walk().empty());
    LightProbeGroup& a = MakeGroup("A");
    LightProbeGroup& b = MakeGroup("B");
    LightProbeGroup& c = MakeGroup("C");
    EXPECT_TRUE(Walk().empty()) << "inactive GameObjects";
    a.GetGameObjectPtr()->Activate();
    b.GetGameObjectPtr()->Activate();
    c.GetGameObjectPtr()->Activate();
    EXPECT_EQ(Walk(), (std::vector<std::string>{"C", "B", "A"}));

    b.SetEnabled(false);
    EXPECT_EQ(Walk(), (std::vector<std::string>{"C", "A"}));
    EXPECT_FALSE(b.IsListed());
    b.RemoveFromManager();
    EXPECT_EQ(Walk(), (std::vector<std::string>{"C", "A"})) << "an unlisted group removed changes nothing";

    // Adding a listed group moves it to the front instead of linking it twice.
    a.AddToManager();
    EXPECT_EQ(Walk(), (std::vector<std::string>{"A", "C"}));
    b.SetEnabled(true);
    EXPECT_EQ(Walk(), (std::vector<std::string>{"B", "A", "C"}));
    c.GetGameObjectPtr()->Deactivate(0);
    EXPECT_EQ(Walk(), (std::vector<std::string>{"B", "A"}));

    b.SetEnabled(false);
    EXPECT_EQ(Walk(), (std::vector<std::string>{"A"}));

    // A group destroyed while listed leaves the list.
    LightProbeGroup* loose = Make<LightProbeGroup>();
    loose->AddToManager();
    ASSERT_TRUE(loose->IsListed());
    DestroyNow(loose);
    const LightProbeGroupLink& head = GetLightProbeGroups();
    ASSERT_NE(head.next, &head);
    EXPECT_EQ(head.next->owner, &a);
    EXPECT_EQ(head.next->next, &head);
}

TEST_F(LightProbeGroupTest, TheStoredFormIsTheBehavioursAlone)
{
    LightProbeGroup& group = MakeGroup("G");
    group.SetEnabled(false);
    TypeTree tree(kMemTempAlloc);
    BuildStoredTree(tree, group, "LightProbeGroup");
    EXPECT_STREQ(tree.Root().Type(), "LightProbeGroup");
    std::vector<std::string> fields;
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        fields.push_back(child.Name());
    EXPECT_EQ(fields, (std::vector<std::string>{"m_GameObject", "m_Enabled"}));

    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(group);
    LightProbeGroup* read = Make<LightProbeGroup>();
    ReadStoredBytes<BinaryStreamReadTransfer>(written, *read);
    EXPECT_FALSE(read->GetEnabled());
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*read), written);
    EXPECT_FALSE(read->IsListed());
}

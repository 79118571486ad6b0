// CanvasGroup: the alpha clamp and when a change is announced to the subtree, the enabled and
// active rules, the re-parenting messages, the inherited alpha through nested groups, and the
// stored form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"
#include "Runtime/UI/Components/CanvasGroup.h"

namespace
{
// The log is a function-local static because the message handler is a plain function pointer and
// has no fixture to write to. It outlives each test, so both SetUp and Build empty it.
std::vector<std::string>& GroupChangeReceivers()
{
    static std::vector<std::string> receivers;
    return receivers;
}

// Runs once for each recorder the message reaches and notes the name of its GameObject, so the
// list keeps both the receivers and their order. The cast is unchecked: the handler may be
// registered for component types alone, and the component must sit on a GameObject.
void RecordGroupChange(Object* receiver, int32_t, MessageData*)
{
    GroupChangeReceivers().push_back(static_cast<Component*>(receiver)->GetGameObjectPtr()->GetName());
}

class CanvasGroupTest : public TransformTest
{
protected:
    void SetUp() override
    {
        TransformTest::SetUp();
        MessageHandlerTable& table = GetMessageHandlerTable();
        // The recorder is the component that listens, so a node made without one would never show
        // up in the log. The registrations come before Build, which prepares the table for
        // dispatch.
        table.RegisterHandler(*TransformMessageRecorder::GetClassTypeRecord(), g_OnCanvasGroupChangedMessage,
            &RecordGroupChange, nullptr);
        CanvasGroup::InitializeClass();
        table.Build();
        GroupChangeReceivers().clear();
    }

    // A GameObject with a recorder, active.
    Transform& MakeNode(const char* name, Transform* parent = nullptr)
    {
        Transform& transform = MakeTransform(name, true);
        if (parent != nullptr)
            LinkChild(*parent, transform);
        return transform;
    }
    void Build(Transform& root)
    {
        // The hierarchy is built before any GameObject is activated, so activation already finds
        // parents and children linked.
        BuildTransformHierarchy(root);
        for (Object* object : m_Objects)
        {
            if (object->IsDerivedFrom(*GameObject::GetClassTypeRecord()))
                static_cast<GameObject*>(object)->Activate();
        }
        // Announcements made during activation are dropped, so a test counts just what it causes
        // itself.
        GroupChangeReceivers().clear();
    }
    CanvasGroup& AddGroup(Transform& transform)
    {
        // Tests that need an active group add it before Build, so that activating the GameObject
        // reaches the group too.
        CanvasGroup* group = static_cast<CanvasGroup*>(CreateObjectOfType(CanvasGroup::GetClassTypeRecord()));
        m_Objects.push_back(group);
        transform.GetGameObjectPtr()->AppendComponent(*group);
        return *group;
    }
};
} // namespace

TEST_F(CanvasGroupTest, SettersAnnounceRealChangesToTheWholeSubtree)
{
    Transform& root = MakeNode("root");
    Transform& child = MakeNode("child", &root);
    CanvasGroup& group = AddGroup(root);
    Build(root);
    group.SetEnabled(true);
    GroupChangeReceivers().clear();

    // With root and child each holding a recorder, one announcement adds two names, parent first.
    // The log therefore grows from 2 to 4 when the same out-of-range value is set again, because
    // the setter compares the raw argument and not its clamped form.
    group.SetAlpha(1.5f);
    EXPECT_EQ(group.GetAlpha(), 1.0f);
    EXPECT_EQ(GroupChangeReceivers(), (std::vector<std::string> {"root", "child"}));
    // 1.5 differs from the stored 1: announced again.
    group.SetAlpha(1.5f);
    EXPECT_EQ(GroupChangeReceivers().size(), 4u);
    // The stored value: nothing.
    group.SetAlpha(1.0f);
    EXPECT_EQ(GroupChangeReceivers().size(), 4u);
    group.SetAlpha(-2.0f);
    EXPECT_EQ(group.GetAlpha(), 0.0f);
    // NaN compares unequal to everything, so a plain equality check cannot stop it at the setter.
    // It has to end as 0 here, since a stored NaN would spread through each product of alphas
    // below the group.
    group.SetAlpha(std::nanf(""));
    EXPECT_EQ(group.GetAlpha(), 0.0f);

    GroupChangeReceivers().clear();
    // These are the values a new group starts with, so none of the three calls counts as a change.
    group.SetInteractable(true);
    group.SetBlocksRaycasts(true);
    group.SetIgnoreParentGroups(false);
    EXPECT_TRUE(GroupChangeReceivers().empty());
    group.SetInteractable(false);
    group.SetBlocksRaycasts(false);
    group.SetIgnoreParentGroups(true);
    // Three real changes to two recorders give 3 * 2 = 6 entries. The setters do not gather their
    // changes into one message.
    EXPECT_EQ(GroupChangeReceivers().size(), 6u);
    (void)child;
}

TEST_F(CanvasGroupTest, DisabledOrInactiveGroupsAnnounceNothingUntilEnabled)
{
    Transform& root = MakeNode("root");
    CanvasGroup& group = AddGroup(root);
    Build(root);
    group.SetEnabled(false);
    // Leaving the manager announced once: the alphas below change back.
    EXPECT_EQ(GroupChangeReceivers(), (std::vector<std::string> {"root"}));
    GroupChangeReceivers().clear();
    // The value is stored even though nobody is told. Enabling the group later announces once, and
    // receivers can then read 0.5.
    group.SetAlpha(0.5f);
    EXPECT_TRUE(GroupChangeReceivers().empty());
    EXPECT_EQ(group.GetAlpha(), 0.5f);
    group.SetEnabled(true);
    EXPECT_EQ(GroupChangeReceivers(), (std::vector<std::string> {"root"}));

    GroupChangeReceivers().clear();
    root.GetGameObjectPtr()->SetActive(false);
    // Whatever the deactivation itself announced is thrown away, so the check below covers the
    // alpha change alone. The group is still enabled at this point and stays silent because its
    // GameObject is inactive.
    GroupChangeReceivers().clear();
    group.SetAlpha(0.25f);
    EXPECT_TRUE(GroupChangeReceivers().empty());
}

TEST_F(CanvasGroupTest, ReparentingAnEnabledGroupAnnouncesToItsSubtree)
{
    Transform& root = MakeNode("root");
    Transform& left = MakeNode("left", &root);
    Transform& right = MakeNode("right", &root);
    MakeNode("leaf", &left);
    AddGroup(left);
    Build(root);
    ASSERT_TRUE(left.SetParent(&right, Transform::kWorldPositionStays));
    // The message starts at the node that moved: left and its child leaf hear it, while root and
    // the new parent right do not, as nothing above them changed.
    EXPECT_EQ(GroupChangeReceivers(), (std::vector<std::string> {"left", "leaf"}));
}

TEST_F(CanvasGroupTest, InheritedAlphaMultipliesEnabledGroupsUpToTheCanvas)
{
    Transform& canvas = MakeNode("canvas");
    Transform& outer = MakeNode("outer", &canvas);
    Transform& inner = MakeNode("inner", &outer);
    Transform& image = MakeNode("image", &inner);
    CanvasGroup& onCanvas = AddGroup(canvas);
    CanvasGroup& outerGroup = AddGroup(outer);
    CanvasGroup& innerGroup = AddGroup(inner);
    Build(canvas);
    // The low alpha on the canvas acts as a tripwire: if the walk included it, the first case
    // would give 0.1 * 0.5 * 0.5 = 0.025 instead of 0.25.
    onCanvas.SetAlpha(0.1f);
    outerGroup.SetAlpha(0.5f);
    innerGroup.SetAlpha(0.5f);
    struct Case
    {
        const char* name;
        void (*change)(CanvasGroup& outer, CanvasGroup& inner);
        float alpha;
    };
    // Starting at image, the walk multiplies 0.5 from inner and 0.5 from outer to 0.25. An inner
    // group that ignores its parents ends the walk after its own 0.5, and a disabled outer group
    // counts as a factor of 1, which also leaves 0.5.
    const Case cases[] = {
        {"two nested groups", [](CanvasGroup&, CanvasGroup&) {}, 0.25f},
        {"the inner group ignores its parents", [](CanvasGroup&, CanvasGroup& in) { in.SetIgnoreParentGroups(true); }, 0.5f},
        {"a disabled outer group", [](CanvasGroup& out, CanvasGroup&) { out.SetEnabled(false); }, 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both settings are put back before each case, otherwise the ignore flag from the second
        // case would carry over and hide the effect of the third.
        outerGroup.SetEnabled(true);
        innerGroup.SetIgnoreParentGroups(false);
        c.change(outerGroup, innerGroup);
        // The canvas's own group lies outside the walk.
        EXPECT_FLOAT_EQ(ComputeCanvasGroupAlpha(&image, &canvas, 1.0f), c.alpha);
    }
    // The last case left the outer group disabled. Without this the product below would be 0.5 *
    // 0.5 and not 0.25 * 0.5.
    outerGroup.SetEnabled(true);
    // A nested canvas takes its parent canvas's alpha as the factor; a group that ignores its
    // parents drops it.
    EXPECT_FLOAT_EQ(ComputeCanvasGroupAlpha(&inner, &canvas, 0.5f), 0.25f * 0.5f);
    innerGroup.SetIgnoreParentGroups(true);
    // The factor 0.5 is dropped along with the outer group. Had it been kept, the result would be
    // 0.25.
    EXPECT_FLOAT_EQ(ComputeCanvasGroupAlpha(&inner, &canvas, 0.5f), 0.5f);
    // With no canvas to stop at, the ignoring inner group still ends the walk, so neither outer
    // nor the 0.1 on the canvas is reached.
    EXPECT_FLOAT_EQ(ComputeCanvasGroupAlpha(&image, nullptr, 1.0f), 0.5f);
}

TEST_F(CanvasGroupTest, TheStoredFormEndsWithTheAlphaAndThreeAlignedFlags)
{
    Transform& root = MakeNode("root");
    CanvasGroup& stored = AddGroup(root);
    stored.SetAlpha(0.75f);
    stored.SetInteractable(false);
    stored.SetIgnoreParentGroups(true);
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(stored);
    // The tail holds a 4-byte alpha, three 1-byte flags and one byte of padding, 8 in all. The
    // tests index from the end, so they do not depend on the size of the base fields in front.
    ASSERT_GE(bytes.size(), 8u);
    float alpha = 0.0f;
    // Copied with memcpy because the byte buffer promises no float at this position.
    std::memcpy(&alpha, bytes.data() + bytes.size() - 8, 4);
    EXPECT_EQ(alpha, 0.75f);
    // In stored order: interactable off, blocks raycasts still at its default of on, ignore
    // parents on, then the padding byte.
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t> {0, 1, 1, 0}));

    TypeTree tree;
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, &stored, int32_t(sizeof(CanvasGroup)));
    build.TransferRoot(stored, "CanvasGroup");
    std::vector<TypeTreeIterator> fields;
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        fields.push_back(child);
    // The checks below index the last four fields, which must exist before the subtraction. Base
    // class fields come first and are not examined.
    ASSERT_GE(fields.size(), 4u);
    const char* const names[] = {"m_Alpha", "m_Interactable", "m_BlocksRaycasts", "m_IgnoreParentGroups"};
    for (size_t i = 0; i < 4; ++i)
    {
        const TypeTreeIterator field = fields[fields.size() - 4 + i];
        EXPECT_STREQ(field.Name(), names[i]);
        EXPECT_STREQ(field.Type(), i == 0 ? "float" : "bool");
        EXPECT_EQ(field.GetNode().m_ByteSize, i == 0 ? 4 : 1);
    }
    EXPECT_NE(fields.back().GetNode().m_MetaFlag & 0x4000u, 0u) << "aligned after the last flag";

    // Stored alphas outside [0, 1] are clamped after the read; a short record is refused.
    struct Case
    {
        float stored;
        float loaded;
    };
    for (const Case c : {Case {3.0f, 1.0f}, Case {-1.0f, 0.0f}, Case {std::nanf(""), 0.0f}, Case {0.5f, 0.5f}})
    {
        // Each case starts from the good record and overwrites just the alpha, so the flag checks
        // below also show that a bad alpha does not disturb the fields after it.
        std::vector<uint8_t> hostile = bytes;
        std::memcpy(hostile.data() + hostile.size() - 8, &c.stored, 4);
        CanvasGroup& read = AddGroup(MakeNode("read"));
        EXPECT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(hostile, read).outOfRange);
        read.CheckConsistency();
        EXPECT_EQ(read.GetAlpha(), c.loaded) << c.stored;
        EXPECT_FALSE(read.GetInteractable());
        EXPECT_TRUE(read.GetIgnoreParentGroups());
    }
    // Dropping 3 of the last 8 bytes leaves the alpha and the first flag. Reading the second flag
    // then runs past the end.
    std::vector<uint8_t> truncated(bytes.begin(), bytes.end() - 3);
    CanvasGroup& read = AddGroup(MakeNode("truncated"));
    EXPECT_TRUE(ReadStoredBytes<BinaryStreamReadTransfer>(truncated, read).outOfRange);
}

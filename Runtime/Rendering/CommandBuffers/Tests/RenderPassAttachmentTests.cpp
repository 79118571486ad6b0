// The render pass attachment object: its registration, what a new one reads before a script sets
// anything, its fields one to one, and its stored form (one root node, no bytes, no references).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Rendering/CommandBuffers/RenderPassAttachment.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Remap/RemapFunctor.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/Utilities/ObjectTypeTree.h"

namespace
{
// The device layer has a record of the same name at global scope.
using AttachmentObject = Experimental::Rendering::RenderPassAttachment;

// Counts the references a remap visits.
class AttachmentTransferCountingRemap final : public RemapFunctor
{
public:
    // The id goes back unchanged, so a remap run with this functor only counts and leaves the
    // visited object's references as they were.
    int32_t Remap(int32_t instanceID, uint32_t) override
    {
        ++visited;
        return instanceID;
    }
    int32_t visited = 0;
};
}

// Each test starts with the classes registered, because creating an attachment and reading its
// type record both depend on that registration.
class RenderPassAttachmentTest : public testing::Test
{
protected:
    void SetUp() override { EnsureAllClassesRegistered(); }
};

// Reads every getter of an attachment no setter has touched, so a field left uninitialized at
// creation would show here.
TEST_F(RenderPassAttachmentTest, ANewAttachmentIsARegisteredRootObjectThatReadsAllZero)
{
    const TypeRecord* type = AttachmentObject::GetClassTypeRecord();
    // A fatal check, since the next lines read through the pointer. The expectations after it are
    // independent, and one failing does not hide the others.
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->className, "RenderPassAttachment");
    EXPECT_EQ(type->persistentTypeID, 1571458007);
    EXPECT_EQ(type->base, Object::GetClassTypeRecord());

    AttachmentObject* attachment = AttachmentObject::CreateAttachment();
    ASSERT_NE(attachment, nullptr);
    EXPECT_NE(attachment->GetInstanceID(), 0);
    // Creation must also enter the object in the registry: its nonzero instance ID has to lead
    // back to the same pointer.
    EXPECT_EQ(FindRegisteredObject(attachment->GetInstanceID()), attachment);
    EXPECT_EQ(attachment->GetTypeRecord(), type);
    EXPECT_EQ(attachment->GetLoadAction(), 0);
    EXPECT_EQ(attachment->GetStoreAction(), 0);
    EXPECT_EQ(attachment->GetFormat(), 0);
    for (const RenderTargetIdentifier& target : {attachment->GetLoadStoreTarget(), attachment->GetResolveTarget()})
    {
        EXPECT_EQ(target.type, 0);
        EXPECT_EQ(target.nameID, 0);
        EXPECT_EQ(target.instanceID, 0);
    }
    // The OR of the five words is zero only when all 40 bytes are zero, which also covers the 28
    // bytes that the identifier getters above do not show.
    for (const ScriptRenderTargetBytes* bytes : {&attachment->GetLoadStoreTargetBytes(), &attachment->GetResolveTargetBytes()})
        EXPECT_EQ(bytes->words[0] | bytes->words[1] | bytes->words[2] | bytes->words[3] | bytes->words[4], 0u);
    const ColorRGBAf& color = attachment->GetClearColor();
    EXPECT_EQ(color.r + color.g + color.b + color.a, 0.0f);
    // Alpha starts at 0 too, so an unset clear color is transparent black and not opaque black.
    EXPECT_EQ(color.a, 0.0f);
    EXPECT_EQ(attachment->GetClearDepth(), 0.0f);
    EXPECT_EQ(attachment->GetClearStencil(), 0u);
    DestroyObjectInstance(attachment);
}

// Neighbouring fields get different values (1, 2 and 9 for the three integers), so a setter that
// wrote into the wrong field would be noticed.
TEST_F(RenderPassAttachmentTest, EachPropertyReadsBackWhatWasSet)
{
    AttachmentObject* attachment = AttachmentObject::CreateAttachment();
    ASSERT_NE(attachment, nullptr);
    attachment->SetLoadAction(1);
    attachment->SetStoreAction(2);
    attachment->SetFormat(9);
    // The negative name ID checks that the sign survives the packing into the 40-byte form.
    attachment->SetLoadStoreTarget(RenderTargetIdentifier{2, -1, 0});
    attachment->SetResolveTarget(RenderTargetIdentifier{0, 17, 33});
    // Quarters and halves are exact in binary floating point, so the getter can be compared with
    // plain equality.
    attachment->SetClearColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    attachment->SetClearDepth(1.0f);
    attachment->SetClearStencil(0xFFu);
    EXPECT_EQ(attachment->GetLoadAction(), 1);
    EXPECT_EQ(attachment->GetStoreAction(), 2);
    EXPECT_EQ(attachment->GetFormat(), 9);
    EXPECT_EQ(attachment->GetLoadStoreTarget().type, 2);
    EXPECT_EQ(attachment->GetLoadStoreTarget().nameID, -1);
    EXPECT_EQ(attachment->GetResolveTarget().nameID, 17);
    EXPECT_EQ(attachment->GetResolveTarget().instanceID, 33);
    EXPECT_EQ(attachment->GetClearColor().b, 0.75f);
    EXPECT_EQ(attachment->GetClearDepth(), 1.0f);
    EXPECT_EQ(attachment->GetClearStencil(), 0xFFu);
    DestroyObjectInstance(attachment);
}

// Scripts store whole 40-byte identifiers; the engine's view is their first 12 bytes, and
// writing that view leaves the rest as the script stored it.
TEST_F(RenderPassAttachmentTest, TargetsKeepAllFortyBytesAndTheIdentifierIsTheirFirstTwelve)
{
    AttachmentObject* attachment = AttachmentObject::CreateAttachment();
    ASSERT_NE(attachment, nullptr);
    // In little-endian order the low half of the first word is the type (0x14) and its high half
    // the name ID (7). The low half of the second word is the instance ID (5), and its high half,
    // 0x11111111, lies just past the identifier.
    const ScriptRenderTargetBytes stored{{0x0000000700000014ull, 0x1111111100000005ull, 0x2222222222222222ull,
        0x3333333333333333ull, 0x4444444444444444ull}};
    attachment->SetLoadStoreTargetBytes(stored);
    // The two targets hold different words, so storage shared between them would fail the
    // comparison below.
    attachment->SetResolveTargetBytes(ScriptRenderTargetBytes{{1, 2, 3, 4, 5}});
    EXPECT_EQ(std::memcmp(&attachment->GetLoadStoreTargetBytes(), &stored, sizeof(stored)), 0);
    EXPECT_EQ(attachment->GetResolveTargetBytes().words[4], 5u);
    EXPECT_EQ(attachment->GetLoadStoreTarget().type, 0x14);
    EXPECT_EQ(attachment->GetLoadStoreTarget().nameID, 7);
    EXPECT_EQ(attachment->GetLoadStoreTarget().instanceID, 5);

    // Only the first word and the low half of the second may change. The -1 fills the upper half
    // of the first word and must not carry into the instance ID, which has to read 9.
    attachment->SetLoadStoreTarget(RenderTargetIdentifier{20, -1, 9});
    const ScriptRenderTargetBytes& after = attachment->GetLoadStoreTargetBytes();
    EXPECT_EQ(attachment->GetLoadStoreTarget().instanceID, 9);
    // The fourth integer (bytes 12-15) and the words after it are the script's.
    EXPECT_EQ(after.words[1] >> 32, 0x11111111u);
    EXPECT_EQ(after.words[2], stored.words[2]);
    EXPECT_EQ(after.words[4], stored.words[4]);
    DestroyObjectInstance(attachment);
}

TEST_F(RenderPassAttachmentTest, TheStoredFormIsOneRootNodeAndNoBytes)
{
    AttachmentObject* attachment = AttachmentObject::CreateAttachment();
    ASSERT_NE(attachment, nullptr);
    // Values other than zero, so that the checks at the end can tell an untouched object from one
    // that was reset or overwritten.
    attachment->SetLoadAction(1);
    attachment->SetClearStencil(7);

    TypeTree tree;
    GenerateTypeTreeOf(*attachment, tree, 0);
    const TypeTreeIterator root = tree.Root();
    // The root is dereferenced next, so a missing one has to end the test here.
    ASSERT_FALSE(root.IsNull());
    EXPECT_STREQ(root.Name(), "Base");
    EXPECT_STREQ(root.Type(), "RenderPassAttachment");
    // The mask keeps the low twelve bits of the flag; bits above them are not checked.
    EXPECT_EQ(root.GetNode().m_MetaFlag & 0xFFFu, 0u);
    // No child means that none of the attachment's fields are part of its stored form, even though
    // two of them were just set.
    EXPECT_TRUE(root.FirstChild().IsNull());

    // Both the plain and the swapped writer are run, since the output must be empty whichever byte
    // order is chosen.
    EXPECT_TRUE(WriteStoredBytes<BinaryStreamWriteTransfer>(*attachment).empty());
    EXPECT_TRUE(WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(*attachment).empty());

    // It holds no reference for a remap to visit.
    AttachmentTransferCountingRemap remap;
    PPtrRemapTransfer remapTransfer;
    remapTransfer.Init(0, true);
    remapTransfer.SetRemapFunctor(&remap);
    attachment->TransferReferenceRemap(remapTransfer);
    EXPECT_EQ(remap.visited, 0);

    // Stored data whose root names another type is taken as it is, and nothing is read from it.
    TypeTree stored;
    TypeTreeBuildTransfer build;
    build.Init(&stored, 0, attachment, 64);
    build.TransferRoot(*attachment, "SomethingElse");
    // The byte vector is empty, so reading even one field would run past its end. An end position
    // of 0 shows that the mismatched root name did not make the reader consume anything.
    const StoredReadResult read = ReadTypeChecked(stored, std::vector<uint8_t>(), *attachment, 0, nullptr, "RenderPassAttachment");
    EXPECT_FALSE(read.outOfRange);
    EXPECT_EQ(read.endPosition, 0u);
    EXPECT_EQ(attachment->GetLoadAction(), 1);
    EXPECT_EQ(attachment->GetClearStencil(), 7u);
    DestroyObjectInstance(attachment);
}

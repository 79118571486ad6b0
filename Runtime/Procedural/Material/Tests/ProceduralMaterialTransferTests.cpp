// ProceduralMaterial's stored form: field order, round trips in the binary and type-checked
// kinds, the flags' side effects (0x20000 dropped, the old 0x1 as loading behaviour), the
// empty prototype name and the size of old data held in "m_MaximumSize".
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Procedural/Archive/SubstanceArchive.h"
#include "Runtime/Procedural/Inputs/SubstanceInput.h"
#include "Runtime/Procedural/Material/ProceduralMaterial.h"
#include "Runtime/Procedural/Texture/ProceduralTexture.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"

namespace
{
// Objects made through this fixture go into m_Objects, which the base class supplies. Most tests
// store a filled material and read it back into a second one that already has a different name, so
// a value that comes back right was taken from the bytes or set by the reader.
class ProceduralMaterialTransferTest : public TextureTestBase
{
protected:
    ProceduralMaterial* Make(const char* name)
    {
        ProceduralMaterial* material =
            static_cast<ProceduralMaterial*>(CreateObjectOfType(ProceduralMaterial::GetClassTypeRecord()));
        material->SetName(name);
        m_Objects.push_back(material);
        return material;
    }
    // The texture and the package are real objects, referred to by instance ID, so a test can
    // compare the IDs after a read. Tests change single fields of this material and rely on the
    // rest, such as the height of 10 and the name "Rock".
    ProceduralMaterial* MakeFilled()
    {
        ProceduralMaterial* material = Make("Rock");
        material->m_Width = 8;
        material->m_Height = 10;
        material->m_GenerateMipmaps = false;
        ProceduralTexture* texture = MakeTexture<ProceduralTexture>();
        material->GetTextureIDs().push_back(texture->GetInstanceID());
        SubstanceArchive* archive = static_cast<SubstanceArchive*>(CreateObjectOfType(SubstanceArchive::GetClassTypeRecord()));
        m_Objects.push_back(archive);
        material->SetPackageID(archive->GetInstanceID());
        material->GetData().m_Flags = kProceduralReadable | kProceduralAnimated;
        material->GetData().m_LoadingBehavior = 4;
        SubstanceInput input;
        input.name.assign("roughness");
        // The cached bit is set so that the read can show it being dropped; the clamp bit next to
        // it must survive.
        input.flags = kSubstanceInputClamp | kSubstanceInputCached;
        material->GetData().m_Inputs.push_back(input);
        material->GetData().m_PrototypeName.assign("RockGraph");
        material->SetAnimationUpdateRate(30);
        // The bytes run 1, 4, 7 up to 46, all different, so a shifted or reordered hash would not
        // compare equal.
        for (int i = 0; i < 16; ++i)
            material->GetData().m_Hash[i] = uint8_t(i * 3 + 1);
        return material;
    }
    // Gives the field tree and the bytes of one object, as the type-checked reader needs both. The
    // material is not const because writing changes it: the 0x20000 flag is cleared and an empty
    // prototype name is filled in. A second Store of the same object therefore starts from the
    // changed state.
    static StoredObject Store(ProceduralMaterial& material)
    {
        StoredObject stored;
        TypeTreeBuildTransfer build;
        build.Init(&stored.tree, 0, &material, int32_t(sizeof(ProceduralMaterial)));
        // This outer field becomes the root of the tree, so the material's own fields are the
        // root's direct children, where FindField looks for them.
        build.BeginField("Base", "ProceduralMaterial", &material, 0);
        material.TransferTypeTreeBuild(build);
        build.EndField();
        stored.bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(material);
        return stored;
    }
    // Looks only at the root's direct children and compares whole names. Without a match it
    // returns a null iterator, so check IsNull before renaming through the result.
    static TypeTreeIterator FindField(const TypeTree& tree, const char* name)
    {
        for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
            if (std::strcmp(child.Name(), name) == 0)
                return child;
        return TypeTreeIterator();
    }
};
} // namespace

TEST_F(ProceduralMaterialTransferTest, TheFieldsFollowTheMaterialPartInOrder)
{
    ProceduralMaterial* material = MakeFilled();
    const StoredObject stored = Store(*material);
    core::string text;
    TypeTreeIterator::DumpText(stored.tree.Root(), text, 0);
    const std::string dump(text.c_str());
    // The leading tab and trailing space or type pin a whole field name. The two entries without a
    // tab are the element types, expected inside the vectors named just before them.
    const char* order[] = {"\tm_Shader ", "\tm_Width Type:int", "\tm_Height Type:int", "\tm_GenerateMipmaps Type:bool",
        "\tm_Textures Type:vector", "PPtr<ProceduralTexture>", "\tm_Flags Type:unsigned int", "\tm_LoadingBehavior Type:int",
        "\tm_SubstancePackage Type:PPtr<SubstanceArchive>", "\tm_Inputs Type:vector", "SubstanceInput",
        "\tm_PrototypeName Type:string", "\tm_AnimationUpdateRate Type:int", "\tm_Hash Type:Hash128"};
    size_t at = 0;
    for (const char* field : order)
    {
        const size_t found = dump.find(field, at);
        ASSERT_NE(found, std::string::npos) << field << "\n" << dump;
        // Each search starts where the last match began, so a field that only appears earlier in
        // the dump is not found and the assertion prints the whole dump.
        at = found;
    }
}

TEST_F(ProceduralMaterialTransferTest, EveryReaderGivesBackTheFieldsAndDropsTheInputsCachedFlag)
{
    ProceduralMaterial* source = MakeFilled();
    const StoredObject stored = Store(*source);
    for (const bool typeChecked : {false, true})
    {
        SCOPED_TRACE(typeChecked ? "type-checked" : "binary");
        ProceduralMaterial* read = Make("Other");
        // The type-checked reader is guided by the tree, while the binary one gets the bytes alone
        // and depends on reading in exactly the order they were written.
        const StoredReadResult result = typeChecked
            ? ReadTypeChecked(stored.tree, stored.bytes, *read, 0, nullptr, "ProceduralMaterial")
            : ReadStoredBytes<BinaryStreamReadTransfer>(stored.bytes, *read);
        EXPECT_FALSE(result.outOfRange);
        // Ending exactly at the size shows that no field was skipped or read with the wrong width.
        EXPECT_EQ(result.endPosition, stored.bytes.size());
        EXPECT_EQ(read->m_Width, 8);
        EXPECT_EQ(read->m_Height, 10);
        EXPECT_FALSE(read->m_GenerateMipmaps);
        ASSERT_EQ(read->GetTextureIDs().size(), 1u);
        EXPECT_EQ(read->GetTextureIDs()[0], source->GetTextureIDs()[0]);
        EXPECT_EQ(read->GetPackageID(), source->GetPackageID());
        EXPECT_EQ(read->GetData().m_Flags, uint32_t(kProceduralReadable | kProceduralAnimated));
        EXPECT_EQ(read->GetData().m_LoadingBehavior, 4);
        ASSERT_EQ(read->GetData().m_Inputs.size(), 1u);
        // The input was stored with clamp and cached; after the read cached is gone, clamp is kept
        // and push is set.
        EXPECT_EQ(read->GetData().m_Inputs[0].flags, uint32_t(kSubstanceInputClamp | kSubstanceInputPush));
        EXPECT_EQ(read->GetData().m_PrototypeName, "RockGraph");
        EXPECT_EQ(read->GetAnimationUpdateRate(), 30);
        EXPECT_EQ(0, std::memcmp(read->GetData().m_Hash, source->GetData().m_Hash, 16));
    }
}

TEST_F(ProceduralMaterialTransferTest, TheInputChangedFlagIsStoredButLeavesTheObject)
{
    ProceduralMaterial* plain = MakeFilled();
    const std::vector<uint8_t> plainBytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*plain);
    ProceduralMaterial* changed = MakeFilled();
    changed->GetData().m_Flags |= kProceduralInputsChanged;
    const std::vector<uint8_t> changedBytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*changed);
    EXPECT_NE(changedBytes, plainBytes) << "the bit is written";
    // The write itself clears the bit, so code that needs it must look before the object is
    // stored.
    EXPECT_EQ(changed->GetData().m_Flags & kProceduralInputsChanged, 0u) << "and gone from the object after the write";
    ProceduralMaterial* read = Make("Read");
    ReadStoredBytes<BinaryStreamReadTransfer>(changedBytes, *read);
    // The reader does not bring the bit back either: only the two flags set by MakeFilled remain.
    EXPECT_EQ(read->GetData().m_Flags, uint32_t(kProceduralReadable | kProceduralAnimated));
}

TEST_F(ProceduralMaterialTransferTest, OldDataTurnsItsGenerateFlagIntoTheLoadingBehaviour)
{
    // Stored flags 0x20001 without a "m_LoadingBehavior" field: the field is renamed in the tree,
    // so the type-checked reader skips its bytes as unknown.
    ProceduralMaterial* source = MakeFilled();
    source->GetData().m_Flags = 0x20001;
    source->GetData().m_LoadingBehavior = 0;
    // The writer drops 0x20000 only after writing it.
    StoredObject stored = Store(*source);
    TypeTreeIterator behaviour = FindField(stored.tree, "m_LoadingBehavior");
    ASSERT_FALSE(behaviour.IsNull());
    // Only the name in the tree changes. The bytes stay where they are, so the fields after this
    // one are still found at their places.
    stored.tree.SetFieldName(behaviour, "m_SomethingElse");
    ProceduralMaterial* read = Make("Read");
    // Three outcomes can be told apart: 5 if the reader leaves the field alone, 0 if it takes the
    // stored bytes, and 1 if it converts the old flag.
    read->GetData().m_LoadingBehavior = 5;
    ReadTypeChecked(stored.tree, stored.bytes, *read, 0, nullptr, "ProceduralMaterial");
    // Of 0x20001, the 0x20000 part is dropped and the 0x1 part moves to the loading behaviour,
    // which leaves 0.
    EXPECT_EQ(read->GetData().m_Flags, 0u);
    EXPECT_EQ(read->GetData().m_LoadingBehavior, 1);

    // With the field present the stored behaviour wins, in both readers.
    const StoredObject full = Store(*source);
    ProceduralMaterial* binary = Make("Binary");
    ReadStoredBytes<BinaryStreamReadTransfer>(full.bytes, *binary);
    EXPECT_EQ(binary->GetData().m_Flags, 0u);
    EXPECT_EQ(binary->GetData().m_LoadingBehavior, 0);
}

TEST_F(ProceduralMaterialTransferTest, DataOfVersionTwoGivesItsMaximumSizeToBothSides)
{
    ProceduralMaterial* source = MakeFilled();
    source->m_Width = 10;
    StoredObject stored = Store(*source);
    // The version sits on the root node. Together with the renamed fields below it makes new bytes
    // look like old data without a hand-written byte array.
    stored.tree.GetNode(stored.tree.Root()).m_Version = 2;
    TypeTreeIterator width = FindField(stored.tree, "m_Width");
    TypeTreeIterator height = FindField(stored.tree, "m_Height");
    ASSERT_FALSE(width.IsNull());
    ASSERT_FALSE(height.IsNull());
    // The stored width, 10, now answers to the old name, and the tree has no m_Width or m_Height
    // left.
    stored.tree.SetFieldName(width, "m_MaximumSize");
    stored.tree.SetFieldName(height, "m_Unused");
    TypeTreeIterator mipmaps = FindField(stored.tree, "m_GenerateMipmaps");
    stored.tree.SetFieldName(mipmaps, "m_Unused2");
    ProceduralMaterial* read = Make("Read");
    // Both the stored value and this starting value are false, so a true after the read can only
    // have been set by the reader.
    read->m_GenerateMipmaps = false;
    ReadTypeChecked(stored.tree, stored.bytes, *read, 0, nullptr, "ProceduralMaterial");
    EXPECT_EQ(read->m_Width, 10);
    EXPECT_EQ(read->m_Height, 10);
    EXPECT_TRUE(read->m_GenerateMipmaps) << "absent, the mip maps are generated";
}

TEST_F(ProceduralMaterialTransferTest, AnEmptyPrototypeNameIsWrittenEmptyAndBecomesTheObjectsName)
{
    ProceduralMaterial* unnamed = MakeFilled();
    unnamed->GetData().m_PrototypeName.assign("");
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*unnamed);
    EXPECT_EQ(unnamed->GetData().m_PrototypeName, "Rock") << "taken after the write";
    ProceduralMaterial* named = MakeFilled();
    named->GetData().m_PrototypeName.assign("Rock");
    // "Rock" adds four characters to an otherwise equally large object. Had the empty name been
    // filled in before the write, both sizes would be the same.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*named).size(), bytes.size() + 4) << "the empty name was written";
    // The reading object starts out as "Read", so a prototype name of "Rock" proves that the
    // fallback uses the name from the data, not the one held before.
    ProceduralMaterial* read = Make("Read");
    ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *read);
    EXPECT_EQ(read->GetData().m_PrototypeName, "Rock") << "the stored object's name";
}

// A stored Shader's fields after its name: every read makes a new parsed form (also after the
// old one was released), a shader without one writes an empty one, the slice arrays are written
// empty and the baked flag as 1, and the reference remap visits the dependencies alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/Serialized/ShaderStoredForm.h"
#include "Runtime/Rendering/Shaders/Serialized/Tests/SerializedRecordTestSupport.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"

namespace
{
struct StoredFormRoot
{
    ShaderStoredForm form;

    static const char* GetTypeString() { return "Shader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        form.Transfer(transfer);
    }
};

// A shader stored with a parsed form of its name alone.
struct OldShaderRoot
{
    struct ParsedForm
    {
        core::string m_Name {"Test/Old", kMemString};
        static const char* GetTypeString() { return "SerializedShader"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_Name, "m_Name");
        }
    } m_ParsedForm;

    static const char* GetTypeString() { return "Shader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ParsedForm, "m_ParsedForm");
    }
};

class CountingRemap : public RemapFunctor
{
public:
    int32_t Remap(int32_t instanceID, uint32_t metaFlags) override
    {
        seen.push_back(instanceID);
        return instanceID + 100;
    }
    std::vector<int32_t> seen;
};
}

TEST(ShaderStoredForm, EveryReadMakesANewParsedFormAndAReleasedOneWritesEmpty)
{
    StoredFormRoot source;
    source.form.GetParsedForm()->m_Name = "Test/Stored";
    source.form.GetParsedForm()->m_SubShaders.resize(2);
    source.form.m_ShaderIsBaked = false;
    const std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(source);
    // The five slice counts, the dependency count and the flag, written as 1 whatever the member holds.
    const std::vector<uint8_t> tail = StoredBytes(false).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).U8(1).Raw({0, 0, 0}).Bytes();
    ASSERT_GE(stored.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), stored.end() - std::ptrdiff_t(tail.size())));

    StoredFormRoot read;
    read.form.ReleaseParsedForm();  // as after the run-time form was built
    ASSERT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(stored, read).outOfRange);
    ASSERT_NE(read.form.GetParsedForm(), nullptr);
    EXPECT_EQ(read.form.GetParsedForm()->m_Name, "Test/Stored");
    EXPECT_EQ(read.form.GetParsedForm()->m_SubShaders.size(), 2u);
    EXPECT_TRUE(read.form.m_ShaderIsBaked);
    EXPECT_TRUE(read.form.GetProgramBlob().IsEmpty());  // no slices: nothing unpacked

    // Read again from data that lacks most fields: a new form takes their defaults, where the
    // old one filled a second time would keep what the first read left.
    read.form.GetParsedForm()->m_FallbackName = "Stale";
    OldShaderRoot old;
    TypeTree tree(kMemTempAlloc);
    BuildRecordTree(old, tree, "Shader");
    ASSERT_TRUE(ReadRecordTypeChecked(tree, WriteStoredBytes<BinaryStreamWriteTransfer>(old), read, "Shader"));
    EXPECT_EQ(read.form.GetParsedForm()->m_Name, "Test/Old");
    EXPECT_TRUE(read.form.GetParsedForm()->m_FallbackName.empty());
    EXPECT_TRUE(read.form.GetParsedForm()->m_SubShaders.empty());

    StoredFormRoot fresh;
    StoredFormRoot released;
    released.form.ReleaseParsedForm();
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(released), WriteStoredBytes<BinaryStreamWriteTransfer>(fresh));
}

TEST(ShaderStoredForm, ARefusedReadLeavesNoSubShaders)
{
    StoredFormRoot source;
    source.form.GetParsedForm()->m_Name = "Test/Cut";
    source.form.GetParsedForm()->m_SubShaders.resize(3);
    source.form.GetParsedForm()->m_SubShaders[2].m_Passes.resize(1);
    std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(source);
    // Cut inside the last sub-shader's pass: the first two sub-shaders were read whole.
    stored.resize(stored.size() - 200);
    StoredFormRoot read;
    LogCapture capture;
    EXPECT_TRUE(ReadStoredBytes<BinaryStreamReadTransfer>(stored, read).outOfRange);
    ASSERT_NE(read.form.GetParsedForm(), nullptr);
    EXPECT_TRUE(read.form.GetParsedForm()->m_SubShaders.empty());
    EXPECT_TRUE(read.form.GetProgramBlob().IsEmpty());
}

TEST(ShaderStoredForm, TheRemapVisitsTheDependenciesAlone)
{
    StoredFormRoot root;
    root.form.m_Dependencies.push_back(ShaderReference {12});
    root.form.m_Dependencies.push_back(ShaderReference {-4});
    root.form.GetParsedForm()->m_SubShaders.resize(1);
    CountingRemap remap;
    PPtrRemapTransfer transfer;
    transfer.Init(0, true);
    transfer.SetRemapFunctor(&remap);
    transfer.TransferRoot(root, "Shader");
    EXPECT_EQ(remap.seen, (std::vector<int32_t> {12, -4}));
    EXPECT_EQ(root.form.m_Dependencies[0].m_InstanceID, 112);
    EXPECT_EQ(root.form.m_Dependencies[1].m_InstanceID, 96);
}

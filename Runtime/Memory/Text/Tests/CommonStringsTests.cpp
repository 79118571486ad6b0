#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Memory/Tests/RecordingAllocator.h"
#include "Runtime/Memory/Text/CommonStrings.h"

namespace
{
struct CommonStringOffsetRow
{
    size_t offset;
    const char* text;
};

// Type trees store these offsets in files, so every one of them is pinned here.
const CommonStringOffsetRow kCommonStringOffsets[] = {
    {0, "AABB"}, {5, "AnimationClip"}, {19, "AnimationCurve"}, {34, "AnimationState"}, {49, "Array"}, {55, "Base"},
    {60, "BitField"}, {69, "bitset"}, {76, "bool"}, {81, "char"}, {86, "ColorRGBA"}, {96, "Component"},
    {106, "data"}, {111, "deque"}, {117, "double"}, {124, "dynamic_array"}, {138, "FastPropertyName"},
    {155, "first"}, {161, "float"}, {167, "Font"}, {172, "GameObject"}, {183, "Generic Mono"}, {196, "GradientNEW"},
    {208, "GUID"}, {213, "GUIStyle"}, {222, "int"}, {226, "list"}, {231, "long long"}, {241, "map"},
    {245, "Matrix4x4f"}, {256, "MdFour"}, {263, "MonoBehaviour"}, {277, "MonoScript"}, {288, "m_ByteSize"},
    {299, "m_Curve"}, {307, "m_EditorClassIdentifier"}, {331, "m_EditorHideFlags"}, {349, "m_Enabled"},
    {359, "m_ExtensionPtr"}, {374, "m_GameObject"}, {387, "m_Index"}, {395, "m_IsArray"}, {405, "m_IsStatic"},
    {416, "m_MetaFlag"}, {427, "m_Name"}, {434, "m_ObjectHideFlags"}, {452, "m_PrefabInternal"},
    {469, "m_PrefabParentObject"}, {490, "m_Script"}, {499, "m_StaticEditorFlags"}, {519, "m_Type"},
    {526, "m_Version"}, {536, "Object"}, {543, "pair"}, {548, "PPtr<Component>"}, {564, "PPtr<GameObject>"},
    {581, "PPtr<Material>"}, {596, "PPtr<MonoBehaviour>"}, {616, "PPtr<MonoScript>"}, {633, "PPtr<Object>"},
    {646, "PPtr<Prefab>"}, {659, "PPtr<Sprite>"}, {672, "PPtr<TextAsset>"}, {688, "PPtr<Texture>"},
    {702, "PPtr<Texture2D>"}, {718, "PPtr<Transform>"}, {734, "Prefab"}, {741, "Quaternionf"}, {753, "Rectf"},
    {759, "RectInt"}, {767, "RectOffset"}, {778, "second"}, {785, "set"}, {789, "short"}, {795, "size"},
    {800, "SInt16"}, {807, "SInt32"}, {814, "SInt64"}, {821, "SInt8"}, {827, "staticvector"}, {840, "string"},
    {847, "TextAsset"}, {857, "TextMesh"}, {866, "Texture"}, {874, "Texture2D"}, {884, "Transform"},
    {894, "TypelessData"}, {907, "UInt16"}, {914, "UInt32"}, {921, "UInt64"}, {928, "UInt8"}, {934, "unsigned int"},
    {947, "unsigned long long"}, {966, "unsigned short"}, {981, "vector"}, {988, "Vector2f"}, {997, "Vector3f"},
    {1006, "Vector4f"}, {1015, "m_ScriptingClassIdentifier"}, {1042, "Gradient"}, {1051, "Type*"},
    {1057, "int2_storage"}, {1070, "int3_storage"}, {1083, "BoundsInt"}, {1093, ""},
};

class CommonStringTableLabel : public RecordingLabelTest
{
};
} // namespace

TEST(TypeTreeCommonStrings, EveryNameSitsAtItsStoredOffset)
{
    ASSERT_EQ(sizeof(kCommonStringOffsets) / sizeof(kCommonStringOffsets[0]), size_t(kTypeTreeCommonStringCount));
    for (const CommonStringOffsetRow& row : kCommonStringOffsets)
    {
        SCOPED_TRACE(row.text);
        ASSERT_LT(row.offset, kTypeTreeCommonStringsSize);
        EXPECT_STREQ(TypeTreeCommonStrings + row.offset, row.text);
    }
}

TEST(TypeTreeCommonStrings, WalkingTheBlockYields104NamesAndAFinalEmptyText)
{
    int count = 0;
    const char* last = nullptr;
    for (const char* text = GetTypeTreeCommonStringsBegin(); text < GetTypeTreeCommonStringsEnd();
         text += std::strlen(text) + 1)
    {
        ASSERT_LT(count, kTypeTreeCommonStringCount);
        EXPECT_STREQ(text, kCommonStringOffsets[count].text);
        last = text;
        ++count;
    }
    EXPECT_EQ(count, kTypeTreeCommonStringCount);
    EXPECT_EQ(last, GetTypeTreeCommonEmptyString());
    EXPECT_EQ(GetTypeTreeCommonStringsEnd() - GetTypeTreeCommonStringsBegin(), 1094);
    EXPECT_EQ(GetTypeTreeCommonStringsEnd()[-1], '\0');
    EXPECT_EQ(GetTypeTreeCommonStringsEnd()[-2], '\0');
}

TEST(TypeTreeCommonStrings, OnlyPointersInsideTheBlockCountAsCommon)
{
    const char equalElsewhere[] = "AABB";
    EXPECT_TRUE(IsTypeTreeCommonString(GetTypeTreeCommonStringsBegin()));
    EXPECT_TRUE(IsTypeTreeCommonString(GetTypeTreeCommonEmptyString()));
    EXPECT_TRUE(IsTypeTreeCommonString(TypeTreeCommonStrings + 7)); // inside "AnimationClip"
    EXPECT_FALSE(IsTypeTreeCommonString(GetTypeTreeCommonStringsEnd()));
    EXPECT_FALSE(IsTypeTreeCommonString(GetTypeTreeCommonStringsBegin() - 1));
    EXPECT_FALSE(IsTypeTreeCommonString(equalElsewhere));
    EXPECT_FALSE(IsTypeTreeCommonString(nullptr));
}

TEST(HashCommonString, MatchesThe32BitFnv1aReferenceValues)
{
    const struct
    {
        const char* text;
        uint32_t hash;
    } kRows[] = {
        {"", 0x811C9DC5u},   // the offset basis: nothing mixed in
        {"a", 0xE40C292Cu},
        {"foobar", 0xBF9CF968u},
        {"\xff", 0x7A0B824Eu}, // bytes are taken unsigned
    };
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(HashCommonString(row.text), row.hash);
    }
}

TEST_F(CommonStringTableLabel, ATableHoldsEveryTextOnceInItsHashBucketUnderTheTablesLabel)
{
    CommonStringTable* table = CreateCommonStringTable(m_Label);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->m_Label, int32_t(m_Label));

    size_t entries = 0;
    int nonEmptyBuckets = 0;
    for (uint32_t bucket = 0; bucket < kCommonStringBucketCount; ++bucket)
    {
        const dynamic_array<CommonStringEntry>& entriesOfBucket = table->m_Buckets[bucket];
        EXPECT_EQ(entriesOfBucket.GetMemoryLabel(), m_Label);
        // Trimmed to its entries once filled.
        EXPECT_EQ(entriesOfBucket.capacity(), entriesOfBucket.size());
        nonEmptyBuckets += entriesOfBucket.empty() ? 0 : 1;
        const char* previous = nullptr;
        for (const CommonStringEntry& entry : entriesOfBucket)
        {
            EXPECT_TRUE(IsTypeTreeCommonString(entry.m_Text));
            EXPECT_EQ(entry.m_Hash, HashCommonString(entry.m_Text));
            EXPECT_EQ(entry.m_Hash % kCommonStringBucketCount, bucket);
            // Entries keep the block's order.
            if (previous != nullptr)
            {
                EXPECT_LT(previous, entry.m_Text);
            }
            previous = entry.m_Text;
            ++entries;
        }
    }
    EXPECT_EQ(entries, size_t(kTypeTreeCommonStringCount));
    // One table object and one block per bucket in use, nothing else.
    EXPECT_EQ(m_Allocator.LiveBlocks(), 1 + nonEmptyBuckets);

    for (const CommonStringOffsetRow& row : kCommonStringOffsets)
    {
        SCOPED_TRACE(row.text);
        const dynamic_array<CommonStringEntry>& bucket = table->m_Buckets[HashCommonString(row.text) % kCommonStringBucketCount];
        int found = 0;
        for (const CommonStringEntry& entry : bucket)
            found += entry.m_Text == TypeTreeCommonStrings + row.offset ? 1 : 0;
        EXPECT_EQ(found, 1);
    }
    DestroyCommonStringTable(table);
    EXPECT_EQ(m_Allocator.LiveBlocks(), 0);
}

TEST_F(CommonStringTableLabel, ClearingTheBucketsKeepsOnlyTheTableObject)
{
    CommonStringTable* table = CreateCommonStringTable(m_Label);
    ASSERT_NE(table, nullptr);
    ClearCommonStringTableBuckets(*table);
    EXPECT_EQ(m_Allocator.LiveBlocks(), 1);
    for (const dynamic_array<CommonStringEntry>& bucket : table->m_Buckets)
    {
        EXPECT_TRUE(bucket.empty());
        EXPECT_EQ(bucket.GetMemoryLabel(), m_Label);
    }
    DestroyCommonStringTable(table);
    DestroyCommonStringTable(nullptr);
}

TEST_F(CommonStringTableLabel, ARefusedTableObjectGivesNoTable)
{
    m_Allocator.m_FailRequests = true;
    EXPECT_EQ(CreateCommonStringTable(m_Label), nullptr);
    EXPECT_EQ(m_Allocator.LiveBlocks(), 0);
}

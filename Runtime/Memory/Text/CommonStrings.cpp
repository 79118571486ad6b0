/*
 * Defines one constant block of NUL-terminated type and field names, addressed by byte offset, and
 * a hash table that finds those names by text. CreateCommonStringTable walks the block once,
 * hashes each text and files it in a bucket chosen by the hash. The table and its buckets share
 * one memory label, which is also needed to free them. A table can be emptied with
 * ClearCommonStringTableBuckets, but its own memory is released only by DestroyCommonStringTable.
 */
#include "Runtime/Memory/Text/CommonStrings.h"

#include <cstring>
#include <new>

#include "Runtime/Memory/Allocation.h"

// One literal per text, its offset beside it; the literal's own terminator is the NUL of the
// final empty text at offset 1093. The size check catches a text added, dropped or misspelt.
#define QUELT_TYPE_TREE_COMMON_STRINGS \
    /*    0 */ "AABB\0"                            \
    /*    5 */ "AnimationClip\0"                   \
    /*   19 */ "AnimationCurve\0"                  \
    /*   34 */ "AnimationState\0"                  \
    /*   49 */ "Array\0"                           \
    /*   55 */ "Base\0"                            \
    /*   60 */ "BitField\0"                        \
    /*   69 */ "bitset\0"                          \
    /*   76 */ "bool\0"                            \
    /*   81 */ "char\0"                            \
    /*   86 */ "ColorRGBA\0"                       \
    /*   96 */ "Component\0"                       \
    /*  106 */ "data\0"                            \
    /*  111 */ "deque\0"                           \
    /*  117 */ "double\0"                          \
    /*  124 */ "dynamic_array\0"                   \
    /*  138 */ "FastPropertyName\0"                \
    /*  155 */ "first\0"                           \
    /*  161 */ "float\0"                           \
    /*  167 */ "Font\0"                            \
    /*  172 */ "GameObject\0"                      \
    /*  183 */ "Generic Mono\0"                    \
    /*  196 */ "GradientNEW\0"                     \
    /*  208 */ "GUID\0"                            \
    /*  213 */ "GUIStyle\0"                        \
    /*  222 */ "int\0"                             \
    /*  226 */ "list\0"                            \
    /*  231 */ "long long\0"                       \
    /*  241 */ "map\0"                             \
    /*  245 */ "Matrix4x4f\0"                      \
    /*  256 */ "MdFour\0"                          \
    /*  263 */ "MonoBehaviour\0"                   \
    /*  277 */ "MonoScript\0"                      \
    /*  288 */ "m_ByteSize\0"                      \
    /*  299 */ "m_Curve\0"                         \
    /*  307 */ "m_EditorClassIdentifier\0"         \
    /*  331 */ "m_EditorHideFlags\0"               \
    /*  349 */ "m_Enabled\0"                       \
    /*  359 */ "m_ExtensionPtr\0"                  \
    /*  374 */ "m_GameObject\0"                    \
    /*  387 */ "m_Index\0"                         \
    /*  395 */ "m_IsArray\0"                       \
    /*  405 */ "m_IsStatic\0"                      \
    /*  416 */ "m_MetaFlag\0"                      \
    /*  427 */ "m_Name\0"                          \
    /*  434 */ "m_ObjectHideFlags\0"               \
    /*  452 */ "m_PrefabInternal\0"                \
    /*  469 */ "m_PrefabParentObject\0"            \
    /*  490 */ "m_Script\0"                        \
    /*  499 */ "m_StaticEditorFlags\0"             \
    /*  519 */ "m_Type\0"                          \
    /*  526 */ "m_Version\0"                       \
    /*  536 */ "Object\0"                          \
    /*  543 */ "pair\0"                            \
    /*  548 */ "PPtr<Component>\0"                 \
    /*  564 */ "PPtr<GameObject>\0"                \
    /*  581 */ "PPtr<Material>\0"                  \
    /*  596 */ "PPtr<MonoBehaviour>\0"             \
    /*  616 */ "PPtr<MonoScript>\0"                \
    /*  633 */ "PPtr<Object>\0"                    \
    /*  646 */ "PPtr<Prefab>\0"                    \
    /*  659 */ "PPtr<Sprite>\0"                    \
    /*  672 */ "PPtr<TextAsset>\0"                 \
    /*  688 */ "PPtr<Texture>\0"                   \
    /*  702 */ "PPtr<Texture2D>\0"                 \
    /*  718 */ "PPtr<Transform>\0"                 \
    /*  734 */ "Prefab\0"                          \
    /*  741 */ "Quaternionf\0"                     \
    /*  753 */ "Rectf\0"                           \
    /*  759 */ "RectInt\0"                         \
    /*  767 */ "RectOffset\0"                      \
    /*  778 */ "second\0"                          \
    /*  785 */ "set\0"                             \
    /*  789 */ "short\0"                           \
    /*  795 */ "size\0"                            \
    /*  800 */ "SInt16\0"                          \
    /*  807 */ "SInt32\0"                          \
    /*  814 */ "SInt64\0"                          \
    /*  821 */ "SInt8\0"                           \
    /*  827 */ "staticvector\0"                    \
    /*  840 */ "string\0"                          \
    /*  847 */ "TextAsset\0"                       \
    /*  857 */ "TextMesh\0"                        \
    /*  866 */ "Texture\0"                         \
    /*  874 */ "Texture2D\0"                       \
    /*  884 */ "Transform\0"                       \
    /*  894 */ "TypelessData\0"                    \
    /*  907 */ "UInt16\0"                          \
    /*  914 */ "UInt32\0"                          \
    /*  921 */ "UInt64\0"                          \
    /*  928 */ "UInt8\0"                           \
    /*  934 */ "unsigned int\0"                    \
    /*  947 */ "unsigned long long\0"              \
    /*  966 */ "unsigned short\0"                  \
    /*  981 */ "vector\0"                          \
    /*  988 */ "Vector2f\0"                        \
    /*  997 */ "Vector3f\0"                        \
    /* 1006 */ "Vector4f\0"                        \
    /* 1015 */ "m_ScriptingClassIdentifier\0"      \
    /* 1042 */ "Gradient\0"                        \
    /* 1051 */ "Type*\0"                           \
    /* 1057 */ "int2_storage\0"                    \
    /* 1070 */ "int3_storage\0"                    \
    /* 1083 */ "BoundsInt\0"

// The last text starts at 1083 and takes 10 bytes, so the final empty text sits at 1093 and the
// size is 1094. The order must hold too: putting "Base" before "Array" keeps the total but moves
// both from offsets 55 and 49.
static_assert(sizeof(QUELT_TYPE_TREE_COMMON_STRINGS) == kTypeTreeCommonStringsSize,
    "the common-string block must keep its exact size: type trees store offsets into it");

// The array has room for the literal's own terminator, which serves as the final empty text.
const char TypeTreeCommonStrings[kTypeTreeCommonStringsSize] = QUELT_TYPE_TREE_COMMON_STRINGS;

#undef QUELT_TYPE_TREE_COMMON_STRINGS

// Computes the 32-bit FNV-1a hash up to, but not including, the NUL. The text must be non-null and
// terminated. Anything that searches the table has to use this same function, or it looks in the
// wrong bucket.
uint32_t HashCommonString(const char* text)
{
    uint32_t hash = 0x811C9DC5u;
    // Reading through unsigned char keeps bytes above 127 from being sign-extended, which would
    // alter the upper bits of the hash.
    for (const unsigned char* byte = reinterpret_cast<const unsigned char*>(text); *byte != 0; ++byte)
    {
        // The XOR comes before the multiplication; swapping the two gives different hashes.
        // Overflow wraps, as unsigned arithmetic defines.
        hash ^= *byte;
        hash *= 16777619u;
    }
    return hash;
}

CommonStringTable::CommonStringTable(MemLabelIdentifier label) : m_Label(label)
{
    // Array members can only be default-constructed (label DynamicArray), so each still-empty bucket
    // is rebuilt under the table's label.
    for (dynamic_array<CommonStringEntry>& bucket : m_Buckets)
    {
        // Ending the old object's lifetime before building the new one in the same storage leaves
        // exactly one live array per bucket, which the table's destructor later destroys.
        bucket.~dynamic_array<CommonStringEntry>();
        new (&bucket) dynamic_array<CommonStringEntry>(label);
    }
}

// Returns null if the table's own block cannot be allocated. Otherwise the caller owns the table
// and must release it with DestroyCommonStringTable, not delete, because the object is built
// inside memory from AllocateMemory.
CommonStringTable* CreateCommonStringTable(MemLabelIdentifier label)
{
    void* block = AllocateMemory(sizeof(CommonStringTable), 16, label, kAllocateOptionNone, __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    CommonStringTable* table = new (block) CommonStringTable(label);

    // Walk text by text up to the end: the last text is the empty one, so "" is interned too.
    const char* end = GetTypeTreeCommonStringsEnd();
    // Each step skips the text and its NUL: "AABB" at offset 0 has length 4, so the next text
    // starts at 5. At the empty text the step is 1, so the loop still advances and ends.
    for (const char* text = GetTypeTreeCommonStringsBegin(); text < end; text += std::strlen(text) + 1)
    {
        const uint32_t hash = HashCommonString(text);
        // The full hash is stored beside the text because different hashes can share a bucket.
        // Nothing looks for duplicates here; each text occurs once in the block.
        table->m_Buckets[hash % kCommonStringBucketCount].push_back(CommonStringEntry{hash, text});
    }
    // Trimming waits until every text is filed, since the next push_back into a trimmed bucket
    // would have to grow it again.
    for (dynamic_array<CommonStringEntry>& bucket : table->m_Buckets)
        bucket.shrink_to_fit();
    return table;
}

// Empties the table without destroying it: the buckets stay valid arrays under the same label, but
// no text is found any more. The table's own block still has to be released by
// DestroyCommonStringTable.
void ClearCommonStringTableBuckets(CommonStringTable& table)
{
    // Assigning an empty array frees the owned block under the bucket's label.
    for (dynamic_array<CommonStringEntry>& bucket : table.m_Buckets)
        bucket = dynamic_array<CommonStringEntry>(bucket.GetMemoryLabel());
}

// Accepts null and does nothing. The destructor releases the buckets first, then the block that
// held the table is freed.
void DestroyCommonStringTable(CommonStringTable* table)
{
    if (table == nullptr)
        return;
    // The label is copied out first, because m_Label may not be read once the destructor has run,
    // yet FreeMemory needs the label the block was allocated with.
    const MemLabelIdentifier label = table->m_Label;
    table->~CommonStringTable();
    FreeMemory(table, label);
}

// The metadata block of a serialized file: the stored classes with their type trees, the object
// table, the script type references and the external references, for every format version read.
// The block is hostile: every read is bounded by the block, every count by the bytes left in it,
// and every index by the table it names.
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Serialization/CacheIO/FileCacheReader.h"
#include "Runtime/Serialization/SwapEndianBytes.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeStorage.h"

namespace
{
constexpr const char* kScriptExtractionFailure = "Script extraction failure";

// The build targets whose files this player loads.
bool IsSupportedTargetPlatform(int32_t platform)
{
    // Files below version 8 store no build target, so ReadMetadataInOrder makes this check only
    // from version 8 on. A number added here also needs its stored data to be readable by this
    // player's classes, since the rest of the parse does not look at the target again.
    switch (platform)
    {
    case 2: case 3: case 4: case 5: case 17: case 19: case 21: case 24: case 25: case 27: return true;
    default: return false;
    }
}

// Reads the metadata block front to back in one byte order. Once a read fails, every later read
// fails too and yields zeros, so a parse can check once per record.
template <bool kSwap>
class SerializedMetadataCursor
{
public:
    SerializedMetadataCursor(const uint8_t* begin, size_t size) : m_Begin(begin), m_Position(begin), m_End(begin + size) {}

    // Copies with memcpy because fields of one and two bytes leave later ones at unaligned
    // positions. The test compares the bytes left with the size needed, so the position is not
    // moved past the end even for a moment.
    template <class T>
    bool Read(T& value)
    {
        if (m_Failed || static_cast<size_t>(m_End - m_Position) < sizeof(T))
        {
            m_Failed = true;
            // Zeroing the value lets a caller finish a whole record of reads before it asks
            // Failed(), without working on leftover memory.
            value = T();
            return false;
        }
        std::memcpy(&value, m_Position, sizeof(T));
        if constexpr (kSwap)
            SwapEndianBytes(value);
        m_Position += sizeof(T);
        return true;
    }
    bool ReadHash(Hash128& hash)
    {
        // Read word by word, so in a swapped file the bytes turn round inside each 32-bit word
        // while the words keep their order.
        for (uint32_t& word : hash.hashData.u32)
            Read(word);
        return !m_Failed;
    }
    bool Skip(size_t count)
    {
        if (m_Failed || static_cast<size_t>(m_End - m_Position) < count)
            return Fail();
        m_Position += count;
        return true;
    }
    // A NUL-ended text; one that meets the end of the block first is invalid.
    bool ReadText(const char*& text, size_t& length)
    {
        // Both results are set before any failure can return, so a caller that ignores the answer
        // still holds an empty text rather than an old pointer.
        text = "";
        length = 0;
        if (m_Failed)
            return false;
        const void* nul = std::memchr(m_Position, 0, static_cast<size_t>(m_End - m_Position));
        if (nul == nullptr)
            return Fail();
        // The text is not copied: it points into the metadata block and is valid only as long as
        // the block. Stored bytes "abc" and a NUL give length 3 and move the position by 4.
        text = reinterpret_cast<const char*>(m_Position);
        length = static_cast<size_t>(static_cast<const uint8_t*>(nul) - m_Position);
        m_Position += length + 1;
        return true;
    }
    // To the next multiple of 4 from the block's first byte; the skipped bytes are not examined.
    bool Align4()
    {
        // Measured from the block's first byte, not from the memory address, so the padding does
        // not depend on where the block was loaded. At offset 5 it skips 3 bytes to 8; at offset 8
        // it skips none. Padding cut off by the end of the block is a failure.
        const size_t offset = static_cast<size_t>(m_Position - m_Begin);
        return Skip(((offset + 3) & ~size_t(3)) - offset);
    }
    // A stored count is sound when it is not negative and that many records of at least
    // `minimumBytes` each fit in the bytes left.
    bool ReadCount(int32_t& count, size_t minimumBytes)
    {
        if (!Read(count))
            return false;
        // The product is taken in 64 bits, where a 31-bit count times these small record sizes
        // cannot wrap. On refusal the count keeps its stored value, which the callers print in
        // their messages. Passing this test is what bounds the allocations made from the count.
        if (count < 0 || static_cast<uint64_t>(count) * minimumBytes > static_cast<uint64_t>(m_End - m_Position))
            return Fail();
        return true;
    }
    bool Fail()
    {
        m_Failed = true;
        return false;
    }

    // Failure is sticky, so one question after the last read of a record answers for all reads
    // before it.
    bool Failed() const { return m_Failed; }
    bool AtEnd() const { return !m_Failed && m_Position == m_End; }
    // Hands out the cursor's own pointer by reference, so that ReadTypeTree can advance it and the
    // next Read goes on behind the tree.
    const uint8_t*& Position() { return m_Position; }
    const uint8_t* End() const { return m_End; }

private:
    const uint8_t* m_Begin;
    const uint8_t* m_Position;
    const uint8_t* m_End;
    bool m_Failed = false;
};

// The fewest bytes a stored record takes in a format version, for bounding the stored counts.
size_t MinimumTypeRecordBytes(uint32_t version)
{
    // Type ID 4, stripped flag 1, script type index 2, old type hash 16: version 17 needs at least
    // 23. The script hash and the type tree are left out because not every record has them;
    // counting them would refuse sound files.
    return 4 + (version >= 16 ? 1 : 0) + (version >= 17 ? 2 : 0) + (version >= 13 ? 16 : 0);
}
size_t MinimumObjectRecordBytes(uint32_t version)
{
    // Must follow the reads of the object loop. Version 14 has a path ID of 8, three words of 4, a
    // class ID of 2 and a script type index of 2, together 24; version 15 adds the stripped byte,
    // 25; version 16 drops the class ID, 23; version 17 keeps only the path ID and the words, 20.
    // Up to version 13 the path ID takes 4 and two 2-byte fields follow, again 20. Alignment
    // padding is not counted.
    switch (version)
    {
    case 14: return 24;
    case 15: return 25;
    case 16: return 23;
    default: return 20;
    }
}
size_t MinimumScriptTypeRecordBytes(uint32_t version)
{
    // A file index of 4 bytes with a path ID of 8 from version 14 on, of 4 before.
    return version >= 14 ? 12 : 8;
}
size_t MinimumExternalRecordBytes(uint32_t version)
{
    // The 1 is the ending NUL of an empty path; version 5 adds the GUID and the type, 20 bytes,
    // and version 6 a second text in front, at least its NUL. From version 6 on that makes 22.
    return 1 + (version >= 5 ? 20 : 0) + (version >= 6 ? 1 : 0);
}

// The raw type IDs of old versions' type records, sorted so that the last record of an ID is found.
struct StoredTypeKey
{
    int32_t typeID;
    int32_t typeIndex;
    friend bool operator<(const StoredTypeKey& left, const StoredTypeKey& right)
    {
        // The index breaks ties between equal IDs, which FindTypeIndexOfStoredID relies on to pick
        // the last record.
        return left.typeID != right.typeID ? left.typeID < right.typeID : left.typeIndex < right.typeIndex;
    }
};

int32_t FindTypeIndexOfStoredID(const dynamic_array<StoredTypeKey>& keys, int32_t typeID)
{
    const StoredTypeKey* end = keys.data() + keys.size();
    // Searching for the ID with the highest possible index lands just behind its last record. With
    // keys (5,0), (5,3), (9,1), ID 5 stops at (9,1) and the key before it answers 3; ID 7 stops
    // there too, but the key before is of ID 5, so the answer is 0.
    const StoredTypeKey* after = std::upper_bound(keys.data(), end, StoredTypeKey{typeID, INT32_MAX});
    // An unknown ID falls back to type 0 instead of failing, so the caller must first make sure
    // the type list is not empty. The object's own class ID then decides whether that entry fits.
    if (after == keys.data() || (after - 1)->typeID != typeID)
        return 0;
    return (after - 1)->typeIndex;
}

// "class 30 (GraphicsSettings)" for a stored class, "no class" for a stored -1 (a script type).
core::string DescribeStoredClass(const TypeRecord* type)
{
    if (type == nullptr)
        return core::string("no class");
    // A record can lack a class name, and a null must not reach the %s.
    return FormatString("class %d (%s)", static_cast<int>(type->persistentTypeID),
        type->className != nullptr ? type->className : "unnamed");
}

// Counterpart of the placement new in the type loop: destructor first, then the memory under the
// same label. Clearing the caller's pointer keeps a later clean-up of the type entries from
// destroying the tree a second time.
void DestroyStoredTypeTree(TypeTree*& tree)
{
    if (tree == nullptr)
        return;
    tree->~TypeTree();
    FreeMemory(tree, kMemTypeTree);
    tree = nullptr;
}
} // namespace

// Parses in stored order and fills the file's tables in place, so a false answer leaves them
// partly filled. Objects are resolved against the types as they are read, while script type and
// file indices can only be checked at the end, because the tables they name come later in the
// block.
template <bool kSwap>
bool SerializedFile::ReadMetadataInOrder(uint32_t version, uint32_t dataOffset, const uint8_t* metadata,
    size_t metadataSize, uint64_t dataEnd)
{
    SerializedMetadataCursor<kSwap> cursor(metadata, metadataSize);

    const char* engineVersion = "";
    size_t engineVersionLength = 0;
    // Where the metadata ended before a record was whole.
    const auto endedInside = [this](const char* what) {
        return NoteOpenFailure(FormatString("the metadata ends inside %s", what));
    };
    if (version >= 7 && !cursor.ReadText(engineVersion, engineVersionLength))
        return endedInside("the engine version text");
    if (version >= 8)
    {
        // Before version 8 nothing is read here and the member keeps the value it had, -2 from the
        // constructor.
        if (!cursor.Read(m_TargetPlatform))
            return endedInside("the build target");
        if (!IsSupportedTargetPlatform(m_TargetPlatform))
        {
            const core::string message = FormatString(
                "The file can not be loaded because it was created for another build target that is not compatible "
                "with this platform.\nPlease make sure to build AssetBundles using the build target platform that it "
                "is used by.\nFile's Build target is: %d\n",
                m_TargetPlatform);
            // Not damage: the message says all there is.
            ReportError(message.c_str());
            return false;
        }
    }
    if (version >= 13)
    {
        uint8_t typeTreesPresent = 1;
        if (!cursor.Read(typeTreesPresent))
            return endedInside("the type-tree flag");
        // Versions below 13 have no such flag; they keep the member's initial true, so their type
        // records are read with trees.
        m_HasTypeTrees = typeTreesPresent != 0;
    }

    // The type records.
    int32_t typeCount = 0;
    if (!cursor.ReadCount(typeCount, MinimumTypeRecordBytes(version)))
        return NoteOpenFailure(FormatString("its type count %d does not fit the metadata", typeCount));
    // Entries cut off by the resize would lose the only pointers to their trees, so those trees
    // are destroyed first.
    if (static_cast<size_t>(typeCount) < m_Types.size())
        DestroyTypeTreesFrom(static_cast<size_t>(typeCount));
    m_Types.resize_initialized(static_cast<size_t>(typeCount));
    // One flag per stored type record: whether its stripped flag and script type index are
    // settled. Up to version 16 the first object that uses the record settles them; in version 17
    // the type record itself carries both.
    dynamic_array<uint8_t> seen(static_cast<size_t>(typeCount), version >= 17 ? 1 : 0, kMemTempAlloc);
    dynamic_array<StoredTypeKey> storedKeys(kMemTempAlloc);
    // Only up to version 15 do objects name their type by a stored ID that has to be looked up;
    // from version 16 on they store the index.
    if (version <= 15)
        storedKeys.reserve(static_cast<size_t>(typeCount));
    for (int32_t typeIndex = 0; typeIndex < typeCount; ++typeIndex)
    {
        SerializedTypeEntry& entry = m_Types[typeIndex];
        int32_t typeID = -1;
        cursor.Read(typeID);
        if (version >= 16)
            cursor.Read(entry.stripped);
        if (version >= 17)
            cursor.Read(entry.scriptTypeIndex);
        // Before version 16 any negative type ID names a script type, not a class.
        const bool noClass = version >= 16 ? typeID == -1 : typeID < 0;
        if (version >= 13)
        {
            // The script hash is stored only for these records. The condition has to match the
            // format exactly, since one hash too many or too few would shift all that follows by
            // 16 bytes.
            if (noClass || typeID == kScriptComponentClassID)
                cursor.ReadHash(entry.scriptID);
            cursor.ReadHash(entry.oldTypeHash);
        }
        // Asked before the class lookup and the tree allocation, so neither works on the zeros of
        // a failed read.
        if (cursor.Failed())
            return NoteOpenFailure(FormatString("the metadata ends inside type record %d", typeIndex));
        entry.type = noClass ? nullptr : FindStoredClass(typeID);
        if (m_HasTypeTrees)
        {
            void* memory = AllocateMemory(sizeof(TypeTree), alignof(TypeTree), kMemTypeTree, kAllocateOptionNone,
                __FILE__, __LINE__);
            entry.typeTree = new (memory) TypeTree(kMemTypeTree);
            if (!ReadTypeTree(*entry.typeTree, cursor.Position(), cursor.End(), static_cast<int32_t>(version), kSwap))
            {
                // The half-read tree is destroyed here and its pointer cleared, so the entry does
                // not keep a damaged tree.
                DestroyStoredTypeTree(entry.typeTree);
                return NoteOpenFailure(FormatString("the type tree of type %d of %s is damaged", typeIndex,
                    DescribeStoredClass(entry.type).c_str()));
            }
        }
        if (version <= 15)
            storedKeys.push_back(StoredTypeKey{typeID, typeIndex});
    }
    // Sorted once, after the last record is in, for the binary searches of the object loop.
    std::sort(storedKeys.begin(), storedKeys.end());
    if (version >= 7 && version <= 13 && !cursor.Skip(4))
        return endedInside("the word after the type records");

    // The object records.
    int32_t objectCount = 0;
    if (!cursor.ReadCount(objectCount, MinimumObjectRecordBytes(version)))
        return NoteOpenFailure(FormatString("its object count %d does not fit the metadata", objectCount));
    // The count has already been held against the bytes left, so a wild value cannot cause a huge
    // reservation.
    m_Objects.reserve(m_Objects.size() + static_cast<size_t>(objectCount));
    for (int32_t objectIndex = 0; objectIndex < objectCount; ++objectIndex)
    {
        int64_t pathID = 0;
        if (version >= 14)
        {
            // Records of 23 or 25 bytes end unaligned: in version 16 a record starting at offset
            // 100 ends at 123, and the next one begins at 124.
            cursor.Align4();
            cursor.Read(pathID);
        }
        else
        {
            int32_t narrowPathID = 0;
            cursor.Read(narrowPathID);
            // Widened with its sign, so a stored -5 stays -5 and keeps its place in the ascending
            // order.
            pathID = narrowPathID;
        }
        uint32_t byteStart = 0;
        uint32_t byteSize = 0;
        uint32_t storedType = 0;
        cursor.Read(byteStart);
        cursor.Read(byteSize);
        cursor.Read(storedType);
        int16_t classID = -1;
        if (version <= 15)
            cursor.Read(classID);
        // Versions up to 10 have two unused bytes where versions 11 to 16 store the script type
        // index.
        if (version <= 10)
            cursor.Skip(2);
        int16_t scriptTypeIndex = -1;
        if (version >= 11 && version <= 16)
            cursor.Read(scriptTypeIndex);
        uint8_t stripped = 0;
        if (version == 15 || version == 16)
            cursor.Read(stripped);
        if (cursor.Failed())
            return NoteOpenFailure(FormatString("the metadata ends inside object record %d", objectIndex));
        // The object's class for the messages: the one its type record names, or its own ID.
        const TypeRecord* namedClass = nullptr;
        // The stored index has not been checked yet, hence the guard; one out of range is
        // described as "no class" here and refused below.
        if (version >= 16)
            namedClass = storedType < static_cast<uint32_t>(typeCount) ? m_Types[storedType].type : nullptr;
        else
            namedClass = FindStoredClass(classID);
        const auto objectFailure = [&](const core::string& what) {
            return NoteOpenFailure(FormatString("object %lld of %s %s", static_cast<long long>(pathID),
                DescribeStoredClass(namedClass).c_str(), what.c_str()));
        };

        // Every lookup is a binary search of this table, so a record out of order or a path ID
        // stored twice would answer with another object than the one asked for.
        if (!m_Objects.empty() && pathID <= m_Objects.back().pathID)
        {
            const core::string message = pathID == m_Objects.back().pathID
                ? FormatString("Invalid serialized file. File: \"%s\". Path ID %lld is stored twice.",
                      ReaderPathName().c_str(), static_cast<long long>(pathID))
                : FormatString("Invalid serialized file. File: \"%s\". Path ID %lld follows path ID %lld; the "
                               "objects must be stored in ascending path ID order.",
                      ReaderPathName().c_str(), static_cast<long long>(pathID),
                      static_cast<long long>(m_Objects.back().pathID));
            ReportError(message.c_str());
            return objectFailure(pathID == m_Objects.back().pathID
                    ? core::string("is stored twice")
                    : FormatString("follows object %lld", static_cast<long long>(m_Objects.back().pathID)));
        }

        // The object's bytes lie inside the data region, in 32-bit positions.
        const uint64_t start = static_cast<uint64_t>(dataOffset) + byteStart;
        // Both sums are made in 64 bits. With a data offset of 0x1000 and a byte start of
        // 0xFFFFFFF0 the start is 0x100000FF0 and is refused; in 32 bits it would wrap to 0xFF0
        // and could pass. The check also makes the narrowing of the start in the table entry
        // lossless.
        const uint64_t end = start + byteSize;
        if (end > 0xFFFFFFFFull || end > dataEnd)
            return objectFailure(FormatString("lies outside the file's data: bytes %llu to %llu of %llu",
                static_cast<unsigned long long>(start), static_cast<unsigned long long>(end),
                static_cast<unsigned long long>(dataEnd)));

        uint32_t typeIndex;
        if (version >= 16)
        {
            typeIndex = storedType;
            if (typeIndex >= static_cast<uint32_t>(typeCount))
                return objectFailure(FormatString("names type record %u of %d", typeIndex, typeCount));
        }
        else
        {
            // The lookup below answers 0 for an unknown ID, which is an index only if there is at
            // least one entry.
            if (m_Types.empty())
                return objectFailure(core::string("has no type record to name"));
            typeIndex = static_cast<uint32_t>(FindTypeIndexOfStoredID(storedKeys, static_cast<int32_t>(storedType)));

            // Old versions name a type by a key that may not be its class: the object's own class
            // ID decides.
            const TypeRecord* objectClass = FindStoredClass(classID);
            SerializedTypeEntry& entry = m_Types[typeIndex];
            if (entry.type == nullptr || entry.type->persistentTypeID == -1)
            {
                // A record without a class takes that of the first object that names it. Its tree
                // was not stored under that class, so its objects are read type-checked.
                entry.fastPathAllowed = false;
                entry.type = objectClass;
            }
            else if (entry.type->persistentTypeID != classID)
            {
                // The stored entry stays as it is for objects that do match it. If entry 2 is of
                // class 30 and the object's class ID is 45, the object moves to an entry of class
                // 45 made from source 2, and later objects of the same kind find that entry again.
                typeIndex = static_cast<uint32_t>(
                    FindOrAddTypeEntry(objectClass, stripped, scriptTypeIndex, static_cast<int32_t>(typeIndex)));
                // Indexed afresh because the call above may have grown the list, after which the
                // reference taken before it must not be used.
                m_Types[typeIndex].fastPathAllowed = false;
            }

            if (version <= 10 && m_Types[typeIndex].type != nullptr
                && m_Types[typeIndex].type->persistentTypeID == kScriptComponentClassID)
            {
                // The script reference of old files is the first field of the object's own data.
                const TypeTree* tree = m_Types[typeIndex].typeTree;
                ScriptTypeReference script;
                uint64_t fieldOffset = 0;
                // The offset is compared with the size first, so the unsigned subtraction cannot
                // wrap; then the 8 bytes to be read must lie inside this object, not merely inside
                // the file.
                const bool located = tree != nullptr && FindScriptFieldOffset(*tree, fieldOffset)
                    && fieldOffset <= byteSize && byteSize - fieldOffset >= 8;
                if (!located
                    || !ExtractScriptReference(*tree, static_cast<uint64_t>(m_StartOffset) + start, kSwap, script))
                {
                    ReportError(kScriptExtractionFailure);
                    return objectFailure(core::string("holds no readable script reference"));
                }
                // These versions store no script type table, so it is built here in order of first
                // use. Objects with an equal reference share one index.
                size_t found = 0;
                while (found < m_ScriptTypes.size() && !(m_ScriptTypes[found] == script))
                    ++found;
                if (found == m_ScriptTypes.size())
                {
                    // The index is kept in 16 signed bits: 32767 is the last that fits, and a new
                    // script at 32768 is refused instead of turning negative.
                    if (found > static_cast<size_t>(INT16_MAX))
                        return objectFailure(core::string("names a script type past the table's limit"));
                    m_ScriptTypes.push_back(script);
                }
                scriptTypeIndex = static_cast<int16_t>(found);
            }
        }

        if (version <= 16)
        {
            // Entries added by FindOrAddTypeEntry lie at or past the stored count. They have no
            // flag here and got their values when they were made.
            if (typeIndex < static_cast<uint32_t>(typeCount) && seen[typeIndex] == 0)
            {
                m_Types[typeIndex].stripped = stripped;
                m_Types[typeIndex].scriptTypeIndex = scriptTypeIndex;
                seen[typeIndex] = 1;
            }
            // A difference in the stripped flag refuses the file, whereas a different script type
            // below only moves the object to another entry.
            if (stripped != m_Types[typeIndex].stripped)
            {
                const core::string message =
                    FormatString("Invalid serialized file. File: \"%s\"", ReaderPathName().c_str());
                ReportError(message.c_str());
                return objectFailure(core::string("is stripped where its type's objects are not, or the other way"));
            }
            if (scriptTypeIndex != m_Types[typeIndex].scriptTypeIndex)
            {
                // One stored record can serve objects of several scripts. If the first object
                // settled type 3 on script 0, an object with script 1 goes to an entry of the same
                // class with script 1, which shares the tree of type 3.
                typeIndex = static_cast<uint32_t>(FindOrAddTypeEntry(
                    m_Types[typeIndex].type, stripped, scriptTypeIndex, static_cast<int32_t>(typeIndex)));
            }
        }
        m_Objects.push_back(ObjectTableEntry{pathID, static_cast<uint32_t>(start), byteSize, typeIndex});
    }

    // Files without type trees can only be read by the engine that wrote them.
    if (!m_Objects.empty() && !m_HasTypeTrees && (m_Options & kBuiltinResourcesOption) == 0)
    {
        // A text with a line feed is judged only by what follows the first one, which must be
        // exactly "2"; without one the whole text must equal kSerializedFileEngineVersion. Files
        // without objects, with type trees or opened as built-in resources skip the check.
        const std::string_view stored(engineVersion, engineVersionLength);
        const size_t lineFeed = stored.find('\n');
        const bool matches =
            lineFeed != std::string_view::npos ? stored.substr(lineFeed + 1) == "2" : stored == kSerializedFileEngineVersion;
        if (!matches)
        {
            const core::string text(engineVersion, engineVersionLength);
            const core::string message = FormatString(
                "Invalid serialized file version. File: \"%s\". Expected version: %s. Actual version: %s.",
                ReaderPathName().c_str(), kSerializedFileEngineVersion, text.c_str());
            ReportError(message.c_str());
            return false;
        }
    }

    if (version >= 11)
    {
        int32_t scriptTypeCount = 0;
        if (!cursor.ReadCount(scriptTypeCount, MinimumScriptTypeRecordBytes(version)))
            return NoteOpenFailure(FormatString("its script type count %d does not fit the metadata", scriptTypeCount));
        // Does not discard scripts gathered from objects: those come only from versions up to 10,
        // which do not get here.
        m_ScriptTypes.resize_initialized(static_cast<size_t>(scriptTypeCount));
        for (ScriptTypeReference& script : m_ScriptTypes)
        {
            cursor.Read(script.fileIndex);
            if (version >= 14)
            {
                cursor.Align4();
                cursor.Read(script.pathID);
            }
            else
            {
                int32_t narrowPathID = 0;
                cursor.Read(narrowPathID);
                script.pathID = narrowPathID;
            }
        }
        // One check after the loop is enough: the count is bounded, and reads after a failure only
        // store zeros.
        if (cursor.Failed())
            return endedInside("the script type records");
    }

    int32_t externalCount = 0;
    if (!cursor.ReadCount(externalCount, MinimumExternalRecordBytes(version)))
        return NoteOpenFailure(FormatString("its external file count %d does not fit the metadata", externalCount));
    // New records go behind those already present, for instance ones added by
    // AddExternalReference.
    const size_t firstExternal = m_ExternalCount;
    ResizeExternals(firstExternal + static_cast<size_t>(externalCount));
    for (size_t i = firstExternal; i < m_ExternalCount; ++i)
    {
        // Record 1030 is record 6 of block 1, as 1030 = 1 * 1024 + 6.
        ExternalReference& external = m_ExternalBlocks[i / kExternalsPerBlock][i % kExternalsPerBlock];
        const char* text = "";
        size_t length = 0;
        // This first text is read only to get past it; the path read below overwrites both
        // variables.
        if (version >= 6)
            cursor.ReadText(text, length);
        if (version >= 5)
        {
            for (uint32_t& word : external.guid.data)
                cursor.Read(word);
            cursor.Read(external.type);
        }
        // Since failure is sticky, this check also covers the unchecked reads of the GUID, the
        // type and the first text.
        if (!cursor.ReadText(text, length))
            return NoteOpenFailure(
                FormatString("the metadata ends inside external file record %llu", static_cast<unsigned long long>(i)));
        external.path.assign(text, length);
    }

    if (version >= 5)
    {
        // The text is not kept, but it must be read for the end check below to come out right.
        const char* userInformation = "";
        size_t length = 0;
        if (!cursor.ReadText(userInformation, length))
            return endedInside("the user information text");
    }
    // The records must use up the block exactly. Bytes left over mean that the sizes assumed for
    // this version and those stored do not agree, so the tables could be wrong even though each
    // read succeeded.
    if (!cursor.AtEnd())
        return NoteOpenFailure(FormatString("its metadata holds %llu bytes after the last record",
            static_cast<unsigned long long>(cursor.End() - cursor.Position())));
    return ValidateTableIndices();
}

// Runs over the whole type list, so entries added for moved objects are checked too. The type
// indices of the objects need no check here: the object loop has tested or produced each one.
bool SerializedFile::ValidateTableIndices()
{
    for (size_t i = 0; i < m_Types.size(); ++i)
    {
        const SerializedTypeEntry& entry = m_Types[i];
        // -1 means no script and is allowed. The sign is tested before the cast, which would turn
        // a negative index into a huge one.
        if (entry.scriptTypeIndex < -1 || (entry.scriptTypeIndex >= 0
                                              && static_cast<size_t>(entry.scriptTypeIndex) >= m_ScriptTypes.size()))
            return NoteOpenFailure(FormatString("type record %llu of %s names script type %d of %llu",
                static_cast<unsigned long long>(i), DescribeStoredClass(entry.type).c_str(),
                static_cast<int>(entry.scriptTypeIndex), static_cast<unsigned long long>(m_ScriptTypes.size())));
    }
    for (size_t i = 0; i < m_ScriptTypes.size(); ++i)
    {
        const ScriptTypeReference& script = m_ScriptTypes[i];
        // Index 0 is this file and n is external n-1, so the count itself is still valid: with 3
        // externals, 0 to 3 pass and 4 is refused.
        if (script.fileIndex < 0 || static_cast<size_t>(script.fileIndex) > m_ExternalCount)
            return NoteOpenFailure(FormatString("script type %llu names file %d of %llu external files",
                static_cast<unsigned long long>(i), static_cast<int>(script.fileIndex),
                static_cast<unsigned long long>(m_ExternalCount)));
    }
    return true;
}

/*
 * Opens one serialized file through a cached reader and owns what the opening yields: the reader,
 * the resource images, the external reference records and the type trees. Open bounds the readable
 * range, then ReadHeader checks the header's sizes, settles the byte order and hands the metadata
 * block to ReadMetadata. RemapObsoleteClasses comes last and moves objects of replaced classes to
 * other type entries. Entries may share one type tree, so trees are freed by distinct pointer and
 * not by entry.
 */
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Memory/Text/NumberText.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Serialization/CacheIO/FileCacheReader.h"
#include "Runtime/Serialization/CacheIO/ReadFromCacheBlocks.h"
#include "Runtime/Serialization/SerializedFile/BuiltinResourcePaths.h"
#include "Runtime/Serialization/TransferMetaFlags.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"

SerializedFile::SerializedFile(MemLabelIdentifier label)
    : m_Types(label)
    , m_Label(label)
    , m_Objects(label)
    , m_ScriptTypes(label)
    , m_ExternalBlocks(label)
    , m_MovedTypeEntries(label)
{
}

// The reader was built by placement new in memory from m_Label, so it is destroyed by hand and
// freed under the same label. With no reader only the kept block is released, so Open can call
// this on a first opening.
void SerializedFile::DestroyReader()
{
    m_KeptBlock.Release();
    if (m_Reader != nullptr)
    {
        m_Reader->~FileCacheReader();
        FreeMemory(m_Reader, m_Label);
        m_Reader = nullptr;
    }
}

SerializedFile::~SerializedFile()
{
    DestroyReader();
    for (ResourceImage*& image : m_ResourceImages.images)
    {
        if (image != nullptr)
        {
            image->~ResourceImage();
            FreeMemory(image, kMemFile);
            image = nullptr;
        }
    }
    for (size_t block = 0; block < m_ExternalBlocks.size(); ++block)
    {
        ExternalReference* records = m_ExternalBlocks[block];
        // Blocks are raw memory in which only the first m_ExternalCount records were constructed.
        // If a block held 4, then 6 records would mean 4 destructor calls in block 0 and 2 in
        // block 1; the comparison keeps the unsigned subtraction from wrapping.
        const size_t first = block * kExternalsPerBlock;
        const size_t used = m_ExternalCount > first ? std::min(kExternalsPerBlock, m_ExternalCount - first) : 0;
        for (size_t i = 0; i < used; ++i)
            records[i].~ExternalReference();
        FreeMemory(records, m_Label);
    }
    DestroyTypeTreesFrom(0);
}

// Frees the trees of the entries from `first` on, except those an earlier entry also points to.
// Example with first = 2, entry 0 holding tree A and entries 2, 3 and 4 holding B, A and B: kept
// is {A}, dropped becomes {A, B} once sorted and made unique, A is found in kept and stays, and B
// is freed once.
void SerializedFile::DestroyTypeTreesFrom(size_t first)
{
    dynamic_array<TypeTree*> kept(kMemTempAlloc);
    dynamic_array<TypeTree*> dropped(kMemTempAlloc);
    for (size_t i = 0; i < m_Types.size(); ++i)
    {
        if (m_Types[i].typeTree != nullptr)
            (i < first ? kept : dropped).push_back(m_Types[i].typeTree);
    }
    // std::unique removes only adjacent equals and std::binary_search needs order, so both lists
    // are sorted first.
    std::sort(kept.begin(), kept.end());
    std::sort(dropped.begin(), dropped.end());
    TypeTree** const droppedEnd = std::unique(dropped.begin(), dropped.end());
    for (TypeTree** tree = dropped.begin(); tree != droppedEnd; ++tree)
    {
        if (std::binary_search(kept.begin(), kept.end(), *tree))
            continue;
        (*tree)->~TypeTree();
        FreeMemory(*tree, kMemTypeTree);
    }
    // Entries whose tree survives through an earlier entry are cleared too, so none of them is
    // left with a pointer.
    for (size_t i = first; i < m_Types.size(); ++i)
        m_Types[i].typeTree = nullptr;
}

void SerializedFile::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this call gave up the last
    // reference. The acquire-release order makes what other threads wrote before their own Release
    // visible to the thread that destroys the file.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The object frees its own memory, so it must have been allocated under kMemSerialization, and
    // no member may be touched afterwards.
    this->~SerializedFile();
    FreeMemory(this, kMemSerialization);
}

// No range check: index must be below m_ExternalCount. Blocks are not moved when the list grows,
// so the returned reference stays valid while records are added.
const ExternalReference& SerializedFile::GetExternal(size_t index) const
{
    return m_ExternalBlocks[index / kExternalsPerBlock][index % kExternalsPerBlock];
}

// Only grows: a count at or below the present one changes nothing. The count goes up after each
// construction, so the destructor meets built records alone.
void SerializedFile::ResizeExternals(size_t count)
{
    while (m_ExternalCount < count)
    {
        const size_t block = m_ExternalCount / kExternalsPerBlock;
        if (block == m_ExternalBlocks.size())
        {
            void* memory = AllocateMemory(sizeof(ExternalReference) * kExternalsPerBlock, alignof(ExternalReference),
                m_Label, kAllocateOptionNone, __FILE__, __LINE__);
            m_ExternalBlocks.push_back(static_cast<ExternalReference*>(memory));
        }
        new (&m_ExternalBlocks[block][m_ExternalCount % kExternalsPerBlock]) ExternalReference();
        ++m_ExternalCount;
    }
}

void SerializedFile::AddExternalReference(const ExternalReference& reference)
{
    ResizeExternals(m_ExternalCount + 1);
    ExternalReference& added = m_ExternalBlocks[(m_ExternalCount - 1) / kExternalsPerBlock]
                                               [(m_ExternalCount - 1) % kExternalsPerBlock];
    added.path = core::string(reference.path.c_str(), reference.path.size(), reference.path.GetMemoryLabel());
    added.type = reference.type;
    added.guid = reference.guid;
}

// Opening and the header.

namespace
{
constexpr uint32_t kSerializedHeaderSize = 20;
// From this version on the header carries the data offset and the endianness, and the metadata
// follows the header; before it the metadata ends the file.
constexpr uint32_t kFirstVersionWithHeaderMetadata = 9;
constexpr int32_t kTerrainClassID = 218;
// The path ID of the terrain script of the default resources, which old files reference from a
// script component where the engine now has a class.
constexpr int64_t kTerrainScriptPathID = 12000;

// Header words are big-endian whatever the byte order of the rest, so they are put together byte
// by byte: 00 00 01 02 gives 258 on any machine.
uint32_t ReadSerializedHeaderWord(const uint8_t* bytes)
{
    return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16)
        | (static_cast<uint32_t>(bytes[2]) << 8) | static_cast<uint32_t>(bytes[3]);
}

// The current class ID of a stored class ID: obsolete classes map to the class that replaced them.
int32_t RemapObsoleteClassID(int32_t persistentID)
{
    // No replacement is itself listed as obsolete, so one lookup is enough: 1011 gives 319, and
    // 319 stays 319.
    switch (persistentID)
    {
    case 241: return 240;
    case 243: return 273;
    case 245: return 272;
    case 1011:
    case 1012: return 319;
    case 1046:
    case 1052:
    case 1053:
    case 1054: return 1055;
    default: return persistentID;
    }
}

// A missing type counts as class -1, so entries without a type compare equal to each other.
int32_t StoredClassIDOf(const TypeRecord* type)
{
    return type != nullptr ? type->persistentTypeID : -1;
}

} // namespace

// Adds up the stored sizes of the root's children ahead of m_Script. A first child of 1 byte
// flagged for alignment takes the sum to 1 and then to 4; an 8-byte child after it makes 12.
bool SerializedFile::FindScriptFieldOffset(const TypeTree& tree, uint64_t& offset)
{
    const TypeTreeIterator root = tree.Root();
    if (root.IsNull())
        return false;
    uint64_t running = 0;
    for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.Next())
    {
        const TypeTreeNode& node = child.GetNode();
        // A child of no fixed size leaves everything after it without a fixed offset, so the
        // search gives up.
        if (node.m_ByteSize == -1)
            return false;
        const char* name = child.Name();
        if (name != nullptr && std::strcmp(name, "m_Script") == 0)
        {
            offset = running;
            return true;
        }
        running += static_cast<uint32_t>(node.m_ByteSize);
        if ((node.m_MetaFlag & kTransferMetaAlignBytes) != 0)
            running = (running + 3) & ~uint64_t(3);
    }
    return false;
}

// A class the registry does not know gets an unregistered type here, whereas FindTypeAfterRemap
// stops at the registry's answer.
const TypeRecord* SerializedFile::FindStoredClass(int32_t persistentID)
{
    if (persistentID == -1)
        return nullptr;
    if (const TypeRecord* type = FindTypeByPersistentID(persistentID))
        return type;
    return GetOrCreateUnregisteredType(persistentID);
}

core::string SerializedFile::ReaderPathName() const
{
    return m_Reader != nullptr ? m_Reader->GetPathName() : core::string();
}

const TypeRecord* SerializedFile::FindTypeAfterRemap(int32_t persistentID)
{
    return FindTypeByPersistentID(RemapObsoleteClassID(persistentID));
}

// startOffset and endLimit are both positions in the underlying file, so a serialized file inside
// a larger one can be opened; a negative endLimit means up to the file's end.
int32_t SerializedFile::Open(const core::string& path, const ResourceImageGroup& resourceImages, uint64_t cacheBlockSize,
    bool readAhead, uint32_t options, uint32_t startOffset, int64_t endLimit)
{
    m_StartOffset = startOffset;
    // The images are the file's from here on, whatever the answer: the caller releases a file
    // that did not open, and that is what frees them.
    m_ResourceImages = resourceImages;
    DestroyReader();
    void* memory = AllocateMemory(sizeof(FileCacheReader), alignof(FileCacheReader), m_Label, kAllocateOptionNone,
        __FILE__, __LINE__);
    m_Reader = new (memory) FileCacheReader(m_Label, path, cacheBlockSize, readAhead);

    const uint64_t length = m_Reader->GetFileLength();
    if (length > kMaxSerializedFileSize)
    {
        const core::string message = FormatString(
            "Serialized file size of %s (%llu bytes) exceeds maximum. File name: %s.  Serialized files over %s (%llu "
            "bytes) cannot be loaded by the player.  Some likely ways to reduce this are utilizing asset bundles, "
            "re-balancing asset locations, or limiting their serialized size e.g. limiting the maximum texture sizes.",
            FormatBytes(static_cast<int64_t>(length)).c_str(), static_cast<unsigned long long>(length), path.c_str(),
            FormatBytes(static_cast<int64_t>(kMaxSerializedFileSize)).c_str(),
            static_cast<unsigned long long>(kMaxSerializedFileSize));
        ReportError(message.c_str());
        return kSerializedFileTooLarge;
    }
    // An end past the underlying file would let the header promise bytes that are not there.
    const uint64_t end = endLimit < 0 ? length : std::min<uint64_t>(static_cast<uint64_t>(endLimit), length);
    // A limit of 500 on a 300-byte file has become 300 here. The narrowing comes after the size
    // check, so end is at most kMaxSerializedFileSize.
    m_EndLimit = static_cast<uint32_t>(end);
    m_Options = options | kAlwaysAddedOption;
    // Provisional: ReadHeader sets both the flag and the option bit again from the endianness
    // byte.
    m_SwapBytes = (m_Options & kSwapByteOrderOption) != 0;
    return ReadHeader();
}

// Keeps the first description of an opening, so a later failure does not overwrite the cause noted
// before it. The constant false lets a caller note a failure and return it in one statement.
bool SerializedFile::NoteOpenFailure(core::string description)
{
    if (m_OpenFailure.empty())
        m_OpenFailure = std::move(description);
    return false;
}

int32_t SerializedFile::ReadHeader()
{
    // NoteOpenFailure would otherwise keep the text of an earlier opening.
    m_OpenFailure.clear();
    const auto invalid = [this](core::string description) {
        NoteOpenFailure(std::move(description));
        return kSerializedFileInvalid;
    };
    if (m_Reader == nullptr)
        return invalid(core::string("it could not be read"));
    const uint64_t start = m_StartOffset;
    const uint64_t endLimit = m_EndLimit;
    // The limit is a position, not a length: with start 100 and a limit of 110, 120 > 110 refuses
    // the file before the header is read.
    if (endLimit < kSerializedHeaderSize || start + kSerializedHeaderSize > endLimit)
        return invalid(FormatString("it is cut short: it holds %llu bytes from position %llu, fewer than the "
                                    "%u of a header",
            static_cast<unsigned long long>(endLimit > start ? endLimit - start : 0), static_cast<unsigned long long>(start),
            static_cast<unsigned>(kSerializedHeaderSize)));
    uint8_t header[kSerializedHeaderSize];
    ReadFromCacheBlocks(*m_Reader, header, start, kSerializedHeaderSize);
    const uint32_t metadataSize = ReadSerializedHeaderWord(header);
    const uint32_t fileSize = ReadSerializedHeaderWord(header + 4);
    const uint32_t version = ReadSerializedHeaderWord(header + 8);
    uint32_t dataOffset = ReadSerializedHeaderWord(header + 12);
    if (metadataSize == 0xFFFFFFFFu || version == 1)
        return invalid(FormatString("its header is not a serialized file's (metadata size %u, version %u)", metadataSize,
            version));
    // This has a result code of its own and leaves m_OpenFailure empty.
    if (version > kCurrentSerializedFileVersion)
        return kSerializedFileVersionTooNew;

    // Every size is checked against the file in 64 bits before the block is allocated.
    uint64_t metadataStart;
    uint64_t metadataLength;
    uint64_t dataEnd;
    uint8_t endianness;
    if (version >= kFirstVersionWithHeaderMetadata)
    {
        // Sizes count from start. The values 0 and 0xFFFFFFFF pass this test only to be refused by
        // the next one.
        if (fileSize != 0 && fileSize != 0xFFFFFFFFu && start + fileSize > endLimit)
            return invalid(FormatString("it is cut short: its header gives a size of %u bytes, the file holds %llu",
                fileSize, static_cast<unsigned long long>(endLimit - start)));
        if (fileSize < dataOffset || fileSize == 0 || fileSize == 0xFFFFFFFFu)
            return invalid(FormatString("its header gives a size of %u bytes with the object data at %u", fileSize,
                dataOffset));
        // The sum is taken in 64 bits, so a huge metadata size cannot wrap round: 90 bytes of
        // metadata in a size of 100 make 110 and are refused.
        if (kSerializedHeaderSize + static_cast<uint64_t>(metadataSize) > fileSize)
            return invalid(FormatString("its header gives %u bytes of metadata, more than its size of %u bytes holds",
                metadataSize, fileSize));
        endianness = header[16];
        metadataStart = start + kSerializedHeaderSize;
        metadataLength = metadataSize;
        dataEnd = fileSize;
    }
    else
    {
        if (start + fileSize > endLimit)
            return invalid(FormatString("it is cut short: its header gives a size of %u bytes, the file holds %llu",
                fileSize, static_cast<unsigned long long>(endLimit - start)));
        // The endianness byte is part of the old metadata block, so a block of 0 bytes is refused
        // and metadataSize - 1 below cannot wrap.
        if (metadataSize == 0 || fileSize < metadataSize)
            return invalid(FormatString("its header gives %u bytes of metadata in a size of %u bytes", metadataSize,
                fileSize));
        // With start 0, a size of 1000 and 200 bytes of metadata, the block starts at 800 with the
        // endianness byte, the other 199 bytes start at 801, and the object data ends at 800.
        const uint64_t blockStart = start + fileSize - metadataSize;
        ReadFromCacheBlocks(*m_Reader, &endianness, blockStart, 1);
        metadataStart = blockStart + 1;
        metadataLength = metadataSize - 1;
        dataOffset = 0;
        dataEnd = fileSize - metadataSize;
    }
    if (endianness > 1)
        return invalid(FormatString("its header gives byte order %u (0 or 1)", static_cast<unsigned>(endianness)));
    // The endianness byte decides, whatever the options said; object reads follow the options.
    m_SwapBytes = endianness == 1;
    m_Options = m_SwapBytes ? (m_Options | kSwapByteOrderOption) : (m_Options & ~kSwapByteOrderOption);

    // The length can be 0, as in an old block of nothing but its endianness byte; the request is
    // then raised to 1 byte.
    uint8_t* metadata = static_cast<uint8_t*>(AllocateMemory(metadataLength == 0 ? 1 : metadataLength, 16,
        kMemSerialization, kAllocateOptionNone, __FILE__, __LINE__));
    ReadFromCacheBlocks(*m_Reader, metadata, metadataStart, metadataLength);
    const bool parsed = ReadMetadata(version, dataOffset, metadata, metadataLength, dataEnd);
    // The block is freed on success and failure alike, so nothing ReadMetadata stores may point
    // into it.
    FreeMemory(metadata, kMemSerialization);
    // A refusal that is not damage (another build target or engine) was reported and noted nothing.
    if (!parsed)
        return kSerializedFileInvalid;
    // Runs after the parse because it works on the object, type, script and external tables.
    RemapObsoleteClasses();
    return kSerializedFileOpened;
}

bool SerializedFile::ReadMetadata(uint32_t version, uint32_t dataOffset, const uint8_t* metadata, size_t metadataSize,
    uint64_t dataEnd)
{
    if (m_SwapBytes)
        return ReadMetadataInOrder<true>(version, dataOffset, metadata, metadataSize, dataEnd);
    return ReadMetadataInOrder<false>(version, dataOffset, metadata, metadataSize, dataEnd);
}

// Type entries, script references and the class remap.

int32_t SerializedFile::FindOrAddTypeEntry(const TypeRecord* type, uint8_t stripped, int16_t scriptTypeIndex,
    int32_t sourceIndex)
{
    // Answers an entry that matches in class, stripped flag and script index, or appends one. When
    // the source is of another class, only entries made from that same source match: if objects of
    // entry 2 moved to class 319 as entry 5, the next one from entry 2 gets 5 again, while one
    // from an obsolete entry 3 gets an entry of its own.
    const int32_t classID = StoredClassIDOf(type);
    const bool hasSource = sourceIndex >= 0 && static_cast<size_t>(sourceIndex) < m_Types.size();
    const bool sourceAgrees = !hasSource || StoredClassIDOf(m_Types[sourceIndex].type) == classID;
    if (sourceAgrees)
    {
        for (size_t i = 0; i < m_Types.size(); ++i)
        {
            const SerializedTypeEntry& entry = m_Types[i];
            if (StoredClassIDOf(entry.type) == classID && entry.stripped == stripped && entry.scriptTypeIndex == scriptTypeIndex)
                return static_cast<int32_t>(i);
        }
    }
    else
    {
        // An object moved to another class keeps its source's stored layout, so an entry of the new
        // class only serves when it was made from the same source. Without this every such object
        // would add an entry, and a copy of the source's tree, of its own: a few bytes of metadata
        // per object could make the reader allocate a tree each.
        for (const MovedTypeEntry& moved : m_MovedTypeEntries)
        {
            if (moved.source != sourceIndex || static_cast<size_t>(moved.entry) >= m_Types.size())
                continue;
            const SerializedTypeEntry& entry = m_Types[moved.entry];
            if (StoredClassIDOf(entry.type) == classID && entry.stripped == stripped && entry.scriptTypeIndex == scriptTypeIndex)
                return moved.entry;
        }
    }
    SerializedTypeEntry added;
    added.type = type;
    added.stripped = stripped;
    added.scriptTypeIndex = scriptTypeIndex;
    if (hasSource && m_Types[sourceIndex].oldTypeHash.IsValid())
    {
        const SerializedTypeEntry& source = m_Types[sourceIndex];
        added.oldTypeHash = source.oldTypeHash;
        // Stored trees never change once read: the new entry reads its objects with the source's own.
        // A copy per entry would let a small file (one large tree, many objects each moved to a class
        // of its own) make the reader allocate that tree once per object.
        added.typeTree = source.typeTree;
    }
    // Appending can move the entries, so references into m_Types taken earlier must not be used
    // from here on.
    m_Types.push_back(added);
    const int32_t index = static_cast<int32_t>(m_Types.size() - 1);
    if (!sourceAgrees)
        m_MovedTypeEntries.push_back(MovedTypeEntry{index, sourceIndex});
    return index;
}

bool SerializedFile::ExtractScriptReference(const TypeTree& tree, uint64_t position, bool swap,
    ScriptTypeReference& reference)
{
    uint64_t offset = 0;
    if (m_Reader == nullptr || !FindScriptFieldOffset(tree, offset))
        return false;
    const uint64_t fieldStart = position + offset;
    // The first test catches a sum that wrapped round, and the second keeps the subtraction in the
    // third from wrapping. With a length of 100, a field at 93 has 7 bytes left and is refused.
    if (fieldStart < position || fieldStart > m_Reader->GetFileLength() || m_Reader->GetFileLength() - fieldStart < 8)
        return false;
    uint32_t words[2];
    ReadFromCacheBlocks(*m_Reader, words, fieldStart, sizeof(words));
    if (swap)
    {
        words[0] = __builtin_bswap32(words[0]);
        words[1] = __builtin_bswap32(words[1]);
    }
    reference.fileIndex = static_cast<int32_t>(words[0]);
    reference.pathID = static_cast<int32_t>(words[1]);
    return true;
}

void SerializedFile::RemapObsoleteClasses()
{
    // Only the object's type index changes, not its stored bytes. Class 1012 goes to 319, and a
    // script component goes to class 218 when its script is the terrain script of the default
    // resources.
    for (ObjectTableEntry& object : m_Objects)
    {
        const SerializedTypeEntry& entry = m_Types[object.typeIndex];
        if (entry.type == nullptr)
            continue;
        const int32_t classID = entry.type->persistentTypeID;
        int32_t newClassID = classID;
        if (classID == kScriptComponentClassID)
        {
            if (entry.scriptTypeIndex >= 0 && static_cast<size_t>(entry.scriptTypeIndex) < m_ScriptTypes.size())
            {
                const ScriptTypeReference& script = m_ScriptTypes[entry.scriptTypeIndex];
                // External file indices start at 1, so index 1 is GetExternal(0), and an index
                // equal to m_ExternalCount is still in range.
                if (script.fileIndex > 0 && static_cast<size_t>(script.fileIndex) <= m_ExternalCount
                    && script.pathID == kTerrainScriptPathID)
                {
                    const ExternalReference& external = GetExternal(static_cast<size_t>(script.fileIndex - 1));
                    const GUID& guid = external.guid;
                    const bool defaultResources = (guid.data[0] == 0 && guid.data[1] == 0 && guid.data[2] == 14
                                                      && guid.data[3] == 0)
                        || std::strcmp(external.path.c_str(), kDefaultResourcesPath) == 0;
                    if (defaultResources)
                        newClassID = kTerrainClassID;
                }
            }
        }
        else
        {
            newClassID = RemapObsoleteClassID(classID);
        }
        if (newClassID != classID)
        {
            // The old index is passed as the source so that the new entry can take over the stored
            // layout. Nothing may be read from `entry` after the call, which can grow m_Types.
            const uint8_t stripped = entry.stripped;
            object.typeIndex = static_cast<uint32_t>(
                FindOrAddTypeEntry(FindStoredClass(newClassID), stripped, -1, static_cast<int32_t>(object.typeIndex)));
        }
    }
}

#pragma once
// One serialized file in memory: its header and metadata read once at Open, leaving the type list,
// the object table (strictly ascending path ID: a file out of order is refused), the script type
// references and the external references; objects are then read one at a time into objects the
// stored-object manager produced.
//
//     SerializedFile* file = new (label) SerializedFile(kMemSerialization);   // count 1
//     if (file->Open(path, images, 7168, false, 0, 0, -1) != kSerializedFileOpened) ...
//     file->ReadObject(pathID, 1, true, &tree, &typeChecked, *object);
//     file->Release();
//
// The bytes are hostile: every size, count, offset and index is checked against the file and the
// metadata block before it is used, and a file that breaks a rule is refused (result -1) with the
// message its rule names, never read out of bounds.
//
// Threads: no lock of its own. Open and every query run under the stored-object manager's main
// mutex, which keeps reads of one file apart; only the reference count is atomic.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Hashing/Hash128.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/Values/GUID.h"
#include "Runtime/Serialization/CacheIO/KeptCacheBlock.h"
#include "Runtime/Serialization/CacheIO/ResourceImage.h"

class FileCacheReader;
class Object;
class TypeTree;
struct TypeRecord;

/// Results of Open and ReadHeader.
enum SerializedFileOpenResult : int32_t
{
    kSerializedFileInvalid = -1,
    kSerializedFileOpened = 0,
    kSerializedFileVersionTooNew = 1,
    kSerializedFileTooLarge = 2,
};

/// The highest format version the reader accepts.
constexpr uint32_t kCurrentSerializedFileVersion = 17;
/// The largest underlying file the reader accepts.
constexpr uint64_t kMaxSerializedFileSize = 0xFFFFFFFFull;
/// The engine version text a file without type trees must carry.
constexpr const char* kSerializedFileEngineVersion = "2017.2.0r3";

/// One stored class of the type list; its position is the type index.
struct SerializedTypeEntry
{
    /// The class: the registered one, else the stand-in record (no factory) of an ID that only files
    /// name; null for none (a stored -1).
    const TypeRecord* type = nullptr;
    Hash128 scriptID;
    Hash128 oldTypeHash;
    uint8_t stripped = 0;
    /// False once the class was decided from object records (old versions): forces the
    /// type-checked read.
    bool fastPathAllowed = true;
    /// Index into the script types, -1 for none.
    int16_t scriptTypeIndex = -1;
    /// The stored description of the class's fields (label TypeTree), owned by the file; entries
    /// made from another entry share its tree. Null without trees.
    TypeTree* typeTree = nullptr;
    /// -1 not compared yet, 0 equal to the class's current tree, 1 different.
    int32_t treeComparison = -1;
};

/// One stored object.
struct ObjectTableEntry
{
    int64_t pathID;
    /// From the start of the serialized file, the data offset already added.
    uint32_t byteStart;
    uint32_t byteSize;
    uint32_t typeIndex;
};

/// A reference to a managed script class, in the form of a stored-object reference.
struct ScriptTypeReference
{
    /// 0 this file, n external n-1.
    int32_t fileIndex = -1;
    int64_t pathID = 0;
    friend bool operator==(const ScriptTypeReference&, const ScriptTypeReference&) = default;
};

/// A reference to another serialized file.
struct ExternalReference
{
    core::string path;
    int32_t type = 0;
    GUID guid;
};

class SerializedFile
{
public:
    /// Option bits this class reads or sets (see TransferOptions.h for those of the transfers).
    static constexpr uint32_t kAlwaysAddedOption = 0x100;
    static constexpr uint32_t kSwapByteOrderOption = 0x200;
    static constexpr uint32_t kBuiltinResourcesOption = 0x1000000;
    /// Externals live in blocks of this many records, so that records never move.
    static constexpr size_t kExternalsPerBlock = 1024;

    /// All tables empty, target platform -2, options 0, reference count 1.
    explicit SerializedFile(MemLabelIdentifier label);
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    /// The last release destroys the file and frees it with label Serialization.
    void Release();

    // Opening (SerializedFile.cpp).

    /// Reads the header and metadata of the serialized file that starts at `startOffset` of the
    /// file at `path`; `endLimit` -1 (or an end past the underlying file) means the whole
    /// underlying file. Takes ownership of the images. Answers a SerializedFileOpenResult; the
    /// endianness byte decides the byte order and kSwapByteOrderOption follows it.
    int32_t Open(const core::string& path, const ResourceImageGroup& resourceImages, uint64_t cacheBlockSize,
        bool readAhead, uint32_t options, uint32_t startOffset, int64_t endLimit);
    /// Validates the header, finds and parses the metadata block: 0, 1 or -1.
    int32_t ReadHeader();
    /// Why the last Open or ReadHeader answered -1: the check that failed, naming the object (path
    /// ID and class) or type it was made on, as one sentence without the file's name ("object 7
    /// of class 30 (GraphicsSettings) lies outside the file's data: ..."); empty when it opened,
    /// or was refused as a file of another build target or engine (which the open reports).
    const core::string& GetOpenFailure() const { return m_OpenFailure; }
    /// Parses a metadata block held in memory, in the file's byte order (the swapped form when
    /// m_SwapBytes). `dataEnd` is the end of the object data region.
    bool ReadMetadata(uint32_t version, uint32_t dataOffset, const uint8_t* metadata, size_t metadataSize,
        uint64_t dataEnd);
    /// The first entry of (class, stripped, script type index) when the source entry (`sourceIndex`
    /// >= 0) is of that class or none is given; for a source of another class only the entry made
    /// before for that source; else a new entry (sharing the source's tree and copying its old type
    /// hash when that hash is set). Answers the type index.
    int32_t FindOrAddTypeEntry(const TypeRecord* type, uint8_t stripped, int16_t scriptTypeIndex, int32_t sourceIndex);
    /// Reads the first 8 bytes of the "m_Script" field of an object at `position` of the
    /// underlying file, located through the root's children; false when the tree cannot locate it.
    bool ExtractScriptReference(const TypeTree& tree, uint64_t position, bool swap, ScriptTypeReference& reference);
    /// Moves objects of obsolete classes to their current classes.
    void RemapObsoleteClasses();
    /// Appends a copy at the end of the externals.
    void AddExternalReference(const ExternalReference& reference);
    /// The class of a stored class ID after the obsolete-class remap; null when unknown.
    static const TypeRecord* FindTypeAfterRemap(int32_t persistentID);

    // Objects (SerializedFileObjects.cpp).

    bool HasObject(int64_t pathID) const;
    /// Null when absent or classless.
    const TypeRecord* GetTypeOfObject(int64_t pathID) const;
    /// Only for an object the caller found before.
    const TypeRecord* GetTypeOfKnownObject(int64_t pathID) const;
    /// 0 for an empty table.
    int64_t GetHighestPathID() const;
    /// False when absent; else the class, the script reference (-1, 0 for none) and the file's label.
    bool GetObjectClassAndScript(int64_t pathID, const TypeRecord*& type, ScriptTypeReference& script,
        MemLabelIdentifier& label) const;
    /// Appends, in table order, the path ID of every object whose class exists and has a factory.
    void CollectCreatablePathIDs(dynamic_array<int64_t>& pathIDs) const;
    /// Fills `object` with the stored data of `pathID`: type-checked when the stored tree differs
    /// from the class's current one (or the fast path is not allowed), else the binary read.
    /// Objects of big-endian files are only ever read type-checked: without a stored tree they
    /// stay unread.
    void ReadObject(int64_t pathID, int32_t mode, bool persistent, const TypeTree** storedTree, bool* readTypeChecked,
        Object& object);
    /// Of an object that is present: its byte start, its byte size, its type entry's stored tree
    /// (null when absent).
    uint32_t GetByteStart(int64_t pathID) const;
    uint32_t GetByteSize(int64_t pathID) const;
    const TypeTree* GetTypeTreeOfObject(int64_t pathID) const;

    // Tables.

    MemLabelIdentifier GetMemoryLabel() const { return m_Label; }
    uint32_t GetOptions() const { return m_Options; }
    bool IsSwapBytes() const { return m_SwapBytes; }
    bool HasTypeTrees() const { return m_HasTypeTrees; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    uint32_t GetStartOffset() const { return m_StartOffset; }
    const dynamic_array<SerializedTypeEntry>& GetTypes() const { return m_Types; }
    dynamic_array<SerializedTypeEntry>& GetTypes() { return m_Types; }
    const dynamic_array<ObjectTableEntry>& GetObjects() const { return m_Objects; }
    const dynamic_array<ScriptTypeReference>& GetScriptTypes() const { return m_ScriptTypes; }
    size_t GetExternalCount() const { return m_ExternalCount; }
    const ExternalReference& GetExternal(size_t index) const;
    /// Null until Open.
    FileCacheReader* GetReader() const { return m_Reader; }
    const ResourceImageGroup& GetResourceImages() const { return m_ResourceImages; }
    /// Set by the stored-object manager's LoadStream: the file stays when unused files unload.
    bool IsKeepLoaded() const { return m_KeepLoaded; }
    void SetKeepLoaded(bool keep) { m_KeepLoaded = keep; }
    /// The handle of the scene whose level this file is (0 for none), set by the scene load
    /// before it reads the level's objects. Written and read under the manager's lock.
    int32_t GetSceneHandle() const { return m_SceneHandle; }
    void SetSceneHandle(int32_t handle) { m_SceneHandle = handle; }

private:
    ~SerializedFile();
    // ReadMetadata in one byte order: kSwap for a file whose order is not the machine's.
    template <bool kSwap>
    bool ReadMetadataInOrder(uint32_t version, uint32_t dataOffset, const uint8_t* metadata, size_t metadataSize,
        uint64_t dataEnd);
    // The class of a stored class ID: the registered one, else the record made for an ID that only
    // files name; null for -1 (none).
    static const TypeRecord* FindStoredClass(int32_t persistentID);
    // The offset of the "m_Script" field from an object's start, from the root's fixed-size
    // children; false when a child before it varies in size or there is none.
    static bool FindScriptFieldOffset(const TypeTree& tree, uint64_t& offset);
    // The reader's path for messages; empty before Open.
    core::string ReaderPathName() const;
    // Checks every index the tables hold against the table it names, once all tables are read.
    bool ValidateTableIndices();
    // Keeps the first description of a failed open (the check that failed); answers false.
    bool NoteOpenFailure(core::string description);
    // The first object-table entry whose path ID is not below `pathID` (lower bound), or null.
    const ObjectTableEntry* FindObject(int64_t pathID) const;
    // Destroys the trees of the type entries from `first` on that no earlier entry shares, each
    // once, and clears those entries' tree pointers.
    void DestroyTypeTreesFrom(size_t first);
    // Grows the externals to `count` records, adding blocks as needed.
    void ResizeExternals(size_t count);
    // Releases the kept block, then destroys and frees the reader (none after).
    void DestroyReader();

    dynamic_array<SerializedTypeEntry> m_Types;
    MemLabelIdentifier m_Label;
    uint32_t m_StartOffset = 0;
    uint32_t m_EndLimit = 0;
    dynamic_array<ObjectTableEntry> m_Objects;
    bool m_SwapBytes = false;
    uint32_t m_Options = 0;
    bool m_HasTypeTrees = true;
    int32_t m_TargetPlatform = -2;
    dynamic_array<ScriptTypeReference> m_ScriptTypes;
    // Blocks of kExternalsPerBlock records each.
    dynamic_array<ExternalReference*> m_ExternalBlocks;
    size_t m_ExternalCount = 0;
    // Each entry FindOrAddTypeEntry made for a source of another class, with that source: the one
    // entry found again for the next object moved off the same source.
    struct MovedTypeEntry
    {
        int32_t entry;
        int32_t source;
    };
    dynamic_array<MovedTypeEntry> m_MovedTypeEntries;
    FileCacheReader* m_Reader = nullptr;
    // The block of m_Reader the last object read ended in, kept pinned for the next object.
    KeptCacheBlock m_KeptBlock;
    ResourceImageGroup m_ResourceImages;
    bool m_KeepLoaded = false;
    int32_t m_SceneHandle = 0;
    core::string m_OpenFailure;
    std::atomic<int32_t> m_RefCount{1};
};

/// Reports a read whose size differs from the stored size (no type, a built-in class, a script
/// behaviour, or a class this engine cannot create).
void CheckSerializedReadSize(const TypeRecord* type, uint32_t expected, uint32_t read, Object& object);

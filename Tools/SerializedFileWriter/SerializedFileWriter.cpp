// The test-only serialized-file writer: the header, the metadata fields each version carries, the
// two stored forms of type trees, and objects written through their binary transfer.
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/FileSystem/FileContents.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheWriter.h"
#include "Runtime/Serialization/ObjectReferenceServices.h"
#include "Runtime/Serialization/TransferMetaFlags.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeStorage.h"
#include "Runtime/Serialization/Utilities/ObjectTypeTree.h"

namespace
{
// Type records of this class carry a script hash; see FixtureTypeCarriesScriptID.
constexpr int16_t kFixtureScriptClassID = 114;
// Four words at offsets 0, 4, 8 and 12, then a byte at 16 that holds the byte order when the
// metadata comes first, and three bytes left at zero.
constexpr size_t kFixtureHeaderSize = 20;
// Where the objects of a file with its metadata at the end begin: past the header.
constexpr size_t kFixtureOldDataStart = 32;
// Object starts are multiples of 8 and the data section starts at a multiple of 16, so an object
// stays aligned to 8 in the whole file as well.
constexpr size_t kFixtureObjectAlignment = 8;
constexpr size_t kFixtureDataAlignment = 16;

// Rounds up to a multiple of `alignment`, which must not be zero: 21 with 8 gives 24, and 24 stays
// 24.
size_t FixtureAlignUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// Appends values in one byte order; alignment counts from a given origin in the output.
class FixtureByteWriter
{
public:
    // Keeps a reference to `output`, which must outlive the writer; values go behind whatever it
    // already holds.
    FixtureByteWriter(std::vector<uint8_t>& output, bool bigEndian) : m_Output(output), m_BigEndian(bigEndian) {}

    // T decides the stored width, so callers name it where the format fixes one. The reversal
    // turns the bytes of a little-endian host into big-endian ones.
    template<class T>
    void Value(T value)
    {
        uint8_t bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        if (m_BigEndian)
            std::reverse(bytes, bytes + sizeof(T));
        m_Output.insert(m_Output.end(), bytes, bytes + sizeof(T));
    }
    void U8(uint8_t value) { m_Output.push_back(value); }
    // Stores the characters and a terminating zero, with no length in front.
    void Text(const std::string& text)
    {
        m_Output.insert(m_Output.end(), text.begin(), text.end());
        m_Output.push_back(0);
    }
    void Text(const char* text) { Text(std::string(text != nullptr ? text : "")); }
    // Written word by word, so the byte order applies within each word and the order of the words
    // stays the same.
    void Hash(const Hash128& hash)
    {
        for (uint32_t word : hash.hashData.u32)
            Value(word);
    }
    void Guid(const GUID& guid)
    {
        for (uint32_t word : guid.data)
            Value(word);
    }
    // Pads with zeros until the distance from `origin` is a multiple of 4: with origin 20 and 27
    // bytes written, the distance is 7 and one zero follows. `origin` must not lie past the end of
    // the output, or the unsigned difference wraps.
    void Align4(size_t origin)
    {
        while ((m_Output.size() - origin) % 4 != 0)
            m_Output.push_back(0);
    }
    void Bytes(const std::vector<uint8_t>& bytes) { m_Output.insert(m_Output.end(), bytes.begin(), bytes.end()); }

private:
    std::vector<uint8_t>& m_Output;
    bool m_BigEndian;
};

// Writes a node and then its subtree, depth first. The child count stands before the children, so
// a reader knows where a subtree ends without a marker. Version 2 has an extra word after the
// size, and version 3 leaves out the index and the meta flag.
void WriteFixtureOldTreeNode(TypeTreeIterator node, FixtureByteWriter& out, uint32_t version)
{
    const TypeTreeNode& data = node.GetNode();
    out.Text(node.Type());
    out.Text(node.Name());
    out.Value<int32_t>(data.m_ByteSize);
    if (version == 2)
        out.Value<uint32_t>(0);
    if (version != 3)
        out.Value<int32_t>(data.m_Index);
    out.Value<uint32_t>(data.m_IsArray);
    // Going through uint16_t prevents sign extension: a version of -1 is stored as 65535 rather
    // than 4294967295.
    out.Value<uint32_t>(static_cast<uint16_t>(data.m_Version));
    if (version != 3)
        out.Value<uint32_t>(data.m_MetaFlag);
    out.Value<int32_t>(static_cast<int32_t>(node.ChildCount()));
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
        WriteFixtureOldTreeNode(child, out, version);
}

// Version 10 uses the blob, 11 goes back to the node-by-node form, and from 12 on the blob is used
// again, so a single threshold would not do.
bool FixtureUsesTreeBlob(uint32_t version)
{
    return version == 10 || version >= 12;
}

void WriteFixtureTree(const FixtureType& type, std::vector<uint8_t>& output, uint32_t version, bool bigEndian)
{
    // Versions before 13 carry a tree for every type; a type without one gets the default root.
    TypeTree empty;
    const TypeTree& tree = type.hasTree ? type.tree : empty;
    if (FixtureUsesTreeBlob(version))
    {
        dynamic_array<uint8_t> blob(kMemTempAlloc);
        WriteTypeTreeBlob(tree, blob, bigEndian);
        output.insert(output.end(), blob.begin(), blob.end());
    }
    else
    {
        WriteTypeTreeOldFormat(tree, output, version, bigEndian);
    }
}

// Decides whether a script hash precedes the type hash, which shifts everything behind it. Before
// version 16 any negative ID has one, from 16 on just -1: an ID of -2 carries the hash in version
// 15 but not in 16.
bool FixtureTypeCarriesScriptID(int32_t typeID, uint32_t version)
{
    if (version >= 16)
        return typeID == -1 || typeID == kFixtureScriptClassID;
    return typeID < 0 || typeID == kFixtureScriptClassID;
}

// The order in which the object records are written: ascending path ID (the reader's lookups are
// binary searches), or the fixture's own order when it keeps it. Empty, with an error reported,
// when two objects share a path ID and the fixture does not keep its order.
bool FixtureRecordOrder(const SerializedFileFixture& fixture, std::vector<size_t>& order)
{
    // `order` holds indices into fixture.objects, so the objects themselves are not moved. A
    // fixture without objects also yields an empty order; the return value tells that from a
    // failure.
    order.resize(fixture.objects.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    if (fixture.keepObjectOrder)
        return true;
    std::stable_sort(order.begin(), order.end(),
        [&](size_t a, size_t b) { return fixture.objects[a].pathID < fixture.objects[b].pathID; });
    // After sorting, equal path IDs are neighbours, so comparing each entry with the one before it
    // finds any duplicate.
    for (size_t i = 1; i < order.size(); ++i)
    {
        const int64_t pathID = fixture.objects[order[i]].pathID;
        if (pathID == fixture.objects[order[i - 1]].pathID)
        {
            const core::string message = FormatString(
                "Two objects of the fixture have path ID %lld; a serialized file stores each path ID once.",
                static_cast<long long>(pathID));
            ReportError(message.c_str());
            order.clear();
            return false;
        }
    }
    return true;
}

// The metadata proper (without the endianness byte of old versions). `origin` is where the
// metadata block starts in `output`, the origin of its alignment. `byteStarts` follows the
// fixture's objects; `order` is the order of the records.
void WriteFixtureMetadata(const SerializedFileFixture& fixture, const std::vector<size_t>& order,
    const std::vector<uint32_t>& byteStarts, std::vector<uint8_t>& output, size_t origin)
{
    const uint32_t v = fixture.version;
    // The flag that says whether trees are present exists from version 13 on; older versions have
    // no way to leave them out.
    const bool trees = v >= 13 ? fixture.typeTrees : true;
    FixtureByteWriter out(output, fixture.bigEndian);
    if (v >= 7)
        out.Text(fixture.engineVersion);
    if (v >= 8)
        out.Value<int32_t>(fixture.targetPlatform);
    if (v >= 13)
        out.U8(fixture.typeTrees ? 1 : 0);

    // The types keep the fixture's order, because from version 16 on an object record refers to
    // its type by its index in this list.
    out.Value<int32_t>(static_cast<int32_t>(fixture.types.size()));
    for (const FixtureType& type : fixture.types)
    {
        out.Value<int32_t>(type.typeID);
        if (v >= 16)
            out.U8(type.stripped);
        if (v >= 17)
            out.Value<int16_t>(type.scriptTypeIndex);
        if (v >= 13)
        {
            // Type records differ in length: the script hash is there for some types, and the
            // single byte of versions from 16 on leaves what follows unaligned.
            if (FixtureTypeCarriesScriptID(type.typeID, v))
                out.Hash(type.scriptID);
            out.Hash(type.oldTypeHash);
        }
        if (trees)
            WriteFixtureTree(type, output, v, fixture.bigEndian);
    }
    if (v >= 7 && v <= 13)
        out.Value<uint32_t>(0);

    out.Value<int32_t>(static_cast<int32_t>(fixture.objects.size()));
    // Records follow `order`, while byteStarts is indexed by the object's place in the fixture.
    // With path IDs 5 and 2 the order is 1, 0, and the first record takes byteStarts[1].
    for (const size_t i : order)
    {
        const FixtureObject& object = fixture.objects[i];
        if (v >= 14)
        {
            // Padding goes in front of the 64-bit path ID, not behind the record. A version 15
            // record is 8 + 12 + 2 + 2 + 1 = 25 bytes, so three zeros precede the next one if the
            // first was aligned; a version 17 record is 20 bytes and needs none.
            out.Align4(origin);
            out.Value<int64_t>(object.pathID);
        }
        else
        {
            // Path IDs take four bytes before version 14, so a fixture for those versions has to
            // keep them within 32 bits.
            out.Value<int32_t>(static_cast<int32_t>(object.pathID));
        }
        // Relative to the data section when the metadata comes first, and an offset from the start
        // of the file when it comes last.
        out.Value<uint32_t>(byteStarts[i]);
        out.Value<uint32_t>(static_cast<uint32_t>(object.data.size()));
        // A type index from version 16 on and a class ID before; AddObject and AddStoredObject
        // choose between them when the object is added.
        out.Value<uint32_t>(object.type);
        // The tail of the record depends on the version: up to 10 a class ID and a zero, 11 to 14
        // a class ID and a script index, 15 the same with the stripped byte, 16 a script index and
        // the stripped byte, and from 17 on nothing.
        if (v <= 15)
            out.Value<int16_t>(object.classID);
        if (v <= 10)
            out.Value<uint16_t>(0);
        if (v >= 11 && v <= 16)
            out.Value<int16_t>(object.scriptTypeIndex);
        if (v == 15 || v == 16)
            out.U8(object.stripped);
    }

    if (v >= 11)
    {
        out.Value<int32_t>(static_cast<int32_t>(fixture.scriptTypes.size()));
        for (const ScriptTypeReference& script : fixture.scriptTypes)
        {
            out.Value<int32_t>(script.fileIndex);
            if (v >= 14)
            {
                // The object records may have ended at an unaligned place, so the file index
                // before this can be unaligned too and padding may be needed here.
                out.Align4(origin);
                out.Value<int64_t>(script.pathID);
            }
            else
            {
                out.Value<int32_t>(static_cast<int32_t>(script.pathID));
            }
        }
    }

    out.Value<int32_t>(static_cast<int32_t>(fixture.externals.size()));
    for (const FixtureExternal& external : fixture.externals)
    {
        if (v >= 6)
            out.Text("");
        if (v >= 5)
        {
            out.Guid(external.guid);
            out.Value<int32_t>(external.type);
        }
        out.Text(external.path);
    }
    if (v >= 5)
        out.Text(fixture.userInformation);
}

// Header words are big-endian whatever the fixture's byte order, so the version can be read before
// the order is known: 17 becomes 00 00 00 11 in hexadecimal. The four bytes at `offset` must
// already exist.
void WriteFixtureHeaderWord(std::vector<uint8_t>& file, size_t offset, uint32_t value)
{
    file[offset + 0] = static_cast<uint8_t>(value >> 24);
    file[offset + 1] = static_cast<uint8_t>(value >> 16);
    file[offset + 2] = static_cast<uint8_t>(value >> 8);
    file[offset + 3] = static_cast<uint8_t>(value);
}

// The mapping AddObject writes references through; set only while it writes.
thread_local const std::map<int32_t, std::pair<int32_t, int64_t>>* t_FixtureReferences = nullptr;

// The callback has no parameter for a context, so the mapping reaches it through the thread-local
// pointer. An instance that was not mapped is written as file 0, path 0, without an error.
void FixtureInstanceIDToFileReference(int32_t instanceID, uint32_t, int32_t& fileID, int64_t& pathID)
{
    fileID = 0;
    pathID = 0;
    if (t_FixtureReferences == nullptr)
        return;
    const auto found = t_FixtureReferences->find(instanceID);
    if (found == t_FixtureReferences->end())
        return;
    fileID = found->second.first;
    pathID = found->second.second;
}

// Installs the fixture's mapping as the reference services and puts the previous ones back.
class FixtureReferenceScope
{
public:
    explicit FixtureReferenceScope(const std::map<int32_t, std::pair<int32_t, int64_t>>& references)
        : m_Previous(&GetObjectReferenceServices())
    {
        // Starts from a copy of the current services so that the other callbacks keep working and
        // just this one is replaced.
        m_Services = *m_Previous;
        m_Services.InstanceIDToFileReference = &FixtureInstanceIDToFileReference;
        // The map is not copied and must outlive the scope. Scopes are not to be nested, since the
        // end of one clears the mapping instead of bringing back an outer one.
        t_FixtureReferences = &references;
        SetObjectReferenceServices(&m_Services);
    }
    ~FixtureReferenceScope()
    {
        // The installed services themselves go back: a copy would dangle once the scope ends.
        SetObjectReferenceServices(m_Previous);
        t_FixtureReferences = nullptr;
    }
    // Not copyable: the installed pointer refers to the m_Services of this very object, and a copy
    // would restore the services a second time.
    FixtureReferenceScope(const FixtureReferenceScope&) = delete;
    FixtureReferenceScope& operator=(const FixtureReferenceScope&) = delete;

private:
    const ObjectReferenceServices* m_Previous;
    ObjectReferenceServices m_Services;
};

// Walks an object's bytes along its type tree and reverses each leaf value in place. `position` is
// the offset of the next value, so nodes have to be visited in the order they were written.
struct FixtureSwapWalk
{
    std::vector<uint8_t>& bytes;
    size_t position = 0;

    // Compares by subtraction after checking the size, so that nothing can overflow: with 10 bytes
    // and position 8, a size of 4 fails because 8 > 6. It also holds when alignment has moved
    // `position` past the end.
    bool Fits(size_t size) const { return size <= bytes.size() && position <= bytes.size() - size; }

    // An array reads its count and repeats its element node, a node without children is a value to
    // reverse, and any other node passes on to its children. False means that the bytes do not fit
    // the tree; values reversed up to then stay reversed.
    bool SwapNode(TypeTreeIterator node)
    {
        const TypeTreeNode& data = node.GetNode();
        if (data.m_IsArray != 0)
        {
            if (!Fits(4))
                return false;
            int32_t count = 0;
            // The count is copied out before its bytes are reversed, since the loop needs it in
            // the host's order.
            std::memcpy(&count, bytes.data() + position, 4);
            std::reverse(bytes.begin() + position, bytes.begin() + position + 4);
            position += 4;
            // The first child of an array node describes the count, already handled above, and the
            // second describes the element.
            const TypeTreeIterator sizeNode = node.FirstChild();
            const TypeTreeIterator element = sizeNode.IsNull() ? TypeTreeIterator() : sizeNode.Next();
            // A count larger than the number of bytes left is refused before the loop, which
            // bounds the work a wrong count could cause. The subtraction cannot wrap, as Fits(4)
            // has just held.
            if (count < 0 || element.IsNull() || static_cast<size_t>(count) > bytes.size() - position)
                return false;
            for (int32_t i = 0; i < count; ++i)
            {
                // The same node is walked for each element; `position` alone advances.
                if (!SwapNode(element))
                    return false;
            }
        }
        else if (node.ChildCount() == 0)
        {
            if (data.m_ByteSize < 0 || !Fits(static_cast<size_t>(data.m_ByteSize)))
                return false;
            const size_t size = static_cast<size_t>(data.m_ByteSize);
            // Only the widths of plain scalars can be reversed as one value. A leaf of 16 bytes,
            // say, might consist of several values, so it is refused.
            if (size != 0 && size != 1 && size != 2 && size != 4 && size != 8)
                return false;
            std::reverse(bytes.begin() + position, bytes.begin() + position + size);
            position += size;
        }
        else
        {
            for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
            {
                if (!SwapNode(child))
                    return false;
            }
        }
        // Padding follows the node that carries the flag and counts from the start of the object:
        // an array of 5 single bytes ends at 4 + 5 = 9, and the next value starts at 12.
        if ((data.m_MetaFlag & kTransferMetaAlignBytes) != 0)
            position = FixtureAlignUp(position, 4);
        return true;
    }
};
} // namespace

void BuildCurrentTypeTree(Object& object, TypeTree& tree)
{
    GenerateTypeTreeOf(object, tree, kNoTransferOptions);
}

// Appends the tree's nodes to `output`; a tree without nodes adds nothing.
void WriteTypeTreeOldFormat(const TypeTree& tree, std::vector<uint8_t>& output, uint32_t version, bool bigEndian)
{
    if (tree.NodeCount() == 0)
        return;
    FixtureByteWriter out(output, bigEndian);
    WriteFixtureOldTreeNode(tree.Root(), out, version);
}

bool SwapStoredObjectBytes(const TypeTree& tree, std::vector<uint8_t>& bytes)
{
    // Without nodes there is nothing to describe bytes, so the two agree only if there are no
    // bytes either.
    if (tree.NodeCount() == 0)
        return bytes.empty();
    FixtureSwapWalk walk{bytes};
    // The final comparison is needed because alignment after the last node can move `position`
    // past the end without a Fits check.
    return walk.SwapNode(tree.Root()) && walk.position <= bytes.size();
}

// Has to precede the AddObject call whose object holds the reference, because the bytes are
// written during that call. Mapping an instance again replaces its earlier target.
void SerializedFileFixture::MapReference(int32_t instanceID, int32_t fileID, int64_t pathID)
{
    references[instanceID] = {fileID, pathID};
}

// Adds bytes exactly as given, so they must already be in the fixture's byte order. A type is
// added for each call, even if the class is present, which lets objects of one class have
// different trees. Returns the object's index, which is also its index in the layout's
// objectOffsets.
size_t SerializedFileFixture::AddStoredObject(int32_t classID, const TypeTree& tree, const std::vector<uint8_t>& bytes,
    int64_t pathID)
{
    const size_t typeIndex = types.size();
    FixtureType type;
    type.typeID = classID;
    type.hasTree = true;
    type.tree = tree;
    types.push_back(type);
    FixtureObject stored;
    stored.pathID = pathID;
    // The version must be set before objects are added. For class 1 as the third type, version 17
    // stores 2, the index, and version 15 stores 1, the class ID.
    stored.type = version >= 16 ? static_cast<uint32_t>(typeIndex) : static_cast<uint32_t>(classID);
    stored.classID = static_cast<int16_t>(classID);
    stored.data = bytes;
    objects.push_back(stored);
    return objects.size() - 1;
}

// Gives the bytes `write` produces under the fixture's reference mapping. They are not swapped for
// a big-endian fixture. `write` must not add objects itself, as that would nest the reference
// scopes.
std::vector<uint8_t> WriteFixtureFieldBytes(const SerializedFileFixture& fixture,
    const std::function<void(BinaryStreamWriteTransfer&)>& write)
{
    FixtureReferenceScope scope(fixture.references);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter target(bytes);
    BinaryStreamWriteTransfer transfer;
    transfer.Init(kTransferFileReferences, -2, 0).Init(target);
    write(transfer);
    // Finishes the cached writing before `bytes` is read.
    transfer.GetCache().Finish();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Writes the object at once, so version, byte order, typeTrees and the mapped references have to
// be set beforehand. Returns the index of the new object in the fixture.
size_t SerializedFileFixture::AddObject(Object& object, int64_t pathID)
{
    const TypeRecord* record = object.GetTypeRecord();
    const int32_t classID = record != nullptr ? record->persistentTypeID : -1;

    // Built even when the fixture stores no type trees, because swapping the bytes for a
    // big-endian fixture follows this tree.
    TypeTree tree;
    BuildCurrentTypeTree(object, tree);

    // The size of the list serves as "not found". An object whose class is already listed shares
    // the first matching type, and with it the tree stored there.
    size_t typeIndex = types.size();
    for (size_t i = 0; i < types.size(); ++i)
    {
        if (types[i].typeID == classID)
        {
            typeIndex = i;
            break;
        }
    }
    if (typeIndex == types.size())
    {
        FixtureType type;
        type.typeID = classID;
        type.hasTree = typeTrees;
        if (typeTrees)
            type.tree = tree;
        types.push_back(type);
    }

    FixtureObject stored;
    stored.pathID = pathID;
    stored.type = version >= 16 ? static_cast<uint32_t>(typeIndex) : static_cast<uint32_t>(classID);
    stored.classID = static_cast<int16_t>(classID);
    {
        // The inner block ends the reference scope as soon as the bytes are stored, so the
        // previous services are back before anything else runs.
        FixtureReferenceScope scope(references);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter target(bytes);
        BinaryStreamWriteTransfer transfer;
        transfer.Init(kTransferFileReferences, -2, 0).Init(target);
        object.TransferBinaryWrite(transfer);
        transfer.GetCache().Finish();
        stored.data.assign(bytes.begin(), bytes.end());
    }
    // The transfer's output is converted only for big-endian fixtures. Bytes that do not fit the
    // tree are reported, and the object is still added.
    if (bigEndian && !SwapStoredObjectBytes(tree, stored.data))
    {
        const core::string message = FormatString(
            "The bytes of a %s do not follow its type tree; they cannot be byte-swapped.",
            record != nullptr ? record->className : "?");
        ReportError(message.c_str());
    }
    objects.push_back(std::move(stored));
    return objects.size() - 1;
}

// Lays out the objects, writes metadata and data in the order the version asks for, and fills in
// the header last. The result is empty when the record order fails on a duplicate path ID;
// `layout` has then been reset.
std::vector<uint8_t> WriteSerializedFile(const SerializedFileFixture& fixture, SerializedFileLayout& layout)
{
    const uint32_t v = fixture.version;
    const bool metadataAtEnd = v < 9;
    layout = SerializedFileLayout();
    std::vector<size_t> order;
    if (!FixtureRecordOrder(fixture, order))
        return {};

    // Byte starts first: they do not depend on the metadata's size. The objects' bytes follow the
    // order of their records.
    std::vector<uint32_t> byteStarts(fixture.objects.size(), 0);
    // Objects of 5 and 12 bytes start at 0 and 8 and end at 20 when the metadata comes first; with
    // the metadata at the end they start at 32 and 40 and end at 52.
    size_t dataEnd = metadataAtEnd ? kFixtureOldDataStart : 0;
    for (const size_t i : order)
    {
        dataEnd = FixtureAlignUp(dataEnd, kFixtureObjectAlignment);
        byteStarts[i] = static_cast<uint32_t>(dataEnd);
        dataEnd += fixture.objects[i].data.size();
    }

    // The header is reserved as zeros here, since its sizes and offsets are known only after the
    // rest is written.
    std::vector<uint8_t> file(kFixtureHeaderSize, 0);
    if (!metadataAtEnd)
    {
        layout.metadataOffset = kFixtureHeaderSize;
        WriteFixtureMetadata(fixture, order, byteStarts, file, kFixtureHeaderSize);
        layout.metadataSize = file.size() - kFixtureHeaderSize;
        // With 50 bytes of metadata the file is 70 bytes long and the data starts at 80, so an
        // object with byte start 8 lies at 88.
        layout.dataOffset = FixtureAlignUp(file.size(), kFixtureDataAlignment);
        // Growing with zeros also fills the gaps that alignment leaves between objects.
        file.resize(layout.dataOffset + dataEnd, 0);
        // Runs in fixture order, not record order, so that objectOffsets[i] belongs to objects[i].
        for (size_t i = 0; i < fixture.objects.size(); ++i)
        {
            const std::vector<uint8_t>& data = fixture.objects[i].data;
            layout.objectOffsets.push_back(layout.dataOffset + byteStarts[i]);
            const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(layout.objectOffsets.back());
            std::copy(data.begin(), data.end(), file.begin() + offset);
        }
        file[16] = fixture.bigEndian ? 1 : 0;
    }
    else
    {
        file.resize(dataEnd, 0);
        for (size_t i = 0; i < fixture.objects.size(); ++i)
        {
            const std::vector<uint8_t>& data = fixture.objects[i].data;
            layout.objectOffsets.push_back(byteStarts[i]);
            std::copy(data.begin(), data.end(), file.begin() + static_cast<std::ptrdiff_t>(byteStarts[i]));
        }
        // The metadata block begins with the byte-order byte here, so the offset is taken before
        // that byte is added and the size includes it.
        layout.metadataOffset = file.size();
        file.push_back(fixture.bigEndian ? 1 : 0);
        WriteFixtureMetadata(fixture, order, byteStarts, file, layout.metadataOffset);
        layout.metadataSize = file.size() - layout.metadataOffset;
    }
    // Must come last: the total size is final only now. With the metadata at the end, dataOffset
    // has not been set since the reset, and the byte starts count from the start of the file.
    WriteFixtureHeaderWord(file, 0, static_cast<uint32_t>(layout.metadataSize));
    WriteFixtureHeaderWord(file, 4, static_cast<uint32_t>(file.size()));
    WriteFixtureHeaderWord(file, 8, v);
    WriteFixtureHeaderWord(file, 12, static_cast<uint32_t>(layout.dataOffset));
    return file;
}

std::vector<uint8_t> WriteSerializedFile(const SerializedFileFixture& fixture)
{
    SerializedFileLayout layout;
    return WriteSerializedFile(fixture, layout);
}

bool WriteSerializedFileToPath(const SerializedFileFixture& fixture, const core::string& path)
{
    const std::vector<uint8_t> bytes = WriteSerializedFile(fixture);
    // A written file has at least its 20 header bytes, so an empty result can only mean failure,
    // and nothing is then written to `path`.
    if (bytes.empty())
        return false;
    return WriteBytesToFile(bytes.data(), bytes.size(), path);
}

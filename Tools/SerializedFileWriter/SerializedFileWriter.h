#pragma once
// A writer of whole serialized files, a tool outside the engine (no engine module links it). The
// player only reads this format; the tests of the reader, the stored-object manager and the sample
// game need files of every version it accepts, in either byte order, with and without type trees,
// so this writer spells the bytes field by field exactly as the reader expects them. Objects whose
// bytes do not follow their type tree cannot be byte-swapped for a big-endian file: that is
// reported as an error and the bytes are kept as they are.
//
//     SerializedFileFixture fixture;
//     fixture.version = 15;
//     fixture.bigEndian = true;
//     fixture.MapReference(transform->GetInstanceID(), 0, 2);
//     fixture.AddObject(*gameObject, 1);
//     fixture.AddObject(*transform, 2);
//     std::vector<uint8_t> bytes = WriteSerializedFile(fixture);
//
// Layout this writer chooses (the reader accepts any layout that keeps to the format):
// - Versions 9 and later: the 20-byte header, the metadata block at offset 20, zero bytes up to the
//   data offset = 20 + metadata size rounded up to 16, then the objects. Byte starts count from
//   the data offset; each object starts on a multiple of 8 from there. The file ends right after
//   the last object's bytes.
// - Versions 0 and 2 to 8: the 20-byte header, zero bytes up to 32, the objects (byte starts count
//   from 0, each object on a multiple of 8), then the metadata block at the very end: its first
//   byte is the endianness, the metadata proper follows. The header's data offset is 0 and its
//   endianness byte 0 (neither is read).
// - Every metadata field is written as the version carries it; fields the version lacks are left
//   out. Versions below 13 always carry trees (`typeTrees` is not stored before 13); a type
//   without `hasTree` in a file that carries trees gets a default one-node tree.
// - Type trees use the blob form for versions 10 and 12 upwards, the old node-by-node form for
//   the others (and for 11).
// - Padding bytes are zero. Object records are written in ascending path ID order, whatever order
//   the objects were added in, and the objects' bytes in the same order; two objects with one
//   path ID make the write fail with an error (an empty result). Script type records keep the
//   order given.
//
// Beyond the path IDs nothing here checks the fixture: a fixture may break the format on purpose (a
// type index out of range, an unknown platform, a future version, records kept out of order) to
// test the reader's refusals.
// Threads: any one thread; AddObject installs the reference services for the time of the write,
// so no other thread may transfer object references meanwhile.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Memory/Containers/StringFwd.h"
#include "Runtime/Memory/Hashing/Hash128.h"
#include "Runtime/Memory/Values/GUID.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"  // ScriptTypeReference
#include "Runtime/Serialization/TypeTrees/TypeTree.h"

class BinaryStreamWriteTransfer;
class Object;

/// One type record; `typeID` is the class ID (v16+, -1 none) or, for v15 and older, the raw key
/// the object records name (negative for script types).
struct FixtureType
{
    int32_t typeID = -1;
    uint8_t stripped = 0;          // v16+
    int16_t scriptTypeIndex = -1;  // v17+
    Hash128 scriptID;              // written for class 114 or none, v13+
    Hash128 oldTypeHash;           // v13+
    bool hasTree = false;          // written only when the fixture has type trees
    TypeTree tree;                 // blob form for v10 and v12+, the old inline form otherwise
};

/// One object record and the object's bytes.
struct FixtureObject
{
    int64_t pathID = 0;
    uint32_t type = 0;              // type index (v16+) or type ID (v15 and older)
    int16_t classID = -1;           // v15 and older
    int16_t scriptTypeIndex = -1;   // v11..v16
    uint8_t stripped = 0;           // v15, v16
    std::vector<uint8_t> data;      // the object's bytes in the file's byte order
};

/// One external record.
struct FixtureExternal
{
    std::string path;
    GUID guid;
    int32_t type = 0;
};

/// Everything a written file holds.
struct SerializedFileFixture
{
    uint32_t version = 17;
    bool bigEndian = false;
    bool typeTrees = true;
    std::string engineVersion = "2017.2.0r3";
    int32_t targetPlatform = 24;
    std::vector<FixtureType> types;
    std::vector<FixtureObject> objects;            // in any order: the records are sorted by path ID
    /// Writes the object records in the order of `objects`, out of order or with a path ID twice as
    /// they are, to test the reader's refusal of such a table.
    bool keepObjectOrder = false;
    std::vector<ScriptTypeReference> scriptTypes;  // from SerializedFile.h
    std::vector<FixtureExternal> externals;
    std::string userInformation;

    /// The stored reference (file ID, path ID) that AddObject writes for a reference to this
    /// instance ID; unmapped IDs are written as (0, 0).
    void MapReference(int32_t instanceID, int32_t fileID, int64_t pathID);
    /// Adds the object's class as a type (reused when a type of that ID is there; v16+: class ID, v15 and older:
    /// class ID as the key and the object's classID) with the class's current type tree when the
    /// fixture has trees, and the object's bytes written by the binary write transfer with file
    /// references (option kTransferFileReferences, byte-swapped when bigEndian; references go through
    /// the mapping above, installed as ObjectReferenceServices while writing). Answers the new
    /// object's index in `objects`. Set `version`, `bigEndian` and `typeTrees` before adding.
    size_t AddObject(Object& object, int64_t pathID);
    /// Adds an object stored under a layout of its own (an older version, other field names): a new
    /// type of `classID` carrying `tree`, and the object record of `pathID` holding `bytes` as they
    /// are (already in the file's byte order). Answers the new object's index in `objects`.
    size_t AddStoredObject(int32_t classID, const TypeTree& tree, const std::vector<uint8_t>& bytes, int64_t pathID);

    /// The (file ID, path ID) of each mapped instance ID.
    std::map<int32_t, std::pair<int32_t, int64_t>> references;
};

/// Bytes `write` puts through the binary write transfer as AddObject writes an object's (file
/// references through the fixture's mapping, byte-swapped values not supported): fields an object
/// of the fixture stores after its own, such as a behaviour's script fields.
std::vector<uint8_t> WriteFixtureFieldBytes(const SerializedFileFixture& fixture,
    const std::function<void(BinaryStreamWriteTransfer&)>& write);

/// The whole file; empty (and an error reported) when two objects share a path ID.
std::vector<uint8_t> WriteSerializedFile(const SerializedFileFixture& fixture);
/// Writes the file at a path (through the file system, so "mem:/" paths work too); false on failure
/// (two objects with one path ID, or a file that cannot be written).
bool WriteSerializedFileToPath(const SerializedFileFixture& fixture, const core::string& path);

/// The class's current type tree of the object: "Base" of its class name and the fields its
/// type-tree build describes, with byte offsets.
void BuildCurrentTypeTree(Object& object, TypeTree& tree);
/// Appends the old node-by-node form of the tree, as file version `version` stores it (version 2
/// adds a skipped word, version 3 has no index and no meta flags), in the given byte order.
void WriteTypeTreeOldFormat(const TypeTree& tree, std::vector<uint8_t>& output, uint32_t version, bool bigEndian);
/// Reverses, in place, every value wider than one byte of an object's bytes written in the
/// machine's order, walking them with the object's type tree (counts are read before they are
/// reversed). False when the bytes do not fit the tree.
bool SwapStoredObjectBytes(const TypeTree& tree, std::vector<uint8_t>& bytes);

/// Where WriteSerializedFile put things, for tests that corrupt a file on purpose.
struct SerializedFileLayout
{
    /// Offset of the metadata block (for versions below 9: of its endianness byte).
    size_t metadataOffset = 0;
    size_t metadataSize = 0;
    /// Origin of the byte starts (0 below version 9).
    size_t dataOffset = 0;
    /// Absolute offset of each object's bytes, in the order of the fixture's `objects`.
    std::vector<size_t> objectOffsets;
};
/// WriteSerializedFile, also answering the layout.
std::vector<uint8_t> WriteSerializedFile(const SerializedFileFixture& fixture, SerializedFileLayout& layout);

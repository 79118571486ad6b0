#pragma once
// The options word of a transfer: given by whoever starts a transfer and passed unchanged to every
// class's field list, which may test it. Bits this subsystem does not name pass through untouched
// (the object-copying code sets 0x10000000).
#include <cstdint>

/// Bits of the 32-bit options word carried by every transfer object.
enum TransferOptions : uint32_t
{
    kNoTransferOptions = 0,
    /// References are stored as file references ("m_FileID", "m_PathID") and converted through
    /// the stored-object manager; set for every object read from a serialized file.
    kTransferFileReferences = 0x1,
    /// Fields whose meta flags hold kTransferMetaSkippableField are neither written nor read.
    kTransferSkipSkippableFields = 0x2,
    /// Script objects' serialization callbacks (before a write, after a read) are not called.
    kTransferNoSerializationCallbacks = 0x80,
    /// Type-tree build only: fields whose meta flags hold kTransferMetaNoIndex get no index.
    kTransferSkipUnindexedFields = 0x20,
    /// The stored data has the other byte order (objects of big-endian files).
    kTransferSwapByteOrder = 0x200,
    /// The class's current type tree is built to be compared with a stored one.
    kTransferTreeForComparison = 0x2000,
    /// Object copy: the hierarchy links of components, game objects and transforms are neither
    /// written nor read.
    kTransferObjectCopy = 0x4000,
    /// The same bit on the JSON kinds: the transfer runs for a script's JSON conversion. The two
    /// never meet: objects are not copied through JSON and the copy never runs a JSON kind.
    kTransferJsonUtility = 0x4000,
    /// The read runs inside the stored-object manager's loading: file references read under
    /// kTransferFileReferences are resolved to objects through the manager.
    kTransferStoredObjectLoading = 0x800000,
    /// The file is a built-in resource file.
    kTransferBuiltinResourceFile = 0x1000000,
    /// Compressed animation clips neither write nor read their packed rotation curves.
    kTransferSkipCompressedRotationCurves = 0x2000000,
};

#pragma once
// The transfer kinds: one class's field list is instantiated once per kind, so the choice of kind
// costs nothing per field. The identifiers file tables keyed by kind (the scripting layer's
// per-kind tables of built-in value transfers); every kind class names its own as kKind.
#include <cstdint>

/// The identifier of a transfer kind.
enum class TransferKind : int32_t
{
    BinaryRead = 1,
    SwappedBinaryRead = 2,
    BinaryWrite = 3,
    TypeCheckedRead = 5,
    TypeTreeBuild = 6,
    ReferenceRemap = 7,
    JsonWrite = 8,
    JsonRead = 9,
    /// The byte-swapping binary write has no identifier of its own: no table files it.
    None = 0,
};

// The kind classes, for headers that only name them.
class BinaryStreamReadTransfer;
class SwappedBinaryStreamReadTransfer;
class BinaryStreamWriteTransfer;
class SwappedBinaryStreamWriteTransfer;
class PPtrRemapTransfer;
class TypeTreeBuildTransfer;
class TypeCheckedReadTransfer;
class JsonWriteTransfer;
class JsonReadTransfer;

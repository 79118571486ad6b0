#pragma once
// The meta flags given with each transferred field. They accumulate downwards where a kind keeps
// them (the reference remap, the type-tree build); the binary kinds ignore them.
#include <cstdint>

/// Bits of the 32-bit meta-flags word of a field.
enum TransferMetaFlags : uint32_t
{
    kNoTransferMetaFlags = 0,
    /// Given to the "Array" node of a string and to the two halves of a reference.
    kTransferMetaHidden = 0x1,
    /// Carried by an animation clip's two compression flags ("m_Compressed", "m_UseHighQualityCurve").
    kTransferMetaClipCompressionFlag = 0x10,
    /// A "UInt8" field that stands for a bool (animation binds it as one).
    kTransferMetaUInt8IsBool = 0x100,
    /// Left out by a transfer whose options hold kTransferSkipSkippableFields.
    kTransferMetaSkippableField = 0x80000,
    /// A reference that dependency collection follows; a component's "m_GameObject" carries 0x41.
    kTransferMetaFollowedReference = 0x40,
    /// With the option kTransferSkipUnindexedFields, the type-tree node gets no index.
    kTransferMetaNoIndex = 0x1000,
    /// The field's data is followed by padding to a multiple of 4 bytes (set by Align).
    kTransferMetaAlignBytes = 0x4000,
    /// Some node below carries kTransferMetaAlignBytes.
    kTransferMetaAnyChildAligned = 0x8000,
    /// A vector-valued field (Vector3f, Quaternionf and the animation blobs' float3 and float4).
    kTransferMetaVectorValue = 0x200000,
    /// A float or bool field that animation must not bind to.
    kTransferMetaNotAnimatable = 0x800000,
    /// A 64-bit integer that the JSON kinds write and read as 16 hexadecimal digits of its bytes.
    kTransferMetaInt64AsHexString = 0x1000000,
};

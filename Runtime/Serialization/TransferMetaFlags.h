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
    /// A reference that dependency collection follows; a component's "m_GameObject" carries 0x41.
    kTransferMetaFollowedReference = 0x40,
    /// With the option kTransferSkipUnindexedFields, the type-tree node gets no index.
    kTransferMetaNoIndex = 0x1000,
    /// The field's data is followed by padding to a multiple of 4 bytes (set by Align).
    kTransferMetaAlignBytes = 0x4000,
    /// Some node below carries kTransferMetaAlignBytes.
    kTransferMetaAnyChildAligned = 0x8000,
};

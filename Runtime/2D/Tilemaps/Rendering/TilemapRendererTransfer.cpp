// The stored form of a tilemap renderer: the renderer fields, then the chunk size, the cache
// limits, the sort order and the mask interaction, aligned to 4 bytes. Values come as stored:
// CheckConsistency raises a chunk size below 1, every user of the order and the mask interaction
// treats an unknown value as the mode it does not name.
#include "Runtime/2D/Tilemaps/CellTransfer.h"
#include "Runtime/2D/Tilemaps/Rendering/TilemapRenderer.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"

template<class TransferFunction>
void TilemapRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::kKind != TransferKind::ReferenceRemap)
    {
        transfer.Transfer(m_ChunkSize, "m_ChunkSize");
        transfer.Transfer(m_MaxChunkCount, "m_MaxChunkCount");
        transfer.Transfer(m_MaxFrameAge, "m_MaxFrameAge");
        transfer.Transfer(m_SortOrder, "m_SortOrder");
        transfer.Transfer(m_MaskInteraction, "m_MaskInteraction");
        transfer.Align();
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(TilemapRenderer)

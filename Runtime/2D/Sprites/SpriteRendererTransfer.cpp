// The stored form of a sprite renderer: the renderer fields, then the sprite reference, colour,
// flips, draw mode, size, tiling settings and mask interaction. The enumerations are stored as
// plain 32-bit integers and read as they come: every user of them treats an unknown value as
// the mode it does not name (no sliced or tiled mesh, no mask test).
#include "Runtime/2D/Sprites/SpriteReference.h"
#include "Runtime/2D/Sprites/SpriteRenderer.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Serialization/FieldTypes/Vector2Transfer.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"
#include "Runtime/Serialization/MathTypes/ColorTransfer.h"

namespace
{
/// What type trees add to the colour and size nodes.
constexpr uint32_t kSpriteRendererCompositeNodeFlag = 0x200000;
constexpr uint32_t kSpriteRendererHiddenField = 0x800001;
} // namespace

template<class TransferFunction>
void SpriteRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferSpriteReference(transfer, m_Sprite, "m_Sprite");
    if constexpr (TransferFunction::kKind != TransferKind::ReferenceRemap)
    {
        TransferWithNodeFlag(transfer, m_Color, "m_Color", kSpriteRendererCompositeNodeFlag);
        transfer.Align();
        transfer.Transfer(m_FlipX, "m_FlipX");
        transfer.Transfer(m_FlipY, "m_FlipY");
        transfer.Align();
        transfer.Transfer(m_DrawMode, "m_DrawMode");
        TransferWithNodeFlag(transfer, m_Size, "m_Size", kSpriteRendererCompositeNodeFlag);
        transfer.Transfer(m_AdaptiveModeThreshold, "m_AdaptiveModeThreshold");
        transfer.Transfer(m_SpriteTileMode, "m_SpriteTileMode");
        transfer.Transfer(m_WasSpriteAssigned, "m_WasSpriteAssigned", kSpriteRendererHiddenField);
        transfer.Align();
        transfer.Transfer(m_MaskInteraction, "m_MaskInteraction");
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(SpriteRenderer)

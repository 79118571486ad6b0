// The stored form of the sprite asset. Vector fields and the physics shape's points carry the
// vector node flag in type trees; the render data and the physics shape are followed by padding to
// 4. Reading an object copy marks the render data stale; a loaded sprite's render data is stale from
// construction: texture coordinates and buffers are made on first use, never on loading.
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteRenderDataTransfer.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Serialization/FieldTypes/GUIDTransfer.h"
#include "Runtime/Serialization/FieldTypes/PairTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"
#include "Runtime/Serialization/TransferKind.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
/// What type trees add to the node of a vector field.
constexpr uint32_t kSpriteVectorNodeFlag = 0x200000;

struct SpriteAtlasReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<SpriteAtlas>";
};
} // namespace

template<class TransferFunction>
void Sprite::TransferPhysicsShape(TransferFunction& transfer)
{
    transfer.Transfer(m_PhysicsShape, "m_PhysicsShape");
    if constexpr (TransferFunction::kKind == TransferKind::TypeTreeBuild)
    {
        // The tree holds one path and one point of it; the point's node alone takes the flag, set
        // after its "x" and "y" are described so that they do not inherit it.
        const TypeTreeIterator shape = transfer.GetCurrentNode().FirstChild().LastSibling();
        const TypeTreeIterator point = shape.ContainerElement().ContainerElement();
        if (!point.IsNull())
            transfer.GetTree()->GetNode(point).m_MetaFlag |= kSpriteVectorNodeFlag;
    }
    transfer.Align();
}

template<class TransferFunction>
void Sprite::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Rect, "m_Rect");
    TransferWithNodeFlag(transfer, m_Offset, "m_Offset", kSpriteVectorNodeFlag);
    TransferWithNodeFlag(transfer, m_Border, "m_Border", kSpriteVectorNodeFlag);
    transfer.Transfer(m_PixelsToUnits, "m_PixelsToUnits");
    TransferWithNodeFlag(transfer, m_Pivot, "m_Pivot", kSpriteVectorNodeFlag);
    transfer.Transfer(m_Extrude, "m_Extrude");
    transfer.Transfer(m_IsPolygon, "m_IsPolygon");
    transfer.Align();
    transfer.Transfer(m_RenderDataKey, "m_RenderDataKey");
    transfer.Transfer(m_AtlasTags, "m_AtlasTags");
    transfer.Align();
    StoredReference<SpriteAtlasReferenceNames> atlas;
    atlas.m_InstanceID = m_SpriteAtlas;
    transfer.Transfer(atlas, "m_SpriteAtlas");
    if constexpr (TransferFunction::kIsReading)
    {
        if (WasFieldRead(transfer))
            m_SpriteAtlas = atlas.m_InstanceID;
    }
    else if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        if (transfer.IsWriteBack())
            m_SpriteAtlas = atlas.m_InstanceID;
    }
    transfer.Align();
    transfer.Transfer(m_RD, "m_RD");
    transfer.Align();
    TransferPhysicsShape(transfer);
    if constexpr (TransferFunction::kIsReading)
    {
        if (transfer.GetOptions() == kTransferObjectCopy)
            InvalidateRenderData();
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Sprite)

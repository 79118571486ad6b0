// The stored form of a grid: after the behaviour's fields its four layout values, packed.
#include "Runtime/2D/Grid/Grid.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"

namespace
{
constexpr uint32_t kGridFieldFlags = 0x800000;
constexpr uint32_t kGridLayoutFieldFlags = 0x800001;
} // namespace

template<class TransferFunction>
void Grid::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_CellSize, "m_CellSize", kGridFieldFlags);
    transfer.Transfer(m_CellGap, "m_CellGap", kGridFieldFlags);
    transfer.Transfer(m_CellLayout, "m_CellLayout", kGridLayoutFieldFlags);
    transfer.Transfer(m_CellSwizzle, "m_CellSwizzle", kGridFieldFlags);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Grid)

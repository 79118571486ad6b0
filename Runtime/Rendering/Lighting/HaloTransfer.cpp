// The stored form of a halo: after the behaviour's fields the colour as one packed word (red in
// the lowest byte) inside a "ColorRGBA" of version 2, then the size. Every kind runs this list.
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Rendering/Lighting/Halo.h"

namespace
{
constexpr int32_t kHaloStoredColorVersion = 2;

struct HaloStoredColor
{
    uint32_t rgba = 0;

    static const char* GetTypeString() { return "ColorRGBA"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    static constexpr size_t kTransferMinimumBytes = 4;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kHaloStoredColorVersion);
        transfer.Transfer(rgba, "rgba");
    }
};
} // namespace

template<class TransferFunction>
void Halo::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    HaloStoredColor color;
    color.rgba = m_Color.ToPacked();
    transfer.Transfer(color, "m_Color");
    m_Color = ColorRGBA32::FromPacked(color.rgba);
    transfer.Transfer(m_Size, "m_Size");
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Halo)

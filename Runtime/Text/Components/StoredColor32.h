#pragma once
// A 32-bit colour field of the text components: one "ColorRGBA" structure of version 2 holding the
// word "rgba", whose bytes are r, g, b, a in stream order in either byte order.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Rendering/Meshes/MeshTransfer.h"

struct StoredColor32
{
    ColorRGBA32& color;

    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        const bool swapped = MeshTransferSwapsBytes(transfer);
        uint32_t packed = color.ToPacked();
        if (swapped)
            packed = __builtin_bswap32(packed);
        transfer.Transfer(packed, "rgba");
        if constexpr (TransferFunction::kIsReading)
            color = ColorRGBA32::FromPacked(swapped ? __builtin_bswap32(packed) : packed);
    }
};

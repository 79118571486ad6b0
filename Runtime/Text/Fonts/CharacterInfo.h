#pragma once
// One glyph of a font's character table: where it sits in the font texture, the quad it draws
// relative to the pen and how far it moves the pen. Stored as "CharacterInfo" version 2 (index,
// uv, vert, advance, flipped, then padding to 4: 44 bytes); size, style, scale and the last-use
// stamp live only in memory.
#include <cstdint>

#include "Runtime/Math/Rect.h"
#include "Runtime/Serialization/MathTypes/RectTransfer.h"
#include "Runtime/Serialization/SerializeTraits.h"

/// The table index that marks a record whose index the table position gives.
constexpr uint32_t kCharacterIndexUnset = 0xFFFFFFFFu;

struct CharacterInfo
{
    /// Character code minus the font's start offset, after case conversion.
    uint32_t index = kCharacterIndexUnset;
    /// Normalised texture rectangle; its corners match those of `vert`.
    Rectf uv = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    /// x left, y top, width, height (negative, downward), in font units.
    Rectf vert = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    float advance = 0.0f;
    /// 0 stands for the font's own size.
    int32_t size = 0;
    int32_t style = 0;
    float scale = 1.0f;
    int32_t lastUsedFrame = 0;
    /// Stored rotated in the texture.
    bool flipped = false;

    static constexpr bool kTransferHoldsNoReferences = true;
    static const char* GetTypeString() { return "CharacterInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(index, "index");
        transfer.Transfer(uv, "uv");
        transfer.Transfer(vert, "vert");
        transfer.Transfer(advance, "advance");
        transfer.Transfer(flipped, "flipped");
        transfer.Align();
        if constexpr (requires { transfer.IsCurrentVersion(); })
        {
            // The first version kept no advance apart from the quad's width.
            if (!transfer.IsCurrentVersion())
                advance = vert.width;
        }
    }
};

/// The lookup key: (index as unsigned, size, style, scale), all four exact.
struct CharacterKeyLess
{
    bool operator()(const CharacterInfo& a, const CharacterInfo& b) const
    {
        if (a.index != b.index)
            return a.index < b.index;
        if (a.size != b.size)
            return a.size < b.size;
        if (a.style != b.style)
            return a.style < b.style;
        return a.scale < b.scale;
    }
};

#pragma once
// The font family ("QueltEngine.Font::...", 16 names), and the character record as scripts see
// it. Main thread, when the managed runtime starts.
#include <cstdint>

#include "Runtime/Math/Rect.h"

/// A character record in the script's layout (52 bytes): the native record without its scale and
/// frame stamp.
struct ScriptCharacterInfo
{
    int32_t index;
    Rectf uv;
    Rectf vert;
    float advance;
    int32_t size;
    int32_t style;
    uint8_t flipped;
    uint8_t padding[3];
};
static_assert(sizeof(ScriptCharacterInfo) == 52, "a character record is exchanged with scripts word for word");

void RegisterFontBindings();

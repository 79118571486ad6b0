#pragma once
// What a curve does before its first and after its last key. The curve stores (and files hold)
// these codes; the script API uses its own set, translated by the two functions below.
#include <cstdint>

/// The stored wrap code of a curve end.
enum class CurveWrapMode : int32_t
{
    /// Time is reflected back and forth over the key range.
    PingPong = 0,
    /// Time is repeated modulo the key range.
    Repeat = 1,
    /// The first (before) or last (after) key's value is held.
    Clamp = 2,
    /// Evaluated like Repeat, but never cached.
    Default = 3
};

/// Stored code of a script wrap code: 2 → Repeat, 4 → PingPong, 0 → Default, anything else → Clamp.
int32_t ScriptWrapModeToCurveWrap(int32_t scriptCode);
/// Script wrap code of a stored code: Repeat → 2, PingPong → 4, Default → 0, anything else → 8.
int32_t CurveWrapToScriptWrapMode(int32_t curveCode);

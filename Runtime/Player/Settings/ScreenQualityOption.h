#pragma once
// The command line's "screen-quality" option: a level by its old preset name or by number, which
// start-up applies once the window is up (QualitySettings::ApplyQualityLevel with expensive changes
// allowed). Any thread; no state.
#include <cstdint>

/// The quality option that `text` gives: "fastest" 0, "fast" 1, "simple" 2, "good" 3,
/// "beautiful" 4, "fantastic" 5 (compared whole, ASCII letters in any case); any other text is read
/// as the C library reads a decimal number (leading digits, none giving 0). -1 (not given) for a
/// null text or a negative number. A number past the last level selects the last when applied.
int32_t ParseScreenQualityOption(const char* text);

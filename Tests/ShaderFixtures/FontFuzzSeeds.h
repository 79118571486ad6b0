#pragma once
// The font layout target's seeds: a bitmap font of every stored version 1 to 5 (version 3 a grid
// font beside its texture), a dynamic font embedding the installed DejaVuSans.ttf, each followed by
// a rich text that uses every tag, under several layout settings. Each seed is the settings byte,
// the file's length (4 bytes, little-endian), the file, then the text in UTF-16 little-endian.
#include <string>

/// Writes the seeds into `folder`; false with `error` set when a file cannot be written or the
/// installed font cannot be read.
bool WriteFontFuzzSeeds(const std::string& folder, std::string& error);

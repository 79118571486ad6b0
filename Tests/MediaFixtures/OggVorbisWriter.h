#pragma once
// Writes Ogg Vorbis streams for the tests and the fuzz seeds with libvorbis's encoder: interleaved
// float frames in, the bytes of a complete Ogg file out.
#include <string>
#include <vector>

/// `frames` holds channels floats per frame; `quality` is the encoder's VBR quality (-0.1 .. 1).
/// Empty when the encoder refuses the layout.
std::string WriteOggVorbis(int channels, int rate, const std::vector<float>& frames, float quality = 0.4f);

#pragma once
// The ambient environment the GI kit lights the scene from: a small cube of six N x N faces of
// linear RGBA floats (face-major, then row-major: face f, row y, column x at float
// ((f x N + y) x N + x) x 4), captured from the scene's render settings: the skybox material
// rendered into each face, the trilight gradient painted face by face, or one flat colour. Faces
// are +X, -X, +Y, -Y, +Z, -Z; a six-pass skybox draws passes 2, 3, 4, 5, 0, 1 for them.
//
// The environment hash covers everything the cube depends on, so the runtime captures again only
// when it changes. Main thread (device, render settings, texture pool); a capture puts back the
// render state it changed, and leaves the sky's light vectors set.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Memory/Hashing/Hash128.h"

class Material;
struct ImageView;

/// Fills the cube of face size N from the current render settings. False for a null output, no
/// render settings, or a skybox render that failed (the cube is then not guaranteed).
bool RenderGIEnvironment(int32_t faceSize, float* output);
/// The skybox drawn into each face at 90 degrees (near 0.1, far 10), culling flipped, read back,
/// the intensity applied in gamma space. False when the device cannot render or no target exists.
bool RenderSkyboxToGIEnvironment(Material& skybox, int32_t faceSize, float* output, float intensity);
/// R, G, B of `color` from gamma to linear (alpha as given) in every texel; true.
bool FillGIEnvironmentFlat(const ColorRGBAf& color, int32_t faceSize, float* output);
/// Writes face `face` from an N x N image of format 5 (ARGB32) or 6 (ARGB float); other formats
/// write nothing. With `gammaValues` the image holds gamma values: out = linear(v x k); else
/// linear ones: out = linear(gamma(v) x k). Alpha out is 1.
void ConvertGIEnvironmentFace(const ImageView& image, int32_t face, float* output, bool gammaValues, float intensity);

/// The hash of the environment inputs: mode, the skybox's material and sun direction with the
/// intensity, the trilight colours, or a non-black flat colour, and a version constant.
Hash128 GetGIEnvironmentHash();
/// The skybox's material properties combined with its sun direction (quantised).
Hash128 GetSkyboxEnvironmentHash(const Material* skybox);

#pragma once
// Constant tables of the math library that have no owning type. The named vectors and matrices
// (Vector3f::zero, Matrix4x4f::identity, ...) are static members of their types and are defined
// beside these in MathConstants.cpp. Constant-initialised: readable from any thread, also in
// other units' static initialisers.

/// The nine real spherical-harmonics basis constants of bands 0-2 multiplied by the clamped-cosine
/// convolution factors 1, 2/3 and 1/4, in the basis order 1; y, z, x; xy, yz, 3z^2 - 1, xz, x^2 - y^2.
/// Their bit patterns are stored in files and shaders and must never change.
extern const float kSHIrradianceConstants[9];

/// The twelve sign patterns of the four-lane code, in their fixed order: (1,1,1,1), (-1,1,-1,1),
/// (1,1,1,1), (1,1,-1,-1), (1,-1,1,1), (-1,1,1,1), (1,1,1,1), (-1,1,1,-1), (1,-1,1,1), (1,1,-1,1),
/// (1,-1,1,1), (1,1,1,-1). Each row is 16-byte aligned, ready for an aligned four-lane load.
alignas(16) extern const float kSignPatternVectors[12][4];

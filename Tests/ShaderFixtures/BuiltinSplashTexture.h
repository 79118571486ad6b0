#pragma once
// The splash image, as this project draws it into the built-in resources file:
// "QueltSplash-cube.png", a 256 x 256 RGBA texture of a cube seen from above a corner (its top
// light, its left side middle grey, its right side dark) on a clear background, which the XR splash
// shows, and the sprite of the same name over the whole of it (pivot at its centre, 100 pixels a
// unit), the engine logo of the splash screen. Test programs and tools only.
#include <string>

struct SerializedFileFixture;

constexpr const char* kBuiltinSplashTextureName = "QueltSplash-cube.png";
constexpr int32_t kBuiltinSplashTextureSide = 256;

/// Adds the texture and the sprite at their rows' local identifiers of the built-in table. False
/// with `error` set when the table lacks a row or the texture could not be made.
bool AddBuiltinSplashTexture(SerializedFileFixture& fixture, std::string& error);

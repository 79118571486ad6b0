#pragma once
// What a dynamic font's texture rebuild reaches: the text that cached glyph positions (the text
// mesh generators and the text meshes, which the text rendering module connects here) and the
// font's script object. Nested rebuilds reach scripts once, after the outermost one. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

class Font;

/// Run on every rebuild: drops cached text geometry and rebuilds the text meshes.
using FontTextureRebuiltFunction = void (*)();
/// Tells a font's script object that its texture was rebuilt.
using FontScriptRebuiltFunction = void (*)(Font& font);

/// The functions a rebuild runs; null ones are skipped.
void SetFontTextureRebuiltFunction(FontTextureRebuiltFunction function);
void SetFontScriptRebuiltFunction(FontScriptRebuiltFunction function);

/// Runs the rebuild function.
void NotifyFontTextureRebuilt();
/// Resets every dynamic font's texture, then notifies once.
void ResetAllDynamicFontTextures();

/// How deep rebuild notifications are nested right now.
int32_t GetFontRebuildNotificationDepth();

/// A dynamic font with a texture and a material of its own (named names[0] when given), at
/// `size` limited to 500, drawing with the built-in "Font.shader".
Font* CreateDynamicFont(const dynamic_array<core::string>& names, int32_t size);

#pragma once
// The dynamic font engine's process-wide state: the FreeType library, made with the engine's
// memory hooks under the label "Font", and the list of common installed family names searched
// when a font's own names have no face for a character. Made by the Font class's initialisation
// and freed by its clean-up. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

struct FT_LibraryRec_;
struct FT_MemoryRec_;

/// Creates the name lists and the FreeType library ("Could not initialize FreeType" when it
/// cannot be made) and registers the character record's old field name.
void InitializeFontEngine();
/// Frees the glyph conversion bitmap, the library, the installed-font table and the name lists.
void CleanupFontEngine();
/// True between InitializeFontEngine and CleanupFontEngine.
bool IsFontEngineInitialized();

/// The library, null when it could not be made (or outside the engine's lifetime).
FT_LibraryRec_* GetFreeTypeLibrary();

/// Makes a library over a copy of `hooks` (label "Font"); FreeType's error code, 0 on success,
/// 7 when the copy cannot be allocated.
int32_t CreateFreeTypeLibrary(FT_LibraryRec_*& library, const FT_MemoryRec_& hooks);
/// Ends the library CreateFreeTypeLibrary made last and frees its hook record; null is ignored.
void DestroyFreeTypeLibrary(FT_LibraryRec_* library);

/// The 23 common family names, filled on first use.
const dynamic_array<core::string>& GetDefaultOSFontNames();

#pragma once
// The faces installed in the operating system: every scalable face of the font files below
// "/usr/share/fonts" ("ttf", "ttc", "otf", "dfont"), by family and style, scanned once on first
// need. Two faces of one key keep the first scanned unless a later one's style name is the key's
// canonical one ("Regular", "Bold", "Italic", "Bold Italic"). Main thread.
#include <cstdint>
#include <map>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Text/Fonts/FontRef.h"

class FontFaceCache;
struct FT_FaceRec_;

/// Where an installed face lives.
struct OSFont
{
    core::string path;
    int32_t faceIndex = 0;
};

using OSFontTable = std::map<FontRef, OSFont, std::less<FontRef>, stl_allocator<std::pair<const FontRef, OSFont>, kMemFont>>;

/// The table, scanned when it does not exist yet (an existing table, even empty, is kept).
const OSFontTable& GetOSFontTable();
/// Frees the table; the next need scans again.
void DestroyOSFontTable();

/// The font files below the scan root, folder by folder in the walk's order, each folder's
/// entries sorted.
void GetOSFontFiles(dynamic_array<core::string>& paths);
/// Enters every scalable face of the file with a family name.
void AddOSFontFile(const core::string& path);

/// One name per table entry in table order: the family, with " Bold", " Italic" or " Bold Italic"
/// for styles 1 to 3.
void GetOSInstalledFontNames(dynamic_array<core::string>& names);

/// The installed face of `key` opened into `cache` (a failed open stays cached as null); null
/// when no face of that key is installed, without touching the cache.
FT_FaceRec_* LoadOSFontFace(FontFaceCache& cache, const FontRef& key);

/// The folder the scan walks; the player's is fixed, tests point it at a folder of their own.
const char* GetOSFontScanRoot();
/// Tests only: scans `root` from now on (null: the fixed folder again) and drops the table.
void SetOSFontScanRootForTests(const char* root);

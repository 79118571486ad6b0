#pragma once
// The built-in font of the built-in resources file: the dynamic font "Arial.ttf" every text
// renderer falls back to, with its glyph texture and its material on "Font.shader". The name is
// the engine's; the font it carries is DejaVu Sans (fonts-dejavu-core, free to ship), whose licence
// is written beside the resources file. Test programs and tools only; main thread, engine core
// started, classes registered.
#include <string>

struct SerializedFileFixture;

constexpr const char* kBuiltinFontName = "Arial.ttf";
constexpr const char* kBuiltinFontShaderName = "Font.shader";
/// The font shader's own name, as a game's shader name registry lists it.
constexpr const char* kBuiltinFontShaderFormName = "Hidden/Internal-Font";
/// The installed font file the built-in font embeds.
constexpr const char* kBuiltinFontSourceFile = "DejaVuSans.ttf";
/// The built-in font's family name and size.
constexpr const char* kBuiltinFontFamily = "Arial";
constexpr int kBuiltinFontSize = 16;
/// The embedded font's licence as fonts-dejavu-core installs it, and where a data folder keeps it
/// (beside "Resources/quelt default resources").
constexpr const char* kBuiltinFontLicenceSource = "/usr/share/doc/fonts-dejavu-core/copyright";
constexpr const char* kBuiltinFontLicenceInDataFolder = "Resources/DejaVuSans-LICENSE.txt";

/// Adds the font (its bytes read now), its empty texture and its material naming the texture as
/// "_MainTex" and the shader "Font.shader" of the same file, at the built-in table's identifiers.
/// False with `error` set when the font file cannot be read or a name has no identifier.
bool AddBuiltinFont(SerializedFileFixture& fixture, std::string& error);

/// Copies the embedded font's licence into `dataFolder` as kBuiltinFontLicenceInDataFolder.
bool WriteBuiltinFontLicence(const std::string& dataFolder, std::string& error);

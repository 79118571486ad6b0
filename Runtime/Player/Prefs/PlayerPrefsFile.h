#pragma once
// The preferences file: XML text without a declaration, a root "quelt_prefs" with version 1.1 and
// one "pref" element per value, named by the escaped key and typed "int", "float" or "string"
// (strings in base64). The writer produces the text byte for byte itself; TinyXML parses it and
// escapes the keys. Reading merges: a key in the file replaces the map's entry, keys absent from
// the file are left alone, and reading never counts as a change.
//
// A file is replaced, never rewritten in place: the text goes to a temporary file beside it, is
// flushed to the disk and then renamed over the old name, so a crash or a full disk leaves the
// previous file whole. A temporary file left by a process that ended mid-write is removed by
// the next write.
//
// Pure functions over caller-owned maps: any thread, one map per thread at a time.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

class PlayerPrefsMap;
class TiXmlDocument;

/// What loading a file found.
enum PlayerPrefsFileLoad : int32_t
{
    /// The file was parsed and merged.
    kPlayerPrefsFileLoaded = 0,
    /// There is no file at the path.
    kPlayerPrefsFileMissing = 1,
    /// A file exists but cannot be read or parsed (reported); the map is unchanged.
    kPlayerPrefsFileUnreadable = 2,
};

/// The file text of the map's valid entries, in key order.
core::string WritePlayerPrefsXml(const PlayerPrefsMap& map);
/// Replaces the file at path with the map's text; false after a report when it cannot.
bool WritePlayerPrefsFile(const PlayerPrefsMap& map, const core::string& path);

/// Merges a parsed document into the map; false when the document has no element.
bool ReadPlayerPrefsXml(PlayerPrefsMap& map, const TiXmlDocument& document);
/// Parses the file at path and merges it; see PlayerPrefsFileLoad.
PlayerPrefsFileLoad LoadPlayerPrefsFileStatus(PlayerPrefsMap& map, const core::string& path);
/// LoadPlayerPrefsFileStatus, true only when the file was merged.
bool LoadPlayerPrefsFile(PlayerPrefsMap& map, const core::string& path);
/// Parses text (UTF-8) and merges it; false, with the map unchanged, when it does not parse.
bool LoadPlayerPrefsText(PlayerPrefsMap& map, const core::string& text);

/// The points of a file replacement at which a test may stop the process.
enum PlayerPrefsWriteStage : int32_t
{
    /// Half the text is in the temporary file.
    kPlayerPrefsWritePartlyWritten = 0,
    /// The whole text is in the temporary file and flushed; the old file still has the name.
    kPlayerPrefsWriteFlushed = 1,
    /// The new file has the name.
    kPlayerPrefsWriteRenamed = 2,
};
/// Called at each PlayerPrefsWriteStage with the temporary file's path (tests only).
using PlayerPrefsWriteStageHook = void (*)(int32_t stage, const char* temporaryPath);
/// Installs the hook (null removes it). Tests only, before the writes it watches.
void SetPlayerPrefsWriteStageHook(PlayerPrefsWriteStageHook hook);

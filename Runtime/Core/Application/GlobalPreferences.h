#pragma once
// Single settings in the per-user file "global.prefs" in the user configuration folder, kept
// apart from the player preferences but in the same file format. Every call opens and parses the
// whole file, and a write rewrites it; nothing is cached. Only string values are used; booleans
// are stored as "yes" and "no".
//
// The file format belongs to the player-preferences subsystem, which installs it at start-up
// (SetPreferencesFileServices). Until then reads find nothing and writes are refused and reported.
//
// A write never loses what the file held: a file that exists but does not load is left alone
// (the write is refused and reported), and the new contents go to a temporary file in the same
// folder that then replaces the old one in one rename.
//
// No lock: concurrent writers may lose each other's keys. Any thread otherwise.
#include "Runtime/Memory/Containers/StringFwd.h"

/// One preference map of text keys to typed values, in the player-preferences file format.
class PreferencesFileMap
{
public:
    virtual ~PreferencesFileMap() = default;
    /// Parses the file at path into the map; false when it cannot be opened or parsed (the map
    /// then stays as it was).
    virtual bool Load(const core::string& path) = 0;
    /// The string value of key; defaultValue when the key is absent or holds another type.
    virtual core::string GetString(const char* key, const core::string& defaultValue) const = 0;
    /// Sets key to a string value, replacing any earlier value and type.
    virtual void SetString(const char* key, const core::string& value) = 0;
    /// Writes the whole map as a preferences file at path; false (after its own report) on failure.
    virtual bool Write(const core::string& path) const = 0;
};

/// Makes and releases empty preference maps; installed by the player-preferences subsystem.
struct PreferencesFileServices
{
    /// A new empty map, or null when none can be made.
    PreferencesFileMap* (*m_CreateMap)() = nullptr;
    /// Releases a map m_CreateMap made, with all its texts.
    void (*m_DestroyMap)(PreferencesFileMap* map) = nullptr;
};

/// Installs the file format (kept, not copied: it must outlive its installation; null removes it).
/// Main thread, at start-up or shut-down.
void SetPreferencesFileServices(const PreferencesFileServices* services);

/// The user configuration folder joined with "global.prefs"; empty when that folder is unknown.
core::string GetGlobalPreferencesPath();
/// The key's string value (label String); empty when the file cannot be read or the key is absent.
core::string GetGlobalPreference(const char* key);
/// True for "yes", false for "no" (exact case), defaultValue for anything else.
bool GetGlobalBoolPreference(const char* key, bool defaultValue);
/// Stores the value under the key and rewrites the file, keeping every other key; true when the
/// new file is in place. Failures are reported.
bool SetGlobalPreference(const char* key, const core::string& value);
/// SetGlobalPreference with "yes" or "no".
bool SetGlobalBoolPreference(const char* key, bool value);

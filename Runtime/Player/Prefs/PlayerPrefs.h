#pragma once
// The player preferences: the per-user typed key and value store that survives between runs. One
// process-wide PlayerPrefsMap (created by the runtime initialisation, freed at clean-up) holds the
// values in memory and is authoritative while the process runs; nothing reaches the file "prefs"
// in the preferences folder until Sync, which writes when something changed and loads otherwise.
//
// Values set before the first Sync of a run do not replace the stored file with only themselves:
// that Sync reads the stored keys first and applies the changes over them.
//
// Main thread only; no locks. Before the runtime initialisation (or after clean-up) the getters
// answer their defaults, the setters still answer true but store nothing, and Sync does nothing.
#include <cstdint>

#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Runtime/Memory/Containers/StringFwd.h"

class PlayerPrefsMap;

/// The script-facing operations on the process-wide preferences map.
class PlayerPrefs
{
public:
    /// Stores an int under key, replacing any value of any kind; always true.
    static bool SetInt(const core::string& key, int32_t value);
    /// Stores a float under key, replacing any value of any kind; always true.
    static bool SetFloat(const core::string& key, float value);
    /// Stores a copy of a string under key, replacing any value of any kind; always true.
    static bool SetString(const core::string& key, const core::string& value);

    /// The int under key; defaultValue when the key is absent or holds another kind.
    static int32_t GetInt(const core::string& key, int32_t defaultValue = 0);
    /// The float under key; defaultValue when the key is absent or holds another kind.
    static float GetFloat(const core::string& key, float defaultValue = 0.0f);
    /// A copy (label String) of the string under key, or of defaultValue when the key is absent or
    /// holds another kind.
    static core::string GetString(const core::string& key, const core::string& defaultValue);
    /// GetString with the empty default.
    static core::string GetString(const core::string& key);

    /// True when key holds a value of any kind.
    static bool HasKey(const core::string& key);
    /// Removes key when present.
    static void DeleteKey(const core::string& key);
    /// Removes every key.
    static void DeleteAll();

    /// Writes the file when the store changed this run, else merges the file into the store.
    /// "Unable to synchronize player prefs\n" on the console when there is no preferences folder.
    static void Sync();

    /// The process-wide map; null before the runtime initialisation and after clean-up.
    static PlayerPrefsMap* GetMap();
};

/// Run by DeleteAll before (false) and after (true) the deletion: what must survive a script's
/// deletion of every preference (the analytics session's ids) is kept across it.
CallbackArray<bool>& GetPlayerPrefsDeleteAllCallbacks();

/// The per-user preferences folder: the company/product folder under the user configuration folder,
/// created when missing; empty when it cannot be had.
core::string GetPlayerPrefsFolder();

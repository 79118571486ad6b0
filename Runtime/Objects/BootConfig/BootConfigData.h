#pragma once
// The boot configuration: keys with lists of text values, read from the data folder's
// "boot.config" and the program's arguments before any manager exists.
//
//     BootConfigData::ReadFile(arguments, count, "%s/%s", dataFolder, "boot.config");
//     if (BootConfigData::HasKey("single-instance")) ...
//     const char* runtime = BootConfigData::GetValue("scripting-runtime-version", 0);
//
// Keys keep the order of their first appearance and the spelling they first had; they match
// ASCII case-insensitively over the whole key. Values are byte strings kept exactly, in the order
// they were added; a key may have none. Each key and each value is one node under the label
// Bootstrap, so the text pointers the lookups answer stay valid while more are added: a key's
// until the store is destroyed (the process-wide store lives until exit), a value's until Set or
// a command-line option replaces the values of its key.
//
// File text: entries "key=value" or "key", line break, "value"; no comments, quotes or escapes.
// Command line: "-name" replaces the values of "name", the arguments after it become its values.
//
// Main thread: start-up reads the store once; scripts may append later, on the main thread too.
#include <cstddef>

class BootConfigData
{
public:
    BootConfigData() = default;
    /// Frees every node.
    ~BootConfigData();
    BootConfigData(const BootConfigData&) = delete;
    BootConfigData& operator=(const BootConfigData&) = delete;

    /// Adds the key when missing, then appends the value unless it is null. A null key does nothing.
    void Append(const char* key, const char* value);
    /// Adds the key when missing, removes its values, then appends the value unless it is null.
    void Set(const char* key, const char* value);
    /// True when the key is present, with or without values.
    bool FindKey(const char* key) const;
    /// Value `index` (from 0) of the key; null when the key is missing or has fewer values.
    const char* FindValue(const char* key, size_t index) const;
    /// Copies at most `capacity` of the key's first values into `values`; answers how many.
    size_t GetValues(const char* key, const char** values, size_t capacity) const;
    /// Number of keys.
    size_t GetKeyCount() const { return m_KeyCount; }
    /// Number of values of the key; 0 when missing.
    size_t GetValueCount(const char* key) const;
    /// The key at `position` in first-appearance order; null past the end.
    const char* GetKey(size_t position) const;

    /// Merges program arguments (without the program name): an option "-name" replaces the values
    /// of "name" and becomes the current key, any other argument is a value of the current key
    /// (the empty key before the first option).
    void ParseCommandLine(const char* const* arguments, size_t count);
    /// Reads boot-configuration text (up to its zero byte), then merges the arguments.
    void ParseText(const char* const* arguments, size_t count, const char* text);
    /// Reads the file whole and runs ParseText over it; false, with the store unchanged and the
    /// arguments not merged, when it cannot be opened, sized or held in memory.
    bool ParseFile(const char* const* arguments, size_t count, const char* path);
    /// Writes one "key=value" line per value ("key=" for a key without values); false when the
    /// file cannot be created or written.
    bool WriteFile(const char* path) const;

    // The process-wide store (GetBootConfig), created on first use.

    /// Formats the path printf-style and runs ParseFile on the process-wide store; false when the
    /// path cannot be formatted or would be longer than 2147483646 characters.
    static bool ReadFile(const char* const* arguments, size_t count, const char* pathFormat, ...)
        __attribute__((format(printf, 3, 4)));
    /// ParseCommandLine on the process-wide store.
    static void AddCommandLine(const char* const* arguments, size_t count);
    /// ParseText on the process-wide store.
    static void ReadText(const char* const* arguments, size_t count, const char* text);
    /// ParseFile on the process-wide store.
    static bool ReadFileAtPath(const char* const* arguments, size_t count, const char* path);
    /// FindKey on the process-wide store.
    static bool HasKey(const char* key);
    /// FindValue on the process-wide store.
    static const char* GetValue(const char* key, size_t index);

private:
    struct Value;
    struct Key;

    Key* FindKeyNode(const char* key, size_t length) const;
    Key* FindOrAddKey(const char* key, size_t length);
    static void AppendValue(Key& key, const char* value, size_t length);
    static void RemoveValues(Key& key);
    void ParseEntries(const char* text);

    Key* m_FirstKey = nullptr;
    Key* m_LastKey = nullptr;
    size_t m_KeyCount = 0;
};

/// The process-wide store: empty on first use, freed with its nodes at process exit.
BootConfigData& GetBootConfig();

/// A boot-configuration flag: null (a key given without value) is true; "true", "yes", "1" and
/// "false", "no", "0" (ASCII case-insensitive) give their meaning; anything else the default.
bool BootConfigParseBool(const char* text, bool defaultValue);
/// The text converted as "%u" converts it; the default when null or not converted.
unsigned int BootConfigParseU32(const char* text, unsigned int defaultValue);
/// The text converted as "%d" converts it; the default when null or not converted.
int BootConfigParseS32(const char* text, int defaultValue);
/// The text converted as "%llu" converts it; the default when null or not converted.
unsigned long long BootConfigParseU64(const char* text, unsigned long long defaultValue);
/// The text converted as "%lld" converts it; the default when null or not converted.
long long BootConfigParseS64(const char* text, long long defaultValue);

// The boot configuration: untrusted "boot.config" text merged with untrusted arguments, then
// edited as scripts may edit it. Checked on every input:
// - the text read from a file (zero bytes and all) gives the store the text up to its first zero
//   byte gives;
// - every lookup agrees with the others, keys are distinct under ASCII case folding, and a key
//   spelled in the other case finds the same key;
// - the arguments merge as options and values: an option replaces what the text gave its key, and
//   values before the first option go to the empty key after the text's;
// - text pointers already answered stay where they are, with the same text, while keys and values
//   are added, and while other keys' values are replaced;
// - written and read again, a store whose keys and values the format can carry comes back with the
//   same keys and values (a key without values as one empty value); and whatever was written, the
//   store read back is written and read again unchanged.
//
// Input (FuzzedDataProvider): the last byte holds the argument count (bits 0-2); from the front
// come the text, then the arguments (the one-byte text "\xFF" is a null argument), then strings of
// the edits, whose kinds come from the back.
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <sys/mman.h>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/Objects/BootConfig/BootConfigData.h"

namespace
{
struct StoredKey
{
    std::string key;
    std::vector<std::string> values;

    bool operator==(const StoredKey& other) const { return key == other.key && values == other.values; }
};
using StoreContents = std::vector<StoredKey>;

StoreContents ContentsOf(const BootConfigData& store)
{
    StoreContents contents;
    for (size_t i = 0; i < store.GetKeyCount(); ++i)
    {
        const char* key = store.GetKey(i);
        StoredKey entry{key, {}};
        for (size_t v = 0; v < store.GetValueCount(key); ++v)
            entry.values.emplace_back(store.FindValue(key, v));
        contents.push_back(entry);
    }
    return contents;
}

char FoldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameKey(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    }
    return true;
}

std::string FlipAsciiCase(const std::string& text)
{
    std::string flipped = text;
    for (char& c : flipped)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return flipped;
}

bool IsOption(const char* argument)
{
    return argument != nullptr && argument[0] == '-' && argument[1] != '\0' &&
        !(argument[1] >= '0' && argument[1] <= '9');
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool HasLineBreak(const std::string& text)
{
    return text.find_first_of("\n\r\v\f") != std::string::npos;
}

// The format has no escapes: a key cannot hold "=" or a line break, nor begin with white space
// or end in a blank; a value cannot hold a line break, nor begin or end with a blank.
bool FormatCanCarry(const StoreContents& contents)
{
    for (const StoredKey& entry : contents)
    {
        const std::string& key = entry.key;
        if (key.find('=') != std::string::npos || HasLineBreak(key))
            return false;
        if (!key.empty() && (IsBlank(key.front()) || IsBlank(key.back())))
            return false;
        for (const std::string& value : entry.values)
        {
            if (HasLineBreak(value) || (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()))))
                return false;
        }
    }
    return true;
}

size_t FindKeyIndex(const StoreContents& contents, const std::string& key)
{
    for (size_t i = 0; i < contents.size(); ++i)
    {
        if (SameKey(contents[i].key, key))
            return i;
    }
    return contents.size();
}

// What merging the arguments makes of a store that held `contents`.
StoreContents MergeArguments(StoreContents contents, const std::vector<const char*>& arguments)
{
    size_t current = SIZE_MAX;
    for (const char* argument : arguments)
    {
        const bool option = IsOption(argument);
        if (option || current == SIZE_MAX)
        {
            const std::string key = option ? std::string(argument + 1) : std::string();
            current = FindKeyIndex(contents, key);
            if (current == contents.size())
                contents.push_back(StoredKey{key, {}});
            if (option)
            {
                contents[current].values.clear();
                continue;
            }
        }
        if (argument != nullptr)
            contents[current].values.emplace_back(argument);
    }
    return contents;
}

void CheckLookups(const BootConfigData& store)
{
    const size_t count = store.GetKeyCount();
    QUELT_FUZZ_CHECK(store.GetKey(count) == nullptr, "a key answers past the last one");
    std::set<std::string> foldedKeys;
    for (size_t i = 0; i < count; ++i)
    {
        const char* key = store.GetKey(i);
        QUELT_FUZZ_CHECK(key != nullptr, "a key inside the count is missing");
        std::string folded = key;
        for (char& c : folded)
            c = FoldAscii(c);
        QUELT_FUZZ_CHECK(foldedKeys.insert(folded).second, "two keys differ only in ASCII case");
        QUELT_FUZZ_CHECK(store.FindKey(key), "a listed key is not found");
        const size_t valueCount = store.GetValueCount(key);
        QUELT_FUZZ_CHECK(store.FindValue(key, valueCount) == nullptr, "a value answers past the last one");
        const std::string flipped = FlipAsciiCase(key);
        QUELT_FUZZ_CHECK(store.FindKey(flipped.c_str()) && store.GetValueCount(flipped.c_str()) == valueCount,
            "the key in the other case is another key");
        const char* values[4] = {};
        const size_t copied = store.GetValues(key, values, 4);
        QUELT_FUZZ_CHECK(copied == (valueCount < 4 ? valueCount : 4), "GetValues copied the wrong number of values");
        for (size_t v = 0; v < valueCount; ++v)
        {
            const char* value = store.FindValue(key, v);
            QUELT_FUZZ_CHECK(value != nullptr, "a value inside the count is missing");
            QUELT_FUZZ_CHECK(store.FindValue(flipped.c_str(), v) == value, "the other case finds another value");
            QUELT_FUZZ_CHECK(v >= copied || values[v] == value, "GetValues and FindValue disagree");
        }
    }
}

// The text pointers a caller holds, with the text each had.
struct HeldText
{
    const char* pointer;
    std::string text;
};
struct HeldKey
{
    HeldText key;
    std::vector<HeldText> values;
    bool valuesReplaced = false;
};

std::vector<HeldKey> HoldPointers(const BootConfigData& store)
{
    std::vector<HeldKey> held;
    for (size_t i = 0; i < store.GetKeyCount(); ++i)
    {
        const char* key = store.GetKey(i);
        HeldKey entry{{key, key}, {}, false};
        for (size_t v = 0; v < store.GetValueCount(key); ++v)
        {
            const char* value = store.FindValue(key, v);
            entry.values.push_back(HeldText{value, value});
        }
        held.push_back(entry);
    }
    return held;
}

void MarkReplaced(std::vector<HeldKey>& held, const char* key)
{
    for (HeldKey& entry : held)
    {
        if (key != nullptr && SameKey(entry.key.text, key))
            entry.valuesReplaced = true;
    }
}

void CheckHeldPointers(const BootConfigData& store, const std::vector<HeldKey>& held)
{
    for (size_t i = 0; i < held.size(); ++i)
    {
        const HeldKey& entry = held[i];
        QUELT_FUZZ_CHECK(store.GetKey(i) == entry.key.pointer && entry.key.text == entry.key.pointer,
            "a key's text moved or changed");
        if (entry.valuesReplaced)
            continue;
        for (size_t v = 0; v < entry.values.size(); ++v)
        {
            QUELT_FUZZ_CHECK(store.FindValue(entry.key.pointer, v) == entry.values[v].pointer &&
                                 entry.values[v].text == entry.values[v].pointer,
                "a value's text moved or changed");
        }
    }
}

// The file the store reads and writes lives in memory: a file on disk costs milliseconds an input.
const std::string& ScratchPath()
{
    static const std::string path = [] {
        const int descriptor = memfd_create("quelt-boot-config-fuzz", 0);
        QUELT_FUZZ_CHECK(descriptor >= 0, "no scratch file for the boot configuration");
        return "/proc/self/fd/" + std::to_string(descriptor);
    }();
    return path;
}

void WriteScratch(const std::string& bytes)
{
    FILE* file = std::fopen(ScratchPath().c_str(), "wb");
    QUELT_FUZZ_CHECK(file != nullptr, "the scratch file cannot be written");
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    QUELT_FUZZ_CHECK(std::fclose(file) == 0 && written, "the scratch file cannot be written");
}

// Arguments own their text in `storage`; a null argument is a null pointer.
std::vector<const char*> ConsumeArguments(FuzzedDataProvider& input, size_t count, std::vector<std::string>& storage)
{
    storage.clear();
    storage.reserve(count);
    std::vector<bool> isNull;
    for (size_t i = 0; i < count; ++i)
    {
        storage.push_back(input.ConsumeRandomLengthString(64));
        isNull.push_back(storage.back() == "\xFF");
    }
    std::vector<const char*> arguments;
    for (size_t i = 0; i < count; ++i)
        arguments.push_back(isNull[i] ? nullptr : storage[i].c_str());
    return arguments;
}

void EditStore(FuzzedDataProvider& input, BootConfigData& store, std::vector<HeldKey>& held)
{
    for (int edit = 0; edit < 8 && input.remaining_bytes() > 0; ++edit)
    {
        const uint8_t kind = input.ConsumeIntegral<uint8_t>();
        const std::string key = input.ConsumeRandomLengthString(32);
        switch (kind % 6)
        {
            case 0:
                store.Append(key.c_str(), input.ConsumeRandomLengthString(32).c_str());
                break;
            case 1:
                store.Append(key.c_str(), nullptr);
                break;
            case 2:
                MarkReplaced(held, key.c_str());
                store.Set(key.c_str(), input.ConsumeRandomLengthString(32).c_str());
                break;
            case 3:
                MarkReplaced(held, key.c_str());
                store.Set(key.c_str(), nullptr);
                break;
            case 4:
            {
                std::vector<std::string> storage;
                std::vector<const char*> arguments = ConsumeArguments(input, 1 + (kind >> 4) % 3, storage);
                arguments.insert(arguments.begin(), key.c_str());
                for (const char* argument : arguments)
                {
                    if (IsOption(argument))
                        MarkReplaced(held, argument + 1);
                }
                store.ParseCommandLine(arguments.data(), arguments.size());
                break;
            }
            default:
                store.ParseText(nullptr, 0, key.c_str());
                break;
        }
        CheckHeldPointers(store, held);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const uint8_t layout = input.ConsumeIntegral<uint8_t>();
    const std::string text = input.ConsumeRandomLengthString(8192);
    std::vector<std::string> argumentText;
    const std::vector<const char*> arguments = ConsumeArguments(input, layout & 7u, argumentText);

    BootConfigData fromText;
    fromText.ParseText(arguments.data(), arguments.size(), text.c_str());
    CheckLookups(fromText);

    // The file is read whole; its first zero byte ends the text, as a C string's end does.
    WriteScratch(text);
    BootConfigData fromFile;
    QUELT_FUZZ_CHECK(fromFile.ParseFile(arguments.data(), arguments.size(), ScratchPath().c_str()),
        "a readable file was not read");
    QUELT_FUZZ_CHECK(ContentsOf(fromFile) == ContentsOf(fromText), "the file and its text give other stores");

    BootConfigData textOnly;
    textOnly.ParseText(nullptr, 0, text.c_str());
    QUELT_FUZZ_CHECK(ContentsOf(fromText) == MergeArguments(ContentsOf(textOnly), arguments),
        "the arguments merged into the text's keys in another way");

    std::vector<HeldKey> held = HoldPointers(fromText);
    EditStore(input, fromText, held);
    CheckLookups(fromText);

    const StoreContents edited = ContentsOf(fromText);
    QUELT_FUZZ_CHECK(fromText.WriteFile(ScratchPath().c_str()), "the store could not be written");
    BootConfigData written;
    QUELT_FUZZ_CHECK(written.ParseFile(nullptr, 0, ScratchPath().c_str()), "the written file was not read");
    CheckLookups(written);
    const StoreContents writtenContents = ContentsOf(written);
    if (FormatCanCarry(edited))
    {
        StoreContents expected = edited;
        for (StoredKey& entry : expected)
        {
            if (entry.values.empty())
                entry.values.emplace_back();
        }
        QUELT_FUZZ_CHECK(writtenContents == expected, "a written store read back other keys or values");
    }
    QUELT_FUZZ_CHECK(FormatCanCarry(writtenContents), "read text gave a key or value that cannot be written");

    QUELT_FUZZ_CHECK(written.WriteFile(ScratchPath().c_str()), "the store read back could not be written");
    BootConfigData rewritten;
    QUELT_FUZZ_CHECK(rewritten.ParseFile(nullptr, 0, ScratchPath().c_str()), "the rewritten file was not read");
    QUELT_FUZZ_CHECK(ContentsOf(rewritten) == writtenContents, "a store read back changed when written again");
    return 0;
}

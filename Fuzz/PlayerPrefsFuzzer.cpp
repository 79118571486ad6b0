// The player preferences file's reader from untrusted text: whatever a damaged or hostile file
// holds. Checked on every input:
// - reading never counts as a change, and a text that does not parse leaves the map empty;
// - the text written for an accepted map whose keys are all valid UTF-8 reads again into a map
//   with the same valid keys, whose own text is the same bytes. (The parser reads a text as UTF-8:
//   the bytes after a broken lead byte are taken as that character's, so such a key cannot be
//   written so that it reads back the same; scripts only ever make keys of valid UTF-8.)
//
// Input: the file's bytes.
#include <cstdint>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/Unicode.h"
#include "Runtime/Player/Prefs/PlayerPrefsFile.h"
#include "Runtime/Player/Prefs/PlayerPrefsMap.h"

namespace
{
bool KeysAreUTF8(const PlayerPrefsMap& map)
{
    for (const auto& entry : map.GetEntries())
    {
        if (!IsValidUTF8(reinterpret_cast<const UTF8*>(entry.first.c_str()), entry.first.size()))
            return false;
    }
    return true;
}

size_t CountValidEntries(const PlayerPrefsMap& map)
{
    size_t count = 0;
    for (const auto& entry : map.GetEntries())
        count += entry.second.kind != kPlayerPrefsInvalid ? 1 : 0;
    return count;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const core::string text(reinterpret_cast<const char*>(data), size, kMemString);
    PlayerPrefsMap map;
    const bool accepted = LoadPlayerPrefsText(map, text);
    QUELT_FUZZ_CHECK(!map.IsDirty(), "reading a file counted as a change");
    if (!accepted)
    {
        QUELT_FUZZ_CHECK(map.GetEntries().empty(), "a file that does not parse left entries");
        return 0;
    }
    if (!KeysAreUTF8(map))
        return 0;

    const core::string written = WritePlayerPrefsXml(map);
    PlayerPrefsMap again;
    QUELT_FUZZ_CHECK(LoadPlayerPrefsText(again, written), "a written file does not parse");
    QUELT_FUZZ_CHECK(CountValidEntries(again) == CountValidEntries(map), "a written file read back other keys");
    for (const auto& entry : map.GetEntries())
    {
        if (entry.second.kind != kPlayerPrefsInvalid)
            QUELT_FUZZ_CHECK(again.HasKey(entry.first), "a written key did not read back");
    }
    QUELT_FUZZ_CHECK(WritePlayerPrefsXml(again) == written, "a written file read back to other text");
    return 0;
}

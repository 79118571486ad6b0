// Path canonicalisation and file-name escaping: a canonical path has no '\', no empty, '.' or
// (when relative) '..' component and is its own canonical form; an escaped name holds only
// file-name-safe characters and unescapes to the text it came from.
#include <cstdint>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Paths/FileNameEscaping.h"
#include "Runtime/Memory/Paths/PathCanonicalization.h"

namespace
{
// Builds the copy from pointer and length, so a '\0' inside the text does not cut it short before
// the checks and comparisons.
std::string PathFuzzText(const core::string& text)
{
    return std::string(text.c_str(), text.size());
}

// Walks the path one component at a time. With relative false, a leading '/' and '..' components
// are accepted; the other rules hold for both kinds of path.
void CheckCanonical(const std::string& path, bool relative)
{
    QUELT_FUZZ_CHECK(path.find('\\') == std::string::npos, "a canonical path keeps a '\\'");
    QUELT_FUZZ_CHECK(path.find("//") == std::string::npos, "a canonical path keeps an empty component");
    // The empty() test must come before path[0]: an empty relative path is accepted as canonical.
    QUELT_FUZZ_CHECK(!relative || path.empty() || path[0] != '/', "a relative canonical path starts with '/'");
    size_t start = 0;
    // For "a/b" start goes 0, 2, 4 and the loop ends, as 4 is past the size of 3. An empty path
    // gets one pass with an empty component.
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string component = path.substr(start, end - start);
        QUELT_FUZZ_CHECK(component != ".", "a canonical path keeps a '.' component");
        QUELT_FUZZ_CHECK(!relative || component != "..", "a relative canonical path keeps a '..'");
        start = end + 1;
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    // FuzzedDataProvider takes this flag from the end of the data, so the path text starts at the
    // first input byte.
    const bool relative = input.ConsumeBool();
    const std::string text = input.ConsumeRemainingBytesAsString();
    const core::string path(text.data(), text.size());

    const core::string canonical = CanonicalizePath(path, relative);
    CheckCanonical(PathFuzzText(canonical), relative);
    // The second pass needs the same relative flag, since the flag decides which form counts as
    // canonical.
    QUELT_FUZZ_CHECK(CanonicalizePath(canonical, relative) == canonical, "canonicalising twice changes the path");
    const core::string withoutRoot = CanonicalizePathWithoutRoot(path, relative);
    CheckCanonical(PathFuzzText(withoutRoot), relative);
    (void)StripPathRoot(path);

    const std::string escaped = PathFuzzText(EscapeToFileName(path));
    for (char c : escaped)
    {
        // Upper-case letters are rejected too, so escaping has to lower or encode them.
        const bool safe = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' || c == '-';
        QUELT_FUZZ_CHECK(safe, "an escaped name holds an unsafe character");
    }
    // Without '/', '%' and '?' (the characters escaping reads as structure), escaping loses only the
    // letter case.
    if (text.find_first_of("/%?") == std::string::npos && text.find('\0') == std::string::npos)
    {
        // Lowers only ASCII letters and leaves other bytes as they are, which is the form the
        // round trip is compared with.
        std::string lowered = text;
        for (char& c : lowered)
        {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        const std::string back = PathFuzzText(UnescapeFileName(core::string(escaped.data(), escaped.size())));
        QUELT_FUZZ_CHECK(back == lowered, "an escaped name does not unescape to its text");
    }
    return 0;
}

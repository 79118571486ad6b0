#include "Runtime/Memory/Text/StringUtilities.h"

#include <cctype>
#include <cstring>
#include <utility>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Text/HexText.h"
#include "Runtime/Memory/Text/TrimAndJoin.h"

namespace
{
// Below this size a scratch buffer lives on the stack.
constexpr size_t kStringUtilitiesStackLimit = 2000;

inline bool StringUtilitiesIsWhitespace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Any character of the C text; never the terminator, so an embedded NUL of the text is no match.
inline bool StringUtilitiesIsSeparator(char c, const char* separators)
{
    for (const char* s = separators; *s != '\0'; ++s)
    {
        if (*s == c)
            return true;
    }
    return false;
}

template<typename IsSeparator>
void StringUtilitiesSplit(const core::string& text, dynamic_array<core::string>& pieces, int32_t maxPieces,
    IsSeparator isSeparator)
{
    const char* chars = text.c_str();
    const size_t size = text.size();
    const MemLabelIdentifier label = text.GetMemoryLabel();
    size_t pos = 0;
    int32_t remaining = maxPieces;
    if (remaining != 1)
    {
        size_t index = pos;
        while (true)
        {
            while (index < size && !isSeparator(chars[index]))
                ++index;
            if (index >= size)
                break;
            if (index > pos)
            {
                pieces.push_back(core::string(chars + pos, index - pos, label));
                // 0 and below mean "no limit" and are left alone, so they cannot wrap.
                if (remaining > 0)
                    --remaining;
            }
            pos = index + 1;
            index = pos;
            if (remaining == 1 || pos >= size)
                break;
        }
    }
    if (pos < size)
        pieces.push_back(core::string(chars + pos, size - pos, label));
}

// A scratch buffer on the stack when small, else from the temporary allocator.
class StringUtilitiesScratch
{
public:
    explicit StringUtilitiesScratch(size_t size)
        : m_Data(m_Stack)
    {
        if (size >= kStringUtilitiesStackLimit)
            m_Data = static_cast<uint8_t*>(AllocateMemory(size, 1, kMemTempAlloc));
    }
    ~StringUtilitiesScratch()
    {
        if (m_Data != m_Stack)
            FreeMemory(m_Data, kMemTempAlloc);
    }
    StringUtilitiesScratch(const StringUtilitiesScratch&) = delete;
    StringUtilitiesScratch& operator=(const StringUtilitiesScratch&) = delete;

    uint8_t* Get() { return m_Data; }

private:
    uint8_t m_Stack[kStringUtilitiesStackLimit];
    uint8_t* m_Data;
};
}

core::string TrimCharacters(const core::string& text, const core::string& set)
{
    return TrimCharacters(text, set.c_str());
}

void SplitString(const core::string& text, char separator, dynamic_array<core::string>& pieces, int32_t maxPieces)
{
    StringUtilitiesSplit(text, pieces, maxPieces, [separator](char c) { return c == separator; });
}

void SplitStringAny(const core::string& text, const char* separators, dynamic_array<core::string>& pieces,
    int32_t maxPieces)
{
    if (separators == nullptr)
        separators = "";
    StringUtilitiesSplit(text, pieces, maxPieces, [separators](char c) { return StringUtilitiesIsSeparator(c, separators); });
}

core::string RemoveWhitespace(const core::string& text)
{
    const char* chars = text.c_str();
    const size_t size = text.size();
    size_t index = 0;
    while (index < size && !StringUtilitiesIsWhitespace(chars[index]))
        ++index;
    if (index == size)
        return text;

    core::string result(kMemString);
    result.reserve(size);
    size_t runStart = 0;
    for (; index < size; ++index)
    {
        if (StringUtilitiesIsWhitespace(chars[index]))
        {
            result.append(chars + runStart, index - runStart);
            runStart = index + 1;
        }
    }
    result.append(chars + runStart, size - runStart);
    return result;
}

void EscapeString(core::string& text)
{
    const char* chars = text.c_str();
    const size_t size = text.size();
    bool needed = false;
    for (size_t i = 0; i < size && !needed; ++i)
        needed = chars[i] == '\r' || chars[i] == '\n' || chars[i] == '\\';
    if (!needed)
        return;

    core::string result(text.GetMemoryLabel());
    result.reserve(size + size / 16);
    // Plain characters go in as runs: once the escapes outgrow the reservation, a run doubles the
    // capacity where single characters would grow it by one each.
    size_t runStart = 0;
    for (size_t i = 0; i < size; ++i)
    {
        const char* escape = chars[i] == '\r' ? "\\r" : chars[i] == '\n' ? "\\n" : chars[i] == '\\' ? "\\\\" : nullptr;
        if (escape == nullptr)
            continue;
        result.append(chars + runStart, i - runStart);
        result.append(escape, 2);
        runStart = i + 1;
    }
    result.append(chars + runStart, size - runStart);
    text = std::move(result);
}

void UnescapeString(core::string& text)
{
    const size_t size = text.size();
    if (std::memchr(text.c_str(), '\\', size) == nullptr)
        return;

    // The result is never longer than the text, so it is rewritten in place.
    char* chars = text.data();
    size_t written = 0;
    for (size_t i = 0; i < size; ++i)
    {
        char c = chars[i];
        if (c == '\\' && i + 1 < size && chars[i + 1] != '\0')
        {
            const char next = chars[++i];
            c = next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        }
        chars[written++] = c;
    }
    text.resize(written);
}

void ReplaceAll(core::string& text, const core::string& from, const core::string& to, size_t start)
{
    if (from.empty())
        return;
    const size_t size = text.size();
    if (start > size)
        start = size;

    if (from.size() == 1 && to.size() == 1)
    {
        const char target = from[0];
        const char replacement = to[0];
        if (std::memchr(text.c_str() + start, target, size - start) == nullptr)
            return;
        char* chars = text.data();
        for (size_t i = start; i < size; ++i)
        {
            if (chars[i] == target)
                chars[i] = replacement;
        }
        return;
    }

    core::string result(kMemString);
    result.reserve(size);
    const char* chars = text.c_str();
    result.append(chars, start);
    size_t pos = start;
    while (true)
    {
        const size_t found = text.find(from.c_str(), pos, from.size());
        if (found == core::string::npos)
            break;
        result.append(chars + pos, found - pos);
        result.append(to);
        pos = found + from.size();
    }
    result.append(chars + pos, size - pos);
    text = std::move(result);
}

void TokenizeCommandLine(const core::string& text, dynamic_array<core::string>& tokens)
{
    const char* chars = text.c_str();
    const size_t size = text.size();
    const core::string quote("\"", 1, kMemString);
    const core::string nothing(kMemString);
    size_t index = 0;
    while (true)
    {
        while (index < size && StringUtilitiesIsWhitespace(chars[index]))
            ++index;
        if (index >= size)
            return;
        const size_t tokenStart = index;
        bool insideQuotes = false;
        while (index < size && (insideQuotes || !StringUtilitiesIsWhitespace(chars[index])))
        {
            if (chars[index] == '"')
                insideQuotes = !insideQuotes;
            ++index;
        }
        core::string token(chars + tokenStart, index - tokenStart, kMemString);
        ReplaceAll(token, quote, nothing, 0);
        tokens.push_back(std::move(token));
    }
}

bool HasURLScheme(const char* text)
{
    if (text == nullptr || !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    const char* cursor = text;
    while (std::isalpha(static_cast<unsigned char>(*cursor)))
        ++cursor;
    return cursor[0] == ':' && cursor[1] == '/' && cursor[2] == '/';
}

bool HasURLScheme(const core::string& text)
{
    return HasURLScheme(text.c_str());
}

bool XorScramble(const uint8_t* key, size_t keyLength, const uint8_t* input, size_t length, uint8_t* output)
{
    if (keyLength == 0)
    {
        ReportFixedPlace("XorScramble: the key is empty", kLogModeError);
        return false;
    }
    for (size_t i = 0; i < length; ++i)
        output[i] = static_cast<uint8_t>(input[i] ^ static_cast<uint8_t>(i + key[i % keyLength]));
    return true;
}

void ScrambleToHex(const core::string& key, const core::string& text, core::string& out)
{
    const size_t length = text.size();
    StringUtilitiesScratch scratch(length);
    if (scratch.Get() == nullptr)
        return;
    if (!XorScramble(reinterpret_cast<const uint8_t*>(key.c_str()), key.size(),
            reinterpret_cast<const uint8_t*>(text.c_str()), length, scratch.Get()))
        return;
    out.resize(2 * length);
    BytesToHexString(scratch.Get(), length, out.data());
}

void UnscrambleFromHex(const core::string& key, const core::string& hex, core::string& out)
{
    const size_t length = hex.size() / 2;
    StringUtilitiesScratch scratch(length);
    if (scratch.Get() == nullptr)
        return;
    HexStringToBytes(hex.c_str(), length, scratch.Get());
    if (!XorScramble(reinterpret_cast<const uint8_t*>(key.c_str()), key.size(), scratch.Get(), length, scratch.Get()))
        return;
    out.resize(length);
    std::memcpy(out.data(), scratch.Get(), length);
}

void FillWithPattern32(void* buffer, uint32_t pattern, size_t byteCount)
{
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    const size_t wordCount = byteCount / sizeof(pattern);
    for (size_t i = 0; i < wordCount; ++i)
        std::memcpy(bytes + i * sizeof(pattern), &pattern, sizeof(pattern));
    std::memcpy(bytes + wordCount * sizeof(pattern), &pattern, byteCount % sizeof(pattern));
}

#pragma once
// Test helper: the published-algorithm vectors of Data/hash-vectors.txt and the inputs they
// name. A section starts with a "[title]" line; each row is split at white space with the
// brackets and commas of seed pairs removed.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Tests/TestPaths.h"

/// One "[title]" section and its rows.
struct HashVectorSection
{
    std::string title;
    std::vector<std::vector<std::string>> rows;
};

/// Every section of the file; empty when it cannot be read.
inline std::vector<HashVectorSection> LoadHashVectorSections()
{
    std::ifstream file(TestSourcePath("Runtime/Memory/Hashing/Tests/Data/hash-vectors.txt"));
    std::vector<HashVectorSection> sections;
    std::string line;
    while (std::getline(file, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[')
        {
            sections.push_back(HashVectorSection{line, {}});
            continue;
        }
        if (sections.empty())
            continue;
        for (char& c : line)
            if (c == '(' || c == ')' || c == ',')
                c = ' ';
        std::istringstream fields(line);
        std::vector<std::string> row;
        for (std::string field; fields >> field;)
            row.push_back(field);
        if (!row.empty())
            sections.back().rows.push_back(row);
    }
    return sections;
}

/// The rows of the one section whose title contains `titlePart`; empty (and a test failure for
/// the caller to see) when none or several match.
inline std::vector<std::vector<std::string>> HashVectorRows(const char* titlePart)
{
    std::vector<std::vector<std::string>> found;
    int matches = 0;
    for (const HashVectorSection& section : LoadHashVectorSections())
    {
        if (section.title.find(titlePart) != std::string::npos)
        {
            found = section.rows;
            ++matches;
        }
    }
    return matches == 1 ? found : std::vector<std::vector<std::string>>();
}

/// A hexadecimal field as a number.
inline uint64_t HashVectorNumber(const std::string& hex)
{
    return std::stoull(hex, nullptr, 16);
}

/// patN: byte i is (i * 7 + 3) & 0xFF.
inline std::vector<uint8_t> HashVectorPattern(size_t length)
{
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>((i * 7 + 3) & 0xFF);
    return bytes;
}

/// The bytes of an input named in the file; `known` is false for a name this helper lacks.
inline std::vector<uint8_t> HashVectorInput(const std::string& name, bool& known)
{
    known = true;
    if (name.rfind("pat", 0) == 0)
        return HashVectorPattern(std::stoul(name.substr(3)));
    const struct
    {
        const char* name;
        const char* text;
    } texts[] = {
        {"str-empty", ""},
        {"str-a", "a"},
        {"str-abc", "abc"},
        {"str-Transform", "Transform"},
        {"str-fox", "The quick brown fox jumps over the lazy dog"},
    };
    for (const auto& text : texts)
        if (name == text.name)
            return std::vector<uint8_t>(text.text, text.text + std::strlen(text.text));
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } highBytes[] = {
        {"hi1", {0x80}},
        {"hi2", {0xFF, 0x80}},
        {"hi3", {0x80, 0xFF, 0x7F}},
        {"hi4", {0xE9, 0x80, 0xFF, 0x01}},
        {"hi5", {0xFF, 0xFE, 0xFD, 0xFC, 0xFB}},
    };
    for (const auto& entry : highBytes)
        if (name == entry.name)
            return entry.bytes;
    const struct
    {
        const char* name;
        int32_t values[3];
    } triples[] = {
        {"int3-0-0-0", {0, 0, 0}},
        {"int3-max", {2147483647, 2147483647, 2147483647}},
        {"int3-1-2-3", {1, 2, 3}},
        {"int3-m1-0-5", {-1, 0, 5}},
        {"int3-min", {INT32_MIN, INT32_MIN, INT32_MIN}},
    };
    for (const auto& triple : triples)
    {
        if (name != triple.name)
            continue;
        std::vector<uint8_t> bytes;
        for (int32_t value : triple.values)
            for (int shift = 0; shift < 32; shift += 8)
                bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> shift));
        return bytes;
    }
    known = false;
    return {};
}

/// 16 bytes as 32 lower-case hexadecimal digits in memory order.
inline std::string HashVectorHexBytes(const uint8_t* bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 16; ++i)
    {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

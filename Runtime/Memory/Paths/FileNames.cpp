#include "Runtime/Memory/Paths/FileNames.h"

#include <cstring>

namespace
{
constexpr const char kInvalidFileNameCharacters[] = "/?<>\\:*|\"";

bool NameBeginsWith(const char* text, size_t length, const char* prefix, size_t prefixLength)
{
    return length >= prefixLength && std::memcmp(text, prefix, prefixLength) == 0;
}

// Only lower-case device names followed by an extension are refused: 'CON.txt' and a bare 'con'
// pass.
bool IsReservedDeviceName(const char* text, size_t length)
{
    const void* dotPointer = std::memchr(text, '.', length);
    if (dotPointer == nullptr)
        return false;
    const size_t dot = static_cast<size_t>(static_cast<const char*>(dotPointer) - text);
    if (dot == 4 && (NameBeginsWith(text, length, "com", 3) || NameBeginsWith(text, length, "lpt", 3)))
        return text[3] >= '0' && text[3] <= '9';
    if (dot == 3)
        return NameBeginsWith(text, length, "con", 3) || NameBeginsWith(text, length, "nul", 3) ||
            NameBeginsWith(text, length, "prn", 3);
    return false;
}
}

const char* GetInvalidFileNameCharacters()
{
    return kInvalidFileNameCharacters;
}

bool IsValidFileNameCharacter(char c)
{
    return c == '\0' || std::strchr(kInvalidFileNameCharacters, c) == nullptr;
}

FileNameCheckResult CheckFileName(const core::string& name)
{
    const char* text = name.c_str();
    const size_t length = name.size();
    for (size_t i = 0; i < length; ++i)
    {
        if (text[i] == '/' || text[i] == '\\')
            return kFileNameInvalidName;
    }
    if (length != 0)
    {
        if (IsReservedDeviceName(text, length))
            return kFileNameInvalidName;
        const char last = text[length - 1];
        if (last == '.' || last == ' ')
            return kFileNameInvalidName;
        if (text[0] == ' ')
            return kFileNameInvalidCharacter;
    }
    for (size_t i = 0; i < length; ++i)
    {
        if (!IsValidFileNameCharacter(text[i]))
            return kFileNameInvalidCharacter;
    }
    return kFileNameValid;
}

bool IsValidFileName(const core::string& name)
{
    return CheckFileName(name) == kFileNameValid;
}

core::string MakeValidFileName(const core::string& name)
{
    size_t start = 0;
    while (start < name.size() && name.c_str()[start] == ' ')
        ++start;
    core::string repaired(name.c_str() + start, name.size() - start, name.GetMemoryLabel());
    if (repaired.empty())
        return repaired;
    char* text = repaired.data();
    const size_t length = repaired.size();
    if (text[length - 1] == ' ' || text[length - 1] == '.')
        text[length - 1] = '_';
    for (size_t i = 0; i < length; ++i)
    {
        if (!IsValidFileNameCharacter(text[i]))
            text[i] = '_';
    }
    if (CheckFileName(repaired) != kFileNameValid)
        return core::string(kMemString);
    return repaired;
}

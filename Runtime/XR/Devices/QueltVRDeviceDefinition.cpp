#include "Runtime/XR/Devices/QueltVRDeviceDefinition.h"

#include <cstring>

std::string_view QueltVRDefinitionText(const char (&field)[kQueltVRDefinitionTextSize])
{
    // Device code fills these bytes: a name of exactly 64 bytes has no terminator.
    return std::string_view(field, strnlen(field, kQueltVRDefinitionTextSize));
}

void SetQueltVRDefinitionText(char (&field)[kQueltVRDefinitionTextSize], std::string_view text)
{
    const size_t length = text.size() < kQueltVRDefinitionTextSize ? text.size() : kQueltVRDefinitionTextSize - 1;
    std::memset(field, 0, kQueltVRDefinitionTextSize);
    std::memcpy(field, text.data(), length);
}

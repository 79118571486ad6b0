#pragma once
// The text shown for an enumeration value that has no name. Any thread.
#include <cstdint>
#include "Runtime/Memory/Containers/StringFwd.h"

core::string FormatUnknownEnumValue(int32_t value);

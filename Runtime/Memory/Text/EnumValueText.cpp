/*
 * Puts the number behind a fixed prefix, so 7 reads "UNKNOWN:7" and -1 reads "UNKNOWN:-1".
 */
#include "Runtime/Memory/Text/EnumValueText.h"

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

core::string FormatUnknownEnumValue(int32_t value)
{
    return FormatString("UNKNOWN:%i", static_cast<int>(value));
}

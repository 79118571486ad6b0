/*
 * Turns a managed UTF-16 string into an interned property id, passing the text on from a stack
 * buffer when it is short ASCII and from a temporary UTF-8 string otherwise.
 */
#include "Runtime/Player/Shaders/ScriptingStringToPropertyName.h"

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/Unicode.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
// Short ASCII names, the common case, are narrowed into a buffer of this many bytes on the stack.
constexpr size_t kPropertyNameStackBufferSize = 256;
} // namespace

int32_t ScriptingStringToPropertyName(ScriptingStringPtr name)
{
    int32_t id = -1;
    if (name == nullptr)
        return id;
    const ScriptingStringServices* services = GetScriptingStringServices();
    if (services == nullptr || services->m_GetStringLength == nullptr || services->m_GetStringChars == nullptr)
    {
        ReportFixedPlace("ScriptingStringToPropertyName: no scripting runtime is registered", kLogModeInternalError);
        return id;
    }
    const int32_t length = services->m_GetStringLength(name);
    // A zero or negative length counts as the empty name, which is still interned.
    const size_t count = length > 0 ? static_cast<size_t>(length) : 0;
    const uint16_t* units = count != 0 ? services->m_GetStringChars(name) : nullptr;
    // A string that reports a length but yields no characters stays at -1.
    if (count != 0 && units == nullptr)
        return id;

    // Strictly less, to leave room for the terminator: 255 units plus the zero fill the 256 bytes
    // exactly.
    if (count < kPropertyNameStackBufferSize && IsASCIIUTF16(units, count))
    {
        char text[kPropertyNameStackBufferSize];
        NarrowUTF16ToChars(text, units, count);
        text[count] = '\0';
        InternPropertyName(id, text);
        return id;
    }
    core::string text(kMemString);
    UTF16ToUTF8String(units, count, text);
    InternPropertyName(id, text.c_str());
    return id;
}

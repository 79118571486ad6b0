#include "Runtime/Memory/Hashing/PropertyNameId.h"

#include <cstring>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/ScriptingStringServices.h"
#include "Runtime/Memory/Text/Unicode.h"
#include "Runtime/Memory/Hashing/Crc32.h"

namespace
{
// ASCII names are narrowed through a stack buffer of this many bytes at a time, so that the
// common case allocates nothing.
constexpr size_t kPropertyNameChunkSize = 256;
}

uint32_t PropertyNameIdFromString(MonoString* string)
{
    const ScriptingStringServices* services = GetScriptingStringServices();
    // Without the scripting layer no managed string can exist: the argument can only be null.
    if (string == nullptr || services == nullptr || services->m_GetStringChars == nullptr ||
        services->m_GetStringLength == nullptr)
        return 0;
    const int32_t length = services->m_GetStringLength(string);
    const UTF16* units = length > 0 ? services->m_GetStringChars(string) : nullptr;
    if (units == nullptr)
        return Crc32End(Crc32Begin());
    const size_t count = static_cast<size_t>(length);

    uint32_t crc = Crc32Begin();
    if (IsASCIIUTF16(units, count))
    {
        char chunk[kPropertyNameChunkSize];
        for (size_t done = 0; done < count;)
        {
            const size_t piece = count - done < kPropertyNameChunkSize ? count - done : kPropertyNameChunkSize;
            NarrowUTF16ToChars(chunk, units + done, piece);
            crc = Crc32Update(crc, chunk, piece);
            done += piece;
        }
        return Crc32End(crc);
    }
    core::string utf8(kMemString);
    UTF16ToUTF8String(units, count, utf8);
    return Crc32End(Crc32Update(crc, utf8.c_str(), utf8.size()));
}

uint32_t Crc32OfText(const char* text)
{
    if (text == nullptr)
        return 0;
    return Crc32End(Crc32Update(Crc32Begin(), text, std::strlen(text)));
}

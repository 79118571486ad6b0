/*
 * Manages one UTF-16 buffer that is empty, owned or borrowed, and converts it from UTF-8 and to
 * and from managed strings. Text, length and ownership flag change together: a replacement first
 * goes through Release, which returns the object to empty, and then fills the fields again.
 * Managed strings are reached through a table of service functions, and a missing one is reported
 * and leaves the result empty or null.
 */
#include "Runtime/Memory/Text/UTF16String.h"

#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/Unicode.h"

UTF16String::UTF16String(MemLabelIdentifier label)
    : m_Label(label)
{
}

UTF16String::UTF16String(const char* utf8Text, MemLabelIdentifier label)
    : m_Label(label)
{
    // The default member values already describe an empty object, so there is nothing to release
    // first.
    ConvertUTF8(utf8Text);
}

UTF16String::UTF16String(const UTF16String& other)
    : m_Label(other.m_Label)
{
    CopyConstruct(other, other.m_Label);
}

UTF16String::UTF16String(const UTF16String& other, MemLabelIdentifier label)
    : m_Label(label)
{
    CopyConstruct(other, label);
}

UTF16String::~UTF16String()
{
    Release();
}

UTF16String& UTF16String::operator=(const UTF16String& other)
{
    Assign(other);
    return *this;
}

void UTF16String::Assign(const UTF16String& other)
{
    if (&other == this)
        return;
    CopyConstruct(other, m_Label);
}

void UTF16String::CopyConstruct(const UTF16String& other, MemLabelIdentifier label)
{
    if (&other == this)
    {
        // Copying onto itself: the source's units would be freed before they are read.
        return;
    }
    // Must run before the label changes, because the old buffer is freed under the label it was
    // allocated with.
    Release();
    m_Label = label;
    if (other.m_Length == 0 || other.m_Text == nullptr)
        return;
    const size_t byteCount = static_cast<size_t>(other.m_Length) * sizeof(uint16_t);
    m_Text = static_cast<uint16_t*>(AllocateMemory(byteCount, kDefaultMemoryAlignment, m_Label));
    // Length and ownership are still zero here, so a failed allocation leaves an empty object.
    if (m_Text == nullptr)
        return;
    std::memcpy(m_Text, other.m_Text, byteCount);
    m_Length = other.m_Length;
    m_OwnsText = 1;
}

void UTF16String::AssignUTF8(const char* utf8Text)
{
    Release();
    ConvertUTF8(utf8Text);
}

void UTF16String::AssignScriptingString(ScriptingStringPtr managedString)
{
    Release();
    if (managedString == nullptr)
        return;
    const ScriptingStringServices* services = GetScriptingStringServices();
    if (services == nullptr || services->m_GetStringLength == nullptr || services->m_GetStringChars == nullptr)
    {
        ReportFixedPlace("UTF16String::AssignScriptingString: no scripting runtime is registered",
            kLogModeInternalError);
        return;
    }
    const int32_t length = services->m_GetStringLength(managedString);
    if (length <= 0)
        return;
    // Borrowed: the managed string stays alive as long as the caller needs this object.
    m_Text = const_cast<uint16_t*>(services->m_GetStringChars(managedString));
    m_Length = m_Text != nullptr ? length : 0;
}

ScriptingStringPtr UTF16String::ToScriptingString() const
{
    if (m_Length == 0 || m_Text == nullptr)
        return nullptr;
    const ScriptingStringServices* services = GetScriptingStringServices();
    if (services == nullptr || services->m_StringFromUTF8 == nullptr)
    {
        ReportFixedPlace("UTF16String::ToScriptingString: no scripting runtime is registered", kLogModeInternalError);
        return nullptr;
    }
    // At most 3 bytes come out per unit, so 4 per unit leaves room for the terminator.
    const size_t capacity = 4 * static_cast<size_t>(m_Length);
    // A single unit gives a capacity of 4: up to three bytes and the NUL.
    char* utf8Text = new char[capacity]();
    size_t byteCount = 0;
    UTF16ToUTF8(m_Text, static_cast<size_t>(m_Length), utf8Text, byteCount);
    utf8Text[byteCount] = '\0';
    ScriptingStringPtr managedString = services->m_StringFromUTF8(utf8Text);
    delete[] utf8Text;
    return managedString;
}

void UTF16String::Release()
{
    // The flag, not the pointer, decides, since borrowed characters also leave m_Text non-null.
    if (m_OwnsText != 0)
        FreeMemory(m_Text, m_Label);
    m_Text = nullptr;
    m_Length = 0;
    m_OwnsText = 0;
}

// Overwrites m_Text without freeing it, so the object must be empty on entry.
void UTF16String::ConvertUTF8(const char* utf8Text)
{
    if (utf8Text == nullptr || utf8Text[0] == '\0')
        return;
    const size_t byteCount = std::strlen(utf8Text);
    // One unit per UTF-8 byte is enough: C3 A9 reserves two units and fills one.
    m_Text = static_cast<uint16_t*>(AllocateMemory(byteCount * sizeof(uint16_t), kDefaultMemoryAlignment, m_Label));
    if (m_Text == nullptr)
        return;
    // Set before the conversion, so the buffer is freed later even if no units come out.
    m_OwnsText = 1;
    size_t unitCount = 0;
    UTF8ToUTF16(utf8Text, byteCount, m_Text, unitCount);
    m_Length = static_cast<int32_t>(unitCount);
}

/*
 * Stores headers as an ordered list of name and value pairs and controls what gets in. Request
 * headers pass through SetRequestHeader, which validates them before calling Set; response text
 * goes through ParseHeaderBlock and ParseHeaderLines, which call Set without that validation.
 * Names are matched without regard to ASCII case. Set, Remove and Clear keep m_StoredBytes equal
 * to the bytes of all names and values, and the parser relies on it to limit what a response can
 * store.
 */
#include "Runtime/Web/Headers/WebRequestHeaders.h"

#include <cctype>
#include <cstring>

#include "Runtime/Memory/Text/TextComparison.h"

namespace
{
bool HeaderNamesEqual(const char* a, size_t aLength, const char* b, size_t bLength)
{
    // Comparing lengths first keeps the loop inside both names, and the parser's names are slices
    // of a larger text with no terminator. It also stops "Content-Typ" from matching
    // "Content-Type".
    if (aLength != bLength)
        return false;
    for (size_t i = 0; i < aLength; ++i)
    {
        if (FoldCaseASCII(a[i]) != FoldCaseASCII(b[i]))
            return false;
    }
    return true;
}

bool HeaderNameHasPrefix(const char* name, const char* prefix)
{
    return StrNICmp(name, prefix, std::strlen(prefix)) == 0;
}

// Names the engine or libcurl set themselves; a script may not replace them.
constexpr const char* kSystemSpecifiedHeaders[] = {"Accept-Charset", "Access-Control-Request-Headers",
    "Access-Control-Request-Method", "Connection", "Content-Length", "Date", "DNT", "Expect", "Host", "Keep-Alive",
    "Origin", "Referer", "TE", "Trailer", "Transfer-Encoding", "Upgrade", "Via", "X-Quelt-Version"};

bool IsHeaderLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

bool IsHeaderSpace(char c)
{
    // isspace is undefined for negative values other than EOF, and a plain char above 0x7F can be
    // negative, hence the cast.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}
} // namespace

WebRequestHeaders::WebRequestHeaders() : m_Entries(kMemWebRequest) {}

WebRequestHeader* WebRequestHeaders::FindEntry(const char* name, size_t nameLength)
{
    for (WebRequestHeader& entry : m_Entries)
    {
        if (HeaderNamesEqual(entry.m_Name.c_str(), entry.m_Name.size(), name, nameLength))
            return &entry;
    }
    return nullptr;
}

const core::string* WebRequestHeaders::Find(const char* name, size_t nameLength) const
{
    // FindEntry only looks, so dropping const here changes nothing; it lets both lookups share one
    // loop.
    WebRequestHeader* entry = const_cast<WebRequestHeaders*>(this)->FindEntry(name, nameLength);
    return entry != nullptr ? &entry->m_Value : nullptr;
}

const core::string* WebRequestHeaders::Find(const char* name) const
{
    return Find(name, std::strlen(name));
}

int32_t WebRequestHeaders::Set(const char* name, size_t nameLength, const char* value, size_t valueLength, bool replace)
{
    if (WebRequestHeader* entry = FindEntry(name, nameLength))
    {
        // The old value's size comes off before the edit and the new size goes on after it, which
        // also accounts for the comma. The name's bytes stay counted, as the name isn't touched.
        m_StoredBytes -= entry->m_Value.size();
        if (replace)
            entry->m_Value.assign(value, valueLength);
        else
        {
            // Added even if either side is empty: "a" joined with "" becomes "a,".
            entry->m_Value.push_back(',');
            entry->m_Value.append(value, valueLength);
        }
        m_StoredBytes += entry->m_Value.size();
        return 0;
    }
    WebRequestHeader* entry = m_Entries.emplace_back();
    entry->m_Name = core::string(name, nameLength, kMemWebRequest);
    entry->m_Value = core::string(value, valueLength, kMemWebRequest);
    m_StoredBytes += nameLength + valueLength;
    return 0;
}

int32_t WebRequestHeaders::Set(const char* name, const char* value, bool replace)
{
    return Set(name, std::strlen(name), value, std::strlen(value), replace);
}

bool WebRequestHeaders::Remove(const char* name)
{
    const size_t nameLength = std::strlen(name);
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        if (!HeaderNamesEqual(m_Entries[i].m_Name.c_str(), m_Entries[i].m_Name.size(), name, nameLength))
            continue;
        m_StoredBytes -= m_Entries[i].m_Name.size() + m_Entries[i].m_Value.size();
        // Order matters to the headers sent: shift the rest down.
        for (size_t j = i + 1; j < m_Entries.size(); ++j)
        {
            // Each swap carries the removed entry one place further towards the end, where
            // pop_back drops it. A, B, C without B goes through A, C, B to A, C.
            m_Entries[j - 1].m_Name.swap(m_Entries[j].m_Name);
            m_Entries[j - 1].m_Value.swap(m_Entries[j].m_Value);
        }
        m_Entries.pop_back();
        return true;
    }
    return false;
}

void WebRequestHeaders::Clear()
{
    m_Entries.clear();
    m_StoredBytes = 0;
}

// An empty name passes, because the loop finds nothing to refuse; callers must check the length
// themselves, as ValidateRequestHeader does.
bool IsHeaderNameToken(const char* name, size_t length)
{
    static constexpr char kSeparators[] = "()<>@,;:\\\"/[]?={}";
    for (size_t i = 0; i < length; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // The range check refuses spaces, control characters and bytes above 0x7E. The size minus
        // 1 leaves the terminator out of the separator search.
        if (c < 0x21 || c > 0x7E || std::memchr(kSeparators, c, sizeof(kSeparators) - 1) != nullptr)
            return false;
    }
    return true;
}

// For these three names a parenthesis outside quotes makes the value invalid; elsewhere
// parentheses may appear if they balance.
bool HeaderAllowsComments(const char* name)
{
    return StrICmp(name, "Accept-Encoding") != 0 && StrICmp(name, "Accept-Language") != 0 && StrICmp(name, "From") != 0;
}

// Walks the value once, tracking whether it is inside quotes and how deep the parentheses nest.
// Parentheses within quotes are plain text, so "\"en (fine)\"" passes even where comments aren't
// allowed.
bool IsHeaderValueValid(const char* value, size_t length, bool allowComments)
{
    bool quoted = false;
    int64_t depth = 0;
    for (size_t i = 0; i < length; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (c == '\\')
        {
            if (!quoted)
                return false;
            ++i; // the escaped byte goes unchecked
            continue;
        }
        if (c == '"')
        {
            quoted = !quoted;
            continue;
        }
        if (!quoted && (c == '(' || c == ')'))
        {
            if (!allowComments)
                return false;
            depth += c == '(' ? 1 : -1;
            // Caught at once, since a later '(' would bring the depth of "a)b(" back to 0 and hide
            // the mistake.
            if (depth < 0)
                return false;
            continue;
        }
        if (c == '\r')
        {
            // Only a folded line: CR LF followed by a space or a tab.
            if (i + 2 >= length || value[i + 1] != '\n' || (value[i + 2] != ' ' && value[i + 2] != '\t'))
                return false;
            // Moves to the space or tab, and the loop's own step then passes it. A tab anywhere
            // else falls to the range check below and is refused, unless it follows a backslash in
            // quotes.
            i += 2;
            continue;
        }
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    if (quoted)
        return false;
    return !allowComments || depth == 0;
}

// The order of the checks decides which code is returned when several apply: name (32), value
// (33), then reserved names (34). Callers get 0 if the header may be set.
int32_t ValidateRequestHeader(const char* name, const char* value)
{
    const size_t nameLength = std::strlen(name);
    if (nameLength == 0 || !IsHeaderNameToken(name, nameLength))
        return 32;
    if (!IsHeaderValueValid(value, std::strlen(value), HeaderAllowsComments(name)))
        return 33;
    if (HeaderNameHasPrefix(name, "sec-") || HeaderNameHasPrefix(name, "proxy-"))
        return 34;
    for (const char* reserved : kSystemSpecifiedHeaders)
    {
        if (StrICmp(name, reserved) == 0)
            return 34;
    }
    return 0;
}

int32_t SetRequestHeader(WebRequestHeaders& headers, const char* name, const char* value, bool replace)
{
    const int32_t error = ValidateRequestHeader(name, value);
    return error != 0 ? error : headers.Set(name, value, replace);
}

int32_t ParseHeaderLines(WebRequestHeaders& headers, const char* text, size_t length)
{
    size_t position = 0;
    while (position < length)
    {
        // Find the colon of this line; a line that ends before one (the status line) is dropped.
        size_t colon = position;
        while (colon < length && text[colon] != ':')
        {
            // Moves the start of the line forward at each break passed while looking for a colon.
            // For "status\nX:v" it ends on the line feed, and the loop below steps over that to X,
            // so "status" is lost.
            if (colon + 1 < length && IsHeaderLineBreak(text[colon + 1]))
                position = colon + 1;
            ++colon;
        }
        while (position < length && IsHeaderLineBreak(text[position]))
            ++position;
        if (colon >= length)
            return 0;
        if (position > colon)
            continue; // the line break skipped above lies after the colon: should not happen, stay safe
        const char* name = text + position;
        const size_t nameLength = colon - position;
        // The search for the end starts after the first colon, so later ones belong to the value:
        // "X: a:b" gives "a:b".
        size_t lineEnd = colon + 1;
        while (lineEnd < length && !IsHeaderLineBreak(text[lineEnd]))
            ++lineEnd;
        size_t valueStart = colon + 1;
        while (valueStart < lineEnd && IsHeaderSpace(text[valueStart]))
            ++valueStart;
        const size_t valueLength = lineEnd - valueStart;
        // A response that keeps sending headers is cut off rather than stored without end.
        if (headers.GetStoredBytes() + nameLength + valueLength + 1 <= WebRequestHeaders::kMaxParsedBytes)
        {
            // The last argument asks for replacement when the value is empty, so "A: 1" followed
            // by "A:" leaves an empty value rather than "1,".
            const int32_t error = headers.Set(name, nameLength, text + valueStart, valueLength, valueLength == 0);
            if (error != 0)
                return error;
        }
        position = lineEnd;
        while (position < length && IsHeaderLineBreak(text[position]))
            ++position;
    }
    return 0;
}

// Text made up of white space alone returns 0 and leaves the list as it was; the first other byte
// hands the whole text, from its start, to ParseHeaderLines.
int32_t ParseHeaderBlock(WebRequestHeaders& headers, const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
    {
        if (!IsHeaderSpace(text[i]))
            return ParseHeaderLines(headers, text, length);
    }
    return 0;
}

#pragma once
// The headers a request sends and the headers each response brings back: entries in insertion
// order, names compared with ASCII case folding, a name at most once per list (repeated names
// are joined with a comma). The validation guards headers set by scripts and engine services; the
// parser turns the transport's response header blocks into entries. A list is used by one thread
// at a time (the request's pipeline or the transfer that fills its response).
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/IsByteRelocatable.h"
#include "Runtime/Memory/Containers/String.h"

struct WebRequestHeader
{
    core::string m_Name;
    core::string m_Value;
};

/// Two strings, each relocatable with a byte copy.
template<>
struct IsByteRelocatable<WebRequestHeader> : std::true_type
{
};

class WebRequestHeaders
{
public:
    /// Bytes of names and values a list parsed from a response keeps at most: the rest of an
    /// oversized header section is dropped rather than stored.
    static constexpr size_t kMaxParsedBytes = 1024 * 1024;

    WebRequestHeaders();

    /// The value of the entry named `name` (any letter case), or null.
    const core::string* Find(const char* name) const;
    const core::string* Find(const char* name, size_t nameLength) const;
    /// Stores a value: with replace the entry's value becomes `value`; without, a comma and `value`
    /// are appended to an existing value (no space, even when `value` is empty). A new name is
    /// appended at the end. No validation. Returns 0.
    int32_t Set(const char* name, size_t nameLength, const char* value, size_t valueLength, bool replace);
    int32_t Set(const char* name, const char* value, bool replace);
    /// Removes the entry named `name`; true when there was one.
    bool Remove(const char* name);
    void Clear();

    size_t GetCount() const { return m_Entries.size(); }
    const WebRequestHeader& GetEntry(size_t index) const { return m_Entries[index]; }
    /// Bytes of every name and value held.
    size_t GetStoredBytes() const { return m_StoredBytes; }

private:
    WebRequestHeader* FindEntry(const char* name, size_t nameLength);

    dynamic_array<WebRequestHeader> m_Entries;
    size_t m_StoredBytes = 0;
};

/// True when every byte is a visible ASCII character (0x21 to 0x7E) other than the 17 separators
/// of an HTTP token; an empty name passes.
bool IsHeaderNameToken(const char* name, size_t length);
/// False for "Accept-Encoding", "Accept-Language" and "From" (any letter case): their values may
/// hold no comments.
bool HeaderAllowsComments(const char* name);
/// Whether a value may be sent: quoted strings (with backslash escapes inside), balanced comments
/// when allowed, folded lines (CR LF, then a space or tab), otherwise visible ASCII and spaces.
bool IsHeaderValueValid(const char* value, size_t length, bool allowComments);
/// The check a script or engine header goes through before it is stored: 0, or 32 (bad name),
/// 33 (bad value), 34 (a name the system sets itself).
int32_t ValidateRequestHeader(const char* name, const char* value);
/// Validates, then stores into the list: the error code of ValidateRequestHeader, else Set's.
int32_t SetRequestHeader(WebRequestHeaders& headers, const char* name, const char* value, bool replace);

/// Parses header lines of `text` (`length` bytes, NUL bytes included) into the list: lines without
/// a colon (the status line) are skipped, a value loses its leading white space and keeps its
/// trailing white space, repeated names are joined. Returns 0 or the nonzero result of a Set.
int32_t ParseHeaderLines(WebRequestHeaders& headers, const char* text, size_t length);
/// ParseHeaderLines, except that a block of white space only (the empty line that ends a header
/// section) is ignored. The transport's entry.
int32_t ParseHeaderBlock(WebRequestHeaders& headers, const char* text, size_t length);

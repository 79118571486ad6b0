#include "Runtime/Memory/Values/EngineVersionRecord.h"

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
// The version text is walked with one cursor; a fault stops the walk and is reported once.
struct EngineVersionCursor
{
    const char* m_Next;
    bool m_Failed;
};

void ReportEngineVersionFault(EngineVersionCursor& cursor, const char* expected)
{
    cursor.m_Failed = true;
    const core::string message =
        FormatString("Invalid version provided - %s or end of string expected, got %c", expected, *cursor.m_Next);
    ReportError(message.c_str());
}

// Digits as a wrapping 32-bit value. No digit at the end of the text is 0; no digit before any
// other character is a fault and leaves the field untouched.
void ReadEngineVersionNumber(EngineVersionCursor& cursor, int32_t& field)
{
    const char first = *cursor.m_Next;
    if (first < '0' || first > '9')
    {
        if (first != '\0')
            ReportEngineVersionFault(cursor, "number digit(0 - 9)");
        return;
    }
    uint32_t value = 0;
    while (*cursor.m_Next >= '0' && *cursor.m_Next <= '9')
    {
        value = value * 10u + static_cast<uint32_t>(*cursor.m_Next - '0');
        ++cursor.m_Next;
    }
    field = static_cast<int32_t>(value);
}

// A '.' is skipped and the end of the text skips nothing; anything else is a fault.
void SkipEngineVersionSeparator(EngineVersionCursor& cursor)
{
    if (*cursor.m_Next == '.')
        ++cursor.m_Next;
    else if (*cursor.m_Next != '\0')
        ReportEngineVersionFault(cursor, "separator (.)");
}

// Compares field by field; the first difference decides.
int CompareEngineVersions(const EngineVersionRecord& left, const EngineVersionRecord& right)
{
    const int32_t leftFields[] = {left.m_Major, left.m_Minor, left.m_Revision, left.m_ReleaseType, left.m_BuildNumber};
    const int32_t rightFields[] = {
        right.m_Major, right.m_Minor, right.m_Revision, right.m_ReleaseType, right.m_BuildNumber};
    for (int i = 0; i < 5; ++i)
    {
        if (leftFields[i] != rightFields[i])
            return leftFields[i] < rightFields[i] ? -1 : 1;
    }
    return 0;
}
} // namespace

void ParseEngineVersion(EngineVersionRecord& record, const char* text)
{
    record = EngineVersionRecord();
    if (text == nullptr)
        return;
    EngineVersionCursor cursor = {text, false};

    ReadEngineVersionNumber(cursor, record.m_Major);
    int32_t* const dottedFields[] = {&record.m_Minor, &record.m_Revision};
    for (int32_t* field : dottedFields)
    {
        if (cursor.m_Failed)
            return;
        SkipEngineVersionSeparator(cursor);
        if (cursor.m_Failed)
            return;
        ReadEngineVersionNumber(cursor, *field);
    }
    if (cursor.m_Failed)
        return;

    char letter = *cursor.m_Next;
    if (letter >= 'A' && letter <= 'Z')
        letter = static_cast<char>(letter - 'A' + 'a');
    switch (letter)
    {
        case '\0': record.m_ReleaseType = kEngineReleaseFinal; return;
        case 'a': record.m_ReleaseType = kEngineReleaseAlpha; break;
        case 'b': record.m_ReleaseType = kEngineReleaseBeta; break;
        case 'f': record.m_ReleaseType = kEngineReleaseFinal; break;
        case 'p': record.m_ReleaseType = kEngineReleasePatch; break;
        // Experimental builds carry no build number: whatever follows is not read.
        case 'x': record.m_ReleaseType = kEngineReleaseExperimental; return;
        default: ReportEngineVersionFault(cursor, "release type(a|b|f|p|x)"); return;
    }
    ++cursor.m_Next;
    ReadEngineVersionNumber(cursor, record.m_BuildNumber);
}

bool operator==(const EngineVersionRecord& left, const EngineVersionRecord& right)
{
    return CompareEngineVersions(left, right) == 0;
}

bool operator<(const EngineVersionRecord& left, const EngineVersionRecord& right)
{
    return CompareEngineVersions(left, right) < 0;
}

bool operator>(const EngineVersionRecord& left, const EngineVersionRecord& right)
{
    return CompareEngineVersions(left, right) > 0;
}

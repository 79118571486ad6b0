/*
 * Builds folder names from the player settings' company and product and decides which folder on
 * disk the application uses. CleanApplicationName applies one naming rule to one text, the Make
 * functions join two cleaned texts, and the Find functions probe the disk with the result.
 * Persistent data and cache share one search: rule 0, then 1, then 2, and the rule-3 folder is
 * created only when none of those is found, so existing data wins over a newer name. Nothing is
 * remembered between calls.
 */
#include "Runtime/Core/Application/ApplicationFolders.h"

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Files/FileAccess.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Paths/PathNames.h"

namespace
{
// The C locale's classes, spelled out so that no locale setting changes folder names.
bool IsPlainApplicationNameCharacter(char c)
{
    // Plain char may be signed, so a UTF-8 byte could compare as negative; as unsigned it is 128
    // or more and rejected. A two-byte letter therefore becomes two '_' under rule 1.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u == 0 || u >= 128)
        return false;
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == ' ' ||
        (u >= '\t' && u <= '\r');
}

bool IsPathHostileApplicationNameCharacter(char c)
{
    switch (c)
    {
        case '\0': case '"': case '%': case '*': case '.': case '/': case ':': case '<': case '>':
        case '?': case '\\': case '|':
            return true;
        default:
            return false;
    }
}

// The names come from the build's settings, and rules 0 and 2 keep '.' and '/' in places, so a
// looked-up folder such as "Co/../../x" or "/_tmp" would lie outside the base. Such folders are never ours.
bool StaysInsideApplicationBase(const core::string& relativeFolder)
{
    const char* text = relativeFolder.c_str();
    const size_t size = relativeFolder.size();
    // A leading '/' would make the name absolute.
    if (size != 0 && text[0] == '/')
        return false;
    size_t start = 0;
    // The bound includes size itself, so the last component is examined too: "a/.." gives "a" at
    // 0, then ".." at 2, which is refused. Empty text is one empty component and passes.
    while (start <= size)
    {
        size_t end = start;
        while (end < size && text[end] != '/')
            ++end;
        const size_t length = end - start;
        if ((length == 1 && text[start] == '.') || (length == 2 && text[start] == '.' && text[start + 1] == '.'))
            return false;
        start = end + 1;
    }
    return true;
}
} // namespace

core::string CleanApplicationName(const core::string& text, int rule, bool isCompany)
{
    // The rules overwrite single characters of this copy and never change its length.
    core::string cleaned(text, kMemString);
    const size_t size = cleaned.size();
    if (size == 0)
        return cleaned;
    char* chars = cleaned.data();
    switch (rule)
    {
        case 0:
            // Backwards: the '_' written at i + 1 lies behind the scan and is never examined.
            for (size_t i = size; i-- > 0;)
            {
                // "A.B-C" becomes "A._-_": '-' marks the C, then '.' marks the B. A character that
                // is not plain stays itself, and as the last one it has nothing to mark.
                if (!IsPlainApplicationNameCharacter(chars[i]) && i + 1 < size)
                    chars[i + 1] = '_';
            }
            break;
        case 1:
            for (size_t i = 0; i < size; ++i)
            {
                if (!IsPlainApplicationNameCharacter(chars[i]))
                    chars[i] = '_';
            }
            break;
        case 2:
        case 3:
            // The product leaves the switch untouched under rule 2, so it can still hold '/' or
            // "..", which callers must check before using the folder.
            if (rule == 2 && !isCompany)
                break;
            for (size_t i = 0; i < size; ++i)
            {
                if (IsPathHostileApplicationNameCharacter(chars[i]))
                    chars[i] = '_';
            }
            break;
        default:
            break;
    }
    return cleaned;
}

core::string MakeCompanyProductFolder(const core::string& company, const core::string& product, int rule)
{
    return AppendPathName(CleanApplicationName(company, rule, true), CleanApplicationName(product, rule, false));
}

core::string MakeCompanyProductName(const core::string& company, const core::string& product, int rule)
{
    core::string name = CleanApplicationName(company, rule, true);
    name += "_";
    name += CleanApplicationName(product, rule, false);
    return name;
}

core::string GetCompanyProductFolder(int rule)
{
    return MakeCompanyProductFolder(GetPlayerSettingsCompanyName(), GetPlayerSettingsProductName(), rule);
}

core::string GetCompanyProductName(int rule)
{
    return MakeCompanyProductName(GetPlayerSettingsCompanyName(), GetPlayerSettingsProductName(), rule);
}

core::string GetCacheFolderName()
{
    // Both settings are read once, so the probes and the fallback name work on the same texts.
    const core::string company = GetPlayerSettingsCompanyName();
    const core::string product = GetPlayerSettingsProductName();
    for (int rule = 0; rule <= 1; ++rule)
    {
        core::string name = MakeCompanyProductName(company, product, rule);
        if (IsDirectoryCreated(name))
            return name;
    }
    return MakeCompanyProductName(company, product, 3);
}

bool FindLegacyCompanyProductFolder(const core::string& base, core::string& out)
{
    const core::string company = GetPlayerSettingsCompanyName();
    const core::string product = GetPlayerSettingsProductName();
    for (int rule = 1; rule <= 2; ++rule)
    {
        const core::string relative = MakeCompanyProductFolder(company, product, rule);
        // Rule 1 leaves no '.' or '/' in either name, so a ".." can only come from rule 2's
        // uncleaned product: "../x" would give "Co/../x".
        if (!StaysInsideApplicationBase(relative))
            continue;
        core::string candidate = AppendPathName(base, relative);
        if (IsDirectoryCreated(candidate))
        {
            out = candidate;
            return true;
        }
    }
    // Also filled when nothing was found, because the caller creates exactly this path. Rule 3
    // replaces '.' and '/', so the check above is not needed.
    out = AppendPathName(base, MakeCompanyProductFolder(company, product, 3));
    return false;
}

core::string FindOrCreateCompanyProductFolder(const core::string& base)
{
    if (base.empty())
        return core::string();
    const core::string relative = GetCompanyProductFolder(0);
    core::string candidate = AppendPathName(base, relative);
    // The check comes first, so the disk is never asked about a refused folder.
    if (StaysInsideApplicationBase(relative) && IsDirectoryCreated(candidate))
        return candidate;
    // Overwrites candidate either way: with the legacy folder found, or with the rule-3 path that
    // is created next.
    if (FindLegacyCompanyProductFolder(base, candidate))
        return candidate;
    if (!CreateDirectoryRecursive(candidate))
        return core::string();
    return candidate;
}

core::string GetDataPath()
{
    return GetDataFolderPath();
}

core::string GetStreamingAssetsPath()
{
    return AppendPathName(GetDataFolderPath(), core::string("StreamingAssets"));
}

core::string GetPersistentDataPath()
{
    // Asking for this path can create the folder on disk.
    return FindOrCreateCompanyProductFolder(GetUserConfigFolder());
}

core::string GetTemporaryCachePath()
{
    return FindOrCreateCompanyProductFolder(GetUserCacheFolder());
}

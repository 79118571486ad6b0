/*
 * Turns the process locale into a language value and such a value back into a two-letter code. The
 * environment gives a code, the match table turns the code into a value, and the first query
 * through GetPlatformSystemLanguage keeps that value for later calls. The way back indexes a
 * second table by value, so the order of that table must follow the enum.
 */
#include "Runtime/Player/Device/SystemLanguage.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "Runtime/Memory/Containers/String.h"

namespace
{
// Codes of the values 0..39, in value order.
const char* const kSystemLanguageCodes[] = {
    "af", "ar", "eu", "be", "bg", "ca", "zh", "cs", "da", "nl",
    "en", "et", "fo", "fi", "fr", "de", "el", "he", "hu", "is",
    "id", "it", "ja", "ko", "lv", "lt", "no", "pl", "pt", "ro",
    "ru", "hr", "sk", "sl", "es", "sv", "th", "tr", "uk", "vi",
};
constexpr int32_t kSystemLanguageCodeCount = static_cast<int32_t>(sizeof(kSystemLanguageCodes) / sizeof(kSystemLanguageCodes[0]));
// Ties the table's length to the last value that has a code: Vietnamese is 39, so 40 entries are
// needed. It catches a missing entry but not two swapped ones.
static_assert(kSystemLanguageCodeCount == kSystemLanguageVietnamese + 1);

struct LanguageCodeMatch
{
    const char* code;
    SystemLanguage language;
};

// The locale codes in the order they are tried; Serbian shares the Serbo-Croatian value, and the
// withdrawn codes of Hebrew and Indonesian still count.
constexpr LanguageCodeMatch kLocaleLanguageCodes[] = {
    {"af", kSystemLanguageAfrikaans}, {"ar", kSystemLanguageArabic}, {"eu", kSystemLanguageBasque},
    {"be", kSystemLanguageBelarusian}, {"bg", kSystemLanguageBulgarian}, {"ca", kSystemLanguageCatalan},
    {"zh", kSystemLanguageChinese}, {"hr", kSystemLanguageSerboCroatian}, {"cs", kSystemLanguageCzech},
    {"da", kSystemLanguageDanish}, {"nl", kSystemLanguageDutch}, {"en", kSystemLanguageEnglish},
    {"et", kSystemLanguageEstonian}, {"fo", kSystemLanguageFaroese}, {"fi", kSystemLanguageFinnish},
    {"fr", kSystemLanguageFrench}, {"de", kSystemLanguageGerman}, {"el", kSystemLanguageGreek},
    {"he", kSystemLanguageHebrew}, {"iw", kSystemLanguageHebrew}, {"hu", kSystemLanguageHungarian},
    {"is", kSystemLanguageIcelandic}, {"id", kSystemLanguageIndonesian}, {"in", kSystemLanguageIndonesian},
    {"it", kSystemLanguageItalian}, {"ja", kSystemLanguageJapanese}, {"ko", kSystemLanguageKorean},
    {"lv", kSystemLanguageLatvian}, {"lt", kSystemLanguageLithuanian}, {"no", kSystemLanguageNorwegian},
    {"pl", kSystemLanguagePolish}, {"pt", kSystemLanguagePortuguese}, {"ro", kSystemLanguageRomanian},
    {"ru", kSystemLanguageRussian}, {"sr", kSystemLanguageSerboCroatian}, {"sk", kSystemLanguageSlovak},
    {"sl", kSystemLanguageSlovenian}, {"es", kSystemLanguageSpanish}, {"sv", kSystemLanguageSwedish},
    {"th", kSystemLanguageThai}, {"tr", kSystemLanguageTurkish}, {"uk", kSystemLanguageUkrainian},
    {"vi", kSystemLanguageVietnamese},
};

// Unknown until the first query determines it.
std::atomic<int32_t> s_PlatformSystemLanguage{-1};
} // namespace

// Several codes can share a value, so the way back need not return the code that came in: "sr"
// gives 31, and 31 gives "hr"; "iw" gives 17, and 17 gives "he".
core::string SystemLanguageToISOCode(int32_t language)
{
    // Both ends are checked before indexing, so -1 and kSystemLanguageUnknown (42) give the empty
    // text.
    if (language < 0 || language >= kSystemLanguageCodeCount)
        return core::string();
    return core::string(kSystemLanguageCodes[language]);
}

SystemLanguage SystemLanguageFromLanguageCode(const char* code)
{
    if (code == nullptr)
        return kSystemLanguageUnknown;
    for (const LanguageCodeMatch& match : kLocaleLanguageCodes)
    {
        // The comparison is exact and case-sensitive: "de" matches, while "DE" and "de_DE" fall
        // through to Unknown.
        if (strcmp(match.code, code) == 0)
            return match.language;
    }
    return kSystemLanguageUnknown;
}

SystemLanguage SystemLanguageFromLocale(const char* locale)
{
    // "de_DE.UTF-8" gives "de"; an empty or one-character locale ("C" included) counts as English.
    if (locale == nullptr || strlen(locale) <= 1)
        return SystemLanguageFromLanguageCode("en");
    // The length check above guarantees two characters to read; the added zero ends the text for
    // strcmp.
    const char code[3] = {locale[0], locale[1], '\0'};
    return SystemLanguageFromLanguageCode(code);
}

core::string GetSystemLanguageCode()
{
    const char* const variables[] = {"LC_MESSAGES", "LC_ALL", "LANG"};
    for (const char* variable : variables)
    {
        const char* value = getenv(variable);
        if (value == nullptr)
            continue;
        // The first variable that is set decides, even when empty: with LC_MESSAGES empty and LANG
        // "de_DE.UTF-8" the answer is "en", not "de".
        return strlen(value) >= 2 ? core::string(value, 2) : core::string("en");
    }
    return core::string("en");
}

SystemLanguage DetermineSystemLanguage()
{
    // The temporary string lives until the full expression ends, so the pointer stays valid during
    // the lookup.
    return SystemLanguageFromLanguageCode(GetSystemLanguageCode().c_str());
}

SystemLanguage GetPlatformSystemLanguage()
{
    int32_t language = s_PlatformSystemLanguage.load(std::memory_order_relaxed);
    // Only the starting -1 counts as undetermined. Unknown is 42, so a locale without a match is
    // kept too and not looked up again.
    if (language < 0)
    {
        language = DetermineSystemLanguage();
        s_PlatformSystemLanguage.store(language, std::memory_order_relaxed);
    }
    return static_cast<SystemLanguage>(language);
}

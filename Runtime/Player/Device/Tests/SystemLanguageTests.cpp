/*
 * Checks the way from locale variables to a language value and its two-letter code, in both
 * directions between value and code. The tests that touch the process environment hold a
 * LocaleEnvironment, which restores the variables when the test ends. DetermineSystemLanguage is
 * expected to read the environment afresh on each call, while GetPlatformSystemLanguage keeps its
 * first answer.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Player/Device/SystemLanguage.h"

namespace
{
// Sets or unsets the three locale variables for one test and puts the old values back.
class LocaleEnvironment
{
public:
    LocaleEnvironment()
    {
        for (int i = 0; i < 3; ++i)
        {
            // The value is copied into a string because a later setenv may invalidate the pointer
            // getenv gave. An unset variable leaves its optional empty, which stays distinct from
            // one set to "".
            if (const char* value = getenv(kNames[i]))
                m_Saved[i] = value;
        }
    }
    ~LocaleEnvironment()
    {
        for (int i = 0; i < 3; ++i)
            Set(kNames[i], m_Saved[i] ? m_Saved[i]->c_str() : nullptr);
    }
    static void Set(const char* name, const char* value)
    {
        // Null means unset, while "" sets an empty value; the tests need both states. The final 1
        // makes setenv overwrite a value already there.
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    static constexpr const char* kNames[3] = {"LC_MESSAGES", "LC_ALL", "LANG"};

private:
    std::optional<std::string> m_Saved[3];
};
} // namespace

TEST(SystemLanguage, ValuesConvertToTheirTwoLetterCodes)
{
    struct Row
    {
        int32_t language;
        const char* code;
    };
    // The last five rows lie past the final language, 39, or below zero, and give an empty code
    // rather than a neighbour's.
    const Row rows[] = {
        {0, "af"}, {6, "zh"}, {10, "en"}, {17, "he"}, {20, "id"}, {26, "no"},
        {31, "hr"}, {39, "vi"}, {40, ""}, {41, ""}, {42, ""}, {-1, ""}, {1000, ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SystemLanguageToISOCode(row.language), row.code) << "language " << row.language;
}

TEST(SystemLanguage, EveryNamedValueReadsBackFromItsCode)
{
    // The round trip also shows that no two languages share a code: the reverse lookup could
    // return only one of them, and the other would fail here.
    for (int32_t language = 0; language <= kSystemLanguageVietnamese; ++language)
    {
        const core::string code = SystemLanguageToISOCode(language);
        EXPECT_EQ(SystemLanguageFromLanguageCode(code.c_str()), language) << "code " << code.c_str();
    }
}

TEST(SystemLanguage, LocalesGiveTheLanguageOfTheirFirstTwoCharacters)
{
    struct Row
    {
        const char* locale;
        SystemLanguage expected;
    };
    // Only the leading two characters count, so "de_DE.UTF-8" is read as "de". "iw" and "in" are
    // older codes for Hebrew and Indonesian, accepted beside "he" and "id". "POSIX" is looked up
    // as "PO", which matches nothing, whereas "C" is too short to look up.
    const Row rows[] = {
        {"de_DE.UTF-8", kSystemLanguageGerman},
        {"sr_RS", kSystemLanguageSerboCroatian},
        {"iw_IL", kSystemLanguageHebrew},
        {"in", kSystemLanguageIndonesian},
        {"C", kSystemLanguageEnglish},    // one character: English
        {"", kSystemLanguageEnglish},
        {nullptr, kSystemLanguageEnglish}, // no locale at all
        {"POSIX", kSystemLanguageUnknown},
        {"xx_YY", kSystemLanguageUnknown}, // a language outside the table
        {"DE_de", kSystemLanguageUnknown}, // codes compare exactly
    };
    for (const Row& row : rows)
        EXPECT_EQ(SystemLanguageFromLocale(row.locale), row.expected) << (row.locale ? row.locale : "(null)");
}

TEST(SystemLanguage, TheFirstSetLocaleVariableDecides)
{
    LocaleEnvironment environment;
    struct Row
    {
        const char* messages;
        const char* all;
        const char* lang;
        SystemLanguage expected;
        const char* code;
    };
    // LC_MESSAGES outranks LC_ALL, which outranks LANG. The "EN_US" row shows that the code is the
    // raw start of the locale, "EN", even when the language is unknown.
    const Row rows[] = {
        {"fr_FR", "de_DE", "it_IT", kSystemLanguageFrench, "fr"},
        {nullptr, "de_DE", "it_IT", kSystemLanguageGerman, "de"},
        {nullptr, nullptr, "it_IT", kSystemLanguageItalian, "it"},
        {"", "de_DE", "it_IT", kSystemLanguageEnglish, "en"}, // set but empty still decides
        {nullptr, "C", "de_DE", kSystemLanguageEnglish, "en"},
        {nullptr, nullptr, "EN_US", kSystemLanguageUnknown, "EN"},
        {nullptr, nullptr, nullptr, kSystemLanguageEnglish, "en"},
    };
    for (const Row& row : rows)
    {
        // All three are set for every row, so a null also clears what the previous row left
        // behind.
        LocaleEnvironment::Set("LC_MESSAGES", row.messages);
        LocaleEnvironment::Set("LC_ALL", row.all);
        LocaleEnvironment::Set("LANG", row.lang);
        EXPECT_EQ(DetermineSystemLanguage(), row.expected) << row.code;
        EXPECT_EQ(GetSystemLanguageCode(), row.code);
    }
}

TEST(SystemLanguage, ThePlatformLanguageIsDeterminedOnce)
{
    LocaleEnvironment environment;
    // An earlier call in the same process may already have fixed the answer, so the test takes
    // whatever comes first instead of expecting a given language.
    const SystemLanguage first = GetPlatformSystemLanguage();
    // The new locale always names a language other than the first answer, so determining it again
    // would show as a difference.
    LocaleEnvironment::Set("LC_MESSAGES", first == kSystemLanguageJapanese ? "ko_KR" : "ja_JP");
    EXPECT_EQ(GetPlatformSystemLanguage(), first);
}

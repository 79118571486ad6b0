#pragma once
// The user's interface language: a value scripts read as a number and the cloud services send as a
// two-letter ISO 639-1 code. The process locale decides it once: the first of LC_MESSAGES, LC_ALL
// and LANG that is set gives the language code (its first two characters). Any thread.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

/// Language values; 40 and 41 belong to the set without a name or code.
enum SystemLanguage : int32_t
{
    kSystemLanguageAfrikaans = 0,
    kSystemLanguageArabic = 1,
    kSystemLanguageBasque = 2,
    kSystemLanguageBelarusian = 3,
    kSystemLanguageBulgarian = 4,
    kSystemLanguageCatalan = 5,
    kSystemLanguageChinese = 6,
    kSystemLanguageCzech = 7,
    kSystemLanguageDanish = 8,
    kSystemLanguageDutch = 9,
    kSystemLanguageEnglish = 10,
    kSystemLanguageEstonian = 11,
    kSystemLanguageFaroese = 12,
    kSystemLanguageFinnish = 13,
    kSystemLanguageFrench = 14,
    kSystemLanguageGerman = 15,
    kSystemLanguageGreek = 16,
    kSystemLanguageHebrew = 17,
    kSystemLanguageHungarian = 18,
    kSystemLanguageIcelandic = 19,
    kSystemLanguageIndonesian = 20,
    kSystemLanguageItalian = 21,
    kSystemLanguageJapanese = 22,
    kSystemLanguageKorean = 23,
    kSystemLanguageLatvian = 24,
    kSystemLanguageLithuanian = 25,
    kSystemLanguageNorwegian = 26,
    kSystemLanguagePolish = 27,
    kSystemLanguagePortuguese = 28,
    kSystemLanguageRomanian = 29,
    kSystemLanguageRussian = 30,
    kSystemLanguageSerboCroatian = 31,
    kSystemLanguageSlovak = 32,
    kSystemLanguageSlovenian = 33,
    kSystemLanguageSpanish = 34,
    kSystemLanguageSwedish = 35,
    kSystemLanguageThai = 36,
    kSystemLanguageTurkish = 37,
    kSystemLanguageUkrainian = 38,
    kSystemLanguageVietnamese = 39,
    kSystemLanguageUnknown = 42,
};

/// The ISO 639-1 code of a value 0..39; the empty text for every other value.
core::string SystemLanguageToISOCode(int32_t language);
/// The value of a two-letter language code (exact comparison, with the old codes "iw" and "in");
/// Unknown when none matches or code is null.
SystemLanguage SystemLanguageFromLanguageCode(const char* code);
/// The value a locale text gives: its first two characters as the code, "en" for a text of at most
/// one character; null (no locale variable set) counts as the empty text.
SystemLanguage SystemLanguageFromLocale(const char* locale);
/// The language code of the current environment's locale, read afresh: the first two characters
/// of the first of LC_MESSAGES, LC_ALL and LANG that is set (empty counts as set), "en" when that
/// has fewer or none is set. Main thread (reads the environment).
core::string GetSystemLanguageCode();
/// The value of the current environment's locale, read afresh. Main thread (reads the environment).
SystemLanguage DetermineSystemLanguage();
/// The process's language, determined on the first call and kept. Main thread.
SystemLanguage GetPlatformSystemLanguage();

/*
 * Runs literal file names through the checking functions and through MakeValidFileName, comparing
 * verdicts, repaired texts and memory labels. Names such as "con.txt" or "name " occur in both the
 * checking and the repairing table, so a changed rule has to be carried through both. Inputs are
 * built under kMemDefault, which lets a label kept from the input be told from kMemString.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Memory/Paths/FileNames.h"

namespace
{
constexpr MemLabelIdentifier kFileNameInputLabel = kMemDefault;

core::string FileNameInput(const char* text)
{
    return core::string(text, std::strlen(text), kFileNameInputLabel);
}
}

TEST(FileNames, CheckAppliesTheRulesInOrder)
{
    struct Row
    {
        const char* name;
        FileNameCheckResult expected;
    };
    // A device name counts here only in lower case and with a '.' directly after it: "con.txt" is
    // refused, while "con" and "CON.txt" pass.
    const Row rows[] = {
        {"con.txt", kFileNameInvalidName},
        {"lpt1.log", kFileNameInvalidName},
        {"com9.x", kFileNameInvalidName},
        {"nul.", kFileNameInvalidName},
        {"prn.a.b", kFileNameInvalidName},
        {"name.", kFileNameInvalidName},
        {"name ", kFileNameInvalidName},
        {"a/b", kFileNameInvalidName},
        {"a\\b", kFileNameInvalidName},
        {" /x", kFileNameInvalidName},      // a separator wins over the leading space
        {" name", kFileNameInvalidCharacter},
        {"a?b", kFileNameInvalidCharacter},
        {"a:b", kFileNameInvalidCharacter},
        {"a\"b", kFileNameInvalidCharacter},
        {"a?.", kFileNameInvalidName},      // the trailing '.' is checked before the characters
        {"con", kFileNameValid},
        {"CON.txt", kFileNameValid},
        {"aux.txt", kFileNameValid},
        {"", kFileNameValid},
        {"lpt.log", kFileNameValid},        // no digit after "lpt"
        {"lptx1.log", kFileNameValid},
        {"comA.x", kFileNameValid},
        {"console.txt", kFileNameValid},    // the first '.' is not at index 3
        {"name.txt", kFileNameValid},
        {".hidden", kFileNameValid},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CheckFileName(FileNameInput(row.name)), row.expected);
        // The yes/no form has to agree with the detailed verdict: both kinds of invalid result
        // mean false.
        EXPECT_EQ(IsValidFileName(FileNameInput(row.name)), row.expected == kFileNameValid);
    }
}

TEST(FileNames, NineCharactersAreInvalid)
{
    EXPECT_STREQ(GetInvalidFileNameCharacters(), "/?<>\\:*|\"");
    // Starts at 1 because strchr also finds the terminating NUL, so c = 0 would count as one of
    // the invalid characters.
    for (int c = 1; c < 256; ++c)
    {
        SCOPED_TRACE(c);
        const bool invalid = std::strchr("/?<>\\:*|\"", c) != nullptr;
        EXPECT_EQ(IsValidFileNameCharacter(static_cast<char>(c)), !invalid);
    }
}

TEST(FileNames, MakeValidRepairsOrRefuses)
{
    struct Row
    {
        const char* name;
        const char* expected;
        MemLabelIdentifier label;
    };
    // In the first row the two leading spaces are dropped, '<' and '>' become '_', and so does the
    // final '.', which gives "a_b__".
    const Row rows[] = {
        {"  a<b>.", "a_b__", kFileNameInputLabel},
        {"con.txt", "", kMemString},          // a device name cannot be repaired
        {"lpt3.x", "", kMemString},
        {"   ", "", kFileNameInputLabel},            // nothing left after the spaces
        {"", "", kFileNameInputLabel},
        {"ok.txt", "ok.txt", kFileNameInputLabel},
        {"a/b\\c", "a_b_c", kFileNameInputLabel},
        {"name ", "name_", kFileNameInputLabel},
        {"a..", "a._", kFileNameInputLabel},          // only the last character is replaced
        {" con.txt", "", kMemString},
        {"x*y|z", "x_y_z", kFileNameInputLabel},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const core::string repaired = MakeValidFileName(FileNameInput(row.name));
        EXPECT_EQ(repaired, row.expected);
        // The label separates the two kinds of empty result: a refused device name comes back
        // under kMemString, a name that was only spaces under the input's label.
        EXPECT_EQ(repaired.GetMemoryLabel(), row.label);
    }
}

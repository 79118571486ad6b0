/*
 * Exercises the path name functions with tables of literal paths, from cutting off components and
 * extensions to joining, replacing prefixes and splitting. Inputs come from NamesInput under
 * kMemDefault, so the label of a result shows whether it was built anew under kMemString or kept
 * from the input. Functions that return a pointer into their argument are checked by offset, not
 * by text. A few tests outside the tables cover references, output that aliases an input, and text
 * without a terminating NUL.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Memory/Paths/PathNames.h"

namespace
{
// Inputs under a label of their own, so the tests see which results keep the input's label.
constexpr MemLabelIdentifier kNamesInputLabel = kMemDefault;

core::string NamesInput(const char* text)
{
    return core::string(text, std::strlen(text), kNamesInputLabel);
}
}

TEST(PathNames, DeleteLastComponentDropsTheNameAndTheSeparatorsBeforeIt)
{
    struct Row
    {
        const char* path;
        const char* expected;
    };
    // Trailing separators are passed over before the name is cut: "a/b//" loses "//", then "b",
    // then the '/' before it, leaving "a". When only separators precede the name the result is
    // "/", but "name/" has nothing before it and gives an empty string.
    const Row rows[] = {
        {"", ""}, {"/", ""}, {"//", ""}, {"name", ""}, {"name/", ""}, {"name//", ""},
        {"/name", "/"}, {"//name", "/"}, {"//name/", "/"},
        {"a/b//", "a"}, {"a///b", "a"}, {"a/b/c", "a/b"}, {"a/b/c/", "a/b"}, {"a//b", "a"},
        {"a\\b", ""},          // '\' is an ordinary character here
        {"a\\b/c", "a\\b"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(DeleteLastPathNameComponent(NamesInput(row.path)), row.expected);
        // kPlatformPathSeparators holds '/' twice, so the three calls search for the same
        // character and must agree on each row.
        EXPECT_EQ(DeleteLastPathNameComponentAnySeparator(NamesInput(row.path)), row.expected);
        EXPECT_EQ(TrimAfterLastSeparator(NamesInput(row.path), kPlatformPathSeparators), row.expected);
    }
}

TEST(PathNames, TrimAfterLastSeparatorLabelsAPrefixLikeItsInputAndTheRootAsString)
{
    // A prefix cut from the input keeps the input's label; the "/" and the empty result below are
    // not such prefixes and come under kMemString.
    EXPECT_EQ(TrimAfterLastSeparator(NamesInput("a/b"), "/").GetMemoryLabel(), kNamesInputLabel);
    const core::string root = TrimAfterLastSeparator(NamesInput("/a"), "/");
    EXPECT_EQ(root, "/");
    EXPECT_EQ(root.GetMemoryLabel(), kMemString);
    EXPECT_EQ(TrimAfterLastSeparator(NamesInput("a"), "/").GetMemoryLabel(), kMemString);
}

TEST(PathNames, TrimAfterLastSeparatorUsesTheGivenSet)
{
    struct Row
    {
        const char* path;
        const char* set;
        const char* expected;
    };
    // The set is read as single characters, not as one sequence: with "\\/" either character
    // separates, and the run of two backslashes in the last row is removed as a whole.
    const Row rows[] = {
        {"a/b/c", "", ""},          // an empty set finds no separator at all
        {"a:b:c", ":", "a:b"},
        {":a", ":", "/"},           // the root is "/" whatever the set
        {"a\\b/c", "\\/", "a\\b"},
        {"a\\\\b", "\\/", "a"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << '"' << row.path << "\" set \"" << row.set << '"');
        EXPECT_EQ(TrimAfterLastSeparator(NamesInput(row.path), row.set), row.expected);
    }
}

TEST(PathNames, LastAndFirstComponents)
{
    struct Row
    {
        const char* path;
        const char* last;
        const char* afterFirst;
    };
    // Without a '/' the two directions fall back differently: "abc" is its own last component, but
    // nothing follows a first '/', so that result is empty. A path ending in '/' has an empty last
    // component.
    const Row rows[] = {
        {"a/b/", "", "b/"},
        {"abc", "abc", ""},
        {"/abc", "abc", "abc"},
        {"a/b/c", "c", "b/c"},
        {"", "", ""},
        {"/", "", ""},
        {"a\\b", "a\\b", ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        const core::string last = GetLastPathNameComponent(NamesInput(row.path));
        EXPECT_EQ(last, row.last);
        EXPECT_EQ(last.GetMemoryLabel(), kMemString);
        // No label is checked for this variant because it depends on the row: a path without '/'
        // comes back under the input's label, as the next test shows.
        EXPECT_EQ(GetLastPathNameComponentOrPath(NamesInput(row.path)), row.last);
        const core::string afterFirst = DeleteFirstPathNameComponent(NamesInput(row.path));
        EXPECT_EQ(afterFirst, row.afterFirst);
        EXPECT_EQ(afterFirst.GetMemoryLabel(), kMemString);
    }
}

TEST(PathNames, LastComponentOfAPathWithoutSeparatorCanShareTheInput)
{
    static const char kText[] = "a-name-longer-than-fifteen";
    const core::string reference = core::string::CreateReference(kText, sizeof(kText) - 1, kNamesInputLabel);
    const core::string shared = GetLastPathNameComponentOrPath(reference);
    // EXPECT_EQ on character pointers compares addresses, so this proves that the result still
    // refers to kText and no characters were copied. The static array outlives the strings that
    // refer to it.
    EXPECT_EQ(shared.c_str(), kText);
    EXPECT_EQ(shared.GetMemoryLabel(), kNamesInputLabel);
    // The plain variant builds new text even when the whole path is the result, so here the
    // address must differ while the characters match.
    const core::string copied = GetLastPathNameComponent(reference);
    EXPECT_NE(copied.c_str(), kText);
    EXPECT_EQ(copied, kText);
}

TEST(PathNames, FindLastComponentPointsJustPastTheLastSlashWithinTheLength)
{
    struct Row
    {
        const char* text;
        size_t length;
        size_t offset;
    };
    const Row rows[] = {
        {"abc", 3, 0},     // no '/': the text itself
        {"a/bc", 4, 2},
        {"a/b/", 4, 4},
        {"ab/c", 2, 0},    // the '/' beyond the length is not seen
        {"", 0, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        // Compares addresses: the result has to point into the text passed in, since callers may
        // work out offsets from it.
        EXPECT_EQ(FindLastPathNameComponent(row.text, row.length), row.text + row.offset);
    }
}

TEST(PathNames, ExtensionsBelongToTheLastComponent)
{
    struct Row
    {
        const char* path;
        const char* extension;
        const char* withoutExtension;
    };
    // The '.' goes along with the extension, even an empty one: "a/b." becomes "a/b". A '.' at the
    // start of a component counts as well, so "a/.name" becomes "a/", whereas the '.' in "a.b/c"
    // lies in an earlier component and is ignored.
    const Row rows[] = {
        {"archive.tar.gz", "gz", "archive.tar"},
        {"a/b.c.d", "d", "a/b.c"},
        {"a.b/c", "", "a.b/c"},
        {"a/b.", "", "a/b"},
        {"a/.name", "name", "a/"},
        {".name", "name", ""},
        {"noext", "", "noext"},
        {"", "", ""},
        {"a\\b.c", "c", "a\\b"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(GetPathNameExtension(NamesInput(row.path)), row.extension);
        EXPECT_EQ(DeletePathNameExtension(NamesInput(row.path)), row.withoutExtension);
        const size_t length = std::strlen(row.path);
        const char* found = FindPathNameExtension(row.path, length);
        // The extension is the range from found to the end of the path. Without one, found is the
        // end itself and the range is empty.
        EXPECT_EQ(std::string(found, row.path + length - found), row.extension);
    }
}

TEST(PathNames, DeletedExtensionIsLabelledStringAndAnUnchangedPathKeepsItsLabel)
{
    // Unlike the prefix cut by TrimAfterLastSeparator, a path shortened here gets the label
    // String; only an unchanged path keeps its own.
    EXPECT_EQ(DeletePathNameExtension(NamesInput("a/b.c")).GetMemoryLabel(), kMemString);
    EXPECT_EQ(DeletePathNameExtension(NamesInput("a.b/c")).GetMemoryLabel(), kNamesInputLabel);
}

TEST(PathNames, FindExtensionReadsOnlyTheGivenLength)
{
    // The array has no terminating NUL, so a search that relied on one would read past its end.
    const char text[] = {'a', '.', 'b', 'c', '/', 'd'};
    // Four characters cover "a.bc", whose extension starts at index 2. All six take in the '/', so
    // the last component is "d", without a '.', and the result is the end of the range.
    const char* found = FindPathNameExtension(text, 4);
    EXPECT_EQ(found, text + 2);
    EXPECT_EQ(FindPathNameExtension(text, 6), text + 6);
}

TEST(PathNames, HiddenComponentsStartWithADot)
{
    struct Row
    {
        const char* path;
        bool noHidden;
    };
    // An empty path gives false although it has no component that could be hidden. The empty piece
    // after a trailing '/' does not count as hidden, so "a/b/" gives true.
    const Row rows[] = {
        {"a/.git/b", false}, {"a/b.c", true}, {"", false}, {".git", false}, {"a/./b", false},
        {"a/../b", false}, {"a/b/", true}, {"/a", true}, {"a//.b", false}, {"a/b/.", false},
        {"a\\.b", true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(HasNoHiddenPathComponent(NamesInput(row.path)), row.noHidden);
    }
}

TEST(PathNames, ContainsComponentComparesWholeComponentsIgnoringAsciiCase)
{
    struct Row
    {
        const char* path;
        const char* name;
        bool contains;
    };
    // An empty name matches nothing, not even in an empty path, because components are never
    // empty. In the last row the second bytes differ by 0x20, the same distance as 'A' and 'a', so
    // folding without checking for the ASCII letter range would report a match.
    const Row rows[] = {
        {"Assets/Plugins/x.dll", "plugins", true},
        {"Assets/Plugins/x.dll", "PLUGINS", true},
        {"Assets/Plugins/x.dll", "Plug", false},
        {"Assets/Plugins/x.dll", "x.dll", true},
        {"//a//b//", "b", true},
        {"a/b", "", false},
        {"", "", false},
        {"\xC3\x84/b", "\xC3\xA4", false},  // 'Ä' is not folded to 'ä'
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << '"' << row.path << "\" name \"" << row.name << '"');
        EXPECT_EQ(PathContainsComponent(NamesInput(row.path), NamesInput(row.name)), row.contains);
    }
}

TEST(PathNames, AppendPathNameUsesExactlyOneSeparatorAtTheJoin)
{
    struct Row
    {
        const char* base;
        const char* name;
        const char* expected;
    };
    // An empty side adds no separator, so "a" and "" give "a". Otherwise at most one '/' is
    // dropped: "a/" and "/b" would have two at the join and lose one, while the doubled '/' in
    // "a//" stays.
    const Row rows[] = {
        {"a/", "/b", "a/b"},
        {"a//", "b", "a//b"},
        {"", "/b", "/b"},
        {"a", "", "a"},
        {"", "", ""},
        {"a", "b", "a/b"},
        {"a", "/b", "a/b"},
        {"a/", "b", "a/b"},
        {"a/", "//b", "a//b"},   // only one separator is removed
        {"/", "/", "/"},
        {"a\\", "b", "a\\/b"},   // '\' is not a separator here
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << '"' << row.base << "\" + \"" << row.name << '"');
        EXPECT_EQ(AppendPathName(NamesInput(row.base), NamesInput(row.name)), row.expected);
        // kMemTempAlloc is neither the input's label nor kMemString, so finding it afterwards
        // shows that the output string kept its own.
        core::string output(kMemTempAlloc);
        AppendPathName(NamesInput(row.base), NamesInput(row.name), output);
        EXPECT_EQ(output, row.expected);
        EXPECT_EQ(output.GetMemoryLabel(), kMemTempAlloc);
    }
}

TEST(PathNames, AppendPathNameMayWriteIntoOneOfItsInputs)
{
    core::string path = NamesInput("folder/with/a/long/name");
    // Here the output is also the base, and below it is also the name. Clearing or overwriting the
    // output before both inputs are read would lose part of the result.
    AppendPathName(path, NamesInput("file.txt"), path);
    EXPECT_EQ(path, "folder/with/a/long/name/file.txt");
    core::string name = NamesInput("/file.txt");
    AppendPathName(NamesInput("base/"), name, name);
    EXPECT_EQ(name, "base/file.txt");
}

TEST(PathNames, ExtensionsAreAppendedUnlessAlreadyPresent)
{
    struct Row
    {
        const char* path;
        const char* extension;
        const char* appended;
        const char* ifMissing;
    };
    // The two functions part on an empty path: plain appending gives ".png", the other leaves it
    // empty. A match that ignores case keeps the path as written, so "a.PNG" is not rewritten to
    // lower case.
    const Row rows[] = {
        {"a.txt", "png", "a.txt.png", "a.txt.png"},
        {"a.PNG", "png", "a.PNG.png", "a.PNG"},
        {"", "png", ".png", ""},
        {"a", "", "a", "a"},
        {"dir.png/a", "png", "dir.png/a.png", "dir.png/a.png"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << '"' << row.path << "\" ext \"" << row.extension << '"');
        EXPECT_EQ(AppendPathNameExtension(NamesInput(row.path), NamesInput(row.extension)), row.appended);
        EXPECT_EQ(AppendPathNameExtensionIfMissing(NamesInput(row.path), NamesInput(row.extension)), row.ifMissing);
    }
}

TEST(PathNames, ReplacePrefixCutsTheOldPrefixLengthWithoutComparing)
{
    struct Row
    {
        const char* path;
        const char* oldPrefix;
        const char* newPrefix;
        const char* expected;
    };
    // "Assets" has 6 characters, so "Assets/x.png" leaves "/x.png", which joins "Data" with a
    // single '/'. The 13 characters of "longer prefix" exceed the 3 of "abc", so nothing is left
    // and the new prefix stands alone. An empty old prefix cuts nothing.
    const Row rows[] = {
        {"Assets/x.png", "Assets", "Data", "Data/x.png"},
        {"Assets\\x.png", "Assets", "C:\\Data", "C:/Data/x.png"},
        {"xxxxxx/y", "Assets", "Data", "Data/y"},  // not compared
        {"abc", "longer prefix", "new", "new"},    // at most the whole path is cut
        {"Assets/x", "", "Data", "Data/Assets/x"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(ReplacePathNamePrefix(NamesInput(row.path), NamesInput(row.oldPrefix), NamesInput(row.newPrefix)), row.expected);
    }
}

TEST(PathNames, SeparatorConversionTurnsEveryBackslashIntoASlash)
{
    // An array, not a pointer to a literal, because the conversion writes into the text and
    // literals must not be modified.
    char text[] = "a\\b\\\\c/d";
    ConvertSeparatorsToForwardSlashes(text);
    EXPECT_STREQ(text, "a/b//c/d");

    static const char kReferenced[] = "ref\\erenced\\text\\of\\some\\length";
    core::string path = core::string::CreateReference(kReferenced, sizeof(kReferenced) - 1, kNamesInputLabel);
    // The string refers to a const array at this point, so it must take its own copy before the
    // first character is replaced.
    ConvertSeparatorsToForwardSlashes(path);
    EXPECT_EQ(path, "ref/erenced/text/of/some/length");
    EXPECT_STREQ(kReferenced, "ref\\erenced\\text\\of\\some\\length");  // referenced text untouched

    // Covers all 256 byte values; those from 128 up turn negative where char is signed and still
    // must not be taken for a separator.
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(IsPathSeparator(static_cast<char>(c)), c == '/') << c;
}

TEST(PathNames, StripLeadingSlashRemovesOnlyASingleLeadingSlash)
{
    struct Row
    {
        const char* path;
        const char* expected;
    };
    // A lone "/" stays instead of becoming empty, and "//host" keeps both slashes, so neither a
    // root nor a network name loses its marker.
    const Row rows[] = {
        {"/", "/"}, {"//host", "//host"}, {"/a", "a"}, {"a/", "a/"}, {"", ""}, {"/a/b", "a/b"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(StripLeadingSlash(NamesInput(row.path)), row.expected);
    }
}

TEST(PathNames, SkipPathPrefixSkipsThePrefixAndTheSlashesAfterIt)
{
    struct Row
    {
        const char* path;
        const char* prefix;
        bool mustBeginWith;
        size_t offset;  // where the result points, relative to the path
    };
    // In "root/data//x" the prefix is found at 5 and ends at 9, and two slashes bring the offset
    // to 11. No component boundary is required: "database/x" is skipped by 4. With mustBeginWith a
    // mismatch leaves the path alone, so "/data/x" keeps its leading '/' and stays at 0.
    const Row rows[] = {
        {"data//x", "data", true, 6},
        {"database/x", "data", true, 4},
        {"other/x", "data", true, 0},
        {"/data/x", "data", true, 0},
        {"data", "data", true, 4},
        {"root/data//x", "data", false, 11},
        {"//x", "data", false, 2},       // no match still loses the leading slashes
        {"x", "data", false, 0},
        {"dat", "data", true, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << '"' << row.path << "\" prefix \"" << row.prefix << '"');
        EXPECT_EQ(SkipPathPrefix(row.path, row.prefix, std::strlen(row.prefix), row.mustBeginWith), row.path + row.offset);
    }
}

TEST(PathNames, SkipPathPrefixCaseInsensitiveFoldsAsciiCase)
{
    struct Row
    {
        const char* path;
        const char* prefix;
        bool mustBeginWith;
        size_t offset;
        size_t exactOffset;  // SkipPathPrefix does not fold and finds nothing
    };
    // In the last row the folded search finds "DATA" at 6, ends at 10 and passes one '/', giving
    // 11. The exact search finds nothing, stays at the start and passes only the leading '/',
    // giving 1.
    const Row rows[] = {
        {"DATA//x", "data", true, 6, 0},
        {"DataBase/x", "data", true, 4, 0},
        {"root/DATA/x", "data", false, 10, 0},
        {"DATA//x", "data", false, 6, 0},
        {"/root/DATA/x", "data", false, 11, 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(SkipPathPrefixCaseInsensitive(row.path, row.prefix, std::strlen(row.prefix), row.mustBeginWith),
            row.path + row.offset);
        EXPECT_EQ(SkipPathPrefix(row.path, row.prefix, std::strlen(row.prefix), row.mustBeginWith),
            row.path + row.exactOffset);
    }
}

TEST(PathNames, SkipPathPrefixNeverStepsPastTheEndOfAShortPath)
{
    // A length larger than both texts: they compare equal up to their NUL.
    const char* path = "da";
    // Advancing by the given length would point 10 characters on, beyond the 3 bytes of the
    // literal. The result must stop at the NUL, at offset 2.
    EXPECT_EQ(SkipPathPrefix(path, "da", 10, true), path + 2);
}

TEST(PathNames, SplittingYieldsTheNonEmptyRunsInOrder)
{
    struct Row
    {
        const char* text;
        char separator;
        std::vector<const char*> parts;
    };
    // The leading, doubled and trailing '/' of "/a//b/" enclose empty runs, which are dropped.
    // Text made of separators alone therefore gives an empty list, just as empty text does.
    const Row rows[] = {
        {"/a//b/", '/', {"a", "b"}},
        {"", '/', {}},
        {"///", '/', {}},
        {"abc", '/', {"abc"}},
        {"a,b,,c", ',', {"a", "b", "c"}},
        {"a\\b/c", '/', {"a\\b", "c"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        const PathNameComponentList parts = SplitTextAtCharacter(row.text, std::strlen(row.text), row.separator);
        // ASSERT instead of EXPECT: the loop below indexes row.parts by the size of parts, so
        // going on after a mismatch could read past its end.
        ASSERT_EQ(parts.size(), row.parts.size());
        for (size_t i = 0; i < parts.size(); ++i)
        {
            EXPECT_EQ(parts[i], row.parts[i]);
            EXPECT_EQ(parts[i].GetMemoryLabel(), kMemString);
        }
        // SplitPathNameComponents always uses '/', so the row split at ',' has no counterpart to
        // compare.
        if (row.separator == '/')
        {
            EXPECT_EQ(SplitPathNameComponents(row.text, std::strlen(row.text)).size(), row.parts.size());
        }
    }
}

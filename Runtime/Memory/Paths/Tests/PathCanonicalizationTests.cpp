/*
 * Compares CanonicalizePath, StripPathRoot and their combination CanonicalizePathWithoutRoot with
 * tables of expected texts. The first table covers '.' and '..' resolution in absolute and
 * relative form, a later one the root notations, and the last one the two steps in sequence.
 * Between them, separate tests check that results keep the input's label and that text held by
 * reference is not written to.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Memory/Paths/PathCanonicalization.h"

namespace
{
constexpr MemLabelIdentifier kCanonicalInputLabel = kMemDefault;

core::string CanonicalInput(const char* text)
{
    return core::string(text, std::strlen(text), kCanonicalInputLabel);
}
}

TEST(PathCanonicalization, DotsAreResolvedAndSeparatorsCollapsed)
{
    struct Row
    {
        const char* path;
        const char* absoluteForm;  // relative = false
        const char* relativeForm;  // relative = true
    };
    // A '..' with nothing before it is kept, and a following '..' removes it again: "../../.."
    // keeps the first, cancels it with the second and keeps the third, giving "..".
    const Row rows[] = {
        {"a/./b/../c", "a/c", "a/c"},
        {"//a//b/", "/a/b/", "a/b/"},
        {"a\\b", "a/b", "a/b"},
        {"../a", "../a", "a"},
        {"../../a", "a", "a"},          // the second '..' removes the kept one
        {"/x/../../a", "/../a", "a"},
        {"/", "", ""},
        {".", "", ""},
        {"a/..", "", ""},
        {"/a/..", "", ""},
        {"", "", ""},
        {"./a/./", "a/", "a/"},
        {"a/b/../../c", "c", "c"},
        {"a/b/c/../../..", "", ""},
        {"a/../../b", "../b", "b"},
        {"..", "..", ""},
        {"../..", "", ""},
        {"../../..", "..", ""},
        {"a/.../b", "a/.../b", "a/.../b"},  // only '.' and '..' are special
        {"\\\\server\\x\\..\\y", "/server/y", "server/y"},
        {"/a/b/", "/a/b/", "a/b/"},
        {"a/b/..//", "a/", "a/"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(CanonicalizePath(CanonicalInput(row.path), false), row.absoluteForm);
        // The relative form also loses a leading '/' and a leading '..': "/x/../../a" gives
        // "/../a" in absolute form but "a" here.
        EXPECT_EQ(CanonicalizePath(CanonicalInput(row.path), true), row.relativeForm);
    }
}

TEST(PathCanonicalization, ResultsKeepTheInputLabel)
{
    EXPECT_EQ(CanonicalizePath(CanonicalInput("a/./b"), false).GetMemoryLabel(), kCanonicalInputLabel);
    // An empty result is covered on its own, since it too has to carry the input's label and not a
    // default one.
    EXPECT_EQ(CanonicalizePath(CanonicalInput("a/.."), false).GetMemoryLabel(), kCanonicalInputLabel);
    EXPECT_EQ(StripPathRoot(CanonicalInput("C:/dir")).GetMemoryLabel(), kCanonicalInputLabel);
}

TEST(PathCanonicalization, CanonicalizingLeavesAReferencedInputUntouched)
{
    static const char kText[] = "some\\long\\path\\..\\name";
    // The size leaves out the terminating NUL. The characters are a const array, so converting
    // separators in place would be undefined behaviour; the functions need storage of their own.
    const core::string reference = core::string::CreateReference(kText, sizeof(kText) - 1, kCanonicalInputLabel);
    EXPECT_EQ(CanonicalizePath(reference, false), "some/long/name");
    // Stripping converts the separators even though there is no root to remove, but it leaves ".."
    // unresolved.
    EXPECT_EQ(StripPathRoot(reference), "some/long/path/../name");
    EXPECT_STREQ(kText, "some\\long\\path\\..\\name");
}

TEST(PathCanonicalization, RootsAreStrippedInNotationOrder)
{
    struct Row
    {
        const char* path;
        const char* expected;
    };
    // For a share the root ends at the second '/' after the prefix: "//server/share/dir" leaves
    // "/dir". With only one '/' there, the cut falls before that one, so "//server/share" leaves
    // "/share". The ':' rule does not ask for a single letter in front: "a/b:c" leaves "c".
    const Row rows[] = {
        // long-path prefix
        {"//?/C:/dir", "/dir"},
        {"\\\\?\\C:\\dir", "/dir"},
        {"//?/UNC/server/share/dir", "/dir"},
        {"//?/UNC/server/share", "/share"},      // no second '/': cut before the first
        {"//?/UNC/server", "server"},            // no '/' after the prefix: the prefix goes
        {"//?/C:", ""},                          // prefix removed, then the drive letter
        {"//?/abc/def/ghi", "/ghi"},             // neither form: the second component ends the root
        // device prefix
        {"//./dev0/x", "/x"},
        {"//./dev0", "dev0"},
        // network share
        {"//server/share/dir", "/dir"},
        {"//server/share", "/share"},
        {"//server", "server"},
        {"//server/", "/"},
        {"//", ""},
        // drive letter
        {"C:/dir", "/dir"},
        {"C:dir", "dir"},
        {"a/b:c", "c"},
        {"C:\\dir\\file", "/dir/file"},
        // nothing to strip
        {"/usr/lib", "/usr/lib"},
        {"relative/path", "relative/path"},
        {"", ""},
        {"/", "/"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(StripPathRoot(CanonicalInput(row.path)), row.expected);
    }
}

TEST(PathCanonicalization, WithoutRootStripsBeforeCanonicalizing)
{
    struct Row
    {
        const char* path;
        bool relative;
        const char* expected;
    };
    // The order matters because canonicalizing collapses the leading "//". "//server/share/a/../b"
    // would become "/server/share/b", which no longer reads as a share, instead of "/b".
    const Row rows[] = {
        {"C:\\dir\\.\\file", true, "dir/file"},
        {"C:\\dir\\.\\file", false, "/dir/file"},
        {"//server/share/a/../b", false, "/b"},
        {"//?/C:/x/../../y", false, "/../y"},
        {"//?/C:/x/../../y", true, "y"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.path << (row.relative ? " relative" : " absolute"));
        EXPECT_EQ(CanonicalizePathWithoutRoot(CanonicalInput(row.path), row.relative), row.expected);
    }
}

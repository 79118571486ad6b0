/*
 * Pins the exact text made from a tree: the dump, its console print, the path of a node and the
 * class names taken out of reference types. The first three share one small tree, so a change to
 * its rows alters several expected strings. The strings are compared literally, including tabs,
 * trailing spaces and line ends.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Serialization/TypeTrees/Tests/TypeTreeTestBuilder.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"

namespace
{
// The rows spell out a string as an array of char, which gives four levels of indentation. The
// Array row's flags have bit 31 set to exercise the sign in the dump.
void BuildDumpedTree(TypeTree& tree)
{
    BuildTypeTree(tree, {{0, "MyClass", "Base", -1, 0x8000},
                            {1, "string", "m_Name", -1, 0x8000},
                            {2, "Array", "Array", -1, 0x80004001u, 1},
                            {3, "int", "size", 4},
                            {3, "char", "data", 1}});
}
} // namespace

TEST(TypeTreeText, DumpWritesOneTabIndentedLinePerNodeWithItsListPosition)
{
    TypeTree tree;
    BuildDumpedTree(tree);
    core::string text;
    TypeTreeIterator::DumpText(tree.Root(), text, 0);
    // Flags are printed as signed numbers, so 0x80004001 appears as -2147467263.
    EXPECT_STREQ(text.c_str(),
        "Base Type:MyClass ByteSize:-1 MetaFlag:32768 (node index: 0)\n"
        "\tm_Name Type:string ByteSize:-1 MetaFlag:32768 (node index: 1)\n"
        "\t\tArray Type:Array ByteSize:-1 MetaFlag:-2147467263 IsArray (node index: 2)\n"
        "\t\t\tsize Type:int ByteSize:4 MetaFlag:0 (node index: 3)\n"
        "\t\t\tdata Type:char ByteSize:1 MetaFlag:0 (node index: 4)\n");
}

TEST(TypeTreeText, DebugPrintPrintsTheWholeDumpToTheConsole)
{
    TypeTree tree;
    BuildDumpedTree(tree);
    ConsoleCapture console;
    tree.DebugPrint();
    // The dump already ends its last line with a newline and DebugPrint adds one more, hence the
    // two at the end.
    EXPECT_NE(console.Text().find("\t\t\tdata Type:char ByteSize:1 MetaFlag:0 (node index: 4)\n\n"), std::string::npos);
}

TEST(TypeTreeText, PathTextNamesEveryAncestorAfterAnArrow)
{
    TypeTree tree;
    BuildDumpedTree(tree);
    core::string text;
    TypeTreeIterator::PathText(TypeTreeIterator(&tree, 2), text);
    // Position 2 has two ancestors, so two arrows come first, followed by the names from the root
    // down to the node.
    EXPECT_STREQ(text.c_str(), " ->  -> Base(MyClass) m_Name(string) Array(Array) ");
    core::string none;
    TypeTreeIterator::PathText(TypeTreeIterator(), none);
    EXPECT_TRUE(none.empty());
}

TEST(TypeTreeText, ReferenceClassNamesComeOnlyFromTheirOwnPrefix)
{
    struct Row
    {
        const char* type;
        const char* engineClass;
        const char* scriptClass;
    };
    // The "$" decides which extractor answers, and the other gives empty text. A type cut off
    // after the prefix gives empty text from both.
    const Row rows[] = {
        {"PPtr<Texture2D>", "Texture2D", ""},
        {"PPtr<$MyScript>", "", "MyScript"},
        {"PPtr<", "", ""},
        {"PPtr<$", "", ""},
        {"Texture2D", "", ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.type);
        TypeTree tree;
        tree.SetTypeName(tree.Root(), row.type);
        EXPECT_STREQ(ExtractPPtrClassName(tree.Root()).c_str(), row.engineClass);
        EXPECT_STREQ(ExtractScriptPPtrClassName(tree.Root()).c_str(), row.scriptClass);
    }
}

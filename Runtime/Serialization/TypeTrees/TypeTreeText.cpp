// Readable forms of type trees for diagnostics, and the class names inside reference types.
#include <cstring>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/NumberText.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"

namespace
{
// Name() and Type() answer null for an offset that names no text; such a part is left out and the
// rest of the line is still written.
void AppendTypeTreeText(core::string& text, const char* part)
{
    if (part != nullptr)
        text.append(part, std::strlen(part));
}

void AppendTypeTreeNumber(core::string& text, int32_t value)
{
    const core::string number = IntToString(value);
    text.append(number.c_str(), number.size());
}

// The characters after `prefix` up to the type name's last one (the closing ">"), when something
// follows the prefix; an engine-class reference ("PPtr<") never names a script class ("PPtr<$").
core::string ExtractTypeTreeClassName(TypeTreeIterator node, const char* prefix, bool script)
{
    // A null node and a node without a type text both end in the empty result below.
    const char* type = node.IsNull() ? nullptr : node.Type();
    const size_t prefixLength = std::strlen(prefix);
    if (type == nullptr || std::strncmp(type, prefix, prefixLength) != 0)
        return core::string(kMemString);
    const char* rest = type + prefixLength;
    const size_t restLength = std::strlen(rest);
    // The length test also keeps restLength - 1 from wrapping round. For "PPtr<$Name>" with the
    // prefix "PPtr<", the rest is "$Name>" and the engine-class lookup gives an empty string.
    if (restLength == 0 || (!script && rest[0] == '$'))
        return core::string(kMemString);
    // The last character is the closing ">".
    return core::string(rest, restLength - 1, kMemString);
}
} // namespace

// Writes the node's line, then its children one tab deeper, so the text follows the list's
// pre-order. A 4-byte field at position 3 gives "m_X Type:int ByteSize:4 MetaFlag:0 (node index:
// 3)".
void TypeTreeIterator::DumpText(TypeTreeIterator node, core::string& text, int indent)
{
    if (node.IsNull())
        return;
    const TypeTreeNode& data = node.GetNode();
    for (int i = 0; i < indent; ++i)
        text.append("\t", 1);
    AppendTypeTreeText(text, node.Name());
    AppendTypeTreeText(text, " Type:");
    AppendTypeTreeText(text, node.Type());
    AppendTypeTreeText(text, " ByteSize:");
    AppendTypeTreeNumber(text, data.m_ByteSize);
    AppendTypeTreeText(text, " MetaFlag:");
    // The flags are printed as a signed number, so a value with bit 31 set appears negative.
    AppendTypeTreeNumber(text, static_cast<int32_t>(data.m_MetaFlag));
    if (data.m_IsArray != 0)
        AppendTypeTreeText(text, " IsArray");
    AppendTypeTreeText(text, " (node index: ");
    // This is the place in the node list, not the stored m_Index, and the two can differ.
    AppendTypeTreeNumber(text, static_cast<int32_t>(node.GetPosition()));
    AppendTypeTreeText(text, ")\n");
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
        DumpText(child, text, indent + 1);
}

// The arrow is written before the recursion into the parent, so all arrows gather at the front and
// the names follow from the root down. A field m_X of type int below the root gives " ->
// Base(MyClass) m_X(int) "; one level deeper, the text starts with two arrows.
void TypeTreeIterator::PathText(TypeTreeIterator node, core::string& text)
{
    if (node.IsNull())
        return;
    const TypeTreeIterator parent = node.Parent();
    if (!parent.IsNull())
    {
        AppendTypeTreeText(text, " -> ");
        PathText(parent, text);
    }
    AppendTypeTreeText(text, node.Name());
    AppendTypeTreeText(text, "(");
    AppendTypeTreeText(text, node.Type());
    AppendTypeTreeText(text, ") ");
}

core::string ExtractPPtrClassName(TypeTreeIterator node)
{
    return ExtractTypeTreeClassName(node, "PPtr<", false);
}

// The longer prefix takes the "$" as well, so the result starts at the class name: "PPtr<$Name>"
// leaves "Name>", whose first 4 of 5 characters are returned.
core::string ExtractScriptPPtrClassName(TypeTreeIterator node)
{
    return ExtractTypeTreeClassName(node, "PPtr<$", true);
}

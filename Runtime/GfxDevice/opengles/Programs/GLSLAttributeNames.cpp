/*
 * Holds the table of vertex input names and the whole-word search that finds such a name in GLSL
 * text.
 */
#include "Runtime/GfxDevice/opengles/Programs/GLSLAttributeNames.h"

// The size is fixed in the header: with fewer rows the rest would have null names.
const GLSLAttributeName kGLSLAttributeNames[kGLSLAttributeNameCount] = {
    {"_glesVertex", 0},
    {"in_POSITION0", 0},
    {"_glesInternalTessPos", 0},
    {"in_INTERNALTESSPOS0", 0},
    {"_glesNormal", 1},
    {"in_NORMAL0", 1},
    {"_glesColor", 2},
    {"in_COLOR0", 2},
    {"_glesMultiTexCoord0", 3},
    {"in_TEXCOORD0", 3},
    {"_glesMultiTexCoord1", 4},
    {"in_TEXCOORD1", 4},
    {"_glesMultiTexCoord2", 5},
    {"in_TEXCOORD2", 5},
    {"_glesMultiTexCoord3", 6},
    {"in_TEXCOORD3", 6},
    {"_glesTANGENT", 7},
    {"in_TANGENT0", 7},
};

namespace
{
bool IsGLSLIdentifierCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
} // namespace

size_t FindGLSLIdentifier(std::string_view text, std::string_view name)
{
    if (name.empty())
        return std::string_view::npos;
    // A rejected hit moves the search on by one character. Looking for "in_TEXCOORD1" in
    // "in_TEXCOORD10 in_TEXCOORD1", the hit at 0 is followed by '0' and rejected; the one at 14
    // ends the text and is returned.
    for (size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1))
    {
        const size_t end = at + name.size();
        // The bounds are tested first, so no character outside the text is read.
        if ((at == 0 || !IsGLSLIdentifierCharacter(text[at - 1])) && (end == text.size() || !IsGLSLIdentifierCharacter(text[end])))
            return at;
    }
    return std::string_view::npos;
}

// Cutting a variant's text into stage texts: the common text goes in front of the vertex and
// fragment texts always and of the other stages only when their section is longer than 2
// characters, every text is trimmed, and the clip-distance scan ORs the numbers it finds.
#include "Runtime/GfxDevice/opengles/Programs/GLSLProgramStages.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string StageStr(const core::string& text)
{
    return std::string(text.c_str(), text.size());
}

struct SplitCase
{
    const char* name;
    const char* source;
    const char* vertex;
    const char* fragment;
    const char* geometry;
    const char* hull;
    const char* domain;
};
} // namespace

TEST(GLSLProgramStages, EachStageGetsItsSectionsWithTheCommonTextInFrontTrimmed)
{
    const SplitCase cases[] = {
        {"vertex and fragment with common text",
            "  common;\n#ifdef VERTEX\n vert;\n#endif\n#ifdef FRAGMENT\nfrag;\t\n#endif\n",
            "common;\n\n\n\n vert;", "common;\n\n\n\nfrag;", "", "", ""},
        {"no vertex section: the vertex text is the trimmed common text",
            "\tshared;\n#ifdef FRAGMENT\nfrag;\n#endif\n", "shared;", "shared;\n\n\nfrag;", "", "", ""},
        {"no common text and no vertex section: the vertex stage is absent",
            "#ifdef FRAGMENT\nfrag;\n#endif", "", "frag;", "", "", ""},
        {"a geometry section of 2 blank characters gets no common text and trims to nothing",
            "c;\n#ifdef GEOMETRY\n\n#endif\n#ifdef VERTEX\nv;\n#endif", "c;\n\n\nv;", "c;", "", "", ""},
        {"a geometry section of 2 characters stays without the common text",
            "c;\n#ifdef GEOMETRY\na#endif", "c;", "c;", "a", "", ""},
        {"longer tessellation sections get the common text",
            "c;\n#ifdef HULL\nhull;\n#endif\n#ifdef DOMAIN\ndomain;\n#endif\n", "c;", "c;", "", "c;\n\n\n\nhull;",
            "c;\n\n\n\ndomain;"},
        {"a name that only begins like a stage is no section",
            "#ifdef VERTEXES\nx;\n#endif\n", "#ifdef VERTEXES\nx;\n#endif", "#ifdef VERTEXES\nx;\n#endif", "", "", ""},
        {"empty text", "", "", "", "", "", ""},
    };
    for (const SplitCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        GLSLProgramStageTexts stages;
        SplitGLSLProgramStages(c.source, std::char_traits<char>::length(c.source), stages);
        EXPECT_EQ(c.vertex, StageStr(stages.vertex));
        EXPECT_EQ(c.fragment, StageStr(stages.fragment));
        EXPECT_EQ(c.geometry, StageStr(stages.geometry));
        EXPECT_EQ(c.hull, StageStr(stages.hull));
        EXPECT_EQ(c.domain, StageStr(stages.domain));
    }
}

TEST(GLSLProgramStages, TheSplitReadsOnlyTheGivenBytes)
{
    // The size, not a terminator, bounds the text: the bytes after it are not part of the variant.
    const char source[] = "#ifdef VERTEX\nv;\n#endif\n#ifdef FRAGMENT\nf;\n#endif\nTRAILING";
    GLSLProgramStageTexts stages;
    SplitGLSLProgramStages(source, sizeof(source) - 1 - 8, stages);
    EXPECT_EQ("v;", StageStr(stages.vertex));
    EXPECT_EQ("f;", StageStr(stages.fragment));
}

TEST(GLSLProgramStages, TheClipMaskIsTheOrOfTheNumbersAfterEachName)
{
    struct ClipCase
    {
        const char* text;
        uint32_t mask;
    };
    const ClipCase cases[] = {
        {"out float HLSLcc_ClipDistances_3; out float HLSLcc_ClipDistances_4;", 7},
        {"float HLSLcc_ClipDistances_x; float y; float zz;", 0},          // no digits read as 0
        {"HLSLcc_ClipDistances_12", 12},
        {"HLSLcc_ClipDistances_8 and more text after", 8},
        {"short HLSLcc_Clip", 0},                                           // 20 characters or less
        {"void main() { gl_Position = vec4(0.0); }", 0},
    };
    for (const ClipCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.mask, ScanGLSLClipDistanceMask(core::string(c.text)));
    }
}

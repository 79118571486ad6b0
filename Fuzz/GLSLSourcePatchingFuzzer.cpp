// GLSL stage split and driver text rules: for any variant text and any device conditions, every
// stage text is its sections with the common text in front, trimmed, and every rule's output
// equals its input with only that rule's change: the version line in front, the Adreno define or
// the default precision at the preamble's end, one "#extension" line's text removed (its newline
// kept), or "EXT" of a cube LOD call turned into spaces or "ARB" in place. Nothing is read outside
// the text.
#include <cstdint>
#include <string>
#include <string_view>

#include <fuzzer/FuzzedDataProvider.h>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/GfxDevice/Programs/GpuProgramSourceSplit.h"
#include "Runtime/GfxDevice/opengles/Programs/GLSLProgramStages.h"
#include "Runtime/GfxDevice/opengles/Programs/GLSLSourcePatching.h"
#include "Runtime/Memory/Containers/String.h"

namespace
{
std::string_view View(const core::string& text)
{
    return std::string_view(text.c_str(), text.size());
}

bool IsTrimmed(std::string_view text)
{
    auto trimmed = [](char c) { return c == ' ' || c == '\n' || c == '\t'; };
    return text.empty() || (!trimmed(text.front()) && !trimmed(text.back()));
}

std::string TrimmedCopy(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \n\t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \n\t") - first + 1);
}

// `out` is `in` or `in` with `insertion` at `at`.
bool IsInsertion(std::string_view in, std::string_view out, std::string_view insertion, size_t at)
{
    if (out == in)
        return true;
    return at <= in.size() && out.size() == in.size() + insertion.size() && out.substr(0, at) == in.substr(0, at) &&
           out.substr(at, insertion.size()) == insertion && out.substr(at + insertion.size()) == in.substr(at);
}

void CheckStages(const std::string& text)
{
    GLSLProgramStageTexts stages;
    SplitGLSLProgramStages(text.data(), text.size(), stages);

    // The sections and the common text by the split itself, cut after cut.
    const char* const order[] = {"VERTEX", "FRAGMENT", "GEOMETRY", "DOMAIN", "HULL"};
    std::string sections[5];
    core::string remainder(text.data(), text.size());
    for (int i = 0; i < 5; ++i)
    {
        core::string section;
        core::string rest;
        SplitGpuProgramSource(section, order[i], remainder, rest);
        sections[i].assign(section.c_str(), section.size());
        remainder.swap(rest);
    }
    const std::string common(remainder.c_str(), remainder.size());
    const core::string* outputs[] = {&stages.vertex, &stages.fragment, &stages.geometry, &stages.domain, &stages.hull};
    for (int i = 0; i < 5; ++i)
    {
        const std::string_view output = View(*outputs[i]);
        QUELT_FUZZ_CHECK(IsTrimmed(output), "a stage text keeps spaces, newlines or tabs at an end");
        QUELT_FUZZ_CHECK(output.size() <= text.size(), "a stage text is longer than the variant");
        const bool withCommon = i < 2 || sections[i].size() > 2;
        QUELT_FUZZ_CHECK(output == TrimmedCopy(withCommon ? common + sections[i] : sections[i]),
            "a stage text is not its sections after the common text, trimmed");
    }
    const uint32_t mask = ScanGLSLClipDistanceMask(stages.vertex);
    QUELT_FUZZ_CHECK(stages.vertex.size() > 20 || mask == 0, "a short vertex text gives a clip mask");
}

// `out` is `in` less the text of one line that starts with "#extension" (its newline kept).
bool IsOneDirectiveTextRemoved(std::string_view in, std::string_view out)
{
    if (out.size() >= in.size())
        return false;
    size_t from = 0;
    while (from < out.size() && out[from] == in[from])
        ++from;
    // The removed range may start earlier when its first bytes equal what follows it; find the
    // directive at or before the first difference.
    const size_t removed = in.size() - out.size();
    for (size_t start = from + 1; start-- > 0;)
    {
        const std::string_view cut = in.substr(start, removed);
        if (in.substr(start, 10) == "#extension" && cut.find('\n') == std::string_view::npos &&
            in.substr(0, start) == out.substr(0, start) && in.substr(start + removed) == out.substr(start) &&
            (start + removed == in.size() || in[start + removed] == '\n'))
            return true;
    }
    return false;
}

bool IsESLevel(int32_t level)
{
    return level >= 1 && level <= 4;
}

// The texts as program creation compiles them: the version line first, then the stage's own
// rules. Each output is its input with only the rule insertions: the precision statement at the
// versioned text's insertion point and the define at the insertion point after it (in front of
// the statement), and for vertex texts the define and at most one extension directive's text
// removed.
void CheckPreparedStages(const core::string& text, const GLSLPatchConditions& conditions)
{
    const std::string_view in = View(text);
    const bool versionAdded = IsESLevel(conditions.contextLevel) && in.find("#version") == std::string_view::npos;
    core::string versioned(text);
    QUELT_FUZZ_CHECK(AddGLSLVersionLine(versioned, conditions) == versionAdded, "the version rule applied where it should not, or not where it should");
    const std::string_view base = View(versioned);
    const size_t at = SkipGLSLPreamble(base);
    const std::string define = conditions.isAdreno ? "#define QUELT_ADRENO_ES3 1\n" : "";

    core::string fragment;
    PrepareGLSLFragmentText(versioned, fragment, conditions, false);
    const bool precise = IsESLevel(conditions.contextLevel) && base.find("precision highp float") == std::string_view::npos &&
                         base.find("precision mediump float") == std::string_view::npos;
    const std::string precision = !precise ? "" : (conditions.hasHighpFragment ? "precision highp float;\n" : "precision mediump float;\n");
    // The define goes to the insertion point of the text with the precision statement, which is
    // the same point unless the statement itself ended up inside an unterminated directive line.
    const std::string withPrecision = std::string(base.substr(0, at)) + precision + std::string(base.substr(at));
    const size_t defineAt = SkipGLSLPreamble(withPrecision);
    QUELT_FUZZ_CHECK(defineAt >= at, "the define would land in front of the preamble's end");
    std::string expected = withPrecision.substr(0, defineAt) + define + withPrecision.substr(defineAt);
    QUELT_FUZZ_CHECK(View(fragment) == expected, "the prepared fragment text is not its text with only the rule insertions");

    core::string vertex;
    PrepareGLSLVertexText(versioned, vertex, conditions);
    expected = std::string(base.substr(0, at)) + define + std::string(base.substr(at));
    if (conditions.hasVertexTextureFetch || !conditions.isNVIDIA || View(vertex) == expected)
        QUELT_FUZZ_CHECK(View(vertex) == expected, "the prepared vertex text is not its text with only the define inserted");
    else
        QUELT_FUZZ_CHECK(IsOneDirectiveTextRemoved(expected, View(vertex)), "the prepared vertex text lost more than one directive's text");
}

void CheckRules(const core::string& text, const GLSLPatchConditions& conditions)
{
    const std::string_view in = View(text);
    const size_t at = SkipGLSLPreamble(in);
    QUELT_FUZZ_CHECK(at <= in.size(), "the insertion point lies past the text");

    core::string versioned(text);
    AddGLSLVersionLine(versioned, conditions);
    QUELT_FUZZ_CHECK(IsInsertion(in, View(versioned), "#version 100\n", 0), "the version rule changed more than its line");

    core::string defined;
    PatchGLSLSource(text, defined, conditions);
    QUELT_FUZZ_CHECK(IsInsertion(in, View(defined), "#define QUELT_ADRENO_ES3 1\n", at), "the Adreno rule changed more than its define");

    core::string precise(text);
    AddGLSLDefaultPrecision(precise, conditions);
    QUELT_FUZZ_CHECK(IsInsertion(in, View(precise), "precision highp float;\n", at) ||
            IsInsertion(in, View(precise), "precision mediump float;\n", at),
        "the precision rule changed more than its statement");

    core::string stripped(text);
    if (RemoveGLSLExternalImageExtension(stripped, conditions))
        QUELT_FUZZ_CHECK(IsOneDirectiveTextRemoved(in, View(stripped)), "the extension rule removed more than one directive's text");
    else
        QUELT_FUZZ_CHECK(View(stripped) == in, "the extension rule changed a text it did not apply to");

    core::string rewritten(text);
    RewriteGLSLCubeLodCalls(rewritten, conditions);
    const std::string_view out = View(rewritten);
    QUELT_FUZZ_CHECK(out.size() == in.size(), "the cube LOD rule changed the length");
    for (size_t i = 0; i < in.size(); ++i)
    {
        if (out[i] == in[i])
            continue;
        // A changed byte is inside the "EXT" of "textureCubeLodEXT" (now spaces) or of
        // "textureCubeGradEXT" (now "ARB").
        bool allowed = false;
        for (size_t back = 14; back <= 17 && back <= i && !allowed; ++back)
        {
            const size_t call = i - back;
            if (in.substr(call, 17) == "textureCubeLodEXT" && back >= 14 && back <= 16)
                allowed = out[i] == ' ';
            else if (in.substr(call, 18) == "textureCubeGradEXT" && back >= 15 && back <= 17)
                allowed = out[i] == "ARB"[back - 15];
        }
        QUELT_FUZZ_CHECK(allowed, "the cube LOD rule changed a byte outside a call's EXT");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    GLSLPatchConditions conditions;
    conditions.contextLevel = input.ConsumeIntegralInRange<int32_t>(0, 12);
    const uint8_t flags = input.ConsumeIntegral<uint8_t>();
    conditions.hasVertexTextureFetch = (flags & 1) != 0;
    conditions.isAdreno = (flags & 2) != 0;
    conditions.isNVIDIA = (flags & 4) != 0;
    conditions.hasHighpFragment = (flags & 8) != 0;
    conditions.needsPowerVRTextureLodWorkaround = (flags & 16) != 0;
    const std::string text = input.ConsumeRemainingBytesAsString();

    CheckStages(text);
    const core::string stageText(text.data(), text.size());
    CheckRules(stageText, conditions);
    CheckPreparedStages(stageText, conditions);
    return 0;
}

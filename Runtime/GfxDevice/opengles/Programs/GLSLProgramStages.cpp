/*
 * Cuts one variant text into its stage texts and reads the clip-distance bits out of a vertex
 * text. The splitter hands a shrinking remainder from one section to the next, puts what is left
 * over in front of the stages and trims last. The order matters: the length test for the optional
 * stages looks at the raw section, and a text that ends up empty means an absent stage. Nothing is
 * kept between calls.
 */
#include "Runtime/GfxDevice/opengles/Programs/GLSLProgramStages.h"

#include <cstring>

#include "Runtime/GfxDevice/Programs/GpuProgramSourceSplit.h"

namespace
{
constexpr const char* kGLSLStageTrimCharacters = " \n\t";
constexpr size_t kGLSLShortestSectionWithoutCommonText = 2;

void PrependGLSLCommonText(core::string& section, const core::string& common)
{
    core::string joined(common);
    joined.append(section);
    section.swap(joined);
}
} // namespace

void TrimGLSLStageText(core::string& text)
{
    const size_t first = text.find_first_not_of(kGLSLStageTrimCharacters);
    if (first == core::string::npos)
    {
        text.clear();
        return;
    }
    // Some character outside the set exists here, so last is valid. The tail is cut first because
    // cutting the front would shift last: " ab\n" has first 1 and last 2, becomes " ab", then
    // "ab".
    const size_t last = text.find_last_not_of(kGLSLStageTrimCharacters);
    text.erase(last + 1);
    text.erase(0, first);
}

void SplitGLSLProgramStages(const char* source, size_t size, GLSLProgramStageTexts& stages)
{
    // Each cut works on what the one before left: the stages' sections come out one by one and the
    // remainder after the fifth is the common text.
    core::string remainder(source != nullptr ? source : "", source != nullptr ? size : 0, kMemTempAlloc);
    core::string rest(kMemTempAlloc);
    SplitGpuProgramSource(stages.vertex, "VERTEX", remainder, rest);
    remainder.swap(rest);
    SplitGpuProgramSource(stages.fragment, "FRAGMENT", remainder, rest);
    remainder.swap(rest);
    SplitGpuProgramSource(stages.geometry, "GEOMETRY", remainder, rest);
    remainder.swap(rest);
    SplitGpuProgramSource(stages.domain, "DOMAIN", remainder, rest);
    remainder.swap(rest);
    SplitGpuProgramSource(stages.hull, "HULL", remainder, rest);
    const core::string& common = rest;

    PrependGLSLCommonText(stages.vertex, common);
    PrependGLSLCommonText(stages.fragment, common);
    // A section of "\n\n" has 2 characters: it gets no common text, trims to nothing below and
    // stays absent. With common text in front it would pass for a real stage.
    for (core::string* optional : {&stages.hull, &stages.domain, &stages.geometry})
        if (optional->size() > kGLSLShortestSectionWithoutCommonText)
            PrependGLSLCommonText(*optional, common);

    for (core::string* text : {&stages.vertex, &stages.fragment, &stages.hull, &stages.domain, &stages.geometry})
        TrimGLSLStageText(*text);
}

uint32_t ScanGLSLClipDistanceMask(const core::string& vertex)
{
    constexpr const char kClipName[] = "HLSLcc_ClipDistances_";
    constexpr size_t kClipNameLength = sizeof(kClipName) - 1;
    // The name alone has 21 characters, so a text this short cannot hold it.
    constexpr size_t kShortestScannedText = 20;
    uint32_t mask = 0;
    if (vertex.size() <= kShortestScannedText)
        return mask;
    const char* text = vertex.c_str();
    const size_t size = vertex.size();
    for (size_t at = vertex.find(kClipName); at != core::string::npos; at = vertex.find(kClipName, at + kClipNameLength))
    {
        // Read the number as strtol reads one (leading white space, a sign, digits, saturating at
        // the 64-bit limits), but never past the text, which may hold NULs.
        size_t position = at + kClipNameLength;
        while (position < size && (text[position] == ' ' || (text[position] >= '\t' && text[position] <= '\r')))
            ++position;
        bool negative = false;
        if (position < size && (text[position] == '-' || text[position] == '+'))
        {
            negative = text[position] == '-';
            ++position;
        }
        constexpr uint64_t kLongMax = 0x7FFFFFFFFFFFFFFFull;
        uint64_t value = 0;
        bool overflow = false;
        while (position < size && text[position] >= '0' && text[position] <= '9')
        {
            const uint64_t digit = uint64_t(text[position] - '0');
            // Tested before multiplying, so value cannot wrap: after 922337203685477580 a digit 7
            // still fits and an 8 overflows. The remaining digits are still consumed.
            if (value > (kLongMax - digit) / 10)
                overflow = true;
            else
                value = value * 10 + digit;
            ++position;
        }
        int64_t number = int64_t(value);
        if (overflow)
            number = negative ? INT64_MIN : INT64_MAX;
        else if (negative)
            number = -number;
        // The number is itself a set of bits, not an index: 3 and 4 together give 7. The low 32
        // bits are kept, so -1 sets every bit and 4294967296 sets none.
        mask |= uint32_t(uint64_t(number));
    }
    return mask;
}

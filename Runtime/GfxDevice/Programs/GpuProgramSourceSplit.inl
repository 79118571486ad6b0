// Bodies of the section search and the split (included by GpuProgramSourceSplit.h). They stay
// here so that the split links without the device module (its fuzz target uses it alone).
#include "Runtime/Memory/Containers/String.h"

namespace GpuProgramSourceSplitDetail
{
constexpr bool IsSectionNameEnd(char c)
{
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

/// The position of the "#endif" that closes a block whose body starts at `from`; npos without one.
/// Every "#if" prefix ("#if", "#ifdef", "#ifndef") before it opens a nested block.
inline size_t FindClosingEndif(std::string_view source, size_t from)
{
    // Both next positions are kept and only the one consumed is searched again, so a body full of
    // openings (or of closings) is read once, not once per directive.
    size_t depth = 1;
    size_t endif = source.find("#endif", from);
    size_t opening = source.find("#if", from);
    for (;;)
    {
        if (endif == std::string_view::npos)
            return std::string_view::npos;
        if (opening != std::string_view::npos && opening < endif)
        {
            ++depth;
            opening = source.find("#if", opening + 3);
            continue;
        }
        if (--depth == 0)
            return endif;
        // No "#if" starts inside an "#endif", so the kept opening still lies beyond it.
        endif = source.find("#endif", endif + 6);
    }
}
} // namespace GpuProgramSourceSplitDetail

template<typename Visit>
size_t FindGpuProgramSourceSections(std::string_view source, std::string_view stage, Visit&& visit)
{
    constexpr std::string_view kOpening = "#ifdef ";
    size_t found = 0;
    size_t position = 0;
    while (position < source.size())
    {
        const size_t match = source.find(kOpening, position);
        if (match == std::string_view::npos)
            break;
        const size_t nameBegin = match + kOpening.size();
        const size_t nameEnd = nameBegin + stage.size();
        if (source.compare(nameBegin, stage.size(), stage) != 0 || nameEnd >= source.size() ||
            !GpuProgramSourceSplitDetail::IsSectionNameEnd(source[nameEnd]))
        {
            position = match + 1;
            continue;
        }
        const size_t endif = GpuProgramSourceSplitDetail::FindClosingEndif(source, nameEnd);
        if (endif == std::string_view::npos)
            break;
        visit(GpuProgramSourceSection {match, nameEnd, endif, endif + 6});
        ++found;
        position = endif + 6;
    }
    return found;
}

inline core::string& SplitGpuProgramSource(core::string& out, const char* stage, const core::string& source, core::string& rest)
{
    out.clear();
    rest.clear();
    const std::string_view text(source.c_str(), source.size());
    size_t restBegin = 0;
    FindGpuProgramSourceSections(text, stage != nullptr ? std::string_view(stage) : std::string_view(),
        [&](const GpuProgramSourceSection& section) {
            out.append(source.c_str() + section.bodyBegin, section.bodyEnd - section.bodyBegin);
            rest.append(source.c_str() + restBegin, section.directiveBegin - restBegin);
            restBegin = section.end;
        });
    rest.append(source.c_str() + restBegin, source.size() - restBegin);
    return out;
}

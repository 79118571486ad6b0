// Template body of the section search (included by GpuProgramSourceSplit.h).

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
    size_t depth = 1;
    size_t scan = from;
    for (;;)
    {
        const size_t endif = source.find("#endif", scan);
        if (endif == std::string_view::npos)
            return std::string_view::npos;
        const size_t opening = source.find("#if", scan);
        if (opening != std::string_view::npos && opening < endif)
        {
            ++depth;
            scan = opening + 3;
            continue;
        }
        if (--depth == 0)
            return endif;
        scan = endif + 6;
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

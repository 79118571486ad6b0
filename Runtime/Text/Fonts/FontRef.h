#pragma once
// The key of a font face: a family name and a style (bit 0 bold, bit 1 italic). Keys order by
// their names' unsigned bytes (a prefix first), then by style.
#include <cstdint>
#include <cstring>

#include "Runtime/Memory/Containers/String.h"

enum FontStyleBits : int32_t
{
    kFontStyleNormal = 0,
    kFontStyleBold = 1,
    kFontStyleItalic = 2,
    kFontStyleBoldAndItalic = 3,
};

struct FontRef
{
    core::string family;
    int32_t style = kFontStyleNormal;

    FontRef() = default;
    FontRef(const core::string& name, int32_t faceStyle) : family(name), style(faceStyle) {}

    bool operator<(const FontRef& other) const
    {
        const size_t common = family.size() < other.family.size() ? family.size() : other.family.size();
        const int order = common == 0 ? 0 : std::memcmp(family.c_str(), other.family.c_str(), common);
        if (order != 0)
            return order < 0;
        if (family.size() != other.family.size())
            return family.size() < other.family.size();
        return style < other.style;
    }
};

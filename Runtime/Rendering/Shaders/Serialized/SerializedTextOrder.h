#pragma once
// The order of the stored shader maps keyed by text (a pass's name table, tag texts): bytes
// compared as unsigned values, a text that is a prefix of another first. Pure.
#include <cstddef>
#include <cstring>

#include "Runtime/Memory/Containers/String.h"

struct SerializedTextOrder
{
    bool operator()(const core::string& a, const core::string& b) const
    {
        const size_t common = a.size() < b.size() ? a.size() : b.size();
        const int order = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
        return order != 0 ? order < 0 : a.size() < b.size();
    }
};

#pragma once
// The order of the cloud's names and keys: byte-wise over unsigned bytes, then by length, whatever
// the locale, so that every platform lists sections and remote keys alike.
#include <cstring>

#include "Runtime/Memory/Containers/String.h"

struct CloudNameOrder
{
    bool operator()(const core::string& a, const core::string& b) const
    {
        const size_t shorter = a.size() < b.size() ? a.size() : b.size();
        const int order = std::memcmp(a.c_str(), b.c_str(), shorter);
        return order != 0 ? order < 0 : a.size() < b.size();
    }
};

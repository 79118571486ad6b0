#pragma once
// The scratch folders a fuzz target writes files into (its HOME and caches, the files it reads
// back): made under /tmp and removed when the target exits (the fuzzer ends through exit()), so
// fuzz runs leave nothing behind.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

/// Makes "/tmp/<prefix>XXXXXX" and returns its path; empty when it cannot be made.
inline std::string MakeFuzzScratchFolder(const char* prefix)
{
    static std::vector<std::string> s_Folders;
    std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        return std::string();
    if (s_Folders.empty())
    {
        std::atexit([] {
            std::error_code ignored;
            for (const std::string& folder : s_Folders)
                std::filesystem::remove_all(folder, ignored);
        });
    }
    s_Folders.push_back(pattern);
    return pattern;
}

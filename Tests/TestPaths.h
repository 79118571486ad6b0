#pragma once
// Test helper: where tests find their data files and the helper programs the build made for them.
// The folders are compiled into TestPaths.cpp alone, so every other test object is the same in
// any checkout of a commit and the compiler cache can share it between checkouts.
#include <filesystem>
#include <string>
#include <system_error>

/// Absolute path of a file of the source tree, given relative to its root ("Runtime/...").
std::string TestSourcePath(const std::string& relative);

/// Absolute path of a program or plug-in the build made for the tests, by its file name.
std::string TestProgramPath(const std::string& fileName);

/// Absolute path of a file in the folder the build puts the player in ("QueltPlayer", and the
/// sample game's "QueltPlayer_Data" beside it, which `make run` runs).
std::string TestPlayerPath(const std::string& fileName);

/// Absolute path of an installed fixture font by its file name ("DejaVuSans.ttf"), found below the
/// system font folder; empty when no such font is installed. Inline, names no checkout folder: the
/// build's resource writer, which links no test paths, embeds a fixture font through it too.
inline std::string TestFontPath(const std::string& fileName)
{
    // The fixture fonts are those of fonts-dejavu-core; their folder below the system font folder
    // is the distribution's choice, so it is searched rather than spelled.
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator entry("/usr/share/fonts", error), end; !error && entry != end;
         entry.increment(error))
    {
        if (entry->path().filename() == fileName && entry->is_regular_file(error))
            return entry->path().string();
    }
    return std::string();
}

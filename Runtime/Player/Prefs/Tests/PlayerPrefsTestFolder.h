#pragma once
// Test helper: a fresh folder under /tmp for one test, removed with everything in it afterwards,
// and whole-file reads and writes inside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class PlayerPrefsTestFolder
{
public:
    PlayerPrefsTestFolder()
    {
        char pattern[] = "/tmp/quelt-prefs-XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            m_Path = pattern;
        EXPECT_FALSE(m_Path.empty());
    }
    ~PlayerPrefsTestFolder()
    {
        std::error_code ignored;
        std::filesystem::permissions(m_Path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_Path, ignored);
    }
    PlayerPrefsTestFolder(const PlayerPrefsTestFolder&) = delete;
    PlayerPrefsTestFolder& operator=(const PlayerPrefsTestFolder&) = delete;

    /// The folder's path.
    const std::string& Path() const { return m_Path; }
    /// The folder joined with a relative path.
    std::string File(const std::string& relative) const { return m_Path + "/" + relative; }

    /// Writes text as the whole file.
    void Write(const std::string& relative, const std::string& text) const
    {
        std::ofstream out(File(relative), std::ios::binary | std::ios::trunc);
        out << text;
    }
    /// The whole file, or the empty text when it cannot be read.
    std::string Read(const std::string& relative) const
    {
        std::ifstream in(File(relative), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    /// True when the file exists.
    bool Exists(const std::string& relative) const { return std::filesystem::exists(File(relative)); }
    /// The names in the folder, sorted.
    std::string Listing() const
    {
        std::string names;
        std::vector<std::string> sorted;
        for (const auto& entry : std::filesystem::directory_iterator(m_Path))
            sorted.push_back(entry.path().filename().string());
        std::sort(sorted.begin(), sorted.end());
        for (const std::string& name : sorted)
            names += name + ";";
        return names;
    }

private:
    std::string m_Path;
};

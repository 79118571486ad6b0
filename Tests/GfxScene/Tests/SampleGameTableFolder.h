#pragma once
// A scratch folder for the sample-game scenes' tests: tables written there with the texture files
// they name. Removed with everything in it when it goes.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// A scratch folder with a table and its texture files.
class SampleGameTableFolder
{
public:
    SampleGameTableFolder()
    {
        char folder[] = "/tmp/quelt-sample-table-XXXXXX";
        if (mkdtemp(folder) != nullptr)
            m_Folder = folder;
    }
    ~SampleGameTableFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }
    SampleGameTableFolder(const SampleGameTableFolder&) = delete;
    SampleGameTableFolder& operator=(const SampleGameTableFolder&) = delete;

    std::string Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(m_Folder + "/" + name, std::ios::binary) << bytes;
        return m_Folder + "/" + name;
    }
    // A 64 x 64 checker of 8-texel cells, light (230) and dark (60) grey, and a 4 x 4 white.
    void WriteTextures() const
    {
        std::string checker;
        for (int y = 0; y < 64; ++y)
        {
            for (int x = 0; x < 64; ++x)
            {
                const char v = char((x / 8 + y / 8) % 2 == 0 ? 230 : 60);
                checker += {v, v, v, char(255)};
            }
        }
        Write("checker.rgba", checker);
        Write("white.rgba", std::string(64, char(255)));
    }

private:
    std::string m_Folder;
};

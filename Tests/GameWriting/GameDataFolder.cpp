/*
 * Builds a game's data folder on disk in a fixed order: the folder itself, the managed runtime,
 * the built-in resources with the font licence, the script assembly, then the game's own files.
 * The first step that fails ends the write through the shared failure helper, which stores the
 * reason and yields the false that is returned. Nothing is rolled back, so a failed write can
 * leave a partly filled folder. Existing copies are overwritten, so the same folder can be written
 * again.
 */
#include "Tests/GameWriting/GameDataFolder.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "Runtime/Mono/Tests/ManagedRuntimeTestFolder.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Tests/ShaderFixtures/BuiltinFont.h"

bool GameWritingFail(std::string* error, const std::string& reason)
{
    if (error != nullptr)
        *error = reason;
    return false;
}

bool WriteGameDataFolder(const std::string& dataFolder, const std::string& scriptAssemblyFile, const GameScriptSet& scripts,
    const GameDataFiles& files, std::string* error)
{
    // Checked before the disk is touched: without registered classes not even the folder is made.
    if (!GameObject::GetClassTypeRecord()->HasRuntimeIndex())
        return GameWritingFail(error, "the engine's classes are not registered");
    const std::filesystem::path folder(dataFolder);
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    if (failure || !std::filesystem::is_directory(folder))
        return GameWritingFail(error, "cannot create the data folder " + dataFolder);

    std::string runtimeError;
    if (!WriteManagedRuntimeFolder(dataFolder, QUELT_MANAGED_RUNTIME_BUILD_DIR, ManagedRuntimeFolderOptions(), &runtimeError))
        return GameWritingFail(error, runtimeError);
    // From here `failure` links the steps: each runs only if the one before left it clear, so one
    // check after the last covers them all.
    const std::filesystem::path resources = folder / kBuiltinResourcesFileInDataFolder;
    std::filesystem::create_directories(resources.parent_path(), failure);
    if (!failure)
        std::filesystem::copy_file(QUELT_BUILTIN_RESOURCES_FILE, resources, std::filesystem::copy_options::overwrite_existing, failure);
    // The built-in font embeds a free font whose licence travels with it.
    if (!failure)
        std::filesystem::copy_file(std::filesystem::path(QUELT_BUILTIN_RESOURCES_FILE).parent_path().parent_path() / kBuiltinFontLicenceInDataFolder,
            folder / kBuiltinFontLicenceInDataFolder, std::filesystem::copy_options::overwrite_existing, failure);
    if (failure)
        return GameWritingFail(error, "cannot copy the built-in resources to " + resources.string());
    // copy_file makes no folders, so "Managed" has to exist by now; this copy must stay after the
    // runtime step.
    const std::filesystem::path assembly = folder / "Managed" / scripts.assembly;
    std::filesystem::copy_file(scriptAssemblyFile, assembly, std::filesystem::copy_options::overwrite_existing, failure);
    if (failure)
        return GameWritingFail(error, "cannot copy the game's scripts to " + assembly.string());

    // A data archive would be read before these loose files.
    std::filesystem::remove(folder / "data.quelt3d", failure);
    for (const auto& [name, bytes] : files)
    {
        if (bytes.empty())
            return GameWritingFail(error, "cannot write " + name);
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so the test that follows also catches a write that fails
        // only at the flush, as well as a file that never opened.
        out.close();
        if (out.fail())
            return GameWritingFail(error, "cannot write " + (folder / name).string());
    }
    return true;
}

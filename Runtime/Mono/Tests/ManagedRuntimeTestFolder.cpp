/*
 * Lays out a game data folder for tests as real folders holding symbolic links to the build's
 * runtime files, and runs shell commands while capturing their output. Folders are made first
 * because the linking step creates none, and the first failure ends the write, leaving what was
 * already made in place. Writing again into the same folder is allowed: existing folders are
 * accepted and links are replaced, but links from earlier options stay. A scratch folder owns its
 * tree and deletes it at the end of its life.
 */
#include "Runtime/Mono/Tests/ManagedRuntimeTestFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
bool MakeFolders(const std::string& path, std::string* error)
{
    // Searching from index 1 skips the leading slash of an absolute path. "/tmp/a/b" gives "/tmp",
    // "/tmp/a" and, once no slash is left, the whole path, after which the loop returns.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1))
    {
        const std::string prefix = path.substr(0, slash);
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
        {
            if (error != nullptr)
                *error = "cannot create " + prefix + ": " + std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos)
            return true;
    }
}

// The link stores the target text as given, so the target must be absolute: a relative one would
// be checked from the working directory but resolved from the link's folder.
bool LinkFile(const std::string& target, const std::string& link, std::string* error)
{
    // symlink() succeeds even for a target that does not exist, so a missing build product has to
    // be caught here.
    if (access(target.c_str(), R_OK) != 0)
    {
        if (error != nullptr)
            *error = "the build did not make " + target;
        return false;
    }
    // symlink() fails on an existing name. The result is ignored because on a first write there is
    // nothing to remove.
    unlink(link.c_str());
    if (symlink(target.c_str(), link.c_str()) != 0)
    {
        if (error != nullptr)
            *error = "cannot link " + link + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
} // namespace

ScratchFolder::ScratchFolder(const std::string& prefix)
{
    std::string pattern = "/tmp/" + prefix + "XXXXXX";
    // mkdtemp() replaces the X's in place and needs a writable, null-terminated buffer. If it
    // fails, the path stays empty, which callers must check.
    std::vector<char> text(pattern.begin(), pattern.end());
    text.push_back('\0');
    if (mkdtemp(text.data()) != nullptr)
        m_Path = text.data();
}

ScratchFolder::~ScratchFolder()
{
    // Depth-first order empties each folder before removing it, and FTW_PHYS removes the links
    // themselves instead of following them into the build's files. A failed removal stops the
    // walk.
    if (!m_Path.empty())
        nftw(m_Path.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
}

ProgramRun RunCommandLine(const std::string& commandLine)
{
    // The redirection merges error output into the captured text; in a compound command line it
    // covers only the last command.
    const std::string command = commandLine + " 2>&1";
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[4096];
    size_t read;
    while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        run.output.append(buffer, read);
    // Reading to the end comes first, so the program is not cut off while still writing. The
    // result is a wait status, to be decoded with WIFEXITED and WEXITSTATUS.
    run.waitStatus = pclose(pipe);
    return run;
}

bool WriteManagedRuntimeFolder(const std::string& dataFolder, const std::string& runtimeBuildFolder,
    const ManagedRuntimeFolderOptions& options, std::string* error)
{
    const std::string runtimeFolder = dataFolder + (options.latest ? "/MonoBleedingEdge" : "/Mono");
    const std::string libraryName = options.latest ? "libmonobdwgc-2.0.so" : "libmono.so";
    // An incomplete library keeps its usual file name in the data folder; only the link's target
    // differs, such as "/Incomplete/libmono.so".
    const std::string built = runtimeBuildFolder + (options.incomplete ? "/Incomplete/" : "/") + libraryName;
    const std::string managed = dataFolder + "/Managed";
    if (!MakeFolders(runtimeFolder + "/x86_64", error) || !MakeFolders(runtimeFolder + "/etc/mono", error) ||
        !MakeFolders(managed + "/mono/4.5", error))
        return false;
    if (!LinkFile(built, runtimeFolder + "/x86_64/" + libraryName, error) ||
        !LinkFile(runtimeBuildFolder + "/etc/mono/config", runtimeFolder + "/etc/mono/config", error) ||
        !LinkFile(runtimeBuildFolder + "/Managed/mono/4.5/mscorlib.dll", managed + "/mono/4.5/mscorlib.dll", error))
        return false;
    for (const char* assembly : {"QueltEngine.dll", "QueltEngine.CoreModule.dll", "QueltEngine.CoreModule.dll.mdb",
             "QueltEngine.GridModule.dll", "QueltEngine.GridModule.dll.mdb", "QueltEngine.TilemapModule.dll",
             "QueltEngine.TilemapModule.dll.mdb", "QueltEngine.PhysicsModule.dll",
             "QueltEngine.PhysicsModule.dll.mdb", "QueltEngine.Physics2DModule.dll", "QueltEngine.Physics2DModule.dll.mdb",
             "QueltEngine.AIModule.dll", "QueltEngine.AIModule.dll.mdb", "QueltEngine.TerrainModule.dll",
             "QueltEngine.TerrainModule.dll.mdb", "QueltEngine.ClothModule.dll", "QueltEngine.ClothModule.dll.mdb",
             "QueltEngine.TerrainPhysicsModule.dll", "QueltEngine.TerrainPhysicsModule.dll.mdb",
             "QueltEngine.DirectorModule.dll", "QueltEngine.DirectorModule.dll.mdb",
             "QueltEngine.AnimationModule.dll", "QueltEngine.AnimationModule.dll.mdb",
             "QueltEngine.IMGUIModule.dll", "QueltEngine.IMGUIModule.dll.mdb",
             "QueltEngine.TextRenderingModule.dll", "QueltEngine.TextRenderingModule.dll.mdb",
             "QueltEngine.UIModule.dll", "QueltEngine.UIModule.dll.mdb",
             "QueltEngine.ParticlesLegacyModule.dll", "QueltEngine.ParticlesLegacyModule.dll.mdb",
             "QueltEngine.ParticleSystemModule.dll", "QueltEngine.ParticleSystemModule.dll.mdb",
             "QueltEngine.AudioModule.dll", "QueltEngine.AudioModule.dll.mdb",
             "QueltEngine.JSONSerializeModule.dll", "QueltEngine.JSONSerializeModule.dll.mdb",
             "QueltEngine.QueltWebRequestModule.dll", "QueltEngine.QueltWebRequestModule.dll.mdb",
             "QueltEngine.QueltWebRequestTextureModule.dll", "QueltEngine.QueltWebRequestTextureModule.dll.mdb",
             "QueltEngine.QueltWebRequestAudioModule.dll", "QueltEngine.QueltWebRequestAudioModule.dll.mdb",
             "QueltEngine.QueltWebRequestWWWModule.dll", "QueltEngine.QueltWebRequestWWWModule.dll.mdb",
             "QueltEngine.VideoModule.dll", "QueltEngine.VideoModule.dll.mdb",
             "QueltEngine.QueltConnectModule.dll", "QueltEngine.QueltConnectModule.dll.mdb",
             "QueltEngine.Networking.dll", "QueltEngine.Networking.dll.mdb"})
        if (!LinkFile(runtimeBuildFolder + "/Managed/" + assembly, managed + "/" + assembly, error))
            return false;
    // The class libraries the build copies beside the engine's assemblies (Runtime/Mono/CMakeLists.txt).
    for (const char* assembly : {"System.dll", "System.Core.dll", "System.Xml.dll", "System.Configuration.dll",
             "System.Security.dll", "System.Numerics.dll", "Mono.Security.dll"})
        if (!LinkFile(runtimeBuildFolder + "/Managed/" + assembly, managed + "/" + assembly, error))
            return false;
    // Both the assembly and its ".mdb" must have been built, or the write fails.
    if (!options.extraAssembly.empty())
        for (const std::string& file : {options.extraAssembly, options.extraAssembly + ".mdb"})
            if (!LinkFile(runtimeBuildFolder + "/Managed/" + file, managed + "/" + file, error))
                return false;
    return true;
}

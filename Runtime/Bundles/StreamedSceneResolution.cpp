/*
 * Answers the scene loading's question where a scene of a loaded bundle lies. A request with a "/"
 * is completed and looked up as a path, any other as a bare name; the bundle found gives the
 * archive's first node, from which the level file's path is built. The hook lives in a static
 * services table that is installed at start-up and taken out again at cleanup.
 */
#include "Runtime/Bundles/StreamedSceneResolution.h"

#include "Runtime/Bundles/ArchiveMountPaths.h"
#include "Runtime/Bundles/AssetBundle.h"
#include "Runtime/Bundles/AssetBundleManager.h"
#include "Runtime/FileSystem/Archive/ArchiveReader.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Memory/Text/TextComparison.h"
#include "Runtime/Player/Scenes/SceneLoadingServices.h"

namespace
{
constexpr char kSceneFolderPrefix[] = "Assets/";
constexpr char kSceneExtension[] = ".quelt";

bool EndsWithSceneExtension(const core::string& path)
{
    // The array's size includes the closing zero, hence the minus one.
    return EndsWithCaseInsensitive(path.c_str(), path.size(), kSceneExtension, sizeof(kSceneExtension) - 1);
}

// The full form of a scene path: "Assets/" in front and ".quelt" behind unless already there
// (both ignoring case), as the build settings complete paths.
core::string CompleteStreamedScenePath(const core::string& path)
{
    // More than six characters means at least the seven of "Assets/". A complete path keeps its
    // own letter case, while "Levels/One" becomes "Assets/Levels/One.quelt".
    if (path.size() > 6 && BeginsWithCaseInsensitive(path.c_str(), kSceneFolderPrefix) && EndsWithSceneExtension(path))
        return path;
    core::string key;
    if (!BeginsWithCaseInsensitive(path.c_str(), kSceneFolderPrefix))
        key = kSceneFolderPrefix;
    key += path;
    if (!EndsWithSceneExtension(path))
        key += kSceneExtension;
    return key;
}

// Static because its address is handed to the scene loading.
SceneLoadingServices g_StreamedSceneServices;

void UninstallStreamedSceneResolution(void*)
{
    // Another owner's table, installed later, is left in place.
    if (GetSceneLoadingServices() == &g_StreamedSceneServices)
        SetSceneLoadingServices(nullptr);
}

// The scene loading asks the loaded bundles from the start; the hook goes before the registry does.
RegisterRuntimeInitializeAndCleanup g_StreamedSceneResolutionInit([](void*) { InstallStreamedSceneResolution(); },
    &UninstallStreamedSceneResolution, 0, nullptr);
} // namespace

AssetBundle* FindStreamedScene(AssetBundleManager& manager, const core::string& requested, core::string& resolvedPath)
{
    if (requested.find('/') != core::string::npos)
    {
        const core::string key = CompleteStreamedScenePath(requested);
        AssetBundle* bundle = manager.FindBundleByScenePath(key);
        if (bundle != nullptr)
            resolvedPath = key;
        return bundle;
    }
    AssetBundle* bundle = manager.FindBundleBySceneName(requested);
    if (bundle == nullptr)
        return nullptr;
    for (const auto& entry : bundle->m_Container)
    {
        const core::string name = DeletePathNameExtension(GetLastPathNameComponent(entry.first));
        // Entries are full paths, so "one" matches "Assets/Levels/One.quelt" by its bare file
        // name; the first match wins.
        if (name.size() == requested.size() && StrICmp(name.c_str(), requested.c_str()) == 0)
        {
            resolvedPath = entry.first;
            break;
        }
    }
    return bundle;
}

bool ResolveStreamedScene(const core::string& requested, core::string& resolvedPath, core::string& sceneFilePath)
{
    if (requested.empty())
        return false;
    AssetBundleManager& manager = GetAssetBundleManager();
    // A working copy, so the caller's path stays unchanged when the archive cannot be used.
    core::string path = resolvedPath;
    core::string firstNode;
    bool found = false;
    manager.GetLock().LockRead();
    AssetBundle* bundle = FindStreamedScene(manager, requested, path);
    if (bundle != nullptr && bundle->m_ArchiveReader != nullptr && bundle->m_ArchiveReader->IsDirectoryRead() &&
        !bundle->m_ArchiveReader->GetNodes().empty())
    {
        // Copied under the read lock, because the bundle may not be touched after the unlock.
        firstNode = bundle->m_ArchiveReader->GetNodes()[0].path;
        found = true;
    }
    manager.GetLock().UnlockRead();
    if (!found)
        return false;
    resolvedPath = path;
    // A request for "Levels/One" or "One" gives the file name "BuildPlayer-One", with the letter
    // case of the request.
    sceneFilePath = AppendPathName(GetArchiveMountPath(firstNode),
        core::string("BuildPlayer-") + DeletePathNameExtension(GetLastPathNameComponent(requested)));
    return true;
}

void InstallStreamedSceneResolution()
{
    // Keeps what other owners installed and adds the bundle hook.
    if (const SceneLoadingServices* current = GetSceneLoadingServices(); current != nullptr && current != &g_StreamedSceneServices)
        g_StreamedSceneServices = *current;
    // Set after the copy above, which would otherwise overwrite it.
    g_StreamedSceneServices.m_ResolveStreamedScene = &ResolveStreamedScene;
    SetSceneLoadingServices(&g_StreamedSceneServices);
}

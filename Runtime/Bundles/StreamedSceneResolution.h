#pragma once
// Scenes of loaded streamed-scene bundles, as the scene manager asks for them: a scene path or a
// bare scene name resolves to the scene's full path and to the path of its level file inside the
// bundle's mounted archive (every scene of a bundle lies under the mount folder of the archive's
// first node, as "BuildPlayer-" followed by the scene's name).
//
// Threads: any thread; the registry's read lock is held only while the bundle is looked up and the
// first node's name copied.
#include "Runtime/Memory/Containers/StringFwd.h"

class AssetBundle;
class AssetBundleManager;

/// The bundle that carries the requested scene (a path holds a "/": completed to
/// "Assets/….quelt" unless it has that form already; else a bare name, matched case-insensitively
/// against the bundle's scene paths). Null when none; `resolvedPath` is set only for a match. The
/// caller holds the registry's read lock and uses the bundle only while it does.
AssetBundle* FindStreamedScene(AssetBundleManager& manager, const core::string& requested, core::string& resolvedPath);
/// True, with both outputs set, when a registered streamed-scene bundle carries the scene and its
/// archive can be addressed. No message for an unknown scene.
bool ResolveStreamedScene(const core::string& requested, core::string& resolvedPath, core::string& sceneFilePath);
/// Installs ResolveStreamedScene as the scene loading's bundle hook (start-up; the services are
/// kept by the scene loading). Main thread.
void InstallStreamedSceneResolution();

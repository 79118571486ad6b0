#pragma once
// The player-level steps between start-up and the first frame: the engine without graphics (core
// services and the first global managers), the engine's graphics (device-dependent services and
// the remaining global managers), starting and loading the first scene (the build's scene 0), and
// telling every object the pause and focus state once it is there. Each step prints its own
// failure and answers false; the start-up code then ends the process. Main thread.

class AsyncOperation;

/// Also mounts "data.quelt3d" and loads the first global managers from "globalgamemanagers";
/// every manager is checked for consistency before its loaded state is applied.
bool PlayerInitEngineNoGraphics(const char* dataFolder, const char* builtinResourcesFolder);
/// Loads the global managers not loaded yet (checked the same way) once the device exists.
bool PlayerInitEngineGraphics(bool batchMode);
/// The first scene's load operation (with its creation reference, which the caller owns) when
/// asynchronous and loading started; null after a synchronous load or when an XR device took over.
AsyncOperation* PlayerStartFirstScene(bool asynchronous);
/// Loads scene 0; also called by the XR layer when it releases the first scene.
AsyncOperation* PlayerLoadFirstScene(bool asynchronous);
void PlayerAfterFirstScene();
/// Remaps the built-in resource paths to the data folder's "Resources".
void RegisterBuiltinResourcePaths(const char* dataFolder);

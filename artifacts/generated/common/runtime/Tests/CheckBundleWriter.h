#pragma once
// Test helper: the asset bundles the player's check scripts load, written with the project's own
// writers (the serialized-file writer for the bundle's file, the archive writer around it), in
// uncompressed archives: one of a text asset in the container under a lower-case path, and one of
// scenes that lists a scene path (its level files are never read by the checks). The engine's
// classes must be registered. Main thread.
#include <string>

/// Writes the bundle named `bundleName` to `path`; false when a writer fails.
bool WriteCheckBundle(const std::string& path, const std::string& bundleName, const std::string& assetPath,
    const std::string& text);
/// Writes a streamed-scene bundle whose container lists `scenePath`; false when a writer fails.
bool WriteCheckSceneBundle(const std::string& path, const std::string& bundleName, const std::string& scenePath);

#pragma once
// Test helper: the asset bundle the player's check scripts load, written with the project's own
// writers (the serialized-file writer for the bundle's file, the archive writer around it): one
// text asset in the container under a lower-case path, in an uncompressed archive. The engine's
// classes must be registered. Main thread.
#include <string>

/// Writes the bundle named `bundleName` to `path`; false when a writer fails.
bool WriteCheckBundle(const std::string& path, const std::string& bundleName, const std::string& assetPath,
    const std::string& text);

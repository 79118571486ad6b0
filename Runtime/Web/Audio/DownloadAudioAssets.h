#pragma once
// Audio clips and movie textures made from any download handler's body by the audio module, which
// reads the body through a DownloadHandlerDataStream while it arrives. Main thread.
#include <cstdint>

class DownloadHandler;
class Object;

/// A new clip over the handler's body (null without audio or when the audio module refuses it).
/// `audioType` 0 lets the audio module guess the type from the URL.
Object* CreateAudioClipFromDownload(DownloadHandler& handler, const char* url, bool streamed, bool compressed,
    int32_t audioType);
/// A new movie texture over the handler's body (null without audio or when refused).
Object* CreateMovieTextureFromDownload(DownloadHandler& handler);

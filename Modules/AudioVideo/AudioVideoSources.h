#pragma once
// The audio sources a video playback feeds: the video module's VideoAudioSourceServices answered
// from the audio module's sources, by instance ID. Neither module may see the other, so this one,
// linked into the player beside both, installs them.
//
//     InstallAudioVideoSources(true);    // at start-up, before any video plays
//     ...
//     InstallAudioVideoSources(false);   // after the player is shut down
//
// A provider's ring is the video side's VideoAudioSampleRing: the playback writes it, and the
// source's "Video Audio" generator reads it in place on the mixer thread (AudioSampleFeed), so no
// sample is copied twice.

/// Installs (or with false uninstalls) the services. Main thread.
void InstallAudioVideoSources(bool installed);

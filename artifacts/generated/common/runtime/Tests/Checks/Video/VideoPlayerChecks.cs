// The video player in the player: a player added at run time, its settings and their clamps, the
// URL source and its refusal, the per-track arrays and their routing, the answers without a
// playback, the track-count refusal and a destroyed player's calls. The events, which arrive in
// later frames, are the video game's test (Tests/VideoGame).
using System;
using QueltEngine;
using QueltEngine.Video;
using Object = QueltEngine.Object;

public class VideoPlayerChecks : CheckGroup
{
    public override string Name { get { return "Video"; } }

    public override void Run()
    {
        GameObject made = new GameObject("video player checks");
        GameObject audio = new GameObject("video audio checks");
        try
        {
            VideoPlayer player = made.AddComponent<VideoPlayer>();
            Check.True(player != null, "AddComponent<VideoPlayer>");
            player.playOnAwake = false;
            CheckSettings(player);
            CheckUrl(player);
            CheckTracks(player, audio.AddComponent<AudioSource>(), audio.AddComponent<AudioSource>());
            CheckWithoutPlayback(player);
            player.renderMode = VideoRenderMode.CameraNearPlane;
            Camera camera = made.AddComponent<Camera>();
            player.targetCamera = camera;
            Check.True(player.targetCamera == camera, "targetCamera");
            player.targetCamera = null;
            Check.True(player.targetCamera == null, "targetCamera cleared");
            MeshRenderer renderer = made.AddComponent<MeshRenderer>();
            player.targetMaterialRenderer = renderer;
            Check.True(player.targetMaterialRenderer == renderer, "targetMaterialRenderer");
            Check.True(player.targetTexture == null, "no target texture");
        }
        finally
        {
            Object.DestroyImmediate(made);
            Object.DestroyImmediate(audio);
        }
        CheckDestroyed();
    }

    static void CheckSettings(VideoPlayer player)
    {
        Check.Equal(VideoSource.VideoClip, player.source, "a new player's source");
        Check.True(player.clip == null, "no clip");
        player.playbackSpeed = 2f;
        Check.Equal(2f, player.playbackSpeed, "playbackSpeed");
        player.playbackSpeed = 0f;
        Check.Equal(0.001f, player.playbackSpeed, "speed 0 reads the floor");
        player.playbackSpeed = -3f;
        Check.Equal(0.001f, player.playbackSpeed, "a negative speed reads the floor");
        player.playbackSpeed = float.NaN;
        Check.Equal(0.001f, player.playbackSpeed, "a NaN speed reads the floor");
        Check.True(player.canSetPlaybackSpeed, "canSetPlaybackSpeed");
        player.timeSource = VideoTimeSource.AudioDSPTimeSource;
        Check.Equal(VideoTimeSource.GameTimeSource, player.timeSource, "timeSource reads 1 after a set");
        Check.True(!player.canSetTimeSource, "canSetTimeSource");
        player.timeReference = VideoTimeReference.ExternalTime;
        Check.Equal(VideoTimeReference.ExternalTime, player.timeReference, "timeReference");
        player.externalReferenceTime = 1.25;
        Check.Equal(1.25, player.externalReferenceTime, "externalReferenceTime");
        player.timeReference = VideoTimeReference.Freerun;
        player.isLooping = true;
        Check.True(player.isLooping, "isLooping");
        player.isLooping = false;
        player.aspectRatio = VideoAspectRatio.FitInside;
        Check.Equal(VideoAspectRatio.FitInside, player.aspectRatio, "aspectRatio");
        player.renderMode = VideoRenderMode.APIOnly;
        Check.Equal(VideoRenderMode.APIOnly, player.renderMode, "renderMode");
        player.targetCameraAlpha = 0.5f;
        Check.Equal(0.5f, player.targetCameraAlpha, "targetCameraAlpha");
        Check.Equal("_MainTex", player.targetMaterialProperty, "the default material property");
        player.targetMaterialProperty = "_DetailTex";
        Check.Equal("_DetailTex", player.targetMaterialProperty, "targetMaterialProperty");
        player.waitForFirstFrame = false;
        Check.True(!player.waitForFirstFrame, "waitForFirstFrame");
        player.skipOnDrop = false;
        Check.True(!player.skipOnDrop, "skipOnDrop");
        player.sendFrameReadyEvents = true;
        Check.True(player.sendFrameReadyEvents, "sendFrameReadyEvents");
        player.audioOutputMode = VideoAudioOutputMode.AudioSource;
        Check.Equal(VideoAudioOutputMode.AudioSource, player.audioOutputMode, "audioOutputMode");
        Check.True(!player.playOnAwake, "playOnAwake");
    }

    static void CheckUrl(VideoPlayer player)
    {
        player.url = "clips/intro.webm";
        Check.Equal(VideoSource.Url, player.source, "a WebM URL switches the source");
        Check.Equal("clips/intro.webm", player.url, "url");
        // Not WebM: an error event later, and nothing changes now.
        player.url = "clips/intro.unknown";
        Check.Equal("clips/intro.webm", player.url, "an unrecognised URL leaves the URL");
        Check.Equal(VideoSource.Url, player.source, "and the source");
        player.source = VideoSource.VideoClip;
        Check.Equal("", player.url, "a clip source reads an empty URL");
        player.source = VideoSource.Url;
    }

    static void CheckTracks(VideoPlayer player, AudioSource first, AudioSource second)
    {
        Check.Equal((ushort)64, VideoPlayer.controlledAudioTrackMaxCount, "controlledAudioTrackMaxCount");
        Check.Throws<ArgumentException>(() => player.controlledAudioTrackCount = 65, "Cannot control more than 64 tracks.",
            "65 controlled tracks");
        player.controlledAudioTrackCount = 64;
        Check.Equal((ushort)64, player.controlledAudioTrackCount, "64 controlled tracks");
        player.controlledAudioTrackCount = 1;
        player.controlledAudioTrackCount = 3;
        Check.True(player.IsAudioTrackEnabled(1) && player.IsAudioTrackEnabled(2), "raising the count adds enabled tracks");
        Check.Equal(1f, player.GetDirectAudioVolume(2), "at volume 1");
        player.EnableAudioTrack(1, false);
        Check.True(!player.IsAudioTrackEnabled(1), "EnableAudioTrack");
        Check.True(!player.IsAudioTrackEnabled(500), "a track beyond the arrays is not enabled");
        player.EnableAudioTrack(500, true);
        player.SetDirectAudioVolume(2, 0.25f);
        Check.Equal(0.25f, player.GetDirectAudioVolume(2), "SetDirectAudioVolume");
        // The mute is kept for a playback with a direct output; the media playback has none.
        player.SetDirectAudioMute(0, true);
        Check.True(!player.GetDirectAudioMute(0), "the direct mute reads the playback's answer");
        player.SetTargetAudioSource(0, first);
        Check.True(player.GetTargetAudioSource(0) == first, "the source of track 0");
        player.SetTargetAudioSource(1, first);
        Check.True(player.GetTargetAudioSource(0) == null, "the same source on track 1 empties track 0's entry");
        Check.True(player.GetTargetAudioSource(1) == first, "the source of track 1");
        player.SetTargetAudioSource(5, second);
        Check.True(player.GetTargetAudioSource(5) == second, "a track beyond the count grows the source array");
        Check.True(player.GetTargetAudioSource(40) == null, "a track beyond the sources reads null");

        // A clip source's track count is the clip's to give.
        player.source = VideoSource.VideoClip;
        player.controlledAudioTrackCount = 5;
        Check.Equal((ushort)3, player.controlledAudioTrackCount, "a clip source's track count cannot be set");
        player.source = VideoSource.Url;
        Check.Equal("clips/intro.webm", player.url, "the URL comes back with the URL source");
    }

    static void CheckWithoutPlayback(VideoPlayer player)
    {
        Check.True(!player.isPrepared, "isPrepared");
        Check.True(!player.isPlaying, "isPlaying");
        Check.True(!player.canSetTime && !player.canStep && !player.canSetSkipOnDrop, "no seeking or stepping without a playback");
        Check.True(!player.canSetDirectAudioVolume, "canSetDirectAudioVolume");
        Check.True(player.texture == null, "no texture");
        Check.Equal(0ul, player.frameCount, "frameCount");
        Check.Equal(0f, player.frameRate, "frameRate");
        Check.Equal((ushort)0, player.audioTrackCount, "audioTrackCount");
        Check.Equal((ushort)0, player.GetAudioChannelCount(0), "the channels of a URL source's track");
        Check.Equal("", player.GetAudioLanguageCode(0), "the language of a URL source's track");
        player.Stop();
        Check.True(!player.isPrepared && !player.isPlaying, "stop on an idle player");
    }

    static void CheckDestroyed()
    {
        GameObject gone = new GameObject("destroyed video player");
        VideoPlayer player = gone.AddComponent<VideoPlayer>();
        Object.DestroyImmediate(gone);
        Check.Throws<NullReferenceException>(() => player.Play(), null, "Play on a destroyed player");
        Check.Throws<NullReferenceException>(() => { double t = player.time; }, null, "time of a destroyed player");
        Check.Throws<NullReferenceException>(() => player.url = "a.webm", null, "url of a destroyed player");
        Check.Throws<NullReferenceException>(() => player.SetTargetAudioSource(0, null), null, "a track of a destroyed player");
    }
}

// The video player as scripts see it: the control and per-track calls over the internal calls,
// whose declarations the build generates from the video module's table, and the events. The engine
// calls the static Invoke*Callback_Internal methods at the end of the player's update, once per
// queued event, in the order the events happened.
namespace QueltEngine.Video
{
    public sealed partial class VideoPlayer : Behaviour
    {
        public delegate void EventHandler(VideoPlayer source);
        public delegate void ErrorEventHandler(VideoPlayer source, string message);
        public delegate void FrameReadyEventHandler(VideoPlayer source, long frameIdx);
        public delegate void TimeEventHandler(VideoPlayer source, double seconds);

        public event EventHandler prepareCompleted;
        public event EventHandler loopPointReached;
        public event EventHandler started;
        public event EventHandler frameDropped;
        public event ErrorEventHandler errorReceived;
        public event EventHandler seekCompleted;
        public event TimeEventHandler clockResyncOccurred;
        /// <summary>Raised for every presented frame while sendFrameReadyEvents is on.</summary>
        public event FrameReadyEventHandler frameReady;

        /// <summary>Opens the source without playing it; prepareCompleted follows once it is ready.</summary>
        public void Prepare()
        {
            INTERNAL_CALL_Prepare(this);
        }

        public void Play()
        {
            INTERNAL_CALL_Play(this);
        }

        public void Pause()
        {
            INTERNAL_CALL_Pause(this);
        }

        /// <summary>Stops the playback and releases what it rendered into.</summary>
        public void Stop()
        {
            INTERNAL_CALL_Stop(this);
        }

        public ushort GetAudioChannelCount(ushort trackIndex)
        {
            return INTERNAL_CALL_GetAudioChannelCount(this, trackIndex);
        }

        public void EnableAudioTrack(ushort trackIndex, bool enabled)
        {
            INTERNAL_CALL_EnableAudioTrack(this, trackIndex, enabled);
        }

        public bool IsAudioTrackEnabled(ushort trackIndex)
        {
            return INTERNAL_CALL_IsAudioTrackEnabled(this, trackIndex);
        }

        public float GetDirectAudioVolume(ushort trackIndex)
        {
            return INTERNAL_CALL_GetDirectAudioVolume(this, trackIndex);
        }

        public void SetDirectAudioVolume(ushort trackIndex, float volume)
        {
            INTERNAL_CALL_SetDirectAudioVolume(this, trackIndex, volume);
        }

        public bool GetDirectAudioMute(ushort trackIndex)
        {
            return INTERNAL_CALL_GetDirectAudioMute(this, trackIndex);
        }

        public void SetDirectAudioMute(ushort trackIndex, bool mute)
        {
            INTERNAL_CALL_SetDirectAudioMute(this, trackIndex, mute);
        }

        /// <summary>Routes the track into the source; a source already routing another track leaves it.</summary>
        public void SetTargetAudioSource(ushort trackIndex, AudioSource source)
        {
            INTERNAL_CALL_SetTargetAudioSource(this, trackIndex, source);
        }

        static void InvokeClockResyncOccurredCallback_Internal(VideoPlayer source, double seconds)
        {
            if (source.clockResyncOccurred != null)
                source.clockResyncOccurred(source, seconds);
        }

        static void InvokeErrorReceivedCallback_Internal(VideoPlayer source, string errorStr)
        {
            if (source.errorReceived != null)
                source.errorReceived(source, errorStr);
        }

        static void InvokeFrameDroppedCallback_Internal(VideoPlayer source)
        {
            if (source.frameDropped != null)
                source.frameDropped(source);
        }

        static void InvokeFrameReadyCallback_Internal(VideoPlayer source, long frameIdx)
        {
            if (source.frameReady != null)
                source.frameReady(source, frameIdx);
        }

        static void InvokeLoopPointReachedCallback_Internal(VideoPlayer source)
        {
            if (source.loopPointReached != null)
                source.loopPointReached(source);
        }

        static void InvokePrepareCompletedCallback_Internal(VideoPlayer source)
        {
            if (source.prepareCompleted != null)
                source.prepareCompleted(source);
        }

        static void InvokeSeekCompletedCallback_Internal(VideoPlayer source)
        {
            if (source.seekCompleted != null)
                source.seekCompleted(source);
        }

        static void InvokeStartedCallback_Internal(VideoPlayer source)
        {
            if (source.started != null)
                source.started(source);
        }
    }
}

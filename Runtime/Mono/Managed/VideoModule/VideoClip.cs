// The imported-video asset as scripts see it: the per-track queries over the internal calls, whose
// declarations the build generates from the video module's table.
namespace QueltEngine.Video
{
    public sealed partial class VideoClip : Object
    {
        private VideoClip() {}

        /// <summary>The channels of the track; 0 beyond the clip's tracks.</summary>
        public ushort GetAudioChannelCount(ushort audioTrackIdx)
        {
            return INTERNAL_CALL_GetAudioChannelCount(this, audioTrackIdx);
        }

        /// <summary>The sample rate of the track in Hz; 0 beyond the clip's tracks.</summary>
        public uint GetAudioSampleRate(ushort audioTrackIdx)
        {
            return INTERNAL_CALL_GetAudioSampleRate(this, audioTrackIdx);
        }
    }
}

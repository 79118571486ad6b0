// A sound asset. A clip a script made with a reader callback asks it for samples as it plays, and
// tells its position callback where playback moved; the engine calls the two methods below on the
// clip's object from the kit's threads, attached to the runtime.
namespace QueltEngine
{
    public sealed partial class AudioClip : Object
    {
        /// <summary>Fills data with the next interleaved samples.</summary>
        public delegate void PCMReaderCallback(float[] data);
        /// <summary>Playback moved to position (in sample frames).</summary>
        public delegate void PCMSetPositionCallback(int position);

        event PCMReaderCallback m_PCMReaderCallback;
        event PCMSetPositionCallback m_PCMSetPositionCallback;

        AudioClip() {}

        internal void SetCallbacks(PCMReaderCallback reader, PCMSetPositionCallback setPosition)
        {
            m_PCMReaderCallback = reader;
            m_PCMSetPositionCallback = setPosition;
        }

        void InvokePCMReaderCallback_Internal(float[] data)
        {
            if (m_PCMReaderCallback != null)
                m_PCMReaderCallback(data);
        }

        void InvokePCMSetPositionCallback_Internal(int position)
        {
            if (m_PCMSetPositionCallback != null)
                m_PCMSetPositionCallback(position);
        }
    }
}

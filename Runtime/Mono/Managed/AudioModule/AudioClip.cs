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

        /// <summary>A clip whose samples come from script: lengthSamples frames of channels floats at frequency.</summary>
        public static AudioClip Create(string name, int lengthSamples, int channels, int frequency, bool stream)
        {
            return Create(name, lengthSamples, channels, frequency, stream, null, null);
        }

        public static AudioClip Create(string name, int lengthSamples, int channels, int frequency, bool stream,
            PCMReaderCallback pcmreadercallback)
        {
            return Create(name, lengthSamples, channels, frequency, stream, pcmreadercallback, null);
        }

        /// <summary>The reader fills each block as it plays (a stream) or the whole clip once (a sample);
        /// the position callback hears where playback moved. The engine refuses bad counts with an error.</summary>
        public static AudioClip Create(string name, int lengthSamples, int channels, int frequency, bool stream,
            PCMReaderCallback pcmreadercallback, PCMSetPositionCallback pcmsetpositioncallback)
        {
            if (name == null)
                throw new System.NullReferenceException();
            AudioClip clip = Construct_Internal();
            // The callbacks come first: a sample is read whole while it is made.
            clip.SetCallbacks(pcmreadercallback, pcmsetpositioncallback);
            clip.Init_Internal(name, lengthSamples, channels, frequency, stream);
            return clip;
        }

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

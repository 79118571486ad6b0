// A handler on the engine's audio configuration notification, for the audio tests that raise it
// from native code: each notification it hears is written down as "changed device" or "changed
// script", one per line; armed, it throws after writing.
using QueltEngine;

namespace QueltTests
{
    public static class AudioConfigurationLog
    {
        static string s_Log = "";
        static bool s_Subscribed;
        static bool s_Throw;

        static void OnChanged(bool deviceWasChanged)
        {
            s_Log += "changed " + (deviceWasChanged ? "device" : "script") + "\n";
            if (s_Throw)
                throw new System.InvalidOperationException("handler failed");
        }

        // Subscribes once per domain, disarms and empties the log.
        public static void Listen()
        {
            if (!s_Subscribed)
            {
                AudioSettings.OnAudioConfigurationChanged += OnChanged;
                s_Subscribed = true;
            }
            s_Throw = false;
            s_Log = "";
        }

        public static void ThrowFromNowOn() { s_Throw = true; }

        // The notifications heard since the last call, emptied.
        public static string Take()
        {
            string log = s_Log;
            s_Log = "";
            return log;
        }

        // What the settings' internal calls answer, as "rate dspTime>=0".
        public static string ReadSettings()
        {
            return AudioSettings.outputSampleRate + " " + (AudioSettings.dspTime >= 0.0 ? "clock" : "negative");
        }
    }
}

namespace QueltTests
{
    // A clip and a source as the engine would hand them to scripts (wrappers linked to nothing),
    // with callbacks that write down what the engine's invokers asked of them.
    public static class AudioModuleCallbackLog
    {
        static string s_Log = "";
        static bool s_SubscribedToPlay;
        const System.Reflection.BindingFlags kHidden = System.Reflection.BindingFlags.NonPublic |
            System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.Static;

        static void Read(float[] data)
        {
            for (int index = 0; index < data.Length; ++index)
                data[index] = index * 0.5f;
            s_Log += "read " + data.Length + "\n";
        }

        static void SetPosition(int position)
        {
            s_Log += "position " + position + "\n";
            if (position < 0)
                throw new System.ArgumentOutOfRangeException("position");
        }

        static void Played(AudioSource source)
        {
            s_Log += "played " + source.GetType().Name + "\n";
        }

        public static object MakeClip()
        {
            object clip = System.Runtime.Serialization.FormatterServices.GetUninitializedObject(typeof(AudioClip));
            typeof(AudioClip).GetMethod("SetCallbacks", kHidden).Invoke(clip,
                new object[] { (AudioClip.PCMReaderCallback)Read, (AudioClip.PCMSetPositionCallback)SetPosition });
            return clip;
        }

        public static object MakeSource()
        {
            if (!s_SubscribedToPlay)
            {
                System.Reflection.EventInfo played = typeof(AudioSettings).GetEvent("OnAudioSourcePlay", kHidden);
                played.GetAddMethod(true).Invoke(null, new object[] { (System.Action<AudioSource>)Played });
                s_SubscribedToPlay = true;
            }
            return System.Runtime.Serialization.FormatterServices.GetUninitializedObject(typeof(AudioSource));
        }

        public static float[] MakeSamples(int count) { return new float[count]; }

        public static string Describe(float[] data)
        {
            string text = "";
            for (int index = 0; index < data.Length; ++index)
                text += (index == 0 ? "" : " ") + data[index].ToString(System.Globalization.CultureInfo.InvariantCulture);
            return text;
        }

        public static string Take()
        {
            string log = s_Log;
            s_Log = "";
            return log;
        }
    }
}

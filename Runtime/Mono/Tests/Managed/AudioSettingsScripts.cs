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

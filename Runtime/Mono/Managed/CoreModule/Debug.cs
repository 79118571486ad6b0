// The log as scripts write to it: each call is one entry of the player log.
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public static partial class Debug
    {
        // The entry kinds of Internal_Log.
        const int kLogError = 0;
        const int kLogWarning = 2;
        const int kLogMessage = 3;

        public static void Log(object message) { Internal_Log(kLogMessage, Text(message), null); }
        public static void Log(object message, Object context) { Internal_Log(kLogMessage, Text(message), context); }
        public static void LogWarning(object message) { Internal_Log(kLogWarning, Text(message), null); }
        public static void LogWarning(object message, Object context) { Internal_Log(kLogWarning, Text(message), context); }
        public static void LogError(object message) { Internal_Log(kLogError, Text(message), null); }
        public static void LogError(object message, Object context) { Internal_Log(kLogError, Text(message), context); }

        public static void LogFormat(string format, params object[] args) { Log(string.Format(format, args)); }

        static string Text(object message)
        {
            return message != null ? message.ToString() : "Null";
        }
    }
}

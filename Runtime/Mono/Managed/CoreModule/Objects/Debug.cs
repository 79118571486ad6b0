// The log as scripts write to it: each call is one entry of the player log, attributed to the
// context object when one is given and the call runs on the main thread.
using System;

namespace QueltEngine
{
    /// The kinds of log entry scripts write.
    public enum LogType
    {
        Error = 0,
        Assert = 1,
        Warning = 2,
        Log = 3,
        Exception = 4,
    }

    public sealed partial class DebugLogHandler
    {
        DebugLogHandler() {}
    }

    public sealed partial class QueltLogWriter
    {
        QueltLogWriter() {}
    }

    public sealed partial class QueltEventQueueSystem
    {
        QueltEventQueueSystem() {}
    }

    public sealed partial class Debug
    {
        Debug() {}

        public static void Log(object message) { DebugLogHandler.Internal_Log(LogType.Log, Text(message), null); }
        public static void Log(object message, Object context) { DebugLogHandler.Internal_Log(LogType.Log, Text(message), context); }
        public static void LogWarning(object message) { DebugLogHandler.Internal_Log(LogType.Warning, Text(message), null); }
        public static void LogWarning(object message, Object context) { DebugLogHandler.Internal_Log(LogType.Warning, Text(message), context); }
        public static void LogError(object message) { DebugLogHandler.Internal_Log(LogType.Error, Text(message), null); }
        public static void LogError(object message, Object context) { DebugLogHandler.Internal_Log(LogType.Error, Text(message), context); }
        public static void LogAssertion(object message) { DebugLogHandler.Internal_Log(LogType.Assert, Text(message), null); }
        public static void LogException(Exception exception) { DebugLogHandler.Internal_LogException(exception, null); }
        public static void LogException(Exception exception, Object context) { DebugLogHandler.Internal_LogException(exception, context); }
        public static void LogFormat(string format, params object[] args) { Log(string.Format(format, args)); }

        public static void DrawLine(Vector3 start, Vector3 end, Color color, float duration, bool depthTest)
        {
            INTERNAL_CALL_DrawLine(ref start, ref end, ref color, duration, depthTest);
        }

        static string Text(object message)
        {
            return message != null ? message.ToString() : "Null";
        }
    }
}

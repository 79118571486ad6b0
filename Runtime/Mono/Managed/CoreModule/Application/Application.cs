// What scripts ask of the running player itself: its paths, identity and run mode, quitting, the
// stack-trace mode per log type, and the log events. Scripts listening to the log events are told
// of every log entry; the engine forwards entries only while someone listens.
using System;

namespace QueltEngine
{
    /// The platform a player runs on.
    public enum RuntimePlatform
    {
        LinuxPlayer = 13,
    }

    /// How much stack trace a log entry of a type carries.
    public enum StackTraceLogType
    {
        None = 0,
        ScriptOnly = 1,
        Full = 2,
    }

    /// The priority of background loading.
    public enum ThreadPriority
    {
        Low = 0,
        BelowNormal = 1,
        Normal = 2,
        High = 4,
    }

    public enum NetworkReachability
    {
        NotReachable = 0,
        ReachableViaCarrierDataNetwork = 1,
        ReachableViaLocalAreaNetwork = 2,
    }

    [Flags]
    public enum UserAuthorization
    {
        WebCam = 1,
        Microphone = 2,
    }

    public enum ApplicationInstallMode
    {
        Unknown = 0,
    }

    public enum ApplicationSandboxType
    {
        Unknown = 0,
    }

    /// The user's interface language.
    public enum SystemLanguage
    {
        Afrikaans = 0, Arabic = 1, Basque = 2, Belarusian = 3, Bulgarian = 4, Catalan = 5, Chinese = 6, Czech = 7,
        Danish = 8, Dutch = 9, English = 10, Estonian = 11, Faroese = 12, Finnish = 13, French = 14, German = 15,
        Greek = 16, Hebrew = 17, Hungarian = 18, Icelandic = 19, Indonesian = 20, Italian = 21, Japanese = 22,
        Korean = 23, Latvian = 24, Lithuanian = 25, Norwegian = 26, Polish = 27, Portuguese = 28, Romanian = 29,
        Russian = 30, SerboCroatian = 31, Slovak = 32, Slovenian = 33, Spanish = 34, Swedish = 35, Thai = 36,
        Turkish = 37, Ukrainian = 38, Vietnamese = 39, ChineseSimplified = 40, ChineseTraditional = 41, Unknown = 42,
    }

    public partial class Application
    {
        /// Receives one log entry: its message, its stack trace and its type.
        public delegate void LogCallback(string condition, string stackTrace, LogType type);
        public delegate void AdvertisingIdentifierCallback(string advertisingId, bool trackingEnabled, string errorMsg);

        static LogCallback s_LogCallbackHandler;
        static LogCallback s_LogCallbackHandlerThreaded;

        /// Entries logged on the main thread.
        public static event LogCallback logMessageReceived
        {
            add { s_LogCallbackHandler += value; UpdateLogCallbackDefined(); }
            remove { s_LogCallbackHandler -= value; UpdateLogCallbackDefined(); }
        }

        /// Entries logged on any thread that runs scripts; the handlers must be thread-safe.
        public static event LogCallback logMessageReceivedThreaded
        {
            add { s_LogCallbackHandlerThreaded += value; UpdateLogCallbackDefined(); }
            remove { s_LogCallbackHandlerThreaded -= value; UpdateLogCallbackDefined(); }
        }

        static void UpdateLogCallbackDefined()
        {
            SetLogCallbackDefined(s_LogCallbackHandler != null || s_LogCallbackHandlerThreaded != null);
        }

        // The engine's forwarder calls this for every entry while a handler is set.
        static void CallLogCallback(string logString, string stackTrace, LogType type, bool invokedOnMainThread)
        {
            if (invokedOnMainThread)
            {
                LogCallback handler = s_LogCallbackHandler;
                if (handler != null)
                    handler(logString, stackTrace, type);
            }
            LogCallback threadedHandler = s_LogCallbackHandlerThreaded;
            if (threadedHandler != null)
                threadedHandler(logString, stackTrace, type);
        }

        /// Calls a function of the page hosting the player; a desktop player only logs the call.
        public static void ExternalCall(string functionName, params object[] args)
        {
            Internal_ExternalCall(BuildInvocationForArguments(functionName, args));
        }

        static string BuildInvocationForArguments(string functionName, object[] args)
        {
            System.Text.StringBuilder text = new System.Text.StringBuilder(functionName);
            text.Append('(');
            for (int i = 0; args != null && i < args.Length; ++i)
            {
                if (i > 0)
                    text.Append(',');
                text.Append('"').Append(args[i] != null ? args[i].ToString() : "").Append('"');
            }
            return text.Append(')').Append(';').ToString();
        }
    }
}

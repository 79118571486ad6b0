// The scripts' notification of the connect session's state changes; the engine calls
// CallSessionStateChanged on the main thread after each change, with the state it now reads.
namespace QueltEngine.Analytics
{
    public static partial class AnalyticsSessionInfo
    {
        public delegate void SessionStateChanged(AnalyticsSessionState sessionState, long sessionId, long sessionElapsedTime,
            bool sessionChanged);

        public static event SessionStateChanged sessionStateChanged;

        internal static void CallSessionStateChanged(AnalyticsSessionState sessionState, long sessionId, long sessionElapsedTime,
            bool sessionChanged)
        {
            SessionStateChanged handler = sessionStateChanged;
            if (handler != null)
                handler(sessionState, sessionId, sessionElapsedTime, sessionChanged);
        }
    }
}

// The states of the connect session that AnalyticsSessionInfo reports; its elapsed time grows only
// while the session is started or resumed.
namespace QueltEngine.Analytics
{
    public enum AnalyticsSessionState
    {
        Stopped = 0,
        Started = 1,
        Paused = 2,
        Resumed = 3,
    }
}

// The analytics session as this player has it: no connect services start a session, so it reads
// stopped with identifier 0 and an elapsed time that stays fixed however long the game runs; the
// user identifier is whatever the preferences hold under "quelt.cloud_userid".
using System;
using System.Threading;
using QueltEngine;
using QueltEngine.Analytics;

public class AnalyticsSessionChecks : GraphicsCheckGroup
{
    public override string Name { get { return "AnalyticsSession"; } }

    public override void Run()
    {
        Check.Equal(AnalyticsSessionState.Stopped, AnalyticsSessionInfo.sessionState, "the session state");
        Check.Equal(0L, AnalyticsSessionInfo.sessionId, "the session identifier");
        long elapsed = AnalyticsSessionInfo.sessionElapsedTime;
        Thread.Sleep(20);
        Check.Equal(elapsed, AnalyticsSessionInfo.sessionElapsedTime, "a stopped session's elapsed time stays fixed");

        PlayerPrefs.SetString("quelt.cloud_userid", "check-user-7");
        Check.Equal("check-user-7", AnalyticsSessionInfo.userId, "the user identifier from the preferences");
        PlayerPrefs.DeleteKey("quelt.cloud_userid");
        Check.Equal("", AnalyticsSessionInfo.userId, "no user identifier is the empty string");
    }
}

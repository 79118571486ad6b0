// The analytics session as the player runs it: the first scene started it, so it reads started (or
// resumed, after the window's focus came back) with a session identifier whose high half is its low half without the top bit, and an elapsed
// time that grows while the game runs; the analytics service read the user identifier at start-up
// (made and kept under "quelt.cloud_userid" when the preferences held none), and it stays that for
// the run whatever the preferences hold later.
using System;
using System.Threading;
using QueltEngine;
using QueltEngine.Analytics;

public class AnalyticsSessionChecks : GraphicsCheckGroup
{
    public override string Name { get { return "AnalyticsSession"; } }

    public override void Run()
    {
        // The first scene started it; a window that lost and regained the focus since has resumed it.
        AnalyticsSessionState state = AnalyticsSessionInfo.sessionState;
        Check.True(state == AnalyticsSessionState.Started || state == AnalyticsSessionState.Resumed, "a running session: " + state);
        long id = AnalyticsSessionInfo.sessionId;
        Check.True(id != 0, "a session identifier");
        Check.Equal((long)((ulong)id >> 32), (long)((ulong)id & 0x7FFFFFFFUL), "the identifier's high half is its low half without the top bit");
        long elapsed = AnalyticsSessionInfo.sessionElapsedTime;
        Thread.Sleep(20);
        Check.True(AnalyticsSessionInfo.sessionElapsedTime >= elapsed + 20, "a running session's elapsed time grows");

        string userId = AnalyticsSessionInfo.userId;
        Check.True(!string.IsNullOrEmpty(userId), "a user identifier");
        Check.Equal(userId, PlayerPrefs.GetString("quelt.cloud_userid"), "the user identifier kept in the preferences");
        PlayerPrefs.SetString("quelt.cloud_userid", "check-user-7");
        Check.Equal(userId, AnalyticsSessionInfo.userId, "the identifier the session read stays for the run");
        PlayerPrefs.SetString("quelt.cloud_userid", userId);
    }
}

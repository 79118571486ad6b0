// What the audio checks heard the engine log while a call ran: each entry as "Type text", so that
// a check holds the exact messages and their count.
using System;
using System.Collections.Generic;
using QueltEngine;

public static class AudioLogRecorder
{
    /// The entries logged while `action` ran, in order.
    public static string[] During(Action action)
    {
        List<string> heard = new List<string>();
        Application.LogCallback listener = (condition, stackTrace, type) => heard.Add(type + " " + condition);
        Application.logMessageReceived += listener;
        try
        {
            action();
        }
        finally
        {
            Application.logMessageReceived -= listener;
        }
        return heard.ToArray();
    }

    /// The action logs exactly `expected` (in order) and nothing else.
    public static void Expect(Action action, string what, params string[] expected)
    {
        string[] heard = During(action);
        Check.Equal(string.Join(" | ", expected), string.Join(" | ", heard), what);
    }
}

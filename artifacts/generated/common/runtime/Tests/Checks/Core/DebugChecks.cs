// Debug, the log writer and Hash128: the switches of a player without developer console, logging
// from a worker thread, and the text round trip of a hash.
using System;
using System.Threading;
using QueltEngine;
using Object = QueltEngine.Object;

public class DebugChecks : CheckGroup
{
    public override string Name { get { return "Debug"; } }

    public override void Run()
    {
        Debug.developerConsoleVisible = true;
        Check.Equal(false, Debug.developerConsoleVisible, "the player has no developer console");
        Debug.ClearDeveloperConsole();
        bool debugBuild = Debug.isDebugBuild;
        Debug.Break();
        QueltLogWriter.WriteStringToQueltLog(null);
        QueltLogWriter.WriteStringToQueltLog("DebugChecks: written as it is\n");

        // The context is a live engine object made before the thread starts: a worker resolves no
        // context (its entry carries 0) instead of reading the object off the main thread.
        GameObject context = new GameObject("DebugChecksContext");
        Exception failure = null;
        Thread worker = new Thread(() => {
            try
            {
                Debug.Log("DebugChecks: logged from a worker thread", context);
                Debug.LogAssertion("DebugChecks: an assert entry");
            }
            catch (Exception exception)
            {
                failure = exception;
            }
        });
        worker.Start();
        worker.Join();
        Check.True(failure == null, "logging from a worker thread: " + failure);
        Object.DestroyImmediate(context);

        const string text = "0123456789abcdefFEDCBA9876543210";
        Hash128 hash = Hash128.Parse(text);
        Check.Equal(text.ToLowerInvariant(), hash.ToString(), "a hash's text round trip");
        Check.Equal(hash, Hash128.Parse(hash.ToString()), "parsing the printed text gives the hash back");
        Check.Equal("ab000000000000000000000000000000", Hash128.Parse("abc").ToString(), "an odd last digit is ignored");
        Check.Equal("00000000000000000000000000000000", Hash128.Parse("zz").ToString(), "non-digits count as 0");
        Check.Equal("00000000000000000000000000000000", Hash128.Parse(null).ToString(), "null parses as empty");
        Check.Equal("01000000020000000300000004000000", new Hash128(1u, 2u, 3u, 4u).ToString(), "words print in memory order");
        Check.Equal(false, debugBuild, "the check game is written as no debug build");
    }
}

// The lines the network game's tests read: "CHECK <name> PASS" or "CHECK <name> FAIL <detail>",
// one a check, and "CHECK done PASS" once a player has nothing more to check. A check's name is one
// word; the detail is kept on one line so that a test can quote it.
using QueltEngine;

public static class NetworkGameCheck
{
    public static void Pass(string name)
    {
        Debug.Log("CHECK " + name + " PASS");
    }

    public static void Fail(string name, string detail)
    {
        Debug.Log("CHECK " + name + " FAIL " + OneLine(detail));
    }

    /// PASS when `passed`, else FAIL with `detail`; answers `passed`.
    public static bool That(string name, bool passed, string detail)
    {
        if (passed)
            Pass(name);
        else
            Fail(name, detail);
        return passed;
    }

    /// PASS when the two are equal, else FAIL naming both.
    public static bool Equal<T>(string name, T expected, T actual)
    {
        bool equal = object.Equals(expected, actual);
        return That(name, equal, equal ? "" : "expected '" + expected + "' got '" + actual + "'");
    }

    /// Logs the end of a player's checks and quits it.
    public static void Done()
    {
        Pass("done");
        Application.Quit();
    }

    static string OneLine(string text)
    {
        if (text == null)
            return "(null)";
        return text.Replace("\r", "\\r").Replace("\n", "\\n");
    }
}

// What a network game player was started for, read from its command line: "-run NAME" picks the
// run whose scripts act (the others stay idle), "-role NAME" the role this player takes in it and
// "-frames N" its frame bound; a run reads its own options ("-port 8080", "-master 127.0.0.1:23466")
// with Option and IntOption.
using System;
using System.Globalization;

public static class NetworkGameCommandLine
{
    static string[] s_Arguments;

    static string[] Arguments
    {
        get
        {
            if (s_Arguments == null)
                s_Arguments = Environment.GetCommandLineArgs();
            return s_Arguments;
        }
    }

    public static string Run { get { return Option("-run", ""); } }
    public static string Role { get { return Option("-role", ""); } }

    public static bool IsRun(string name)
    {
        return Run == name;
    }

    /// The word after `name` (the last one when given twice), or `fallback` when there is none.
    public static string Option(string name, string fallback)
    {
        string value = fallback;
        string[] arguments = Arguments;
        for (int i = 0; i + 1 < arguments.Length; ++i)
            if (arguments[i] == name)
                value = arguments[i + 1];
        return value;
    }

    /// The option as a number, or `fallback` when it is missing or not a number.
    public static int IntOption(string name, int fallback)
    {
        int value;
        return int.TryParse(Option(name, ""), NumberStyles.Integer, CultureInfo.InvariantCulture, out value) ? value : fallback;
    }
}

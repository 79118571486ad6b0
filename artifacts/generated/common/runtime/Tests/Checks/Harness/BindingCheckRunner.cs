// The check harness: the one script of the check game's first scene. In its Start it runs every
// check group of this assembly, in the order of their names, logs "PASS <group>" or
// "FAIL <group>: <reason>" for each, then quits the game. A binding family adds its checks as one
// more CheckGroup subclass in a file of this folder; the runner finds it by reflection. The groups
// that need a graphics device derive from GraphicsCheckGroup: the headless run skips them, and a
// windowed run with "-checkGraphics" on the command line runs them alone.
using System;
using System.Collections.Generic;
using QueltEngine;
using Object = QueltEngine.Object;

public abstract class CheckGroup
{
    /// The script that runs the groups: a live behaviour on an active GameObject.
    public MonoBehaviour host;

    /// The group's name in the PASS and FAIL lines.
    public abstract string Name { get; }
    /// Runs the checks; the first failed one throws.
    public abstract void Run();
}

/// A group that draws or reads the graphics device, run only by the windowed "-checkGraphics" run.
public abstract class GraphicsCheckGroup : CheckGroup
{
    /// True in the second windowed run, which reuses the first one's per-user folders
    /// ("-checkSecondRun"): what the first run stored is there to read.
    public static bool SecondRun { get { return Check.CommandLineHas("-checkSecondRun"); } }
}

/// A failed check, with what was expected and what came instead.
public class CheckFailure : Exception
{
    public CheckFailure(string message) : base(message) {}
}

public static class Check
{
    /// A GameObject whose native object is gone: its wrapper, and those of its components, have no
    /// native object behind them.
    public static GameObject DestroyedGameObject()
    {
        GameObject gameObject = new GameObject("Destroyed");
        Object.DestroyImmediate(gameObject);
        return gameObject;
    }

    /// The argument after `option` on the player's command line, or null.
    public static string CommandLineValue(string option)
    {
        string[] arguments = Environment.GetCommandLineArgs();
        int at = Array.IndexOf(arguments, option);
        return at >= 0 && at + 1 < arguments.Length ? arguments[at + 1] : null;
    }

    /// True when the player's command line holds the argument.
    public static bool CommandLineHas(string argument)
    {
        return Array.IndexOf(Environment.GetCommandLineArgs(), argument) >= 0;
    }

    public static void True(bool condition, string what)
    {
        if (!condition)
            throw new CheckFailure(what);
    }

    public static void Equal<T>(T expected, T actual, string what)
    {
        if (!EqualityComparer<T>.Default.Equals(expected, actual))
            throw new CheckFailure(what + ": expected " + expected + ", got " + actual);
    }

    /// The action must throw exactly TException; with a message, exactly that message.
    public static void Throws<TException>(Action action, string message, string what) where TException : Exception
    {
        try
        {
            action();
        }
        catch (TException exception)
        {
            if (exception.GetType() != typeof(TException))
                throw new CheckFailure(what + ": threw " + exception.GetType().FullName + ", not " + typeof(TException).FullName);
            if (message != null && exception.Message != message)
                throw new CheckFailure(what + ": message \"" + exception.Message + "\", expected \"" + message + "\"");
            return;
        }
        catch (CheckFailure)
        {
            throw;
        }
        catch (Exception exception)
        {
            throw new CheckFailure(what + ": threw " + exception.GetType().FullName + " (" + exception.Message + "), not "
                + typeof(TException).FullName);
        }
        throw new CheckFailure(what + ": threw nothing, expected " + typeof(TException).FullName);
    }

    /// The action must throw ArgumentNullException naming the parameter.
    public static void ThrowsArgumentNull(Action action, string parameter, string what)
    {
        try
        {
            action();
        }
        catch (ArgumentNullException exception)
        {
            Equal(parameter, exception.ParamName, what + ": the parameter");
            return;
        }
        throw new CheckFailure(what + ": no ArgumentNullException");
    }
}

public class BindingCheckRunner : MonoBehaviour
{
    void Start()
    {
        bool graphics = Check.CommandLineHas("-checkGraphics");
        // "-checkGroup NAME" runs that one group alone (a run on another device, say).
        string only = Check.CommandLineValue("-checkGroup");
        List<CheckGroup> groups = new List<CheckGroup>();
        foreach (Type type in typeof(BindingCheckRunner).Assembly.GetTypes())
        {
            if (type.IsSubclassOf(typeof(CheckGroup)) && !type.IsAbstract && type.IsSubclassOf(typeof(GraphicsCheckGroup)) == graphics)
            {
                CheckGroup group = (CheckGroup)Activator.CreateInstance(type);
                if (only == null || group.Name == only)
                    groups.Add(group);
            }
        }
        groups.Sort((a, b) => string.CompareOrdinal(a.Name, b.Name));
        foreach (CheckGroup group in groups)
        {
            group.host = this;
            try
            {
                group.Run();
                Debug.Log("PASS " + group.Name);
            }
            catch (Exception exception)
            {
                Debug.Log("FAIL " + group.Name + ": " + exception.GetType().Name + ": " + exception.Message);
            }
        }
        Debug.Log("Binding checks done: " + groups.Count + " groups");
        Application.Quit();
    }
}

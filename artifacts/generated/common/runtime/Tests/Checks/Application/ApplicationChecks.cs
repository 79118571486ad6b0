// Application: the player's identity, run mode, command line and paths in the check game, the
// stack-trace modes and their refused log types, one log forwarder however often it is asked for,
// listeners told of each entry once (also of a worker thread's), the build tags, the constant
// answers, and URLs handed to the desktop's opener without leaving a zombie behind.
using System;
using System.Collections.Generic;
using System.IO;
using System.Threading;
using QueltEngine;
using Object = QueltEngine.Object;
using ThreadPriority = QueltEngine.ThreadPriority;

public class ApplicationChecks : CheckGroup
{
    public override string Name { get { return "Application"; } }

    public override void Run()
    {
        CheckIdentityAndPaths();
        CheckStackTraceLogTypes();
        CheckLogForwarding();
        CheckLevelsAndConstants();
        CheckOpenURL();
    }

    static void CheckIdentityAndPaths()
    {
        Check.Equal(RuntimePlatform.LinuxPlayer, Application.platform, "the platform");
        Check.Equal(13, (int)Application.platform, "the platform's value");
        Check.Equal(true, Application.isBatchmode, "the harness runs in batch mode");
        Check.Equal(false, Application.isHumanControllingUs, "nobody controls a batch run");
        Check.Equal(false, Application.isTestRun, "no test run");
        Check.Equal(false, Application.isEditor, "a player is no editor");
        Check.Equal(true, Application.isPlaying, "the world plays");
        Check.Equal("Quelt Checks", Application.companyName, "the company");
        Check.Equal("Binding Checks", Application.productName, "the product");

        Check.Equal(true, Application.HasARGV("checkConfigFolder"), "HasARGV of a given option");
        Check.Equal(true, Application.HasARGV("CHECKCONFIGFOLDER"), "options match without regard to case");
        Check.Equal(false, Application.HasARGV("checkNoSuchOption"), "HasARGV of an absent option");
        Check.Equal("", Application.GetValueForARGV("checkNoSuchOption"), "the value of an absent option");
        Check.Equal("", Application.GetValueForARGV("checkLastOption"), "the last argument has no value");
        Check.Equal("", Application.GetValueForARGV("batchmode"), "an option followed by an option has no value");
        Check.Equal(false, Application.HasARGV(null), "a null option name");
        Check.Equal("", Application.GetValueForARGV(null), "the value of a null option name");
        string configFolder = Application.GetValueForARGV("checkConfigFolder");
        string cacheFolder = Application.GetValueForARGV("checkCacheFolder");
        Check.True(configFolder.EndsWith("/quelt3d"), "the value after an option: " + configFolder);

        Check.Equal(configFolder + "/Quelt Checks/Binding Checks", Application.persistentDataPath, "persistentDataPath");
        Check.Equal(cacheFolder + "/Quelt Checks/Binding Checks", Application.temporaryCachePath, "temporaryCachePath");
        string dataPath = Application.dataPath;
        Check.True(dataPath.EndsWith("/QueltPlayer_Data"), "dataPath: " + dataPath);
        Check.Equal(dataPath + "/StreamingAssets", Application.streamingAssetsPath, "streamingAssetsPath");
        Check.Equal(null, Application.srcValue, "srcValue");
        Check.Equal("", Application.absoluteURL, "absoluteURL");
        Check.True(Application.queltVersion.Length > 0, "the engine version");
        Check.Equal(32, Application.buildGUID.Length, "the build GUID's digits");
        Check.Equal("", Application.identifier, "identifier");
        Check.Equal("", Application.installerName, "installerName");
        Check.Equal(ApplicationInstallMode.Unknown, Application.installMode, "installMode");
        Check.Equal(ApplicationSandboxType.Unknown, Application.sandboxType, "sandboxType");
        Check.Equal(false, Application.webSecurityEnabled, "webSecurityEnabled");
        Check.Equal("", Application.webSecurityHostUrl, "webSecurityHostUrl");
        Check.Equal(NetworkReachability.ReachableViaLocalAreaNetwork, Application.internetReachability, "reachability");
    }

    static void CheckStackTraceLogTypes()
    {
        StackTraceLogType[] kept = new StackTraceLogType[5];
        for (int type = 0; type < 5; ++type)
            kept[type] = Application.GetStackTraceLogType((LogType)type);
        for (int type = 0; type < 5; ++type)
        {
            Application.SetStackTraceLogType((LogType)type, StackTraceLogType.Full);
            Check.Equal(StackTraceLogType.Full, Application.GetStackTraceLogType((LogType)type), "the mode of log type " + type);
            Application.SetStackTraceLogType((LogType)type, kept[type]);
        }
        Application.stackTraceLogType = StackTraceLogType.None;
        Check.Equal(StackTraceLogType.None, Application.GetStackTraceLogType(LogType.Log), "stackTraceLogType is the log type's");
        Application.stackTraceLogType = kept[(int)LogType.Log];

        int[] refused = {-1, 5, 6, int.MaxValue, int.MinValue};
        foreach (int type in refused)
        {
            int logType = type;
            Check.Throws<ArgumentException>(() => Application.GetStackTraceLogType((LogType)logType),
                "Invalid LogType " + logType + ": it must be between 0 and 4.", "GetStackTraceLogType(" + logType + ")");
            Check.Throws<ArgumentException>(() => Application.SetStackTraceLogType((LogType)logType, StackTraceLogType.Full),
                "Invalid LogType " + logType + ": it must be between 0 and 4.", "SetStackTraceLogType(" + logType + ")");
        }
        for (int type = 0; type < 5; ++type)
            Check.Equal(kept[type], Application.GetStackTraceLogType((LogType)type), "a refused call changed no mode");
    }

    static void CheckLogForwarding()
    {
        List<string> heard = new List<string>();
        List<string> heardThreaded = new List<string>();
        Application.LogCallback listener = (condition, stackTrace, type) => {
            if (!condition.StartsWith("ApplicationChecks:"))
                return;
            heard.Add(type + " " + condition);
            // A listener that logs is not told of its own entry, and does not loop.
            Debug.Log("ApplicationChecks: logged by a listener");
        };
        Application.LogCallback threadedListener = (condition, stackTrace, type) => {
            if (condition.StartsWith("ApplicationChecks:"))
                lock (heardThreaded)
                    heardThreaded.Add(condition);
        };
        Application.logMessageReceived += listener;
        // Asking for the forwarder again adds no second one.
        PrivateCalls.Call(typeof(Application), "SetLogCallbackDefined", true);
        PrivateCalls.Call(typeof(Application), "SetLogCallbackDefined", true);
        Debug.LogWarning("ApplicationChecks: one warning");
        Check.Equal(1, heard.Count, "one forwarder tells the listener once: " + string.Join(" | ", heard.ToArray()));
        Check.Equal("Warning ApplicationChecks: one warning", heard[0], "the entry's text and type");

        Application.logMessageReceivedThreaded += threadedListener;
        Thread worker = new Thread(() => Debug.Log("ApplicationChecks: from a worker"));
        worker.Start();
        worker.Join();
        Check.Equal(1, heard.Count, "the main-thread listener hears no worker's entry");
        lock (heardThreaded)
            Check.Equal("ApplicationChecks: from a worker", string.Join(" | ", heardThreaded.ToArray()), "the threaded listener hears it once");

        Application.logMessageReceived -= listener;
        Application.logMessageReceivedThreaded -= threadedListener;
        Debug.Log("ApplicationChecks: after the listeners left");
        Check.Equal(1, heard.Count, "no listener, no forwarding");
        // Removing the forwarder when there is none changes nothing.
        PrivateCalls.Call(typeof(Application), "SetLogCallbackDefined", false);

        // A listener's exception is logged, never thrown at the code that logged, and its own entry
        // is not handed back to the listener (which would throw again, and again).
        int thrown = 0;
        Application.LogCallback throwing = (condition, stackTrace, type) => {
            if (!condition.Contains("ApplicationChecks:"))
                return;
            ++thrown;
            throw new InvalidOperationException("ApplicationChecks: a listener threw");
        };
        Application.logMessageReceived += throwing;
        Debug.Log("ApplicationChecks: to a throwing listener");
        Application.logMessageReceived -= throwing;
        Check.Equal(1, thrown, "the throwing listener was told once");
    }

    static void CheckLevelsAndConstants()
    {
        // The check game's build holds two scenes.
        Check.Equal(1.0f, Application.GetStreamProgressForLevel(0), "progress of scene 0");
        Check.Equal(1.0f, Application.GetStreamProgressForLevel(1), "progress of scene 1");
        Check.Equal(0.0f, Application.GetStreamProgressForLevel(2), "progress past the scene count");
        Check.Equal(0.0f, Application.GetStreamProgressForLevel(-1), "progress of -1");
        Check.Equal(true, Application.CanStreamedLevelBeLoaded(1), "scene 1 can be loaded");
        Check.Equal(false, Application.CanStreamedLevelBeLoaded(2), "no scene 2");
        Check.Equal(false, Application.CanStreamedLevelBeLoaded(-1), "no scene -1");
        Check.Equal(false, (bool)PrivateCalls.Call(typeof(Application), "CanStreamedLevelBeLoadedByName", "NoSuchScene"),
            "an unknown scene name");
        Check.Equal(1.0f, (float)PrivateCalls.Call(typeof(Application), "GetStreamProgressForLevelByName", "NoSuchScene"),
            "progress by name");
        Check.Equal(0, Application.streamedBytes, "streamedBytes");
        Check.Equal(false, Application.isLoadingLevel, "no scene is loading during Start");

        Application.DontDestroyOnLoad(null);
        Application.DontDestroyOnLoad(Check.DestroyedGameObject());

        string[] tags = Application.GetBuildTags();
        Application.SetBuildTags(new string[] {"first", null, "third"});
        Check.Equal("first||third", string.Join("|", Application.GetBuildTags()), "a null tag becomes empty, order kept");
        Application.SetBuildTags(new string[0]);
        Check.Equal(0, Application.GetBuildTags().Length, "an empty tag list");
        Application.SetBuildTags(null);
        Check.Equal(0, Application.GetBuildTags().Length, "a null array is no tags");
        Application.SetBuildTags(tags);

        int frameRate = Application.targetFrameRate;
        Application.targetFrameRate = 12345;
        Check.Equal(12345, Application.targetFrameRate, "the target frame rate is stored unchanged");
        Application.targetFrameRate = frameRate;
        bool background = Application.runInBackground;
        Application.runInBackground = !background;
        Check.Equal(!background, Application.runInBackground, "runInBackground is stored");
        Application.runInBackground = background;
        ThreadPriority priority = Application.backgroundLoadingPriority;
        Application.backgroundLoadingPriority = ThreadPriority.Low;
        Check.Equal(ThreadPriority.Low, Application.backgroundLoadingPriority, "backgroundLoadingPriority");
        Application.backgroundLoadingPriority = priority;

        AsyncOperation authorization = Application.RequestUserAuthorization(UserAuthorization.WebCam);
        Check.True(authorization != null, "an authorization request gives an operation");
        Check.Equal(true, authorization.isDone, "the authorization request is done at once");
        Check.Equal(0.0f, authorization.progress, "with progress 0");
        Check.Equal(true, authorization.allowSceneActivation, "the base operation's scene activation");
        Check.Equal(true, Application.HasUserAuthorization(UserAuthorization.Microphone), "authorization is always had");
        Check.True(Enum.IsDefined(typeof(SystemLanguage), Application.systemLanguage), "a system language");

        Check.Equal(false, Application.isWebPlayer, "a player is no web player");
        Check.True(Application.version != null && Application.cloudProjectId != null, "the settings' texts are strings");
        // A desktop player only logs a call meant for a hosting page.
        Application.ExternalCall("checkFunction", 1, null, "two");

        // Mode 3 is no crash.
        Application.ForceCrash(3);
        Application.Unload();
    }

    // The harness put a fake opener first on the path, which appends its argument count and then
    // each of its arguments as one line to the record file.
    static void CheckOpenURL()
    {
        string record = Application.GetValueForARGV("checkOpenURLRecord");
        Check.True(record.Length > 0, "the harness names the opener's record");
        Application.OpenURL("-checks-never-opened");
        Application.OpenURL(null);
        Application.OpenURL("http://quelt.example/a b?c=1&d=\"2\"");
        string expected = "1\nhttp://quelt.example/a b?c=1&d=\"2\"\n";
        string text = WaitForRecord(record, expected);
        Check.Equal(expected, text, "the opener got the URL as its one argument, the refused ones never");
        // Another scheme, or a bare path, never reaches it; a file URL does.
        Application.OpenURL("questgame://level/3 --help");
        Application.OpenURL("/tmp/checks-never-opened.desktop");
        Application.OpenURL("file:///tmp/checks opened.txt");
        expected += "1\nfile:///tmp/checks opened.txt\n";
        text = WaitForRecord(record, expected);
        Check.Equal(expected, text, "only the file URL reached the opener after the refused ones");
        Check.Equal("", ZombieChildren(), "no opener is left as a zombie of the player");
    }

    static string WaitForRecord(string path, string expected)
    {
        string text = "";
        for (int attempt = 0; attempt < 500; ++attempt)
        {
            if (File.Exists(path))
            {
                text = File.ReadAllText(path);
                if (text == expected)
                    break;
            }
            Thread.Sleep(10);
        }
        return text;
    }

    // The player's children that ended without being waited for.
    static string ZombieChildren()
    {
        string self = File.ReadAllText("/proc/self/stat").Split(' ')[0];
        List<string> zombies = new List<string>();
        foreach (string folder in Directory.GetDirectories("/proc"))
        {
            string stat;
            try
            {
                stat = File.ReadAllText(folder + "/stat");
            }
            catch (Exception)
            {
                continue;
            }
            // "pid (name) state ppid ...": the name may hold spaces and parentheses.
            int nameEnd = stat.LastIndexOf(')');
            if (nameEnd < 0)
                continue;
            string[] fields = stat.Substring(nameEnd + 2).Split(' ');
            if (fields.Length > 1 && fields[0] == "Z" && fields[1] == self)
                zombies.Add(stat.Substring(0, nameEnd + 1));
        }
        return string.Join(", ", zombies.ToArray());
    }
}

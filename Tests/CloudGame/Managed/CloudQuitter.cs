// The cloud game's one script: it lets the player run for its seconds of real time, so that the
// analytics service can fetch its configuration and deliver its start-up events, then quits as a
// game would. Each remote settings update is logged with what the scripts then read, and whether
// it came on the thread that runs the game's scripts. At the start it logs the connect settings
// the game was written with, and what a script's writes to them read back (then puts them back).
// Each change of the analytics session's state is logged with what the handler was given. After
// two seconds it throws the same exception from three frames in a row, as a broken game would.
// Each pause and resume of the player is logged; run with "-cloud-game-stay" (a windowed run whose
// test pauses it) it never quits by itself.
using System.Threading;
using QueltEngine;
using QueltEngine.Advertisements;
using QueltEngine.Analytics;
using QueltEngine.Connect;

public class CloudQuitter : MonoBehaviour
{
    const float kSeconds = 10.0f;
    bool m_Quitting;
    int m_Throws;
    bool m_Staying;
    int m_MainThread;

    void Awake()
    {
        m_MainThread = Thread.CurrentThread.ManagedThreadId;
        m_Staying = System.Array.IndexOf(System.Environment.GetCommandLineArgs(), "-cloud-game-stay") >= 0;
        RemoteSettings.Updated += OnRemoteSettingsUpdated;
        AnalyticsSessionInfo.sessionStateChanged += OnSessionStateChanged;
        LogConnectSettings();
        SendTypedEvent();
    }

    // One custom event with a parameter of every kind a script can add, in an order the engine
    // must keep.
    static void SendTypedEvent()
    {
        using (var handler = new QueltAnalyticsHandler())
        using (var data = new CustomEventData("cloud.typed"))
        {
            data.AddString("text", "x");
            data.AddSByte("sbyte", -1);
            data.AddByte("byte", 255);
            data.AddChar("char", '\uffff');
            data.AddInt16("short", -2);
            data.AddUInt16("ushort", 65535);
            data.AddInt64("long", -1L);
            data.AddUInt32("uint", 4294967295u);
            data.AddBool("bool", false);
            data.AddDouble("double", 0.25);
            Debug.Log("CloudGame|custom|" + handler.SendCustomEvent(data));
        }
    }

    static void LogConnectSettings()
    {
        string written = "enabled=" + QueltConnectSettings.enabled + "|testMode=" + QueltConnectSettings.testMode
            + "|initMode=" + QueltConnectSettings.testInitMode + "|config=" + QueltConnectSettings.testConfigUrl
            + "|events=" + QueltConnectSettings.testEventUrl;
        int initMode = QueltConnectSettings.testInitMode;
        string configUrl = QueltConnectSettings.testConfigUrl;
        QueltConnectSettings.testInitMode = 9;
        QueltConnectSettings.testConfigUrl = "https://example.invalid/config";
        QueltAdsSettings.enabled = true;
        QueltAdsSettings.initializeOnStartup = false;
        QueltAdsSettings.testMode = true;
        QueltAdsSettings.SetGameId(RuntimePlatform.LinuxPlayer, "game-7");
        string changed = "initMode=" + QueltConnectSettings.testInitMode + "|config=" + QueltConnectSettings.testConfigUrl
            + "|ads=" + QueltAdsSettings.enabled + "," + QueltAdsSettings.initializeOnStartup + "," + QueltAdsSettings.testMode
            + "|gameId=" + QueltAdsSettings.GetGameId((RuntimePlatform)2);
        QueltConnectSettings.testInitMode = initMode;
        QueltConnectSettings.testConfigUrl = configUrl;
        Debug.Log("CloudGame|connect|" + written + "|then|" + changed);
    }

    static void Crash()
    {
        throw new System.InvalidOperationException("CloudGame crash");
    }

    void OnDestroy()
    {
        RemoteSettings.Updated -= OnRemoteSettingsUpdated;
        AnalyticsSessionInfo.sessionStateChanged -= OnSessionStateChanged;
    }

    void OnSessionStateChanged(AnalyticsSessionState state, long sessionId, long elapsed, bool changed)
    {
        Debug.Log("CloudGame|session|" + state + "|id=" + sessionId + "|elapsed=" + elapsed + "|new=" + changed
            + "|main=" + (Thread.CurrentThread.ManagedThreadId == m_MainThread)
            + "|reads=" + (AnalyticsSessionInfo.sessionState == state && AnalyticsSessionInfo.sessionId == sessionId));
    }

    void OnApplicationPause(bool paused)
    {
        Debug.Log("CloudGame|pause|" + paused);
    }

    void OnRemoteSettingsUpdated()
    {
        Debug.Log("CloudGame|prefs|main=" + (Thread.CurrentThread.ManagedThreadId == m_MainThread)
            + "|k=" + RemoteSettings.GetInt("k", 0) + "|f=" + RemoteSettings.GetFloat("f", 0.0f).ToString("R")
            + "|f-as-int=" + RemoteSettings.GetInt("f", 7) + "|s=" + RemoteSettings.GetString("s", "")
            + "|keys=" + string.Join(",", RemoteSettings.GetKeys()) + "|count=" + RemoteSettings.GetCount()
            + "|has-z=" + RemoteSettings.HasKey("z"));
    }

    void Update()
    {
        if (m_Throws < 3 && Time.realtimeSinceStartup >= 2.0f)
        {
            ++m_Throws;
            Debug.Log("CloudGame|throw|" + m_Throws);
            Crash();
        }
        if (!m_Quitting && !m_Staying && Time.realtimeSinceStartup >= kSeconds)
        {
            m_Quitting = true;
            Debug.Log("CloudGame|quit");
            Application.Quit();
        }
    }
}

// The cloud game's one script: it lets the player run for its seconds of real time, so that the
// analytics service can fetch its configuration and deliver its start-up events, then quits as a
// game would. Each remote settings update is logged with what the scripts then read, and whether
// it came on the thread that runs the game's scripts. At the start it logs the connect settings
// the game was written with, and what a script's writes to them read back (then puts them back).
// Each change of the analytics session's state is logged with what the handler was given. After
// two seconds it throws the same exception from three frames in a row, as a broken game would.
// Each pause and resume of the player is logged; run with "-cloud-game-stay" (a windowed run whose
// test pauses it) it never quits by itself. Its scene draws: a camera made at run time, drawing
// straight to the screen (a multisampled or HDR target would add a draw of its own, the resolve),
// looks at three cubes, each with a material of its own so that none is batched with another;
// once they have been on screen for 200 frames that is logged ("CloudGame|drawn|...").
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
    const int kCubes = 3;
    const int kDrawnFrames = 200;
    int m_FirstFrame = -1;
    bool m_Drawn;

    void Awake()
    {
        m_MainThread = Thread.CurrentThread.ManagedThreadId;
        m_Staying = System.Array.IndexOf(System.Environment.GetCommandLineArgs(), "-cloud-game-stay") >= 0;
        RemoteSettings.Updated += OnRemoteSettingsUpdated;
        AnalyticsSessionInfo.sessionStateChanged += OnSessionStateChanged;
        LogConnectSettings();
        SendTypedEvent();
        MakeDrawnScene();
    }

    static void MakeDrawnScene()
    {
        Camera camera = new GameObject("Cloud Camera").AddComponent<Camera>();
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = Color.black;
        camera.allowMSAA = false;
        camera.allowHDR = false;
        for (int i = 0; i < kCubes; ++i)
        {
            GameObject cube = GameObject.CreatePrimitive(PrimitiveType.Cube);
            cube.transform.position = new Vector3(2.0f * (i - 1), 0.0f, 5.0f);
            cube.GetComponent<Renderer>().material.color = new Color(0.3f * (i + 1), 0.5f, 0.2f, 1.0f);
        }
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
        if (m_FirstFrame < 0)
            m_FirstFrame = Time.frameCount;
        if (!m_Drawn && Time.frameCount - m_FirstFrame >= kDrawnFrames)
        {
            m_Drawn = true;
            Debug.Log("CloudGame|drawn|" + kCubes + " cubes|" + kDrawnFrames + " frames");
        }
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

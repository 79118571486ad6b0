// The cloud game's one script: it lets the player run for its seconds of real time, so that the
// analytics service can fetch its configuration and deliver its start-up events, then quits as a
// game would. Each remote settings update is logged with what the scripts then read, and whether
// it came on the thread that runs the game's scripts.
using System.Threading;
using QueltEngine;

public class CloudQuitter : MonoBehaviour
{
    const float kSeconds = 10.0f;
    bool m_Quitting;
    int m_MainThread;

    void Awake()
    {
        m_MainThread = Thread.CurrentThread.ManagedThreadId;
        RemoteSettings.Updated += OnRemoteSettingsUpdated;
    }

    void OnDestroy()
    {
        RemoteSettings.Updated -= OnRemoteSettingsUpdated;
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
        if (!m_Quitting && Time.realtimeSinceStartup >= kSeconds)
        {
            m_Quitting = true;
            Debug.Log("CloudGame|quit");
            Application.Quit();
        }
    }
}

// The navigation game's probe, on its own GameObject: every frame is 0.02 s of game time (the
// capture frame rate), the four agents are sent to their targets at the first frame, the gate is
// enabled (and so carves the gap shut) at frame 60, and the probe logs A's and B's paths (at the
// first frame and at the frame after the gate's, with the mesh's triangulation and a route that
// has to turn round the gate's carve), every agent's
// position every 10 frames, each link entry and exit and each arrival, takes a screenshot at frame
// 120 and quits once all four arrived or at frame 1500. Tests/NavigationGame/NavigationGame.h
// describes the records.
using System.Globalization;
using QueltEngine;
using QueltEngine.AI;

public class NavigationProbe : MonoBehaviour
{
    const string kPrefix = "NavigationGame|";
    const int kFramesPerSecond = 50;
    const int kGateFrame = 60;
    const int kScreenshotFrame = 120;
    const int kLastFrame = 1500;
    const int kPositionEvery = 10;
    const string kScreenshotName = "NavigationFrame.png";
    static readonly string[] kNames = { "A", "B", "C", "D" };
    static readonly Vector3[] kTargets = { new Vector3(8, 0, 2), new Vector3(-8, 0, 2), new Vector3(8, 0, -6), new Vector3(-8, 0, -6) };
    // From beside the wall's west face to beyond the gate's: the straight line runs into the
    // carve, so the path turns round its corner.
    static readonly Vector3 kRouteStart = new Vector3(-1.2f, 0, 4.5f);
    static readonly Vector3 kRouteEnd = new Vector3(-2, 0, 10);

    readonly NavMeshAgent[] m_Agents = new NavMeshAgent[4];
    readonly bool[] m_OnLink = new bool[4];
    readonly bool[] m_Arrived = new bool[4];
    int m_Frame;
    int m_ArrivedCount;
    bool m_Quitting;

    static string Number(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
    static string Vector(Vector3 value) { return Number(value.x) + "|" + Number(value.y) + "|" + Number(value.z); }
    static void Line(string record) { Debug.Log(kPrefix + record); }

    void Awake()
    {
        Time.captureFramerate = kFramesPerSecond;
        // The steps are counted frames, not time: nothing waits for a display's refresh, so a run
        // takes what its frames cost rather than a sixtieth of a second each.
        QualitySettings.vSyncCount = 0;
    }

    void Start()
    {
        for (int i = 0; i < kNames.Length; ++i)
            m_Agents[i] = GameObject.Find(kNames[i]).GetComponent<NavMeshAgent>();
    }

    void LogCorners(string kind, string name, NavMeshPath path)
    {
        Vector3[] corners = path.corners;
        string record = kind + "|" + m_Frame + "|" + name + "|" + (int)path.status + "|" + corners.Length;
        foreach (Vector3 corner in corners)
            record += "|" + Vector(corner);
        Line(record);
    }

    void LogPath(int agent)
    {
        NavMeshPath path = new NavMeshPath();
        m_Agents[agent].CalculatePath(kTargets[agent], path);
        LogCorners("path", kNames[agent], path);
    }

    void LogGateRoute()
    {
        NavMeshPath path = new NavMeshPath();
        NavMesh.CalculatePath(kRouteStart, kRouteEnd, NavMesh.AllAreas, path);
        LogCorners("route", "gate", path);
    }

    // The navigation mesh as it stands, carved tile included.
    void LogTriangulation()
    {
        NavMeshTriangulation mesh = NavMesh.CalculateTriangulation();
        string record = "mesh|" + m_Frame + "|" + mesh.vertices.Length;
        foreach (Vector3 vertex in mesh.vertices)
            record += "|" + Vector(vertex);
        record += "|" + mesh.indices.Length;
        foreach (int index in mesh.indices)
            record += "|" + index;
        Line(record);
    }

    void Update()
    {
        if (m_Quitting)
        {
            Application.Quit();
            return;
        }
        ++m_Frame;
        if (m_Frame == 1)
        {
            for (int i = 0; i < m_Agents.Length; ++i)
                m_Agents[i].SetDestination(kTargets[i]);
            LogPath(0);
            LogPath(1);
        }
        if (m_Frame == kGateFrame)
            GameObject.Find("Gate").GetComponent<NavMeshObstacle>().enabled = true;
        if (m_Frame == kGateFrame + 1)
        {
            LogPath(0);
            LogPath(1);
            LogGateRoute();
            LogTriangulation();
        }

        for (int i = 0; i < m_Agents.Length; ++i)
        {
            NavMeshAgent agent = m_Agents[i];
            bool onLink = agent.isOnOffMeshLink;
            if (onLink && !m_OnLink[i])
            {
                OffMeshLinkData link = agent.currentOffMeshLinkData;
                Line("linkEnter|" + m_Frame + "|" + kNames[i] + "|" + Vector(link.startPos) + "|" + Vector(link.endPos));
            }
            else if (!onLink && m_OnLink[i])
                Line("linkExit|" + m_Frame + "|" + kNames[i] + "|" + Vector(agent.transform.position));
            m_OnLink[i] = onLink;
            if (m_Frame % kPositionEvery == 0)
                Line("pos|" + m_Frame + "|" + kNames[i] + "|" + Vector(agent.transform.position));
            if (!m_Arrived[i] && m_Frame > 1 && !agent.pathPending && agent.remainingDistance <= 0.01f)
            {
                m_Arrived[i] = true;
                ++m_ArrivedCount;
                Line("arrived|" + m_Frame + "|" + kNames[i] + "|" + Vector(agent.transform.position) + "|" + Number(agent.remainingDistance));
            }
        }

        if (m_Frame == kScreenshotFrame)
            ScreenCapture.CaptureScreenshot(kScreenshotName);
        if (m_ArrivedCount == m_Agents.Length || m_Frame >= kLastFrame)
        {
            Line("done|" + m_Frame);
            m_Quitting = true;
        }
    }
}

// The cluster game's one script: every node logs, each frame, its frame number, Random.value,
// Time.time, the shared custom input, which only the master sets (after logging it, so that
// every node logs the value the master set in the frame before), and the three device inputs
// ("Head" tracker, "Wand" axis, "Trigger" button) that only the master reads from the devices. "-clusterKillAt N" makes this
// node end itself abruptly in frame N, as a crashed machine would. After 600 frames it quits.
using System;
using System.Globalization;
using QueltEngine;

public class ClusterGameProbe : MonoBehaviour
{
    const int kFrames = 600;
    int m_Frame;
    int m_KillAt = -1;

    void Start()
    {
        string[] arguments = Environment.GetCommandLineArgs();
        for (int i = 0; i + 1 < arguments.Length; ++i)
            if (arguments[i] == "-clusterKillAt")
                m_KillAt = int.Parse(arguments[i + 1], CultureInfo.InvariantCulture);
        Debug.Log("CLUSTERNODE index " + ClusterNetwork.nodeIndex + " master " + ClusterNetwork.isMasterOfCluster +
            " disconnected " + ClusterNetwork.isDisconnected);
    }

    void Update()
    {
        ++m_Frame;
        if (m_Frame == m_KillAt)
            Environment.FailFast("cluster node ended at frame " + m_Frame);
        float shared = ClusterInput.GetAxis("Shared");
        Vector3 head = ClusterInput.GetTrackerPosition("Head");
        Quaternion turn = ClusterInput.GetTrackerRotation("Head");
        Debug.Log(string.Format(CultureInfo.InvariantCulture,
            "FRAME {0} random {1:R} time {2:R} shared {3:R} head {4:R} {5:R} {6:R} turn {7:R} {8:R} {9:R} {10:R} axis {11:R} button {12}", m_Frame,
            QueltEngine.Random.value, Time.time, shared, head.x, head.y, head.z, turn.x, turn.y, turn.z, turn.w, ClusterInput.GetAxis("Wand"),
            ClusterInput.GetButton("Trigger")));
        if (ClusterNetwork.isMasterOfCluster)
            ClusterInput.SetAxis("Shared", m_Frame * 0.5f);
        if (m_Frame == kFrames)
            Application.Quit();
    }
}

// The particles game's script: it fixes the frame time, logs every particle of the stored systems
// at the check frames (Tests/ParticlesGame/ParticlesGameTable.h names the records), takes the
// screenshot and loads level1.
using System.Globalization;
using System.Text;
using QueltEngine;
using QueltEngine.SceneManagement;

public class ParticleMilestone : MonoBehaviour
{
    const int kFramesPerSecond = 50;
    const int kScreenshotFrame = 100;
    const string kScreenshotName = "ParticlesFrame.png";
    static readonly int[] kCheckFrames = { 10, 40, 100 };
    static readonly string[] kSystems = { "Box", "Line", "Sparks", "Fountain", "Burst", "Trigger", "Ring", "Skin", "Sheet" };

    ParticleSystem[] m_Systems;
    GameObject m_Ball;
    ParticleSystem.Particle[] m_Particles = new ParticleSystem.Particle[4096];
    int m_Frame;

    void Awake()
    {
        Time.captureFramerate = kFramesPerSecond;
        QualitySettings.vSyncCount = 0;
    }

    void Start()
    {
        m_Systems = new ParticleSystem[kSystems.Length];
        for (int i = 0; i < kSystems.Length; ++i)
        {
            GameObject found = GameObject.Find(kSystems[i]);
            m_Systems[i] = found != null ? found.GetComponent<ParticleSystem>() : null;
            if (m_Systems[i] == null)
                Debug.Log("ParticleMilestone: no system " + kSystems[i]);
        }
        m_Ball = GameObject.Find("Ball");
    }

    static string F(float value)
    {
        return value.ToString("R", CultureInfo.InvariantCulture);
    }

    void Check(int index)
    {
        ParticleSystem system = m_Systems[index];
        if (system == null)
            return;
        string head = "CHECK " + kSystems[index] + " " + m_Frame + " ";
        int count = system.GetParticles(m_Particles);
        Debug.Log(head + "count " + count + " " + F(system.time));
        for (int i = 0; i < count; ++i)
        {
            ParticleSystem.Particle p = m_Particles[i];
            Color32 color = p.GetCurrentColor(system);
            StringBuilder line = new StringBuilder(head);
            line.Append(i).Append(' ');
            line.Append(F(p.position.x)).Append(' ').Append(F(p.position.y)).Append(' ').Append(F(p.position.z)).Append(' ');
            line.Append(F(p.velocity.x)).Append(' ').Append(F(p.velocity.y)).Append(' ').Append(F(p.velocity.z)).Append(' ');
            line.Append(F(p.GetCurrentSize(system))).Append(' ').Append(F(p.rotation)).Append(' ');
            line.Append(color.r).Append(' ').Append(color.g).Append(' ').Append(color.b).Append(' ').Append(color.a).Append(' ');
            line.Append(F(p.startLifetime - p.remainingLifetime)).Append(' ').Append(p.randomSeed);
            Debug.Log(line.ToString());
        }
    }

    void Update()
    {
        ++m_Frame;
        foreach (int frame in kCheckFrames)
        {
            if (frame == m_Frame)
            {
                for (int i = 0; i < kSystems.Length; ++i)
                    Check(i);
                if (m_Ball != null)
                {
                    Vector3 ball = m_Ball.transform.position;
                    Debug.Log("CHECK Ball " + m_Frame + " ball " + F(ball.x) + " " + F(ball.y) + " " + F(ball.z));
                }
            }
        }
        if (m_Frame == kScreenshotFrame)
            ScreenCapture.CaptureScreenshot(kScreenshotName);
        // Level1 (the legacy emitter) has a script of its own, which quits.
        if (m_Frame == kScreenshotFrame + 1)
            SceneManager.LoadScene(1);
    }
}

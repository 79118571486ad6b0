// The walker: every fixed step a SimpleMove at 1.5 m/s along +x, up the low steps and against the
// high one; the first hit of each collider it meets is logged.
using System.Collections.Generic;
using QueltEngine;

public class StairWalker : MonoBehaviour
{
    public static StairWalker Walker;
    static readonly Vector3 kVelocity = new Vector3(1.5f, 0.0f, 0.0f);

    readonly HashSet<Collider> m_Met = new HashSet<Collider>();
    CharacterController m_Controller;

    void Awake()
    {
        Walker = this;
        m_Controller = GetComponent<CharacterController>();
    }

    void FixedUpdate()
    {
        if (PhysicsGameRun.Step <= PhysicsGameRun.kSteps && Time.timeScale > 0.0f)
            m_Controller.SimpleMove(kVelocity);
    }

    void OnControllerColliderHit(ControllerColliderHit hit)
    {
        if (hit.collider == null || !m_Met.Add(hit.collider))
            return;
        PhysicsGameLog.Line("OnControllerColliderHit|" + PhysicsGameRun.Step + "|" + name + "|" + hit.collider.name + "|" +
            PhysicsGameLog.Vector(hit.normal));
    }
}

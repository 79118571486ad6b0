// The car: its centre of mass before the first step, torque on the rear wheels from step 50, and
// its wheels' ground hits and compressions logged at the step before the torque and at the last.
using QueltEngine;

public class CarDriver : MonoBehaviour
{
    public static CarDriver Car;
    const int kTorqueFromStep = 50;
    const float kMotorTorque = 400.0f;
    static readonly Vector3 kCenterOfMass = new Vector3(0.0f, 0.5f, 0.3f);

    WheelCollider[] m_Wheels;
    int m_Steps;

    void Awake()
    {
        Car = this;
        GetComponent<Rigidbody>().centerOfMass = kCenterOfMass;
        // In the order of the car's children: the front pair first.
        Component[] wheels = gameObject.GetComponentsInChildren(typeof(WheelCollider), false);
        m_Wheels = new WheelCollider[wheels.Length];
        for (int i = 0; i < wheels.Length; ++i)
            m_Wheels[i] = (WheelCollider)wheels[i];
    }

    void FixedUpdate()
    {
        ++m_Steps;
        if (m_Steps != kTorqueFromStep)
            return;
        // Settled on its springs by the step before.
        LogWheels(m_Steps - 1);
        for (int i = 2; i < m_Wheels.Length; ++i)
            m_Wheels[i].motorTorque = kMotorTorque;
    }

    // The compression is how far the wheel stands above its fully drooped place, along the body's up.
    public void LogWheels(int step)
    {
        for (int i = 0; i < m_Wheels.Length; ++i)
        {
            WheelCollider wheel = m_Wheels[i];
            WheelHit hit;
            bool grounded = wheel.GetGroundHit(out hit);
            Vector3 position;
            Quaternion rotation;
            wheel.GetWorldPose(out position, out rotation);
            float drop = Vector3.Dot(wheel.transform.TransformPoint(wheel.center) - position, transform.up);
            PhysicsGameLog.Line("wheel|" + step + "|" + i + "|" + (grounded ? 1 : 0) + "|" + PhysicsGameLog.Number(hit.force) + "|" +
                PhysicsGameLog.Number(wheel.suspensionDistance - drop));
        }
    }
}

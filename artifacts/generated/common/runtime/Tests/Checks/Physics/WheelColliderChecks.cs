// The wheel family: a wheel under a body with its values through the wheel's clamps and its
// records both ways, a car of four wheels stepped onto a floor that finds the ground under each
// wheel, a wheel in the air leaving the caller's hit as it was, and a destroyed wheel raising for
// its members.
using System;
using QueltEngine;
using Object = QueltEngine.Object;

public class WheelColliderChecks : CheckGroup
{
    public override string Name { get { return "WheelCollider"; } }

    public override void Run()
    {
        CheckValues();
        CheckGround();
        CheckDestroyed();
    }

    // A body at `position` and one wheel under it, `offset` from it.
    static WheelCollider Wheel(GameObject body, Vector3 offset)
    {
        GameObject holder = new GameObject("Wheel");
        holder.transform.SetParent(body.transform, false);
        holder.transform.localPosition = offset;
        return holder.AddComponent<WheelCollider>();
    }

    static GameObject Body(string name, Vector3 position, float mass)
    {
        GameObject holder = new GameObject(name);
        holder.transform.position = position;
        holder.AddComponent<Rigidbody>().mass = mass;
        return holder;
    }

    static void CheckValues()
    {
        GameObject car = Body("WheelValues", new Vector3(-40f, 90f, -40f), 100f);
        WheelCollider wheel = Wheel(car, Vector3.zero);

        wheel.center = new Vector3(0.1f, -0.2f, 0.3f);
        Check.Equal(new Vector3(0.1f, -0.2f, 0.3f), wheel.center, "the centre");
        wheel.radius = -1f;
        Check.Equal(0f, wheel.radius, "a radius of -1 is stored as 0");
        wheel.radius = 0.4f;
        Check.Equal(0.4f, wheel.radius, "a radius of 0.4");
        wheel.suspensionDistance = 0.3f;
        wheel.forceAppPointDistance = 0.1f;
        Check.True(wheel.suspensionDistance == 0.3f && wheel.forceAppPointDistance == 0.1f, "the suspension lengths");
        wheel.mass = 0f;
        Check.Equal(0.00001f, wheel.mass, "a mass of 0");
        wheel.wheelDampingRate = 0f;
        Check.Equal(0.001f, wheel.wheelDampingRate, "a damping rate of 0");

        JointSpring spring = new JointSpring();
        spring.spring = 35000f;
        spring.damper = 4500f;
        spring.targetPosition = 1.5f;
        wheel.suspensionSpring = spring;
        JointSpring readSpring = wheel.suspensionSpring;
        Check.True(readSpring.spring == 35000f && readSpring.damper == 4500f, "the spring's record");
        Check.Equal(1f, readSpring.targetPosition, "a suspension target of 1.5");

        WheelFrictionCurve forward = new WheelFrictionCurve();
        forward.extremumSlip = 0.4f;
        forward.extremumValue = 1f;
        forward.asymptoteSlip = 0.8f;
        forward.asymptoteValue = 0.5f;
        forward.stiffness = 1f;
        WheelFrictionCurve sideways = forward;
        sideways.extremumSlip = 0.2f;
        sideways.stiffness = 2f;
        wheel.forwardFriction = forward;
        wheel.sidewaysFriction = sideways;
        WheelFrictionCurve readForward = wheel.forwardFriction;
        WheelFrictionCurve readSideways = wheel.sidewaysFriction;
        Check.True(readForward.extremumSlip == 0.4f && readForward.asymptoteValue == 0.5f && readForward.stiffness == 1f,
            "the forward curve");
        Check.True(readSideways.extremumSlip == 0.2f && readSideways.asymptoteSlip == 0.8f && readSideways.stiffness == 2f,
            "the sideways curve, apart from the forward one");

        wheel.steerAngle = 400f;
        Check.Equal(360f, wheel.steerAngle, "a steer angle of 400");
        wheel.steerAngle = 1e-6f;
        Check.Equal(0f, wheel.steerAngle, "a steer angle of 1e-6");
        wheel.steerAngle = 30f;
        Check.Equal(30f, wheel.steerAngle, "a steer angle of 30");
        wheel.motorTorque = 400f;
        wheel.brakeTorque = 50f;
        Check.True(wheel.motorTorque == 400f && wheel.brakeTorque == 50f, "the torques");
        wheel.ConfigureVehicleSubsteps(5f, 12, 15);
        Object.DestroyImmediate(car);
    }

    static void CheckGround()
    {
        GameObject floor = new GameObject("WheelFloor");
        floor.transform.position = new Vector3(40f, -120.5f, 40f);
        BoxCollider ground = floor.AddComponent<BoxCollider>();
        ground.size = new Vector3(20f, 1f, 20f);
        GameObject car = Body("WheelCar", new Vector3(40f, -119.4f, 40f), 1500f);
        // The chassis gives the body its inertia; without a shape it would turn as a point.
        GameObject chassis = new GameObject("WheelChassis");
        chassis.transform.SetParent(car.transform, false);
        chassis.transform.localPosition = new Vector3(0f, 0.5f, 0f);
        chassis.AddComponent<BoxCollider>().size = new Vector3(1.6f, 0.4f, 4f);
        WheelCollider[] wheels = new WheelCollider[4];
        int index = 0;
        foreach (float z in new[] { 1.3f, -1.3f })
            foreach (float x in new[] { 0.8f, -0.8f })
                wheels[index++] = Wheel(car, new Vector3(x, 0f, z));
        GameObject flyer = Body("WheelFlyer", new Vector3(-40f, 200f, 40f), 100f);
        WheelCollider flying = Wheel(flyer, Vector3.zero);

        bool automatic = Physics.autoSimulation;
        Physics.autoSimulation = false;
        Physics.SyncTransforms();
        for (int i = 0; i < 5; ++i)
            Physics.Simulate(0.02f);
        Physics.autoSimulation = automatic;

        foreach (WheelCollider wheel in wheels)
        {
            Check.True(wheel.isGrounded, "a wheel of the car is grounded");
            WheelHit hit;
            Check.True(wheel.GetGroundHit(out hit), "a wheel of the car finds the ground");
            Check.True(hit.collider == ground, "the ground hit names the floor");
            Check.True(Math.Abs(hit.normal.y - 1f) < 1e-3f, "the floor's normal: " + hit.normal);
            Check.True(Math.Abs(hit.point.y + 120f) < 1e-3f, "the contact on the floor's top: " + hit.point);
            Check.True(hit.force > 0f, "the suspension carries the car: " + hit.force);
            Check.True(!float.IsNaN(hit.forwardSlip) && !float.IsNaN(hit.sidewaysSlip), "the slips");
            Check.True(wheel.sprungMass > 0f, "the wheel's share of the car: " + wheel.sprungMass);
            Check.True(!float.IsNaN(wheel.rpm), "the wheel's spin");
            Vector3 position;
            Quaternion rotation;
            wheel.GetWorldPose(out position, out rotation);
            Check.True(position.y > -120f && Math.Abs(position.x - wheel.transform.position.x) < 0.01f,
                "the wheel's pose above the floor: " + position);
        }

        WheelHit kept = new WheelHit();
        kept.force = 7f;
        kept.collider = ground;
        Check.True(!flying.isGrounded, "a wheel in the air is not grounded");
        Check.True(!flying.GetGroundHit(out kept), "a wheel in the air finds no ground");
        Check.True(kept.force == 7f && kept.collider == ground, "a wheel in the air leaves the caller's hit");
        Object.DestroyImmediate(flyer);
        Object.DestroyImmediate(car);
        Object.DestroyImmediate(floor);
    }

    static void CheckDestroyed()
    {
        GameObject car = Body("GoneWheelCar", new Vector3(-40f, 150f, -40f), 100f);
        WheelCollider wheel = Wheel(car, Vector3.zero);
        Object.DestroyImmediate(wheel.gameObject);
        Check.Throws<NullReferenceException>(() => wheel.radius = 1f, "", "radius of a destroyed wheel");
        Check.Throws<NullReferenceException>(() => { Vector3 centre = wheel.center; }, "", "center of a destroyed wheel");
        Check.Throws<NullReferenceException>(() => { WheelHit hit; wheel.GetGroundHit(out hit); }, "",
            "GetGroundHit of a destroyed wheel");
        Check.Throws<NullReferenceException>(() => wheel.motorTorque = 10f, "", "motorTorque of a destroyed wheel");
        Object.DestroyImmediate(car);
    }
}

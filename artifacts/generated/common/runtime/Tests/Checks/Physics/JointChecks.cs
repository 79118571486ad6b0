// The joint family: each kind's settings set here and read back through their records' layouts
// and the configurable joint's clamps, a hinge pendulum whose angle the step moves, the connected
// body's refusal of the own body, the forces of a joint without a kit joint, and a destroyed joint
// raising for its members.
using System;
using QueltEngine;
using Object = QueltEngine.Object;

public class JointChecks : CheckGroup
{
    public override string Name { get { return "Joint"; } }

    public override void Run()
    {
        CheckBase();
        CheckSpringAndCharacter();
        CheckHinge();
        CheckConfigurable();
        CheckDestroyed();
    }

    static GameObject Body(string name, Vector3 position)
    {
        GameObject holder = new GameObject(name);
        holder.transform.position = position;
        holder.AddComponent<BoxCollider>();
        holder.AddComponent<Rigidbody>();
        return holder;
    }

    static void CheckBase()
    {
        GameObject holder = Body("JointBase", new Vector3(0f, 60f, 40f));
        GameObject other = Body("JointOther", new Vector3(0f, 62f, 40f));
        FixedJoint joint = holder.AddComponent<FixedJoint>();
        Rigidbody otherBody = other.GetComponent<Rigidbody>();
        joint.connectedBody = otherBody;
        Check.Equal(otherBody, joint.connectedBody, "the connected body");
        joint.connectedBody = holder.GetComponent<Rigidbody>();
        Check.Equal(otherBody, joint.connectedBody, "the own body is refused (logged)");
        joint.axis = new Vector3(0f, 0f, 1f);
        joint.anchor = new Vector3(0.5f, 0f, 0f);
        joint.autoConfigureConnectedAnchor = false;
        joint.connectedAnchor = new Vector3(0f, -1f, 0f);
        Check.True(joint.axis == new Vector3(0f, 0f, 1f) && joint.anchor == new Vector3(0.5f, 0f, 0f)
            && joint.connectedAnchor == new Vector3(0f, -1f, 0f) && !joint.autoConfigureConnectedAnchor, "the frame");
        joint.breakForce = float.PositiveInfinity;
        joint.breakTorque = 300f;
        Check.True(float.IsPositiveInfinity(joint.breakForce) && joint.breakTorque == 300f, "the break limits");
        joint.enableCollision = true;
        joint.enablePreprocessing = false;
        joint.massScale = 2f;
        joint.connectedMassScale = 0.5f;
        Check.True(joint.enableCollision && !joint.enablePreprocessing && joint.massScale == 2f && joint.connectedMassScale == 0.5f,
            "the flags and mass scales");
        Check.True(!float.IsNaN(joint.currentForce.x) && !float.IsNaN(joint.currentTorque.x), "a live joint's forces are numbers");

        holder.SetActive(false);
        Check.Equal(Vector3.zero, joint.currentForce, "the force without a kit joint");
        Check.Equal(Vector3.zero, joint.currentTorque, "the torque without a kit joint");
        Object.DestroyImmediate(holder);
        Object.DestroyImmediate(other);
    }

    static void CheckSpringAndCharacter()
    {
        GameObject holder = Body("SpringAndCharacter", new Vector3(10f, 60f, 40f));
        SpringJoint spring = holder.AddComponent<SpringJoint>();
        spring.spring = 40f;
        spring.damper = 2f;
        spring.minDistance = 0.5f;
        spring.maxDistance = 1.5f;
        spring.tolerance = 0.01f;
        Check.True(spring.spring == 40f && spring.damper == 2f && spring.minDistance == 0.5f && spring.maxDistance == 1.5f
            && spring.tolerance == 0.01f, "the spring's settings");

        CharacterJoint character = holder.AddComponent<CharacterJoint>();
        character.swingAxis = new Vector3(0f, 0f, 1f);
        Check.Equal(new Vector3(0f, 0f, 1f), character.swingAxis, "the swing axis");
        SoftJointLimit twist = new SoftJointLimit();
        twist.limit = -40f;
        twist.bounciness = 0.25f;
        twist.contactDistance = 0.5f;
        character.lowTwistLimit = twist;
        SoftJointLimit read = character.lowTwistLimit;
        Check.True(read.limit == -40f && read.bounciness == 0.25f && read.contactDistance == 0.5f, "the low twist limit's record");
        SoftJointLimitSpring limitSpring = new SoftJointLimitSpring();
        limitSpring.spring = 7f;
        limitSpring.damper = 3f;
        character.swingLimitSpring = limitSpring;
        Check.True(character.swingLimitSpring.spring == 7f && character.swingLimitSpring.damper == 3f, "the swing limit spring's record");
        character.enableProjection = true;
        character.projectionDistance = 0.2f;
        character.projectionAngle = 400f;
        Check.True(character.enableProjection && character.projectionDistance == 0.2f, "the projection");
        Check.Equal(180f, character.projectionAngle, "a projection angle of 400");
        Object.DestroyImmediate(holder);
    }

    static void CheckHinge()
    {
        GameObject bob = Body("HingeBob", new Vector3(20f, 60f, 40f));
        HingeJoint hinge = bob.AddComponent<HingeJoint>();
        hinge.axis = new Vector3(0f, 0f, 1f);
        hinge.anchor = new Vector3(0f, 2f, 0f);
        JointLimits limits = new JointLimits();
        limits.min = -45f;
        limits.max = 45f;
        limits.bounciness = 0.5f;
        hinge.limits = limits;
        hinge.useLimits = true;
        JointLimits readLimits = hinge.limits;
        Check.True(readLimits.min == -45f && readLimits.max == 45f && readLimits.bounciness == 0.5f, "the limits' record");
        JointMotor motor = new JointMotor();
        motor.targetVelocity = 90f;
        motor.force = 5f;
        motor.freeSpin = true;
        hinge.motor = motor;
        Check.True(hinge.motor.targetVelocity == 90f && hinge.motor.force == 5f && hinge.motor.freeSpin, "the motor's record");
        JointSpring spring = new JointSpring();
        spring.spring = 10f;
        spring.damper = 1f;
        spring.targetPosition = 20f;
        hinge.spring = spring;
        Check.True(hinge.spring.spring == 10f && hinge.spring.targetPosition == 20f, "the spring's record");
        Check.True(hinge.useLimits && !hinge.useMotor && !hinge.useSpring, "the switches");

        Rigidbody body = bob.GetComponent<Rigidbody>();
        body.AddForce(new Vector3(5f, 0f, 0f), ForceMode.VelocityChange);
        bool automatic = Physics.autoSimulation;
        Physics.autoSimulation = false;
        for (int i = 0; i < 10; ++i)
            Physics.Simulate(0.02f);
        Physics.autoSimulation = automatic;
        Check.True(Math.Abs(hinge.angle) > 1f && Math.Abs(hinge.angle) <= 46f, "the pendulum swung within its limits: " + hinge.angle);
        Check.True(!float.IsNaN(hinge.velocity), "the hinge's velocity");
        Object.DestroyImmediate(bob);
    }

    static void CheckConfigurable()
    {
        GameObject holder = Body("Configurable", new Vector3(30f, 60f, 40f));
        ConfigurableJoint joint = holder.AddComponent<ConfigurableJoint>();
        joint.xMotion = ConfigurableJointMotion.Locked;
        joint.angularYMotion = ConfigurableJointMotion.Limited;
        Check.True(joint.xMotion == ConfigurableJointMotion.Locked && joint.yMotion == ConfigurableJointMotion.Free
            && joint.angularYMotion == ConfigurableJointMotion.Limited, "the motions, one axis each");

        SoftJointLimit high = new SoftJointLimit();
        high.limit = 30f;
        joint.highAngularXLimit = high;
        SoftJointLimit low = new SoftJointLimit();
        low.limit = -200f;
        joint.lowAngularXLimit = low;
        Check.Equal(-177f, joint.lowAngularXLimit.limit, "a low twist limit of -200 with the high one at 30");
        low.limit = 50f;
        joint.lowAngularXLimit = low;
        Check.Equal(30f, joint.lowAngularXLimit.limit, "a low twist limit of 50 with the high one at 30");

        SoftJointLimit swing = new SoftJointLimit();
        swing.limit = 1f;
        joint.angularYLimit = swing;
        Check.Equal(3f, joint.angularYLimit.limit, "a swing limit of 1");
        swing.limit = 0f;
        joint.angularZLimit = swing;
        Check.Equal(0f, joint.angularZLimit.limit, "a swing limit of 0");
        SoftJointLimit linear = new SoftJointLimit();
        linear.limit = 0.0001f;
        linear.bounciness = 3f;
        joint.linearLimit = linear;
        Check.True(joint.linearLimit.limit == 0.001f && joint.linearLimit.bounciness == 1f, "a linear limit of 0.0001, bouncing 3");

        joint.targetRotation = new Quaternion(float.NaN, 0f, 0f, 1f);
        Check.Equal(Quaternion.identity, joint.targetRotation, "a target rotation with NaN");
        joint.targetPosition = new Vector3(1f, 2f, 3f);
        joint.targetVelocity = new Vector3(0f, 1f, 0f);
        joint.targetAngularVelocity = new Vector3(0f, 0f, 2f);
        Check.True(joint.targetPosition == new Vector3(1f, 2f, 3f) && joint.targetVelocity == new Vector3(0f, 1f, 0f)
            && joint.targetAngularVelocity == new Vector3(0f, 0f, 2f), "the targets");

        JointDrive drive = new JointDrive();
        drive.positionSpring = 100f;
        drive.positionDamper = -5f;
        drive.maximumForce = 50f;
        joint.angularXDrive = drive;
        JointDrive read = joint.angularXDrive;
        Check.True(read.positionSpring == 100f && read.positionDamper == 0f && read.maximumForce == 50f, "the twist drive's record");
        Check.True(joint.slerpDrive.positionSpring == 0f, "the other drives stay");
        joint.rotationDriveMode = RotationDriveMode.Slerp;
        joint.projectionMode = JointProjectionMode.PositionAndRotation;
        joint.projectionDistance = -1f;
        joint.projectionAngle = 200f;
        Check.True(joint.rotationDriveMode == RotationDriveMode.Slerp && joint.projectionMode == JointProjectionMode.PositionAndRotation,
            "the modes");
        Check.True(joint.projectionDistance == 0f && joint.projectionAngle == 180f, "the projection's ranges");
        joint.secondaryAxis = new Vector3(0f, 0f, 1f);
        joint.configuredInWorldSpace = true;
        joint.swapBodies = true;
        Check.True(joint.secondaryAxis == new Vector3(0f, 0f, 1f) && joint.configuredInWorldSpace && joint.swapBodies, "the frame switches");
        Object.DestroyImmediate(holder);
    }

    static void CheckDestroyed()
    {
        GameObject gone = Body("GoneJoints", new Vector3(40f, 60f, 40f));
        HingeJoint hinge = gone.AddComponent<HingeJoint>();
        ConfigurableJoint configurable = gone.AddComponent<ConfigurableJoint>();
        Object.DestroyImmediate(gone);
        Check.Throws<NullReferenceException>(() => hinge.breakForce = 1f, "", "breakForce of a destroyed joint");
        Check.Throws<NullReferenceException>(() => { Rigidbody body = hinge.connectedBody; }, "", "connectedBody of a destroyed joint");
        Check.Throws<NullReferenceException>(() => { JointLimits limits = hinge.limits; }, "", "limits of a destroyed hinge");
        Check.Throws<NullReferenceException>(() => { Vector3 force = hinge.currentForce; }, "", "currentForce of a destroyed joint");
        Check.Throws<NullReferenceException>(() => configurable.xMotion = ConfigurableJointMotion.Free, "",
            "xMotion of a destroyed configurable joint");
    }
}

// The character controller family: a move onto a floor answering its flags, velocity and grounded
// state, the settings through their corrections, a controller that refuses to be a trigger, and a
// destroyed controller raising for its members.
using System;
using QueltEngine;
using Object = QueltEngine.Object;

public class CharacterControllerChecks : CheckGroup
{
    public override string Name { get { return "CharacterController"; } }

    public override void Run()
    {
        CheckMoves();
        CheckSettings();
        CheckDestroyed();
    }

    static void CheckMoves()
    {
        GameObject floor = new GameObject("ControllerFloor");
        floor.transform.position = new Vector3(0f, -80f, 0f);
        floor.AddComponent<BoxCollider>().size = new Vector3(20f, 1f, 20f);
        GameObject walker = new GameObject("Walker");
        walker.transform.position = new Vector3(0f, -78f, 0f);
        CharacterController controller = walker.AddComponent<CharacterController>();
        Physics.SyncTransforms();

        CollisionFlags flags = controller.Move(new Vector3(0f, -3f, 0f));
        Check.Equal(CollisionFlags.Below, flags, "a move down onto the floor");
        Check.True(controller.isGrounded && controller.collisionFlags == CollisionFlags.Below, "grounded after it");
        // The floor's top is at -79.5; the capsule's foot, 1 below the Transform, rests a skin width above it.
        float standing = -79.5f + 1f + controller.skinWidth;
        Check.True(Math.Abs(walker.transform.position.y - standing) < 0.05f, "standing on the floor: " + walker.transform.position);
        flags = controller.Move(new Vector3(1f, 0f, 0f));
        Check.True(Math.Abs(walker.transform.position.x - 1f) < 1e-3f, "a move along the floor: " + walker.transform.position);
        Check.True(controller.velocity.x > 0f, "the velocity of the move: " + controller.velocity);
        Check.True(controller.SimpleMove(new Vector3(0.5f, 0f, 0f)), "SimpleMove stays grounded");
        Object.DestroyImmediate(walker);
        Object.DestroyImmediate(floor);
    }

    static void CheckSettings()
    {
        GameObject holder = new GameObject("ControllerSettings");
        CharacterController controller = holder.AddComponent<CharacterController>();
        controller.height = 2f;
        controller.radius = 0.4f;
        controller.center = new Vector3(0f, 1f, 0f);
        Check.True(controller.height == 2f && controller.radius == 0.4f, "the size");
        Check.Equal(new Vector3(0f, 1f, 0f), controller.center, "the centre");
        controller.slopeLimit = 30f;
        Check.Equal(30f, controller.slopeLimit, "the slope limit");
        controller.stepOffset = 5f;
        Check.Equal(2f, controller.stepOffset, "a step offset above the height (logged)");
        controller.stepOffset = 0.3f;
        Check.Equal(0.3f, controller.stepOffset, "a step offset of 0.3");
        controller.skinWidth = 0.05f;
        Check.Equal(0.05f, controller.skinWidth, "the skin width");
        controller.minMoveDistance = -1f;
        Check.Equal(0f, controller.minMoveDistance, "a negative minimum move distance");
        controller.detectCollisions = false;
        Check.True(!controller.detectCollisions, "detectCollisions off");
        controller.detectCollisions = true;
        bool recovery = controller.enableOverlapRecovery;
        controller.enableOverlapRecovery = !recovery;
        Check.Equal(!recovery, controller.enableOverlapRecovery, "overlap recovery toggled");
        controller.enableOverlapRecovery = recovery;
        controller.isTrigger = true;
        Check.True(!controller.isTrigger, "a controller is never a trigger (logged)");
        Object.DestroyImmediate(holder);
    }

    static void CheckDestroyed()
    {
        GameObject gone = new GameObject("GoneController");
        CharacterController controller = gone.AddComponent<CharacterController>();
        Object.DestroyImmediate(gone);
        Check.Throws<NullReferenceException>(() => controller.Move(Vector3.up), "", "Move of a destroyed controller");
        Check.Throws<NullReferenceException>(() => { bool grounded = controller.isGrounded; }, "", "isGrounded of a destroyed controller");
        Check.Throws<NullReferenceException>(() => controller.stepOffset = 0.1f, "", "stepOffset of a destroyed controller");
        Check.Throws<NullReferenceException>(() => { Vector3 velocity = controller.velocity; }, "", "velocity of a destroyed controller");
    }
}

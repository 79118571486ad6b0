namespace QueltEngine
{
    // The humanoid body parts a mask switches on and off.
    public enum AvatarMaskBodyPart
    {
        Root = 0,
        Body = 1,
        Head = 2,
        LeftLeg = 3,
        RightLeg = 4,
        LeftArm = 5,
        RightArm = 6,
        LeftFingers = 7,
        RightFingers = 8,
        LeftFootIK = 9,
        RightFootIK = 10,
        LeftHandIK = 11,
        RightHandIK = 12,
        LastBodyPart = 13
    }

    // A mask of body parts and transform paths: its externs come from the mask family's table.
    public sealed partial class AvatarMask : Object
    {
        public AvatarMask() { Internal_CreateAvatarMask(this); }

        public void AddTransformPath(Transform transform) { AddTransformPath(transform, true); }
        public void AddTransformPath(Transform transform, bool recursive) { Internal_AddTransformPath(transform, recursive); }
        public void RemoveTransformPath(Transform transform) { RemoveTransformPath(transform, true); }
        public void RemoveTransformPath(Transform transform, bool recursive) { Internal_RemoveTransformPath(transform, recursive); }
    }
}

namespace QueltEngine
{
    // An avatar asset: its externs come from the avatar family's table.
    public partial class Avatar : Object
    {
        private Avatar() {}
    }

    // A human pose: the body's place and the 95 muscle values.
    public struct HumanPose
    {
        public Vector3 bodyPosition;
        public Quaternion bodyRotation;
        public float[] muscles;

        internal void Init()
        {
            if (muscles == null || muscles.Length != HumanTrait.MuscleCount)
                muscles = new float[HumanTrait.MuscleCount];
        }
    }

    // Reads and writes the human pose of an avatar's hierarchy; the engine's handler sits behind
    // m_Ptr until Dispose.
    public partial class HumanPoseHandler : System.IDisposable
    {
        internal System.IntPtr m_Ptr;

        public HumanPoseHandler(Avatar avatar, Transform root) { Internal_HumanPoseHandler(avatar, root); }

        public void GetHumanPose(ref HumanPose humanPose)
        {
            humanPose.Init();
            INTERNAL_CALL_Internal_GetHumanPose(this, ref humanPose.bodyPosition, ref humanPose.bodyRotation, humanPose.muscles);
        }

        public void SetHumanPose(ref HumanPose humanPose)
        {
            humanPose.Init();
            INTERNAL_CALL_Internal_SetHumanPose(this, ref humanPose.bodyPosition, ref humanPose.bodyRotation, humanPose.muscles);
        }
    }

    // Builds Avatars from a GameObject hierarchy; a failed build logs why and answers an Avatar
    // that is not valid.
    public static partial class AvatarBuilder
    {
        public static Avatar BuildHumanAvatar(GameObject go, HumanDescription humanDescription)
        {
            if (go == null)
                throw new System.NullReferenceException();
            return INTERNAL_CALL_BuildHumanAvatarMono(go, ref humanDescription);
        }
    }
}

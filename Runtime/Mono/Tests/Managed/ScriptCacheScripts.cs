// Script classes whose method caches the script cache tests build: message methods of every
// accepted and refused shape, inherited and hidden ones, and classes that are no usable script.
using System.Collections;
using QueltEngine;

namespace QueltTests
{
    public class CacheStaticOnly : MonoBehaviour
    {
        static void Update() {}
        static void Awake() {}
    }

    public class CacheParent : MonoBehaviour
    {
        void Update() {}
        private void LateUpdate() {}
    }

    // Update(int) hides the parent's Update(); LateUpdate is the parent's private one.
    public class CacheUpdateWithInt : CacheParent
    {
        void Update(int frames) {}
    }

    public class CacheOverloads : MonoBehaviour
    {
        void FixedUpdate() {}
        void FixedUpdate(int step) {}
    }

    public class CacheStartCoroutine : MonoBehaviour
    {
        IEnumerator Start() { yield return null; }
    }

    public class CachePlainStart : MonoBehaviour
    {
        void Start() {}
        void OnEnable() {}
        void OnDisable() {}
        void OnDestroy() {}
        void Awake() {}
    }

    public class CacheStartWithInt : MonoBehaviour
    {
        void Start(int value) {}
    }

    public class CacheUpdateCoroutine : MonoBehaviour
    {
        IEnumerator Update() { yield return null; }
    }

    public class CacheRenderImageThree : MonoBehaviour
    {
        void OnRenderImage(RenderTexture source, RenderTexture destination, RenderTexture extra) {}
    }

    public class CacheRenderImageBaseClass : MonoBehaviour
    {
        void OnRenderImage(Texture source, RenderTexture destination) {}
    }

    public class CacheRenderImageObjects : MonoBehaviour
    {
        void OnRenderImage(object source, object destination) {}
    }

    public class CacheRenderImageWrongType : MonoBehaviour
    {
        void OnRenderImage(int source, RenderTexture destination) {}
    }

    public class CacheNetworkViewWithoutParameters : MonoBehaviour
    {
        void OnSerializeNetworkView() {}
    }

    public class CacheNetworkViewStream : MonoBehaviour
    {
        void OnSerializeNetworkView(BitStream stream) {}
    }

    public class CacheFocusMessages : MonoBehaviour
    {
        void OnApplicationFocus(bool focused) {}
        void OnApplicationPause(string paused) {}
        void OnApplicationQuit(int code) {}
        void OnBecameVisible() {}
        void OnBecameInvisible(object a, object b) {}
    }

    public class CacheObjectParameter : MonoBehaviour
    {
        void OnApplicationFocus(object focused) {}
    }

    public class CacheLevelLoaded : MonoBehaviour
    {
        void OnLevelWasLoaded(int level) {}
    }

    [DefaultExecutionOrder(-40)]
    public class CacheOrdered : MonoBehaviour
    {
        void Update() {}
    }

    public abstract class CacheAbstract : MonoBehaviour
    {
        void Update() {}
    }

    public class CacheGeneric<T> : MonoBehaviour {}

    public class CacheAsset : ScriptableObject
    {
        void OnEnable() {}
    }

    public class CacheNotAScript
    {
        void Update() {}
    }

    // Two method names with one 32-bit name hash (xxHash32, seed 0x8F37154B): a name lookup must
    // never answer one for the other.
    public class CacheCollidingNames : MonoBehaviour
    {
        public static int lastCalled;
        void Ping131866() { lastCalled = 1; }
        void Ping40455() { lastCalled = 2; }
    }

    public class CacheCollidingMissing : MonoBehaviour
    {
        void Ping131865() {}
    }

    public class CacheRemoteCalls : MonoBehaviour
    {
        [RPC] void Fire() {}
        [RPC] static void StaticFire() {}
        void Reload() {}
    }

    public class CacheOuter
    {
        public class Inner : MonoBehaviour {}
    }
}

namespace QueltTests.Deep.Space
{
    public class Probe : MonoBehaviour {}
}

namespace QueltTests
{
    public static class RuntimeSettling
    {
        // Collections and exiting threads leave the finalizer thread busy; a test that caused them
        // waits for it, so the next test's runtime calls do not meet its locks.
        public static void SettleFinalizers()
        {
            System.GC.Collect();
            System.GC.WaitForPendingFinalizers();
        }
    }
}

namespace QueltTests
{
    public class ReferencedScript : MonoBehaviour
    {
        public static int constructed;
        public ReferencedScript() { ++constructed; }
    }

    public class ThrowingConstructorScript : MonoBehaviour
    {
        public ThrowingConstructorScript() { throw new System.InvalidOperationException("refused in the constructor"); }
    }
}

using System.Collections;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using MivraEngine;

namespace MivraTests
{
    // What the behaviour tests ask of the engine beyond the scripting library.
    public static class Native
    {
        // The engine object's name (a behaviour's is its game object's).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetName(Object target);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetEnabled(Behaviour behaviour, bool enabled);

        // Disables the behaviour now and destroys it at the next delayed-call pass.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Destroy(Behaviour behaviour);
    }

    // The callbacks every recording script writes to, in call order.
    public static class Trace
    {
        private static List<string> s_Entries = new List<string>();

        public static void Add(Object source, string callback)
        {
            s_Entries.Add(Native.GetName(source) + "." + callback);
        }

        public static string[] Take()
        {
            string[] entries = s_Entries.ToArray();
            s_Entries.Clear();
            return entries;
        }
    }

    public class Recorder : MonoBehaviour
    {
        private void Awake() { Trace.Add(this, "Awake"); }
        private void OnEnable() { Trace.Add(this, "OnEnable"); }
        private void Start() { Trace.Add(this, "Start"); }
        private void Update() { Trace.Add(this, "Update"); }
        private void FixedUpdate() { Trace.Add(this, "FixedUpdate"); }
        private void LateUpdate() { Trace.Add(this, "LateUpdate"); }
        private void OnDisable() { Trace.Add(this, "OnDisable"); }
        private void OnDestroy() { Trace.Add(this, "OnDestroy"); }
    }

    // Without OnEnable, so its Awake waits for a delayed-call pass.
    public class QuietRecorder : MonoBehaviour
    {
        private void Awake() { Trace.Add(this, "Awake"); }
        private void Start() { Trace.Add(this, "Start"); }
        private void Update() { Trace.Add(this, "Update"); }
    }

    public class DisablingAwake : MonoBehaviour
    {
        private void Awake()
        {
            Trace.Add(this, "Awake");
            Native.SetEnabled(this, false);
        }
        private void OnEnable() { Trace.Add(this, "OnEnable"); }
        private void Start() { Trace.Add(this, "Start"); }
        private void OnDisable() { Trace.Add(this, "OnDisable"); }
        private void OnGUI() { }
    }

    public class DisablingOnEnable : MonoBehaviour
    {
        private void OnEnable()
        {
            Trace.Add(this, "OnEnable");
            Native.SetEnabled(this, false);
        }
        private void OnDisable() { Trace.Add(this, "OnDisable"); }
        private void OnGUI() { }
    }

    public class DestroyingAwake : MonoBehaviour
    {
        private void Awake()
        {
            Trace.Add(this, "Awake");
            Native.Destroy(this);
        }
        private void OnEnable() { Trace.Add(this, "OnEnable"); }
        private void Start() { Trace.Add(this, "Start"); }
        private void Update() { Trace.Add(this, "Update"); }
        private void OnDisable() { Trace.Add(this, "OnDisable"); }
        private void OnDestroy() { Trace.Add(this, "OnDestroy"); }
    }

    // Start as a coroutine, and a constructor of its own.
    public class EnumeratingStart : MonoBehaviour
    {
        public EnumeratingStart() { Trace.Add(this, ".ctor"); }

        private IEnumerator Start()
        {
            Trace.Add(this, "Start");
            yield return null;
        }
    }

    public class ThrowingUpdate : MonoBehaviour
    {
        private void Update() { Fail(); }

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.NoInlining)]
        private void Fail() { throw new MivraException("thrown by Update"); }
    }

    public struct Wide
    {
        public double a, b, c, d;
    }

    // Returned in memory the caller provides, unlike a void Update.
    public class WideReturningUpdate : MonoBehaviour
    {
        private Wide Update()
        {
            Trace.Add(this, "Update");
            Wide wide = new Wide();
            wide.a = wide.b = wide.c = wide.d = 1;
            return wide;
        }
    }

    public class ScriptableRecorder : ScriptableObject
    {
        private void Awake() { Trace.Add(this, "Awake"); }
        private void OnEnable() { Trace.Add(this, "OnEnable"); }
        private void Update() { Trace.Add(this, "Update"); }
        private void OnDisable() { Trace.Add(this, "OnDisable"); }
        private void OnDisableINTERNAL() { Trace.Add(this, "OnDisableINTERNAL"); }
        private void OnDestroy() { Trace.Add(this, "OnDestroy"); }
    }

    public class ImageEffect : MonoBehaviour
    {
        private void OnRenderImage(RenderTexture source, RenderTexture destination)
        {
            Trace.Add(this, "OnRenderImage");
        }
    }

    public class Payload
    {
    }

    public static class TextAssetReader
    {
        public static string Text(TextAsset asset) { return asset.text; }
        public static byte[] Bytes(TextAsset asset) { return asset.bytes; }
    }

    public class MessageReceiver : MonoBehaviour
    {
        private void OnLevelWasLoaded(int level) { Trace.Add(this, "OnLevelWasLoaded(" + level + ")"); }
        private void OnApplicationPause(bool paused) { Trace.Add(this, "OnApplicationPause(" + paused + ")"); }
        private void OnJointBreak(float force) { Trace.Add(this, "OnJointBreak(" + force + ")"); }
        private void OnControllerColliderHit(Payload payload)
        {
            Trace.Add(this, "OnControllerColliderHit(" + (payload == null ? "null" : payload.GetType().Name) + ")");
        }
        private void OnParticleCollision(Object other)
        {
            Trace.Add(this, "OnParticleCollision(" + (other == null ? "null" : Native.GetName(other)) + ")");
        }
        private void OnCollisionEnter(object collision)
        {
            Trace.Add(this, "OnCollisionEnter(" + (collision == null ? "null" : collision.GetType().Name) + ")");
        }
        private void OnWillRenderObject() { Trace.Add(this, "OnWillRenderObject"); }
        private void OnBecameVisible() { Trace.Add(this, "OnBecameVisible"); }
        private void OnApplicationQuit() { throw new MivraException("thrown by OnApplicationQuit"); }
    }

    // Methods called by name with one argument.
    public class ArgumentTaker : MonoBehaviour
    {
        public void TakeInt(int value) { Trace.Add(this, "TakeInt(" + value + ")"); }
        public void TakeFloat(float value) { Trace.Add(this, "TakeFloat(" + value + ")"); }
        public void TakeDouble(double value) { Trace.Add(this, "TakeDouble(" + value + ")"); }
        public void TakeString(string value) { Trace.Add(this, "TakeString(" + value + ")"); }
        public void TakeObject(object value) { Trace.Add(this, "TakeObject(" + value + ")"); }
        public void TakeBehaviour(MonoBehaviour value) { Trace.Add(this, "TakeBehaviour"); }
        public void TakeTwo(int a, int b) { Trace.Add(this, "TakeTwo"); }
        public void TakeNothing() { Trace.Add(this, "TakeNothing"); }
        public int Answer() { return 42; }
    }

    // Script kinds.
    public abstract class AbstractBehaviour : MonoBehaviour
    {
    }

    public class NotABehaviour
    {
    }

    // Signatures the method table refuses or accepts.
    public class BadSignatures : MonoBehaviour
    {
        private IEnumerator Update() { yield return null; }
        private void LateUpdate(int x) { }
        private IEnumerator Start() { yield return null; }
        private IEnumerator Main() { yield return null; }
        private IEnumerator FixedUpdate() { yield return null; }
        private void OnSerializeNetworkView() { }
        private void OnNetworkInstantiate() { }
        private void OnRenderImage(int a, int b) { }
        private void OnLevelWasLoaded(int a, int b) { }
        private void OnApplicationQuit(int x) { }
        private void OnTriggerEnter(Component c) { }
        private void OnTriggerExit(object c) { }
        private void OnParticleCollision(Collider c) { }
        private void OnJointBreak(int force) { }
        private void OnApplicationPause(string paused) { }
        private void OnCollisionEnter(object collision) { }
        private void OnCollisionStay(Payload collision) { }
        private void OnControllerColliderHit(int hit) { }
    }

    public class BaseScript : MonoBehaviour
    {
        public void Update() { Trace.Add(this, "BaseScript.Update"); }
        public void Shared() { }
    }

    public class DerivedScript : BaseScript
    {
        public new void Update() { Trace.Add(this, "DerivedScript.Update"); }
    }
}

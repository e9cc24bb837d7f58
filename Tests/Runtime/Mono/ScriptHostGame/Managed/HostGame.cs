using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.Runtime.CompilerServices;
using MivraEngine;
using Object = MivraEngine.Object;

namespace MivraTests
{
    public static class Native
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetName(Object target);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern GameObject GameObjectOf(Component component);
        // A copy of the component's game object with its children, woken.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern GameObject Instantiate(Component original);
    }

    // What the game's scripts did, as "<game object>: <what>".
    public static class Trace
    {
        private static List<string> s_Entries = new List<string>();

        public static void Log(Component who, string what)
        {
            s_Entries.Add(Native.GetName(who) + ": " + what);
        }

        public static string[] Take()
        {
            string[] entries = s_Entries.ToArray();
            s_Entries.Clear();
            return entries;
        }

        public static void CollectAll()
        {
            for (int i = 0; i < 2; ++i)
            {
                GC.Collect();
                GC.WaitForPendingFinalizers();
            }
        }
    }

    // The scene's root: greets its hierarchy with its stored greeting, counts
    // down in a coroutine and ticks by a repeating invoke.
    public class World : MonoBehaviour
    {
        public string greeting = "nobody";
        private int m_Frames;
        private int m_Ticks;

        private void Awake() { Trace.Log(this, "Awake"); }
        private void OnEnable() { Trace.Log(this, "OnEnable"); }

        private IEnumerator Start()
        {
            Trace.Log(this, "Start");
            InvokeRepeating("Tick", 0.03f, 0.04f);
            yield return new WaitForSeconds(0.05f);
            Trace.Log(this, "countdown over");
            yield return StartCoroutine(Nested());
            Trace.Log(this, "nested done");
        }

        private IEnumerator Nested()
        {
            Trace.Log(this, "nested begins");
            yield return null;
            Trace.Log(this, "nested resumes");
        }

        private void Update()
        {
            if (++m_Frames == 2)
                BroadcastMessage("Hello", greeting);
        }

        private void Tick()
        {
            Trace.Log(this, "Tick " + (++m_Ticks));
            if (m_Ticks == 3)
                CancelInvoke("Tick");
        }

        private void Reply(string from) { Trace.Log(this, "Reply from " + from); }
        private void Greet(string from) { Trace.Log(this, "greeted by " + from); }
    }

    // Answers the world's greeting up the hierarchy.
    public class Listener : MonoBehaviour
    {
        private void Hello(string from)
        {
            Trace.Log(this, "Hello from " + from);
            SendMessageUpwards("Reply", Native.GetName(this));
        }
    }

    // Copies the first mortal it finds a frame after it starts.
    public class Spawner : MonoBehaviour
    {
        private IEnumerator Start()
        {
            Trace.Log(this, "Start");
            yield return null;
            Object[] mortals = FindObjectsOfType(typeof(Mortal));
            Trace.Log(this, "found " + mortals.Length + " mortal");
            GameObject copy = Native.Instantiate((Component)mortals[0]);
            Trace.Log(this, "spawned " + Native.GetName(copy));
        }
    }

    // Destroys its game object a while after it starts.
    public class Mortal : MonoBehaviour
    {
        public float lifetime = 0.07f;

        private void Awake() { Trace.Log(this, "Awake"); }
        private void OnEnable() { Trace.Log(this, "OnEnable"); }

        private void Start()
        {
            Trace.Log(this, "Start");
            Invoke("Expire", lifetime);
        }

        private void Expire()
        {
            Trace.Log(this, "Expire");
            Destroy(Native.GameObjectOf(this));
        }

        private void OnDisable() { Trace.Log(this, "OnDisable"); }
        private void OnDestroy() { Trace.Log(this, "OnDestroy"); }
    }

    // In the second scene: greets the worlds already loaded.
    public class Greeter : MonoBehaviour
    {
        private void Start()
        {
            Object[] worlds = FindObjectsOfType(typeof(World));
            Trace.Log(this, "Start, " + worlds.Length + " world");
            foreach (Object world in worlds)
                ((Component)world).SendMessage("Greet", Native.GetName(this));
        }
    }

    public enum Mood : byte { Calm, Angry }
    public enum Size { Small, Large = 7 }

    [Serializable]
    public class Inner
    {
        public int count;
        public string label = "";
        public override string ToString() { return label + "#" + count; }
    }

    public class FieldBase : MonoBehaviour
    {
        public string label = "unset";
    }

    // A field of every stored kind; Awake logs what was loaded into them.
    public class FieldKinds : FieldBase
    {
        public bool flag;
        public byte small;
        public Mood mood;
        public int number;
        public Size size;
        public float ratio;
        public double precise;
        public string text = "default";
        public Vector2 v2;
        public Vector3 v3;
        public Vector4 v4;
        public Rect rect;
        public Quaternion rotation;
        public Matrix4x4 matrix;
        public Color color;
        public LayerMask mask;
        public TextAsset note;
        public GameObject owner;
        public TextAsset wrongNote;
        public int[] ints;
        public float[] floats;
        public byte[] bytes;
        public bool[] bools;
        public string[] words;
        public Vector3[] points;
        public List<Vector3> path;
        public List<int> counts;
        public GameObject[] others;
        public Inner inner;
        public Inner[] inners;
        public List<Inner> innerList;
        [SerializeField] private int hidden;
        private int notStored = 5;
        [NonSerialized] public int skipped = 9;

        private void Awake()
        {
            Log("values", label, flag, small, mood, number, size, ratio, precise, text);
            Log("vectors", new[] { v2.x, v2.y }, v3, new[] { v4.x, v4.y, v4.z, v4.w },
                new[] { rect.x, rect.y, rect.width, rect.height },
                new[] { rotation.x, rotation.y, rotation.z, rotation.w }, new[] { color.r, color.g, color.b, color.a },
                mask.value, new[] { matrix.m00, matrix.m03, matrix.m30, matrix.m33 });
            Log("references", note, owner, wrongNote);
            Log("arrays", ints, floats, bytes, bools, words, points, path, counts, others);
            Log("nested", inner, inners, innerList);
            Log("private", hidden, notStored, skipped);
        }

        private void Log(string what, params object[] values)
        {
            string[] parts = new string[values.Length];
            for (int i = 0; i < values.Length; ++i)
                parts[i] = Text(values[i]);
            Trace.Log(this, what + " " + string.Join(" ", parts));
        }

        private static string Text(object value)
        {
            if (value == null)
                return "null";
            if (value is Object)
                return Native.GetName((Object)value);
            if (value is string)
                return "'" + value + "'";
            if (value is Vector3)
            {
                Vector3 v = (Vector3)value;
                return Text(new[] { v.x, v.y, v.z });
            }
            if (value is IEnumerable)
            {
                List<string> parts = new List<string>();
                foreach (object element in (IEnumerable)value)
                    parts.Add(Text(element));
                return "[" + string.Join(",", parts.ToArray()) + "]";
            }
            if (value is IFormattable)
                return ((IFormattable)value).ToString(null, CultureInfo.InvariantCulture);
            return value.ToString();
        }
    }
}

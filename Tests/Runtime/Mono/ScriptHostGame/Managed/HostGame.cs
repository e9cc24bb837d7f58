using System;
using System.Collections;
using System.Collections.Generic;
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

    // The scene's root: greets its hierarchy, counts down in a coroutine and
    // ticks by a repeating invoke.
    public class World : MonoBehaviour
    {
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
                BroadcastMessage("Hello", "world");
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
}

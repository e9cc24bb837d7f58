using System;
using System.Collections;
using MivraEngine;

namespace MivraTests
{
    static class Log
    {
        public static void Line(string text)
        {
            Console.WriteLine("sd " + text);
        }
    }

    // Reports what the engine calls on it; Update once after each OnEnable.
    public class Reporter : MonoBehaviour
    {
        public static string nextLabel;
        public string label;
        bool m_UpdateReported;

        public Reporter()
        {
            label = nextLabel;
        }

        void Awake()
        {
            Log.Line(label + " Awake");
        }

        void OnEnable()
        {
            m_UpdateReported = false;
            Log.Line(label + " OnEnable");
        }

        void Update()
        {
            if (m_UpdateReported)
                return;
            m_UpdateReported = true;
            Log.Line(label + " Update");
        }

        void OnDisable()
        {
            Log.Line(label + " OnDisable");
        }
    }

    // Destroys itself, or its game object, at once from the callback named
    // by `when`. Added from a script, it takes its plan from the next fields.
    public class Destroyer : MonoBehaviour
    {
        public static string nextLabel;
        public static string nextWhen;
        public static string nextWhat;

        public string label;
        public string when;
        public string what;

        public Destroyer()
        {
            label = nextLabel;
            when = nextWhen;
            what = nextWhat;
        }

        void At(string callback)
        {
            Log.Line(label + " " + callback);
            if (callback != when)
                return;
            Log.Line(label + " destroys its " + what + " in " + callback);
            if (what == "object")
                DestroyImmediate(gameObject);
            else
                DestroyImmediate(this);
        }

        void Awake()
        {
            At("Awake");
        }

        void OnEnable()
        {
            At("OnEnable");
        }

        void OnDisable()
        {
            At("OnDisable");
        }

        IEnumerator Start()
        {
            At("Start");
            yield return null;
            Log.Line(label + " Start resumed");
        }

        IEnumerator Hit()
        {
            At("Hit");
            yield return null;
            Log.Line(label + " Hit resumed");
        }

        void OnLevelWasLoaded(int level)
        {
            At("OnLevelWasLoaded");
        }
    }

    // The same from the enumerator form of the level message.
    public class LevelEnumeratorDestroyer : MonoBehaviour
    {
        public string label;
        public string what;

        IEnumerator OnLevelWasLoaded(int level)
        {
            Log.Line(label + " destroys its " + what + " in OnLevelWasLoaded " + level);
            if (what == "object")
                DestroyImmediate(gameObject);
            else
                DestroyImmediate(this);
            yield return null;
            Log.Line(label + " OnLevelWasLoaded resumed");
        }
    }

    // Destroys itself, or its game object, while the script is constructed.
    public class ConstructorDestroyer : MonoBehaviour
    {
        public static string nextWhat;

        public ConstructorDestroyer()
        {
            Log.Line("constructor destroys its " + nextWhat);
            if (nextWhat == "object")
                DestroyImmediate(gameObject);
            else
                DestroyImmediate(this);
        }

        void Awake()
        {
            Log.Line("constructor destroyer Awake");
        }
    }

    // Has no OnEnable: only its after-load step wakes it when it is added
    // or cloned.
    public class AwakeOnlyDestroyer : MonoBehaviour
    {
        public static string nextLabel;
        public static string nextWhat;
        public string label;
        public string what;

        public AwakeOnlyDestroyer()
        {
            label = nextLabel;
            what = nextWhat;
        }

        void Awake()
        {
            if (string.IsNullOrEmpty(what))
                return;
            Log.Line(label + " destroys its " + what + " in Awake");
            if (what == "object")
                DestroyImmediate(gameObject);
            else
                DestroyImmediate(this);
        }
    }

    // Takes out the first reporter of its game object from OnEnable or
    // OnDisable, once armed.
    public class Remover : MonoBehaviour
    {
        public static string nextWhen;
        public string when;

        public Remover()
        {
            when = nextWhen;
        }

        void OnEnable()
        {
            RemoveAt("OnEnable");
        }

        void OnDisable()
        {
            RemoveAt("OnDisable");
        }

        void RemoveAt(string callback)
        {
            if (callback != when)
                return;
            when = null;
            Log.Line("remove in " + callback + ": the remover takes out the first reporter");
            DestroyImmediate(GetComponent(typeof(Reporter)));
        }
    }

    // Destroys its camera's game object from one of the camera's callbacks.
    public class CameraDestroyer : MonoBehaviour
    {
        public static string nextWhen;
        public string when;

        public CameraDestroyer()
        {
            when = nextWhen;
        }

        void OnPreCull()
        {
            At("OnPreCull");
        }

        void OnPostRender()
        {
            At("OnPostRender");
        }

        void At(string callback)
        {
            Log.Line("camera " + callback);
            if (callback == when)
                DestroyImmediate(gameObject);
        }
    }

    // Runs one pattern a frame, then loads the level whose objects destroy
    // themselves as they hear of it, and quits.
    public class SelfDestructionDriver : MonoBehaviour
    {
        int m_Frame;
        GameObject m_Held;

        void Awake()
        {
            DontDestroyOnLoad(gameObject);
        }

        static GameObject WithReporter(string name)
        {
            GameObject gameObject = new GameObject(name);
            AddReporter(gameObject, name + " sibling");
            return gameObject;
        }

        static void AddReporter(GameObject gameObject, string label)
        {
            Reporter.nextLabel = label;
            gameObject.AddComponent<Reporter>();
        }

        static void AddDestroyer(string label, string when, string what)
        {
            GameObject gameObject = WithReporter(label);
            Destroyer.nextLabel = label;
            Destroyer.nextWhen = when;
            Destroyer.nextWhat = what;
            Component added = gameObject.AddComponent<Destroyer>();
            Log.Line(label + ": added " + (added != null) + ", object " + (gameObject != null));
        }

        static void AddConstructorDestroyer(string what)
        {
            GameObject gameObject = WithReporter("constructor " + what);
            ConstructorDestroyer.nextWhat = what;
            Component added = gameObject.AddComponent<ConstructorDestroyer>();
            Log.Line("constructor " + what + ": added " + (added != null) + ", object " + (gameObject != null));
        }

        static GameObject Built(string name, string when, string what)
        {
            Destroyer.nextLabel = name;
            Destroyer.nextWhen = when;
            Destroyer.nextWhat = what;
            GameObject gameObject = new GameObject(name);
            gameObject.AddComponent<Destroyer>();
            AddReporter(gameObject, name + " sibling");
            return gameObject;
        }

        // Reporter, remover, reporter: the remover takes out the first.
        static GameObject WithRemover(string name, string when, bool active)
        {
            GameObject gameObject = new GameObject(name);
            gameObject.active = active;
            AddReporter(gameObject, name + " first");
            Remover.nextWhen = when;
            gameObject.AddComponent<Remover>();
            AddReporter(gameObject, name + " second");
            return gameObject;
        }

        static void RenderDestroyingCamera(string when)
        {
            GameObject gameObject = new GameObject("camera " + when);
            Camera camera = gameObject.AddComponent<Camera>();
            CameraDestroyer.nextWhen = when;
            gameObject.AddComponent<CameraDestroyer>();
            camera.Render();
            Log.Line("camera destroyed in " + when + ": " + (gameObject == null));
        }

        void Update()
        {
            ++m_Frame;
            Log.Line("frame " + m_Frame);
            switch (m_Frame)
            {
            case 1:
                foreach (string when in new[] {"Awake", "OnEnable"})
                    foreach (string what in new[] {"self", "object"})
                        AddDestroyer("add " + when + " " + what, when, what);
                AddConstructorDestroyer("self");
                AddConstructorDestroyer("object");
                break;
            case 2:
                // Enabled again by a script.
                m_Held = Built("enable object", "none", "object");
                m_Held.GetComponent<Destroyer>().enabled = false;
                m_Held.GetComponent<Destroyer>().when = "OnEnable";
                m_Held.GetComponent<Destroyer>().enabled = true;
                Log.Line("enable object: object " + (m_Held != null));
                break;
            case 3:
                foreach (string what in new[] {"self", "object"})
                {
                    GameObject target = Built("message " + what, "Hit", what);
                    target.SendMessage("Hit");
                    Log.Line("message " + what + ": object " + (target != null));
                }
                Destroyer started = Built("coroutine self", "Hit", "self").GetComponent<Destroyer>();
                started.StartCoroutine("Hit");
                Log.Line("coroutine self: behaviour " + (started != null));
                break;
            case 4:
                m_Held = Built("disable object", "OnDisable", "object");
                m_Held.active = false;
                Log.Line("disable object: object " + (m_Held != null));
                m_Held = Built("taken off object", "OnDisable", "object");
                DestroyImmediate(m_Held.GetComponent<Destroyer>());
                Log.Line("taken off object: object " + (m_Held != null));
                break;
            case 5:
                m_Held = WithRemover("remove in OnDisable", "OnDisable", true);
                break;
            case 6:
                m_Held.active = false;
                break;
            case 7:
                m_Held.active = true;
                break;
            case 8:
                m_Held = WithRemover("remove in OnEnable", "OnEnable", false);
                m_Held.active = true;
                break;
            case 9:
                RenderDestroyingCamera("OnPreCull");
                RenderDestroyingCamera("OnPostRender");
                break;
            case 10:
                foreach (string what in new[] {"self", "object"})
                {
                    GameObject added = WithReporter("awake only " + what);
                    AwakeOnlyDestroyer.nextLabel = "awake only " + what;
                    AwakeOnlyDestroyer.nextWhat = what;
                    Log.Line("awake only " + what + ": added " +
                             (added.AddComponent<AwakeOnlyDestroyer>() != null) + ", object " + (added != null));
                    // Made while it does nothing, then copied once it would.
                    GameObject original = WithReporter("clone " + what);
                    AwakeOnlyDestroyer.nextWhat = null;
                    AwakeOnlyDestroyer destroyer = original.AddComponent<AwakeOnlyDestroyer>();
                    destroyer.label = "clone " + what;
                    destroyer.what = what;
                    GameObject copy = (GameObject)Instantiate(original);
                    Log.Line("clone " + what + ": copy " + (copy != null) + ", destroyers " +
                             (copy != null ? copy.GetComponents(typeof(AwakeOnlyDestroyer)).Length : 0));
                    Destroy(original);
                    if (copy != null)
                        Destroy(copy);
                }
                break;
            case 11:
                Application.LoadLevel(1);
                break;
            case 13:
                foreach (string name in new[] {"level message object", "level enumerator self", "level enumerator object"})
                {
                    GameObject found = GameObject.Find(name);
                    Log.Line(name + ": object " + (found != null) + ", destroyers " +
                             (found != null ? found.GetComponents(typeof(MonoBehaviour)).Length - 1 : 0));
                }
                Application.Quit();
                break;
            }
        }
    }
}

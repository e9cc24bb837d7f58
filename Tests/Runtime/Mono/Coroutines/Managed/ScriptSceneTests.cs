using System;
using System.Collections;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Threading;
using MivraEngine;

namespace MivraTests
{
    // What the scripts report to the test; the engine side stamps each entry
    // with the frame and the pass it was made in.
    public static class Trace
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Log(string text);

        // Marks the event of the current GUI call used.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UseEvent();

        // Destroys the behaviour's game object at once.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyGameObject(MonoBehaviour behaviour);

        // Whatever no longer has a reference is finalized.
        public static void CollectAll()
        {
            for (int i = 0; i < 2; ++i)
            {
                GC.Collect();
                GC.WaitForPendingFinalizers();
            }
        }

    }

    public class YieldNullInStart : MonoBehaviour
    {
        IEnumerator Start()
        {
            Trace.Log("start");
            yield return null;
            Trace.Log("resumed");
            yield return null;
            Trace.Log("resumed again");
        }

        void Update()
        {
            Trace.Log("update");
        }
    }

    // Each method is started by the test, by name or from an enumerator.
    public class Waits : MonoBehaviour
    {
        public float seconds;
        public Coroutine held;
        public AsyncOperation operation;
        public WWW download;
        public bool stopInStep;
        // Started by name at the next Update.
        public string startInUpdate;

        void Update()
        {
            if (startInUpdate == null)
                return;
            StartCoroutine(startInUpdate);
            startInUpdate = null;
        }

        IEnumerator ForSeconds()
        {
            Trace.Log("wait " + seconds);
            yield return new WaitForSeconds(seconds);
            Trace.Log("waited");
        }

        IEnumerator ForFixedUpdate()
        {
            Trace.Log("wait fixed");
            yield return new WaitForFixedUpdate();
            Trace.Log("fixed");
        }

        IEnumerator ForEndOfFrame()
        {
            Trace.Log("wait end");
            yield return new WaitForEndOfFrame();
            Trace.Log("end");
            yield return new WaitForEndOfFrame();
            Trace.Log("end again");
        }

        IEnumerator Inner()
        {
            Trace.Log("inner");
            yield return null;
            Trace.Log("inner done");
        }

        IEnumerator Outer()
        {
            Trace.Log("outer");
            yield return StartCoroutine(Inner());
            Trace.Log("outer done");
        }

        IEnumerator Quick()
        {
            Trace.Log("quick");
            yield break;
        }

        IEnumerator OneFrame()
        {
            Trace.Log("one frame");
            yield return null;
            Trace.Log("one frame done");
        }

        IEnumerator Forever()
        {
            for (int i = 0;; ++i)
            {
                Trace.Log("forever " + i);
                if (stopInStep && i == 1)
                    StopAllCoroutines();
                yield return null;
            }
        }

        IEnumerator Named()
        {
            for (int i = 0;; ++i)
            {
                Trace.Log("named " + i);
                yield return null;
            }
        }

        IEnumerator WithArgument(int count)
        {
            Trace.Log("argument " + count);
            yield return null;
        }

        IEnumerator ForHeld()
        {
            Trace.Log("wait held");
            yield return held;
            Trace.Log("held done");
        }

        IEnumerator ForOperation()
        {
            Trace.Log("wait operation");
            yield return operation;
            Trace.Log("operation done");
        }

        IEnumerator ForOperationThenStop()
        {
            yield return operation;
            Trace.Log("stopping");
            StopAllCoroutines();
            yield return null;
            Trace.Log("never");
        }

        IEnumerator ForDownload()
        {
            Trace.Log("wait download");
            yield return download;
            Trace.Log("download done");
        }

        IEnumerator ForStranger()
        {
            yield return new Coroutine();
            Trace.Log("after stranger");
            yield return "text";
            Trace.Log("after text");
        }

        IEnumerator Throwing()
        {
            Trace.Log("throwing");
            yield return null;
            throw new InvalidOperationException("step failed");
        }

        IEnumerator DestroyingItself()
        {
            Trace.Log("destroying");
            yield return null;
            Trace.DestroyGameObject(this);
            Trace.Log("destroyed");
            yield return null;
            Trace.Log("never");
        }

        void NotACoroutine()
        {
            Trace.Log("plain call");
        }

        public void StartHeld(string method)
        {
            held = StartCoroutine(method);
        }

        public void StartFromEnumerator(string method)
        {
            IEnumerator routine = (IEnumerator)GetType()
                                      .GetMethod(method, BindingFlags.Instance | BindingFlags.NonPublic)
                                      .Invoke(this, null);
            held = StartCoroutine(routine);
        }

        public void StartForgetfulWait()
        {
            StartCoroutine(new ForgetfulWait(this));
        }

        // What collecting the held Coroutine does: its finalizer runs, on the
        // main thread or, as the collector's, on another one.
        public void FinalizeHeld(bool onOtherThread)
        {
            Coroutine coroutine = held;
            held = null;
            MethodInfo finalize = typeof(Coroutine).GetMethod("Finalize", BindingFlags.Instance | BindingFlags.NonPublic);
            if (onOtherThread)
            {
                Thread thread = new Thread(() => finalize.Invoke(coroutine, null));
                thread.Start();
                thread.Join();
            }
            else
                finalize.Invoke(coroutine, null);
        }

        public string BadCalls()
        {
            string answers = "";
            answers += StartCoroutine((IEnumerator)null) == null ? "null;" : "coroutine;";
            answers += StartCoroutine((string)null) == null ? "null;" : "coroutine;";
            answers += StartCoroutine("Missing") == null ? "null;" : "coroutine;";
            answers += StartCoroutine("NotACoroutine") == null ? "null;" : "coroutine;";
            answers += StartCoroutine("Quick") == null ? "null;" : "coroutine;";
            StopCoroutine(null);
            try
            {
                new Waits().StartCoroutine("Named");
                answers += "no exception";
            }
            catch (NullReferenceException)
            {
                answers += "NullReferenceException";
            }
            return answers;
        }
    }

    // Yields the owner's held Coroutine once and keeps no reference to it.
    class ForgetfulWait : IEnumerator
    {
        private readonly Waits m_Owner;
        private object m_Current;
        private int m_Step;

        public ForgetfulWait(Waits owner)
        {
            m_Owner = owner;
        }

        public object Current
        {
            get
            {
                object current = m_Current;
                m_Current = null;
                return current;
            }
        }

        public bool MoveNext()
        {
            if (m_Step++ > 0)
            {
                Trace.Log("held done");
                return false;
            }
            Trace.Log("wait held");
            m_Current = m_Owner.held;
            m_Owner.held = null;
            return true;
        }

        public void Reset()
        {
        }
    }

    public class Invokes : MonoBehaviour
    {
        public int pings;
        // Invoked with no delay at the next Update.
        public string invokeInUpdate;

        void Update()
        {
            if (invokeInUpdate == null)
                return;
            Invoke(invokeInUpdate, 0);
            invokeInUpdate = null;
        }

        void Ping()
        {
            ++pings;
            Trace.Log("ping " + pings);
        }

        void Pong()
        {
            Trace.Log("pong");
        }

        void Failing()
        {
            Trace.Log("failing");
            throw new InvalidOperationException("invoke failed");
        }

        void WithParameter(int value)
        {
            Trace.Log("with parameter");
        }

        // The exception's type name, or "none".
        public string TryInvokeRepeating(string method, float time, float rate)
        {
            try
            {
                InvokeRepeating(method, time, rate);
                return "none";
            }
            catch (Exception exception)
            {
                return exception.GetType().Name + ": " + exception.Message;
            }
        }
    }

    public class GUIScript : MonoBehaviour
    {
        public int mode;

        void Start()
        {
            Trace.Log("start");
        }

        void OnGUI()
        {
            Trace.Log("gui " + mode);
            if (mode == 1 || mode == 3)
                Trace.UseEvent();
            if (mode == 2 || mode == 3)
                throw new ExitGUIException();
            if (mode == 4)
                throw new InvalidOperationException("gui failed");
        }

        void OnGUIWithParameter(int value)
        {
        }

        public string Layout()
        {
            bool before = useGUILayout;
            useGUILayout = false;
            return before + " " + useGUILayout;
        }
    }

    public class DestroyedInStart : MonoBehaviour
    {
        void Start()
        {
            Trace.DestroyGameObject(this);
        }

        void OnGUI()
        {
            Trace.Log("gui after destruction");
        }
    }

    public class NoGUI : MonoBehaviour
    {
        void Update()
        {
        }
    }
}

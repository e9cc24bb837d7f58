using System;
using MivraEngine;

namespace MivraTests
{
    // On the ground and on the ball that falls onto it: each side logs the
    // collision as it sees it. The ball also logs a table of rays, the mass
    // a density gives and its own sweeps at its start, then quits after 100
    // fixed steps.
    public class CollisionSide : MonoBehaviour
    {
        int m_Frames;
        bool m_Entered;

        static string Format(float value)
        {
            return value.ToString("0.00", System.Globalization.CultureInfo.InvariantCulture);
        }

        static void Ray(string name, Vector3 origin, Vector3 direction, float distance, int layerMask)
        {
            RaycastHit hit;
            bool any = Physics.Raycast(origin, direction, out hit, distance, layerMask);
            Console.WriteLine("query ray " + name + " " + any + (any ? " " + hit.collider.name + " " + Format(hit.distance) : ""));
        }

        void Start()
        {
            if (rigidbody == null)
                return;
            Vector3 above = new Vector3(0, 10, 0);
            Vector3 down = new Vector3(0, -1, 0);
            // The ball's top is at 3.5, the ground's top at 0 and its bottom at -1.
            Ray("infinite", above, down, Mathf.Infinity, -1);
            Ray("short", above, down, 5, -1);
            Ray("zero direction", above, Vector3.zero, Mathf.Infinity, -1);
            Ray("negative distance", above, down, -1, -1);
            Ray("no layers", above, down, Mathf.Infinity, 0);
            Ray("from below", new Vector3(3, -5, 0), new Vector3(0, 1, 0), Mathf.Infinity, -1);
            Ray("past the side", new Vector3(6, 10, 0), down, Mathf.Infinity, -1);
            Ray("not a number", new Vector3(float.NaN, 10, 0), down, Mathf.Infinity, -1);
            RaycastHit[] all = Physics.RaycastAll(above, down);
            Array.Sort(all, (a, b) => a.distance.CompareTo(b.distance));
            Console.WriteLine("query ray all " + all.Length + " nearest " + all[0].collider.name + " farthest " + all[all.Length - 1].collider.name);

            // A 2 x 1 x 1 box at density 3 weighs 6.
            GameObject weight = new GameObject("Weight");
            weight.transform.position = new Vector3(40, 0, 0);
            BoxCollider box = (BoxCollider)weight.AddComponent(typeof(BoxCollider));
            box.size = new Vector3(2, 1, 1);
            Rigidbody body = (Rigidbody)weight.AddComponent(typeof(Rigidbody));
            body.useGravity = false;
            body.SetDensity(3);
            Console.WriteLine("query density " + Format(body.mass));
            // The ball's bottom is 2.5 above the ground.
            RaycastHit swept;
            bool hitGround = rigidbody.SweepTest(down, out swept);
            Console.WriteLine("query sweep " + hitGround + " " + swept.collider.name + " " + Format(swept.distance) +
                              " all " + rigidbody.SweepTestAll(down, 10).Length + " short " + rigidbody.SweepTest(down, out swept, 2));
        }

        void OnCollisionEnter(Collision collision)
        {
            if (m_Entered)
                return;
            m_Entered = true;
            ContactPoint contact = collision.contacts[0];
            Console.WriteLine("query enter " + name + " sees " + collision.gameObject.name + " body " + (collision.rigidbody != null) +
                              " own " + contact.thisCollider.name + " other " + contact.otherCollider.name +
                              " normal " + Format(contact.normal.y) + " approaching " + (collision.relativeVelocity.y > 0 ? "up" : "down"));
        }

        void FixedUpdate()
        {
            if (rigidbody != null && ++m_Frames == 100)
                Application.Quit();
        }
    }

    // On a trigger gate, on a body that falls through it and on the child
    // that carries the body's collider: each logs the first trigger message
    // of each kind it receives, with the collider that message names.
    public class TriggerSide : MonoBehaviour
    {
        bool m_Entered, m_Stayed, m_Exited;

        void Log(ref bool logged, string kind, Collider other)
        {
            if (logged)
                return;
            logged = true;
            Console.WriteLine("query trigger " + name + " " + kind + " " + other.name + " body " + (other.attachedRigidbody != null));
        }

        void OnTriggerEnter(Collider other) { Log(ref m_Entered, "enter", other); }
        void OnTriggerStay(Collider other) { Log(ref m_Stayed, "stay", other); }
        void OnTriggerExit(Collider other) { Log(ref m_Exited, "exit", other); }
    }
}

using System;
using MivraEngine;

namespace MivraTests
{
    // A ball falls onto a ground box. It logs its collision messages, where
    // rays hit, and the colliders of primitives, then quits.
    public class FallingBall : MonoBehaviour
    {
        int m_Frames;
        bool m_Landed;
        GameObject m_Rocket;

        static string Format(float value)
        {
            return value.ToString("0.00", System.Globalization.CultureInfo.InvariantCulture);
        }

        void Start()
        {
            Console.WriteLine("physics start " + Format(transform.position.y) + " mass " + Format(rigidbody.mass));
            GameObject cube = GameObject.CreatePrimitive(PrimitiveType.Cube);
            cube.transform.position = new Vector3(20, 0, 0);
            Collider collider = (Collider)cube.GetComponent(typeof(Collider));
            Console.WriteLine("physics primitive " + (collider == null ? "none" : collider.GetType().Name));
            RaycastHit hit;
            Console.WriteLine("physics zero ray " + Physics.Raycast(new Vector3(0, 10, 0), new Vector3(0, 0, 0), out hit) + " " + (hit.collider == null));
            Console.WriteLine("physics layer ray " + Physics.Raycast(new Vector3(0, 10, 0), new Vector3(0, -1, 0), 100, 0));
            MeshRays();
            Probe();
            m_Rocket = new GameObject("Rocket");
            m_Rocket.transform.position = new Vector3(0, 0, 40);
            m_Rocket.AddComponent(typeof(SphereCollider));
            ConstantForce push = (ConstantForce)m_Rocket.AddComponent(typeof(ConstantForce));
            m_Rocket.rigidbody.useGravity = false;
            m_Rocket.rigidbody.mass = 1;
            push.force = new Vector3(0, 2, 0);
        }

        // A plane primitive collides through its mesh, scaled and mirrored.
        static void MeshRays()
        {
            GameObject plane = GameObject.CreatePrimitive(PrimitiveType.Plane);
            plane.transform.position = new Vector3(40, 0, 0);
            plane.transform.localScale = new Vector3(2, 2, 2);
            MeshCollider meshCollider = (MeshCollider)plane.GetComponent(typeof(MeshCollider));
            Console.WriteLine("physics mesh collider " + (meshCollider.sharedMesh != null) + " convex " + meshCollider.convex);
            foreach (float mirror in new float[] { 2, -2 })
            {
                plane.transform.localScale = new Vector3(2, mirror, 2);
                RaycastHit hit;
                bool any = Physics.Raycast(new Vector3(42.5f, 10, 2.5f), new Vector3(0, -1, 0), out hit);
                Console.WriteLine("physics mesh ray " + any + " " + Format(hit.distance) + " normal " + Format(hit.normal.y) +
                                  " uv " + Format(hit.textureCoord.x) + " " + Format(hit.textureCoord2.y));
            }
        }

        static void Probe()
        {
            GameObject probe = new GameObject("Probe");
            probe.transform.position = new Vector3(-40, 0, 0);
            RaycastCollider ray = (RaycastCollider)probe.AddComponent(typeof(RaycastCollider));
            ray.length = 2;
            ray.center = new Vector3(0, 1, 0);
            Console.WriteLine("physics probe " + Format(ray.length) + " " + Format(ray.center.y) + " bounds " +
                              Format(ray.bounds.center.x) + " " + Format(ray.bounds.extents.y));
        }

        void OnCollisionEnter(Collision collision)
        {
            if (m_Landed)
                return;
            m_Landed = true;
            Console.WriteLine("physics enter " + collision.collider.name + " contacts " + (collision.contacts.Length > 0) +
                              " own " + collision.contacts[0].thisCollider.name + " falling " + (collision.relativeVelocity.y > 0) +
                              " normal " + Format(collision.contacts[0].normal.y));
            try
            {
                DestroyImmediate(collision.collider);
            }
            catch (Exception e)
            {
                Console.WriteLine("physics destroy " + e.GetType().Name);
            }
        }

        void FixedUpdate()
        {
            if (++m_Frames != 100)
                return;
            RaycastHit hit;
            bool any = Physics.Raycast(new Vector3(0, 10, 0), new Vector3(0, -1, 0), out hit);
            Console.WriteLine("physics ray " + any + " " + hit.collider.name + " " + Format(hit.distance) + " " +
                              Format(hit.normal.y));
            RaycastHit[] all = Physics.RaycastAll(new Vector3(0, 10, 0), new Vector3(0, -1, 0));
            Console.WriteLine("physics ray all " + all.Length);
            Console.WriteLine("physics rest " + Format(transform.position.y) + " overlap " +
                              Physics.OverlapSphere(transform.position, 0.6f).Length);
            // A force of 2 on 1 kg for the steps since Start.
            Console.WriteLine("physics rocket " + Format(m_Rocket.rigidbody.velocity.y) + " " +
                              Format(m_Rocket.constantForce.force.y));
            Application.Quit();
        }
    }
}

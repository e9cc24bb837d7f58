using System;
using MivraEngine;

namespace MivraTests
{
    // Bullets at 300 m/s fly at a 10 cm wall: two from the scene file, one
    // made here and switched to continuous collision from the script.
    public class Range : MonoBehaviour
    {
        int m_Frames;
        Rigidbody[] m_Bullets;
        Rigidbody m_Probe;

        static string Format(float value)
        {
            return value.ToString("0.00", System.Globalization.CultureInfo.InvariantCulture);
        }

        void Start()
        {
            GameObject scripted = new GameObject("Scripted");
            scripted.transform.position = new Vector3(0, 1.5f, 0);
            ((SphereCollider)scripted.AddComponent(typeof(SphereCollider))).radius = 0.05f;
            Rigidbody body = (Rigidbody)scripted.AddComponent(typeof(Rigidbody));
            body.useGravity = false;
            body.collisionDetectionMode = CollisionDetectionMode.ContinuousDynamic;
            m_Bullets = new Rigidbody[] { GameObject.Find("Plain").rigidbody, GameObject.Find("Continuous").rigidbody, body };
            foreach (Rigidbody bullet in m_Bullets)
                bullet.velocity = new Vector3(300, 0, 0);

            GameObject probe = new GameObject("Probe");
            probe.transform.position = new Vector3(0, -10, 0);
            probe.AddComponent(typeof(BoxCollider));
            m_Probe = (Rigidbody)probe.AddComponent(typeof(Rigidbody));
            m_Probe.useGravity = false;
            m_Probe.angularDrag = 0;
            m_Probe.maxAngularVelocity = 2;
            m_Probe.angularVelocity = new Vector3(0, 50, 0);
            m_Probe.solverIterationCount = 12;
            m_Probe.sleepVelocity = 0.4f;
            m_Probe.sleepAngularVelocity = 0.3f;
            m_Probe.detectCollisions = false;
            m_Probe.useConeFriction = true;
            m_Probe.inertiaTensorRotation = new Quaternion(0, 0.70710678f, 0, 0.70710678f);
            m_Probe.maxAngularVelocity = -1;
            m_Probe.maxAngularVelocity = 2;
        }

        void FixedUpdate()
        {
            if (++m_Frames != 10)
                return;
            foreach (Rigidbody bullet in m_Bullets)
                Console.WriteLine("ccd " + bullet.name + " mode " + (int)bullet.collisionDetectionMode + " " +
                                  (bullet.position.x < transform.position.x ? "stopped" : "passed"));
            Console.WriteLine("body spin " + Format(m_Probe.angularVelocity.magnitude) + " max " + Format(m_Probe.maxAngularVelocity) +
                              " iterations " + m_Probe.solverIterationCount + " sleep " + Format(m_Probe.sleepVelocity) + " " +
                              Format(m_Probe.sleepAngularVelocity) + " collisions " + m_Probe.detectCollisions + " cone " +
                              m_Probe.useConeFriction + " inertia " + Format(m_Probe.inertiaTensorRotation.y));
            m_Probe.Sleep();
            bool asleep = m_Probe.IsSleeping();
            m_Probe.WakeUp();
            Console.WriteLine("body asleep " + asleep + " then " + m_Probe.IsSleeping());
            Application.Quit();
        }
    }
}

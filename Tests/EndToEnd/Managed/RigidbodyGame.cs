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
        }

        void FixedUpdate()
        {
            if (++m_Frames != 10)
                return;
            foreach (Rigidbody bullet in m_Bullets)
                Console.WriteLine("ccd " + bullet.name + " mode " + (int)bullet.collisionDetectionMode + " " +
                                  (bullet.position.x < transform.position.x ? "stopped" : "passed"));
            Application.Quit();
        }
    }
}

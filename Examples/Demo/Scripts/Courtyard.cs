using System;
using System.Collections.Generic;
using MivraEngine;

namespace MivraDemo
{
    // On the ball: each knock on a box or the gate rings the knock at the
    // contact, throws sparks from it and scores the first knock of each.
    // While the glass stands between the ears and the ball, the ball's
    // sounds are muffled.
    public class Impacts : MonoBehaviour
    {
        public AudioClip knock;
        public ParticleEmitter sparks;
        public float muffledHertz = 900;
        public static int score;
        readonly HashSet<string> m_Scored = new HashSet<string>();
        AudioLowPassFilter m_Muffle;
        bool m_Behind;
        bool m_Known;

        void Awake()
        {
            score = 0;
            m_Muffle = (AudioLowPassFilter)GetComponent(typeof(AudioLowPassFilter));
        }

        void OnCollisionEnter(Collision collision)
        {
            string name = collision.gameObject.name;
            if (!name.StartsWith("Box") && !name.StartsWith("Gate"))
                return;
            Vector3 point = collision.contacts.Length > 0 ? collision.contacts[0].point : transform.position;
            float strength = Math.Min(1.0f, collision.relativeVelocity.magnitude / 4.0f);
            audio.PlayOneShot(knock, 0.4f + 0.6f * strength);
            Spark(point);
            if (m_Scored.Add(name))
            {
                ++score;
                Console.WriteLine("Sound: a knock on " + name + " at frame " + Director.levelFrame);
            }
        }

        // Twelve sparks fanned out upwards, the same on every run.
        void Spark(Vector3 point)
        {
            if (sparks == null)
                return;
            for (int index = 0; index < 12; ++index)
            {
                double angle = index * Math.PI / 6.0;
                Vector3 velocity = new Vector3(2.5f * (float)Math.Cos(angle), 3.0f + 0.25f * (index % 3),
                                               2.5f * (float)Math.Sin(angle));
                sparks.Emit(point, velocity, 0.15f, 1.2f, new Color(1.0f, 0.8f, 0.35f, 1.0f));
            }
        }

        void Update()
        {
            // The ears are on the main camera.
            if (Camera.main == null || m_Muffle == null)
                return;
            Vector3 from = Camera.main.transform.position;
            Vector3 toBall = transform.position - from;
            RaycastHit hit;
            bool behind = Physics.Raycast(from, toBall.normalized, out hit, toBall.magnitude) &&
                          hit.collider.gameObject.name == "Glass pane";
            m_Muffle.cutoffFrequency = behind ? muffledHertz : 22000;
            if (m_Known && behind == m_Behind)
                return;
            m_Known = true;
            m_Behind = behind;
            Console.WriteLine("Sound: the ball is " + (behind ? "behind the glass" : "in the open") + " at frame " +
                              Director.levelFrame);
        }
    }

    // On the sparks: logs the first spark to land on each object.
    public class Sparks : MonoBehaviour
    {
        readonly HashSet<string> m_Hit = new HashSet<string>();

        void OnParticleCollision(GameObject other)
        {
            if (m_Hit.Add(other.name))
                Console.WriteLine("Sparks: a spark lands on " + other.name);
        }
    }

    // Pushes its rigid body once, at a frame of the level, so that every run shows what follows.
    public class Push : MonoBehaviour
    {
        public int frame = -1;
        public Vector3 velocity;

        void Update()
        {
            if (Director.levelFrame == frame)
                rigidbody.AddForce(velocity, ForceMode.VelocityChange);
        }
    }

    // On the gate's leaf: logs its first wide swing on its hinge.
    public class Gate : MonoBehaviour
    {
        public float swingDegrees = 10;
        bool m_Swung;

        void FixedUpdate()
        {
            HingeJoint hinge = (HingeJoint)GetComponent(typeof(HingeJoint));
            if (m_Swung || hinge == null || Math.Abs(hinge.angle) < swingDegrees)
                return;
            m_Swung = true;
            Console.WriteLine("Gate: the gate swings open past " + swingDegrees + " degrees");
        }
    }
}

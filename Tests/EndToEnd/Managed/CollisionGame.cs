using System;
using MivraEngine;

namespace MivraTests
{
    // Counts the collision and trigger messages its game object receives.
    public class MessageCounter : MonoBehaviour
    {
        public int enters, stays, exits, triggerEnters, triggerStays;
        public float impact = -1;

        public int Total { get { return enters + stays + exits + triggerEnters + triggerStays; } }

        void OnCollisionEnter(Collision collision)
        {
            if (enters++ == 0)
                impact = collision.relativeVelocity.magnitude;
        }

        void OnCollisionStay(Collision collision) { ++stays; }
        void OnCollisionExit(Collision collision) { ++exits; }
        void OnTriggerEnter(Collider other) { ++triggerEnters; }
        void OnTriggerStay(Collider other) { ++triggerStays; }
    }

    // Counts stays too, but no script asset of the game names its class.
    public class UnlistedStayCounter : MonoBehaviour
    {
        public int stays;

        void OnCollisionStay(Collision collision) { ++stays; }
    }

    // Builds several small scenes side by side on one ground, steps them at
    // 50 frames a second with one fixed step a frame, pauses time for 1,000
    // frames in between, and logs what the scenes' message counters saw.
    public class CollisionDirector : MonoBehaviour
    {
        const int PausedFrames = 1000;

        int m_Step;
        int m_Paused = -1;
        int m_StaysBefore, m_MostStaysInAStep, m_TotalBeforePause, m_CrateStays, m_ZoneStays;
        MessageCounter m_Crate, m_DoorCounter, m_Brick;
        UnlistedStayCounter m_UnlistedCrate;
        Rigidbody m_CrateBody, m_Door, m_Top, m_Bottom, m_Car, m_Ball, m_Pill;
        Vector3 m_DoorStart;
        WheelCollider[] m_Wheels;

        static GameObject Cube(string name, Vector3 position, Vector3 scale)
        {
            GameObject cube = GameObject.CreatePrimitive(PrimitiveType.Cube);
            cube.name = name;
            cube.transform.position = position;
            cube.transform.localScale = scale;
            return cube;
        }

        static Rigidbody Body(GameObject gameObject, bool kinematic)
        {
            Rigidbody body = (Rigidbody)gameObject.AddComponent(typeof(Rigidbody));
            body.isKinematic = kinematic;
            return body;
        }

        static Rigidbody Primitive(PrimitiveType type, Vector3 position)
        {
            GameObject gameObject = GameObject.CreatePrimitive(type);
            gameObject.transform.position = position;
            return Body(gameObject, false);
        }

        static MessageCounter Count(GameObject gameObject)
        {
            return (MessageCounter)gameObject.AddComponent(typeof(MessageCounter));
        }

        static void Trigger(string name, Vector3 position, Vector3 scale)
        {
            Cube(name, position, scale).collider.isTrigger = true;
        }

        static bool Finite(Vector3 v)
        {
            return !float.IsNaN(v.x + v.y + v.z) && !float.IsInfinity(v.x + v.y + v.z);
        }

        void Start()
        {
            Time.captureFramerate = 50;
            Cube("Ground", new Vector3(50, -0.5f, 0), new Vector3(200, 1, 40));

            // A kinematic platform of a mesh and a box, and a crate that
            // lands where both are, inside a trigger. The body comes last,
            // so that it gathers the colliders below it.
            GameObject platform = new GameObject("Platform");
            platform.transform.position = new Vector3(0, 2, 0);
            GameObject plane = GameObject.CreatePrimitive(PrimitiveType.Plane);
            plane.transform.parent = platform.transform;
            plane.transform.localPosition = Vector3.zero;
            GameObject box = GameObject.CreatePrimitive(PrimitiveType.Cube);
            box.transform.parent = platform.transform;
            box.transform.localPosition = new Vector3(0, -0.5f, 0);
            box.transform.localScale = new Vector3(2, 1, 2);
            Body(platform, true);
            Trigger("CrateZone", new Vector3(0, 3, 0), new Vector3(3, 2, 3));
            GameObject crate = Cube("Crate", new Vector3(0, 3.5f, 0), Vector3.one);
            m_CrateBody = Body(crate, false);
            m_Crate = Count(crate);
            m_UnlistedCrate = (UnlistedStayCounter)crate.AddComponent(typeof(UnlistedStayCounter));

            // A kinematic door that slides along the ground through a wall,
            // a kinematic post and a trigger.
            m_DoorStart = new Vector3(20, 1, 0);
            GameObject door = Cube("Door", m_DoorStart, new Vector3(1, 2, 2));
            m_Door = Body(door, true);
            m_DoorCounter = Count(door);
            Cube("Wall", new Vector3(25, 1, 0), new Vector3(1, 2, 4));
            Body(Cube("Post", new Vector3(27, 1, 0), new Vector3(0.5f, 2, 0.5f)), true);
            Trigger("DoorZone", new Vector3(29, 1, 0), new Vector3(0.5f, 2, 4));

            // A parked car on four wheels.
            GameObject chassis = Cube("Car", new Vector3(50, 1, 0), new Vector3(2, 0.5f, 4));
            m_Car = Body(chassis, false);
            m_Car.mass = 1000;
            m_Wheels = new WheelCollider[4];
            Vector3[] corners = { new Vector3(-1, -0.3f, 1.5f), new Vector3(1, -0.3f, 1.5f),
                                  new Vector3(-1, -0.3f, -1.5f), new Vector3(1, -0.3f, -1.5f) };
            for (int i = 0; i < 4; ++i)
            {
                GameObject wheel = new GameObject("Wheel" + i);
                wheel.transform.position = chassis.transform.position + corners[i];
                wheel.transform.parent = chassis.transform;
                m_Wheels[i] = (WheelCollider)wheel.AddComponent(typeof(WheelCollider));
                m_Wheels[i].radius = 0.4f;
                m_Wheels[i].suspensionDistance = 0.3f;
                JointSpring spring = new JointSpring();
                spring.spring = 35000;
                spring.damper = 4500;
                m_Wheels[i].suspensionSpring = spring;
                m_Wheels[i].mass = 20;
            }

            // A stack of two boxes, and a brick that falls 4.5 m.
            m_Bottom = Body(Cube("Bottom", new Vector3(70, 0.5f, 0), Vector3.one), false);
            m_Top = Body(Cube("Top", new Vector3(70, 1.5f, 0), Vector3.one), false);
            m_Top.gameObject.AddComponent(typeof(ConstantForce));
            // A ball and an upright capsule resting beside the stack.
            m_Ball = Primitive(PrimitiveType.Sphere, new Vector3(74, 0.5f, 0));
            m_Pill = Primitive(PrimitiveType.Capsule, new Vector3(78, 1, 0));
            GameObject brick = Cube("Brick", new Vector3(90, 5, 0), Vector3.one);
            Body(brick, false);
            m_Brick = Count(brick);
        }

        void FixedUpdate()
        {
            ++m_Step;
            // The crate's stays of the step before.
            m_MostStaysInAStep = Math.Max(m_MostStaysInAStep, m_Crate.stays - m_StaysBefore);
            m_StaysBefore = m_Crate.stays;
            if (m_Step <= 100)
                m_Door.MovePosition(m_DoorStart + new Vector3(0.1f * m_Step, 0, 0));
            if (m_Step == 60)
                PoisonTheStack();
            if (m_Step == 100)
                Report();
            else if (m_Step == 102)
            {
                // The first step after the pause has run.
                Console.WriteLine("collision resumed stays " + (m_Crate.stays - m_CrateStays) + " trigger stays " +
                                  (m_Crate.triggerStays - m_ZoneStays));
                m_CrateBody.position = new Vector3(0, 30, 0);
            }
            else if (m_Step == 104)
                Console.WriteLine("collision lifted exits " + m_Crate.exits);
            else if (m_Step == 400)
            {
                int grounded = 0;
                foreach (WheelCollider wheel in m_Wheels)
                    grounded += wheel.isGrounded ? 1 : 0;
                Console.WriteLine("collision car asleep " + m_Car.IsSleeping() + " grounded " + grounded);
                Application.Quit();
            }
        }

        // Every number here is refused with one report, and the bodies rest
        // as they did: none may reach the solver.
        void PoisonTheStack()
        {
            Vector3 nan = new Vector3(0, float.NaN, 0);
            m_Top.AddForce(nan);
            Physics.gravity = nan;
            m_Top.inertiaTensor = nan;
            m_Top.centerOfMass = nan;
            m_Top.drag = float.NegativeInfinity;
            m_Top.angularDrag = float.NegativeInfinity;
            ((BoxCollider)m_Top.collider).size = nan;
            ((SphereCollider)m_Ball.collider).radius = float.NaN;
            ((CapsuleCollider)m_Pill.collider).radius = float.PositiveInfinity;
            ((ConstantForce)m_Top.GetComponent(typeof(ConstantForce))).force = nan;
        }

        void Report()
        {
            Console.WriteLine("collision compound enters " + m_Crate.enters + " most stays in a step " + m_MostStaysInAStep +
                              " trigger enters " + m_Crate.triggerEnters);
            Console.WriteLine("collision unlisted counter stays " + (m_UnlistedCrate.stays > 0) + " as many " +
                              (m_UnlistedCrate.stays == m_Crate.stays));
            Console.WriteLine("collision kinematic door contacts " + (m_DoorCounter.enters + m_DoorCounter.stays) +
                              " trigger enters " + m_DoorCounter.triggerEnters);
            Console.WriteLine("collision nan stack finite " + (Finite(m_Top.position) && Finite(m_Bottom.position)) +
                              " top resting " + (Mathf.Abs(m_Top.position.y - 1.5f) < 0.05f) + " ball and capsule resting " +
                              (Mathf.Abs(m_Ball.position.y - 0.5f) < 0.05f && Mathf.Abs(m_Pill.position.y - 1) < 0.05f) +
                              " gravity " + Physics.gravity.y.ToString("0.00"));
            Console.WriteLine("collision impact fast " + (m_Brick.impact > 7 && m_Brick.impact < 11));
            m_Paused = 0;
            Time.timeScale = 0;
        }

        void Update()
        {
            if (m_Paused < 0)
                return;
            // The messages of the step that ran before the pause are in.
            if (++m_Paused == 1)
                m_TotalBeforePause = m_Crate.Total;
            if (m_Paused <= PausedFrames)
                return;
            Console.WriteLine("collision paused messages " + (m_Crate.Total - m_TotalBeforePause));
            m_CrateStays = m_Crate.stays;
            m_ZoneStays = m_Crate.triggerStays;
            m_Paused = -1;
            Time.timeScale = 1;
        }
    }
}

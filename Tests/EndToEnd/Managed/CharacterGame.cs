using System;
using System.Globalization;
using MivraEngine;

namespace MivraTests
{
    // Three character controllers walk with SimpleMove: one from the scene
    // onto a 0.3 step, one into a 60 degree ramp it may not climb at its 45
    // degree limit, one into a wall. A car of four wheels made by the script
    // accelerates, brakes and steers. Each prints what it did.
    public class CharacterChecks : MonoBehaviour
    {
        CharacterController m_Climber;
        CharacterController m_Ramp;
        CharacterController m_Wall;
        Rigidbody m_Car;
        WheelCollider[] m_Wheels = new WheelCollider[4];
        int m_Steps;
        float m_TopSpeed;
        Vector3 m_Heading;
        // The farthest and highest the ramp walker got.
        Vector3 m_RampMost;

        static string F(float value)
        {
            return value.ToString("0.0", CultureInfo.InvariantCulture);
        }

        static GameObject Box(string name, Vector3 position, Vector3 size, Quaternion rotation)
        {
            GameObject box = new GameObject(name);
            box.transform.position = position;
            box.transform.rotation = rotation;
            ((BoxCollider)box.AddComponent(typeof(BoxCollider))).size = size;
            return box;
        }

        static CharacterController Walker(string name, Vector3 position)
        {
            GameObject walker = new GameObject(name);
            walker.transform.position = position;
            CharacterController controller = (CharacterController)walker.AddComponent(typeof(CharacterController));
            controller.radius = 0.4f;
            controller.height = 2;
            return controller;
        }

        void Start()
        {
            m_Climber = (CharacterController)GameObject.Find("Climber").GetComponent(typeof(CharacterController));
            Console.WriteLine("character loaded " + F(m_Climber.radius) + " " + F(m_Climber.height) + " " +
                              F(m_Climber.slopeLimit) + " " + F(m_Climber.stepOffset) + " grounded " + m_Climber.isGrounded);
            // The step's top at 0.3, from x = 2 on.
            Box("Step", new Vector3(17, 0.15f, 0), new Vector3(30, 0.3f, 4), Quaternion.identity);
            // A plank rising at 60 degrees from x = 2 at z = 10.
            Quaternion lean = new Quaternion(0, 0, Mathf.Sin(30 * Mathf.Deg2Rad), Mathf.Cos(30 * Mathf.Deg2Rad));
            Box("Ramp", new Vector3(2, 0, 10) + lean * new Vector3(5, -0.1f, 0), new Vector3(10, 0.2f, 4), lean);
            m_Ramp = Walker("RampWalker", new Vector3(0, 1.2f, 10));
            Box("Wall", new Vector3(2.5f, 1, 20), new Vector3(1, 2, 4), Quaternion.identity);
            m_Wall = Walker("WallWalker", new Vector3(0, 1.2f, 20));
            m_Wall.gameObject.AddComponent(typeof(HitCounter));

            GameObject chassis = Box("Car", new Vector3(0, 1, 40), new Vector3(2, 0.5f, 4), Quaternion.identity);
            m_Car = (Rigidbody)chassis.AddComponent(typeof(Rigidbody));
            m_Car.mass = 1000;
            Vector3[] corners = { new Vector3(-1, -0.3f, 1.5f), new Vector3(1, -0.3f, 1.5f),
                                  new Vector3(-1, -0.3f, -1.5f), new Vector3(1, -0.3f, -1.5f) };
            for (int i = 0; i < 4; ++i)
            {
                GameObject wheel = new GameObject("Wheel" + i);
                wheel.transform.parent = chassis.transform;
                wheel.transform.localPosition = corners[i];
                WheelCollider collider = (WheelCollider)wheel.AddComponent(typeof(WheelCollider));
                collider.radius = 0.4f;
                collider.suspensionDistance = 0.3f;
                JointSpring spring = new JointSpring();
                spring.spring = 35000;
                spring.damper = 4500;
                collider.suspensionSpring = spring;
                collider.mass = 20;
                m_Wheels[i] = collider;
            }
            WheelFrictionCurve curve = m_Wheels[0].forwardFriction;
            Console.WriteLine("character wheel " + F(m_Wheels[0].radius) + " curve " + F(curve.extremumSlip) + " " +
                              F(curve.extremumValue) + " steer " + F(m_Wheels[0].steerAngle));
        }

        void Drive(float torque, float brake, float steer)
        {
            foreach (WheelCollider wheel in m_Wheels)
            {
                wheel.motorTorque = torque;
                wheel.brakeTorque = brake;
            }
            m_Wheels[0].steerAngle = steer;
            m_Wheels[1].steerAngle = steer;
        }

        void FixedUpdate()
        {
            ++m_Steps;
            m_Climber.SimpleMove(new Vector3(2, 0, 0));
            m_Ramp.SimpleMove(new Vector3(2, 0, 0));
            m_Wall.SimpleMove(new Vector3(2, 0, 0));
            m_RampMost = Vector3.Max(m_RampMost, m_Ramp.transform.position);
            float speed = m_Car.velocity.z;
            if (m_Steps == 50)
            {
                WheelHit hit;
                bool grounded = m_Wheels[2].GetGroundHit(out hit);
                Console.WriteLine("character car rests " + grounded + " on " + (grounded ? hit.collider.name : "nothing") +
                                  " carrying " + (hit.force > 2000 && hit.force < 3000));
                Drive(800, 0, 0);
            }
            if (m_Steps == 150)
            {
                m_TopSpeed = speed;
                Console.WriteLine("character car accelerates " + (speed > 3) + " rpm " + (m_Wheels[2].rpm > 60));
                Drive(0, 3000, 0);
            }
            if (m_Steps == 250)
            {
                Console.WriteLine("character car brakes " + (Mathf.Abs(speed) < 0.5f && m_TopSpeed > 3));
                m_Heading = (m_Car.transform.rotation * Vector3.forward);
                Drive(300, 0, 20);
                Console.WriteLine("character steer " + F(m_Wheels[0].steerAngle));
            }
            if (m_Steps == 350)
            {
                float turned = Vector3.Angle(m_Heading, (m_Car.transform.rotation * Vector3.forward));
                Console.WriteLine("character car steers " + (turned > 10) + " upright " + ((m_Car.transform.rotation * Vector3.up).y > 0.9f));
                Vector3 climber = m_Climber.transform.position;
                Console.WriteLine("character climber on the step " + (climber.x > 3 && climber.y > 1.3f) +
                                  " grounded " + m_Climber.isGrounded);
                Console.WriteLine("character ramp refused " + (m_RampMost.x < 2 && m_RampMost.y < 1.3f) + " flags " +
                                  m_Ramp.collisionFlags);
                Console.WriteLine("character wall flags " + m_Wall.collisionFlags + " speed " + F(m_Wall.velocity.x) +
                                  " hits " + (HitCounter.wallHits > 0));
                Application.Quit();
            }
        }
    }

    public class HitCounter : MonoBehaviour
    {
        public static int wallHits;

        void OnControllerColliderHit(ControllerColliderHit hit)
        {
            if (hit.collider.name == "Wall" && hit.normal.x < -0.9f && hit.controller == GetComponent(typeof(CharacterController)))
                ++wallHits;
        }
    }
}

using System;
using System.Globalization;
using MivraEngine;

namespace MivraTests
{
    // A pendulum loaded from the scene, and a motor, a weld, a spring, a
    // breakable joint and a ragdoll made by the script, each checked after a
    // while of simulation through the joint bindings.
    public class JointChecks : MonoBehaviour
    {
        public static JointChecks instance;
        HingeJoint pendulum;

        HingeJoint m_Motor;
        Rigidbody m_Base;
        Rigidbody m_Welded;
        Vector3 m_WeldOffset;
        SpringJoint m_Spring;
        Vector3 m_SpringStart;
        FixedJoint m_Breakable;
        int m_Breaks;
        CharacterJoint[] m_Limbs = new CharacterJoint[10];
        Quaternion[] m_LimbRest = new Quaternion[10];
        // The largest hinge angle seen, the spring's longest stretch and the
        // largest turn of a limb from its rest pose, in degrees.
        float m_PendulumMost;
        float m_SpringMost;
        float m_RagdollMost;
        int m_Steps;

        static string F(float value)
        {
            return value.ToString("0.0", CultureInfo.InvariantCulture);
        }

        static Rigidbody Body(string name, Vector3 position, Vector3 size)
        {
            GameObject gameObject = new GameObject(name);
            gameObject.transform.position = position;
            BoxCollider box = (BoxCollider)gameObject.AddComponent(typeof(BoxCollider));
            box.size = size;
            return (Rigidbody)gameObject.AddComponent(typeof(Rigidbody));
        }

        static Quaternion Relative(Rigidbody parent, Rigidbody child)
        {
            Quaternion p = parent.transform.rotation;
            return new Quaternion(-p.x, -p.y, -p.z, p.w) * child.transform.rotation;
        }

        void Start()
        {
            instance = this;
            pendulum = GameObject.Find("Pendulum").hingeJoint;
            // Set again through the script: still stored unordered.
            pendulum.limits = pendulum.limits;
            JointLimits limits = pendulum.limits;
            Console.WriteLine("joints pendulum limits " + F(limits.min) + " " + F(limits.max) + " use " + pendulum.useLimits);
            pendulum.rigidbody.AddForce(new Vector3(3, 0, 0), ForceMode.Impulse);

            Rigidbody wheel = Body("Wheel", new Vector3(10, 5, 0), new Vector3(2, 0.2f, 2));
            wheel.useGravity = false;
            m_Motor = (HingeJoint)wheel.gameObject.AddComponent(typeof(HingeJoint));
            Console.WriteLine("joints motor idle " + F(m_Motor.angle) + " " + F(m_Motor.velocity));
            m_Motor.axis = new Vector3(0, 1, 0);
            JointMotor motor = new JointMotor();
            motor.targetVelocity = 180;
            motor.force = 500;
            motor.freeSpin = true;
            m_Motor.motor = motor;
            m_Motor.useMotor = true;
            Console.WriteLine("joints motor record " + F(m_Motor.motor.targetVelocity) + " free " + m_Motor.motor.freeSpin);

            m_Base = Body("Base", new Vector3(20, 5, 0), Vector3.one);
            m_Base.gameObject.AddComponent(typeof(FixedJoint));
            m_Welded = Body("Welded", new Vector3(22, 5, 0), Vector3.one);
            FixedJoint weld = (FixedJoint)m_Welded.gameObject.AddComponent(typeof(FixedJoint));
            weld.connectedBody = m_Base;
            m_WeldOffset = m_Welded.position - m_Base.position;
            Console.WriteLine("joints weld connected " + (weld.connectedBody == m_Base) + " force " + weld.breakForce);

            Rigidbody hanging = Body("Hanging", new Vector3(30, 5, 0), Vector3.one);
            m_Spring = (SpringJoint)hanging.gameObject.AddComponent(typeof(SpringJoint));
            m_SpringStart = hanging.position;
            m_Spring.spring = 1000;
            m_Spring.damper = 30;
            m_Spring.minDistance = 1;
            m_Spring.maxDistance = 0.25f;
            Console.WriteLine("joints spring " + F(m_Spring.minDistance) + " " + F(m_Spring.maxDistance));

            Rigidbody loose = Body("Loose", new Vector3(40, 5, 0), Vector3.one);
            m_Breakable = (FixedJoint)loose.gameObject.AddComponent(typeof(FixedJoint));
            m_Breakable.breakForce = 5;
            loose.gameObject.AddComponent(typeof(BreakListener));

            // A ragdoll: a pelvis with a spine, a head, and two arms and two
            // legs of two parts each, dropped onto the ground.
            Rigidbody pelvis = Body("Pelvis", new Vector3(50, 3, 0), new Vector3(0.6f, 0.3f, 0.3f));
            Vector3[] offsets = {
                new Vector3(0, 0.5f, 0), new Vector3(0, 0.5f, 0),
                new Vector3(-0.5f, 0, 0), new Vector3(-0.5f, 0, 0), new Vector3(0.5f, 0, 0), new Vector3(0.5f, 0, 0),
                new Vector3(-0.2f, -0.5f, 0), new Vector3(0, -0.5f, 0), new Vector3(0.2f, -0.5f, 0), new Vector3(0, -0.5f, 0),
            };
            int[] parents = {-1, 0, 1, 2, 1, 4, -1, 6, -1, 8};
            Rigidbody[] parts = new Rigidbody[10];
            for (int i = 0; i < 10; ++i)
            {
                Rigidbody parent = parents[i] < 0 ? pelvis : parts[parents[i]];
                parts[i] = Body("Limb" + i, parent.position + offsets[i], new Vector3(0.25f, 0.25f, 0.25f));
                CharacterJoint joint = (CharacterJoint)parts[i].gameObject.AddComponent(typeof(CharacterJoint));
                joint.anchor = -offsets[i] * 0.5f;
                joint.connectedBody = parent;
                m_Limbs[i] = joint;
                m_LimbRest[i] = Relative(parent, parts[i]);
            }
            SoftJointLimit twist = m_Limbs[0].lowTwistLimit;
            Console.WriteLine("joints ragdoll limits " + F(twist.limit) + " " + F(m_Limbs[0].highTwistLimit.limit) + " " +
                              F(m_Limbs[0].swing1Limit.limit) + " drive " + F(m_Limbs[0].rotationDrive.positionSpring));
        }

        public void Broke(float force)
        {
            ++m_Breaks;
            Console.WriteLine("joints break " + m_Breaks + " above " + (force > 5));
        }

        void FixedUpdate()
        {
            ++m_Steps;
            if (m_Steps > 5)
            {
                m_PendulumMost = Mathf.Max(m_PendulumMost, Mathf.Abs(pendulum.angle));
                m_SpringMost = Mathf.Max(m_SpringMost, (m_Spring.rigidbody.position - m_SpringStart).magnitude);
            }
            if (m_Steps == 2)
                Console.WriteLine("joints broken gone " + (m_Breakable == null) + " breaks " + m_Breaks);
            if (m_Steps != 250)
                return;
            Console.WriteLine("joints pendulum within " + (m_PendulumMost <= 35) + " swung " + (m_PendulumMost > 25));
            Console.WriteLine("joints motor " + F(Mathf.Round(m_Motor.velocity / 10) * 10) + " turning " + (Mathf.Abs(m_Motor.angle) > 0));
            Vector3 offset = m_Welded.position - m_Base.position;
            Console.WriteLine("joints weld kept " + ((offset - m_WeldOffset).magnitude < 0.05f));
            float distance = (m_Spring.rigidbody.position - m_SpringStart).magnitude;
            Console.WriteLine("joints spring range " + (m_SpringMost < 1.25f) + " stretched " + (distance > 0.9f));
            for (int i = 0; i < 10; ++i)
            {
                Quaternion now = Relative(m_Limbs[i].connectedBody, m_Limbs[i].rigidbody);
                m_RagdollMost = Mathf.Max(m_RagdollMost, Quaternion.Angle(m_LimbRest[i], now));
            }
            float speed = 0;
            foreach (CharacterJoint limb in m_Limbs)
                speed = Mathf.Max(speed, limb.rigidbody.velocity.magnitude);
            Console.WriteLine("joints ragdoll within " + (m_RagdollMost < 90) + " settled " + (speed < 0.2f));
            Application.Quit();
        }
    }

    public class BreakListener : MonoBehaviour
    {
        void OnJointBreak(float force)
        {
            JointChecks.instance.Broke(force);
        }
    }
}

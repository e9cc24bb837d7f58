using System;
using MivraEngine;

namespace MivraTests
{
    // Builds small physics scenes from code at its start, lets them run for
    // two seconds of fixed steps and logs what became of them, then quits.
    public class PhysicsBehaviour : MonoBehaviour
    {
        int m_Steps;
        Rigidbody m_Resting, m_Sliding, m_Sled;
        WheelCollider m_FrontLeft;
        Rigidbody m_Cone, m_Sphere, m_Limb, m_Projected, m_Driven;
        Vector3 m_RestingStart, m_SlidingStart;

        static string Format(float value)
        {
            return value.ToString("0.00", System.Globalization.CultureInfo.InvariantCulture);
        }

        static GameObject Box(string name, Vector3 position, Quaternion rotation, Vector3 size, PhysicMaterial material)
        {
            GameObject box = new GameObject(name);
            box.transform.position = position;
            box.transform.rotation = rotation;
            BoxCollider collider = (BoxCollider)box.AddComponent(typeof(BoxCollider));
            collider.size = size;
            collider.sharedMaterial = material;
            return box;
        }

        // A slab whose top passes through the point, and a unit box resting on it.
        static Rigidbody BoxOnSlope(string name, Vector3 point, float degrees, PhysicMaterial material)
        {
            Quaternion slope = Quaternion.AngleAxis(degrees, new Vector3(0, 0, 1));
            Box(name + " slope", point + slope * new Vector3(0, -0.5f, 0), slope, new Vector3(40, 1, 8), material);
            GameObject box = Box(name, point + slope * new Vector3(0, 0.5f, 0), slope, Vector3.one, material);
            return (Rigidbody)box.AddComponent(typeof(Rigidbody));
        }

        void BuildFriction()
        {
            // Static friction holds up to 31 degrees, dynamic friction only to 11.
            PhysicMaterial grip = new PhysicMaterial("Grip");
            grip.staticFriction = 0.6f;
            grip.dynamicFriction = 0.2f;
            m_Resting = BoxOnSlope("Resting", new Vector3(0, 0, 0), 25, grip);
            m_Sliding = BoxOnSlope("Sliding", new Vector3(0, 0, 20), 35, grip);
            m_RestingStart = m_Resting.position;
            m_SlidingStart = m_Sliding.position;

            // The sled's runners lie along its x axis, which it is turned to face along z.
            PhysicMaterial runners = new PhysicMaterial("Runners");
            runners.frictionDirection2 = new Vector3(2, 0, 0);
            runners.dynamicFriction2 = runners.staticFriction2 = 0;
            runners.dynamicFriction = runners.staticFriction = 1;
            runners.frictionCombine = PhysicMaterialCombine.Minimum;
            Box("Snow", new Vector3(0, -0.5f, 60), Quaternion.identity, new Vector3(40, 1, 40), null);
            GameObject sled = Box("Sled", new Vector3(0, 0.25f, 60), Quaternion.AngleAxis(90, new Vector3(0, 1, 0)),
                                  new Vector3(2, 0.5f, 1), runners);
            m_Sled = (Rigidbody)sled.AddComponent(typeof(Rigidbody));
            m_Sled.velocity = new Vector3(2, 0, 2);
        }

        void LogFriction()
        {
            Console.WriteLine("behaviour friction resting moved " + Format((m_Resting.position - m_RestingStart).magnitude));
            Console.WriteLine("behaviour friction sliding moved more than 3 " + ((m_Sliding.position - m_SlidingStart).magnitude > 3));
            Vector3 v = m_Sled.velocity;
            Console.WriteLine("behaviour friction sled x " + Format(v.x) + " z " + Format(v.z));
        }

        // A car of four wheels parked on its own ground.
        void BuildCar()
        {
            Box("Parking", new Vector3(100, -0.5f, 0), Quaternion.identity, new Vector3(20, 1, 20), null);
            GameObject car = Box("Car", new Vector3(100, 1, 0), Quaternion.identity, new Vector3(2, 0.5f, 4), null);
            ((Rigidbody)car.AddComponent(typeof(Rigidbody))).mass = 1000;
            string[] names = { "Wheel FL", "Wheel FR", "Wheel RL", "Wheel RR" };
            for (int i = 0; i < 4; ++i)
            {
                GameObject wheel = new GameObject(names[i]);
                wheel.transform.position = car.transform.position + new Vector3(i % 2 == 0 ? -1 : 1, -0.3f, i < 2 ? 1.5f : -1.5f);
                wheel.transform.parent = car.transform;
                WheelCollider collider = (WheelCollider)wheel.AddComponent(typeof(WheelCollider));
                collider.radius = 0.4f;
                collider.suspensionDistance = 0.3f;
                JointSpring spring = new JointSpring();
                spring.spring = 35000;
                spring.damper = 4500;
                collider.suspensionSpring = spring;
                collider.mass = 20;
                if (i == 0)
                    m_FrontLeft = collider;
            }
        }

        // Along the front axle, below the chassis: the rays and sweeps meet the wheels.
        void LogWheelQueries()
        {
            Vector3 centre = m_FrontLeft.transform.position;
            Vector3 from = centre - new Vector3(10, 0, 0);
            Vector3 along = new Vector3(1, 0, 0);
            RaycastHit hit;
            bool any = Physics.Raycast(from, along, out hit, 100);
            Console.WriteLine("behaviour wheel ray " + any + (any ? " " + hit.collider.name + " " + Format(hit.distance) : ""));
            Console.WriteLine("behaviour wheel ray all " + Physics.RaycastAll(from, along, 100).Length);
            any = Physics.SphereCast(from, 0.1f, along, out hit, 100);
            Console.WriteLine("behaviour wheel sweep " + any + (any ? " " + hit.collider.name + " " + Format(hit.distance) : ""));
            Collider[] touched = Physics.OverlapSphere(centre - new Vector3(0.45f, 0, 0), 0.1f);
            Console.WriteLine("behaviour wheel overlap " + touched.Length + (touched.Length > 0 ? " " + touched[0].name : ""));
        }

        // A weightless ball of mass 1 at the point, held by a joint of the kind
        // to the world at the anchor above it.
        static Rigidbody Ball(string name, Vector3 point, Type kind, Vector3 anchor)
        {
            GameObject ball = new GameObject(name);
            ball.transform.position = point;
            SphereCollider collider = (SphereCollider)ball.AddComponent(typeof(SphereCollider));
            collider.radius = 0.2f;
            Rigidbody body = (Rigidbody)ball.AddComponent(typeof(Rigidbody));
            body.useGravity = false;
            body.mass = 1;
            Joint joint = (Joint)ball.AddComponent(kind);
            joint.anchor = anchor;
            joint.axis = new Vector3(0, -1, 0);
            return body;
        }

        static SoftJointLimit Limit(float value)
        {
            SoftJointLimit limit = new SoftJointLimit();
            limit.limit = value;
            return limit;
        }

        static ConfigurableJoint Locked(Rigidbody body)
        {
            ConfigurableJoint joint = (ConfigurableJoint)body.GetComponent(typeof(ConfigurableJoint));
            joint.secondaryAxis = new Vector3(1, 0, 0);
            joint.xMotion = joint.yMotion = joint.zMotion = ConfigurableJointMotion.Locked;
            joint.angularXMotion = joint.angularYMotion = joint.angularZMotion = ConfigurableJointMotion.Locked;
            return joint;
        }

        // Swings that form a cone, a linear limit that forms a sphere, a
        // character joint's cone, a joint that projects its body back and a
        // drive too stiff for a force applied once a step.
        void BuildJoints()
        {
            m_Cone = Ball("Cone", new Vector3(0, 10, 100), typeof(ConfigurableJoint), new Vector3(0, 1, 0));
            ConfigurableJoint cone = Locked(m_Cone);
            cone.angularYMotion = cone.angularZMotion = ConfigurableJointMotion.Limited;
            cone.angularYLimit = cone.angularZLimit = Limit(30);

            m_Sphere = Ball("Sphere", new Vector3(5, 10, 100), typeof(ConfigurableJoint), Vector3.zero);
            ConfigurableJoint sphere = Locked(m_Sphere);
            sphere.xMotion = sphere.yMotion = sphere.zMotion = ConfigurableJointMotion.Limited;
            sphere.linearLimit = Limit(0.5f);

            m_Limb = Ball("Limb", new Vector3(10, 10, 100), typeof(CharacterJoint), new Vector3(0, 1, 0));
            CharacterJoint limb = (CharacterJoint)m_Limb.GetComponent(typeof(CharacterJoint));
            limb.swingAxis = new Vector3(1, 0, 0);
            limb.swing1Limit = limb.swing2Limit = Limit(40);

            m_Projected = Ball("Projected", new Vector3(15, 10, 100), typeof(ConfigurableJoint), new Vector3(0, 1, 0));
            ConfigurableJoint projected = Locked(m_Projected);
            projected.projectionMode = JointProjectionMode.PointDistance;
            projected.projectionDistance = 0.1f;

            m_Driven = Ball("Driven", new Vector3(20, 10, 100), typeof(ConfigurableJoint), Vector3.zero);
            ConfigurableJoint driven = Locked(m_Driven);
            driven.xMotion = ConfigurableJointMotion.Free;
            JointDrive drive = new JointDrive();
            drive.mode = JointDriveMode.Position;
            drive.positionSpring = 50000;
            drive.positionDamper = 500;
            drive.maximumForce = float.MaxValue;
            driven.xDrive = drive;
            driven.targetPosition = new Vector3(0.5f, 0, 0);
        }

        // Whether the ball hangs from the point at the angle, within 1.5 degrees.
        static bool SwungTo(Rigidbody body, Vector3 pivot, float degrees)
        {
            return Mathf.Abs(Vector3.Angle(new Vector3(0, -1, 0), body.position - pivot) - degrees) < 1.5f;
        }

        // Pushes across the joints each step; at step 50 the projected ball is
        // put 2 units off, at step 51 it is back.
        void PushJoints()
        {
            Vector3 diagonal = new Vector3(1, 0, 1).normalized * 5;
            m_Cone.AddForce(diagonal);
            m_Limb.AddForce(diagonal);
            m_Sphere.AddForce(new Vector3(1, 1, 1).normalized * 5);
            if (m_Steps == 50)
                m_Projected.position = m_Projected.position + new Vector3(2, 0, 0);
            if (m_Steps == 51)
                Console.WriteLine("behaviour joint projected back " + ((m_Projected.position - new Vector3(15, 10, 100)).magnitude < 0.1f));
        }

        void LogJoints()
        {
            Console.WriteLine("behaviour joint cone at 30 " + SwungTo(m_Cone, new Vector3(0, 11, 100), 30));
            Console.WriteLine("behaviour joint sphere " + Format((m_Sphere.position - new Vector3(5, 10, 100)).magnitude));
            Console.WriteLine("behaviour joint character cone at 40 " + SwungTo(m_Limb, new Vector3(10, 11, 100), 40));
            Console.WriteLine("behaviour joint driven " + Format((m_Driven.position - new Vector3(20, 10, 100)).magnitude));
        }

        void Start()
        {
            BuildFriction();
            BuildCar();
            BuildJoints();
        }

        void FixedUpdate()
        {
            PushJoints();
            if (++m_Steps != 100)
                return;
            LogFriction();
            LogWheelQueries();
            LogJoints();
            Application.Quit();
        }
    }
}

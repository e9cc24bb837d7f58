using System;
using MivraEngine;

namespace MivraTests
{
    // Makes the five primitives in a row before the camera, logs what each
    // got ("primitive <name> <mesh> <vertices> <material> <collider>") and
    // captures the window.
    public class PrimitiveShot : MonoBehaviour
    {
        int m_Frames;

        static GameObject Place(PrimitiveType type, float x)
        {
            GameObject primitive = GameObject.CreatePrimitive(type);
            primitive.transform.position = new Vector3(x, 0, 0);
            Mesh mesh = ((MeshFilter)primitive.GetComponent(typeof(MeshFilter))).sharedMesh;
            Material material = ((Renderer)primitive.GetComponent(typeof(Renderer))).sharedMaterial;
            Console.WriteLine("primitive " + primitive.name + " " + (mesh == null ? "none" : mesh.name + " " + mesh.vertexCount) +
                              " " + (material == null ? "none" : material.name) + " " +
                              (primitive.GetComponent(typeof(Collider)) != null));
            return primitive;
        }

        void Start()
        {
            Place(PrimitiveType.Sphere, -4.5f);
            Place(PrimitiveType.Capsule, -2.25f);
            Place(PrimitiveType.Cylinder, 0);
            Place(PrimitiveType.Cube, 2.25f);
            // Stood up to face the camera, 1.5 units square.
            GameObject plane = Place(PrimitiveType.Plane, 4.5f);
            plane.transform.rotation = new Quaternion(-0.70710678f, 0, 0, 0.70710678f);
            plane.transform.localScale = new Vector3(0.15f, 0.15f, 0.15f);
        }

        void Update()
        {
            if (++m_Frames == 3)
                Application.CaptureScreenshot("prims.png");
            else if (m_Frames == 5)
                Application.Quit();
        }
    }
}

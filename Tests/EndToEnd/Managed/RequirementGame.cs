using System;
using MivraEngine;

namespace MivraTests
{
    [ComponentRequirement(typeof(Rigidbody))]
    public class NeedsBody : MonoBehaviour
    {
    }

    // Requires a script, which requires an engine component in turn.
    [ComponentRequirement(typeof(NeedsBody))]
    public class NeedsNeedsBody : MonoBehaviour
    {
    }

    // A subclass inherits what its base requires.
    public class InheritsNeeds : NeedsBody
    {
    }

    public class RequirementDriver : MonoBehaviour
    {
        static string Components(GameObject gameObject)
        {
            string names = "";
            foreach (Component component in gameObject.GetComponents(typeof(Component)))
                names += (names.Length == 0 ? "" : " ") + component.GetType().Name;
            return names;
        }

        static GameObject With(Type script)
        {
            GameObject gameObject = new GameObject(script.Name);
            gameObject.AddComponent(script);
            Console.WriteLine("requirement " + script.Name + ": " + Components(gameObject));
            return gameObject;
        }

        void Start()
        {
            GameObject body = With(typeof(NeedsBody));
            DestroyImmediate(body.GetComponent<Rigidbody>());
            Console.WriteLine("requirement body kept: " + (body.GetComponent<Rigidbody>() != null));
            With(typeof(NeedsNeedsBody));
            With(typeof(InheritsNeeds));
            Application.Quit();
        }
    }
}

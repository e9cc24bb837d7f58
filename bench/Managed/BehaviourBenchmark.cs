using System.Collections.Generic;
using MivraEngine;

namespace MivraBench
{
    public class EmptyUpdate : MivraEngine.MonoBehaviour
    {
        private void Update() { }
    }

    public class NoUpdate : MivraEngine.MonoBehaviour
    {
        private void Awake() { }
    }

    // Each object moves its own transform from its Update.
    public class MovesItsTransform : MivraEngine.MonoBehaviour
    {
        private void Update()
        {
            Transform own = transform;
            own.localPosition = own.localPosition + new Vector3(0.001f, 0, 0);
        }
    }

    // The same work done by one script looping over the transforms.
    public class CarriedTransform : MivraEngine.MonoBehaviour
    {
        public static readonly List<Transform> All = new List<Transform>();

        private void Awake() { All.Add(transform); }
    }

    public class MovesAllTransforms : MivraEngine.MonoBehaviour
    {
        private void Update()
        {
            List<Transform> all = CarriedTransform.All;
            for (int i = 0; i < all.Count; i++)
            {
                Transform each = all[i];
                each.localPosition = each.localPosition + new Vector3(0.001f, 0, 0);
            }
        }
    }
}

using System.Collections;

namespace MivraBench
{
    public class YieldingNull : MivraEngine.MonoBehaviour
    {
        private IEnumerator Start()
        {
            while (true)
                yield return null;
        }
    }

    public class EmptyUpdate : MivraEngine.MonoBehaviour
    {
        private void Update() { }
    }
}

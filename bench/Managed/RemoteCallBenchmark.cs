namespace MivraBench
{
    // The receiver of the benchmark's remote procedure call.
    public class CallTarget : MivraEngine.MonoBehaviour
    {
        public static int total;

        [MivraEngine.RPC]
        void Hit(int count, float weight, string label, MivraEngine.Vector3 where)
        {
            total += count + label.Length;
        }
    }
}

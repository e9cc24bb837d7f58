using System.Globalization;
using System.Text;

namespace MivraEngine
{
    // How value types print: "(1.0, 2.0)" in every locale, so logs read the same.
    internal static class ValueText
    {
        internal static string Of(string format, params float[] values)
        {
            return "(" + Join(format, ", ", values) + ")";
        }

        internal static string Join(string format, string separator, params float[] values)
        {
            StringBuilder text = new StringBuilder();
            for (int i = 0; i < values.Length; ++i)
            {
                if (i > 0)
                    text.Append(separator);
                text.Append(values[i].ToString(format, CultureInfo.InvariantCulture));
            }
            return text.ToString();
        }
    }
}

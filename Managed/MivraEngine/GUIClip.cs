using System;
using System.Runtime.CompilerServices;

namespace MivraEngine
{
    // The engine's stack of nested GUI areas; every call works on the event
    // being handled.
    internal sealed class GUIClip
    {
        internal static void Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset)
        {
            Event e = GUIUtility.CurrentGUIEvent;
            INTERNAL_CALL_Push(e, (int)e.type, ref screenRect, ref scrollOffset, ref renderOffset, resetOffset);
        }

        internal static void Pop()
        {
            Event e = GUIUtility.CurrentGUIEvent;
            Pop(e, (int)e.type);
        }

        internal static Rect topmostRect
        {
            get
            {
                Rect result;
                get_topmostRect(out result);
                return result;
            }
        }

        internal static Rect visibleRect
        {
            get
            {
                Rect result;
                get_visibleRect(out result);
                return result;
            }
        }

        internal static Matrix4x4 matrix
        {
            get
            {
                Matrix4x4 result;
                GetMatrix(out result);
                return result;
            }
            set
            {
                Event e = GUIUtility.CurrentGUIEvent;
                INTERNAL_CALL_SetMatrix(e, (int)e.type, ref value);
            }
        }

        internal static Vector2 Unclip(Vector2 point)
        {
            INTERNAL_CALL_Unclip_Vector2(ref point);
            return point;
        }

        internal static Rect Unclip(Rect rect)
        {
            INTERNAL_CALL_Unclip_Rect(ref rect);
            return rect;
        }

        internal static Vector2 Clip(Vector2 point)
        {
            INTERNAL_CALL_Clip_Vector2(ref point);
            return point;
        }

        internal static Rect Clip(Rect rect)
        {
            Rect result;
            INTERNAL_CALL_Clip_Rect(ref rect, out result);
            return result;
        }

        internal static void SetGUIClipRect(Rect rect)
        {
            INTERNAL_CALL_SetGUIClipRect(ref rect);
        }

        internal static Vector2 absoluteMousePosition
        {
            get
            {
                Vector2 result;
                INTERNAL_GetAbsoluteMousePosition(out result);
                return result;
            }
            set { INTERNAL_CALL_SetAbsoluteMousePosition(ref value); }
        }

        internal static void SetAbsoluteGUIScroll(Vector2 scroll)
        {
            INTERNAL_CALL_SetAbsoluteGUIScroll(ref scroll);
        }

        internal static extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Begin(Event e, int type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Push(Event e, int type, ref Rect screenRect, ref Vector2 scrollOffset,
                                              ref Vector2 renderOffset, bool resetOffset);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Pop(Event e, int type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Reapply(Event e, int type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void End(int type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void EndThroughException();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void get_topmostRect(out Rect result);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void get_visibleRect(out Rect result);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetMatrix(out Matrix4x4 result);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetMatrix(Event e, int type, ref Matrix4x4 matrix);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Unclip_Vector2(ref Vector2 point);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Unclip_Rect(ref Rect rect);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Clip_Vector2(ref Vector2 point);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Clip_Rect(ref Rect rect, out Rect result);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetGUIClipRect(ref Rect rect);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetAbsoluteGUIScroll(ref Vector2 scroll);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetAbsoluteMousePosition(ref Vector2 position);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_GetAbsoluteMousePosition(out Vector2 result);
    }
}

/*
 * Connects the script GUI classes to the native GUI: global colours and depth, keyboard, mouse and
 * clipboard state, styles, the clip stack, events and gizmos. The helpers at the top turn script
 * arguments into native ones and raise when the dispatcher, event record or style is missing; the
 * bound functions test their pointers and forward to the dispatcher, the input manager, GUIStyle
 * or GUIClip. A script style holds its native GUIStyle in m_Ptr: InitStyle creates it,
 * ApplyStyleToCache fills it from the script's fields, the drawing and measuring calls receive it,
 * and CleanupStyle frees it. Three registrars at the end bind the names.
 */
#include "Runtime/Export/Generated/GUI/GUIBindings.h"

#include "Runtime/Export/Generated/GUI/GUIStateBindings.h"

#include "Runtime/BaseClasses/BuiltinResourceLookup.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GUI/GUIClip.h"
#include "Runtime/GUI/GUIEventDispatcher.h"
#include "Runtime/GUI/GUIScriptHost.h"
#include "Runtime/GUI/GUIStyle.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Utilities/Clipboard.h"

#include <cstring>
#include <iterator>
#include <mono/metadata/object.h>

namespace
{
// The platform's caret blink: 30 ticks of a sixtieth of a second.
constexpr float kCaretTicks = 30;

// Looked up on each call and not cached, because there may be no dispatcher. The callers can use
// the reference without a test, since a missing one raises here.
GUIEventDispatcher& Dispatcher()
{
    GUIEventDispatcher* dispatcher = GetGUIEventDispatcher();
    if (dispatcher == nullptr)
        RaiseNullReferenceExceptionFormat("The GUI is not running");
    return *dispatcher;
}

// Gives the event's own record and not a copy, so what is written through the reference reaches
// the script's event; CopyInternal depends on this.
GUIEvent& EventRecord(MonoObject* event)
{
    GUIEvent* record = GetManagedEventRecord(event);
    if (record == nullptr)
        RaiseNullReferenceException();
    return *record;
}

// Takes the raw pointer that the script keeps for its style. It is null before InitStyle has run
// and again after CleanupStyle, and both cases raise here instead of being dereferenced.
GUIStyle& Style(GUIStyle* style)
{
    if (style == nullptr)
        RaiseNullReferenceExceptionFormat("The GUIStyle is not initialised or was cleaned up");
    return *style;
}

// A view of the script string's characters, valid for the call.
UTF16Text Text(MonoString* text)
{
    // The length goes along with the pointer, so a NUL inside the string does not end the text. A
    // null string becomes an empty text and not an error.
    return text != nullptr ? UTF16Text(mono_string_chars(text), mono_string_length(text)) : UTF16Text();
}

// An image is optional: null goes on to the style as no image, without raising.
Texture* Image(MonoObject* image)
{
    return ScriptingObjectToNativeOrNull<Texture>(image);
}

// Tests for null first, so a missing native object reaches the script as null.
MonoObject* WrapperOf(Object* object)
{
    return object != nullptr ? GetOrCreateManagedWrapper(object) : nullptr;
}

// GUI

void UpdateColors(const ColorRGBAf* color, const ColorRGBAf* background, const ColorRGBAf* content)
{
    // All three are tested before any is used, so a null one leaves the current colours untouched.
    if (color == nullptr || background == nullptr || content == nullptr)
        RaiseNullReferenceException();
    SetGUIColors(*color, *background, *content);
}

void SetEnabled(MonoBoolean enabled)
{
    // A MonoBoolean is a byte; comparing with 0 turns any non-zero value into true.
    SetGUIEnabled(enabled != 0);
}

// Like the other calls that go through Dispatcher, this raises when the GUI is not running.
int GetDepth()
{
    return Dispatcher().GetGUIDepth();
}

void SetDepth(int depth)
{
    Dispatcher().SetGUIDepth(depth);
}

// A constant answer; only the getter is registered, so a script cannot change it.
MonoBoolean GetUsePageScrollbars()
{
    return true;
}

// Does nothing, but has to be registered: the runtime raises when a script calls an internal call
// that it cannot find.
void RepaintEditorWindow() {}

// The material may be missing, in which case WrapperOf gives the script null.
MonoObject* GetBlitMaterial()
{
    return WrapperOf(GetGUIBlitMaterial());
}

MonoObject* GetBlendMaterial()
{
    return WrapperOf(GetGUIBlendMaterial());
}

// GUIUtility

void SetDidWindowsEatLastEvent(MonoBoolean ate)
{
    Dispatcher().SetDidGUIWindowsEatLastEvent(ate != 0);
}

// Another registered call without effect; nothing native is changed when a script leaves the GUI
// this way.
void ExitGUI() {}

void SetHasKeyboardControl(MonoBoolean has)
{
    Dispatcher().SetHasKeyboardControl(has != 0);
}

void SetKeyboardDirection(int direction)
{
    Dispatcher().SetKeyboardDirection(direction);
}

int GetKeyboardDirection()
{
    return Dispatcher().GetKeyboardDirection();
}

MonoBoolean CurrentScriptHasKeyboardFocus()
{
    return Dispatcher().CurrentScriptHasKeyboardFocus();
}

MonoBoolean GetMouseUsed()
{
    return Dispatcher().GetMouseUsed();
}

void SetMouseUsed(MonoBoolean used)
{
    Dispatcher().SetMouseUsed(used != 0);
}

// Takes the bare instance ID, so no managed object has to be converted here.
void SetKeyboardScriptInstanceID(int instanceID)
{
    Dispatcher().SetKeyboardScriptInstanceID(instanceID);
}

int GetKeyboardControl()
{
    return Dispatcher().GetKeyboardControl();
}

void SetKeyboardControl(int controlID)
{
    Dispatcher().SetKeyboardControl(controlID);
}

// The text field calls go to the input manager and not to the dispatcher. Without a manager they
// do not raise: reads give false, an empty string or (0, 0), and writes are dropped.
MonoBoolean GetTextFieldInput()
{
    const InputManager* input = GetInputManager();
    return input != nullptr && input->GetTextFieldInput();
}

void SetTextFieldInput(MonoBoolean focused)
{
    if (InputManager* input = GetInputManager())
        input->SetTextFieldInput(focused != 0);
}

MonoString* GetCompositionString()
{
    const InputManager* input = GetInputManager();
    // Both branches give a C string, so the script receives an empty string, not null, when there
    // is no manager.
    return CStringToManagedString(input != nullptr ? input->GetCompositionString().c_str() : "");
}

void GetTextFieldCursorPos(Vector2f* out)
{
    if (out == nullptr)
        RaiseNullReferenceException();
    // The target is written in either case, so the script does not see an old value when there is
    // no manager.
    const InputManager* input = GetInputManager();
    *out = input != nullptr ? input->GetTextFieldCursorPos() : Vector2f(0, 0);
}

void SetTextFieldCursorPos(const Vector2f* position)
{
    if (position == nullptr)
        RaiseNullReferenceException();
    // The position is tested before the manager is looked up, so a null one raises even when the
    // write would be dropped.
    if (InputManager* input = GetInputManager())
        input->SetTextFieldCursorPos(*position);
}

MonoString* GetSystemCopyBuffer()
{
    return StringToManagedString(GetClipboardText());
}

void SetSystemCopyBuffer(MonoString* text)
{
    // The clipboard is handed a native string converted from the script's, not the managed one.
    SetClipboardText(ManagedStringToString(text));
}

// Slot 0 is the game skin of the built-in resources, found again when it
// was unloaded; the player fills no other slot. Without a built-in skin the
// managed library makes its own.
MonoObject* LoadSkin(int index)
{
    // The built-in skin is looked up by class as well as by name, and it is stored as a script
    // object.
    constexpr int kMonoBehaviourClassID = 114;
    // The slots last between calls and hold instance IDs, not pointers, so a skin that has been
    // unloaded can be noticed by its ID. 0 marks an empty slot.
    static int s_SkinSlots[3] = {};
    // Runs whatever index is asked for. The first half catches the empty slot, so the lookup is
    // made only with a stored ID.
    if (s_SkinSlots[0] == 0 || Object::GetOrLoadObjectByInstanceID(s_SkinSlots[0]) == nullptr)
    {
        const Object* skin = GetBuiltinResource(kMonoBehaviourClassID, "GameSkin/GameSkin.guiskin");
        // A failed lookup stores 0, so the next call searches again.
        s_SkinSlots[0] = skin != nullptr ? skin->GetInstanceID() : 0;
    }
    // The range test must stand before the array access. Index 0 passes once a skin was found, 1
    // and 2 find an empty slot, and -1 and 3 are out of range; all but the first give null.
    if (index < 0 || index >= static_cast<int>(std::size(s_SkinSlots)) || s_SkinSlots[index] == 0)
        return nullptr;
    return InstanceIDToScriptingObject(s_SkinSlots[index]);
}

// GUISettings and GUIStyle

float GetCursorFlashSpeed()
{
    // 60 ticks a second over 30 ticks a blink gives 2.
    return 60.0f / kCaretTicks;
}

float GetCursorFlashOffset()
{
    // The time of the last input serves as the offset of the blink.
    return Dispatcher().GetLastInputTime();
}

// The script style's fields, by name; a missing one reads as zero.
template <class T> T FieldOf(MonoObject* object, const char* name)
{
    // T has to match the storage of the script field, since the runtime copies the field's raw
    // value into it. For a field of class type T is MonoObject*, and the result can be passed to
    // FieldOf again.
    T value{};
    // A null object is accepted, so nested reads need no test between them: a null state or offset
    // object yields default values.
    if (object == nullptr)
        return value;
    if (MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(object), name))
        mono_field_get_value(object, field, &value);
    return value;
}

// Returns a reference to the field inside the managed object, found by adding the field's offset
// to the object's address. Assigning through it changes the script's m_Ptr directly; use it within
// the call and do not store it.
GUIStyle*& NativePointerOf(MonoObject* style)
{
    MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(style), "m_Ptr");
    return *reinterpret_cast<GUIStyle**>(reinterpret_cast<char*>(style) + mono_field_get_offset(field));
}

void InitStyle(MonoObject* style)
{
    if (style == nullptr)
        RaiseNullReferenceException();
    GUIStyle*& native = NativePointerOf(style);
    // A style initialised a second time gives up its first native object here. For a new style the
    // pointer is null, and deleting null does nothing.
    delete native;
    native = new GUIStyle();
}

// Cleared, so that a second clean-up (the finalizer after Dispose) frees
// nothing twice.
void CleanupStyle(MonoObject* style)
{
    if (style == nullptr)
        RaiseNullReferenceException();
    GUIStyle*& native = NativePointerOf(style);
    delete native;
    native = nullptr;
}

// A null offset object gives 0 on all four sides. The values are passed by position, so the order
// left, right, top, bottom has to agree with RectOffset.
RectOffset OffsetOf(MonoObject* offset)
{
    return {FieldOf<int>(offset, "m_Left"), FieldOf<int>(offset, "m_Right"), FieldOf<int>(offset, "m_Top"),
            FieldOf<int>(offset, "m_Bottom")};
}

// Native styles refer to their textures and font by instance ID. 0 stands for none, whether the
// script field is null or has no native object.
int InstanceIDOf(MonoObject* object)
{
    Object* native = ScriptingObjectToNativeOrNull<Object>(object);
    return native != nullptr ? native->GetInstanceID() : 0;
}

// Copies the script style's fields into its native GUIStyle, which is what drawing and measuring
// work with. A change to a script field has no effect on the native style until this runs again.
void ApplyStyleToCache(MonoObject* style)
{
    if (style == nullptr)
        RaiseNullReferenceException();
    GUIStyle& native = Style(NativePointerOf(style));
    // Indexed in step with the native states: 0 is m_Normal, 3 m_Focused, 4 m_OnNormal and 7
    // m_OnFocused. A new state needs its name at the matching place, and the list must hold at
    // least kStateCount names.
    static const char* const kStates[] = {"m_Normal",   "m_Hover",   "m_Active",   "m_Focused",
                                          "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
    {
        // The state is an object of its own, so its texture and colour take a second read. If the
        // state is null, the background becomes 0 and the colour its default.
        MonoObject* state = FieldOf<MonoObject*>(style, kStates[i]);
        native.states[i].background = InstanceIDOf(FieldOf<MonoObject*>(state, "m_Background"));
        native.states[i].textColor = FieldOf<ColorRGBAf>(state, "m_TextColor");
    }
    native.border = OffsetOf(FieldOf<MonoObject*>(style, "m_Border"));
    native.padding = OffsetOf(FieldOf<MonoObject*>(style, "m_Padding"));
    native.margin = OffsetOf(FieldOf<MonoObject*>(style, "m_Margin"));
    native.overflow = OffsetOf(FieldOf<MonoObject*>(style, "m_Overflow"));
    native.font = InstanceIDOf(FieldOf<MonoObject*>(style, "m_Font"));
    // This field and the alignment, clipping and font style below are copied as plain integers,
    // without a range check.
    native.imagePosition = FieldOf<int>(style, "m_ImagePosition");
    native.alignment = FieldOf<int>(style, "m_Alignment");
    // Read as a MonoBoolean, the storage of a script bool, and only then turned into a native one.
    native.wordWrap = FieldOf<MonoBoolean>(style, "m_WordWrap") != 0;
    native.clipContent = FieldOf<int>(style, "m_TextClipping");
    native.contentOffset = FieldOf<Vector2f>(style, "m_ContentOffset");
    native.clipOffset = FieldOf<Vector2f>(style, "m_ClipOffset");
    native.fixedWidth = FieldOf<float>(style, "m_FixedWidth");
    native.fixedHeight = FieldOf<float>(style, "m_FixedHeight");
    native.fontSize = FieldOf<int>(style, "m_FontSize");
    native.fontStyle = FieldOf<int>(style, "m_FontStyle");
}

float GetLineHeight(GUIStyle* style)
{
    return Style(style).GetLineHeight();
}

void SetDefaultFont(MonoObject* font)
{
    // Null is passed on as well, so a script can take its default font away.
    GUIStyle::SetDefaultFont(ScriptingObjectToNativeOrNull<Font>(font));
}

// Text and image are both optional; only the rectangle must be there. It is tested before the
// style, so with both missing the plain null exception is the one raised.
void Draw(GUIStyle* style, const Rectf* position, MonoString* text, MonoObject* image, MonoBoolean isHover,
          MonoBoolean isActive, MonoBoolean on, MonoBoolean hasKeyboardFocus)
{
    if (position == nullptr)
        RaiseNullReferenceException();
    Style(style).Draw(*position, Text(text), Image(image), isHover, isActive, on, hasKeyboardFocus);
}

void DrawCursor(GUIStyle* style, const Rectf* position, MonoString* text, MonoObject* image, int index,
                const ColorRGBAf* color)
{
    if (position == nullptr || color == nullptr)
        RaiseNullReferenceException();
    // The index is handed on as it comes; its range is not checked here.
    Style(style).DrawCursor(*position, Text(text), Image(image), index, *color);
}

void DrawWithTextSelection(GUIStyle* style, const Rectf* position, MonoString* text, MonoObject* image,
                           int first, int last, const ColorRGBAf* cursorColor,
                           const ColorRGBAf* selectionColor, MonoBoolean isHover, MonoBoolean isActive,
                           MonoBoolean on, MonoBoolean hasKeyboardFocus, MonoBoolean underline)
{
    if (position == nullptr || cursorColor == nullptr || selectionColor == nullptr)
        RaiseNullReferenceException();
    // The native call takes its arguments in another order: the state flags come first, then the
    // selection range and the colours. Flags and indices are all integers that convert silently,
    // so a swapped pair would still compile.
    Style(style).DrawWithTextSelection(*position, Text(text), Image(image), isHover, isActive, on,
                                       hasKeyboardFocus, underline, first, last, *cursorColor,
                                       *selectionColor);
}

// The point goes back through a pointer, and the pointer is tested before any measuring is done.
void GetCursorPixelPosition(GUIStyle* style, const Rectf* position, MonoString* text, MonoObject* image,
                            int index, Vector2f* out)
{
    if (position == nullptr || out == nullptr)
        RaiseNullReferenceException();
    *out = Style(style).GetCursorPixelPosition(*position, Text(text), Image(image), index);
}

// The reverse of GetCursorPixelPosition: a point goes in and a character index comes out, so it
// can be returned directly.
int GetCursorStringIndex(GUIStyle* style, const Rectf* position, MonoString* text, MonoObject* image,
                         const Vector2f* point)
{
    if (position == nullptr || point == nullptr)
        RaiseNullReferenceException();
    return Style(style).GetCursorStringIndex(*position, Text(text), Image(image), *point);
}

void CalcSize(GUIStyle* style, MonoString* text, MonoObject* image, Vector2f* out)
{
    if (out == nullptr)
        RaiseNullReferenceException();
    *out = Style(style).CalcSize(Text(text), Image(image));
}

float CalcHeight(GUIStyle* style, MonoString* text, MonoObject* image, float width)
{
    // The width is an input, since wrapped text gets its height from it; CalcSize takes none.
    return Style(style).CalcHeight(Text(text), Image(image), width);
}

void CalcMinMaxWidth(GUIStyle* style, MonoString* text, MonoObject* image, float* minWidth, float* maxWidth)
{
    if (minWidth == nullptr || maxWidth == nullptr)
        RaiseNullReferenceException();
    // Both widths are passed by reference and filled by the style, which is why neither pointer
    // may be null.
    Style(style).CalcMinMaxWidth(Text(text), Image(image), *minWidth, *maxWidth);
}

// GUIClip

MonoBoolean ClipGetEnabled()
{
    return GUIClip::GetEnabled();
}

void ClipSetEnabled(MonoBoolean enabled)
{
    GUIClip::SetEnabled(enabled != 0);
}

// Works in place: the script's point is read, converted and overwritten. UnclipRect and
// ClipVector2 do the same.
void UnclipVector2(Vector2f* point)
{
    if (point == nullptr)
        RaiseNullReferenceException();
    *point = GUIClip::UnclipPoint(*point);
}

void UnclipRect(Rectf* rect)
{
    if (rect == nullptr)
        RaiseNullReferenceException();
    *rect = GUIClip::UnclipRect(*rect);
}

void ClipVector2(Vector2f* point)
{
    if (point == nullptr)
        RaiseNullReferenceException();
    *point = GUIClip::ClipPoint(*point);
}

// Unlike the point version, this one keeps the source rectangle and writes the result to a
// separate one.
void ClipRect(const Rectf* rect, Rectf* out)
{
    if (rect == nullptr || out == nullptr)
        RaiseNullReferenceException();
    *out = GUIClip::ClipRect(*rect);
}

void GetTopmostRect(Rectf* out)
{
    if (out == nullptr)
        RaiseNullReferenceException();
    *out = GUIClip::GetTopmostRect();
}

void GetVisibleRect(Rectf* out)
{
    if (out == nullptr)
        RaiseNullReferenceException();
    *out = GUIClip::GetVisibleRect();
}

// Only reads the matrix, so it needs no event, whereas SetMatrix takes one.
void GetMatrix(Matrix4x4f* out)
{
    if (out == nullptr)
        RaiseNullReferenceException();
    *out = GUIClip::GetMatrix();
}

void SetMatrix(MonoObject* event, int type, const Matrix4x4f* matrix)
{
    if (matrix == nullptr)
        RaiseNullReferenceException();
    // The matrix is tested first; EventRecord then raises for an event without a record, before
    // GUIClip is touched.
    GUIClip::SetMatrix(EventRecord(event), type, *matrix);
}

void SetGUIClipRect(const Rectf* rect)
{
    if (rect == nullptr)
        RaiseNullReferenceException();
    GUIClip::SetGUIClipRect(*rect);
}

// The event type comes as its own argument beside the record and is passed on unchanged, as in
// Push, Pop and Reapply.
void Begin(MonoObject* event, int type)
{
    GUIClip::Begin(EventRecord(event), type);
}

void Push(MonoObject* event, int type, const Rectf* rect, const Vector2f* scroll,
          const Vector2f* renderOffset, MonoBoolean resetOffset)
{
    if (rect == nullptr || scroll == nullptr || renderOffset == nullptr)
        RaiseNullReferenceException();
    // The three pointers are tested before the event record is fetched, so nothing is pushed when
    // one of them is missing.
    GUIClip::Push(EventRecord(event), type, *rect, *scroll, *renderOffset, resetOffset != 0);
}

void Pop(MonoObject* event, int type)
{
    GUIClip::Pop(EventRecord(event), type);
}

void Reapply(MonoObject* event, int type)
{
    GUIClip::Reapply(EventRecord(event), type);
}

// Needs only the event type; no record is fetched, so there is no event here that could be
// missing.
void End(int type)
{
    GUIClip::End(type);
}

// Takes neither event nor type, so it can be called when both are out of reach.
void EndThroughException()
{
    GUIClip::EndThroughException();
}

void SetAbsoluteGUIScroll(const Vector2f* scroll)
{
    if (scroll == nullptr)
        RaiseNullReferenceException();
    GUIClip::SetAbsoluteGUIScroll(*scroll);
}

void SetAbsoluteMousePosition(const Vector2f* position)
{
    if (position == nullptr)
        RaiseNullReferenceException();
    GUIClip::SetAbsoluteMousePosition(*position);
}

void GetAbsoluteMousePosition(Vector2f* out)
{
    if (out == nullptr)
        RaiseNullReferenceException();
    *out = GUIClip::GetAbsoluteMousePosition();
}

// Event

MonoString* ConvertCStringToString(const char* name)
{
    // A null name becomes an empty script string. ConvertStringToCString turns a null string into
    // a null pointer, so a null name comes back from the round trip as an empty one.
    return CStringToManagedString(name != nullptr ? name : "");
}

// Frees the old name; a null string gives no name.
char* ConvertStringToCString(char* oldName, MonoString* name)
{
    // Done before the null test, so that clearing a name also frees it. The old name must be null
    // or come from an earlier call of this function, as it is freed with delete[]; the caller must
    // replace its pointer with the result.
    delete[] oldName;
    if (name == nullptr)
        return nullptr;
    const std::string text = ManagedStringToString(name);
    // One more byte for the terminator, which c_str() supplies to the copy: "abc" takes 4 bytes.
    // The buffer belongs to the caller until it is passed back as the old name.
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

void CopyInternal(MonoObject* from, MonoObject* to)
{
    // Assigns the whole record, so the target keeps its own record and takes over the source's
    // values. Either event without a record raises.
    EventRecord(to) = EventRecord(from);
}

// The player draws no gizmos: their calls take any arguments and do nothing,
// and their settings read back as the defaults.
void IgnoreGizmo() {}

// Opaque white, whatever a script has set before, because the setter is bound to IgnoreGizmo.
void GetGizmoColor(ColorRGBAf* out)
{
    if (out == nullptr)
        RaiseNullReferenceException();
    *out = ColorRGBAf(1, 1, 1, 1);
}

void GetGizmoMatrix(Matrix4x4f* out)
{
    if (out == nullptr)
        RaiseNullReferenceException();
    *out = Matrix4x4f::identity;
}
} // namespace

// Binds the script class GUI. Each string must match the managed class and method name, since the
// runtime finds the call by it.
void RegisterGUIBindings()
{
    RegisterInternalCall<&UpdateColors>("MivraEngine.GUI::INTERNAL_CALL_Internal_UpdateColors");
    RegisterInternalCall<&SetEnabled>("MivraEngine.GUI::Internal_SetEnabled");
    RegisterInternalCall<&GetDepth>("MivraEngine.GUI::get_depth");
    RegisterInternalCall<&SetDepth>("MivraEngine.GUI::set_depth");
    // Bound directly to a function declared elsewhere; it needs no conversion of arguments here.
    RegisterInternalCall<&InitializeGUIClipTexture>("MivraEngine.GUI::InitializeGUIClipTexture");
    RegisterInternalCall<&GetUsePageScrollbars>("MivraEngine.GUI::get_usePageScrollbars");
    RegisterInternalCall<&RepaintEditorWindow>("MivraEngine.GUI::InternalRepaintEditorWindow");
    RegisterInternalCall<&GetBlitMaterial>("MivraEngine.GUI::get_blitMaterial");
    RegisterInternalCall<&GetBlendMaterial>("MivraEngine.GUI::get_blendMaterial");
}

// Covers more than GUIUtility: GUISettings, GUIStyle and GUIClip are bound here too, and the GUI
// state bindings are run from here.
void RegisterGUIUtilityBindings()
{
    RegisterGUIStateBindings();
    RegisterInternalCall<&SetDidWindowsEatLastEvent>("MivraEngine.GUIUtility::SetDidGUIWindowsEatLastEvent");
    RegisterInternalCall<&ExitGUI>("MivraEngine.GUIUtility::Internal_ExitGUI");
    RegisterInternalCall<&SetHasKeyboardControl>("MivraEngine.GUIUtility::SetHasKeyboardControl");
    RegisterInternalCall<&SetKeyboardDirection>("MivraEngine.GUIUtility::SetKeyboardDirection");
    RegisterInternalCall<&GetKeyboardDirection>("MivraEngine.GUIUtility::GetKeyboardDirection");
    RegisterInternalCall<&CurrentScriptHasKeyboardFocus>(
        "MivraEngine.GUIUtility::CurrentScriptHasKeyboardFocus");
    RegisterInternalCall<&GetMouseUsed>("MivraEngine.GUIUtility::GetMouseUsed");
    RegisterInternalCall<&SetMouseUsed>("MivraEngine.GUIUtility::SetMouseUsed");
    RegisterInternalCall<&SetKeyboardScriptInstanceID>("MivraEngine.GUIUtility::SetKeyboardScriptInstanceID");
    RegisterInternalCall<&GetKeyboardControl>("MivraEngine.GUIUtility::Internal_GetKeyboardControl");
    RegisterInternalCall<&SetKeyboardControl>("MivraEngine.GUIUtility::Internal_SetKeyboardControl");
    RegisterInternalCall<&GetTextFieldInput>("MivraEngine.GUIUtility::get_textFieldInput");
    RegisterInternalCall<&SetTextFieldInput>("MivraEngine.GUIUtility::set_textFieldInput");
    RegisterInternalCall<&GetCompositionString>("MivraEngine.GUIUtility::get_compositionString");
    RegisterInternalCall<&GetTextFieldCursorPos>("MivraEngine.GUIUtility::INTERNAL_get_textFieldCursorPos");
    RegisterInternalCall<&SetTextFieldCursorPos>("MivraEngine.GUIUtility::INTERNAL_set_textFieldCursorPos");
    RegisterInternalCall<&GetSystemCopyBuffer>("MivraEngine.GUIUtility::get_systemCopyBuffer");
    RegisterInternalCall<&SetSystemCopyBuffer>("MivraEngine.GUIUtility::set_systemCopyBuffer");
    RegisterInternalCall<&LoadSkin>("MivraEngine.GUIUtility::Internal_LoadSkin");

    RegisterInternalCall<&GetCursorFlashSpeed>("MivraEngine.GUISettings::Internal_GetCursorFlashSpeed");
    // Bound under GUIStyle, while the flash speed above belongs to GUISettings.
    RegisterInternalCall<&GetCursorFlashOffset>("MivraEngine.GUIStyle::Internal_GetCursorFlashOffset");
    RegisterInternalCall<&InitStyle>("MivraEngine.GUIStyle::Init");
    RegisterInternalCall<&CleanupStyle>("MivraEngine.GUIStyle::Cleanup");
    RegisterInternalCall<&ApplyStyleToCache>("MivraEngine.GUIStyle::Internal_ApplyToCache");
    RegisterInternalCall<&GetLineHeight>("MivraEngine.GUIStyle::Internal_GetLineHeight");
    RegisterInternalCall<&SetDefaultFont>("MivraEngine.GUIStyle::SetDefaultFont");
    RegisterInternalCall<&Draw>("MivraEngine.GUIStyle::Internal_Draw");
    RegisterInternalCall<&DrawCursor>("MivraEngine.GUIStyle::INTERNAL_CALL_Internal_DrawCursor");
    RegisterInternalCall<&DrawWithTextSelection>("MivraEngine.GUIStyle::Internal_DrawWithTextSelection");
    RegisterInternalCall<&GetCursorPixelPosition>(
        "MivraEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorPixelPosition");
    RegisterInternalCall<&GetCursorStringIndex>(
        "MivraEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorStringIndex");
    RegisterInternalCall<&CalcSize>("MivraEngine.GUIStyle::Internal_CalcSize");
    RegisterInternalCall<&CalcHeight>("MivraEngine.GUIStyle::Internal_CalcHeight");
    RegisterInternalCall<&CalcMinMaxWidth>("MivraEngine.GUIStyle::Internal_CalcMinMaxWidth");

    RegisterInternalCall<&ClipGetEnabled>("MivraEngine.GUIClip::get_enabled");
    RegisterInternalCall<&ClipSetEnabled>("MivraEngine.GUIClip::set_enabled");
    RegisterInternalCall<&UnclipVector2>("MivraEngine.GUIClip::INTERNAL_CALL_Unclip_Vector2");
    RegisterInternalCall<&UnclipRect>("MivraEngine.GUIClip::INTERNAL_CALL_Unclip_Rect");
    RegisterInternalCall<&ClipVector2>("MivraEngine.GUIClip::INTERNAL_CALL_Clip_Vector2");
    RegisterInternalCall<&ClipRect>("MivraEngine.GUIClip::INTERNAL_CALL_Clip_Rect");
    RegisterInternalCall<&GetTopmostRect>("MivraEngine.GUIClip::get_topmostRect");
    RegisterInternalCall<&GetVisibleRect>("MivraEngine.GUIClip::get_visibleRect");
    RegisterInternalCall<&GetMatrix>("MivraEngine.GUIClip::GetMatrix");
    RegisterInternalCall<&SetMatrix>("MivraEngine.GUIClip::INTERNAL_CALL_SetMatrix");
    RegisterInternalCall<&SetGUIClipRect>("MivraEngine.GUIClip::INTERNAL_CALL_SetGUIClipRect");
    RegisterInternalCall<&Begin>("MivraEngine.GUIClip::Begin");
    RegisterInternalCall<&Push>("MivraEngine.GUIClip::INTERNAL_CALL_Push");
    RegisterInternalCall<&Pop>("MivraEngine.GUIClip::Pop");
    RegisterInternalCall<&Reapply>("MivraEngine.GUIClip::Reapply");
    RegisterInternalCall<&End>("MivraEngine.GUIClip::End");
    RegisterInternalCall<&EndThroughException>("MivraEngine.GUIClip::EndThroughException");
    RegisterInternalCall<&SetAbsoluteGUIScroll>("MivraEngine.GUIClip::INTERNAL_CALL_SetAbsoluteGUIScroll");
    RegisterInternalCall<&SetAbsoluteMousePosition>(
        "MivraEngine.GUIClip::INTERNAL_CALL_SetAbsoluteMousePosition");
    RegisterInternalCall<&GetAbsoluteMousePosition>("MivraEngine.GUIClip::INTERNAL_GetAbsoluteMousePosition");
}

// Binds Gizmos and Event.
void RegisterGizmosAndEventBindings()
{
    // Ten names share one empty function. The two setters are among them, so a colour set to red
    // still reads back as white.
    for (const char* name :
         {"MivraEngine.Gizmos::INTERNAL_CALL_DrawLine", "MivraEngine.Gizmos::INTERNAL_CALL_DrawWireSphere",
          "MivraEngine.Gizmos::INTERNAL_CALL_DrawSphere", "MivraEngine.Gizmos::INTERNAL_CALL_DrawWireCube",
          "MivraEngine.Gizmos::INTERNAL_CALL_DrawCube", "MivraEngine.Gizmos::INTERNAL_CALL_DrawIcon",
          "MivraEngine.Gizmos::INTERNAL_CALL_DrawGUITexture", "MivraEngine.Gizmos::INTERNAL_CALL_DrawFrustum",
          "MivraEngine.Gizmos::INTERNAL_set_color", "MivraEngine.Gizmos::INTERNAL_set_matrix"})
        RegisterInternalCall<&IgnoreGizmo>(name);
    RegisterInternalCall<&GetGizmoColor>("MivraEngine.Gizmos::INTERNAL_get_color");
    RegisterInternalCall<&GetGizmoMatrix>("MivraEngine.Gizmos::INTERNAL_get_matrix");
    RegisterInternalCall<&ConvertCStringToString>("MivraEngine.Event::ConvertCStringToString");
    RegisterInternalCall<&ConvertStringToCString>("MivraEngine.Event::ConvertStringToCString");
    RegisterInternalCall<&CopyInternal>("MivraEngine.Event::CopyInternal");
}

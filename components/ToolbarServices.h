// Services shared by the tool-bar unit: the floating window's metrics, the
// hooks on forms through which floating bars follow their form, the hot
// button and its timer, the drag outline and a list sort.
#pragma once

#include <functional>
#include <vector>

#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"

class TBarDock;
class TDockToolbar;
class TToolbarButton;

// Where a tool bar lies: floating, in a top or bottom dock, in a left or
// right dock.
enum TBarPlacement { bpFloating, bpHorizontal, bpVertical };

// Height of the floating caption and width of the floating frame.
int CaptionHeight();
int FrameWidth();
// Grows a client rectangle into the floating window's rectangle.
TRect AddFloatFrame(const TRect& R);
// The work area of the screen under Point (the nearest screen when the point
// lies on none).
TRect GetWorkArea(const TPoint& Point);
// A * B / C rounded as the window system's MulDiv does; 0 when C is 0 (a
// 1-pixel bar measures 0 from its first to its last pixel).
int SafeMulDiv(int A, int B, int C);

// The control itself or its nearest parent that is a tool bar.
TDockToolbar* EnclosingToolbar(TControl* Control);
// Whether Ancestor is Control or one of its parents.
bool IsInside(TControl* Control, TControl* Ancestor);
// The form that hosts a form's floating bars (the form itself here: there
// are no MDI children on this platform's forms).
TCustomForm* TopLevelFormOf(TCustomForm* Form);
// The form that owns the active window, or nullptr.
TCustomForm* CurrentActiveForm();
TBarPlacement Placement(TBarDock* Dock);

// In-place quicksort with a three-way comparison; equal items keep their
// order (ties are broken by the original position).
using TListCompare = std::function<int(void* A, void* B, void* Data)>;
void SortList(std::vector<void*>& List, const TListCompare& Compare, void* Data);

template <class T>
void SortList(std::vector<T*>& List, const std::function<int(T* A, T* B)>& Compare) {
  std::vector<void*> L(List.begin(), List.end());
  SortList(L, [&](void* A, void* B, void*) { return Compare(static_cast<T*>(A), static_cast<T*>(B)); },
           nullptr);
  for (size_t I = 0; I < L.size(); ++I) List[I] = static_cast<T*>(L[I]);
}

// Paints every window that waits for it (before a modal mouse loop).
void FlushPaintMessages();

// Form hooks, shared per form and counted: the first tool bar of a form
// installs them, the last one to go removes them. The hooks act on the form
// alone, so the order in which its tool bars go does not matter.
enum THookKind { hkHostForm = 0, hkOwnerForm = 1 };
// True when a record was made (the first attach), false when only counted.
bool AttachFormHook(THookKind Kind, TCustomForm* Form);
void DetachFormHook(THookKind Kind, TCustomForm* Form);
// Use count of a form's record (0: none); for tests.
int FormHookCount(THookKind Kind, TCustomForm* Form);

// Puts the form's floating tool bars off-screen while the application or the
// form is inactive, hidden or minimised, and back otherwise.
void RefreshFloaters(TCustomForm* Form, bool AppActive);

// The hot button: the one under the mouse, lit while its form is active.
TToolbarButton* HotButton();
void HotButtonMouseMove(TToolbarButton* Button);
void HotButtonGone(TToolbarButton* Button);
void HotButtonLeft(TToolbarButton* Button);

// The drag outline: erases the old frame and draws the new one (an empty
// rectangle for none).
void DrawDragFrame(const TRect& NewRect, const TRect& OldRect, int NewThickness, int OldThickness);

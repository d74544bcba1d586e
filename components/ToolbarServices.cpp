// The tool-bar unit's shared services.
#include "components/ToolbarServices.h"

#include <algorithm>
#include <memory>

#include "components/DockBars.h"
#include "components/ToolbarButton.h"
#include "platform/core/Timer.h"

// The small caption and sizing frame of a tool window at 96 dots per inch.
int CaptionHeight() { return 15; }
int FrameWidth() { return 4; }

// The left and right edges move out by one frame width, the top stays, and the bottom grows by two
// frame widths plus the caption; for example (10, 20, 110, 70) becomes (6, 20, 114, 93).
TRect AddFloatFrame(const TRect& R) {
  return TRect{R.Left - FrameWidth(), R.Top, R.Right + FrameWidth(), R.Bottom + 2 * FrameWidth() + CaptionHeight()};
}

// Without a Screen the result is an empty rectangle, and an empty work area falls back to the
// whole screen.
TRect GetWorkArea(const TPoint& Point) {
  if (!Screen) return TRect{};
  TRect R = Screen->WorkAreaRectAt(Point);
  if (R.IsEmpty()) R = Rect(0, 0, Screen->Width(), Screen->Height());
  return R;
}

// The product is taken in 64 bits so that A * B cannot overflow before the division, and a zero
// divisor yields 0. For example (5, 3, 2) gives 15 / 2 = 7 remainder 1, and since 2 >= 2 the
// result becomes 8, while (-5, 3, 2) becomes -8.
int SafeMulDiv(int A, int B, int C) {
  if (C == 0) return 0;
  long long P = static_cast<long long>(A) * B;
  long long Q = P / C, Rem = P % C;
  // Halves round away from zero.
  if (2 * (Rem < 0 ? -Rem : Rem) >= (C < 0 ? -C : C)) Q += ((P < 0) != (C < 0)) ? -1 : 1;
  return static_cast<int>(Q);
}

// The walk starts at Control itself, so a toolbar passed in is returned as it is; the nearest
// toolbar up the parent chain wins.
TDockToolbar* EnclosingToolbar(TControl* Control) {
  for (TControl* C = Control; C; C = C->Parent())
    if (auto* T = dynamic_cast<TDockToolbar*>(C)) return T;
  return nullptr;
}

// A control counts as inside itself.
bool IsInside(TControl* Control, TControl* Ancestor) {
  for (TControl* C = Control; C; C = C->Parent())
    if (C == Ancestor) return true;
  return false;
}

TCustomForm* TopLevelFormOf(TCustomForm* Form) { return Form; }

TCustomForm* CurrentActiveForm() {
  TCustomForm* F = Screen ? Screen->ActiveForm() : nullptr;
  return F ? TopLevelFormOf(F) : nullptr;
}

// A null dock means the bar floats, a left or right dock makes it vertical, and any other dock
// position makes it horizontal.
TBarPlacement Placement(TBarDock* Dock) {
  if (!Dock) return bpFloating;
  return Dock->Position() == dpLeft || Dock->Position() == dpRight ? bpVertical : bpHorizontal;
}

void SortList(std::vector<void*>& List, const TListCompare& Compare, void* Data) {
  if (List.size() < 2) return;
  // Ties go by the original position, so that equal items keep their order.
  std::vector<std::pair<void*, size_t>> Items;
  for (size_t I = 0; I < List.size(); ++I) Items.emplace_back(List[I], I);
  auto Less = [&](const std::pair<void*, size_t>& A, const std::pair<void*, size_t>& B) {
    int C = Compare(A.first, B.first, Data);
    return C < 0 || (C == 0 && A.second < B.second);
  };
  // Quicksort with the middle item as pivot.
  std::function<void(long, long)> Sort = [&](long L, long R) {
    while (L < R) {
      long I = L, J = R;
      auto Pivot = Items[size_t((L + R) / 2)];
      while (I <= J) {
        while (Less(Items[size_t(I)], Pivot)) ++I;
        while (Less(Pivot, Items[size_t(J)])) --J;
        if (I <= J) {
          std::swap(Items[size_t(I)], Items[size_t(J)]);
          ++I;
          --J;
        }
      }
      // Recursing into the smaller part and looping on the larger keeps the stack depth
      // logarithmic even when partitions are uneven.
      if (J - L < R - I) {
        Sort(L, J);
        L = I;
      } else {
        Sort(I, R);
        R = J;
      }
    }
  };
  // The earlier size check guarantees R >= 1 here.
  Sort(0, long(Items.size()) - 1);
  for (size_t I = 0; I < Items.size(); ++I) List[I] = Items[I].first;
}

void FlushPaintMessages() { ProcessPaintMessages(); }

// ---------------------------------------------------------------------------
// Form hooks

namespace {

struct THookRecord {
  THookKind Kind;
  TCustomForm* Form;
  int FormHookId = 0;
  int AppHookId = 0;
  int UseCount = 0;
};

// A function-local static, so the list is built on first use.
std::vector<THookRecord>& FormHooks() {
  static std::vector<THookRecord> Records;
  return Records;
}

// A form that has no record here counts as dead, so hooks still queued after their detach do
// nothing.
bool Alive(TCustomForm* Form) {
  for (const THookRecord& R : FormHooks())
    if (R.Form == Form) return !(Form->ComponentState() & csDestroying);
  return false;
}

}  // namespace

// Returns true only when a new record and its hooks are installed; a repeat attach for the same
// kind and form only raises the use count and returns false.
bool AttachFormHook(THookKind Kind, TCustomForm* Form) {
  if (!Form) return false;
  for (THookRecord& R : FormHooks())
    if (R.Kind == Kind && R.Form == Form) {
      ++R.UseCount;
      return false;
    }
  THookRecord R{Kind, Form};
  R.UseCount = 1;
  // The hooks act on the form, whichever of its bars installed them.
  R.FormHookId = Form->AddWindowHook([Form, Kind](TCustomForm*, TFormHookEvent Event) {
    if (!Alive(Form)) return false;
    // For a host form, activation or focus while the active control lies inside a toolbar makes
    // the hook return true.
    if (Kind == hkHostForm && (Event == fhActivate || Event == fhSetFocus)) {
      TWinControl* A = Form->ActiveControl();
      if (A && EnclosingToolbar(A)) return true;
    }
    if (Event == fhPosChanged) RefreshFloaters(Form, Application && Application->Active());
    return false;
  });
  if (Kind == hkHostForm && Application) {
    try {
      R.AppHookId = Application->HookMainWindow([Form](TAppHookEvent Event) {
        if (!Alive(Form)) return;
        RefreshFloaters(Form, Event == ahActivate || (Event == ahRestore && Application->Active()));
      });
    } catch (...) {
      // Undoes the form hook before rethrowing, so a failed attach leaves neither a hook nor a
      // record.
      Form->RemoveWindowHook(R.FormHookId);
      throw;
    }
  }
  FormHooks().push_back(R);
  return true;
}

// Only the detach that brings the use count to zero removes the hooks and the record; an unknown
// kind and form pair is ignored.
void DetachFormHook(THookKind Kind, TCustomForm* Form) {
  auto& L = FormHooks();
  for (size_t I = 0; I < L.size(); ++I) {
    THookRecord& R = L[I];
    if (R.Kind != Kind || R.Form != Form) continue;
    if (--R.UseCount > 0) return;
    // A form being destroyed takes its own hooks with it.
    if (!(Form->ComponentState() & csDestroying)) Form->RemoveWindowHook(R.FormHookId);
    if (R.AppHookId && Application) Application->UnhookMainWindow(R.AppHookId);
    L.erase(L.begin() + long(I));
    return;
  }
}

int FormHookCount(THookKind Kind, TCustomForm* Form) {
  for (const THookRecord& R : FormHooks())
    if (R.Kind == Kind && R.Form == Form) return R.UseCount;
  return 0;
}

void RefreshFloaters(TCustomForm* Form, bool AppActive) {
  if (!Form || (Form->ComponentState() & csDestroying)) return;
  // A form counts as gone when it is hidden or minimized.
  const bool FormGone = !Form->Visible() || Form->WindowState() == wsMinimized;
  std::vector<TDockToolbar*> Bars;
  for (int I = 0; I < Form->ComponentCount(); ++I)
    if (auto* B = dynamic_cast<TDockToolbar*>(Form->Components(I))) Bars.push_back(B);
  // Floating bars go off screen when the application is inactive or the form is gone; docked bars
  // are always set back on screen.
  for (TDockToolbar* B : Bars) B->SetOffScreen(B->Floating() && (!AppActive || FormGone));
}

// ---------------------------------------------------------------------------
// The hot button

namespace {
// At most one button is hot at a time, and the timer and application hook are created lazily and
// shared.
TToolbarButton* Hot = nullptr;
std::unique_ptr<TTimer> HotTimer;
int HotAppHook = 0;

void StopHot() {
  if (HotTimer) HotTimer->SetEnabled(false);
  Hot = nullptr;
}

void HotTick() {
  // Every 125 ms the hot button is dropped once the cursor no longer lies over it.
  if (Hot && FindDragTarget(GetCursorPos(), true) != Hot) Hot->LeaveHot();
}
}  // namespace

TToolbarButton* HotButton() { return Hot; }

void HotButtonMouseMove(TToolbarButton* Button) {
  if (Button == Hot || FindDragTarget(GetCursorPos(), true) != Button) return;
  // The old hot button is left before the activity checks, so moving onto a button on an inactive
  // form still clears it.
  if (Hot) Hot->LeaveHot();
  if (!Application || !Application->Active()) return;
  TCustomForm* Active = CurrentActiveForm();
  TCustomForm* Mine = GetParentForm(Button);
  // A button whose form is not the active form is never made hot; with no active form this check
  // is skipped.
  if (Active && (!Mine || TopLevelFormOf(Mine) != Active)) return;
  if (!HotTimer) {
    HotTimer = std::make_unique<TTimer>(nullptr);
    HotTimer->SetEnabled(false);
    HotTimer->SetInterval(125);
    HotTimer->OnTimer = [](TObject*) { HotTick(); };
    // Deactivating the application drops the hot button at once, without waiting for the timer.
    HotAppHook = Application->HookMainWindow([](TAppHookEvent E) {
      if (E == ahDeactivate && Hot) Hot->LeaveHot();
    });
  }
  Hot = Button;
  HotTimer->SetEnabled(true);
  Button->EnterHot();
}

void HotButtonLeft(TToolbarButton* Button) {
  if (Button == Hot) StopHot();
}

void HotButtonGone(TToolbarButton* Button) {
  if (Button == Hot) StopHot();
  // The timer and its hook go with the last button.
  if (LiveButtonCount() <= 1 && HotTimer) {
    HotTimer.reset();
    if (Application && HotAppHook) Application->UnhookMainWindow(HotAppHook);
    HotAppHook = 0;
  }
}

// ---------------------------------------------------------------------------
// The drag outline

void DrawDragFrame(const TRect& NewRect, const TRect& OldRect, int NewThickness, int OldThickness) {
  // The outline window replaces the old frame by the new one in one step.
  DrawDesktopFrame(NewRect, NewThickness);
}

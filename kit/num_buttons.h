// The models of the small value buttons bound to a TNumMngr: the up/down
// pair, the popup arrow button and the label-edit popup's layout and face,
// and the text placement of the label editors. The Qt controls live in
// widgets/num_label.h and widgets/num_popup_button.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "kit/memory_graphic.h"
#include "kit/num_mngr.h"
#include "kit/text_renderer.h"

namespace kp {

// Button states: 0 inactive, 1 normal, 2 hot, 3 pressed (or popup open).
enum : uint8_t { kNumButtonInactive = 0, kNumButtonNormal = 1, kNumButtonHot = 2, kNumButtonPressed = 3 };

// A scroll-bar style arrow button over the rectangle, the arrow pointing as
// FillTriangle's direction (0 up, 1 down, 2 right, 3 left). State 0 is drawn
// inactive (an embossed grey arrow), 2 and 3 pushed, 1 raised.
void DrawArrowButton(TMemoryGraphic& surface, const TRectLTRB& rect, int32_t triangleDirection,
                     uint8_t state);

// ---- the up/down buttons ----------------------------------------------------------

class TNumUpDownModel final : public INumControl {
 public:
  enum : uint8_t { kNone = 0, kUp = 1, kDown = 2 };

  TNumUpDownModel();
  // Unbinds from the manager.
  ~TNumUpDownModel() override;
  TNumUpDownModel(const TNumUpDownModel&) = delete;
  TNumUpDownModel& operator=(const TNumUpDownModel&) = delete;

  // Fired with 0 for up, 1 for down.
  std::function<void(int32_t button)> OnButtonClick, OnButtonEnter, OnButtonLeave;
  // A half's picture changed.
  std::function<void()> OnRepaint;

  void SetManager(TNumMngr* manager);
  TNumMngr* Manager() const { return manager_; }
  void SetEnabled(bool enabled);
  void SetBounds(int32_t width, int32_t height);
  const TRectLTRB& UpRect() const { return up_; }
  const TRectLTRB& DownRect() const { return down_; }

  uint8_t UpState() const { return upState_; }
  uint8_t DownState() const { return downState_; }
  uint8_t Pressed() const { return pressed_; }
  uint8_t HotButton() const { return hot_; }

  // Recomputes both states; OnRepaint when one changed.
  void UpdateState();
  // Left button down (enabled): steps the half under the point unless it is
  // inactive, then marks it pressed. Returns true: the repeat timer starts.
  bool MouseDown(int32_t x, int32_t y, bool shift);
  // One repeat: one more step of the pressed button.
  void Tick(bool shift);
  // The timer stops: no button is pressed.
  void MouseUp();
  void MouseMove(int32_t x, int32_t y, bool leftHeld);
  void MouseEnter(int32_t x, int32_t y);
  void MouseLeave();
  // A click: fires OnButtonClick with the pressed button.
  void Click();

  void Render(TMemoryGraphic& surface) const;

  void NumValueChanged(TNumMngr& manager) override;
  void NumManagerDetached(TNumMngr& manager) override;

 private:
  uint8_t HalfAt(int32_t x, int32_t y) const;
  void Step(uint8_t button, bool shift);

  TNumMngr* manager_ = nullptr;
  TRectLTRB up_{}, down_{};
  uint8_t upState_ = kNumButtonInactive, downState_ = kNumButtonInactive;
  uint8_t pressed_ = kNone, hot_ = kNone;
  bool enabled_ = true;
};

// ---- the popup arrow button and the label-edit popup -------------------------------

// 0 without a manager or disabled, 3 while the popup is open, 2 while hot,
// else 1.
uint8_t NumPopupButtonState(bool hasManager, bool enabled, bool popupOpen, bool hot);

struct TLabelEditPopupLayout {
  TRectLTRB text, arrow;
};
// For a control of w × h: the text at (2, 2) of w − h by h − 4, the arrow at
// (w − h + 2, 2) of h − 4 by h − 4.
TLabelEditPopupLayout LabelEditPopupLayout(int32_t width, int32_t height);

// The label-edit popup's face: the arrow part, the border (sunken while
// hot), the inner frame, the text field and the text right-aligned in it.
void DrawLabelEditPopup(TMemoryGraphic& surface, const TLabelEditPopupLayout& layout, uint8_t state,
                        bool hot, bool enabled, const std::string& text, const TFont& font);
// Its arrow part alone.
void DrawLabelEditPopupArrow(TMemoryGraphic& surface, const TRectLTRB& arrow, uint8_t state,
                             bool enabled);

// ---- the label editors -------------------------------------------------------------

// Where a label editor draws its text: the label's rectangle moved down by 2;
// left-aligned text 3 further right with its right edge at most client
// right − 4; right-aligned text with its left edge at least client left + 4
// and 3 further left; centred text only moved down. format takes kDtLeft,
// kDtRight or kDtCenter.
TRectLTRB LabelEditTextRect(const TRectLTRB& client, uint32_t format);
// The label editor's face: the window colour, the text placed as above and
// the one-pixel GrayText frame around the client rectangle.
void DrawLabelEdit(TMemoryGraphic& surface, const std::string& text, uint32_t format,
                   uint32_t textColour, uint32_t background, const TFont& font);

}  // namespace kp

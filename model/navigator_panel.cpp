/*
 * Keeps one display scale, one rotation and one view centre in step between the number fields, the
 * navigator picture, the grabber and the bound document. A change enters through a setter with its
 * sender; the setter limits or re-signs the value, passes it to the places the sender has not
 * already set, and holds a guard bit so that change events raised on the way cannot start a second
 * round. The rest converts slider positions, packs settings into integers and builds the popup
 * menus. The menu actions change the live object first and then copy its state into the profile.
 */
#include "model/navigator_panel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "document/paper_view.h"
#include "raster/app_profile.h"
#include "raster/texts.h"
#include "kit/loupe.h"
#include "model/event_list_view.h"

namespace kp {

namespace {

// Each setter has its own bit, so a running scale change blocks another scale change but still
// lets a centre or rotation change through.
enum : uint8_t { kGuardCentre = 1, kGuardScale = 2, kGuardRotation = 4, kGuardGrabber = 8 };

// Sets a guard bit for a scope.
class TGuard {
 public:
  // The destructor clears the bit whatever it was before, so a guard must be taken only after
  // testing that the bit is clear. A nested guard on the same bit would open it too early.
  TGuard(uint8_t& bits, uint8_t bit) : bits_(bits), bit_(bit) { bits_ |= bit_; }
  ~TGuard() { bits_ &= static_cast<uint8_t>(~bit_); }
  TGuard(const TGuard&) = delete;
  TGuard& operator=(const TGuard&) = delete;

 private:
  uint8_t& bits_;
  uint8_t bit_;
};

// Angles travel in radians between the setters, while the rotation field, the grabber and the
// document take degrees.
constexpr float kDegreesPerRadian = static_cast<float>(180.0 / std::numbers::pi);
constexpr float kRadiansPerDegree = static_cast<float>(std::numbers::pi / 180.0);

// A ratio over 10000 from a value that may be anything.
int32_t TenThousandths(double value) {
  // The negated test also catches not-a-number, which would be undefined in the cast. The cap at
  // 2.0e9 keeps the result inside int32_t.
  if (!(value > 0)) return 0;
  return static_cast<int32_t>(std::min(value, 2.0e9));
}

// The angle comes as the view's rotation from these senders.
bool SendsViewRotation(TViewSender sender) {
  // For these senders the sign is turned on entry, so that the rest of SetDisplayRotation works
  // with the shown angle alone.
  return sender == TViewSender::kDocumentWindow || sender == TViewSender::kToolWindow ||
         sender == TViewSender::kNavigator;
}

}  // namespace

TNavigatorPanelModel::TNavigatorPanelModel(TPreviewModel& navigator, INavigatorTargets& targets)
    : navigator_(navigator), targets_(targets) {
  // The limits are kMinFactor and kMaxFactor times 100 and must change together with them. The
  // handler is attached last, so setting up the field cannot reach the targets.
  scale_.SetRange(100, RangeMin(6.25f), RangeMax(1600));
  scale_.SetValueDefault(100);
  scale_.SetValueCenter(100);
  scale_.SetAmount(1);
  scale_.OnChange = [this](TNumMngr& manager) { ScaleEdited(manager); };
  rotation_.SetRange(0, RangeMin(-999), RangeMax(999));
  // The field accepts -999 to 999 but wraps into -180 to 180, so an entry of 190 stands for -170.
  rotation_.SetWrapMin(-180);
  rotation_.SetWrapMax(180);
  rotation_.SetWrapAround(true);
  rotation_.SetValueDefault(0);
  rotation_.SetValueCenter(0);
  rotation_.SetAmount(3);
  rotation_.OnChange = [this](TNumMngr& manager) { RotationEdited(manager); };
  // A drag in the navigator picture comes in with its own sender, which is what makes
  // SetViewCentre scroll the document rather than only move the picture.
  navigator_.OnCenterChange = [this](int32_t x, int32_t y) {
    SetViewCentre(TViewSender::kNavigator, x, y);
  };
  navigator_.OnAngleChange = [this](float angle) {
    SetDisplayRotation(TViewSender::kNavigator, angle);
  };
}

TNavigatorPanelModel::~TNavigatorPanelModel() {
  // The navigator is held by reference and can outlive this model. Its handlers capture this and
  // would dangle if they stayed attached.
  navigator_.OnCenterChange = nullptr;
  navigator_.OnAngleChange = nullptr;
  scale_.OnChange = nullptr;
  rotation_.OnChange = nullptr;
}

void TNavigatorPanelModel::ScaleEdited(TNumMngr& manager) {
  // The field holds percent and the setter takes a factor. Without a document a scale edit goes no
  // further, unlike a rotation edit, which still reaches the grabber and the navigator.
  if (targets_.HasDocument()) SetDisplayScale(TViewSender::kScaleEdit, manager.GetValue() / 100);
}

void TNavigatorPanelModel::RotationEdited(TNumMngr& manager) {
  SetDisplayRotation(TViewSender::kRotationEdit, manager.GetValue() * kRadiansPerDegree);
}

void TNavigatorPanelModel::SetNavigatorViewSize(TViewSender sender, int32_t width, int32_t height) {
  if (sender != TViewSender::kNavigator) navigator_.SetViewSize(width, height);
}

void TNavigatorPanelModel::SetNavigatorCanvasSize(TViewSender sender, int32_t width,
                                                  int32_t height) {
  if (sender != TViewSender::kNavigator) navigator_.SetImageSize(width, height);
}

void TNavigatorPanelModel::SetViewCentre(TViewSender sender, int32_t x, int32_t y) {
  // Both scrolling the document and SetCenter can report a new centre; with the bit set, such a
  // report ends here instead of looping.
  if (guards_ & kGuardCentre) return;
  TGuard guard(guards_, kGuardCentre);
  if (sender == TViewSender::kNavigator && targets_.HasDocument()) {
    targets_.ScrollDocumentTo(x, y);
    // The document need not end up at the requested point, so its real centre is read back and the
    // navigator shows that one.
    const TPoint centre = targets_.DocumentViewCentre();
    navigator_.SetCenter(centre.x, centre.y);
  } else {
    navigator_.SetCenter(x, y);
  }
}

void TNavigatorPanelModel::SetDisplayScale(TViewSender sender, float factor) {
  // A scale change is also dropped while the replay writes its values into the controls; rotation
  // has no such check.
  if ((guards_ & kGuardScale) || targets_.WritingPlaybackValues()) return;
  TGuard guard(guards_, kGuardScale);
  // Not a number counts as the smallest scale.
  factor = factor >= kMinFactor ? std::min(factor, kMaxFactor) : kMinFactor;
  // The sender already shows its own value, so it is skipped. Writing to the field raises its
  // change event, if at all, under the guard, where it is turned away.
  if (sender != TViewSender::kScaleEdit) scale_.SetValue(factor * 100);
  if (sender != TViewSender::kGrabber) targets_.SetGrabberScale(factor);
  // The tool window and the document window report a zoom the document already has. For the others
  // the factor becomes a rounded ratio: 0.0625 gives 625.5, cut to 625 over 10000.
  if (sender != TViewSender::kToolWindow && sender != TViewSender::kDocumentWindow &&
      targets_.HasDocument())
    targets_.ZoomDocument(TenThousandths(static_cast<double>(factor) * 10000 + 0.5), 10000);
  navigator_.SetZoom(factor);
  targets_.DisplayScaleApplied(factor);
}

void TNavigatorPanelModel::SetDisplayRotation(TViewSender sender, float radians) {
  if (guards_ & kGuardRotation) return;
  // An infinite or undefined angle counts as no rotation and is still applied, which resets the
  // view to 0.
  if (!std::isfinite(radians)) radians = 0;
  // From here on radians is the shown angle, and the view's rotation is its negative. If the
  // navigator reports 0.5, the field shows about -28.6 degrees, the document turns to about 28.6
  // and the navigator gets its 0.5 back.
  if (SendsViewRotation(sender)) radians = -radians;
  TGuard guard(guards_, kGuardRotation);
  if (sender != TViewSender::kRotationEdit) rotation_.SetValue(radians * kDegreesPerRadian);
  // The grabber gets the field's value rather than the raw angle, so it follows the field's range
  // and wrapping. The field must therefore be set first.
  if (sender != TViewSender::kGrabber) targets_.SetGrabberRotation(rotation_.GetValue());
  if (sender != TViewSender::kToolWindow && sender != TViewSender::kDocumentWindow &&
      targets_.HasDocument())
    targets_.RotateDocument(-radians * kDegreesPerRadian);
  navigator_.SetAngle(-radians);
}

void TNavigatorPanelModel::SyncFromGrabber() {
  // This bit is separate from the scale and rotation bits, because the two setters called below
  // need to take those themselves.
  if (guards_ & kGuardGrabber) return;
  TGuard guard(guards_, kGuardGrabber);
  const float scale = targets_.GrabberScale();
  // Only a value that differs is sent on, so turning the grabber does not zoom the document again.
  // The kGrabber sender keeps the setters from writing back to it.
  if (scale_.GetValue() != scale * 100) SetDisplayScale(TViewSender::kGrabber, scale);
  const float degrees = targets_.GrabberRotation();
  if (rotation_.GetValue() != degrees)
    SetDisplayRotation(TViewSender::kGrabber, degrees * kRadiansPerDegree);
}

void TNavigatorPanelModel::ZoomButtonClick(bool in) {
  // Percent times 100 gives ten-thousandths: 100 % is 10000 over 10000. Rounding up before a step
  // in and down before a step out keeps a fractional value from landing on the ratio it already
  // shows.
  const double value = static_cast<double>(scale_.GetValue()) * 100;
  TRatio ratio{TenThousandths(in ? std::ceil(value) : std::floor(value)), 10000};
  if (in)
    ZoomStepIn(ratio);
  else
    ZoomStepOut(ratio);
  // The new value goes only into the field; the change event then carries it through ScaleEdited
  // to the document and the other views.
  scale_.SetValue(RatioToFloat(ratio) * 100);
}

// ---- the slider filters ----------------------------------------------------------------------

void TNavigatorPanelModel::DispScaleInFilter(float& position) {
  // The linear position becomes the factor x from 1/16 to 16, and the curve then spreads it out: x
  // = 1/16 gives 0, x = 1 gives 15/30 = 0.5 and x = 16 gives 255/255 = 1. Without it 100 % would
  // sit at about 0.06 of the slider.
  const float p = std::clamp(std::isfinite(position) ? position : 0.0f, 0.0f, 1.0f);
  const float x = 15.9375f * p + 0.0625f;
  position = (16 * x - 1) / (15 * x + 15);
}

float TNavigatorPanelModel::SnapDisplayScale(float factor) {
  // Stepping down starts just above the factor and stepping up just below it, so a factor that is
  // itself a fixed ratio is found from both sides and stays. For 1.0 the starts are 10001 and
  // 9999.
  const double x = static_cast<double>(factor) * 10000;
  TRatio lower{TenThousandths(std::ceil(x) + 1), 10000};
  ZoomStepOut(lower);
  TRatio upper{TenThousandths(std::floor(x) - 1), 10000};
  ZoomStepIn(upper);
  const float low = RatioToFloat(lower), high = RatioToFloat(upper);
  // Compares with the midpoint without dividing: between neighbours 1 and 2, a factor of 1.5 gives
  // 3 >= 3 and goes to the larger.
  return 2 * factor >= low + high ? high : low;
}

void TNavigatorPanelModel::DispScaleOutFilter(float& position, bool snap) {
  const float t = std::clamp(std::isfinite(position) ? position : 0.0f, 0.0f, 1.0f);
  // The inverse of DispScaleInFilter: t = 0.5 gives 8.5/8.5 = 1. The clamp keeps the divisor
  // between 1 and 16, so it cannot reach zero.
  float x = (15 * t + 1) / (16 - 15 * t);
  if (snap) x = SnapDisplayScale(x);
  position = (x - 0.0625f) / 15.9375f;
}

void TNavigatorPanelModel::DispRotOutFilter(float& position, bool snap) {
  if (!snap || !std::isfinite(position)) return;
  // Rounds to the nearest 24th: 0.51 gives 12.74, cut to 12, which is 0.5 or the middle of the
  // slider.
  position = std::trunc(24 * position + 0.5f) / 24;
}

// ---- stored values ----------------------------------------------------------------------------

TNavigatorLimit DecodeNavigatorContains(int32_t stored) {
  const auto bits = static_cast<uint32_t>(stored);
  TNavigatorLimit limit;
  // Each half is read as signed, so the stored -1 gives -1 by -1 and the limit comes out off
  // without a test of its own.
  limit.width = static_cast<int16_t>(bits & 0xFFFFu);
  limit.height = static_cast<int16_t>(bits >> 16);
  limit.on = limit.width > 16 && limit.height >= 16;
  return limit;
}

int32_t EncodeNavigatorContains(bool limit, int32_t width, int32_t height) {
  // The size is not kept when the limit is off. With it on, 128 by 128 packs to 128 * 65536 + 128
  // = 8388736.
  if (!limit) return -1;
  return static_cast<int32_t>((static_cast<uint32_t>(width) & 0xFFFFu) |
                              ((static_cast<uint32_t>(height) & 0xFFFFu) << 16));
}

// The stored number is a divisor: 1 gives 1.0, 2 gives 0.5 and 8 gives 0.125. Anything below 1
// acts like 2, which also avoids dividing by zero.
float DecodeLoupeMagnification(int32_t stored) { return stored < 1 ? 0.5f : 1.0f / static_cast<float>(stored); }

int32_t EncodeLoupeMagnification(float magnification) {
  // Zero, negative and undefined magnifications are stored as 2, the value the decoder falls back
  // to. The cap below keeps a tiny magnification from overflowing the cast.
  if (!(magnification > 0)) return 2;
  return static_cast<int32_t>(std::min(1.0 / magnification + 0.5, 1.0e9));
}

// Zero is passed on as it is; only negative values take the default.
int32_t DecodeEventCapacity(int32_t stored) { return stored < 0 ? 5 : stored; }

void RestoreNavigatorSettings(TPreviewModel& navigator, const CAppProfile& profile) {
  const TNavigatorLimit limit = DecodeNavigatorContains(profile.NavigatorContains);
  // With the limit off the navigator keeps its own maximum size, which the custom entry later
  // offers as the starting value.
  if (limit.on) navigator.SetMaxSize(limit.width, limit.height);
  navigator.SetLimitSize(limit.on);
  navigator.SetInvertRotation(profile.PreviewCounterRotate);
}

void RestoreLoupeSettings(TLoupeModel& loupe, const CAppProfile& profile) {
  loupe.SetMagnification(DecodeLoupeMagnification(profile.LoupeMagnification));
  loupe.SetGrid(profile.LoupeCenter);
}

// ---- the menus ---------------------------------------------------------------------------------

namespace {

// The fixed navigator sizes and the loupe divisors serve as entry numbers themselves, so a new
// size or divisor must not equal a constant used in the same menu.
enum : int32_t {
  kNavigatorCounterRotate = 1,
  kNavigatorFree,
  kNavigatorCustom,
  kLoupeCentre = 101,
  kLoupeFix,
  kLogClear = 201,
  kLogCapacity,
};

constexpr struct {
  int32_t size;
  TextId caption;
} kNavigatorSizes[] = {{32, TextId::NavigatorMenuSize32},
                       {64, TextId::NavigatorMenuSize64},
                       {96, TextId::NavigatorMenuSize96},
                       {128, TextId::NavigatorMenuSize128}};

constexpr struct {
  int32_t divisor;
  TextId caption;
} kLoupeSteps[] = {{1, TextId::LoupeMenu100},
                   {2, TextId::LoupeMenu200},
                   {4, TextId::LoupeMenu400},
                   {8, TextId::LoupeMenu800}};

// Reads back from the navigator, so the profile keeps the size it accepted rather than the one
// asked for.
void StoreNavigatorLimit(const TPreviewModel& navigator, CAppProfile& profile) {
  profile.NavigatorContains =
      EncodeNavigatorContains(navigator.LimitSize(), navigator.MaxWidth(), navigator.MaxHeight());
}

}  // namespace

// The ticks are worked out once, while building, and the actions do not update them, so the menu
// has to be rebuilt before it is shown again. The actions hold references: navigator and profile
// must outlive the entries.
void BuildNavigatorMenu(TPopupMenuModel& menu, TPreviewModel& navigator, CAppProfile& profile,
                        TAskSize askSize) {
  menu.Entries().clear();
  const int32_t counter =
      menu.Add(Text(TextId::NavigatorMenuCounterRotate), kNavigatorCounterRotate,
               [&navigator, &profile] {
                 navigator.SetInvertRotation(!navigator.InvertRotation());
                 profile.PreviewCounterRotate = navigator.InvertRotation();
               });
  menu.Entries()[static_cast<size_t>(counter)].Checked = navigator.InvertRotation();
  menu.AddSeparator();
  const bool limit = navigator.LimitSize();
  const bool square = navigator.MaxWidth() == navigator.MaxHeight();
  bool fixedTicked = false;
  const int32_t free = menu.Add(Text(TextId::NavigatorMenuFree), kNavigatorFree,
                                [&navigator, &profile] {
                                  navigator.SetLimitSize(false);
                                  StoreNavigatorLimit(navigator, profile);
                                });
  menu.Entries()[static_cast<size_t>(free)].Checked = !limit;
  for (const auto& step : kNavigatorSizes) {
    const int32_t size = step.size;
    const int32_t index = menu.Add(Text(step.caption), size, [&navigator, &profile, size] {
      navigator.SetMaxSize(size, size);
      navigator.SetLimitSize(true);
      StoreNavigatorLimit(navigator, profile);
    });
    const bool ticked = limit && square && navigator.MaxWidth() == size;
    menu.Entries()[static_cast<size_t>(index)].Checked = ticked;
    fixedTicked = fixedTicked || ticked;
  }
  const int32_t custom = menu.Add(
      Text(TextId::NavigatorMenuCustom), kNavigatorCustom,
      [&navigator, &profile, ask = std::move(askSize)] {
        // The limit goes on before the question, so cancelling still switches from free to
        // limited, with the old size.
        navigator.SetLimitSize(true);
        int32_t width = navigator.MaxWidth(), height = navigator.MaxHeight();
        // Cancel, or a size the navigator refuses (below 5), keeps the old one.
        if (ask && ask(width, height)) navigator.SetMaxSize(width, height);
        StoreNavigatorLimit(navigator, profile);
      });
  // Custom is ticked for any limit that no fixed entry matches, such as 100 by 80, so one size
  // entry always carries a tick.
  menu.Entries()[static_cast<size_t>(custom)].Checked = limit && !fixedTicked;
}

void BuildLoupeMenu(TPopupMenuModel& menu, TLoupeModel& loupe, CAppProfile& profile) {
  menu.Entries().clear();
  // Magnification in eighths, rounded, so that whole numbers are compared: 0.25 gives 2, which
  // matches 8 / 4. A value between the steps, such as 1/3, gives 3 and ticks nothing.
  const auto shown = static_cast<int32_t>(std::trunc(loupe.Magnification() * 8 + 0.5f));
  for (const auto& step : kLoupeSteps) {
    const float magnification = 1.0f / static_cast<float>(step.divisor);
    const int32_t index = menu.Add(FormatText(step.caption, {}), step.divisor, [&loupe, &profile, magnification] {
      loupe.SetMagnification(magnification);
      profile.LoupeMagnification = EncodeLoupeMagnification(magnification);
    });
    menu.Entries()[static_cast<size_t>(index)].Checked = shown == 8 / step.divisor;
  }
  menu.AddSeparator();
  const int32_t centre = menu.Add(Text(TextId::LoupeMenuCentreLine), kLoupeCentre, [&loupe, &profile] {
    loupe.SetGrid(!loupe.Grid());
    profile.LoupeCenter = loupe.Grid();
  });
  menu.Entries()[static_cast<size_t>(centre)].Checked = loupe.Grid();
  const int32_t fix = menu.Add(Text(TextId::LoupeMenuFixWhileDrawing), kLoupeFix, [&profile] {
    // This choice lives only in the profile, not in the loupe. Any nonzero value counts as on and
    // toggles to 0.
    profile.LoupeStroking = profile.LoupeStroking != 0 ? 0 : 1;
  });
  menu.Entries()[static_cast<size_t>(fix)].Checked = profile.LoupeStroking != 0;
}

void BuildEventLogMenu(TPopupMenuModel& menu, TEventListView& log, CAppProfile& profile,
                       TAskCount askCount) {
  menu.Entries().clear();
  const int32_t clear = menu.Add(Text(TextId::EventLogMenuClear), kLogClear, [&log] { log.Clear(); });
  menu.Entries()[static_cast<size_t>(clear)].Enabled = log.GetCount() > 0;
  menu.Add(Text(TextId::EventLogMenuCapacity), kLogCapacity,
           [&log, &profile, ask = std::move(askCount)] {
             int32_t count = log.GetCapacity();
             // Without a question to ask, or when it is cancelled, both the log and the profile
             // stay as they are.
             if (!ask || !ask(count)) return;
             log.SetCapacity(count);
             // Stores the capacity the log reports after the change, not the number entered.
             profile.EventCapacity = log.GetCapacity();
           });
}

TPoint TLoupeTracker::Update(int32_t x, int32_t y, bool hold, bool stroking) {
  // The point freezes only when both flags are set; the first update after either clears moves it
  // to the pointer at once.
  if (!(hold && stroking)) position_ = {x, y};
  return position_;
}

}  // namespace kp

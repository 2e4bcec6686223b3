/*
 * Checks how one scale, rotation and centre are kept the same in the panel's values, the navigator
 * picture, the grabber and the document window. A change made at one of them goes through the
 * panel model to the others, and the Targets double reports what it took straight back, so a
 * missing guard would show as an extra count or an endless round. The tests compare the final
 * values and count the changes on the way. The rest covers the slider filters, the stored
 * settings, the menus, the loupe's tracking and the event log's capacity.
 */
#include "model/navigator_panel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "raster/app_profile.h"
#include "raster/texts.h"
#include "kit/loupe.h"
#include "model/event_list_view.h"
#include "model/grabber.h"

namespace kp {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
float Radians(float degrees) { return degrees * kPi / 180; }

// Counts the changes a value shows.
struct ValueWatch final : INumControl {
  int32_t changes = 0;
  // The count is what tells one update from several that end in the same value.
  void NumValueChanged(TNumMngr&) override { ++changes; }
  void NumManagerDetached(TNumMngr&) override {}
};

// A document window and a grabber that answer as the real ones do: each
// change they take is reported back to the panel as their own.
struct Targets final : INavigatorTargets {
  // Set by Panel once the model exists. Until then only the grabber's callback may run, as it is
  // the one that tests for null.
  TNavigatorPanelModel* panel = nullptr;
  TGrabberModel grabber;
  bool document = true, writingPlayback = false;
  float zoom = 1, viewRotation = 0;
  TPoint centre{50, 40};
  int32_t zooms = 0, rotations = 0, scrolls = 0, grabberChanges = 0;

  Targets() {
    // The callback holds this object's address, so a Targets must stay where it was built.
    grabber.OnChange = [this] {
      ++grabberChanges;
      if (panel) panel->SyncFromGrabber();
    };
  }
  bool HasDocument() const override { return document; }
  bool WritingPlaybackValues() const override { return writingPlayback; }
  void ZoomDocument(int32_t numerator, int32_t denominator) override {
    const float z = float(numerator) / float(denominator);
    // A value already in place is neither counted nor reported, so the counter shows real changes
    // and the round ends here.
    if (z == zoom) return;
    zoom = z;
    ++zooms;
    // Reported under the window's own sender, from inside the panel's call. The panel has to cope
    // with being entered again.
    panel->SetDisplayScale(TViewSender::kDocumentWindow, zoom);
  }
  void RotateDocument(float degrees) override {
    // The panel passes the view's rotation, which is the shown one with its sign turned: a shown
    // 30 arrives as -30.
    const float radians = Radians(degrees);
    if (radians == viewRotation) return;
    viewRotation = radians;
    ++rotations;
    panel->SetDisplayRotation(TViewSender::kDocumentWindow, viewRotation);
  }
  void ScrollDocumentTo(int32_t x, int32_t y) override {
    ++scrolls;
    // The one pixel makes the window's answer differ from the request, so a test can tell which of
    // the two the navigator ended up with.
    centre = {x + 1, y};  // the window centres to its own rounding
    panel->SetViewCentre(TViewSender::kDocumentWindow, centre.x, centre.y);
  }
  TPoint DocumentViewCentre() const override { return centre; }
  float GrabberScale() const override { return grabber.Scale(); }
  void SetGrabberScale(float scale) override { grabber.SetScale(scale); }
  float GrabberRotation() const override { return grabber.Rotation(); }
  void SetGrabberRotation(float degrees) override { grabber.SetRotation(degrees); }
};

// The order of the members matters. The model is built from the navigator and the targets, so they
// are declared before it and destroyed after it.
struct Panel {
  TPreviewModel navigator;
  Targets targets;
  std::unique_ptr<TNavigatorPanelModel> model;
  ValueWatch scaleWatch, rotationWatch;
  int32_t navigatorChanges = 0;

  Panel() {
    model = std::make_unique<TNavigatorPanelModel>(navigator, targets);
    targets.panel = model.get();
    navigator.OnInvalidate = [this] { ++navigatorChanges; };
    model->NumDispScale().AddControl(&scaleWatch);
    model->NumDispRot().AddControl(&rotationWatch);
  }
  // The watches are declared after the model and so are destroyed before it. They must be taken
  // off its values first, or the model would be left pointing at destroyed controls.
  ~Panel() {
    model->NumDispScale().RemoveControl(&scaleWatch);
    model->NumDispRot().RemoveControl(&rotationWatch);
  }
};

enum class Source { kEdit, kNavigator, kGrabber, kWindow };

TEST(NavigatorPanel, AScaleChangeReachesTheOtherThreeOnce) {
  // The navigator is left out as a source here; the rotation test below has all four.
  for (Source source : {Source::kEdit, Source::kGrabber, Source::kWindow}) {
    SCOPED_TRACE(static_cast<int>(source));
    Panel p;
    switch (source) {
      case Source::kEdit: p.model->NumDispScale().ChangeValue(&p.scaleWatch, 200); break;
      case Source::kGrabber: p.targets.grabber.SetScale(2); break;
      // The window has already zoomed when it reports, so its value is set first. The panel must
      // then not zoom it again, which is why zero zooms are expected for this source.
      case Source::kWindow:
        p.targets.zoom = 2;
        p.model->SetDisplayScale(TViewSender::kDocumentWindow, 2);
        break;
      default: break;
    }
    // The value is in percent and the other three are factors, so 200 stands beside 2.
    EXPECT_EQ(p.model->NumDispScale().GetValue(), 200.0f);
    EXPECT_EQ(p.targets.grabber.Scale(), 2.0f);
    EXPECT_EQ(p.targets.zoom, 2.0f);
    EXPECT_EQ(p.navigator.Zoom(), 2.0f);
    EXPECT_EQ(p.navigatorChanges, 1);
    // The source's own count is not tested, only those of the others.
    if (source != Source::kEdit) EXPECT_EQ(p.scaleWatch.changes, 1);
    if (source != Source::kGrabber) EXPECT_EQ(p.targets.grabberChanges, 1);
    EXPECT_EQ(p.targets.zooms, source == Source::kWindow ? 0 : 1);
    // The guards raised along the way must all be down again when the change is through.
    EXPECT_EQ(p.model->Guards(), 0);
  }
}

TEST(NavigatorPanel, ARotationChangeReachesTheOtherThreeOnce) {
  for (Source source : {Source::kEdit, Source::kNavigator, Source::kGrabber, Source::kWindow}) {
    SCOPED_TRACE(static_cast<int>(source));
    Panel p;
    switch (source) {
      case Source::kEdit: p.model->NumDispRot().ChangeValue(&p.rotationWatch, 30); break;
      // The picture turns by the view's rotation: a shown 30 degrees.
      case Source::kNavigator: p.navigator.SetAngle(Radians(-30)); break;
      case Source::kGrabber: p.targets.grabber.SetRotation(30); break;
      case Source::kWindow:
        // As with the scale, the window turns first and then reports, in radians and with the
        // view's sign.
        p.targets.viewRotation = Radians(-30);
        p.model->SetDisplayRotation(TViewSender::kDocumentWindow, Radians(-30));
        break;
    }
    // Degrees and radians are converted back and forth on the way, so an exact comparison would
    // fail on rounding.
    EXPECT_NEAR(p.model->NumDispRot().GetValue(), 30.0f, 1e-4f);
    EXPECT_NEAR(p.targets.grabber.Rotation(), 30.0f, 1e-4f);
    EXPECT_NEAR(p.targets.viewRotation, Radians(-30), 1e-6f);
    EXPECT_NEAR(p.navigator.Angle(), Radians(-30), 1e-6f);
    if (source != Source::kNavigator) EXPECT_EQ(p.navigatorChanges, 1);
    if (source != Source::kEdit) EXPECT_EQ(p.rotationWatch.changes, 1);
    if (source != Source::kGrabber) EXPECT_EQ(p.targets.grabberChanges, 1);
    EXPECT_EQ(p.targets.rotations, source == Source::kWindow ? 0 : 1);
    EXPECT_EQ(p.model->Guards(), 0);
  }
}

TEST(NavigatorPanel, ScaleIsKeptWithinItsRange) {
  struct Case {
    TViewSender sender;
    float value;  // a factor, or percent for the edit
    float shown, zoom;
  };
  // The range is 6.25 to 1600 percent, or 1/16 to 16 as a factor. The last column is the window's
  // zoom: the edit and the grabber pass the limited value on to it, while a report from the window
  // itself, or from kToolWindow, leaves it at 1. A value that is not a number ends at the lower
  // limit.
  const Case cases[] = {
      {TViewSender::kScaleEdit, 2000, 1600, 16},
      {TViewSender::kDocumentWindow, 0.01f, 6.25f, 1},
      {TViewSender::kGrabber, 0.001f, 6.25f, 0.0625f},
      {TViewSender::kGrabber, std::nanf(""), 6.25f, 0.0625f},
      {TViewSender::kToolWindow, 40, 1600, 1},
  };
  for (const Case& c : cases) {
    Panel p;
    // The edit works in percent through its value; the other senders hand in a factor.
    if (c.sender == TViewSender::kScaleEdit)
      p.model->NumDispScale().SetValue(c.value);
    else
      p.model->SetDisplayScale(c.sender, c.value);
    EXPECT_EQ(p.model->NumDispScale().GetValue(), c.shown) << c.value;
    EXPECT_EQ(p.targets.zoom, c.zoom) << c.value;
    // The navigator follows the limited value in every case, whoever sent it.
    EXPECT_EQ(p.navigator.Zoom(), c.shown / 100) << c.value;
  }
}

TEST(NavigatorPanel, WithoutADocumentOnlyTheValuesAndTheNavigatorMove) {
  Panel p;
  p.targets.document = false;
  // The typed scale waits for a document.
  p.model->NumDispScale().SetValue(300);
  // Unlike the rotation just below, which turns the navigator even without a document, the scale
  // does not reach it.
  EXPECT_EQ(p.navigator.Zoom(), 1.0f);
  EXPECT_EQ(p.targets.zooms, 0);
  p.model->NumDispRot().SetValue(45);
  EXPECT_NEAR(p.navigator.Angle(), Radians(-45), 1e-6f);
  EXPECT_EQ(p.targets.rotations, 0);
  p.navigator.SetCenter(10, 20);
  EXPECT_EQ(p.targets.scrolls, 0);
  // While the replay's values are written the scale stays.
  p.targets.document = true;
  // A document is there again, so the flag alone is what holds the scale back.
  p.targets.writingPlayback = true;
  p.model->SetDisplayScale(TViewSender::kDocumentWindow, 4);
  EXPECT_EQ(p.navigator.Zoom(), 1.0f);
}

TEST(NavigatorPanel, TheNavigatorScrollsTheWindowAndTakesItsCentre) {
  Panel p;
  p.navigator.SetCenter(10, 20);
  EXPECT_EQ(p.targets.scrolls, 1);
  // 11 and not 10: the navigator took the centre that the window reported. The single scroll shows
  // that this correction was not sent to the window again.
  EXPECT_EQ(p.navigator.Center().x, 11);
  EXPECT_EQ(p.navigator.Center().y, 20);
  // The window's own centre goes to the navigator only.
  p.model->SetViewCentre(TViewSender::kDocumentWindow, 30, 5);
  EXPECT_EQ(p.targets.scrolls, 1);
  EXPECT_EQ(p.navigator.Center().x, 30);
}

TEST(NavigatorPanel, ZoomButtonsStepThroughTheFixedRatios) {
  Panel p;
  const struct {
    float from;
    bool in;
    float to;
  } cases[] = {{100, true, 150}, {100, false, 66.66667f}, {120, false, 100},
               {120, true, 150}, {1600, true, 1600}, {6.25f, false, 6.25f}};
  // One panel serves all the cases, so each sets its starting scale first. From 120, which lies
  // between two ratios, a click goes to the neighbour on its side, 100 or 150. At 1600 and 6.25
  // there is no further step and the scale stays.
  for (const auto& c : cases) {
    p.model->NumDispScale().SetValue(c.from);
    p.model->ZoomButtonClick(c.in);
    EXPECT_NEAR(p.model->NumDispScale().GetValue(), c.to, 1e-3f) << c.from << " " << c.in;
    EXPECT_NEAR(p.targets.zoom, c.to / 100, 1e-4f);
  }
}

TEST(NavigatorPanel, ScaleSliderPutsOneHundredPercentInTheMiddle) {
  // Value position p from the factor x: p = (x − 1/16) / 15.9375.
  const auto position = [](float x) { return (x - 0.0625f) / 15.9375f; };
  // In a linear value position the factor 1 lies at 0.9375 / 15.9375, about 0.059, close to the
  // left end. The filter moves it to the middle, and the two ends stay where they are.
  const struct {
    float factor, slider;
  } cases[] = {{0.0625f, 0}, {1, 0.5f}, {16, 1}};
  for (const auto& c : cases) {
    float t = position(c.factor);
    TNavigatorPanelModel::DispScaleInFilter(t);
    // The out filter is then run from the expected slider place, so the two filters are shown to
    // undo each other.
    EXPECT_NEAR(t, c.slider, 1e-6f) << c.factor;
    float back = c.slider;
    TNavigatorPanelModel::DispScaleOutFilter(back, false);
    EXPECT_NEAR(back, position(c.factor), 1e-6f) << c.factor;
  }
  // A position below the range is brought to 0 before the curve is applied.
  float outside = -3;
  TNavigatorPanelModel::DispScaleInFilter(outside);
  EXPECT_EQ(outside, 0.0f);
}

TEST(NavigatorPanel, SnappingGoesToTheNearerFixedRatioTiesToTheLarger) {
  // 1.25 is midway between 1 and 1.5 and goes up to 1.5; 14 is midway between 12 and 16 and goes
  // to 16, while 13.9 falls back to 12.
  const struct {
    float factor, snapped;
  } cases[] = {{1.2f, 1}, {1.25f, 1.5f}, {1.3f, 1.5f}, {1.5f, 1.5f},
               {0.07f, 0.0625f}, {14, 16}, {13.9f, 12}, {16, 16}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(TNavigatorPanelModel::SnapDisplayScale(c.factor), c.snapped) << c.factor;
  // Through the slider: Shift against ForceDispParam decides.
  const struct {
    bool shift, force, snaps;
  } keys[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, false}};
  // Shift turns the setting round: it snaps when exactly one of the two is on.
  for (const auto& k : keys) {
    float t = 0.574f;  // about 1.3 as a factor
    TNavigatorPanelModel::DispScaleOutFilter(t, DisplayParamSnaps(k.shift, k.force));
    // The filter leaves a value position, which is turned back into a factor here. Without
    // snapping, the slider place t means (15t + 1) / (16 - 15t), which gives 1/16, 1 and 16 at 0,
    // 0.5 and 1, and 9.61 / 7.39, about 1.3, for 0.574.
    const float x = t * 15.9375f + 0.0625f;
    EXPECT_NEAR(x, k.snaps ? 1.5f : (15 * 0.574f + 1) / (16 - 15 * 0.574f), 1e-5f);
  }
}

TEST(NavigatorPanel, RotationSliderSnapsTo24ths) {
  const struct {
    float position;
    bool snap;
    float result;
  } cases[] = {{0.52f, true, 0.5f}, {0.53f, true, 13 / 24.0f}, {0.52f, false, 0.52f}, {1, true, 1}};
  // 0.52 is 12.48 twenty-fourths and goes to 12, which is 0.5; 0.53 is 12.72 and goes to 13.
  // Without snapping the position passes unchanged.
  for (const auto& c : cases) {
    float p = c.position;
    TNavigatorPanelModel::DispRotOutFilter(p, c.snap);
    EXPECT_FLOAT_EQ(p, c.result) << c.position;
  }
}

TEST(NavigatorPanel, StoredValuesDecode) {
  const struct {
    int32_t width, height;
    bool on;
  } limits[] = {{16, 16, false}, {17, 16, true}, {17, 15, false}, {-1, -1, false}, {200, 100, true}};
  for (const auto& l : limits) {
    // The width fills the low 16 bits and the height the high 16. The mask keeps a negative width
    // from spilling into the height, and -1 by -1 becomes -1, the value that is stored for no
    // limit.
    const int32_t stored = int32_t((uint32_t(l.width) & 0xFFFFu) | (uint32_t(l.height) << 16));
    const TNavigatorLimit limit = DecodeNavigatorContains(stored);
    EXPECT_EQ(limit.on, l.on) << l.width << "x" << l.height;
    if (l.on) EXPECT_EQ(DecodeNavigatorContains(EncodeNavigatorContains(true, l.width, l.height)).width, l.width);
  }
  EXPECT_EQ(EncodeNavigatorContains(false, 64, 64), -1);
  const struct {
    int32_t stored;
    float magnification;
  } loupes[] = {{0, 0.5f}, {-1, 0.5f}, {1, 1}, {4, 0.25f}, {8, 0.125f}};
  // A positive stored value is the divisor, so 4 means 1/4. Zero and -1 both fall back to 0.5.
  for (const auto& l : loupes) EXPECT_EQ(DecodeLoupeMagnification(l.stored), l.magnification);
  EXPECT_EQ(EncodeLoupeMagnification(0.25f), 4);
  // A negative capacity gives 5, but zero is a real setting and stays zero.
  EXPECT_EQ(DecodeEventCapacity(-1), 5);
  EXPECT_EQ(DecodeEventCapacity(0), 0);
  EXPECT_EQ(DecodeEventCapacity(30), 30);

  CAppProfile profile;
  profile.NavigatorContains = EncodeNavigatorContains(true, 17, 16);
  profile.PreviewCounterRotate = false;
  TPreviewModel navigator;
  RestoreNavigatorSettings(navigator, profile);
  EXPECT_TRUE(navigator.LimitSize());
  EXPECT_EQ(navigator.MaxWidth(), 17);
  EXPECT_FALSE(navigator.InvertRotation());
  // Restored into the same navigator, so a stored 16 by 16 has to switch off the limit that the
  // first restore set.
  profile.NavigatorContains = EncodeNavigatorContains(true, 16, 16);
  RestoreNavigatorSettings(navigator, profile);
  EXPECT_FALSE(navigator.LimitSize());
}

// Entries are found by their id, since Choose wants a position. Separators are passed over, as one
// could carry the same id.
int32_t IndexOf(TPopupMenuModel& menu, int32_t id) {
  for (size_t i = 0; i < menu.Entries().size(); ++i)
    if (menu.Entries()[i].Id == id && !menu.Entries()[i].IsSeparator()) return int32_t(i);
  return -1;
}

std::vector<std::string> Ticked(const TPopupMenuModel& menu) {
  std::vector<std::string> ticked;
  for (const TMenuEntry& e : menu.Entries())
    if (e.Checked) ticked.push_back(e.Caption);
  return ticked;
}

TEST(NavigatorPanel, NavigatorMenuSetsTheLimitAndTicksIt) {
  TPreviewModel navigator;
  CAppProfile profile;
  TPopupMenuModel menu;
  int32_t askWidth = 0, askHeight = 0;
  bool answer = true;
  // The two ask variables work both ways: before a choice they hold the user's answer, and
  // afterwards the size that the dialog opened with. They have to be set again before each choice.
  const auto ask = [&](int32_t& w, int32_t& h) {
    const int32_t shownW = w, shownH = h;
    w = askWidth;
    h = askHeight;
    askWidth = shownW;  // what the dialog started at
    askHeight = shownH;
    return answer;
  };
  // With the counter-rotation off it adds no tick of its own, so the list of ticks shows the limit
  // alone.
  navigator.SetInvertRotation(false);
  BuildNavigatorMenu(menu, navigator, profile, ask);
  EXPECT_EQ(Ticked(menu), std::vector<std::string>{Text(TextId::NavigatorMenuFree)});

  menu.Choose(IndexOf(menu, 64));
  EXPECT_TRUE(navigator.LimitSize());
  EXPECT_EQ(navigator.MaxWidth(), 64);
  EXPECT_EQ(DecodeNavigatorContains(profile.NavigatorContains).width, 64);
  // The menu is built again before its ticks are read, so that they reflect the new limit.
  BuildNavigatorMenu(menu, navigator, profile, ask);
  EXPECT_EQ(Ticked(menu), std::vector<std::string>{Text(TextId::NavigatorMenuSize64)});

  // A custom size; one below 5, or Cancel, keeps the old one.
  askWidth = 100;
  askHeight = 50;
  menu.Choose(IndexOf(menu, 3));
  // The dialog opened with the limit then in force, 64.
  EXPECT_EQ(askWidth, 64);
  EXPECT_EQ(navigator.MaxWidth(), 100);
  EXPECT_EQ(navigator.MaxHeight(), 50);
  // A width of 4 is too small, though the height would do. One bad side is enough to refuse the
  // size.
  askWidth = 4;
  askHeight = 40;
  BuildNavigatorMenu(menu, navigator, profile, ask);
  EXPECT_EQ(Ticked(menu), std::vector<std::string>{Text(TextId::NavigatorMenuCustom)});
  menu.Choose(IndexOf(menu, 3));
  EXPECT_EQ(navigator.MaxWidth(), 100);
  // 70 by 70 would be accepted, so it is the cancel alone that keeps 100.
  answer = false;
  askWidth = 70;
  askHeight = 70;
  menu.Choose(IndexOf(menu, 3));
  EXPECT_EQ(navigator.MaxWidth(), 100);
  EXPECT_TRUE(navigator.LimitSize());

  // The counter-rotation leaves the limit as it is.
  BuildNavigatorMenu(menu, navigator, profile, ask);
  menu.Choose(IndexOf(menu, 1));
  EXPECT_TRUE(navigator.InvertRotation());
  EXPECT_TRUE(profile.PreviewCounterRotate);
  EXPECT_TRUE(navigator.LimitSize());
  EXPECT_EQ(navigator.MaxWidth(), 100);

  BuildNavigatorMenu(menu, navigator, profile, ask);
  menu.Choose(IndexOf(menu, 2));
  EXPECT_FALSE(navigator.LimitSize());
  EXPECT_EQ(profile.NavigatorContains, -1);
}

TEST(NavigatorPanel, LoupeMenuTicksAndSets) {
  TLoupeModel loupe;
  CAppProfile profile;
  // Off at the start, so it adds no tick to the counts below and choosing its entry must turn it
  // to 1.
  profile.LoupeStroking = 0;
  TPopupMenuModel menu;
  const struct {
    int32_t id;
    float magnification;
    int32_t stored;
  } steps[] = {{1, 1, 1}, {2, 0.5f, 2}, {4, 0.25f, 4}, {8, 0.125f, 8}};
  for (const auto& s : steps) {
    BuildLoupeMenu(menu, loupe, profile);
    menu.Choose(IndexOf(menu, s.id));
    EXPECT_EQ(loupe.Magnification(), s.magnification);
    EXPECT_EQ(profile.LoupeMagnification, s.stored);
    BuildLoupeMenu(menu, loupe, profile);
    EXPECT_TRUE(menu.Entries()[size_t(IndexOf(menu, s.id))].Checked);
    // One tick belongs to the magnification, and a second appears when the grid is on.
    EXPECT_EQ(Ticked(menu).size(), loupe.Grid() ? 2u : 1u);
  }
  const bool grid = loupe.Grid();
  // These two entries are found by their place at the end of the menu, the last but one and the
  // last, and not by an id.
  const int32_t centre = int32_t(menu.Entries().size()) - 2, fix = centre + 1;
  menu.Choose(centre);
  EXPECT_EQ(loupe.Grid(), !grid);
  // The profile's LoupeCenter has to follow the loupe's grid switch.
  EXPECT_EQ(profile.LoupeCenter, !grid);
  menu.Choose(fix);
  EXPECT_EQ(profile.LoupeStroking, 1);
  BuildLoupeMenu(menu, loupe, profile);
  EXPECT_TRUE(menu.Entries()[size_t(fix)].Checked);
}

TEST(NavigatorPanel, TheLoupeHoldsItsPlaceDuringAStrokeWithLoupeStroking) {
  const struct {
    bool stroking;
    TPoint during;
  } cases[] = {{true, {10, 10}}, {false, {30, 40}}};
  for (const auto& c : cases) {
    TLoupeTracker tracker;
    // Gives the tracker a known place before the stroke begins, which is the place it may have to
    // hold.
    tracker.Update(10, 10, false, c.stroking);
    const TPoint during = tracker.Update(30, 40, true, c.stroking);
    EXPECT_EQ(during.x, c.during.x);
    EXPECT_EQ(during.y, c.during.y);
    // Once the stroke is over the loupe follows again, whether it was held or not.
    EXPECT_EQ(tracker.Update(50, 60, false, c.stroking).x, 50);
  }
}

TEST(NavigatorPanel, EventLogMenuClearsAndSetsTheCapacity) {
  TEventListView log;
  log.SetBounds(0, 0, 200, 100);
  log.Logging = true;
  CAppProfile profile;
  TPopupMenuModel menu;
  int32_t answer = 0;
  bool ok = true;
  // Reads both variables when an entry is chosen, so one built menu can serve several different
  // answers.
  const auto ask = [&](int32_t& count) {
    count = answer;
    return ok;
  };
  BuildEventLogMenu(menu, log, profile, ask);
  // An empty log has nothing to clear, so the first entry is disabled until the events below are
  // added and the menu is built again.
  EXPECT_FALSE(menu.Entries()[0].Enabled);
  log.AddEvent(4, 0);
  log.AddEvent(4, 1);
  BuildEventLogMenu(menu, log, profile, ask);
  ASSERT_TRUE(menu.Entries()[0].Enabled);
  menu.Choose(0);
  EXPECT_EQ(log.GetCount(), 0);

  log.AddEvent(4, 0);
  ok = false;
  answer = 3;
  menu.Choose(1);
  // The 3 was written to the count, but the cancelled dialog must leave the capacity alone.
  EXPECT_EQ(log.GetCapacity(), TEventListView::kInitialCapacity);
  // Zero empties the log and keeps it empty.
  ok = true;
  answer = 0;
  menu.Choose(1);
  EXPECT_EQ(profile.EventCapacity, 0);
  EXPECT_EQ(log.GetCount(), 0);
  // Adding to a log of capacity zero must be harmless and leave it empty.
  log.AddEvent(4, 1);
  EXPECT_EQ(log.GetCount(), 0);
  answer = 80;
  menu.Choose(1);
  // An answer of 80 is stored as kMaxCapacity.
  EXPECT_EQ(profile.EventCapacity, TEventListView::kMaxCapacity);
}

}  // namespace
}  // namespace kp

// The preset lists over real preset sets, with fake editors and set
// operations and a scripted prompter.
#include "model/preset_list_views.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "paint/gradation.h"
#include "paint/nib.h"
#include "paint/pattern.h"
#include "model/brush_list_view.h"
#include "kit/text_renderer.h"
#include "raster/texts.h"

namespace kp {
namespace {

// Each call is logged in runs and answers with the one answer flag, false until a test sets it, so
// a test can play a dialog that was cancelled and then one that was accepted.
struct FakeEditors : IPresetEditors {
  bool answer = false;
  uint32_t picked = 0x123456;
  std::vector<std::string> runs;
  bool RunBrushEditor() override { return Run("brush"); }
  bool RunNibEditor() override { return Run("nib"); }
  bool RunGradationEditor() override { return Run("gradation"); }
  bool RunToneEditor() override { return Run("tone"); }
  bool PickColor(uint32_t& colour) override {
    runs.push_back("colour");
    // A refused pick leaves the caller's colour as it was; only an accepted one writes picked.
    if (answer) colour = picked;
    return answer;
  }
  bool Run(const char* what) {
    runs.push_back(what);
    return answer;
  }
};

// The popup window as the widget would make it: Show opens it, Close ends
// it with a result.
struct FakeListPopup : IListPopup {
  // The popup owns the list it is given, so a pointer taken from List() lives no longer than the
  // popup.
  explicit FakeListPopup(std::unique_ptr<TkPListView> list) : list_(std::move(list)) {}
  TkPListView* List() override { return list_.get(); }
  int32_t CloseResult() const override { return result; }
  // Returns at once after OnOpened; the popup then counts as open until the test calls Close.
  void Show(TPoint, const TRectLTRB&) override {
    if (OnOpened) OnOpened();
  }
  void Close(int32_t r) {
    // The result is stored before OnClosed fires, so a handler that asks CloseResult gets this
    // close's value and not the one before.
    result = r;
    if (OnClosed) OnClosed();
  }
  int32_t result = 0;
  std::unique_ptr<TkPListView> list_;
};

// Hands each popup over to the view that asked for it and keeps only a plain pointer, so last may
// be used only while that view still holds the popup. A second MakePopup points it at the newer
// one.
struct FakePopupHost : IListViewHost {
  FakeListPopup* last = nullptr;
  std::unique_ptr<IListPopup> MakePopup(TkPListView&, std::unique_ptr<TkPListView> list) override {
    auto p = std::make_unique<FakeListPopup>(std::move(list));
    last = p.get();
    return p;
  }
};

std::unique_ptr<TSwatchMngr> ThreeSwatches() {
  auto set = std::make_unique<TSwatchMngr>();
  // Inserting at Count() appends, so the colours keep this order as items 0, 1 and 2.
  for (uint32_t c : {0xFF0000u, 0x00FF00u, 0x0000FFu}) set->AddColor(set->Count(), c);
  // Adding the colours is only setup; with the flag cleared, a later GetModified() speaks for the
  // test's own action.
  set->SetModified(false);
  return set;
}

// ---- swatches ----

TEST(SwatchListView, EmptyAreaAppendsAndShiftClickInsertsTheStoreColour) {
  TSwatchListView view;
  view.SetBounds(0, 0, 200, 60);
  view.SetOptions(lvoAppendOnEmpty | lvoShiftStores);
  view.SetManager(ThreeSwatches());
  // Both ways of storing take their colour from this callback, so 0xABCDEF marks the items they
  // made.
  view.OnGetColor = [](TSwatchListView&, uint32_t& c) { c = 0xABCDEF; };
  ASSERT_EQ(view.GetCount(), 3);
  const TRectLTRB last = view.GetItemRect(2);
  // A point 30 pixels right of the last item at half its height. The view's width of 200 leaves
  // room there, and the hit test below confirms that no item lies under it.
  const int32_t ex = last.r + 30, ey = (last.t + last.b) / 2;
  ASSERT_EQ(view.HitTest(ex, ey), lhtEmpty);
  view.MouseDown(ex, ey, ssLeft);
  ASSERT_EQ(view.GetCount(), 4);
  EXPECT_EQ(view.GetItemColor(3), 0xABCDEFu);
  EXPECT_EQ(view.Manager()->GetItem(3)->Name, "Undefined");
  EXPECT_TRUE(view.GetModified());
  const TRectLTRB one = view.GetItemRect(1);
  // The new colour takes the pressed item's place: it becomes item 1, and the green that was there
  // moves to item 2.
  view.MouseDown((one.l + one.r) / 2, (one.t + one.b) / 2, ssLeft | ssShift);
  ASSERT_EQ(view.GetCount(), 5);
  EXPECT_EQ(view.GetItemColor(1), 0xABCDEFu);
  EXPECT_EQ(view.GetItemColor(2), 0x00FF00u);
  // Without a current item the selected colour is the default.
  EXPECT_EQ(view.GetSelectedColor(), 0xFF000000u);
  // Item 0 lies before both changes and is still 0xFF0000; each channel is written with three
  // digits.
  EXPECT_EQ(view.GetItemText(0), "R 255, G 000, B 000");
}

// Of items 0 to 2 the last is current. Once it is gone index 2 no longer exists, so the selection
// steps back to 1, the green one.
TEST(SwatchListView, DeletingTheCurrentLastSelectsTheNewLast) {
  TSwatchListView view;
  view.SetBounds(0, 0, 200, 60);
  view.SetOptions(lvoHasCurrent);
  view.SetManager(ThreeSwatches());
  view.SelectItem(2, true);
  ASSERT_EQ(view.GetCurrentIndex(), 2);
  ASSERT_TRUE(view.DeleteItem(2, true));
  EXPECT_EQ(view.GetCurrentIndex(), 1);
  EXPECT_EQ(view.GetSelectedColor(), 0x00FF00u);
  // Two items are left, so index 7 is refused without touching the set.
  EXPECT_FALSE(view.DeleteItem(7, true));
}

// The view owns a set given as a unique_ptr and only borrows one given through LendManager. The
// test follows a single set through both ways and compares addresses to see that it is never
// replaced or copied.
TEST(SwatchListView, OwnSetAgainDoesNothingAndLentSetsGoBack) {
  TSwatchListView view;
  int changes = 0;
  view.OnManagerChange = [&](TkPListView&) { ++changes; };
  view.SetManager(ThreeSwatches());
  ASSERT_EQ(changes, 1);
  TSwatchMngr* own = view.Manager();
  // Giving the view the set it owns: nothing happens, nothing is freed.
  view.SetManager(std::unique_ptr<TSwatchMngr>(own));
  // A null set is ignored as well: the old one stays with its three items and OnManagerChange is
  // not fired again.
  view.SetManager(nullptr);
  EXPECT_EQ(view.Manager(), own);
  EXPECT_EQ(view.GetCount(), 3);
  EXPECT_EQ(changes, 1);
  // The popup's list borrows the set and hands nothing over on detaching.
  {
    TSwatchListView popupList;
    popupList.LendManager(own);
    EXPECT_EQ(popupList.GetCount(), 3);
    // Null here says that there is nothing for the caller to own. The list still lets go of the
    // borrowed set, so its count falls to 0.
    EXPECT_EQ(popupList.DetachManager(), nullptr);
    EXPECT_EQ(popupList.GetCount(), 0);
  }
  // The borrowing list has been destroyed by now; had it freed the set, the owner would be reading
  // dead memory here.
  EXPECT_EQ(view.GetCount(), 3);
  // Detaching an owned set hands it over and leaves an empty one.
  std::unique_ptr<TSwatchMngr> handed = view.DetachManager();
  // The address is the same, and handed is now the owner that frees the set when the test ends.
  EXPECT_EQ(handed.get(), own);
  EXPECT_EQ(view.GetCount(), 0);
  // The swatch modes have no compact mode: the popup never opens.
  EXPECT_EQ(view.AllowedModeSet(), 127);
}

TEST(SwatchListView, NewAndEditGoThroughThePickerOpaque) {
  FakeEditors editors;
  ScopedPresetServices services(nullptr, &editors);
  TSwatchListView view;
  view.SetManager(ThreeSwatches());
  // A cancelled pick adds nothing. The nib and brush lists differ: there the new item stays in the
  // set although NewItem answers false.
  EXPECT_FALSE(view.NewItem(true));
  EXPECT_EQ(view.GetCount(), 3);
  editors.answer = true;
  EXPECT_TRUE(view.NewItem(true));
  ASSERT_EQ(view.GetCount(), 4);
  // The picker gave 0x123456 with a top byte of zero; the list stores it with that byte set to FF.
  EXPECT_EQ(view.GetItemColor(3), 0xFF123456u);
  editors.picked = 0x00FF00FF;
  EXPECT_TRUE(view.EditItem(0));
  // Editing follows the same rule: 0x00FF00FF is stored as 0xFFFF00FF.
  EXPECT_EQ(view.GetItemColor(0), 0xFFFF00FFu);
}

// ---- nibs ----

std::unique_ptr<CPenShapeMngr> Nibs(int n) {
  auto set = std::make_unique<CPenShapeMngr>();
  // Starts from all the built-in shapes and drops them from the end until n are left, so the
  // result is the first n in their usual order.
  set->AddBuiltInShapes();
  while (set->Count() > n) set->Delete(set->Count() - 1);
  set->SetCurrentIndex(0);
  return set;
}

// The list shows its own built-in nib in front of the set's, so list index i stands for set index
// i - 1 while that item is shown, and for i once it is hidden. Code that passes an index between
// the list and the set has to allow for this shift.
TEST(PenNibListView, BuiltInItemDeleteRefusalAndHidingKeepsTheNib) {
  auto set = Nibs(3);
  TPenNibListView view;
  view.SetOptions(lvoHasCurrent);
  // The list gets a plain pointer; the test keeps ownership, so the set must outlive its use by
  // the view.
  view.SetManager(set.get());
  EXPECT_EQ(view.GetCount(), 4);
  EXPECT_EQ(view.GetShape(0), &view.BuiltinShape());
  EXPECT_EQ(view.GetItemFlags(0), 15);
  EXPECT_EQ(view.GetItemFlags(1), lifNoRename);
  EXPECT_EQ(view.GetShape(1), set->GetItem(0));
  view.SelectItem(3, true);
  // List index 3 less the built-in item in front is set index 2.
  EXPECT_EQ(set->CurrentIndex(), 2);
  EXPECT_EQ(view.GetSelectedShape(), set->GetItem(2));
  // Without the leading item the same nib moves from list index 3 to 2, while the set's own
  // current index stays 2. Showing it again moves the list index back to 3.
  view.SetBuiltinItem(false);
  EXPECT_EQ(view.GetCount(), 3);
  EXPECT_EQ(view.GetCurrentIndex(), 2);
  EXPECT_EQ(set->CurrentIndex(), 2);
  view.SetBuiltinItem(true);
  EXPECT_EQ(view.GetCurrentIndex(), 3);
  // Selecting the built-in item.
  view.SelectItem(0, true);
  EXPECT_TRUE(view.BuiltinSelected());
  EXPECT_EQ(view.GetSelectedShape(), &view.BuiltinShape());

  // A set with a single nib refuses to lose it. The list shows two items, but the built-in one
  // does not count towards what must remain.
  auto one = Nibs(1);
  TPenNibListView single;
  single.SetOptions(lvoHasCurrent);
  single.SetManager(one.get());
  EXPECT_FALSE(single.CanDeleteItem(1));
  EXPECT_FALSE(single.DeleteItem(1, true));
  EXPECT_EQ(one->Count(), 1);
  // The first view still has three nibs and shows its built-in item, so list item 1 is the set's
  // item 0 and two nibs remain.
  ASSERT_TRUE(view.DeleteItem(1, true));
  EXPECT_EQ(set->Count(), 2);
}

TEST(PenNibListView, NewItemAnswersTheEditorAndTextsNameTheNib) {
  FakeEditors editors;
  ScopedPresetServices services(nullptr, &editors);
  auto set = Nibs(2);
  TPenNibListView view;
  view.SetOptions(lvoHasCurrent);
  view.SetManager(set.get());
  view.SelectItem(1, true);
  // The nib is added although the editor was refused: the set grows from 2 to 3, and the false
  // answer only passes on the editor's result. A caller can't take false to mean that nothing
  // changed.
  EXPECT_FALSE(view.NewItem(true));
  EXPECT_EQ(set->Count(), 3);
  editors.answer = true;
  EXPECT_TRUE(view.NewItem(true));
  EXPECT_EQ(set->Count(), 4);
  EXPECT_EQ(editors.runs, (std::vector<std::string>{"nib", "nib"}));
  EXPECT_NE(view.GetItemText(1).find("px"), std::string::npos);
  // With no set bound there is still the built-in item, and it has a text of its own.
  TPenNibListView bare;
  EXPECT_FALSE(bare.GetItemText(0).empty());
}

// ---- gradations ----

TEST(GradientListView, TheTwoColourEntryIsFixed) {
  // Made with true, the set has its two-colour entry at index 0, as asserted below. The ordinary
  // gradations follow from index 1.
  CGradMngr set(true);
  set.AddBuiltIns();
  set.SetCurrentIndex(1);
  TGradientListView view;
  view.SetOptions(lvoHasCurrent);
  view.SetManager(&set);
  ASSERT_TRUE(set.IsTwoColorEntry(0));
  EXPECT_EQ(view.GetItemFlags(0), 15);
  EXPECT_EQ(view.GetItemFlags(1), 0);
  EXPECT_FALSE(view.CanDeleteItem(0));
  EXPECT_TRUE(view.CanDeleteItem(1));
  // The fixed entry can't leave index 0, while item 4 may move up to 1, the first place behind it.
  EXPECT_FALSE(view.CanMoveItem(0, 2));
  EXPECT_TRUE(view.CanMoveItem(4, 1));
  const std::string name = view.GetItemText(0);
  // The rename is dropped silently, so only reading the text back shows that it had no effect.
  view.SetItemText(0, "renamed");
  EXPECT_EQ(view.GetItemText(0), name);
  view.SetItemText(1, "renamed");
  EXPECT_EQ(view.GetItemText(1), "renamed");

  CGradMngr alone(true);
  TGradientListView lone;
  lone.SetManager(&alone);
  // Before, at, just behind and far past the start: this set takes no insertion at any of these
  // places.
  for (int32_t at : {-1, 0, 1, 5}) EXPECT_FALSE(lone.CanInsertAt(at)) << at;
  EXPECT_FALSE(lone.CanDeleteItem(0));
  // A list without a set must still answer: it reports the fixed flags for item 0 and null for the
  // colour slots.
  TGradientListView unbound;
  EXPECT_EQ(unbound.GetItemFlags(0), 15);
  EXPECT_EQ(unbound.GetColorSlots(), nullptr);
}

TEST(GradientListView, OptionsCopiesAndStores) {
  FakeEditors editors;
  ScopedPresetServices services(nullptr, &editors);
  CGradMngr set;
  set.AddBuiltIns();
  set.SetCurrentIndex(0);
  TGradientListView view;
  view.SetOptions(lvoHasCurrent);
  view.SetManager(&set);
  ASSERT_NE(view.GetColorSlots(), nullptr);
  // Compares addresses: the slots are the current gradation's own stops, not a copy, so they are
  // valid only as long as that gradation is.
  EXPECT_EQ(view.GetColorSlots(), &set.Current()->Stops());
  TGradAttr a;
  // Fills the whole record first, so that RepeatCount is the only field that differs from the
  // initial values.
  InitGradAttr(a);
  a.RepeatCount = 5;
  view.SetGradationOptions(a);
  TGradAttr back;
  view.GetGradationOptions(back);
  EXPECT_EQ(back.RepeatCount, 5);
  EXPECT_EQ(set.Current()->Attr().RepeatCount, 5);
  // The gradation editor's answer does not matter: the copy's does.
  const int32_t n = set.Count();
  // The fake editor still answers false here, yet NewItem answers true, because the copy was
  // added.
  EXPECT_TRUE(view.NewItem(true));
  EXPECT_EQ(set.Count(), n + 1);
  // Storing before a valid index inserts there.
  ASSERT_TRUE(view.StoreGradation(1, CGradObj::CreateCopy(*set.GetItem(3)), true));
  // One more from NewItem and one from StoreGradation make n + 2; the stored one also becomes
  // current at index 1.
  EXPECT_EQ(set.Count(), n + 2);
  EXPECT_EQ(view.GetCurrentIndex(), 1);
  // SetGradation keeps the item's name.
  const std::string name = view.GetItemText(2);
  // Item 2 takes over the content of item 0 but goes on under its own name.
  ASSERT_TRUE(view.SetGradation(2, *set.GetItem(0)));
  EXPECT_EQ(view.GetItemText(2), name);
}

// ---- tones ----

TEST(ToneListView, StoredToneParamsFireNothingAndNewAnswersTheCopy) {
  FakeEditors editors;
  ScopedPresetServices services(nullptr, &editors);
  CToneMngr set;
  set.AddBuiltIns();
  set.SetModified(false);
  TToneListView view;
  view.SetOptions(lvoHasCurrent);
  view.SetManager(&set);
  ASSERT_EQ(view.GetCurrentIndex(), 0);
  int changes = 0;
  view.OnChange = [&](TkPListView&) { ++changes; };
  // The setters below change this same pattern in place, so the pointer stays good and the
  // expectations can read the new values through it.
  const CPatObj* p = view.GetCurrentPattern();
  ASSERT_NE(p, nullptr);
  // Writes back exactly what the tone already holds. No change event may fire and the set must
  // stay unmodified, or merely showing a tone's values would mark its set as changed.
  view.SetToneParams(p->OriginX, p->OriginY, p->Scale, false);
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(view.GetModified());
  // Both origins change in one call, and that counts as one event.
  view.SetToneParams(3, 4, p->Scale, false);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(p->OriginX, 3);
  EXPECT_TRUE(view.GetModified());
  view.SetToneParams(3, 4, 50, true);
  EXPECT_EQ(static_cast<const CPat8*>(p)->Inverted, 1);
  ASSERT_NE(view.GetWorkPattern(), nullptr);
  const int32_t n = set.Count();
  // As with gradations, the refused editor doesn't matter: the added copy makes the answer true.
  EXPECT_TRUE(view.NewItem(true));
  EXPECT_EQ(set.Count(), n + 1);
  EXPECT_FALSE(view.CanDeleteItem(-1));
  while (set.Count() > 1) ASSERT_TRUE(view.DeleteItem(0, true));
  // The loop above deletes down to one tone, and that last one is refused.
  EXPECT_FALSE(view.CanDeleteItem(0));
}

// The texts a list asks to be drawn.
struct RecordingTextRenderer final : ITextRenderer {
  std::vector<std::string> drawn;
  bool DrawText(const TTextTarget&, std::string_view text, const TRectLTRB&, uint32_t, uint32_t,
                const TFont&) override {
    // Copies the text, since a string_view need not stay valid after the call.
    drawn.emplace_back(text);
    return true;
  }
  // Invented measures, 6 pixels for each byte and 12 in height, keep the layout independent of
  // installed fonts: "dots 16" has 7 bytes and measures 42 by 12.
  bool MeasureText(std::string_view text, TRectLTRB& rect, uint32_t, const TFont&) override {
    rect.r = rect.l + 6 * static_cast<int32_t>(text.size());
    rect.b = rect.t + 12;
    return true;
  }
};

// The built-in tones have no names: in the modes that show texts each row
// still reads as something, the "(未定義)" its hint shows too.
TEST(ToneListView, RowsOfTonesWithoutNamesReadUndefined) {
  CToneMngr set;
  set.AddBuiltIns();
  // The counts of 2 further down rest on this: one undefined text for each built-in tone.
  ASSERT_EQ(set.Count(), 2);
  TToneListView view;
  view.SetManager(&set);
  view.SetBounds(0, 0, 160, 200);
  const std::string undefined = std::string("(") + Text(TextId::ItemListUndefined) + ")";
  for (const uint8_t mode : {lvmText, lvmListSmall, lvmList, lvmListLarge}) {
    RecordingTextRenderer renderer;
    ScopedTextRenderer scoped(&renderer);
    view.SetDisplayMode(mode);
    // Drops whatever was drawn during the mode switch, so the count comes from the single Redraw
    // below. Exactly 2 also rules out a row drawn twice.
    renderer.drawn.clear();
    view.Redraw();
    EXPECT_EQ(std::count(renderer.drawn.begin(), renderer.drawn.end(), undefined), 2) << int(mode);
  }
  // A named tone reads as its name.
  set.GetItem(1)->SetName("dots 16");
  RecordingTextRenderer renderer;
  ScopedTextRenderer scoped(&renderer);
  view.Redraw();
  // Still in lvmListLarge, the loop's last mode: one row now shows the name and only the other
  // reads undefined.
  EXPECT_EQ(std::count(renderer.drawn.begin(), renderer.drawn.end(), "dots 16"), 1);
  EXPECT_EQ(std::count(renderer.drawn.begin(), renderer.drawn.end(), undefined), 1);
}

TEST(PresetListViews, DrawTheirItemsAndSurviveWithoutSets) {
  CGradMngr grads;
  grads.AddBuiltIns();
  CToneMngr tones;
  tones.AddBuiltIns();
  auto nibs = Nibs(3);
  TGradientListView g;
  TToneListView t;
  TPenNibListView n;
  g.SetManager(&grads);
  t.SetManager(&tones);
  n.SetManager(nibs.get());
  for (TkPListView* v : std::vector<TkPListView*>{&g, &t, &n}) {
    // A white 40 by 40 surface with the item drawn into 4 to 36, which leaves a border of 4 pixels
    // on every side. Changed pixels prove that something was drawn, and the untouched pixel (1, 1)
    // that it kept to its box.
    TMemoryGraphic surface({40, 40}, 0xFFFFFFFFu);
    surface.Clear();
    v->DrawItemImage(surface, {4, 4, 36, 36}, 1, lisCurrent);
    int changed = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) changed += surface.GetPixel(x, y) != 0xFFFFFFFFu;
    EXPECT_GT(changed, 50);
    EXPECT_EQ(surface.GetPixel(1, 1), 0xFFFFFFFFu);
    // Out of range: nothing.
    surface.Clear();
    v->DrawItemImage(surface, {4, 4, 36, 36}, 99, lisPlain);
    EXPECT_EQ(surface.GetPixel(20, 20), 0xFFFFFFFFu);
  }
  // These lists only borrow their sets, so detaching gives back the very pointer that was passed
  // in and frees nothing.
  EXPECT_EQ(g.DetachManager(), &grads);
  EXPECT_EQ(t.DetachManager(), &tones);
  EXPECT_EQ(n.DetachManager(), nibs.get());
  EXPECT_EQ(g.GetCount(), 0);
  EXPECT_EQ(t.GetCount(), 0);
  // The nib list alone is not empty without a set, since its built-in item remains.
  EXPECT_EQ(n.GetCount(), 1);
  EXPECT_FALSE(g.DeleteItem(0, true));
  EXPECT_FALSE(t.DeleteItem(0, true));
  EXPECT_EQ(g.GetCurrentGradation(), nullptr);
  EXPECT_EQ(t.GetCurrentPattern(), nullptr);
}

TEST(PresetListViews, PopupListFollowsTheSetAndCancelRestores) {
  FakePopupHost host;
  CGradMngr set;
  set.AddBuiltIns();
  set.SetCurrentIndex(1);
  TGradientListView view;
  view.SetHost(&host);
  view.SetOptions(lvoHasCurrent);
  view.SetManager(&set);
  ASSERT_TRUE(view.CreatePopup());
  ASSERT_NE(host.last, nullptr);
  auto* list = dynamic_cast<TGradientListView*>(host.last->List());
  ASSERT_NE(list, nullptr);
  // The popup's list works on the opener's own set, not on a copy. A selection made in it
  // therefore reaches the opener at once, before the popup is closed.
  EXPECT_EQ(list->Manager(), &set);
  EXPECT_EQ(list->GetCurrentIndex(), 1);
  list->SelectItem(3, true);
  EXPECT_EQ(view.GetCurrentIndex(), 3);
  // Closing with 2 cancels: the selection goes from 3 back to 1, its value when the popup opened.
  host.last->Close(2);
  EXPECT_EQ(view.GetCurrentIndex(), 1);
  ASSERT_TRUE(view.CreatePopup());
  host.last->List()->SelectItem(2, true);
  // Closing with 1 accepts, so the 2 chosen in the popup stays.
  host.last->Close(1);
  EXPECT_EQ(view.GetCurrentIndex(), 2);
}

// ---- brushes ----

struct BrushSetFixture : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(set.AddMissingDefaults());
    // A second brush of kind 0 and of kind 2 at the end.
    for (int32_t i = 0; i < set.Count(); ++i) {
      const CPenMethodObj& m = *set.GetItem(i);
      if (GetPenMethodIndex(m) == 0 || GetPenMethodIndex(m) == 2) {
        auto copy = CPenMethodObj::CreateCopy(m);
        copy->SetName("second" + std::to_string(GetPenMethodIndex(m)));
        // The copies wait in extra until the loop is over. Added to the set at once, they would
        // raise set.Count() and, being of kind 0 or 2 themselves, be copied in their turn without
        // end.
        extra.push_back(std::move(copy));
      }
    }
    // The set takes ownership of each copy; extra is left holding only null pointers.
    for (auto& e : extra) set.Add(std::move(e));
    set.SetCurrentIndex(0);
    set.SetModified(false);
    view.SetOptions(lvoHasCurrent);
    view.SetManager(&set, nullptr, nullptr);
    view.SetPaintKind(kFirstBrushKind);
  }
  // Declared before the view and so destroyed after it: the view holds a plain pointer to this
  // set.
  CPenMethodMngr set;
  std::vector<std::unique_ptr<CPenMethodObj>> extra;
  TPenMethodListView view;
};

TEST_F(BrushSetFixture, FilterCountsAndSwitchingKindsRestoresEachKindsBrush) {
  EXPECT_EQ(view.KindFilter(), 0);
  // The default brush of kind 0 and its copy "second0". List indices count only the brushes of the
  // filtered kind, so they differ from set indices in general.
  EXPECT_EQ(view.GetCount(), 2);
  view.SelectItem(1, true);
  EXPECT_EQ(view.GetItemText(1), "second0");
  view.SetPaintKind(kFirstBrushKind + 2);
  EXPECT_EQ(view.GetCount(), 2);
  view.SelectItem(0, true);
  view.SetPaintKind(kFirstBrushKind);
  // Each kind remembers its own selection: kind 0 comes back at 1 although 0 was chosen in kind 2
  // meanwhile. The set's current brush and the paint parameters follow.
  EXPECT_EQ(view.GetCurrentIndex(), 1);
  EXPECT_EQ(set.GetCurrent()->Name(), "second0");
  EXPECT_EQ(view.GetPaintParam().Values.Name, "second0");
  view.SetPaintKind(kFirstBrushKind + 2);
  EXPECT_EQ(view.GetCurrentIndex(), 0);
  EXPECT_EQ(view.GetPaintKind(), kFirstBrushKind + 2);
  // Deleting keeps one brush of every kind.
  EXPECT_TRUE(view.CanDeleteItem(1));
  // Kind 2 had two brushes. One may go, and the other is then refused even though the set still
  // has brushes of other kinds.
  ASSERT_TRUE(view.DeleteItem(1, true));
  EXPECT_FALSE(view.CanDeleteItem(0));
  EXPECT_TRUE(set.Modified());
}

TEST_F(BrushSetFixture, AKindWithoutBrushesIsEmpty) {
  // Remove the only brush of kind 5 by hand.
  for (int32_t i = 0; i < set.Count(); ++i)
    if (GetPenMethodIndex(*set.GetItem(i)) == 5) set.Delete(i);
  view.SetPaintKind(kFirstBrushKind + 5);
  EXPECT_EQ(view.GetCount(), 0);
  // The current index reads 0 even with nothing to select, so callers must look at the count
  // first. The lookups below answer -1 instead.
  EXPECT_EQ(view.GetCurrentIndex(), 0);
  EXPECT_EQ(view.IndexOfKind(0), -1);
  EXPECT_EQ(view.FilteredPosition(99), -1);
}

TEST_F(BrushSetFixture, LegacyModeHasFiveFixedSlotsOfATypedTable) {
  TLegacyPenTable table{};
  for (auto& group : table)
    for (auto& r : group) DefaultPenSetting(r, 0);
  // One record gets a width of its own, so reading 17 later proves that group 1, slot 3 was used
  // and no other.
  table[1][3].Width = 17;
  // The view keeps to the caller's table by pointer and writes into it, so the table must stay
  // alive while it is bound.
  view.SetManager(&set, nullptr, &table);
  view.SetPaintKind(PaintKindOfLegacySlot(1));
  EXPECT_FALSE(view.BrushSetMode());
  EXPECT_EQ(view.PenGroup(), 1);
  EXPECT_EQ(view.GetCount(), 5);
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(view.GetItemFlags(i), lifFixed | lifNoRename);
    EXPECT_FALSE(view.CanDeleteItem(i));
    EXPECT_TRUE(view.GetItemText(i).empty());
  }
  EXPECT_FALSE(view.CanMoveItem(4, 1));
  view.SelectItem(3, true);
  EXPECT_EQ(view.RememberedSlot(1), 3);
  EXPECT_EQ(view.GetPaintParam().Values.Width, 17.0f);
  view.SetFloatParam(kParamWidth, 21);
  // The new width is set on the view's parameters, and this call stores them in the selected slot:
  // table[1][3] goes from 17 to 21.
  view.SaveParamToItem();
  EXPECT_EQ(table[1][3].Width, 21.0f);
  // Outside the table nothing is read or written.
  EXPECT_EQ(view.LegacyRecord(8, 0), nullptr);
  EXPECT_EQ(view.LegacyRecord(0, 5), nullptr);
  EXPECT_EQ(view.LegacyRecord(-1, 0), nullptr);
  // The last valid pair. Groups run from 0 to 7 and slots from 0 to 4, so (8, 0) and (0, 5) above
  // are each one step too far.
  EXPECT_EQ(view.LegacyRecord(7, 4), &table[7][4]);
  EXPECT_EQ(view.RememberedSlot(8), -1);
  TPenMethodListView unbound;
  unbound.SetPaintKind(0);
  // Group 0, slot 0 is in range, but with no table bound there is no record to point to.
  EXPECT_EQ(unbound.LegacyRecord(0, 0), nullptr);
}

TEST_F(BrushSetFixture, ShowAllPopupSwitchesTheOpenersKind) {
  FakePopupHost host;
  view.SetHost(&host);
  std::vector<int> kinds;
  view.OnKindChange = [&](TkPListView& v) { kinds.push_back(static_cast<TPenMethodListView&>(v).KindFilter()); };
  ASSERT_TRUE(view.CreatePopup());
  auto* list = dynamic_cast<TPenMethodListView*>(host.last->List());
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->ShowAll());
  // The popup shows every kind, so here a list index equals a set index, and the set index found
  // below can be selected directly.
  EXPECT_EQ(list->GetCount(), set.Count());
  int32_t other = -1;
  for (int32_t i = 0; i < set.Count(); ++i)
    if (GetPenMethodIndex(*set.GetItem(i)) == 4) other = i;
  ASSERT_GE(other, 0);
  list->SelectItem(other, true);
  EXPECT_EQ(view.KindFilter(), 4);
  // One selection across kinds fires the kind change exactly once.
  EXPECT_EQ(kinds, std::vector<int>{4});
  // The opener filters by kind 4, so its index differs in meaning from the popup's; comparing the
  // brushes themselves avoids mixing the two.
  EXPECT_EQ(view.GetPenMethod(view.GetCurrentIndex()), set.GetItem(other));
  // Cancelled: the first brush and its kind come back.
  host.last->Close(2);
  EXPECT_EQ(view.KindFilter(), 0);
  EXPECT_EQ(set.CurrentIndex(), 0);
  EXPECT_EQ(view.GetCurrentIndex(), 0);
}

TEST_F(BrushSetFixture, ABrushOfNoKindLeavesFilterAndSelections) {
  auto odd = CPenMethodObj::CreateCopy(*set.GetItem(0));
  TPenMethodKind k = odd->Params().Kind;
  // With this mode the brush matches none of the kinds, and GetPenMethodIndex answers kNoSlot.
  // That value must never be used as an index into the remembered selections.
  k.Mode = 7;
  odd->SetParams(&k, nullptr, nullptr);
  ASSERT_EQ(GetPenMethodIndex(*odd), kNoSlot);
  const int32_t at = set.Add(std::move(odd));
  TPenMethodListView all;
  all.SetOptions(lvoHasCurrent);
  all.SetManager(&set, nullptr, nullptr);
  all.SetPaintKind(kFirstBrushKind + 3);
  all.SetShowAll(true);
  std::array<int32_t, kBrushKinds> before;
  // Takes every kind's remembered selection, since a stray write could land in any of them and not
  // just in kind 3.
  for (int32_t i = 0; i < kBrushKinds; ++i) before[i] = all.RememberedSelection(i);
  int fired = 0;
  all.OnKindChange = [&](TkPListView&) { ++fired; };
  all.SelectItem(at, true);
  // The brush does become current in the set; only the filter, the remembered selections and the
  // kind event are left alone.
  EXPECT_EQ(set.CurrentIndex(), at);
  EXPECT_EQ(all.KindFilter(), 3);
  EXPECT_EQ(fired, 0);
  for (int32_t i = 0; i < kBrushKinds; ++i) EXPECT_EQ(all.RememberedSelection(i), before[i]) << i;
}

// The list keeps each brush's picture; a changed brush is drawn anew, the
// same as a list that never drew it.
TEST_F(BrushSetFixture, KeptItemPicturesFollowTheirBrush) {
  const auto draw = [](TPenMethodListView& v) {
    TMemoryGraphic g({48, 48}, 0xFFFFFFFFu);
    g.Clear();
    v.DrawItemImage(g, {0, 0, 48, 48}, 0, lisPlain);
    // Copies the pixels out, because the surface is gone when the lambda returns.
    return std::vector<uint32_t>(g.Bits(), g.Bits() + 48 * 48);
  };
  const std::vector<uint32_t> first = draw(view), again = draw(view);
  EXPECT_EQ(first, again);
  // Doubling and adding 3 gives a larger width even when the old one is 0, so the brush is sure to
  // change.
  view.SetFloatParam(kParamWidth, view.GetPaintParam().Values.Width * 2 + 3);
  view.SetFloatParam(kParamSpacing, 1.5f);
  ASSERT_NE(view.SaveParamToItem(), nullptr);
  const std::vector<uint32_t> changed = draw(view);
  EXPECT_NE(changed, first);
  // A new list has no kept pictures and must draw from the brush as it is now, which makes it the
  // reference: a stale picture in the first list would differ from it.
  TPenMethodListView fresh;
  fresh.SetManager(&set, nullptr, nullptr);
  fresh.SetPaintKind(kFirstBrushKind);
  EXPECT_EQ(draw(fresh), changed);
}

TEST_F(BrushSetFixture, NewItemAnswersTheEditorAndItemsDraw) {
  FakeEditors editors;
  ScopedPresetServices services(nullptr, &editors);
  const int32_t n = set.Count();
  EXPECT_FALSE(view.NewItem(true));
  // The brush stays in the set although the editor was refused. It is of the filtered kind, so the
  // view's count goes from 2 to 3 as well.
  EXPECT_EQ(set.Count(), n + 1);
  EXPECT_EQ(view.GetCount(), 3);
  editors.answer = true;
  EXPECT_TRUE(view.NewItem(true));
  EXPECT_EQ(view.GetCount(), 4);
  TMemoryGraphic surface({48, 48}, 0xFFFFFFFFu);
  surface.Clear();
  view.DrawItemImage(surface, {0, 0, 48, 48}, 0, lisPlain);
  int inked = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x) inked += surface.GetPixel(x, y) != 0xFFFFFFFFu;
  EXPECT_GT(inked, 20);
  // Parameter setters fire a change even for an index of no parameter.
  int changes = 0;
  view.OnChange = [&](TkPListView&) { ++changes; };
  view.SetFloatParam(kParamOpacity, 0.5f);
  view.SetFloatParam(99, 1);
  view.SetIntParam(kParamPressureSize, 1);
  // Three setter calls, three events, with the unknown index 99 counted among them.
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(view.GetPaintParam().Values.Opacity, 0.5f);
  EXPECT_TRUE(view.GetPaintParam().Values.PressureSize);
  // With true the given name is not taken over; with false, below, it is.
  view.SetParamName(true, "kept");
  EXPECT_NE(view.GetPaintParam().Values.Name, "kept");
  view.SetParamName(false, "named");
  EXPECT_EQ(view.GetPaintParam().Values.Name, "named");
}

}  // namespace
}  // namespace kp

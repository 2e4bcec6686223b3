// The text window without a window, on the rasteriser's own font
// configuration (DejaVu Sans and IPAGothic among the fonts of the program's
// packages): the face and character-set lists and the vertical rule, the
// preview against RenderText, OK as one recorded step (painted and as a
// selection), a refused commit, Cancel restoring the view, the settings
// with hostile values, and a canvas too large for the preview's copy.
#include "model/text_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "document/document_builder.h"
#include "document/document_history.h"
#include "document/document_picture.h"
#include "document/layer.h"
#include "document/mask.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "document/undo_ex.h"
#include "events/event_mngr.h"
#include "events/packet_format.h"
#include "paint/font_faces.h"
#include "paint/stroke.h"
#include "paint/text_render.h"
#include "raster/app_profile.h"
#include "raster/blockvmtc.h"
#include "raster/codepage.h"
#include "raster/memory.h"
#include "testing/document/paper_fixture.h"

namespace kp {
namespace {

// Stands for the font of the surrounding form. The settings fall back to its face, size and
// character set where the profile has none, and the memo shows it when use-font is off.
TTextWindowFont TextWinFormFont() {
  TTextWindowFont f;
  f.Name = "DejaVu Sans";
  f.Size = 9;
  f.Charset = kAnsiCharset;
  return f;
}

// Flattens the block row by row into width × height values, so that two states of a layer compare
// with one ==. The result is a copy and keeps the old state while the layer is painted on.
std::vector<uint32_t> TextWinPixels(const CBlockVMTC& b) {
  std::vector<uint32_t> v;
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x) v.push_back(b.GetPixelOrDefault(x, y));
  return v;
}

// The same flattening for the canvas and view images, which the tests compare before and after a
// preview.
std::vector<uint32_t> TextWinRaster(const TMTC& r) {
  std::vector<uint32_t> v;
  for (int32_t y = 0; y < r.Height; ++y)
    for (int32_t x = 0; x < r.Width; ++x) v.push_back(r.GetPixel(x, y));
  return v;
}

class TextWindowTest : public testing::PaperTest {
 protected:
  static void SetUpTestSuite() {
    // Fontconfig reads this variable when it loads its configuration, so it must be set before the
    // reload in the next line. The final 1 overwrites a value already in the environment;
    // otherwise the face lists would depend on the machine.
    setenv("FONTCONFIG_FILE", KP_TEST_FONTCONFIG_FILE, 1);
    ASSERT_TRUE(ReloadFontConfiguration());
  }
  void SetUp() override {
    NewDocument(160, 100);
    // The window gets a pointer to the fixture's own stroke, so the two must live equally long; a
    // commit records the stroke's settings along with the text's.
    window.stroke = &stroke;
    stroke.SetColorQuiet(0x2040C0);
    paperView.SetClientSize(160, 100);
    // The canvas is composed first and the view rebuilt after it, so that the snapshots the tests
    // take start from images that match the new document.
    IDocumentPicture::Of(*paper).CompositeAll(false);
    ASSERT_TRUE(IDocumentPicture::Of(*paper).RebuildView());
  }
  // DejaVu Sans has no Shift-JIS set, so the tests that draw with it pass kAnsiCharset instead of
  // the default. Fields not set here keep the defaults of the structure.
  TTextWindowSettings Settings(const std::string& face, int32_t charset = kShiftJisCharset) {
    TTextWindowSettings s;
    s.Face = face;
    s.Point = 24;
    s.Charset = charset;
    return s;
  }
  // The packets (category, code) of the record after position start.
  std::vector<std::pair<int, int>> PacketsFrom(uint32_t start) {
    // The start must lie on a packet boundary; callers take CommittedEnd() before the step they
    // want to look at. The walk ends at the first status other than kOk, so the list can be short,
    // and callers check its size before they index it.
    std::vector<std::pair<int, int>> out;
    CEventMngr& events = TPaperState::Of(*paper).EventManager();
    PacketWalker walk(events.Bytes(), start, events.CommittedEnd());
    PacketInfo info;
    while (walk.Next(info) == PacketStatus::kOk) out.emplace_back(info.category, info.code);
    return out;
  }
  TStroke stroke{4};
  // Each model a test builds gets this same object, also when a test opens the window a second
  // time.
  TTextWindowMemory memory;
};

TEST_F(TextWindowTest, FaceListsAndTheVerticalRule) {
  TTextWindowModel m(paper.get(), flow.get(), memory);
  m.Begin(Settings("DejaVu Sans", kAnsiCharset), TextWinFormFont());
  const auto& faces = m.Faces();
  EXPECT_NE(std::find(faces.begin(), faces.end(), "DejaVu Sans"), faces.end());
  EXPECT_NE(std::find(faces.begin(), faces.end(), "IPAGothic"), faces.end());
  EXPECT_TRUE(std::is_sorted(faces.begin(), faces.end()));
  // adjacent_find sees only equal neighbours, so this proves that there are no duplicates only
  // together with the sorted order checked in the line before.
  EXPECT_EQ(std::adjacent_find(faces.begin(), faces.end()), faces.end()) << "each face once";
  EXPECT_EQ(m.Face(), "DejaVu Sans");
  ASSERT_FALSE(m.Charsets().empty());
  // The index and the character set are two views of one selection; the label found through the
  // index must be the name of the set.
  EXPECT_EQ(m.CharsetLabel(m.CharsetIndex()), CharsetName(m.Charset()));
  // DejaVu Sans has no vertical form: the box is off and stays off.
  EXPECT_FALSE(m.VerticalEnabled());
  m.SetVertical(true);
  EXPECT_FALSE(m.Vertical());

  // IPAGothic in Shift-JIS has one; ticked, only such faces are listed,
  // without "@", and the working font carries it.
  m.SelectFace("IPAGothic");
  // The index is looked up rather than written as a number, because the list of sets comes from
  // the installed font.
  const auto sjis = std::find(m.Charsets().begin(), m.Charsets().end(), kShiftJisCharset);
  ASSERT_NE(sjis, m.Charsets().end());
  m.SelectCharsetIndex(static_cast<int32_t>(sjis - m.Charsets().begin()));
  // The face is chosen once more after the set, so that the checks below hold for IPAGothic
  // whatever the change of set did to the selection.
  m.SelectFace("IPAGothic");
  EXPECT_TRUE(m.VerticalEnabled());
  m.SetVertical(true);
  EXPECT_TRUE(m.Vertical());
  // A leading "@" is the Windows way to name the vertical form of a face. It belongs to the
  // working font alone; the face list and the memo must stay without it.
  EXPECT_EQ(m.WorkingFont().Name, "@IPAGothic");
  EXPECT_EQ(m.MemoFont().Name, "IPAGothic") << "the memo shows the face upright";
  for (const std::string& face : m.Faces()) {
    EXPECT_NE(face[0], '@');
    EXPECT_TRUE(VerticalFormExists(face, kShiftJisCharset)) << face;
  }
  // DejaVu Sans was in the list at the start of the test; turning vertical on must have rebuilt
  // the list without it.
  EXPECT_EQ(std::find(m.Faces().begin(), m.Faces().end(), "DejaVu Sans"), m.Faces().end());
  // A face not listed takes the first; the form's font when use-font is off.
  m.SelectFace("No Such Face");
  EXPECT_EQ(m.Face(), m.Faces().front());
  m.SetUseFont(false);
  EXPECT_EQ(m.MemoFont().Name, "DejaVu Sans");
}

TEST_F(TextWindowTest, PreviewDrawsAsManyGlyphsAsTheRendererAtWholePoints) {
  TTextWindowModel m(paper.get(), flow.get(), memory);
  ASSERT_TRUE(m.PreviewAvailable());
  m.Begin(Settings("DejaVu Sans", kAnsiCharset), TextWinFormFont());
  ASSERT_TRUE(m.PreviewOn());
  // Snapshots from before any text is set. Every row is compared with these, not with the row
  // before it.
  const std::vector<uint32_t> canvas = TextWinRaster(TPaperState::Of(*paper).CanvasImage());
  const std::vector<uint32_t> view = TextWinRaster(TPaperState::Of(*paper).ViewImage());
  const int32_t steps = TPaperState::Of(*paper).EventManager().StepCount();
  // The rows place the text inside the canvas, across its left edge, across its top with two
  // lines, and far outside. -70000 and 90000 do not fit in 16 bits: cut to that size they would
  // come back as -4464 and 24464, which the checks of TextOrigin would show.
  struct Row {
    TPoint origin;
    const char* text;
  } rows[] = {{{20, 40}, "Abc"}, {{-9, 40}, "Abc"}, {{30, -10}, "Ag\nyz"}, {{-70000, 40}, "Abc"},
              {{20, 90000}, "Abc"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.origin.x << "," << r.origin.y);
    m.SetText(r.text);
    m.SetTextOrigin(r.origin);
    EXPECT_EQ(m.TextOrigin().x, r.origin.x) << "the point travels whole";
    EXPECT_EQ(m.TextOrigin().y, r.origin.y);
    // The renderer alone at the same place.
    TChannel channel(160, 100);
    // The expected count comes from the renderer itself, with the model's working font and a
    // channel of the canvas size, so the test does not depend on how many glyphs a font gives at
    // the edges.
    TRenderTextParams p;
    p.Font.Name = m.WorkingFont().Name;
    p.Font.Size = m.WorkingFont().Size;
    p.Font.Charset = m.WorkingFont().Charset;
    // Index 2 is the line break in "Ag\nyz" and a letter in "Abc", so a text in the rows needs at
    // least three characters. The model is given "\n" and the renderer "\r\n", and both must come
    // to the same number of glyphs.
    const std::string lines = r.text[2] == '\n' ? std::string("Ag\r\nyz") : std::string(r.text);
    p.Text = lines;
    p.Target = &channel;
    p.X = r.origin.x;
    p.Y = r.origin.y;
    const int32_t expected = RenderText(p);
    EXPECT_EQ(m.Preview(), expected);
    EXPECT_EQ(m.PreviewShown(), expected > 0);
    // The document never changes; the view does while something shows.
    EXPECT_EQ(TextWinRaster(TPaperState::Of(*paper).CanvasImage()), canvas);
    // The rows far outside come after rows that drew something. An unchanged view there also shows
    // that the earlier preview was taken off again.
    EXPECT_EQ(TextWinRaster(TPaperState::Of(*paper).ViewImage()) != view, expected > 0);
  }
  // Five previews have been drawn by now, and none of them may have been recorded as a step.
  EXPECT_EQ(TPaperState::Of(*paper).EventManager().StepCount(), steps);
  // An empty text shows nothing.
  m.SetText("");
  EXPECT_EQ(m.Preview(), 0);
  EXPECT_FALSE(m.PreviewShown());
}

TEST_F(TextWindowTest, CancelRestoresTheViewImageExactly) {
  for (const bool antialiased : {false, true}) {
    SCOPED_TRACE(antialiased);
    window.antialias = antialiased;
    // The antialiased view needs both the window's flag and a suitable zoom: 2/3 with the flag on,
    // 1/1 with it off. The view is rebuilt after the change, otherwise the snapshot would still
    // show the old zoom; the assertion then confirms which kind of view is in use.
    paperView.SetZoom(antialiased ? 2 : 1, antialiased ? 3 : 1);
    ASSERT_TRUE(IDocumentPicture::Of(*paper).RebuildView());
    ASSERT_EQ(IDocumentPicture::Of(*paper).UseAntialiasedView(paperView), antialiased);
    const std::vector<uint32_t> view = TextWinRaster(TPaperState::Of(*paper).ViewImage());
    TTextWindowModel m(paper.get(), flow.get(), memory);
    m.Begin(Settings("DejaVu Sans", kAnsiCharset), TextWinFormFont());
    m.SetText("Kestrel");
    m.SetTextOrigin({12, 50});
    ASSERT_GT(m.Preview(), 0);
    // The preview moves once before the cancel. Had the text at (12, 50) not been removed on the
    // move, its pixels would be left over in the final comparison.
    m.SetTextOrigin({40, 70});
    ASSERT_NE(TextWinRaster(TPaperState::Of(*paper).ViewImage()), view);
    if (antialiased) EXPECT_GT(m.PreviewedRect().w, 0);
    // The text and its origin are still set here, so Finish itself has to take the preview off.
    m.Finish(true, {});
    EXPECT_FALSE(m.PreviewShown());
    EXPECT_EQ(TextWinRaster(TPaperState::Of(*paper).ViewImage()), view);
  }
}

TEST_F(TextWindowTest, OkIsOneStepPaintedOrSelected) {
  const std::vector<uint32_t> before = TextWinPixels(*TPaperState::Of(*paper).LayerAt(0)->Pixels);
  const uint32_t start = TPaperState::Of(*paper).EventManager().CommittedEnd();
  const int32_t steps = TPaperState::Of(*paper).EventManager().StepCount();
  {
    TTextWindowModel m(paper.get(), flow.get(), memory);
    m.Begin(Settings("DejaVu Sans", kAnsiCharset), TextWinFormFont());
    // Nothing drawn: no step, the window stays.
    m.SetText("Text");
    // At x = -5000 no glyph reaches the canvas. Ok must report this without a step and leave the
    // same model usable, because the next Ok on it has to commit.
    m.SetTextOrigin({-5000, 40});
    EXPECT_EQ(m.Ok(), TTextWindowModel::TOk::NothingDrawn);
    EXPECT_EQ(TPaperState::Of(*paper).EventManager().StepCount(), steps);
    m.SetTextOrigin({10, 60});
    EXPECT_EQ(m.Ok(), TTextWindowModel::TOk::Committed);
  }
  EXPECT_EQ(TPaperState::Of(*paper).EventManager().StepCount(), steps + 1);
  // The text's settings and font name, the stroke's settings, the coverage.
  std::vector<std::pair<int, int>> packets = PacketsFrom(start);
  ASSERT_GE(packets.size(), 3u);
  EXPECT_EQ(packets[0], (std::pair<int, int>{0, 32}));
  EXPECT_EQ(packets[1], (std::pair<int, int>{0, 33}));
  EXPECT_EQ(packets.back(), (std::pair<int, int>{13, 16}));
  const std::vector<uint32_t> painted = TextWinPixels(*TPaperState::Of(*paper).LayerAt(0)->Pixels);
  EXPECT_NE(painted, before);
  EXPECT_TRUE(window.modified);
  TRectLTRB rect;
  // Undo and redo must each give back the exact pixels. The redo also matters for what follows:
  // the selection below is compared with the painted layer.
  ASSERT_TRUE(IDocumentHistory::Of(*paper).Undo(flow.get(), 0, rect));
  EXPECT_EQ(TextWinPixels(*TPaperState::Of(*paper).LayerAt(0)->Pixels), before);
  ASSERT_TRUE(IDocumentHistory::Of(*paper).Redo(flow.get(), 0, rect));
  EXPECT_EQ(TextWinPixels(*TPaperState::Of(*paper).LayerAt(0)->Pixels), painted);

  // As a selection: (13, 17) and the mask, the layer untouched.
  const uint32_t second = TPaperState::Of(*paper).EventManager().CommittedEnd();
  TTextWindowModel s(paper.get(), flow.get(), memory);
  s.Begin(Settings("DejaVu Sans", kAnsiCharset), TextWinFormFont());
  s.SetAsSelection(true);
  s.SetText("Sel");
  s.SetTextOrigin({20, 40});
  EXPECT_EQ(s.Ok(), TTextWindowModel::TOk::Committed);
  packets = PacketsFrom(second);
  ASSERT_GE(packets.size(), 3u);
  EXPECT_EQ(packets[0], (std::pair<int, int>{0, 32}));
  EXPECT_EQ(packets.back(), (std::pair<int, int>{13, 17}));
  EXPECT_EQ(TPaperState::Of(*paper).EventManager().StepCount(), steps + 2);
  EXPECT_EQ(TextWinPixels(*TPaperState::Of(*paper).LayerAt(0)->Pixels), painted);
  const CMaskData* mask = TPaperState::Of(*paper).CurrentMask();
  ASSERT_TRUE(CMaskData::HasMask(mask));
  // Counts the canvas pixels with a mask value other than 0. The bound of 20 is loose, since the
  // exact coverage of "Sel" depends on the rasteriser; it only shows that letters and not a stray
  // pixel were selected.
  int32_t selected = 0;
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 0; x < 160; ++x) selected += mask->ValueAtCanvas(x, y) != 0;
  EXPECT_GT(selected, 20);
}

// The window serves the document it opened on: another document (active
// meanwhile) sees neither the preview nor the step.
TEST_F(TextWindowTest, ServesItsOwnDocumentThroughout) {
  testing::FakeDrawWindow otherWindow;
  auto other = NewPaper(&otherWindow, {});
  ASSERT_TRUE(other);
  TFlowImage otherFlow(other.get());
  // The second window gets its flow and stroke before NewCanvas runs, like the fixture's own
  // window, so that it is a complete document which could receive a wrongly sent preview or step.
  otherWindow.flow = &otherFlow;
  otherWindow.stroke = &stroke;
  ASSERT_TRUE(IDocumentBuilder::Of(*other).NewCanvas("/pictures/other.kpi", &otherFlow, 160, 100,
                                                     350, false, false));
  const int32_t otherSteps = TPaperState::Of(*other).EventManager().StepCount();
  const int32_t steps = TPaperState::Of(*paper).EventManager().StepCount();
  // viewChanges counts the notices to the second window. Its being equal at the end covers the
  // preview, the commit and Finish together.
  const int otherViews = otherWindow.viewChanges;
  TTextWindowModel m(paper.get(), flow.get(), memory);
  m.Begin(Settings("DejaVu Sans", kAnsiCharset), TextWinFormFont());
  m.SetText("Mine");
  m.SetTextOrigin({10, 60});
  // Preview() is not called here: setting the text and the origin is enough to bring the preview
  // up.
  EXPECT_TRUE(m.PreviewShown());
  EXPECT_EQ(m.Ok(), TTextWindowModel::TOk::Committed);
  m.Finish(true, {});
  EXPECT_EQ(TPaperState::Of(*paper).EventManager().StepCount(), steps + 1);
  EXPECT_EQ(TPaperState::Of(*other).EventManager().StepCount(), otherSteps);
  EXPECT_EQ(otherWindow.viewChanges, otherViews);
}

TEST_F(TextWindowTest, RefusedCommitLeavesEverythingAsBefore) {
  const std::vector<uint32_t> before = TextWinPixels(*TPaperState::Of(*paper).LayerAt(0)->Pixels);
  const int32_t steps = TPaperState::Of(*paper).EventManager().StepCount();
  const int32_t undos = IDocumentHistory::Of(*paper).UndoManager()->UndoCount();
  // A filter that answers false refuses the step. The record, the undo list and the layer are then
  // checked one by one, since a commit given up halfway could leave a trace in just one of them.
  IDocumentHistory::Of(*paper).SetUndoFilter([] { return false; });
  TTextWindowModel m(paper.get(), flow.get(), memory);
  m.Begin(Settings("DejaVu Sans", kAnsiCharset), TextWinFormFont());
  m.SetText("Refused");
  m.SetTextOrigin({10, 60});
  EXPECT_EQ(m.Ok(), TTextWindowModel::TOk::Refused);
  EXPECT_EQ(TPaperState::Of(*paper).EventManager().StepCount(), steps);
  EXPECT_EQ(IDocumentHistory::Of(*paper).UndoManager()->UndoCount(), undos);
  EXPECT_EQ(TextWinPixels(*TPaperState::Of(*paper).LayerAt(0)->Pixels), before);
  // The window can go on: the text is still there and drawn again.
  EXPECT_EQ(m.Text(), "Refused");
  // An empty filter lifts the refusal. The same model then commits without being given the text or
  // the origin again, so both must have survived the refused attempt.
  IDocumentHistory::Of(*paper).SetUndoFilter({});
  EXPECT_EQ(m.Ok(), TTextWindowModel::TOk::Committed);
}

TEST_F(TextWindowTest, NoPreviewCopyLeavesOkWorking) {
  // The preview's copy of the canvas (160 × 100 × 4 bytes) is refused.
  std::unique_ptr<TTextWindowModel> window;
  {
    // The copy needs 160 × 100 × 4 = 64000 bytes and the limit is 63999, one byte short. The limit
    // ends with this block, so only the constructor is affected and the later Ok has its memory;
    // the model is held by pointer to outlive the block.
    ScopedMemoryLimits limits(uint64_t{160 * 100 * 4 - 1});
    window = std::make_unique<TTextWindowModel>(paper.get(), flow.get(), memory);
  }
  TTextWindowModel& m = *window;
  EXPECT_FALSE(m.PreviewAvailable());
  TTextWindowSettings s = Settings("DejaVu Sans", kAnsiCharset);
  // The stored settings ask for the preview, and SetPreview asks again below. Neither may turn it
  // on without the copy.
  s.UsePreview = true;
  m.Begin(s, TextWinFormFont());
  EXPECT_FALSE(m.PreviewOn());
  m.SetPreview(true);
  EXPECT_FALSE(m.PreviewOn());
  m.SetText("Ok");
  m.SetTextOrigin({10, 60});
  EXPECT_FALSE(m.PreviewShown());
  EXPECT_EQ(m.Ok(), TTextWindowModel::TOk::Committed);
}

TEST_F(TextWindowTest, WithoutADocumentNothingHappens) {
  TTextWindowModel m(nullptr, nullptr, memory);
  m.Begin(Settings("DejaVu Sans", kAnsiCharset), TextWinFormFont());
  m.SetText("x");
  // -1 says that there is no document, as distinct from 0, which Preview returns when a document
  // is there but no glyph was drawn.
  EXPECT_EQ(m.Preview(), -1);
  EXPECT_EQ(m.Ok(), TTextWindowModel::TOk::NoDocument);
}

TEST(TextWindowSettings, RoundTripAndHostileValues) {
  const TTextWindowFont form = TextWinFormFont();
  const TRectXYWH screen{0, 0, 1920, 1080};
  CAppProfile profile;
  TTextWindowSettings s;
  s.Face = "IPAGothic";
  // 999 and -999 are the outermost values the reader lets through, so they must come back
  // unchanged; one step further is cut, as the rows below show with 1000.
  s.Point = 999;
  s.Charset = kShiftJisCharset;
  s.Spacing = -999;
  s.Leading = 999;
  s.Italic = true;
  s.UseFont = false;
  s.Left = 100;
  s.Top = 50;
  s.Width = 420;
  s.Height = 300;
  WriteTextWindowSettings(profile, s);
  const TTextWindowSettings back = ReadTextWindowSettings(profile, form, screen);
  EXPECT_EQ(back.Face, "IPAGothic");
  EXPECT_EQ(back.Point, 999);
  EXPECT_EQ(back.Spacing, -999);
  EXPECT_EQ(back.Leading, 999);
  EXPECT_TRUE(back.Italic);
  EXPECT_FALSE(back.UseFont);
  EXPECT_EQ(back.Left, 100);

  // The first columns go into the profile, the expect columns must come out. A size of 0 counts as
  // absent and gives the form's 9, but -4 is a value and is raised to 1. Set 300 is not accepted
  // and gives the form's set, while 128 stays. The "@" is stripped from the face. A window at
  // (-5000, 90000) misses the 1920 × 1080 screen and goes to (0, 0).
  struct Row {
    const char* name;
    std::string face;
    int32_t point, charset, spacing, leading, left, top;
    std::string expectFace;
    int32_t expectPoint, expectCharset, expectSpacing, expectLeading, expectLeft, expectTop;
  } rows[] = {
      {"defaults", "", 0, -1, 0, 0, 10, 10, "DejaVu Sans", 9, kAnsiCharset, 0, 0, 10, 10},
      {"too large", "@IPAGothic", 1000, 300, 5000, -5000, 10, 10, "IPAGothic", 999, kAnsiCharset, 999, -999, 10, 10},
      {"too small", "x", -4, 128, INT32_MIN, INT32_MAX, 10, 10, "x", 1, 128, -999, 999, 10, 10},
      {"off every screen", "x", 12, 0, 0, 0, -5000, 90000, "x", 12, 0, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CAppProfile p;
    // The fields are filled directly rather than through WriteTextWindowSettings, so the reader
    // alone has to cope with the values.
    p.face = r.face;
    p.point = r.point;
    p.charset = r.charset;
    p.spacing = r.spacing;
    p.leading = r.leading;
    p.fontDlgX = r.left;
    p.fontDlgY = r.top;
    p.fontDlgW = 400;
    p.fontDlgH = 300;
    const TTextWindowSettings got = ReadTextWindowSettings(p, form, screen);
    EXPECT_EQ(got.Face, r.expectFace);
    EXPECT_EQ(got.Point, r.expectPoint);
    EXPECT_EQ(got.Charset, r.expectCharset);
    EXPECT_EQ(got.Spacing, r.expectSpacing);
    EXPECT_EQ(got.Leading, r.expectLeading);
    EXPECT_EQ(got.Left, r.expectLeft);
    EXPECT_EQ(got.Top, r.expectTop);
  }
}

TEST_F(TextWindowTest, BeginClampsAndKeepsTheStoredSet) {
  TTextWindowModel m(paper.get(), flow.get(), memory);
  TTextWindowSettings s = Settings("IPAGothic", kShiftJisCharset);
  s.Point = 1000;
  m.Begin(s, TextWinFormFont());
  EXPECT_EQ(m.Size(), 999);
  EXPECT_EQ(m.Charset(), kShiftJisCharset);
  // The setters hold the same limits as Begin: 1000 is cut to 999, and 0.5 is raised to 1, the
  // smallest size.
  m.SetSize(1000);
  EXPECT_EQ(m.Size(), 999);
  m.SetSize(0.5);
  EXPECT_EQ(m.Size(), 1);
  m.SetSpacing(-999.7);
  EXPECT_EQ(m.Spacing(), -999);
  // Each comparison with NaN is false, so a limit made of plain comparisons would let it through.
  // The model has to turn it into the lower limit.
  m.SetLeading(std::nan(""));
  EXPECT_EQ(m.Leading(), -999);
  // A set the face does not have takes its first.
  TTextWindowModel d(paper.get(), flow.get(), memory);
  // The expected set is read from the model's own list, because which set comes first depends on
  // the font.
  d.Begin(Settings("DejaVu Sans", kShiftJisCharset), TextWinFormFont());
  EXPECT_EQ(d.Charset(), d.Charsets().front());
}

}  // namespace
}  // namespace kp

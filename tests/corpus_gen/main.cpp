// corpus_gen FOLDER: writes the stored corpus into FOLDER (tests/data/ when
// run by tools/regen_corpus.sh) with today's code: a layered file with
// painted tiles, masks and its record, event files (compressed, raw and the
// oldest version) and an older event record, then checks each as the
// corpus test does and writes manifest.txt with the hashes. It refuses to
// write the manifest when a file does not load or replay to the document
// that wrote it.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/command_context.h"
#include "document/commands/canvas.h"
#include "document/commands/coverage.h"
#include "document/commands/layer_blend_mode.h"
#include "document/commands/layer_density.h"
#include "document/commands/layer_list.h"
#include "document/commands/layer_merge.h"
#include "document/commands/layer_transform.h"
#include "document/commands/mask_list.h"
#include "document/commands/moves.h"
#include "document/commands/paste.h"
#include "document/commands/rename_mask.h"
#include "document/commands/selection.h"
#include "document/document_builder.h"
#include "document/document_session.h"
#include "document/paper_gradation.h"
#include "document/paper_state.h"
#include "events/older_event_stream.h"
#include "files/event_sections.h"
#include "files/layered_file.h"
#include "filters/adjust.h"
#include "filters/area_filters.h"
#include "filters/blur.h"
#include "filters/filter_commands.h"
#include "paint/penrender.h"
#include "paint/toneset.h"
#include "testing/events/older_stream_builder.h"
#include "testing/filters/filter_document.h"
#include "testing/paint/fake_tool_window.h"
#include "testing/playback/play_fixture.h"
#include "testing/raster/japanese_names.h"
#include "testing/raster/temp_dir.h"
#include "tests/corpus/corpus.h"

namespace kp::corpus {
namespace {

using testing::Draw;
using testing::TestDocument;
using testing::Wave;

// The tool window the documents are painted under: a brush renderer, a
// dotted tone and a two-colour gradation; the filter dialogs' answers.
class Painter {
 public:
  // Has to succeed before Fresh, Painted or Edits is called, because Fresh goes through renderer,
  // which is empty until the tools are installed. The filter answers are stored under the same
  // kind numbers that Edits hands to ExecFilter, with fixed values, so that each run of the
  // generator asks for the same filters.
  bool Setup() {
    if (!testing::InstallPaintingTools(host.toolWindow, renderer, tones, gradation)) return false;
    // The pointer handed over is to a member of this object, so the answers are only there while
    // the Painter lives. What was installed before is kept for the destructor.
    previousUi_ = InstallFilterUi(&ui);
    SFltGauss gauss;
    gauss.Radius = 2;
    ui.records[67] = testing::BytesOf(gauss);
    SFltMosaic mosaic;
    mosaic.Cell = 4;
    ui.records[26] = testing::BytesOf(mosaic);
    SFltNoise noise;
    noise.Amount = 60;
    noise.Seed = 1234;
    ui.records[25] = testing::BytesOf(noise);
    SFltHLS hls;
    hls.Hue = 40;
    hls.Saturation = 20;
    hls.Lightness = -10;
    hls.Linear = 1;
    ui.records[61] = testing::BytesOf(hls);
    return true;
  }
  // Runs while ui still exists, since members are destroyed after the destructor's body, so the
  // installed pointer is replaced before its target goes.
  ~Painter() { InstallFilterUi(previousUi_); }

  // A new recording document on a canvas of w × h.
  bool Fresh(TestDocument& d, const char* name, int32_t w, int32_t h) {
    // One renderer serves both documents in turn, so it is pointed at this document's stroke
    // before anything is drawn on it.
    renderer->SetStroke(&d.stroke);
    if (!d.Make()) return false;
    d.stroke.SetColor(0xC02010);
    d.stroke.SetWidth(5);
    return IDocumentBuilder::Of(d.P()).NewCanvas(name, d.F(), w, h, 350, false, false);
  }

  // Strokes of both engines, a tone and a gradation stroke on three layers,
  // and two masks, the last stroke painted through the first.
  bool Painted(TestDocument& d) {
    if (!Fresh(d, "painted.kpi", 96, 64)) return false;
    TPaper& p = d.P();
    if (!IDocumentSession::Of(p).SelectStrokeProc(1) || !Draw(d, Wave(30, 20))) return false;
    // The tone is on for this one stroke only. Left on, it would carry over into the strokes that
    // follow, as the gradation further down would.
    d.stroke.SetUseTone(true);
    if (!Draw(d, Wave(24, 44, 10))) return false;
    d.stroke.SetUseTone(false);
    if (!CNewLayerCommand::Above(p, 3).Run(p, TCommandContext::Interactive(d.F())))
      return false;
    d.stroke.SetColor(0x2040E0);
    if (!IDocumentSession::Of(p).SelectStrokeProc(2) || !Draw(d, Wave(36, 30, 8))) return false;
    // The line's ends, (4, 4) and (90, 60), lie inside the 96 × 64 canvas. It is set before the
    // stroke that uses it.
    TPaperState::Of(p).DocumentGradation().SetGradationLine({4, 4}, {90, 60});
    d.stroke.SetUseGradation(true);
    if (!Draw(d, Wave(28, 12, 20, 2.5f))) return false;
    d.stroke.SetUseGradation(false);
    const int32_t l = TPaperState::Of(p).CurrentLayerIndex();
    // The || chain runs its commands from left to right and stops at the first that fails. The
    // order matters: the mask is made before a shape is selected into it, and both go to layer l,
    // read before the third command adds another layer.
    if (!CNewMaskCommand(l, 0).Run(p, TCommandContext::Interactive(d.F())) ||
        !CSelectShapeCommand::Rect(l, {20, 10}, {70, 50}, 0).Run(p, TCommandContext::Interactive(d.F())) ||
        !CNewLayerCommand(2, 96, 64, 5, 200, 0x80FF2010, testing::kNameFill, true).Run(p, TCommandContext::Interactive(d.F())))
      return false;
    d.stroke.SetColor(0x10A040);
    d.stroke.SetWidth(9);
    if (!Draw(d, Wave(40, 36, 2))) return false;
    // The second mask is made only after the last stroke, so that stroke cannot depend on it. Its
    // number, 1, follows the 0 of the first mask.
    if (!CNewMaskCommand(TPaperState::Of(p).CurrentLayerIndex(), 1).Run(p, TCommandContext::Interactive(d.F())) ||
        !CSelectShapeCommand::Ellipse(TPaperState::Of(p).CurrentLayerIndex(), 1, {30, 12}, {84, 58}, 0).Run(p, TCommandContext::Interactive(d.F())) ||
        !CRenameMaskCommand(TPaperState::Of(p).CurrentLayerIndex(), 1, testing::kNameSelection).Run(p, TCommandContext::Interactive(d.F())))
      return false;
    // Layer numbers count from 0, as in DocumentHash. The literal 1 and 2 rely on the layers made
    // above, so adding or dropping a layer earlier means changing them too.
    return CLayerBlendModeCommand(1, 7).Run(p, TCommandContext::Interactive(nullptr)) &&
           CLayerDensityCommand(2, 180).Run(p, TCommandContext::Interactive(nullptr));
  }

  // Layer commands, a bitmap-nib stroke, a paste, fills and filters.
  bool Edits(TestDocument& d) {
    if (!Fresh(d, "edits.kpi", 64, 48)) return false;
    TPaper& p = d.P();
    if (!IDocumentSession::Of(p).SelectStrokeProc(1) || !Draw(d, Wave(24, 20))) return false;
    if (!CNewLayerCommand::Above(p, 3).Run(p, TCommandContext::Interactive(d.F())))
      return false;
    d.stroke.SetColor(0x2040E0);
    if (!IDocumentSession::Of(p).SelectStrokeProc(2) ||
        !testing::DrawWithBitmapNib(host.toolWindow, *renderer, d, Wave(24, 18), Wave(16, 30, 10)))
      return false;
    // Each pixel gets its own value, so a shifted or mirrored paste changes the hash. The products
    // stay within one byte: the last pixel, x = 39 and y = 29, gives 195 and 203, so 0xC0C300CB. A
    // picture wider than 52 or higher than 37 would spill into the neighbouring byte.
    TMTC picture(40, 30);
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x)
        *PixelAddress32(picture, x, y) = 0xC0000000u | uint32_t(x * 5 << 16 | y * 7);
    if (!CPasteAsNewLayerCommand(picture, nullptr, testing::kNamePicture).Run(p, TCommandContext::Interactive(d.F())))
      return false;
    // The current layer is asked for again in each command instead of being kept, because the
    // commands before it may have changed which layer that is.
    if (!COffsetLayerCommand(TPaperState::Of(p).CurrentLayerIndex(), 5, -3).Run(p, TCommandContext::Interactive(d.F())) ||
        !CRotateLayerCommand(TPaperState::Of(p).CurrentLayerIndex(), 20.0f).Run(p, TCommandContext::Interactive(d.F())) ||
        !CMergeDownCommand(TPaperState::Of(p).CurrentLayerIndex(), 0x30003).Run(p, TCommandContext::Interactive(d.F())))
      return false;
    // Read after the merge, which takes a layer away; an index from before it could name the wrong
    // layer.
    const int32_t l = TPaperState::Of(p).CurrentLayerIndex();
    if (!CBucketFillCommand(0, {30, 40}, false, false).Run(p, TCommandContext::Interactive(d.F())) ||
        !CNewMaskCommand(l, 0).Run(p, TCommandContext::Interactive(d.F())) ||
        !CSelectShapeCommand::Rect(l, {8, 6}, {56, 40}, 0).Run(p, TCommandContext::Interactive(d.F())))
      return false;
    // The first four kinds have their answers in Setup; 81 has none there. A kind added here that
    // asks for settings needs a record under its number.
    for (const uint8_t kind : {67, 26, 25, 61, 81})
      if (!ExecFilter(kind, p, *d.F(), TPaperState::Of(p).CurrentLayerIndex(), false)) return false;
    return CCanvasSizeCommand(72, 52, 4, false).Run(p, TCommandContext::Interactive(d.F()));
  }

  fakes::ScopedFakePaintHost host;
  std::unique_ptr<CPenRender> renderer;
  CToneMngr tones;
  std::unique_ptr<CGradObj> gradation;
  testing::ScriptedFilterUi ui;

 private:
  IFilterUi* previousUi_ = nullptr;
};

// A record of the earlier line using strokes of every pen kind, fills and
// erasures, layer commands and canvas commands.
std::string OlderRecordBytes() {
  using testing::OlderRecord;
  // The order is the playback order, and later steps name layers made by earlier ones: layer 1 is
  // used only after kOlderNewLayer, layer 2 only after the duplicate. End() must close the record,
  // since the replay rejects one whose last opcode is not kOlderEndOpcode.
  return OlderRecord()
      .Canvas(64, 48)
      .Stroke(0, 0, 0xFF0000, 3, {{4, 10, 1}, {20, 14, 0.8f}, {36, 8, 0.5f}, {58, 20, 1}})
      .Stroke(1, 0, 0x0000FF, 5, {{6, 30, 0.4f}, {24, 26, 1}, {44, 36, 0.7f}})
      .Op(kOlderNewLayer).U8(0)
      .Stroke(2, 1, 0x00C000, 6, {{10, 40, 1}, {30, 20, 1}, {50, 40, 0.6f}})
      .Stroke(3, 1, 0x808080, 4, {{8, 8, 1}, {56, 40, 1}})
      .Polygon(kOlderFillPolygon, 1, 0x2060A0, {{30, 4}, {60, 10}, {40, 30}})
      .Rect(kOlderFillRect, 0, 2, 34, 14, 10, 0xF0C020)
      .Rect(kOlderEraseRect, 1, 34, 6, 6, 6)
      .Polygon(kOlderErasePolygon, 0, 0, {{4, 4}, {12, 4}, {8, 12}})
      .Stroke(4, 0, 0, 4, {{20, 20, 1}, {30, 30, 1}})
      .Op(kOlderStraightStroke).Settings(1, 0x602080, 3).I16(1).I16(2).I16(44).I16(60).I16(4)
      .Op(kOlderLayerDensity).U8(1).U8(160)
      .Op(kOlderLayerBlend).U8(1).U8(3)
      .Op(kOlderDuplicateLayer).U8(1)
      .Op(kOlderShiftLayer).U8(2).I16(-3).I16(4)
      .Op(kOlderFlipLayerHorizontal).U8(2)
      .Op(kOlderCanvasSize).U16(70).U16(50).U8(4)
      .Op(kOlderMergeDown).U8(2)
      .Op(kOlderTurnRight)
      .End()
      .bytes;
}

// Returns the exit status, so a caller can report and leave in one statement.
int Fail(const std::string& what) {
  std::fprintf(stderr, "corpus_gen: %s\n", what.c_str());
  return 1;
}

// Paints and saves first, then reads every file back and compares. The manifest is written last,
// so a failure leaves the old one in place, although the data files may already have been
// replaced.
int Generate(const std::string& folder) {
  std::vector<ManifestEntry> entries;
  uint64_t painted = 0, edits = 0;
  {
    // The inner block ends the painter's life, and with it the tools and filter answers, before
    // any file is checked.
    Painter painter;
    if (!painter.Setup()) return Fail("the tool window could not be set up");
    TestDocument a, b;
    if (!painter.Painted(a)) return Fail("the painted document could not be made");
    // Taken from the live document, not from a file, so the checks below compare against what was
    // really painted.
    painted = DocumentHash(TPaperState::Of(a.P()));
    if (!SaveImageFile(folder + "/painted.kpi", a.P(),
                       kSaveLayers | kSaveMasks | kSaveThumbnail | kSaveEvents))
      return Fail("painted.kpi could not be saved");
    if (!SaveEventFile(folder + "/painted.kes", a.P(), true, true, 15, 0))
      return Fail("painted.kes could not be saved");
    if (!painter.Edits(b)) return Fail("the edited document could not be made");
    edits = DocumentHash(TPaperState::Of(b.P()));
    // The same document saved twice with different options; both files must replay to the one
    // hash.
    if (!SaveEventFile(folder + "/edits.ke4", b.P(), true, true, -1, -1) ||
        !SaveEventFile(folder + "/edits_raw.ke4", b.P(), false, false, -1, -1))
      return Fail("the event files could not be saved");
    TEventPacket older;
    testing::Adopt(older, OlderRecordBytes());
    if (!older.SaveToFile(folder + "/older.qde", false, 0)) return Fail("older.qde could not be saved");
  }
  // The 0 for older.qde only fills the place: its bytes are built directly, so there is no painted
  // document to take a hash from.
  entries = {{"painted.kpi", kCheckLoad, painted}, {"painted.kpi", kCheckReplay, painted},
             {"painted.kes", kCheckReplay, painted}, {"edits.ke4", kCheckReplay, edits},
             {"edits_raw.ke4", kCheckReplay, edits}, {"older.qde", kCheckReplay, 0}};

  // The checks run as the test runs them: a bare host, no tool window.
  fakes::ScopedFakePaintHost host;
  test::TempDir scratch;
  for (ManifestEntry& e : entries) {
    // Each check runs twice on fresh documents, to catch a result that depends on state left by an
    // earlier run.
    uint64_t hash = 0, again = 0;
    std::string error;
    if (!RunCheck(folder, e, scratch.Path(), hash, error) ||
        !RunCheck(folder, e, scratch.Path(), again, error))
      return Fail(e.file + " " + e.check + ": " + error);
    if (again != hash) return Fail(e.file + " " + e.check + ": two runs differ");
    // The replay itself supplies this hash, so here only loading, completion and repeatability are
    // tested. A change in how older records play shows up as a changed manifest line, not as a
    // failure.
    if (e.file == "older.qde")
      e.hash = hash;
    else if (hash != e.hash)
      return Fail(e.file + " " + e.check + " comes to " + HashText(hash) +
                  ", the document that wrote it is " + HashText(e.hash));
  }
  if (!WriteManifest(folder + "/manifest.txt", entries)) return Fail("manifest.txt could not be written");
  for (const ManifestEntry& e : entries)
    std::printf("%-14s %-7s %s\n", e.file.c_str(), e.check.c_str(), HashText(e.hash).c_str());
  return 0;
}

}  // namespace
}  // namespace kp::corpus

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: corpus_gen FOLDER\n");
    return 2;
  }
  std::error_code ec;
  // The error is not looked at: if the folder cannot be made, the first save into it fails and
  // Generate reports that.
  std::filesystem::create_directories(argv[1], ec);
  return kp::corpus::Generate(argv[1]);
}

// render_fixture: the inputs of the whole-program check of render and viewer
// mode, made with the engine alone.
//
//   render_fixture make FOLDER
//     fx.ke4        a new 320 x 240 canvas, three strokes, a fill at a
//                   point and a filter
//     expected.bmp  its composite without grid (24-bit, resolution 0)
//     cut.ke4       the record cut inside a stroke (raw form)
//     damaged.ke4   the record with a damaged packet: it loads and starts,
//                   and a step of its playback fails
//     older/fx.qde  an older event stream of 60 records
//   render_fixture protected FILE
//     prints "protected" or "unprotected" (exit 0), or exits 1 when the
//     file does not load as an event file or an older stream.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "document/command_context.h"
#include "document/commands/coverage.h"
#include "document/document_builder.h"
#include "document/document_picture.h"
#include "document/document_session.h"
#include "document/paper_state.h"
#include "events/older_event_stream.h"
#include "files/event_sections.h"
#include "filters/blur.h"
#include "filters/filter_commands.h"
#include "paint/penrender.h"
#include "paint/toneset.h"
#include "playback/event_player.h"
#include "testing/events/older_stream_builder.h"
#include "testing/filters/filter_document.h"
#include "testing/paint/fake_tool_window.h"
#include "testing/playback/play_fixture.h"
#include "testing/raster/temp_dir.h"

namespace kp {
namespace {

using testing::Draw;
using testing::TestDocument;
using testing::Wave;

int Fail(const std::string& what) {
  std::fprintf(stderr, "render_fixture: %s\n", what.c_str());
  return 1;
}

// The painted record: strokes of both engines, a seed fill and a blur.
bool Paint(TestDocument& d, CPenRender& renderer, testing::ScriptedFilterUi& ui) {
  renderer.SetStroke(&d.stroke);
  if (!d.Make()) return false;
  d.stroke.SetColor(0xC02010);
  d.stroke.SetWidth(7);
  TPaper& p = d.P();
  if (!IDocumentBuilder::Of(p).NewCanvas("fx", d.F(), 320, 240, 350, false, false)) return false;
  if (!IDocumentSession::Of(p).SelectStrokeProc(1) || !Draw(d, Wave(60, 60, 10, 5.0f)))
    return false;
  d.stroke.SetColor(0x2040E0);
  if (!IDocumentSession::Of(p).SelectStrokeProc(2) || !Draw(d, Wave(50, 120, 20, 5.5f)))
    return false;
  d.stroke.SetColor(0x10A040);
  d.stroke.SetWidth(11);
  if (!Draw(d, testing::StraightLine(20, 220, 300, 30, 40))) return false;
  if (!CBucketFillCommand(TPaperState::Of(p).CurrentLayerIndex(), {300, 220}, false, false).Run(p, TCommandContext::Interactive(d.F())))
    return false;
  SFltGauss gauss;
  gauss.Radius = 2;
  ui.records[67] = testing::BytesOf(gauss);
  return ExecFilter(67, p, *d.F(), TPaperState::Of(p).CurrentLayerIndex(), false);
}

// How a file plays headless in render mode: 0 to its end, 1 it does not
// load, 2 it does not start, 3 a step fails.
int PlayOutcome(const std::string& path) {
  TestDocument d;
  if (!d.Make() || LoadEventFile(path, d.P()) != 0) return 1;
  CEventPlayer player(d.P(), d.F(), TPlayMode::kRender);
  if (player.PlayStartLoaded() != kPlayStarted) return 2;
  uint8_t r = kTickPlayed;
  for (int i = 0; i < 1000000 && r != kTickEnd && r != kTickError; ++i) r = player.PlayTick();
  player.PlayStop(false);
  return r == kTickError ? 3 : 0;
}

std::string OlderStream() {
  testing::OlderRecord r;
  r.Canvas(64, 48)
      .Stroke(0, 0, 0xFF0000, 3, {{4, 10, 1}, {20, 14, 0.8f}, {36, 8, 0.5f}, {58, 20, 1}})
      .Stroke(1, 0, 0x0000FF, 5, {{6, 30, 0.4f}, {24, 26, 1}, {44, 36, 0.7f}})
      .Rect(kOlderFillRect, 0, 2, 34, 14, 10, 0xF0C020);
  for (int i = 0; i < 56; ++i) r.Op(kOlderLayerDensity).U8(0).U8(uint8_t(200 + i % 50));
  return r.End().bytes;
}

int Make(const std::string& folder) {
  fakes::ScopedFakePaintHost host;
  std::unique_ptr<CPenRender> renderer;
  CToneMngr tones;
  std::unique_ptr<CGradObj> gradation;
  testing::ScriptedFilterUi ui;
  if (!testing::InstallPaintingTools(host.toolWindow, renderer, tones, gradation))
    return Fail("the tool window could not be set up");
  IFilterUi* previous = InstallFilterUi(&ui);
  TestDocument a;
  const bool painted = Paint(a, *renderer, ui);
  InstallFilterUi(previous);
  if (!painted) return Fail("the record could not be painted");
  TPaper& p = a.P();
  IDocumentPicture::Of(p).CompositeAll(false);
  if (!TPaperState::Of(p).CanvasImage().SaveToBmpFile(folder + "/expected.bmp", 0))
    return Fail("expected.bmp could not be written");
  const std::string raw = folder + "/raw.ke4";
  if (!SaveEventFile(folder + "/fx.ke4", p, true, true, -1, -1) ||
      !SaveEventFile(raw, p, false, false, -1, -1))
    return Fail("the event files could not be saved");
  const std::string bytes = test::TempDir::Read(raw);
  std::filesystem::remove(raw);
  if (PlayOutcome(folder + "/fx.ke4") != 0) return Fail("fx.ke4 does not play to its end");

  // Cut: two thirds in, among the strokes' points.
  const std::string cut = folder + "/cut.ke4";
  test::TempDir::Write(cut, bytes.substr(0, bytes.size() * 2 / 3));
  if (PlayOutcome(cut) == 0) return Fail("cut.ke4 plays to its end");

  // Damaged: the first place from the middle on where eight bytes of 0xFF
  // make a record that loads and starts but fails in a step.
  const std::string damaged = folder + "/damaged.ke4";
  bool found = false;
  for (size_t at = bytes.size() / 2; at + 8 < bytes.size() && !found; at += 4) {
    std::string copy = bytes;
    copy.replace(at, 8, std::string(8, '\xFF'));
    test::TempDir::Write(damaged, copy);
    found = PlayOutcome(damaged) == 3;
  }
  if (!found) return Fail("no damage that fails in a step was found");

  std::filesystem::create_directories(folder + "/older");
  TEventPacket older;
  if (!testing::Adopt(older, OlderStream()) ||
      !older.SaveToFile(folder + "/older/fx.qde", false, 0))
    return Fail("older/fx.qde could not be saved");
  return 0;
}

int Protected(const std::string& path) {
  if (path.size() > 4 && path.substr(path.size() - 4) == ".qde") {
    TEventPacket stream;
    TOlderExtent extent;
    bool isProtected = false;
    if (!stream.LoadFromFile(path, extent, isProtected)) return 1;
    std::puts(isProtected ? "protected" : "unprotected");
    return 0;
  }
  TestDocument d;
  if (!d.Make() || LoadEventFile(path, d.P()) != 0) return 1;
  bool query = true;
  if (!d.Events().ScanProtectFlag(false, query)) return 1;
  std::puts(query ? "protected" : "unprotected");
  return 0;
}

}  // namespace
}  // namespace kp

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "make") return kp::Make(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "protected") return kp::Protected(argv[2]);
  std::fprintf(stderr, "usage: render_fixture make FOLDER | protected FILE\n");
  return 2;
}

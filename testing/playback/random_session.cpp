/*
 * Drives one document through a list of editing commands, drawn from a seed or given, and checks
 * after each that undo and redo bring back the pixels and attributes seen before. Every run builds
 * its own World of tools, scripted dialog and document; the catalogue pairs each kind's value
 * maker with its runner, and the session keeps snapshots keyed by where the event record ended.
 * When the steps are done the document is saved, loaded and played back, and playback is compared
 * with those same snapshots. Commands are plain integers, so a failing run can be printed, parsed,
 * run again and shrunk.
 */
#include "testing/playback/random_session.h"
#include "document/color_mask.h"
#include "document/command_context.h"
#include "document/commands/canvas.h"
#include "document/commands/coverage.h"
#include "document/commands/fills.h"
#include "document/commands/image_transform.h"
#include "document/commands/layer_blend_mode.h"
#include "document/commands/layer_density.h"
#include "document/commands/layer_dither.h"
#include "document/commands/layer_list.h"
#include "document/commands/layer_merge.h"
#include "document/commands/layer_transform.h"
#include "document/commands/layer_visible.h"
#include "document/commands/links.h"
#include "document/commands/mask_list.h"
#include "document/commands/moves.h"
#include "document/commands/paste.h"
#include "document/commands/protect_alpha.h"
#include "document/commands/rename_layer.h"
#include "document/commands/rename_mask.h"
#include "document/commands/selection.h"
#include "document/commands/visibility.h"
#include "document/document_builder.h"
#include "document/document_history.h"
#include "document/document_session.h"
#include "document/document_work.h"
#include "document/layer.h"
#include "document/mask.h"
#include "document/paper_gradation.h"
#include "document/paper_state.h"
#include "filters/filter_commands.h"
#include "filters/render_params.h"
#include "paint/gradation.h"
#include "paint/nib.h"
#include "paint/penrender.h"
#include "paint/strokemngr.h"
#include "testing/playback/end_to_end_rows.h"
#include "testing/raster/randomised.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

namespace kp::testing {
namespace {

using Values = std::vector<int32_t>;

// splitmix64: the same draws on every platform.
using Rng = SeededRng;

// A bitmap nib of w × h with a pattern of the seed.
std::unique_ptr<CPenShapeObj> MakeBitmapNib(int32_t w, int32_t h, int32_t seed, int32_t hardness) {
  // Size and seed alone fix the pattern, so every world gets the same nib. With seed 0 the pixel
  // (1, 1) is 29 + 13 = 42; with seed 3 the pixel (1, 0) is 32 + 21 = 53. Larger sums wrap at 256.
  auto pixels = std::make_unique<TChannel>(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      *PixelAddress8(*pixels, x, y) = uint8_t((x * (29 + seed) + y * 13 + seed * 7) & 0xFF);
  auto nib = std::make_unique<CPenShapeObj>();
  TNibDefinition definition;
  InitNibDefinition(definition);
  definition.Falloff.Hardness = hardness;
  nib->SetDefinition(definition);
  // Null stands for a bitmap that was refused or a nib that did not end up as a bitmap nib; World
  // tests both of its nibs for it before going on.
  if (!nib->TakeBitmap(std::move(pixels), false) || !nib->IsBitmap()) return nullptr;
  return nib;
}

// Everything one run paints with; made afresh for every run, so that a
// command list gives the same document each time it runs.
struct World {
  // Members are destroyed from last to first, so the rows and the document go before the tools
  // they were made with, and the host goes last. Keep the host at the top when adding members.
  fakes::ScopedFakePaintHost host;
  test::TempDir dir;
  std::unique_ptr<CPenRender> renderer;
  CToneMngr tones;
  std::unique_ptr<CGradObj> gradation;
  // Owns the bitmap nibs. A stroke hands the tool window a raw pointer into this list, so the nibs
  // must live as long as the host is in use.
  std::vector<std::unique_ptr<CPenShapeObj>> nibs;
  // The scripted dialog. RunFilter puts a record under the filter's kind here just before the
  // filter runs.
  ScriptedFilterUi ui;
  // The filter UI found at construction, put back by the destructor. The UI is installed globally,
  // so worlds that overlap must end in the reverse order of their making, or the wrong one is put
  // back.
  IFilterUi* previousUi = nullptr;
  std::unique_ptr<TestDocument> a;
  std::vector<Row> rows;
  // Becomes true only as the last act of the constructor. Each failed setup step returns early and
  // leaves it false, and the document may then still be null.
  bool ready = false;

  World() {
    previousUi = InstallFilterUi(&ui);
    ClearRepeatStateForTests();
    InstallEndToEndFilterRecords(ui);
    if (!InstallPaintingTools(host.toolWindow, renderer, tones, gradation)) return;
    // Two more tone patterns: lines at half scale, a checker at double.
    TChannel lines(6, 6), checker(8, 8);
    // Rows 0 and 1 of the six are 255 and the other four are 0, which gives horizontal lines two
    // pixels thick.
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 6; ++x) *PixelAddress8(lines, x, y) = y < 2 ? 255 : 0;
    // Cells of 2 × 2 pixels: (0, 0) gives 0 + 0, even, so 30; (2, 0) gives 1 + 0, odd, so 200; (3,
    // 3) gives 1 + 1, even again, so 30.
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 8; ++x) *PixelAddress8(checker, x, y) = ((x / 2 + y / 2) & 1) ? 200 : 30;
    // Strokes draw a tone index from 0 to 2, so the two new patterns must land on exactly 1 and 2.
    // Any other index ends the setup.
    if (tones.AddPattern(lines, 50, nullptr) != 1 || tones.AddPattern(checker, 200, nullptr) != 2)
      return;
    nibs.push_back(MakeBitmapNib(9, 7, 0, 300));
    nibs.push_back(MakeBitmapNib(5, 11, 3, 800));
    if (!nibs[0] || !nibs[1]) return;
    a = std::make_unique<TestDocument>();
    // The renderer is given the address of the document's stroke. The document sits on the heap
    // and is not replaced during a run, so that address stays good until the world ends.
    renderer->SetStroke(&a->stroke);
    if (!a->Make()) return;
    a->stroke.SetColor(0xC02010);
    a->stroke.SetWidth(5);
    // The rows are made with this world's own host, renderer and dialog, so a row has to be run on
    // the world that made it.
    rows = EndToEndRows(host, *renderer, ui);
    ready = true;
  }
  // The body runs before any member is destroyed, so the scripted dialog is uninstalled while it
  // still exists. The repeat state is cleared at both ends of a world, so that one run does not
  // hand it to the next.
  ~World() {
    InstallFilterUi(previousUi);
    ClearRepeatStateForTests();
  }
  // Both accessors dereference the document without a test and may only be used once it has been
  // made.
  TPaper& P() { return a->P(); }
  TFlowImage* F() { return a->F(); }
};

// ---- document states ----

struct Snap {
  DocumentState doc;
  // Kept beside the document state because it is compared on its own terms: undo and redo must
  // restore it, while the checks after loading and playing leave it out.
  uint32_t background = 0;
};

// Takes everything by value into the snapshot, so it can be compared long after the paper has been
// painted on again.
Snap SnapOf(const TPaper& paper) {
  Snap s;
  s.doc = StateOf(paper);
  s.background = TPaperState::Of(paper).BackgroundColor();
  return s;
}

// An empty string means equal. The width serves only to turn the first differing index into a
// place: index 165 in a block 80 wide is reported as 5,2.
std::string PixelDifference(const std::vector<uint32_t>& e, const std::vector<uint32_t>& g,
                            int32_t width) {
  if (e.size() != g.size()) return "pixel counts differ";
  int64_t count = 0;
  int32_t worst = 0;
  size_t first = 0;
  for (size_t i = 0; i < e.size(); ++i) {
    if (e[i] == g[i]) continue;
    // The index is noted only while the count is still 0, so it stays at the first difference
    // however many follow.
    if (count++ == 0) first = i;
    // Each of the four bytes is compared on its own and the largest gap over all pixels is kept.
    // 0xFF102030 against 0xFF102830 differs only at shift 8, 0x20 against 0x28, which gives 8
    // levels. This tells a rounding difference from a wrong pixel.
    for (int shift = 0; shift < 32; shift += 8)
      worst = std::max(worst, std::abs(int32_t(e[i] >> shift & 0xFF) - int32_t(g[i] >> shift & 0xFF)));
  }
  if (!count) return {};
  std::ostringstream out;
  // A width of 0 is taken as 1, so the division is defined. The switch to hex comes after the
  // count and the place, which are to be read as decimal.
  out << count << " pixels differ (up to " << worst << " levels), first at "
      << int64_t(first) % std::max(width, 1) << "," << int64_t(first) / std::max(width, 1)
      << ": " << std::hex << e[first] << " expected, " << g[first];
  return out.str();
}

// "" when the documents agree: canvas, layers (attributes and pixels),
// masks (a mask without content has no place), and with the whole state
// (undo and redo) also the background. The names a replay gives are
// checked by the replay (how the name counter gets there is the document's
// business); the selection flags are display state that an undo of a
// selection leaves as it is: what they change in pixels shows in the
// replay.
std::string Difference(const Snap& expected, const Snap& got, bool whole) {
  // Stops at the first difference and goes from coarse to fine: canvas, counts, geometry,
  // attributes, then pixels. The later tests lean on the earlier ones, since the loops index both
  // lists by the length of the expected one.
  const DocumentState &e = expected.doc, &g = got.doc;
  std::ostringstream out;
  if (!(e.canvas == g.canvas)) {
    out << "canvas " << g.canvas.Width << "x" << g.canvas.Height << ", expected "
        << e.canvas.Width << "x" << e.canvas.Height;
    return out.str();
  }
  if (e.layers.size() != g.layers.size()) {
    out << g.layers.size() << " layers, expected " << e.layers.size();
    return out.str();
  }
  for (size_t i = 0; i < e.layers.size(); ++i) {
    const LayerState &x = e.layers[i], &y = g.layers[i];
    // Written before the tests so that every early return below already names its layer. A layer
    // that agrees must take it out again at the end of the loop body, or the next message would
    // begin with it.
    out << "layer " << i << ": ";
    if (!(x.block == y.block)) {
      out << "block " << y.block.Width << "x" << y.block.Height << ", expected " << x.block.Width
          << "x" << x.block.Height;
      return out.str();
    }
    if (!(x.window == y.window)) {
      out << "window " << y.window.x << "," << y.window.y << " " << y.window.w << "x" << y.window.h
          << ", expected " << x.window.x << "," << x.window.y << " " << x.window.w << "x"
          << x.window.h;
      return out.str();
    }
    if (x.name != y.name) return out.str() + "name '" + y.name + "', expected '" + x.name + "'";
    if (x.visible != y.visible || x.density != y.density || x.protect != y.protect ||
        x.dither != y.dither || x.ditherDensity != y.ditherDensity || x.row != y.row ||
        x.link != y.link) {
      // The casts to int make byte-sized values print as numbers instead of characters.
      out << "attributes (visible, density, protect, dither, row, link) " << int(y.visible) << " "
          << int(y.density) << " " << int(y.protect) << " " << int(y.dither) << "/"
          << int(y.ditherDensity) << " " << y.row << " " << y.link << ", expected "
          << int(x.visible) << " " << int(x.density) << " " << int(x.protect) << " "
          << int(x.dither) << "/" << int(x.ditherDensity) << " " << x.row << " " << x.link;
      return out.str();
    }
    // The blocks have been found equal by now, so one width serves to name the place in both pixel
    // lists.
    const std::string pixels = PixelDifference(x.pixels, y.pixels, x.block.Width);
    if (!pixels.empty()) return out.str() + pixels;
    out.str({});
  }
  if (e.masks.size() != g.masks.size()) {
    out << g.masks.size() << " masks, expected " << e.masks.size();
    return out.str();
  }
  for (size_t i = 0; i < e.masks.size(); ++i) {
    const MaskState &x = e.masks[i], &y = g.masks[i];
    out << "mask " << i << ": ";
    if (x.name != y.name) return out.str() + "name '" + y.name + "', expected '" + x.name + "'";
    // Content on one side only is a difference in itself and is settled here, before any geometry
    // is read.
    if (x.values.empty() != y.values.empty())
      return out.str() + (x.values.empty() ? "has content, expected none" : "no content");
    // Both are empty here, so channel and offset are not compared. The continue jumps over the
    // reset at the end of the loop, so the prefix has to be cleared in this branch too.
    if (x.values.empty()) {
      out.str({});
      continue;
    }
    if (!(x.channel == y.channel) || !(x.offset == y.offset)) {
      out << "channel " << y.channel.Width << "x" << y.channel.Height << " at " << y.offset.x << ","
          << y.offset.y << ", expected " << x.channel.Width << "x" << x.channel.Height << " at "
          << x.offset.x << "," << x.offset.y;
      return out.str();
    }
    // Reached only with equal channels, since the count below walks both lists with one index.
    if (x.values != y.values) {
      int64_t count = 0;
      for (size_t k = 0; k < x.values.size(); ++k) count += x.values[k] != y.values[k];
      out << count << " values differ";
      return out.str();
    }
    out.str({});
  }
  // Asked last and only for whole comparisons, so any difference in layers or masks is reported
  // ahead of it.
  if (whole && expected.background != got.background) {
    out << "background " << std::hex << got.background << ", expected " << expected.background;
    return out.str();
  }
  return {};
}

// The work image that says it holds a layer holds that layer's pixels.
std::string LabelFault(const TPaper& paper, const TFlowImage& flow) {
  // An image that does not claim to hold a layer has nothing to be checked against, and an empty
  // string means no fault.
  if (flow.Content != fcLayer) return {};
  std::ostringstream out;
  // A label naming no layer, or a layer of another serial id, claims
  // nothing (HoldsLayer answers false for it).
  if (!flow.HoldsLayer(flow.LayerIndex)) return {};
  // HoldsLayer has accepted this index, which is why the layer is used without a test for null.
  const CLayerData* layer = TPaperState::Of(paper).LayerAt(flow.LayerIndex);
  const CBlockVMTC& block = *layer->Pixels;
  // The image may be larger than the layer's block but not smaller, or there would be pixels of
  // the layer it cannot hold.
  if (flow.Image.Width < block.Width() || flow.Image.Height < block.Height()) {
    out << "the work image labelled as layer " << flow.LayerIndex << " is smaller than its block";
    return out.str();
  }
  // Tiles not made read the layer itself; those made must hold its pixels.
  int64_t count = 0;
  TPoint first{};
  // Only held pieces inside the block's rectangle are visited, so reading the image here touches
  // memory it already has, and what lies outside the block is not judged.
  flow.Image.ForEachHeldPiece({0, 0, block.Width(), block.Height()}, [&](const TRectXYWH& piece) {
    for (int32_t y = piece.y; y < piece.y + piece.h; ++y)
      for (int32_t x = piece.x; x < piece.x + piece.w; ++x)
        if (*PixelAddress32(flow.Image, x, y) != block.GetPixel(x, y) && count++ == 0) first = {x, y};
  });
  if (!count) return {};
  out << "the work image labelled as layer " << flow.LayerIndex << " differs from it in " << count
      << " pixels, first at " << first.x << "," << first.y;
  return out.str();
}

// ---- the commands ----

struct Gen {
  // Draws arguments that suit the document as it is at this moment: the ranges follow the layers,
  // masks and canvas left by the commands before. The same random numbers therefore give other
  // values on another document.
  Rng& r;
  TPaper& p;
  // With no layers the upper end is held at 0, so the range stays valid and the command gets the
  // index 0 to deal with.
  int32_t Layer() { return r.In(0, std::max(TPaperState::Of(p).LayerCount() - 1, 0)); }
  // The range starts at -1, one below the first mask. With no masks both ends are -1, so that is
  // the value given; with three masks it runs from -1 to 2.
  int32_t Mask() { return r.In(-1, TPaperState::Of(p).MaskCount() - 1); }
  // Reaches 8 pixels past both edges, so shapes get clipped as well: a canvas 80 wide gives -8 to
  // 88.
  int32_t X() { return r.In(-8, TPaperState::Of(p).CanvasWidth() + 8); }
  int32_t Y() { return r.In(-8, TPaperState::Of(p).CanvasHeight() + 8); }
  int32_t Flag() { return r.In(0, 1); }
  int32_t Mode() { return r.In(0, 3); }
};

struct Kind {
  // The name is also what ParseCommand looks for at the start of a line, so it must be unique and
  // keep its spelling for printed lists to stay readable by it.
  const char* name;
  // Names the values in the order make returns them and run reads them. Values beyond these names
  // are printed as points. All three must be changed together.
  std::vector<const char*> fields;
  // The share in the weighted draw of Generate. A weight of 0 keeps a kind out of the draw, though
  // a list can still name it.
  int32_t weight;
  // Draws the values. Nothing else random may enter run, because a list is repeated from its
  // values alone.
  std::function<Values(Gen&)> make;
  // Null for the kinds the session carries out itself. Step does not look at the result: a command
  // may refuse, but it must then leave the document as it was.
  std::function<bool(World&, const Values&)> run;
};

// Commands store the index, which keeps them plain integers. Index 0 is the empty name; the rename
// commands draw from 1 upwards and so leave it out.
const char* const kNames[] = {"", "線画", "Layer X", "影", "a"};

// A stroke's points from its values: n points from (x, y) by (dx, dy)
// quarters a point, waving by the seed; pressures between 0.2 and 1.
std::vector<TStrokePoint> StrokePoints(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t n,
                                       int32_t seed) {
  std::vector<TStrokePoint> points;
  for (int32_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i);
    // The wave has a height of 0 to 6 pixels and moves only y; a seed divisible by 7 gives a
    // straight line. For the line itself, x = 10 and dx = -6 put point 4 at 10 - 4 × 6 / 4 = 4.
    const float wave = static_cast<float>(seed % 7) * std::sin(t * 0.5f + static_cast<float>(seed));
    points.push_back({static_cast<float>(x) + t * static_cast<float>(dx) / 4.0f,
                      static_cast<float>(y) + t * static_cast<float>(dy) / 4.0f + wave,
                      0.2f + 0.8f * std::fabs(std::sin(t * 0.3f + static_cast<float>(seed)))});
  }
  return points;
}

// Turns the integers back into tool settings and paints one stroke. Every setting is written each
// time, so a stroke does not depend on the strokes before it and still means the same when a
// shrunk list has lost its neighbours.
bool RunStroke(World& w, const Values& v) {
  TPaper& p = w.P();
  TStroke& s = w.a->stroke;
  CPenRender& r = *w.renderer;
  // Runs through the values in the order of the kind's field names. Each read is an initializer or
  // a statement of its own, so the increments happen in the order written; as arguments of one
  // call they could happen in any order.
  int k = 0;
  const int32_t proc = v[k++], pen = v[k++], width = v[k++], minSize = v[k++];
  const int32_t pressureSize = v[k++], pressureOpacity = v[k++], opacity = v[k++],
                gamma = v[k++];
  const uint32_t colour = static_cast<uint32_t>(v[k++]);
  const int32_t tone = v[k++], toneIndex = v[k++], gradation = v[k++], keep = v[k++],
                nib = v[k++];
  TPenMethodKind method;
  method.Mode = uint8_t(v[k++]);
  method.SubMode = uint8_t(v[k++]);
  method.SubPixel = uint8_t(v[k++]);
  method.Channel = uint8_t(v[k++]);
  method.Effect1 = uint16_t(v[k++]);
  method.Effect2 = uint16_t(v[k++]);
  TFalloffParams falloff;
  falloff.Kind = uint8_t(v[k++]);
  falloff.Hardness = v[k++];
  falloff.MinDensity = v[k++];
  TNibGeometry geometry;
  geometry.Size = v[k++];
  geometry.Aspect = v[k++];
  geometry.Rotation = v[k++];
  geometry.MinSize = v[k++];
  const int32_t figure = v[k++], x = v[k++], y = v[k++], dx = v[k++], dy = v[k++], n = v[k++],
                seed = v[k++];
  IDocumentSession::Of(p).SelectStrokeProc(proc);
  s.SetPenKind(uint8_t(pen));
  s.SetWidth(static_cast<float>(width));
  s.SetMinSize(static_cast<float>(minSize));
  s.SetPressureSize(pressureSize != 0);
  s.SetPressureOpacity(pressureOpacity != 0);
  // Percent to fraction: the drawn opacity of 10 to 100 becomes 0.1 to 1, and the gamma of 30 to
  // 300 becomes 0.3 to 3.
  s.SetOpacity(static_cast<float>(opacity) / 100.0f);
  s.SetGamma(static_cast<float>(gamma) / 100.0f);
  s.SetColor(colour);
  w.tones.SetCurrentIndex(toneIndex);
  s.SetUseTone(tone != 0);
  s.SetUseGradation(gradation != 0);
  s.SetKeepAlpha(keep != 0);
  // 0 means no bitmap nib, and 1 and 2 stand for entries 0 and 1 of the world's list. The other
  // branch clears the pointer and the pen shape, so that the nib of an earlier stroke is not used
  // again.
  if (nib > 0) {
    w.host.toolWindow.nib = w.nibs[size_t(nib - 1)].get();
    r.SetPenShape(w.host.toolWindow.nib, true, true, true);
  } else {
    w.host.toolWindow.nib = nullptr;
    r.SetPenShape(nullptr, false, false, false);
  }
  r.SetFalloffParams(falloff);
  r.SetNibParams(geometry);
  r.SetModesAndValues(method, 7);
  // Comes after all stroke, tone, nib and mode settings and before the manager is fetched, so the
  // manager used below is the one that stands after the refresh.
  IDocumentSession::Of(p).RefreshStrokeManager();
  // The line and shape tools draw without smoothing (as the table's figure
  // row does).
  CStrokeMngr* manager = IDocumentSession::Of(p).StrokeManager();
  // Remembered so that a figure stroke can switch smoothing off for itself alone. Without a
  // manager the 1 is a filler that is not written anywhere.
  const uint8_t smoothing = manager ? manager->GetSmoothing() : 1;
  if (figure && manager) manager->SetSmoothing(0);
  s.Scripted = figure != 0;
  // The result is held back instead of returned at once, because the scripted flag and the
  // smoothing must be put back whether or not the drawing succeeded.
  const bool ok = Draw(*w.a, StrokePoints(x, y, dx, dy, n, seed));
  s.Scripted = false;
  if (manager) manager->SetSmoothing(smoothing);
  return ok;
}

// The draws inside the braces are made from left to right, as the language guarantees for a braced
// list, so a seed gives the same stroke everywhere. The order must match the field names and the
// reads in RunStroke.
Values MakeStroke(Gen& g) {
  Rng& r = g.r;
  // Drawn ahead of the list because two of its entries need it: the nib number itself and the
  // size, which is 5000 to 30000 in steps of 100 with a bitmap nib and 100 to 1600 without.
  const int32_t nib = r.Chance(25) ? r.In(1, 2) : 0;
  const int32_t pen = r.In(0, 8);
  // A stroke gets a tone or a gradation but not both. When a tone is chosen the second chance is
  // not drawn at all, which shifts the random numbers that follow.
  const bool tone = r.Chance(20), gradation = !tone && r.Chance(15);
  return {r.In(1, 2),
          pen,
          r.In(1, 16),
          r.In(0, 100),
          g.Flag(),
          g.Flag(),
          r.In(10, 100),
          r.Chance(70) ? 100 : r.In(30, 300),
          int32_t(r.Colour()),
          tone,
          r.In(0, 2),
          gradation,
          r.Chance(15),
          nib,
          r.In(0, 6),
          r.In(0, 1),
          r.In(0, 1),
          r.In(0, 1),
          r.In(0, 100),
          r.In(0, 100),
          r.In(0, 4),
          r.In(0, 1000),
          r.Chance(70) ? 0 : r.In(0, 500),
          nib ? r.In(50, 300) * 100 : r.In(100, 1600),
          r.Chance(60) ? 1000 : r.In(200, 1000),
          r.Chance(60) ? 0 : r.In(0, 3599),
          r.Chance(60) ? 1000 : r.In(100, 1000),
          r.Chance(15),
          g.X(),
          g.Y(),
          r.In(-16, 16),
          r.In(-16, 16),
          r.In(2, 40),
          r.In(0, 1000)};
}

// A picture of w × h with a pattern of the seed.
std::unique_ptr<TMTC> Picture(int32_t w, int32_t h, int32_t seed) {
  // Rebuilt from three integers whenever a paste runs, so a command list carries no pixels. With
  // seed 0 the pixel (1, 1) has 37 + 11 = 48, 5, 7 and 0 as its bytes, that is 0x30050700.
  auto made = std::make_unique<TMTC>(w, h);
  TMTC& picture = *made;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      *PixelAddress32(picture, x, y) =
          (uint32_t((x + seed) * 37 + y * 11) & 0xFF) << 24 | uint32_t(x * 5 + seed) << 16 |
          uint32_t(y * 7) << 8 | uint32_t(seed & 0xFF);
  return made;
}

// The filter rows the random runs use: every row with a routine whose
// record the scripted dialog can give (the extended records of the custom
// filter, lighting and floor are not made here).
std::vector<int32_t> FilterRows() {
  // Holds positions in the filter table, not filter kinds, because the position is what a filter
  // command stores as its first value.
  std::vector<int32_t> rows;
  const auto table = FilterTable();
  for (size_t i = 0; i < table.size(); ++i) {
    const TFilterEntry& e = table[i];
    if (!e.Routine) continue;
    if (e.Kind == 51 || e.Kind == 74 || e.Kind == 40) continue;
    rows.push_back(int32_t(i));
  }
  return rows;
}

// The record of a filter kind from four random values; records with a
// keep-alpha flag take the layer's, as the dialogs give it.
std::vector<uint8_t> FilterRecord(uint8_t kind, int32_t a, int32_t b, int32_t c, int32_t d,
                                  uint8_t keep) {
  // Folds each value into the range its field takes; fields not set keep what the record type
  // starts with. The ranges count on values that are not negative, as the catalogue draws them (0
  // to 1000).
  const auto fa = static_cast<float>(a), fb = static_cast<float>(b);
  switch (kind) {
    case 62: {
      SFltContrast x;
      // -100 to 100 for both fields: 0 gives -100, 200 gives 100, and 201 starts again at -100.
      x.Brightness = a % 201 - 100;
      x.Contrast = b % 201 - 100;
      x.Linear = uint8_t(c & 1);
      return BytesOf(x);
    }
    case 24: {
      SFltGamma x;
      // Maps 0 to 1000 onto 0.5 to 2.0; the middle value 500 gives 0.5 + 0.75 = 1.25.
      x.Red = 0.5f + fa / 1000.0f * 1.5f;
      x.Green = 0.5f + fb / 1000.0f * 1.5f;
      x.Blue = 0.5f + static_cast<float>(c) / 1000.0f * 1.5f;
      return BytesOf(x);
    }
    case 61: {
      SFltHLS x;
      x.Hue = a % 361 - 180;
      x.Saturation = b % 201 - 100;
      x.Lightness = c % 201 - 100;
      // Two switches come from one value, bit 0 and bit 1: d = 6 gives 0 for the first and 1 for
      // the second.
      x.Colorize = uint8_t(d & 1);
      x.Linear = uint8_t(d >> 1 & 1);
      return BytesOf(x);
    }
    case 60: {
      SFltLevels x;
      // Three channels in turn get settings: with d = 7 the input levels go to channel 3, the
      // output minimum to channel 0 and the output maximum to channel 1. Input minimum stays below
      // 100 and maximum at 155 or more, and the outputs keep apart likewise (below 60, from 180),
      // so no range is empty or reversed.
      const int32_t ch = d % 4;
      x.InputMin[ch] = uint8_t(a % 100);
      x.InputMax[ch] = uint8_t(155 + b % 101);
      x.Midpoint[ch] = uint8_t(1 + c % 199);
      x.OutputMin[(ch + 1) % 4] = uint8_t(b % 60);
      x.OutputMax[(ch + 2) % 4] = uint8_t(180 + a % 76);
      x.Linear = uint8_t(d >> 2 & 1);
      return BytesOf(x);
    }
    case 27: {
      SFltPoster x;
      // At least 2 levels and at most 31.
      x.Levels = 2 + a % 30;
      return BytesOf(x);
    }
    case 49: {
      SFltThreshold x;
      x.Threshold = uint8_t(1 + a % 255);
      x.Mode = uint8_t(b & 1);
      return BytesOf(x);
    }
    case 66: {
      SFltBlurZoom x;
      x.OffsetX = int16_t(a % 41 - 20);
      x.OffsetY = int16_t(b % 41 - 20);
      x.Amount = uint8_t(1 + c % 40);
      x.Mode = uint8_t(d & 1);
      x.KeepAlpha = keep;
      return BytesOf(x);
    }
    case 4: {
      SFltBlurMove x;
      x.Distance = uint8_t(1 + a % 20);
      x.Mode = uint8_t(b % 3);
      // Both angle fields are set from the same value so that they agree.
      x.Angle = int16_t(c % 360);
      x.AngleSingle = static_cast<float>(c % 360);
      return BytesOf(x);
    }
    case 67: {
      SFltGauss x;
      // Radii from 0.5 to 10.5, so the blur never gets a radius of 0.
      x.Radius = 0.5f + fa / 100.0f;
      return BytesOf(x);
    }
    case 55: {
      SFltPolar x;
      x.Mode = uint8_t(a & 1);
      x.KeepAlpha = keep;
      return BytesOf(x);
    }
    case 58: {
      SFltRotate x;
      // Half degrees from -180 to 180: a = 0 gives -180, a = 1 gives -179.5.
      x.Angle = static_cast<float>(a % 721 - 360) / 2.0f;
      x.KeepAlpha = keep;
      return BytesOf(x);
    }
    case 57: {
      SFltScale x;
      // The size is 8 to 127 and an odd selector makes it negative; 0 cannot come out. For a = 3
      // and b = 125 the width is -(8 + 5) = -13.
      x.Width = (a % 2 ? -1 : 1) * (8 + b % 120);
      x.Height = (c % 2 ? -1 : 1) * (8 + d % 120);
      x.KeepAlpha = keep;
      return BytesOf(x);
    }
    case 25: {
      SFltNoise x;
      x.Amount = a % 513;
      x.Gray = b & 1;
      // The noise seed is one of the command's values, so the same list makes the same noise
      // again.
      x.Seed = uint32_t(c);
      return BytesOf(x);
    }
    case 48: {
      SFltHalftone x;
      x.Dot = 3 + a % 20;
      x.RedAngle = b % 90;
      x.GreenAngle = c % 90;
      x.BlueAngle = d % 90;
      return BytesOf(x);
    }
    case 26: {
      SFltMosaic x;
      x.Cell = 2 + a % 20;
      x.KeepAlpha = keep;
      return BytesOf(x);
    }
    case 86: {
      SFltMedian x;
      x.Radius = uint8_t(1 + a % 6);
      x.KeepAlpha = keep;
      return BytesOf(x);
    }
    case 14: {
      SFltSharpCustom x;
      x.Amount = fa / 1000.0f;
      return BytesOf(x);
    }
    case 59: {
      SFltDifuse x;
      x.Radius = 1 + a % 10;
      x.Mode = b % 3;
      x.Seed = uint32_t(c);
      x.Radial = uint8_t(d & 1);
      x.KeepAlpha = keep;
      return BytesOf(x);
    }
    case 50: {
      SFltEmboss x;
      x.Angle = a % 361 - 180;
      x.Height = 1.0f + fb / 200.0f;
      x.Amount = 20 + c % 400;
      return BytesOf(x);
    }
    case 73: {
      SFltTile x;
      x.Shape = uint8_t(a & 1);
      x.ThirdColor = uint8_t(b & 1);
      x.Size = uint16_t(8 + c % 60);
      // The multipliers spread small values over the colour bits. The second colour's product is
      // at most 7,919,000, below 2^24, so its top byte stays 0x80. The third can pass 2^24, but it
      // then only sets bits in a top byte that is all ones already.
      x.Colors[0] = 0xFF000000u | uint32_t(d);
      x.Colors[1] = 0x80000000u | uint32_t(a * 7919);
      x.Colors[2] = 0xFF000000u | uint32_t(b * 104729);
      return BytesOf(x);
    }
    case 70: {
      SFltCloud x;
      x.Seed = uint32_t(a);
      x.Roughness = uint16_t(64 + b % 512);
      x.BlendMode = uint8_t(c % 22);
      // The conversion keeps the low eight bits, so 300 becomes 44; all opacities from 0 to 255
      // can come up.
      x.Opacity = uint8_t(d);
      return BytesOf(x);
    }
    case 71: {
      SFltPlasma x;
      x.Seed = uint32_t(a);
      x.Monochrome = uint8_t(b & 1);
      x.Roughness = uint16_t(64 + b % 512);
      x.BlendMode = uint8_t(c % 22);
      x.Opacity = uint8_t(d);
      return BytesOf(x);
    }
    case 72: {
      SFltCloudRock x;
      x.Seed = uint32_t(a);
      x.TileWidth = uint16_t(16 + b % 300);
      x.TileHeight = uint16_t(16 + c % 300);
      x.Contrast = uint16_t(1 + d % 1000);
      // Taken from the same value as the seed, since the four values have to fill five fields.
      x.Softness = uint16_t(a % 101);
      return BytesOf(x);
    }
    case 85: {
      SFltWave x;
      x.HorizontalCount = uint8_t(1 + a % 5);
      x.VerticalCount = uint8_t(1 + b % 5);
      x.HorizontalStrength = uint8_t(c % 30);
      x.VerticalStrength = uint8_t(d % 30);
      x.Phase = fa / 100.0f;
      return BytesOf(x);
    }
    case 68: {
      SFltTwirl x;
      x.Angle = int16_t(a % 721 - 360);
      x.Saturate = uint8_t(b & 1);
      return BytesOf(x);
    }
    default:
      // An empty record tells the caller that this kind is not made here.
      return {};
  }
}

// Works on whichever layer is current when it runs, not on one named in the values, so a filter in
// a list depends on the layer selections before it.
bool RunFilter(World& w, const Values& v) {
  const auto table = FilterTable();
  // The row may come from parsed text, so it is held against the table before it is used as an
  // index.
  if (v[0] < 0 || size_t(v[0]) >= table.size()) return false;
  const TFilterEntry& row = table[size_t(v[0])];
  const CLayerData* layer =
      TPaperState::Of(w.P()).LayerAt(TPaperState::Of(w.P()).CurrentLayerIndex());
  // Read from the layer at run time, so the flag in the record fits the layer even when other
  // commands have been dropped from the list.
  const uint8_t keep = layer && layer->ProtectAlpha ? 1 : 0;
  // The record must be in place before ExecFilter runs, as the dialog answers from it. Kind 54 has
  // no record and takes its one choice from a field of the dialog instead.
  if (row.Dialog && row.Kind != 54) {
    std::vector<uint8_t> record = FilterRecord(row.Kind, v[1], v[2], v[3], v[4], keep);
    // Left before anything is stored or run, so the filter does not start with a record kept from
    // an earlier command.
    if (record.empty()) return false;
    w.ui.records[row.Kind] = std::move(record);
  }
  if (row.Kind == 54) w.ui.gradReverse = uint8_t(v[1] & 1);
  return ExecFilter(row, w.P(), *w.F(), TPaperState::Of(w.P()).CurrentLayerIndex(), false);
}

std::string FilterName(int32_t row) {
  const auto table = FilterTable();
  // For messages only; a row outside the table gives a question mark instead of failing while a
  // failure is being described.
  return row >= 0 && size_t(row) < table.size() ? table[size_t(row)].Action : "?";
}

// Undo and redo steps and depth changes are commands too; they are run by
// the session, which checks them against the states it saw.
enum : int32_t { kKindCanvas = 0, kKindUndo = 1, kKindRedo = 2, kKindDepth = 3 };

// Built once and then shared. A command's kind is its index here, and the first four entries must
// stay in the order of the enum above. Adding, moving or reweighting entries changes what a given
// seed draws, while printed lists, which go by name, are still read.
const std::vector<Kind>& Catalogue() {
  static const std::vector<Kind> kinds = [] {
    std::vector<Kind> k;
    // Copied into the lambdas that use it, because they go on living in the catalogue after this
    // builder has returned.
    auto L = [](Gen& g) { return g.Layer(); };
    // Run by the session (the first four).
    k.push_back({"canvas",
                 {"w", "h", "transparent"},
                 0,
                 [](Gen& g) {
                   // Reached only through Execute, which makes the canvas as the first command of
                   // a drawn run; the weight of 0 keeps it from being drawn again later.
                   return Values{g.r.In(16, 80), g.r.In(16, 64), g.r.Chance(20)};
                 },
                 [](World& w, const Values& v) {
                   // Here the result does count: Execute gives up with a setup failure when it is
                   // false.
                   return IDocumentBuilder::Of(w.P()).NewCanvas("a.kpi", w.F(), v[0], v[1], 350,
                                                                false, v[2] != 0);
                 }});
    k.push_back({"undo", {"steps"}, 6, [](Gen& g) { return Values{g.r.In(1, 4)}; }, nullptr});
    k.push_back({"redo", {"steps"}, 4, [](Gen& g) { return Values{g.r.In(1, 4)}; }, nullptr});
    // Small depths, and now and then 0, make steps fall out of the history within a short run,
    // which is what the partial undo branches of Step are for.
    k.push_back({"undo depth", {"depth"}, 1,
                 [](Gen& g) { return Values{g.r.Chance(10) ? 0 : g.r.In(1, 12)}; }, nullptr});

    // ---- strokes and tool settings ----
    k.push_back({"stroke",
                 {"proc", "pen", "width", "minSize", "pressureSize", "pressureOpacity", "opacity",
                  "gamma", "colour", "tone", "toneIndex", "gradation", "keepAlpha", "bitmapNib",
                  "mode", "subMode", "subPixel", "channel", "effect1", "effect2", "falloff",
                  "hardness", "minDensity", "nibSize", "aspect", "rotation", "nibMinSize",
                  "figure", "x", "y", "dx", "dy", "count", "seed"},
                 30, MakeStroke, RunStroke});
    k.push_back({"gradation settings",
                 {"shape", "colourMap", "repeatMode", "repeatCount", "x1", "y1", "x2", "y2"},
                 2,
                 [](Gen& g) {
                   return Values{g.r.In(0, 2), g.r.In(0, 1), g.r.In(0, 1), g.r.In(1, 4),
                                 g.X(), g.Y(), g.X(), g.Y()};
                 },
                 [](World& w, const Values& v) {
                   // Writes settings straight away without a command object. Step accepts that as
                   // long as nothing it compares changes without a new step in the record.
                   TPaperState::Of(w.P()).DocumentGradation().SetGradationSettings(uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]), v[3]);
                   TPaperState::Of(w.P()).DocumentGradation().SetGradationLine({v[4], v[5]}, {v[6], v[7]});
                   return true;
                 }});
    k.push_back({"gradation stops", {"colour1", "alpha1", "colour2", "alpha2", "weight"}, 2,
                 [](Gen& g) {
                   return Values{int32_t(g.r.Colour()), g.r.In(0, 255), int32_t(g.r.Colour()),
                                 g.r.In(0, 255), g.r.In(0x4000, 0x20000)};
                 },
                 [](World& w, const Values& v) {
                   CColorSlotGroup& stops = w.gradation->Stops();
                   // Works on the world's gradation, not the document's. The drawn weight of
                   // 0x4000 to 0x20000 stands against the fixed 0x10000 of the second stop, so
                   // from a quarter of it to twice it. The layout is updated once both stops are
                   // set.
                   stops.SetStopColor(0, 0xFF000000u | uint32_t(v[0]), v[4], uint8_t(v[1]));
                   stops.SetStopColor(1, 0xFF000000u | uint32_t(v[2]), 0x10000, uint8_t(v[3]));
                   return stops.UpdateLayout();
                 }});

    // ---- layers ----
    k.push_back({"select layer",
                 {"layer"},
                 6,
                 [L](Gen& g) { return Values{L(g)}; },
                 [](World& w, const Values& v) {
                   // Filters and the commands on the mask list act on the current layer, so this
                   // choice steers many of the commands that follow.
                   return IDocumentWork::Of(w.P()).SelectLayer(w.F(), v[0]);
                 }});
    k.push_back({"new layer above",
                 {"row"},
                 5,
                 [](Gen& g) { return Values{g.r.Chance(60) ? 0 : g.r.In(0, 21)}; },
                 [](World& w, const Values& v) {
                   return CNewLayerCommand::Above(w.P(), uint32_t(v[0])).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"new blank layer",
                 {"position", "w", "h", "row", "density", "visible"},
                 2,
                 [](Gen& g) {
                   // The count itself is included, so with three layers the positions are 0 to 3
                   // and a layer can go in behind the last. The size is drawn without regard to
                   // the canvas and may be smaller or larger than it.
                   return Values{g.r.In(0, TPaperState::Of(g.p).LayerCount()),
                                 g.r.In(8, 100),
                                 g.r.In(8, 100),
                                 g.r.In(0, 21),
                                 g.r.In(1, 255),
                                 g.r.Chance(90)};
                 },
                 [](World& w, const Values& v) {
                   return CNewLayerCommand(v[0], v[1], v[2], uint32_t(v[3]), uint8_t(v[4]), v[5] != 0).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"new filled layer",
                 {"position", "w", "h", "row", "density", "argb", "name", "visible"},
                 2,
                 [](Gen& g) {
                   return Values{g.r.In(0, TPaperState::Of(g.p).LayerCount()),
                                 g.r.In(8, 100),
                                 g.r.In(8, 100),
                                 g.r.In(0, 21),
                                 g.r.In(1, 255),
                                 int32_t(g.r.Colour() | uint32_t(g.r.In(0, 255)) << 24),
                                 g.r.In(0, 4),
                                 g.r.Chance(90)};
                 },
                 [](World& w, const Values& v) {
                   return CNewLayerCommand(v[0], v[1], v[2], uint32_t(v[3]), uint8_t(v[4]), uint32_t(v[5]), kNames[v[6]], v[7] != 0).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"delete layer",
                 {"layer"},
                 2,
                 [L](Gen& g) { return Values{L(g)}; },
                 [](World& w, const Values& v) {
                   return CDeleteLayerCommand(v[0]).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"delete layer or base",
                 {"layer"},
                 1,
                 [L](Gen& g) { return Values{L(g)}; },
                 [](World& w, const Values& v) {
                   return CDeleteGroupBaseCommand(v[0]).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"duplicate layer",
                 {"layer"},
                 3,
                 [L](Gen& g) { return Values{L(g)}; },
                 [](World& w, const Values& v) {
                   return CDuplicateLayerCommand(v[0]).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"move layer",
                 {"layer", "target"},
                 3,
                 [L](Gen& g) {
                   // The target runs one past either end, -1 to the count, so that moves with
                   // nowhere to go are tried too.
                   return Values{L(g), g.r.In(-1, TPaperState::Of(g.p).LayerCount())};
                 },
                 [](World& w, const Values& v) {
                   return CMoveLayerCommand(v[0], v[1]).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"rename layer",
                 {"layer", "name"},
                 1,
                 [L](Gen& g) {
                   return Values{L(g), g.r.In(1, 4)};
                 },
                 [](World& w, const Values& v) {
                   return CRenameLayerCommand(v[0], kNames[v[1]]).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"merge visible",
                 {"kind", "flags"},
                 1,
                 [](Gen& g) {
                   return Values{g.r.In(0, 1), g.r.Chance(50) ? 0x30003 : 0};
                 },
                 [](World& w, const Values& v) {
                   return CMergeVisibleCommand(v[0], uint32_t(v[1])).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"bind lower",
                 {"layer"},
                 1,
                 [L](Gen& g) { return Values{L(g)}; },
                 [](World& w, const Values& v) {
                   return CMergeDownCommand::BindLower(v[0]).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"merge down",
                 {"layer", "flags"},
                 2,
                 [L](Gen& g) {
                   return Values{L(g), g.r.Chance(50) ? 0x30003 : 0};
                 },
                 [](World& w, const Values& v) {
                   return CMergeDownCommand(v[0], uint32_t(v[1])).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"trim layer to canvas",
                 {"layer"},
                 1,
                 [L](Gen& g) { return Values{L(g)}; },
                 [](World& w, const Values& v) {
                   return CTrimLayerToCanvasCommand(v[0]).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"clear layer",
                 {"layer"},
                 1,
                 [L](Gen& g) { return Values{L(g)}; },
                 [](World& w, const Values& v) {
                   return CClearLayerCommand(v[0]).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});

    // ---- attributes and visibility ----
    k.push_back({"density",
                 {"layer", "density"},
                 2,
                 [L](Gen& g) {
                   return Values{L(g), g.r.In(0, 255)};
                 },
                 [](World& w, const Values& v) {
                   // No work image is passed to this and the other attribute commands. Step still
                   // checks afterwards that what the image says about its layer is true.
                   return CLayerDensityCommand(v[0], uint8_t(v[1])).Run(w.P(), TCommandContext::Interactive(nullptr));
                 }});
    k.push_back({"blend mode",
                 {"layer", "row"},
                 2,
                 [L](Gen& g) {
                   return Values{L(g), g.r.In(0, 21)};
                 },
                 [](World& w, const Values& v) {
                   return CLayerBlendModeCommand(v[0], uint32_t(v[1])).Run(w.P(), TCommandContext::Interactive(nullptr));
                 }});
    k.push_back({"dither",
                 {"layer", "on", "amount"},
                 1,
                 [L](Gen& g) {
                   return Values{L(g), g.Flag(), g.r.In(0, 100)};
                 },
                 [](World& w, const Values& v) {
                   return CLayerDitherCommand(v[0], v[1] != 0, uint8_t(v[2])).Run(w.P(), TCommandContext::Interactive(nullptr));
                 }});
    k.push_back({"visible",
                 {"layer", "visible"},
                 3,
                 [L](Gen& g) {
                   return Values{L(g), g.r.Chance(60)};
                 },
                 [](World& w, const Values& v) {
                   return CLayerVisibleCommand(v[0], v[1] != 0).Run(w.P(), TCommandContext::Interactive(nullptr));
                 }});
    k.push_back({"layer or group visible",
                 {"layer", "visible"},
                 1,
                 [L](Gen& g) {
                   return Values{L(g), g.r.Chance(60)};
                 },
                 [](World& w, const Values& v) {
                   return SetLayerOrGroupVisible(w.P(), TCommandContext::Interactive(nullptr), v[0], v[1] != 0);
                 }});
    k.push_back({"protect alpha",
                 {"layer", "value"},
                 2,
                 [L](Gen& g) {
                   return Values{L(g), g.r.In(-1, 1)};
                 },
                 [](World& w, const Values& v) {
                   return CProtectAlphaCommand(v[0], v[1]).Run(w.P(), TCommandContext::Interactive(nullptr));
                 }});
    k.push_back({"show only",
                 {"layer"},
                 1,
                 [L](Gen& g) { return Values{L(g)}; },
                 [](World& w, const Values& v) {
                   return CLayersVisibilityCommand::ShowOnly(v[0]).Run(w.P(), TCommandContext::Interactive(nullptr));
                 }});
    k.push_back({"all visible",
                 {"layer", "visible"},
                 1,
                 [L](Gen& g) {
                   return Values{L(g), g.r.Chance(60)};
                 },
                 [](World& w, const Values& v) {
                   return CLayersVisibilityCommand::ShowAll(v[0], v[1] != 0).Run(w.P(), TCommandContext::Interactive(nullptr));
                 }});
    k.push_back({"invert visibility",
                 {"layer"},
                 1,
                 [L](Gen& g) { return Values{L(g)}; },
                 [](World& w, const Values& v) {
                   CLayersVisibilityCommand::Invert(v[0]).Run(w.P(), TCommandContext::Interactive(nullptr));
                   return true;
                 }});
    k.push_back({"background",
                 {"colour"},
                 1,
                 [](Gen& g) { return Values{int32_t(g.r.Colour())}; },
                 [](World& w, const Values& v) {
                   return CBackgroundColourCommand(uint32_t(v[0])).Run(w.P(), TCommandContext::Interactive(nullptr));
                 }});

    // ---- link groups ----
    k.push_back({"link",
                 {"layer", "link"},
                 3,
                 [L](Gen& g) {
                   return Values{L(g), g.r.Chance(70)};
                 },
                 [](World& w, const Values& v) {
                   return CLayerLinkCommand(v[0], v[1] != 0).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    // In most draws the group's real size, otherwise 1 to 3 whatever the group is, so that sizes
    // that do not fit are tried as well. The layer comes in as an argument because size and
    // command must speak of the same one.
    auto groupSize = [](Gen& g, int32_t layer) {
      return g.r.Chance(80) ? TPaperState::Of(g.p).LinkGroupSize(layer) : g.r.In(1, 3);
    };
    k.push_back({"move link group",
                 {"layer", "size", "target"},
                 1,
                 [L, groupSize](Gen& g) {
                   // Drawn once into a variable: a second call would give another layer, and the
                   // size would belong to the wrong group.
                   const int32_t l = L(g);
                   return Values{l, groupSize(g, l), g.r.In(0, TPaperState::Of(g.p).LayerCount())};
                 },
                 [](World& w, const Values& v) {
                   return CMoveLinkGroupCommand(v[0], v[1], v[2]).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"merge link group",
                 {"layer", "size"},
                 1,
                 [L, groupSize](Gen& g) {
                   const int32_t l = L(g);
                   return Values{l, groupSize(g, l)};
                 },
                 [](World& w, const Values& v) {
                   return CMergeLinkGroupCommand(v[0], v[1]).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"delete link group",
                 {"layer", "size"},
                 1,
                 [L, groupSize](Gen& g) {
                   const int32_t l = L(g);
                   return Values{l, groupSize(g, l)};
                 },
                 [](World& w, const Values& v) {
                   return CDeleteLinkGroupCommand(v[0], v[1]).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"delete group base",
                 {"layer"},
                 1,
                 [L](Gen& g) { return Values{L(g)}; },
                 [](World& w, const Values& v) {
                   return CDeleteGroupBaseCommand(v[0]).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"link group visible",
                 {"layer", "count", "visible"},
                 1,
                 [L, groupSize](Gen& g) {
                   const int32_t l = L(g);
                   return Values{l, groupSize(g, l), g.r.Chance(50)};
                 },
                 [](World& w, const Values& v) {
                   return CLinkGroupVisibleCommand(v[0], v[1], v[2] != 0).Run(w.P(), TCommandContext::Interactive(nullptr));
                 }});
    k.push_back({"offset link group",
                 {"layer", "count", "dx", "dy"},
                 1,
                 [L, groupSize](Gen& g) {
                   const int32_t l = L(g);
                   return Values{l, groupSize(g, l), g.r.In(-20, 20), g.r.In(-20, 20)};
                 },
                 [](World& w, const Values& v) {
                   return COffsetLinkGroupCommand(v[0], v[1], {v[2], v[3]}).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"offset link group and mask",
                 {"layer", "mask", "count", "dx", "dy"},
                 1,
                 [L, groupSize](Gen& g) {
                   const int32_t l = L(g);
                   return Values{l, g.Mask(), groupSize(g, l), g.r.In(-20, 20), g.r.In(-20, 20)};
                 },
                 [](World& w, const Values& v) {
                   return COffsetLinkGroupCommand::WithMask(v[0], v[1], v[2], {v[3], v[4]}).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});

    // ---- moves ----
    k.push_back({"offset layer",
                 {"layer", "dx", "dy"},
                 3,
                 [L](Gen& g) {
                   return Values{L(g), g.r.In(-24, 24), g.r.In(-24, 24)};
                 },
                 [](World& w, const Values& v) {
                   return COffsetLayerCommand(v[0], v[1], v[2]).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"offset layer and mask",
                 {"layer", "mask", "dx", "dy"},
                 2,
                 [L](Gen& g) {
                   return Values{L(g), g.Mask(), g.r.In(-24, 24), g.r.In(-24, 24)};
                 },
                 [](World& w, const Values& v) {
                   return COffsetLayerAndMaskCommand(v[0], v[1], {v[2], v[3]}).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});

    // ---- masks ----
    k.push_back({"select mask",
                 {"mask"},
                 2,
                 [](Gen& g) { return Values{g.Mask()}; },
                 [](World& w, const Values& v) {
                   // The layer is looked up when the command runs and is not among the values.
                   // Dropping an earlier layer selection from a list therefore changes the layer
                   // this mask command is given.
                   return CSelectMaskCommand(TPaperState::Of(w.P()).CurrentLayerIndex(), v[0]).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"new mask",
                 {"position"},
                 3,
                 [](Gen& g) { return Values{g.r.In(0, TPaperState::Of(g.p).MaskCount())}; },
                 [](World& w, const Values& v) {
                   return CNewMaskCommand(TPaperState::Of(w.P()).CurrentLayerIndex(), v[0]).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"new mask from layer",
                 {"layer", "position", "source"},
                 1,
                 [L](Gen& g) {
                   return Values{L(g), g.r.In(0, TPaperState::Of(g.p).MaskCount()), g.Flag()};
                 },
                 [](World& w, const Values& v) {
                   return CNewMaskFromLayerCommand(v[0], v[1], v[2]).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"duplicate mask",
                 {"mask"},
                 1,
                 [](Gen& g) { return Values{g.Mask()}; },
                 [](World& w, const Values& v) {
                   return CDuplicateMaskCommand(TPaperState::Of(w.P()).CurrentLayerIndex(), v[0]).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"delete mask",
                 {"mask"},
                 1,
                 [](Gen& g) { return Values{g.Mask()}; },
                 [](World& w, const Values& v) {
                   return CDeleteMaskCommand(TPaperState::Of(w.P()).CurrentLayerIndex(), v[0]).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"rename mask",
                 {"mask", "name"},
                 1,
                 [](Gen& g) {
                   return Values{g.Mask(), g.r.In(1, 4)};
                 },
                 [](World& w, const Values& v) {
                   return CRenameMaskCommand(TPaperState::Of(w.P()).CurrentLayerIndex(), v[0], kNames[v[1]]).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back(
        {"move mask",
         {"target", "mask"},
         1,
         [](Gen& g) {
           return Values{g.r.In(0, std::max(TPaperState::Of(g.p).MaskCount() - 1, 0)), g.Mask()};
         },
         [](World& w, const Values& v) {
           return CMoveMaskCommand(TPaperState::Of(w.P()).CurrentLayerIndex(), v[0], v[1]).Run(w.P(), TCommandContext::Interactive(w.F()));
         }});
    k.push_back({"combine masks",
                 {"target", "source", "mode"},
                 1,
                 [](Gen& g) {
                   // The highest mask index, or 0 when there are no masks. Target and source are
                   // drawn apart and may be the same mask.
                   const int32_t n = std::max(TPaperState::Of(g.p).MaskCount() - 1, 0);
                   return Values{g.r.In(0, n), g.r.In(0, n), g.Mode()};
                 },
                 [](World& w, const Values& v) {
                   return CCombineMasksCommand(TPaperState::Of(w.P()).CurrentLayerIndex(), v[0], v[1], uint8_t(v[2])).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"trim mask",
                 {"mask"},
                 1,
                 [](Gen& g) { return Values{g.Mask()}; },
                 [](World& w, const Values& v) {
                   return CTrimMaskCommand(TPaperState::Of(w.P()).CurrentLayerIndex(), v[0]).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});

    // ---- selections ----
    auto corners = [](Gen& g, Values v) {
      // Adds x1, y1, x2, y2 behind the values it is given, so the caller's own values, drawn
      // before the call is entered, come first. The corners are not sorted: x1 may be larger than
      // x2.
      for (int i = 0; i < 2; ++i) {
        v.push_back(g.X());
        v.push_back(g.Y());
      }
      return v;
    };
    k.push_back({"select rect",
                 {"layer", "mode", "x1", "y1", "x2", "y2"},
                 4,
                 [L, corners](Gen& g) {
                   return corners(g, {L(g), g.Mode()});
                 },
                 [](World& w, const Values& v) {
                   return CSelectShapeCommand::Rect(v[0], {v[2], v[3]}, {v[4], v[5]}, uint8_t(v[1])).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"select ellipse",
                 {"layer", "mode", "x1", "y1", "x2", "y2", "option"},
                 3,
                 [L, corners](Gen& g) {
                   Values v = corners(g, {L(g), g.Mode()});
                   // Goes behind the four corner values, which makes it v[6] in the runner.
                   v.push_back(g.Flag());
                   return v;
                 },
                 [](World& w, const Values& v) {
                   return CSelectShapeCommand::Ellipse(v[0], uint8_t(v[6]), {v[2], v[3]}, {v[4], v[5]}, uint8_t(v[1])).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"select polygon", {"layer", "mode"}, 2,
                 [L](Gen& g) {
                   // Only layer and mode have names. The 3 to 6 points follow as pairs without
                   // names, which DescribeCommand prints behind "points=" and ParseCommand adds
                   // back.
                   Values v{L(g), g.Mode()};
                   const int32_t n = g.r.In(3, 6);
                   for (int32_t i = 0; i < n; ++i) {
                     v.push_back(g.X());
                     v.push_back(g.Y());
                   }
                   return v;
                 },
                 [](World& w, const Values& v) {
                   std::vector<TPoint> points;
                   // Starts behind the two named values and takes pairs; the test on i + 1 leaves
                   // out a last number without a partner.
                   for (size_t i = 2; i + 1 < v.size(); i += 2) points.push_back({v[i], v[i + 1]});
                   return CSelectShapeCommand::Polygon(v[0], points.data(), int32_t(points.size()), uint8_t(v[1])).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"select all",
                 {"layer"},
                 1,
                 [L](Gen& g) { return Values{L(g)}; },
                 [](World& w, const Values& v) {
                   return CSelectAllCommand(v[0]).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"cancel selection",
                 {"layer"},
                 1,
                 [L](Gen& g) { return Values{L(g)}; },
                 [](World& w, const Values& v) {
                   return CCancelSelectionCommand(v[0]).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"invert selection",
                 {"layer"},
                 2,
                 [L](Gen& g) { return Values{L(g)}; },
                 [](World& w, const Values& v) {
                   return CInvertSelectionCommand(v[0]).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"selection outline",
                 {"shown"},
                 1,
                 [](Gen& g) { return Values{g.Flag()}; },
                 [](World& w, const Values& v) {
                   return CSelectionFlagCommand::Outline(v[0] != 0).Run(w.P(), TCommandContext::Interactive(nullptr));
                 }});
    k.push_back({"selection enabled",
                 {"enabled"},
                 2,
                 [](Gen& g) { return Values{g.r.Chance(70)}; },
                 [](World& w, const Values& v) {
                   return CSelectionFlagCommand::Use(v[0] != 0).Run(w.P(), TCommandContext::Interactive(nullptr));
                 }});
    k.push_back({"offset mask",
                 {"dx", "dy"},
                 2,
                 [](Gen& g) {
                   return Values{g.r.In(-20, 20), g.r.In(-20, 20)};
                 },
                 [](World& w, const Values& v) {
                   return COffsetMaskCommand({v[0], v[1]}).Run(w.P(), TCommandContext::Interactive(nullptr));
                 }});
    k.push_back({"inflate mask",
                 {"layer", "mask", "grow"},
                 1,
                 [L](Gen& g) {
                   return Values{L(g), g.Mask(), g.Flag()};
                 },
                 [](World& w, const Values& v) {
                   return CInflateMaskCommand(v[0], v[1], v[2] != 0, false).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"inflate mask in place",
                 {"layer", "mask", "grow"},
                 1,
                 [L](Gen& g) {
                   return Values{L(g), g.Mask(), g.Flag()};
                 },
                 [](World& w, const Values& v) {
                   return CInflateMaskCommand(v[0], v[1], v[2] != 0, true).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"expand mask",
                 {"layer", "mask", "option", "n"},
                 1,
                 [L](Gen& g) {
                   return Values{L(g), g.Mask(), g.r.In(0, 1), g.r.In(1, 8)};
                 },
                 [](World& w, const Values& v) {
                   return CResizeMaskCommand(v[0], v[1], uint16_t(v[2]), v[3], true).Run(w.P(), TCommandContext::Interactive(nullptr));
                 }});
    k.push_back({"shrink mask",
                 {"layer", "mask", "option", "n"},
                 1,
                 [L](Gen& g) {
                   return Values{L(g), g.Mask(), g.r.In(0, 1), g.r.In(1, 8)};
                 },
                 [](World& w, const Values& v) {
                   return CResizeMaskCommand(v[0], v[1], uint16_t(v[2]), v[3], false).Run(w.P(), TCommandContext::Interactive(nullptr));
                 }});
    k.push_back({"layer from selection",
                 {"layer", "mask", "eraseMode", "keepSource"},
                 2,
                 [L](Gen& g) {
                   return Values{L(g), g.Mask(), g.r.In(0, 1), g.Flag()};
                 },
                 [](World& w, const Values& v) {
                   return CLayerFromSelectionCommand(v[0], v[1], uint8_t(v[2]), v[3] != 0).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"cut selection",
                 {"layer", "mask"},
                 1,
                 [L](Gen& g) {
                   return Values{L(g), g.Mask()};
                 },
                 [](World& w, const Values& v) {
                   return CCutSelectionCommand(v[0], v[1]).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"colour range", {"layer", "target", "colour", "range", "add", "mask"}, 1,
                 [L](Gen& g) {
                   return Values{L(g), g.Flag(), int32_t(g.r.Colour()), g.r.In(1, 255), g.r.Chance(80), g.Mask()};
                 },
                 [](World& w, const Values& v) {
                   TColorRangeParams params;
                   std::vector<TColorRangeEntry> list(1);
                   list[0].Color = uint32_t(v[2]);
                   list[0].Range = uint8_t(v[3]);
                   list[0].Add = uint8_t(v[4]);
                   // Must equal the number of entries in the list, which is 1 here.
                   params.Count = 1;
                   params.Target = v[1];
                   return CColourRangeCommand(v[0], list, params, v[5]).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});

    // ---- fills ----
    k.push_back({"fill layer",
                 {"layer", "colour"},
                 2,
                 [L](Gen& g) {
                   return Values{L(g), int32_t(g.r.Colour())};
                 },
                 [](World& w, const Values& v) {
                   return CFillLayerCommand(v[0], uint32_t(v[1]), true).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"gradation fill",
                 {"layer", "x1", "y1", "x2", "y2", "lineOnly"},
                 2,
                 [L, corners](Gen& g) {
                   Values v = corners(g, {L(g)});
                   v.push_back(g.r.Chance(20));
                   return v;
                 },
                 [](World& w, const Values& v) {
                   return CGradationFillCommand(v[0], {float(v[1]), float(v[2])}, {float(v[3]), float(v[4])}, v[5] != 0).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"fill rect",
                 {"layer", "x1", "y1", "x2", "y2"},
                 2,
                 [L, corners](Gen& g) { return corners(g, {L(g)}); },
                 [](World& w, const Values& v) {
                   return CFillRectCommand(v[0], {v[1], v[2]}, {v[3], v[4]}, true).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"fill ellipse",
                 {"layer", "x1", "y1", "x2", "y2", "option"},
                 2,
                 [L, corners](Gen& g) {
                   Values v = corners(g, {L(g)});
                   v.push_back(g.Flag());
                   return v;
                 },
                 [](World& w, const Values& v) {
                   return CFillEllipseCommand(v[0], uint8_t(v[5]), {v[1], v[2]}, {v[3], v[4]}).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"fill polygon", {"layer"}, 2,
                 [L](Gen& g) {
                   Values v{L(g)};
                   const int32_t n = g.r.In(3, 6);
                   for (int32_t i = 0; i < n; ++i) {
                     v.push_back(g.X());
                     v.push_back(g.Y());
                   }
                   return v;
                 },
                 [](World& w, const Values& v) {
                   std::vector<TPoint> points;
                   // As for the selected polygon, but with a single named value the pairs start at
                   // index 1.
                   for (size_t i = 1; i + 1 < v.size(); i += 2) points.push_back({v[i], v[i + 1]});
                   return CFillPolygonCommand(v[0], points.data(), int32_t(points.size())).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"layer alpha",
                 {"layer", "alpha"},
                 1,
                 [L](Gen& g) {
                   return Values{L(g), g.r.In(0, 255)};
                 },
                 [](World& w, const Values& v) {
                   return CLayerAlphaCommand::Fill(v[0], uint8_t(v[1])).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"invert alpha",
                 {"layer"},
                 1,
                 [L](Gen& g) { return Values{L(g)}; },
                 [](World& w, const Values& v) {
                   return CLayerAlphaCommand::Invert(v[0]).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"selection to alpha",
                 {"layer", "mask"},
                 1,
                 [L](Gen& g) {
                   return Values{L(g), g.Mask()};
                 },
                 [](World& w, const Values& v) {
                   return CLayerAlphaCommand::FromSelection(v[0], v[1]).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"bucket fill", {"layer", "x", "y", "antiAlias", "erase", "limit", "composite"}, 3,
                 [L](Gen& g) {
                   return Values{L(g), g.X(), g.Y(), g.Flag(), g.r.Chance(20), g.r.In(0, 120), g.r.Chance(40)};
                 },
                 [](World& w, const Values& v) {
                   // The command takes no limit or target of its own, so they are written to the
                   // settings ahead of it. They stay there, which is harmless to repetition
                   // because each bucket fill writes both again.
                   w.host.settings.WriteInt("config", "fillLimit", v[5]);
                   w.host.settings.WriteInt("config", "fillTarget", v[6]);
                   return CBucketFillCommand(v[0], {v[1], v[2]}, v[3] != 0, v[4] != 0).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"magic wand", {"layer", "x", "y", "mode", "antiAlias", "limit", "composite"}, 3,
                 [L](Gen& g) {
                   return Values{L(g), g.X(), g.Y(), g.Mode(), g.Flag(), g.r.In(0, 120), g.r.Chance(40)};
                 },
                 [](World& w, const Values& v) {
                   // The wand has its own pair of keys, apart from those of the bucket fill, and
                   // writes both on every run.
                   w.host.settings.WriteInt("config", "wandLimit", v[5]);
                   w.host.settings.WriteInt("config", "wandTarget", v[6]);
                   return CMagicWandCommand(v[0], {v[1], v[2]}, uint8_t(v[3]), v[4] != 0).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});

    // ---- transforms ----
    k.push_back({"transform layer",
                 {"layer", "command"},
                 2,
                 [L](Gen& g) {
                   return Values{L(g), g.r.In(7, 10)};
                 },
                 [](World& w, const Values& v) {
                   return CTransformLayerCommand(v[0], uint8_t(v[1])).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"transform in mask",
                 {"layer", "mask", "command", "replaceAlpha"},
                 2,
                 [L](Gen& g) {
                   return Values{L(g), g.Mask(), g.r.In(7, 10), g.Flag()};
                 },
                 [](World& w, const Values& v) {
                   return CTransformLayerInMaskCommand(v[0], v[1], uint8_t(v[2]), v[3] != 0).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"turn layer",
                 {"layer", "clockwise"},
                 2,
                 [L](Gen& g) {
                   return Values{L(g), g.Flag()};
                 },
                 [](World& w, const Values& v) {
                   return CRotateLayer90Command(v[0], v[1] != 0).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"rotate layer",
                 {"layer", "tenthDegrees"},
                 1,
                 [L](Gen& g) {
                   return Values{L(g), g.r.In(-1800, 1800)};
                 },
                 [](World& w, const Values& v) {
                   // The angle is kept in tenths so that the command stays made of integers and
                   // prints exactly: -155 is -15.5 degrees.
                   return CRotateLayerCommand(v[0], static_cast<float>(v[1]) / 10.0f).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"scale layer",
                 {"layer", "w", "h"},
                 1,
                 [L](Gen& g) {
                   return Values{L(g), g.r.In(4, 120), g.r.In(4, 120)};
                 },
                 [](World& w, const Values& v) {
                   return CScaleLayerCommand(v[0], v[1], v[2]).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"transform visible layers",
                 {"command"},
                 1,
                 [](Gen& g) { return Values{g.r.In(12, 15)}; },
                 [](World& w, const Values& v) {
                   return CTransformLayersCommand(uint8_t(v[0]), true).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"transform all layers",
                 {"command"},
                 1,
                 [](Gen& g) { return Values{g.r.In(12, 15)}; },
                 [](World& w, const Values& v) {
                   return CTransformLayersCommand(uint8_t(v[0]), false).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"turn image",
                 {"clockwise"},
                 1,
                 [](Gen& g) { return Values{g.Flag()}; },
                 [](World& w, const Values& v) {
                   return CRotateImageCommand(v[0] != 0).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});

    // ---- canvas ----
    k.push_back({"canvas size",
                 {"w", "h", "anchor", "keepAttributes"},
                 1,
                 [](Gen& g) {
                   return Values{g.r.In(16, 90), g.r.In(16, 80), g.r.In(0, 8), g.Flag()};
                 },
                 [](World& w, const Values& v) {
                   return CCanvasSizeCommand(v[0], v[1], uint8_t(v[2]), v[3] != 0).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"trim image",
                 {"layer", "x", "y", "w", "h"},
                 1,
                 [L](Gen& g) {
                   // The corner lies in the upper left half of the canvas and the size goes up to
                   // the far edge: with a width of 80 and x = 40 it is 8 to 40. The least size of
                   // 8 wins over the edge, so on a canvas 8 wide with x = 4 the rectangle reaches
                   // 4 pixels past it.
                   const int32_t x = g.r.In(0, TPaperState::Of(g.p).CanvasWidth() / 2),
                                 y = g.r.In(0, TPaperState::Of(g.p).CanvasHeight() / 2);
                   return Values{L(g), x, y,
                                 g.r.In(8, std::max(8, TPaperState::Of(g.p).CanvasWidth() - x)),
                                 g.r.In(8, std::max(8, TPaperState::Of(g.p).CanvasHeight() - y))};
                 },
                 [](World& w, const Values& v) {
                   return CTrimImageCommand(v[0], {v[1], v[2], v[3], v[4]}).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"resample",
                 {"w", "h", "keepAttributes"},
                 1,
                 [](Gen& g) {
                   return Values{g.r.In(16, 90), g.r.In(16, 80), g.Flag()};
                 },
                 [](World& w, const Values& v) {
                   return CResampleCommand(v[0], v[1], v[2] != 0).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});

    // ---- paste ----
    k.push_back({"paste as new layer",
                 {"w", "h", "seed", "name"},
                 1,
                 [](Gen& g) {
                   return Values{g.r.In(4, 90), g.r.In(4, 80), g.r.In(0, 255), g.r.In(0, 4)};
                 },
                 [](World& w, const Values& v) {
                   // The picture is a temporary that lives to the end of this whole expression,
                   // and so through the run. Keeping the command in a variable and running it in a
                   // later statement would leave it with a picture already destroyed.
                   return CPasteAsNewLayerCommand(*Picture(v[0], v[1], v[2]), nullptr, kNames[v[3]]).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});
    k.push_back({"paste into layer",
                 {"layer", "w", "h", "seed"},
                 1,
                 [L](Gen& g) {
                   return Values{L(g), g.r.In(4, 90), g.r.In(4, 80), g.r.In(0, 255)};
                 },
                 [](World& w, const Values& v) {
                   return CPasteIntoLayerCommand(v[0], *Picture(v[1], v[2], v[3]), nullptr, {}).Run(w.P(), TCommandContext::Interactive(w.F()));
                 }});

    // ---- filters, through the scripted dialog ----
    k.push_back({"filter", {"row", "a", "b", "c", "d"}, 8,
                 [](Gen& g) {
                   // The list is worked out at the first filter draw and then kept, as the table
                   // is the same for every run.
                   static const std::vector<int32_t> rows = FilterRows();
                   return Values{rows[size_t(g.r.In(0, int32_t(rows.size()) - 1))], g.r.In(0, 1000),
                                 g.r.In(0, 1000), g.r.In(0, 1000), g.r.In(0, 1000)};
                 },
                 RunFilter});
    return k;
  }();
  return kinds;
}

// The end-to-end rows come after the catalogue's kinds: kind = catalogue
// size + row index.
int32_t RowCount() {
  // Needs a whole world just to count its rows, so the number is kept after the first call.
  static const int32_t count = [] {
    World world;
    return int32_t(world.rows.size());
  }();
  return count;
}

// ---- the session ----

class Session {
 public:
  // Keeps only a reference to the world, which must outlive the session. The flag chooses the
  // variant in which the work image gives up its memory between commands and has to be filled
  // again when needed.
  Session(World& w, bool releaseWorkImage) : w_(w), release_(releaseWorkImage) {}

  // What an idle window does between commands.
  void Idle() {
    // Counts only the releases that really took place, so the result shows whether the variant was
    // exercised at all.
    if (release_ && IDocumentWork::Of(w_.P()).ReleaseWorkImage()) ++result_.releases;
  }

  // Runs one command with its checks; false ends the run (result_ holds
  // the failure).
  bool Step(const RandomCommand& command) {
    // Every ordinary command is checked four ways: the label of the work image, no change without
    // a step, undo back to the state before, and redo to the state after. Undo, redo and depth
    // changes are instead held against the states kept from earlier commands.
    const auto& kinds = Catalogue();
    TPaper& p = w_.P();
    CEventMngr& events = w_.a->Events();
    if (command.kind == kKindUndo || command.kind == kKindRedo) {
      for (int32_t i = 0; i < command.values[0]; ++i) {
        Idle();
        TRectLTRB rect;
        const bool undo = command.kind == kKindUndo;
        // Running out of steps ends the command quietly, so asking for four undos with two left is
        // no failure. A refusal after this question was answered with yes is one.
        if (undo ? !IDocumentHistory::Of(p).CanUndo(TPaperState::Of(p).CurrentLayerIndex())
                 : !IDocumentHistory::Of(p).CanRedo(TPaperState::Of(p).CurrentLayerIndex()))
          break;
        if (!(undo ? IDocumentHistory::Of(p).Undo(w_.F(), TPaperState::Of(p).CurrentLayerIndex(),
                                                  rect)
                   : IDocumentHistory::Of(p).Redo(w_.F(), TPaperState::Of(p).CurrentLayerIndex(),
                                                  rect)))
          return Fail(undo ? "undo" : "redo", "refused although it could");
        // Checked after every single step and not just the last, as each stop on the way may have
        // a kept state to compare with.
        if (!CheckAt(events.CommittedEnd(), undo ? "undo" : "redo")) return false;
      }
      return true;
    }
    if (command.kind == kKindDepth) {
      IDocumentHistory::Of(p).ApplyUndoDepth(command.values[0]);
      // A new depth may forget steps but must not touch the picture, so the state kept for the
      // present end has to fit still.
      return CheckAt(events.CommittedEnd(), "undo depth");
    }
    // Comes before the snapshot so that the command meets the work image in the state an idle
    // window leaves it in.
    Idle();
    const uint32_t before = events.CommittedEnd();
    const Snap old = SnapOf(p);
    const Kind* kind = nullptr;
    const Row* row = nullptr;
    // Numbers past the catalogue mean end-to-end rows: were there 80 kinds, 83 would be row 3. A
    // number past the rows as well is passed over without a failure.
    if (command.kind < int32_t(kinds.size()))
      kind = &kinds[size_t(command.kind)];
    else if (size_t(command.kind - int32_t(kinds.size())) < w_.rows.size())
      row = &w_.rows[size_t(command.kind - int32_t(kinds.size()))];
    else
      return true;
    if (kind && command.values.size() < kind->fields.size()) return true;  // a short list line
    // The result is dropped on purpose: whether the command was carried out is read from the end
    // of the record, and a refusal is judged by the comparison below.
    if (kind)
      kind->run(w_, command.values);
    else
      row->run(*w_.a);
    const uint32_t after = events.CommittedEnd();
    const Snap now = SnapOf(p);
    // Asked before looking for a step, so that a command that records nothing is also held to
    // leave a true label.
    if (std::string label = LabelFault(p, *w_.F()); !label.empty()) return Fail("label", label);
    if (after == before) {
      // No step: nothing changed (the current layer and mask aside).
      if (std::string d = Difference(old, now, true); !d.empty())
        return Fail("unrecorded", "the command changed the document without a step: " + d);
      return true;
    }
    // A new step ends whatever could have been redone.
    states_.erase(states_.upper_bound(before), states_.end());
    // With kept ends 100, 140 and 180 and an undo back to 100, a command that ends at 130 drops
    // 140 and 180 and adds 130. Only the end of the whole command gets a state; ends inside a
    // command of several steps have none, and the checks pass over them.
    states_[after] = now;
    // Undo back to the command's start (a row may make several steps),
    // then redo to its end; an undo depth too small for it skips the check.
    TRectLTRB rect;
    // Counted so that a redo that stops short can be held against the undo depth further down.
    int32_t undone = 0;
    // The bound of 16 keeps an undo that does not move the record back from looping for ever.
    for (int32_t i = 0; i < 16 && events.CommittedEnd() > before; ++i) {
      Idle();
      if (!IDocumentHistory::Of(p).CanUndo(TPaperState::Of(p).CurrentLayerIndex())) break;
      if (!IDocumentHistory::Of(p).Undo(w_.F(), TPaperState::Of(p).CurrentLayerIndex(), rect))
        return Fail("undo", "refused");
      ++undone;
    }
    // Not back at the start leaves two cases: past it, which is a failure because a single undo
    // took in more than this command, or short of it because the history ended, where only a state
    // kept for that very end can be compared.
    if (events.CommittedEnd() != before) {
      if (events.CommittedEnd() < before) return Fail("undo", "the record went back past the step's start");
      if (!CheckAt(events.CommittedEnd(), "undo")) return false;
    } else {
      // The start was reached, so the document must equal the snapshot taken before the command,
      // background included.
      if (std::string d = Difference(old, SnapOf(p), true); !d.empty()) return Fail("undo", d);
      if (std::string label = LabelFault(p, *w_.F()); !label.empty()) return Fail("undo label", label);
    }
    // Works forward from wherever the undo stopped, so it also brings a partly undone command back
    // to its end.
    for (int32_t i = 0; i < 16 && events.CommittedEnd() < after; ++i) {
      Idle();
      if (!IDocumentHistory::Of(p).CanRedo(TPaperState::Of(p).CurrentLayerIndex())) {
        // The redo list holds at most depth heavy records after a push, so
        // undoing more steps than the depth may drop the farthest ones
        // (the list started empty: the command's step cleared it). What
        // the document can no longer redo is gone from this run: the state
        // here is the one the record reaches.
        if (undone <= IDocumentHistory::Of(p).UndoDepth())
          return Fail("redo", "cannot redo the step undone");
        // Compared before the map is rewritten; the other way round the state would be compared
        // with itself. The later ends are then dropped and this one gets the present state, so
        // that the commands that follow have a true base.
        if (!CheckAt(events.CommittedEnd(), "redo")) return false;
        states_.erase(states_.upper_bound(events.CommittedEnd()), states_.end());
        states_[events.CommittedEnd()] = SnapOf(p);
        return true;
      }
      if (!IDocumentHistory::Of(p).Redo(w_.F(), TPaperState::Of(p).CurrentLayerIndex(), rect))
        return Fail("redo", "refused");
    }
    if (events.CommittedEnd() != after) return Fail("redo", "the record is not back at the step's end");
    // Compared with the snapshot taken right after the command, so redo must give what painting
    // gave and not merely something close.
    if (std::string d = Difference(now, SnapOf(p), true); !d.empty()) return Fail("redo", d);
    if (std::string label = LabelFault(p, *w_.F()); !label.empty()) return Fail("redo label", label);
    return true;
  }

  // The canvas made: its state is the record's first.
  bool Start() {
    // Must run before the first step. An end without a kept state is passed over, so without this
    // entry an undo back to the bare canvas would go unchecked.
    states_[w_.a->Events().CommittedEnd()] = SnapOf(w_.P());
    return true;
  }

  // Saved and loaded, then played step by step.
  bool Finish() {
    // Compares three routes to one picture: the painted document, the saved one loaded into b, and
    // the record played into c. Only the played one is also compared on the way.
    TPaper& p = w_.P();
    Idle();
    const Snap painted = SnapOf(p);
    result_.painted = painted.doc;
    result_.background = painted.background;
    const CEventMngr& events = w_.a->Events();
    // The committed bytes are copied into the result for the caller. An empty record has nothing
    // to read and is left as an empty list.
    result_.record.resize(events.CommittedEnd());
    if (!result_.record.empty() && !events.Bytes().Read(0, result_.record.data(), events.CommittedEnd()))
      return Fail("record", "the committed bytes cannot be read");
    // The save drops what could have been redone, and the record it writes
    // may end with state packets written again after an undo, past the
    // offsets where undone steps ended: their states are no longer the
    // record's.
    states_.erase(states_.upper_bound(w_.a->Events().CommittedEnd()), states_.end());
    TestDocument b, c;
    // Loads the saved document into b and gives the path of the event file, or an empty path when
    // any part of that failed.
    const std::string path = SaveLoadAndExport(p, b, w_.dir);
    if (path.empty()) return Fail("save", "the .kpi or the event file could not be saved or loaded");
    if (std::string d = Difference(painted, SnapOf(b.P()), false); !d.empty()) return Fail("load", d);
    if (!c.Make()) return Fail("play", "no document");
    CEventPlayer player(c.P(), c.F(), TPlayMode::kInteractive);
    player.SetPointByPoint(false);
    if (const uint8_t started = player.PlayStart(path); started != kPlayStarted)
      return Fail("play", "the record does not start: " + CEventPlayer::PlayStartMessage(started));
    CEventMngr& played = c.Events();
    // Remembers the last offset looked at, so that ticks that stay within a step do not cause
    // another snapshot of the whole document.
    uint32_t compared = played.PlayStepStart();
    // Where playback starts is compared too, before the first tick has changed anything.
    CheckPlayed(c, compared);
    uint8_t tick = kTickPlayed;
    // The bound ends a playback that would go on for ever. The last tick is then still the value
    // for a played one, which the test for the end below reports as a stop.
    for (int32_t i = 0; i < 1000000 && tick == kTickPlayed && !result_.failed; ++i) {
      tick = player.PlayTick();
      const uint32_t at = played.PlayStepStart();
      // The start of one step is the end of the step before it, which is why this offset can be
      // looked up among the kept ends.
      if (at != compared) {
        compared = at;
        CheckPlayed(c, at);
      }
    }
    // CheckPlayed returns nothing and only notes its failure, so it has to be asked for here,
    // before the tick is judged.
    if (result_.failed) return false;
    if (tick != kTickEnd) {
      std::ostringstream out;
      // The last code is split into its upper part and its low byte: 0x0305 is printed as 3,5.
      out << "playback stopped with " << int(tick) << " at byte " << played.PlayStepStart()
          << " of " << w_.a->Events().CommittedEnd() << " (packet " << (player.LastCode() >> 8)
          << "," << (player.LastCode() & 0xFF) << ")";
      return Fail("play", out.str());
    }
    player.PlayStop(false);
    // Nothing starts after the last step, so the finished document gets a comparison of its own.
    if (std::string d = Difference(painted, SnapOf(c.P()), false); !d.empty())
      return Fail("play", "at the end: " + d);
    return true;
  }

  // Keeps the first failure, since later ones tend to follow from it. It returns false in all
  // cases, so that a check can fail and leave in one statement.
  bool Fail(const std::string& check, const std::string& message) {
    if (!result_.failed) {
      result_.failed = true;
      result_.check = check;
      result_.message = message;
    }
    return false;
  }
  RandomRunResult& Result() { return result_; }

 private:
  // After an undo or redo: the state painted when the record ended here.
  bool CheckAt(uint32_t end, const char* check) {
    // An end without a kept state, such as one inside a command of several steps, skips the
    // comparison, but the label of the work image is checked even then.
    const auto it = states_.find(end);
    if (it != states_.end())
      if (std::string d = Difference(it->second, SnapOf(w_.P()), true); !d.empty())
        return Fail(check, d);
    if (std::string label = LabelFault(w_.P(), *w_.F()); !label.empty())
      return Fail(std::string(check) + " label", label);
    return true;
  }

  // Playback may pass ends for which no state was kept, and these are passed over. The background
  // is left out, as in the other checks on a document made from files.
  void CheckPlayed(TestDocument& c, uint32_t at) {
    const auto it = states_.find(at);
    if (it == states_.end()) return;
    if (std::string d = Difference(it->second, SnapOf(c.P()), false); !d.empty()) {
      std::ostringstream out;
      out << "after the step ending at byte " << at << ": " << d;
      Fail("play", out.str());
    }
  }

  World& w_;
  const bool release_;
  // Maps an end of the committed record to the document as it was there. The keys are in order, so
  // everything past an end can be cut off with upper_bound once it can no longer be reached.
  std::map<uint32_t, Snap> states_;
  RandomRunResult result_;
};

// Draws from the live document, so the next command fits what the ones before have left. The
// random numbers alone do not tell what will be drawn.
RandomCommand Generate(Rng& r, TPaper& p) {
  const auto& kinds = Catalogue();
  int32_t total = 0;
  for (const Kind& k : kinds) total += k.weight;
  // One weight for all the rows together, however many there are; which row it is takes a second
  // draw.
  const int32_t rowWeight = 4;
  int32_t pick = r.In(0, total + rowWeight - 1);
  Gen g{r, p};
  for (size_t i = 0; i < kinds.size(); ++i) {
    // The pick walks down the weights. After 0 for the canvas, 6, 4, 1 and 30 follow: a pick of 6
    // passes undo and leaves 0, which is below 4, so it is redo; 11 leaves 0 for the stroke. A
    // pick is never below 0, so the canvas cannot be hit. What is left after the last kind is the
    // share of the rows.
    if (pick < kinds[i].weight) return {int32_t(i), kinds[i].make(g)};
    pick -= kinds[i].weight;
  }
  // Rows have no values, so the number of the row alone repeats them.
  return {int32_t(kinds.size()) + r.In(0, RowCount() - 1), {}};
}

// Runs the list, or (rng given) count commands drawn as the run goes.
RandomRunResult Execute(const std::vector<RandomCommand>* list, Rng* rng, int32_t count, bool release) {
  RowCount();  // counted on a world of its own, before this run's
  World w;
  RandomRunResult result;
  if (!w.ready) {
    result.failed = true;
    result.check = "setup";
    result.message = "the tool window could not be made";
    return result;
  }
  Session session(w, release);
  // A window's work image starts without memory.
  if (release) w.F()->Release();
  // Filled just before each command runs, so on a failure the last entry is the command that
  // failed.
  std::vector<RandomCommand> ran;
  RandomCommand canvas;
  if (list) {
    // An empty list has no canvas to start from and gives back an untouched result.
    if (list->empty()) return result;
    // The first command of a list has to be the canvas: its values go to the canvas runner without
    // a look at its kind.
    canvas = list->front();
  } else {
    Gen g{*rng, w.P()};
    canvas = {kKindCanvas, Catalogue()[kKindCanvas].make(g)};
  }
  ran.push_back(canvas);
  if (!Catalogue()[kKindCanvas].run(w, canvas.values)) {
    result.failed = true;
    result.check = "setup";
    result.message = "the canvas could not be made";
    result.commands = ran;
    return result;
  }
  session.Start();
  // The count takes in the canvas, so 50 means the canvas and 49 commands after it; the loop
  // starts at 1 for that reason.
  const size_t total = list ? list->size() : size_t(count);
  bool ok = true;
  for (size_t i = 1; i < total && ok; ++i) {
    // A drawn command is made only now, after the one before it has run, because it looks at the
    // document. A list is taken as it stands.
    const RandomCommand command = list ? (*list)[i] : Generate(*rng, w.P());
    ran.push_back(command);
    ok = session.Step(command);
  }
  // Saving and playing are left out after a failed step. The return value can be dropped, as the
  // session's result already holds the failure.
  if (ok) session.Finish();
  result = session.Result();
  // Set after the session's result has been copied, which would otherwise overwrite the list.
  result.commands = std::move(ran);
  return result;
}

}  // namespace

uint64_t RunSeed(uint64_t seriesSeed, int32_t index) {
  // Neighbouring runs start from states one apart, and the draw turns them into unrelated seeds.
  // The product may wrap round, which unsigned arithmetic allows, so the same pair gives the same
  // seed everywhere.
  Rng r(seriesSeed * 0x100000001B3ull + uint64_t(index));
  return r.Next();
}

RandomRunResult RunRandomCommands(uint64_t seed, int32_t count, bool releaseWorkImage) {
  // One generator serves the canvas and all the commands, so this seed and the count fix the whole
  // run.
  Rng r(seed);
  return Execute(nullptr, &r, count, releaseWorkImage);
}

RandomRunResult RunCommandList(const std::vector<RandomCommand>& commands, bool releaseWorkImage) {
  // Without a generator the count has no part in it; the length of the list decides.
  return Execute(&commands, nullptr, 0, releaseWorkImage);
}

RandomRunResult ShrinkFailure(const RandomRunResult& failure) {
  RandomRunResult best = failure;
  // There must be a failure and at least one command after the canvas, otherwise there is nothing
  // to drop and the result goes back as it came.
  if (!failure.failed || failure.commands.size() < 2) return best;
  // Delta debugging over the commands after the canvas: drop chunks while
  // the run still fails the same check.
  std::vector<RandomCommand> rest(failure.commands.begin() + 1, failure.commands.end());
  // Kept out of the shrinking and put in front of every trial, since no list runs without it.
  const RandomCommand canvas = failure.commands.front();
  auto fails = [&](const std::vector<RandomCommand>& candidate) {
    std::vector<RandomCommand> list{canvas};
    list.insert(list.end(), candidate.begin(), candidate.end());
    RandomRunResult r = RunCommandList(list);
    // Only the name of the check has to agree. The message holds offsets and pixel counts that
    // change as commands are dropped, while a failure of another check would lead the search to a
    // different fault.
    if (r.failed && r.check == failure.check) {
      // Keeps the full result of the latest trial that failed, so the shortened list comes with
      // its own message and record and need not be run again.
      best = r;
      return true;
    }
    return false;
  };
  ShrinkFailingList(std::move(rest), fails);
  return best;
}

// Writes the form ParseCommand reads: the kind's name, then field=value pairs in order, then
// points. A change here has to be matched there.
std::string DescribeCommand(const RandomCommand& command) {
  const auto& kinds = Catalogue();
  std::ostringstream out;
  if (command.kind >= int32_t(kinds.size())) {
    // The names of the rows are known only to a world, so one is built for each row described. It
    // is not the world of any run.
    World w;
    const size_t row = size_t(command.kind - int32_t(kinds.size()));
    out << "row \"" << (row < w.rows.size() ? w.rows[row].name : "?") << "\"";
    return out.str();
  }
  const Kind& kind = kinds[size_t(command.kind)];
  out << kind.name;
  size_t i = 0;
  for (; i < command.values.size() && i < kind.fields.size(); ++i) {
    out << " " << kind.fields[i] << "=";
    const std::string_view field = kind.fields[i];
    if (field == "colour" || field == "colour1" || field == "colour2" || field == "argb")
      out << "0x" << std::hex << uint32_t(command.values[i]) << std::dec;
    else
      out << command.values[i];
  }
  // The name in brackets is for the reader. It holds no equals sign, which is how the parser knows
  // to pass over it.
  if (kind.name == std::string("filter") && !command.values.empty())
    out << " (" << FilterName(command.values[0]) << ")";
  // Goes on from where the named fields ended, so exactly the values without names come out as
  // pairs.
  if (i < command.values.size()) {
    out << " points=";
    for (; i + 1 < command.values.size(); i += 2)
      out << "(" << command.values[i] << "," << command.values[i + 1] << ")";
  }
  return out.str();
}

bool ParseCommand(const std::string& text, RandomCommand& command) {
  const auto& kinds = Catalogue();
  std::string line = text;
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.erase(0, 1);
  // Together with the loop before it this removes the indent and the line end, so a line can be
  // taken straight from the output of DescribeCommands.
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\n'))
    line.pop_back();
  if (line.rfind("row \"", 0) == 0) {
    // Drops the five characters up to the opening quote and the one closing quote: a line of 9
    // characters such as row "abc" leaves 9 - 6 = 3, the name itself.
    const std::string name = line.substr(5, line.size() > 6 ? line.size() - 6 : 0);
    World w;
    for (size_t i = 0; i < w.rows.size(); ++i)
      if (name == w.rows[i].name) {
        // The position in this world's rows is used as the number, which holds in other worlds
        // because each builds its rows the same way.
        command = {int32_t(kinds.size() + i), {}};
        return true;
      }
    return false;
  }
  // The longest kind name the line starts with.
  int32_t found = -1;
  // Some names begin with others: for "undo depth depth=3" both "undo" and "undo depth" fit, and
  // the longer one must win. The space asked for behind the name keeps a name from matching the
  // front of a longer word.
  for (size_t i = 0; i < kinds.size(); ++i) {
    const std::string name = kinds[i].name;
    if ((line == name || line.rfind(name + " ", 0) == 0) &&
        (found < 0 || name.size() > std::string(kinds[size_t(found)].name).size()))
      found = int32_t(i);
  }
  if (found < 0) return false;
  // Starts from an empty list of values, so nothing is left of what the caller's command held
  // before.
  command = {found, {}};
  std::istringstream in(line.substr(std::string(kinds[size_t(found)].name).size()));
  std::string token;
  while (in >> token) {
    // Values are taken in the order they stand. The field name to the left is not compared with
    // the catalogue, so swapping two pairs in a line swaps their values.
    const size_t eq = token.find('=');
    if (eq == std::string::npos) continue;  // "(actFilter...)"
    const std::string field = token.substr(0, eq), value = token.substr(eq + 1);
    if (field == "points") {
      int32_t x = 0, y = 0;
      // Looks for one opening bracket after another and reads a pair at each; the step past the
      // bracket is what moves the search on. The pairs must be written without spaces, because the
      // line is split at them.
      for (size_t at = 0; (at = value.find('(', at)) != std::string::npos; ++at)
        if (std::sscanf(value.c_str() + at, "(%d,%d)", &x, &y) == 2) {
          command.values.push_back(x);
          command.values.push_back(y);
        }
      continue;
    }
    // Base 0 reads both decimal numbers and the 0x form the colours are printed in; a leading 0
    // alone would mean octal, so 010 is 8. Reading 64 bits first makes room for colours above the
    // signed range. Text that is no number makes stoll throw.
    command.values.push_back(int32_t(std::stoll(value, nullptr, 0)));
  }
  return true;
}

std::string DescribeCommands(const std::vector<RandomCommand>& commands) {
  std::string text;
  // One command to a line with an indent of two spaces, so that a printed failure can be cut up by
  // lines and given back to ParseCommand.
  for (const RandomCommand& c : commands) text += "  " + DescribeCommand(c) + "\n";
  return text;
}

}  // namespace kp::testing

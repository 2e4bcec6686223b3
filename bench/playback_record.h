// The recorded session the playback benchmarks replay: strokes of radius 20
// and 300 points on a square canvas, a layer command every 50 strokes (and,
// when asked, a fill every 25), recorded once.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "document/command_context.h"
#include "document/commands/fills.h"
#include "document/commands/layer_density.h"
#include "document/commands/layer_list.h"
#include "document/document_builder.h"
#include "document/document_session.h"
#include "document/document_observer.h"
#include "document/flow_image.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "document/stroke_in_hand.h"
#include "events/event_mngr.h"
#include "events/packet_format.h"
#include "files/event_sections.h"
#include "paint/nib.h"
#include "paint/penrender.h"
#include "paint/stroke.h"
#include "paint/tool_window.h"

namespace kp::bench {

// Plays a made-up drawing session into a real paper and hands back the event bytes it leaves
// behind. MakeRecord installs a bench tool window and renderer, has Document build the paper, flow
// image and stroke manager, then sends points through the paper's TStrokeInHand and runs layer and
// fill commands between strokes. Last, the event manager's committed bytes are copied out and
// their packets counted. Positions, colours and pressures come from the stroke and point numbers
// alone. If a step up to the end marker fails, the Record comes back empty.
constexpr int32_t kSide = 3000, kStrokes = 1000, kPoints = 300;
constexpr double kPointsPerSecond = 200.0;

using benchdoc::BenchToolWindow;
using benchdoc::BenchWindow;

// Members are destroyed in reverse order, so the flow image goes before the paper it was built on.
// The window keeps the addresses of stroke and flow, so a Document must stay in place once Make
// has run.
struct Document {
  BenchWindow window;
  TStroke stroke{0};
  TPaperHandle paper;
  std::unique_ptr<TFlowImage> flow;
  // Makes no canvas: the caller adds one with NewCanvas or loads an event file into the paper.
  bool Make() {
    window.stroke = &stroke;
    TPaperOptions options;
    options.eventExpectedBytes = 64u << 20;
    paper = NewPaper(&window, options);
    if (!paper) return false;
    flow = std::make_unique<TFlowImage>(paper.get());
    window.flow = flow.get();
    return IDocumentSession::Of(*paper).CreateStrokeManager();
  }
};

// The recorded document's bytes and the number of packets they hold.
struct Record {
  std::vector<uint8_t> bytes;
  int64_t packets = 0;
};

// Records the strokes and layer commands on a new 3000 × 3000 document;
// a pen kind outside the table (kNoDabs) lays no dab.
constexpr uint8_t kNoDabs = 200;

// The shape of a recorded session: canvas, stroke count, fills, and an
// event file to save the record to ("" none).
struct RecordShape {
  int32_t width = kSide, height = kSide, strokes = kStrokes;
  bool fills = false;
  std::string saveTo;
};

// Declared ahead because the square-canvas overload below calls it before its definition.
inline Record MakeRecord(uint8_t penKind, const RecordShape& shape);

inline Record MakeRecord(uint8_t penKind, int32_t side, bool fills = false) {
  RecordShape shape;
  shape.width = shape.height = side;
  shape.fills = fills;
  return MakeRecord(penKind, shape);
}

inline Record MakeRecord(uint8_t penKind, const RecordShape& shape) {
  // Start points are spread over the shorter side, so they suit both directions of an oblong
  // canvas.
  const int32_t side = std::min(shape.width, shape.height);
  const bool fills = shape.fills;
  BenchToolWindow tool;
  Document doc;
  CPenRender renderer(&doc.stroke);
  TFalloffParams falloff;
  falloff.Hardness = 500;
  renderer.SetFalloffParams(falloff);
  TNibGeometry nib;
  InitNibGeometry(nib, 20);
  renderer.SetNibParams(nib);
  tool.renderer = &renderer;
  // The tool is a local, so the previous window must be put back before returning.
  IToolWindow* const previous = InstallToolWindow(&tool);
  Record record;
  if (doc.Make() &&
      IDocumentBuilder::Of(*doc.paper)
          .NewCanvas("bench.kpi", doc.flow.get(), shape.width, shape.height, 350, false, false)) {
    TPaper& paper = *doc.paper;
    const TPaperState& paperState = TPaperState::Of(paper);
    TStrokeInHand& strokes = TPaperState::Of(paper).StrokeInHand();
    TFlowImage& flow = *doc.flow;
    doc.stroke.SetWidth(20);
    doc.stroke.SetPenKind(penKind);
    IDocumentSession::Of(paper).SelectStrokeProc(penKind == kNoDabs ? 1 : 2);
    for (int32_t s = 0; s < shape.strokes; ++s) {
      // The unsigned product wraps and its low 24 bits are the colour: 0 for s = 0, 0x3779B1 for s
      // = 1.
      doc.stroke.SetColor(uint32_t(s * 2654435761u) & 0xFFFFFF);
      // With side 3000, x0 is 50 to 2349 and a stroke runs 598 to the right, so it ends by 2947.
      // The max with 1 keeps the modulus positive on small canvases.
      const float x0 = float((s * 37) % std::max(side - 700, 1)) + 50, y0 = float((s * 53) % std::max(side - 200, 1)) + 100;
      for (int32_t i = 0; i < kPoints; ++i) {
        const float t = float(i);
        const float x = x0 + 2.0f * t, y = y0 + 60.0f * std::sin(t * 0.03f), p = 0.5f + 0.5f * std::sin(t * 0.05f);
        if (i == 0)
          strokes.BeginStroke(TCommandContext::Interactive(flow), doc.stroke, x, y, p);
        else
          strokes.AddStrokePoint(TCommandContext::Interactive(flow), doc.stroke, x, y, p);
      }
      TRectXYWH rect;
      strokes.EndStroke(TCommandContext::Interactive(flow), doc.stroke, rect);
      if (fills && s % 25 == 12)
        CFillEllipseCommand(paperState.CurrentLayerIndex(), 0, {int32_t(x0), int32_t(y0)},
                            {int32_t(x0) + 200, int32_t(y0) + 150})
            .Run(paper, TCommandContext::Interactive(&flow));
      // Strokes 49, 99, 149 and so on. Here s % 100 is 49 or 99, so once there are eight layers
      // the density alternates between 177 and 227.
      if (s % 50 == 49) {
        if (paperState.LayerCount() < 8)
          CNewLayerCommand::Above(paper, 3).Run(paper, TCommandContext::Interactive(&flow));
        else
          CLayerDensityCommand(paperState.CurrentLayerIndex(), uint8_t(128 + s % 100))
              .Run(paper, TCommandContext::Interactive(nullptr));
      }
    }
    CEventMngr& events = paperState.EventManager();
    const bool saved = shape.saveTo.empty() || SaveEventFile(shape.saveTo, paper, false, true, -1, -1);
    if (saved && events.WriteEndMarker()) {
      record.bytes.resize(events.CommittedEnd());
      events.ReadAcross(0, record.bytes.data(), events.CommittedEnd());
      // Counting stops at the first status other than kOk. The walker reads the manager's own
      // bytes, so this must come before the paper is released.
      PacketWalker walker(events.Bytes(), 0, events.CommittedEnd());
      PacketInfo info;
      while (walker.Next(info) == PacketStatus::kOk) ++record.packets;
    }
  }
  // Flow image first, then paper, both while the bench tool window is still installed.
  doc.flow.reset();
  doc.paper.reset();
  InstallToolWindow(previous);
  return record;
}

}  // namespace kp::bench

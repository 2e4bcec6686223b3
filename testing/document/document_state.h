// The state of a document as the geometry tests compare it: the canvas,
// every layer (pixels, window, attributes) and every mask (channel and
// offset); and a start document with layers and masks of every shape the
// geometry commands meet.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "document/document_builder.h"
#include "document/document_picture.h"
#include "document/document_work.h"
#include "document/layer.h"
#include "document/layermngr.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper_state.h"
#include "testing/document/undo_test_support.h"
#include "events/event_mngr.h"
#include "events/packet_format.h"
#include "raster/blockvch.h"
#include "raster/blockvmtc.h"

namespace kp::testing {

struct LayerState {
  std::vector<uint32_t> pixels;
  TRasterSize block;
  TRectXYWH window;
  std::string name;
  uint8_t visible = 0, density = 0, protect = 0, dither = 0, ditherDensity = 0;
  int32_t row = 0, link = 0;
  bool operator==(const LayerState&) const = default;
};

struct MaskState {
  std::vector<uint8_t> values;
  TRasterSize channel;
  TPoint offset;
  std::string name;
  bool operator==(const MaskState&) const = default;
};

struct DocumentState {
  TRasterSize canvas;
  int32_t current = 0, currentMask = 0, nameCounter = 0;
  std::vector<LayerState> layers;
  std::vector<MaskState> masks;
  bool operator==(const DocumentState&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const DocumentState& s) {
  out << "canvas " << s.canvas.Width << "x" << s.canvas.Height << ", current " << s.current;
  for (const LayerState& l : s.layers)
    out << "\n  layer '" << l.name << "' block " << l.block.Width << "x" << l.block.Height
        << " window " << l.window.x << "," << l.window.y << " " << l.window.w << "x" << l.window.h
        << " visible " << int(l.visible) << " density " << int(l.density) << " protect "
        << int(l.protect) << " dither " << int(l.dither) << "/" << int(l.ditherDensity)
        << " row " << l.row << " link " << l.link;
  for (const MaskState& m : s.masks)
    out << "\n  mask '" << m.name << "' " << m.channel.Width << "x" << m.channel.Height << " at "
        << m.offset.x << "," << m.offset.y;
  return out;
}

inline DocumentState StateOf(const TPaper& paper) {
  const TPaperState& state = TPaperState::Of(paper);
  DocumentState s;
  s.canvas = {state.CanvasWidth(), state.CanvasHeight()};
  s.current = state.CurrentLayerIndex();
  s.currentMask = state.CurrentMaskIndex();
  s.nameCounter = state.LayerManager().NameCounter;
  for (int32_t i = 0; i < state.LayerCount(); ++i) {
    const CLayerData& layer = *state.LayerAt(i);
    LayerState l;
    l.pixels = undotest::Snapshot(*layer.Pixels);
    l.block = layer.BlockSize();
    l.window = {layer.WindowX, layer.WindowY, layer.WindowWidth, layer.WindowHeight};
    l.name = layer.Name;
    l.visible = layer.Visible;
    l.density = layer.Density;
    l.protect = layer.ProtectAlpha;
    l.dither = layer.Dither;
    l.ditherDensity = layer.DitherDensity;
    l.row = RowIndex(layer.BlendRow());
    l.link = layer.LinkLevel();
    s.layers.push_back(std::move(l));
  }
  for (int32_t i = 0; i < state.MaskCount(); ++i) {
    const CMaskData& mask = *state.MaskAt(i);
    MaskState m;
    m.offset = {mask.OffsetX, mask.OffsetY};
    m.name = mask.Name;
    if (mask.HasMask()) {
      const CBlockVCH& channel = *mask.Channel;
      m.channel = channel.SizeRef();
      for (int32_t y = 0; y < channel.Height(); ++y)
        for (int32_t x = 0; x < channel.Width(); ++x) m.values.push_back(channel.GetPixel(x, y));
    }
    s.masks.push_back(std::move(m));
  }
  return s;
}

// The start document on a new canvas of 96 × 64: layer 0 patterned over
// the canvas; layer 1 hidden, a block reaching past the canvas on every
// side, protected, dithered and linked; layer 2 a screen layer with a
// few opaque rectangles; mask 0 graded over part of the canvas and current,
// mask 1 empty. Layer 1 is current.
inline void BuildStartDocument(TPaper& paper, TFlowImage* flow) {
  TPaperState& state = TPaperState::Of(paper);
  CLayerMngr& layers = state.LayerManager();
  undotest::PaintPattern(*state.LayerAt(0)->Pixels, {0, 0, 96, 64}, 1);
  ASSERT_EQ(IDocumentBuilder::Of(paper).InsertLayer(1, 150, 110, 0, 200, false), 1);
  CLayerData& wide = *state.LayerAt(1);
  wide.WindowX = 30;
  wide.WindowY = 20;
  undotest::PaintPattern(*wide.Pixels, {10, 0, 120, 70}, 2);
  wide.Pixels->SetBitsRect({0, 80, 150, 30}, 0xFFFFFFFF, 0x80204060);
  wide.Pixels->CompactTiles();
  wide.ProtectAlpha = 1;
  wide.Dither = 1;
  wide.DitherDensity = 60;
  wide.SetLinkLevel(1);
  wide.Name = "wide";
  ASSERT_EQ(IDocumentBuilder::Of(paper).InsertLayer(2, 96, 64, 4, 255, true), 2);
  CLayerData& screen = *state.LayerAt(2);
  screen.Pixels->SetBitsRect({5, 5, 20, 30}, 0xFFFFFFFF, 0xFF0080FF);
  screen.Pixels->SetBitsRect({60, 40, 36, 24}, 0xFFFFFFFF, 0xC0FF2000);
  screen.Name = "screen";
  layers.NameCounter = 3;
  layers.SetCurrent(1);
  // Mask 0: values rising to the right over (20, 10)..(80, 50).
  CMaskMngr& masks = state.MaskManager();
  auto channel = TChannel::CreateSize(60, 40);
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 60; ++x) *PixelAddress8(*channel, x, y) = uint8_t(x * 4 + (y & 3) * 5);
  std::unique_ptr<CMaskData> old;
  ASSERT_TRUE(masks.ApplySelection(0, *channel, 0, old, {-20, -10}, {60, 40}));
  ASSERT_GE(masks.NewMask(masks.Count()), 0);
  masks.SetCurrent(0);
  IDocumentWork::Of(paper).SelectLayer(flow, 1);
  IDocumentPicture::Of(paper).CompositeAll(true);
}

// The record's last packet that is not a state packet, with its block (the
// bytes after the two code bytes), read with the packet walker.
inline bool LastCommandPacket(const CEventMngr& events, PacketInfo& info,
                              std::vector<uint8_t>& block) {
  const uint32_t end = events.CommittedEnd();
  std::vector<uint8_t> bytes(end);
  if (events.ReadAcross(0, bytes.data(), end) != end) return false;
  const EventBytesSpan span(static_cast<const uint8_t*>(bytes.data()), end);
  PacketWalker walker(span, 0, end);
  PacketInfo packet;
  bool found = false;
  while (walker.Next(packet) == PacketStatus::kOk)
    if (packet.category != evcat::kState) {
      info = packet;
      found = true;
    }
  if (!found) return false;
  block.assign(bytes.begin() + info.position + 2, bytes.begin() + info.End());
  return true;
}

}  // namespace kp::testing

#include "tests/corpus/corpus.h"

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "document/layer.h"
#include "document/mask.h"
#include "document/paper_state.h"
#include "events/older_event_stream.h"
#include "files/event_sections.h"
#include "files/layered_file.h"
#include "playback/event_player.h"
#include "playback/older_player.h"
#include "raster/blendmodes.h"
#include "raster/blockvch.h"
#include "raster/blockvmtc.h"
#include "testing/playback/play_fixture.h"

namespace kp::corpus {

void Fnv1a::Bytes(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) value_ = (value_ ^ p[i]) * 1099511628211ull;
}

void Fnv1a::U32(uint32_t value) {
  const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                        uint8_t(value >> 24)};
  Bytes(b, 4);
}

void Fnv1a::Text(const std::string& text) {
  U32(static_cast<uint32_t>(text.size()));
  Bytes(text.data(), text.size());
}

uint64_t DocumentHash(const TPaperState& paper) {
  Fnv1a h;
  h.I32(paper.CanvasWidth());
  h.I32(paper.CanvasHeight());
  h.I32(paper.LayerCount());
  for (int32_t i = 0; i < paper.LayerCount(); ++i) {
    const CLayerData& layer = *paper.LayerAt(i);
    const TRasterSize block = layer.BlockSize();
    h.I32(block.Width);
    h.I32(block.Height);
    h.I32(layer.WindowX);
    h.I32(layer.WindowY);
    h.I32(layer.WindowWidth);
    h.I32(layer.WindowHeight);
    h.U8(layer.Visible);
    h.U8(layer.Density);
    h.U8(layer.ProtectAlpha);
    h.U8(layer.Dither);
    h.U8(layer.DitherDensity);
    h.I32(RowIndex(layer.BlendRow()));
    h.I32(layer.LinkLevel());
    h.Text(layer.Name);
    const CBlockVMTC& pixels = *layer.Pixels;
    for (int32_t y = 0; y < pixels.Height(); ++y)
      for (int32_t x = 0; x < pixels.Width(); ++x) h.U32(pixels.GetPixel(x, y));
  }
  h.I32(paper.MaskCount());
  for (int32_t i = 0; i < paper.MaskCount(); ++i) {
    const CMaskData& mask = *paper.MaskAt(i);
    h.Text(mask.Name);
    h.U8(mask.HasMask() ? 1 : 0);
    if (!mask.HasMask()) continue;
    const CBlockVCH& channel = *mask.Channel;
    h.I32(channel.Width());
    h.I32(channel.Height());
    h.I32(mask.OffsetX);
    h.I32(mask.OffsetY);
    for (int32_t y = 0; y < channel.Height(); ++y)
      for (int32_t x = 0; x < channel.Width(); ++x) h.U8(channel.GetPixel(x, y));
  }
  return h.Value();
}

std::string HashText(uint64_t hash) {
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, hash);
  return text;
}

bool ParseHash(const std::string& text, uint64_t& hash) {
  if (text.size() != 16) return false;
  uint64_t value = 0;
  for (const char c : text) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else
      return false;
    value = value << 4 | uint64_t(digit);
  }
  hash = value;
  return true;
}

bool ReadManifest(const std::string& path, std::vector<ManifestEntry>& entries, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  entries.clear();
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream fields(line);
    ManifestEntry entry;
    std::string hash, extra;
    if (!(fields >> entry.file)) continue;
    if (!(fields >> entry.check >> hash) || (fields >> extra) || !ParseHash(hash, entry.hash) ||
        (entry.check != kCheckLoad && entry.check != kCheckReplay)) {
      error = path + ":" + std::to_string(number) + ": expected \"file load|replay hash\"";
      return false;
    }
    entries.push_back(entry);
  }
  return true;
}

bool WriteManifest(const std::string& path, const std::vector<ManifestEntry>& entries) {
  std::ofstream out(path, std::ios::trunc);
  out << "# The stored corpus: file, check, FNV-1a 64 of the layers and masks it comes to.\n"
         "# load: the layered file read; replay: its record played on a fresh document.\n"
         "# Written by tools/regen_corpus.sh; do not edit by hand.\n";
  for (const ManifestEntry& e : entries)
    out << e.file << " " << e.check << " " << HashText(e.hash) << "\n";
  return static_cast<bool>(out.flush());
}

namespace {

using testing::TestDocument;

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Plays the event file on a fresh document to its end marker.
bool ReplayEventFile(const std::string& path, TestDocument& doc, std::string& error) {
  if (!doc.Make()) {
    error = "no document";
    return false;
  }
  CEventPlayer player(doc.P(), doc.F(), TPlayMode::kInteractive);
  if (const uint8_t started = player.PlayStart(path); started != kPlayStarted) {
    error = "playback did not start (" + std::to_string(started) + ")";
    return false;
  }
  uint8_t result = kTickPlayed;
  for (int i = 0; i < 1000000 && result == kTickPlayed; ++i) result = player.PlayTick();
  if (result != kTickEnd) {
    error = "playback ended with " + std::to_string(result) + " at code " +
            std::to_string(player.LastCode());
    return false;
  }
  if (!player.PlayStop(false)) {
    error = "playback did not stop";
    return false;
  }
  return true;
}

// own: the window's own stroke, which the stroke records set.
bool ReplayOlderStream(const std::string& path, TestDocument& doc, TStroke& own,
                       std::string& error) {
  doc.window.ownStroke = &own;
  if (!doc.Make()) {
    error = "no document";
    return false;
  }
  doc.window.playback = kPlayingOlderStream;
  TEventPacket packet;
  TOlderExtent extent;
  bool isProtected = false;
  if (!packet.LoadFromFile(path, extent, isProtected)) {
    error = "the older record was refused";
    return false;
  }
  COlderPlayer player(doc.P(), *doc.F(), packet, own);
  const TOlderRunResult run = RunOlderStream(player, packet);
  doc.window.playback = kNotPlaying;
  if (run.EndedInside || run.LastOpcode != kOlderEndOpcode) {
    error = "the older record ended inside a record after " + std::to_string(run.Calls) + " calls";
    return false;
  }
  return true;
}

}  // namespace

bool RunCheck(const std::string& folder, const ManifestEntry& entry, const std::string& scratch,
              uint64_t& hash, std::string& error) {
  const std::string path = folder + "/" + entry.file;
  TStroke own(0);
  TestDocument result;
  if (EndsWith(entry.file, ".kpi")) {
    TestDocument loaded;
    if (!loaded.Make()) {
      error = "no document";
      return false;
    }
    if (const uint8_t code = LoadImageFile(path, loaded.P()); code != frOk) {
      error = "the layered file did not load (" + std::to_string(code) + ")";
      return false;
    }
    if (entry.check == kCheckLoad) {
      hash = DocumentHash(TPaperState::Of(loaded.P()));
      return true;
    }
    // The record as the program hands it on: saved alone, then played.
    const std::string events = scratch + "/record.ke4";
    if (!SaveEventFile(events, loaded.P(), false, true, -1, -1)) {
      error = "the loaded record could not be saved";
      return false;
    }
    if (!ReplayEventFile(events, result, error)) return false;
  } else if (EndsWith(entry.file, ".qde")) {
    if (entry.check != kCheckReplay) {
      error = "an older record only replays";
      return false;
    }
    if (!ReplayOlderStream(path, result, own, error)) return false;
  } else {
    if (entry.check != kCheckReplay) {
      error = "an event file only replays";
      return false;
    }
    if (!ReplayEventFile(path, result, error)) return false;
  }
  hash = DocumentHash(TPaperState::Of(result.P()));
  return true;
}

}  // namespace kp::corpus

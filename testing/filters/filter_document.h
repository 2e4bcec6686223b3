// A document for the filter commands: a 64 × 64 layer of a varied pattern
// (transparent, faint and opaque pixels) under a soft elliptical mask, the
// fake host and a scripted filter dialog seam.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "document/document_history.h"
#include "document/document_work.h"
#include "document/layer.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper_state.h"
#include "document/undo_ex.h"
#include "events/event_mngr.h"
#include "events/packet_format.h"
#include "filters/filter_commands.h"
#include "filters/filter_ui.h"
#include "filters/flt4core.h"
#include "testing/document/paper_fixture.h"
#include "testing/filters/filter_layer.h"

namespace kp::testing {

// Answers ObtainParams from a table of records by kind; counts the calls.
class ScriptedFilterUi : public IFilterUi {
 public:
  std::map<uint8_t, std::vector<uint8_t>> records;
  std::function<void(CFlt4Core&)> duringDialog;  // previews while the "dialog" is open
  bool cancel = false;
  int calls = 0;
  bool lastRepeat = false;
  uint32_t primary = 0xFF102030u, secondary = 0xFFC0B0A0u;
  // The gradient map's choice: its stops and reverse flag (the keep-alpha
  // flag is the layer's, as the dialog gives it: the record has none).
  std::shared_ptr<const CColorSlotGroup> gradStops;
  uint8_t gradReverse = 0;

  bool ObtainParams(FilterKind kind, CFlt4Core& run, bool repeat, TFilterParams& params) override {
    ++calls;
    lastRepeat = repeat;
    if (duringDialog) duringDialog(run);
    if (cancel) return false;
    if (SFltGradMap* map = params.As<SFltGradMap>()) {
      map->Slots = gradStops;
      map->Reverse = gradReverse;
      map->KeepAlpha = run.Layer() && run.Layer()->ProtectAlpha ? 1 : 0;
      return gradStops != nullptr;
    }
    const auto it = records.find(CodeByte(kind));
    const std::span<uint8_t> record = params.PlainBytes();
    if (it == records.end() || record.empty()) return false;
    // The scripted bytes over a zeroed record of the kind's type.
    std::memset(record.data(), 0, record.size());
    std::memcpy(record.data(), it->second.data(), std::min(it->second.size(), record.size()));
    return true;
  }
  void ToolColors(uint32_t& p, uint32_t& s) override {
    p = primary;
    s = secondary;
  }
};

template <class Record>
std::vector<uint8_t> BytesOf(const Record& r) {
  const auto b = r.ToBytes();
  return {b.begin(), b.end()};
}

class FilterDocument : public PaperTest {
 protected:
  void SetUp() override {
    previousUi_ = InstallFilterUi(&ui);
    ClearRepeatStateForTests();
    Fresh();
  }
  void TearDown() override {
    InstallFilterUi(previousUi_);
    ClearRepeatStateForTests();
  }
  // A new document with the pattern and (unless without) the soft mask.
  void Fresh(bool withMask = true) {
    flow.reset();
    paper.reset();
    NewDocument(64, 64);
    CLayerData& layer = *TPaperState::Of(*paper).LayerAt(0);
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 0; x < 64; ++x) layer.Pixels->SetPixel(x, y, NoisePixel(7, x, y));
    if (withMask) {
      const TMaskFn soft = SoftEllipse(64, 64);
      auto mask = std::make_unique<CMaskData>(0, 64, 64);
      for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
          if (const uint8_t v = soft(x, y)) mask->Channel->SetPixel(x, y, v);
      ASSERT_EQ(TPaperState::Of(*paper).MaskManager().InsertMask(0, std::move(mask)), 0);
      TPaperState::Of(*paper).MaskManager().Current = 0;
    }
    ASSERT_TRUE(IDocumentWork::Of(*paper).SyncFlowImage(*flow, 0, false));
  }
  CLayerData& Layer() { return *TPaperState::Of(*paper).LayerAt(0); }
  CEventMngr& Events() { return TPaperState::Of(*paper).EventManager(); }
  std::vector<uint32_t> Pixels() {
    std::vector<uint32_t> v;
    for (int32_t y = 0; y < Layer().Pixels->Height(); ++y)
      for (int32_t x = 0; x < Layer().Pixels->Width(); ++x) v.push_back(Layer().Pixels->GetPixel(x, y));
    return v;
  }
  std::vector<uint32_t> WorkPixels() {
    std::vector<uint32_t> v;
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 0; x < 64; ++x) v.push_back(flow->PixelAt(x, y));
    return v;
  }
  int32_t UndoCount() {
    return IDocumentHistory::Of(*paper).UndoManager()
               ? IDocumentHistory::Of(*paper).UndoManager()->UndoCount()
               : 0;
  }
  int32_t RedoCount() {
    return IDocumentHistory::Of(*paper).UndoManager()
               ? IDocumentHistory::Of(*paper).UndoManager()->RedoCount()
               : 0;
  }
  // The record's committed bytes.
  std::vector<uint8_t> RecordBytes() {
    std::vector<uint8_t> bytes(Events().CommittedEnd());
    if (!bytes.empty()) Events().Bytes().Read(0, bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
  }
  int32_t MaskAt(int32_t x, int32_t y) {
    const CMaskData* m = TPaperState::Of(*paper).CurrentMask();
    return CMaskData::HasMask(m) ? m->ValueAtCanvas(x, y) : 255;
  }
  // The bytes after the code of the last packet the record holds.
  bool LastPacket(uint8_t& category, uint8_t& code, std::vector<uint8_t>& body) {
    PacketWalker walk(Events().Bytes(), 0, Events().CommittedEnd());
    PacketInfo info, last;
    bool any = false;
    while (walk.Next(info) == PacketStatus::kOk) {
      last = info;
      any = true;
    }
    if (!any) return false;
    category = last.category;
    code = last.code;
    body.resize(last.length);
    return last.length == 0 || Events().Bytes().Read(last.position + 2, body.data(), last.length);
  }
  bool Undo() {
    TRectLTRB r;
    return IDocumentHistory::Of(*paper).Undo(flow.get(), 0, r);
  }
  bool Redo() {
    TRectLTRB r;
    return IDocumentHistory::Of(*paper).Redo(flow.get(), 0, r);
  }

  ScriptedFilterUi ui;

 private:
  IFilterUi* previousUi_ = nullptr;
};

}  // namespace kp::testing

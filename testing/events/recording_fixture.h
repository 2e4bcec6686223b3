// A recorder reading a fake source, and the helpers the recording tests read
// a record with: the packets of a range, the bytes of a packet.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "events/event_mngr.h"
#include "events/event_names.h"
#include "events/packet_format.h"
#include "testing/events/fake_record_source.h"
#include "testing/raster/fake_host.h"

namespace kp::testing {

// (category, code); printed as a pair by gtest.
using Kind = std::pair<int, int>;

struct Packet {
  PacketInfo info;
  std::vector<uint8_t> bytes;  // after the two code bytes: block and payload
  Kind kind() const { return {info.category, info.code}; }
};

// Every packet of [from, to); a packet that cannot be measured fails the
// test.
inline std::vector<Packet> PacketsOf(const CEventMngr& m, uint32_t from, uint32_t to) {
  std::vector<Packet> packets;
  PacketWalker walker(m.Bytes(), from, to);
  for (;;) {
    Packet p;
    const PacketStatus status = walker.Next(p.info);
    if (status == PacketStatus::kEnd) break;
    if (status != PacketStatus::kOk) {
      ADD_FAILURE() << "unmeasurable packet at " << p.info.position;
      break;
    }
    p.bytes.resize(p.info.length);
    if (p.info.length) {
      EXPECT_EQ(m.ReadAcross(p.info.position + 2, p.bytes.data(), p.info.length), p.info.length);
    }
    packets.push_back(std::move(p));
  }
  return packets;
}

inline std::vector<Kind> KindsOf(const std::vector<Packet>& packets) {
  std::vector<Kind> kinds;
  for (const Packet& p : packets) kinds.push_back(p.kind());
  return kinds;
}

// A document of two 64 × 48 layers, layer 0 and mask 0 current; the
// recorder reads it and records.
inline bool StartRecorder(CEventMngr& m, FakeRecordSource& source) {
  source.document.currentLayer = 0;
  source.document.currentMask = 0;
  TRecLayerState layer;
  layer.blockWidth = 64;
  layer.blockHeight = 48;
  source.layers[0] = layer;
  source.layers[1] = layer;
  m.SetSource(&source);
  return m.StartRecording(nullptr, nullptr, 80, 80);
}

class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(StartRecorder(m, source)); }
  // The packets appended by an operation: [mark, WritePos).
  void Mark() { mark = m.WritePos(); }
  std::vector<Packet> SinceMark() const { return PacketsOf(m, mark, m.WritePos()); }
  std::vector<Kind> KindsSinceMark() const { return KindsOf(SinceMark()); }
  // The last packet of a kind since the mark; fails the test when absent.
  Packet LastSinceMark(Kind kind) const {
    const std::vector<Packet> packets = SinceMark();
    for (auto it = packets.rbegin(); it != packets.rend(); ++it)
      if (it->kind() == kind) return *it;
    ADD_FAILURE() << "no packet (" << kind.first << "," << kind.second << ")";
    return {};
  }

  fakes::ScopedFakeHost host;
  FakeRecordSource source;
  CEventMngr m{nullptr, CEventMngr::kDocumentExpectedBytes, CEventMngr::kDocumentSegmentSize};
  uint32_t mark = 0;
};

}  // namespace kp::testing

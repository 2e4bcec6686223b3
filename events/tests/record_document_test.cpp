// The recording operations the document writes itself, and the roll-back of
// a step that could not be finished.
#include <gtest/gtest.h>

#include <vector>

#include "events/command_packet.h"
#include "events/event_mngr.h"
#include "events/packet_format.h"
#include "testing/events/command_steps.h"
#include "testing/events/recording_fixture.h"
#include "testing/raster/fake_host.h"

namespace kp {
namespace {

class DocumentRecording : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m.StartRecording(nullptr, nullptr, 40, 40)); }
  std::vector<uint8_t> Bytes(uint32_t from, uint32_t to) {
    std::vector<uint8_t> v(to - from);
    EXPECT_EQ(m.ReadAcross(from, v.data(), to - from), to - from);
    return v;
  }

  fakes::ScopedFakeHost host;
  CEventMngr m{nullptr, CEventMngr::kDocumentExpectedBytes, CEventMngr::kDocumentSegmentSize};
};

TEST_F(DocumentRecording, PacketsOfTheNewCanvasStartAndBackground) {
  uint32_t start = m.WritePos();
  ASSERT_TRUE(testing::RecordNewCanvasStep(m, 800, 600, 640, 480, 350, false, true));
  EXPECT_EQ(m.StepCount(), 1);
  std::vector<uint8_t> canvas = Bytes(start, m.WritePos());
  ASSERT_EQ(canvas.size(), 2u + evp::new_canvas::kBlock);
  EXPECT_EQ(canvas[0], 2);
  EXPECT_EQ(canvas[1], 8);
  const uint8_t* block = canvas.data() + 2;
  EXPECT_EQ(GetLEInt(block + evp::new_canvas::kCanvasWidth), 800);
  EXPECT_EQ(GetLEInt(block + evp::new_canvas::kLayerHeight), 480);
  EXPECT_EQ(GetLEInt(block + evp::new_canvas::kResolution), 350);
  EXPECT_EQ(block[evp::new_canvas::kHasBackground], 0xFF);
  EXPECT_EQ(block[evp::new_canvas::kOpaqueLayer], 0);

  // The start of recording and the background colour follow the document
  // group: all of it the first time, then (0,8) alone.
  start = m.WritePos();
  ASSERT_TRUE(m.WriteRecordingStart());
  EXPECT_EQ(testing::KindsOf(testing::PacketsOf(m, start, m.WritePos())),
            (std::vector<testing::Kind>{{0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 8}, {0, 12}, {2, 254}}));

  start = m.WritePos();
  ASSERT_TRUE(m.RecordCommand(TCommandPacket::Of(ImageCode::kBackgroundColour, SImageBackgroundPacket{0x123456})));
  EXPECT_EQ(Bytes(start, m.WritePos()),
            (std::vector<uint8_t>{0, 8, 0xFF, 0xFF, 0xFF, 0xFF, 2, 1, 0x56, 0x34, 0x12, 0}));
  EXPECT_EQ(m.StepCount(), 3);
}

TEST_F(DocumentRecording, NotRecordingWritesNothing) {
  ASSERT_TRUE(m.WriteEndMarker());
  const uint32_t end = m.WritePos();
  EXPECT_FALSE(m.RecordCommand(TCommandPacket::Of(ImageCode::kBackgroundColour, SImageBackgroundPacket{0})));
  EXPECT_FALSE(testing::RecordNewCanvasStep(m, 1, 1, 1, 1, 0, false, false));
  EXPECT_TRUE(m.WriteRecordingStart());
  EXPECT_EQ(m.WritePos(), end);
}

TEST_F(DocumentRecording, RollBackRemovesWhatWasNotCommitted) {
  ASSERT_TRUE(m.RecordCommand(TCommandPacket::Of(ImageCode::kBackgroundColour, SImageBackgroundPacket{1})));
  const uint32_t committed = m.CommittedEnd();
  // A state packet and a stroke begin of a step that is never finished.
  std::vector<uint8_t> state(m.StateCache(12).size(), 0);
  ASSERT_EQ(m.WriteStateIfChanged(12, state.data(), uint32_t(state.size()), true), 1);
  uint8_t begin[4] = {};
  ASSERT_TRUE(m.AppendPacketCode(23, 0, begin, sizeof begin));
  uint32_t bit12;
  StateValidBit(12, bit12);
  ASSERT_TRUE(m.ValidWord() & bit12);

  EXPECT_FALSE(m.RollBackTo(committed - 1));  // into the committed record
  EXPECT_FALSE(m.RollBackTo(m.WritePos() + 1));
  EXPECT_TRUE(m.RollBackTo(committed));
  EXPECT_EQ(m.WritePos(), committed);
  EXPECT_FALSE(m.ValidWord() & bit12);  // written again before the next packet
  EXPECT_EQ(m.StepCount(), 1);
  EXPECT_TRUE(m.RollBackTo(committed));  // nothing to remove
}

}  // namespace
}  // namespace kp

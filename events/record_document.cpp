// The recorder's writer of a command's step (the packet a document command
// makes of itself, events/command_packet.h) and the record's start marker.
#include <string>

#include "events/command_packet.h"
#include "events/event_mngr.h"
#include "events/packet_codecs_state.h"

namespace kp {

std::vector<uint8_t> TCommandPacket::Bytes() const {
  const std::span<const uint8_t> bytes = CodecBytes();
  std::vector<uint8_t> out(bytes.begin(), bytes.end());
  for (std::span<const uint8_t> piece : pieces_) out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

bool CEventMngr::RecordAfterAppState(uint8_t category, uint8_t code, const void* block,
                                     uint32_t blockLength, const void* payload,
                                     uint32_t payloadLength) {
  if (!IsRecording()) return false;
  const uint32_t start = writePos_;
  if (!WriteAppState() ||
      !RecordPacketCode(category, code, block, blockLength, payload, payloadLength))
    return Fail(start);
  return true;
}

bool CEventMngr::WriteRecordingStart() {
  if (!IsRecording()) return true;
  return RecordAfterAppState(evcat::kImage, CodeByte(ImageCode::kRecordingStart), nullptr, 0);
}

bool CEventMngr::RecordCommand(const TCommandPacket& packet) {
  if (!packet.Described() || !IsRecording()) return false;
  const std::span<const uint8_t> bytes = packet.CodecBytes();
  const uint32_t blockLength = packet.BlockLength();
  if (bytes.size() < blockLength) return false;
  const uint32_t start = writePos_;
  // The step's own state packets first.
  for (const TCommandPacket::TLeadingState& state : packet.LeadingStates()) {
    if (state.bytes.size() < state.blockLength) return Fail(start);
    if (state.cached) {
      if (WriteStateIfChanged(state.code, state.bytes.data(),
                              static_cast<uint32_t>(state.bytes.size()), true) == 2)
        return Fail(start);
      continue;
    }
    if (!AppendPacketCode(evcat::kState, state.code, state.bytes.data(), state.blockLength,
                          state.bytes.data() + state.blockLength,
                          static_cast<uint32_t>(state.bytes.size() - state.blockLength)))
      return Fail(start);
    uint32_t bit = 0;
    if (StateValidBit(state.code, bit) == StateCodeKind::kWithBit) validWord_ |= bit;
  }
  if (packet.FontName()) fontName_ = *packet.FontName();
  // Then the groups.
  switch (packet.StepState()) {
    case TStepState::kAppStatus: {
      const auto app = SAppStatusPacket::Current().Encode();
      if (WriteStateIfChanged(StateCode::kAppStatus, app.data(), app.size()) == 2)
        return Fail(start);
      break;
    }
    case TStepState::kDocument:
      if (!WriteAppState()) return Fail(start);
      break;
    case TStepState::kAll:
      if (!WritePendingState()) return Fail(start);
      break;
  }
  // A gradation fill replays with the stops last written: they go first
  // whenever they changed, whether or not the stroke uses a gradation.
  if (packet.WritesGradation() && WriteGradation(true) == 2) return Fail(start);
  const uint8_t pair[2] = {packet.Category(), packet.Code()};
  if (!AppendPacket(pair, bytes.data(), blockLength, bytes.data() + blockLength,
                    static_cast<uint32_t>(bytes.size() - blockLength)))
    return Fail(start);
  for (std::span<const uint8_t> piece : packet.Pieces()) {
    const uint32_t n = static_cast<uint32_t>(piece.size());
    if (n && WriteAcross(writePos_, piece.data(), n) != n) return Fail(start);
  }
  if (!CommitPacket()) return Fail(start);
  // The layer list changed under the current layer: name it again next time.
  if (packet.NamesLayerAgain()) validWord_ &= ~kLayerStateBit;
  return true;
}

}  // namespace kp

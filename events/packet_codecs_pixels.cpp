#include "events/packet_codecs_pixels.h"

#include "events/packet_block_io.h"

namespace kp {
using pkio::BlockAndPayloadAre;
using pkio::PutBytes;
using pkio::TBlockIn;

// ---- category 12 -----------------------------------------------------------------------

std::array<uint8_t, SImagePacket::kBlock> SImagePacket::Block() const {
  namespace id = evp::image_data;
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + id::kLayer, layer);
  PutLEInt(b.data() + id::kWidth, width);
  PutLEInt(b.data() + id::kHeight, height);
  b[id::kBitsPerPixel] = bitsPerPixel;
  b[id::kHasAttributes] = hasAttributes;
  PutLE32(b.data() + id::kPayloadLength, PayloadLength());
  PutLE16(b.data() + id::kNameLength, static_cast<uint16_t>(name.size()));
  PutLE32(b.data() + id::kPixelBytes, pixelBytes);
  return b;
}

std::vector<uint8_t> SImagePacket::Encode() const {
  std::vector<uint8_t> out = pkio::Joined(Block(), attributes);
  out.insert(out.end(), name.begin(), name.end());
  out.insert(out.end(), pixels.begin(), pixels.end());
  if (PayloadLength() % 2) out.push_back(pad);
  return out;
}

PacketDecode SImagePacket::Decode(std::span<const uint8_t> bytes, SImagePacket& out) {
  namespace id = evp::image_data;
  if (bytes.size() < kBlock) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.layer = in.U16(id::kLayer);
  out.width = in.Int(id::kWidth);
  out.height = in.Int(id::kHeight);
  out.bitsPerPixel = in.U8(id::kBitsPerPixel);
  out.hasAttributes = in.U8(id::kHasAttributes);
  out.pixelBytes = in.U32(id::kPixelBytes);
  if (out.hasAttributes > 1 || out.bitsPerPixel != kBitsPerPixel ||
      !PacketSideOk(out.width, out.height))
    return PacketDecode::kBadValue;
  // Every pixel of the image is in the packet, and the payload is exactly
  // the attributes, the name and the pixels (with the pad byte of an odd
  // length).
  const uint64_t pixels = uint64_t(out.width) * uint64_t(out.height) * 4;
  if (out.pixelBytes != pixels) return PacketDecode::kBadValue;
  const uint32_t attributes = out.hasAttributes ? id::kAttributeSize : 0;
  const uint16_t nameLength = in.U16(id::kNameLength);
  const uint64_t payload = in.U32(id::kPayloadLength);
  if (payload != attributes + uint64_t(nameLength) + pixels ||
      !BlockAndPayloadAre(bytes, kBlock, EvenLength(payload)))
    return PacketDecode::kBadSize;
  std::span<const uint8_t> rest = bytes.subspan(kBlock);
  out.attributes = rest.first(attributes);
  out.name = rest.subspan(attributes, nameLength);
  out.pixels = rest.subspan(attributes + nameLength, out.pixelBytes);
  out.pad = payload % 2 ? rest.back() : 0;
  return PacketDecode::kOk;
}

// ---- category 13 -----------------------------------------------------------------------

void PutCoverageData(uint8_t* at, const TCoverageData& c) {
  PutLEInt(at, c.left);
  PutLEInt(at + 4, c.top);
  PutLEInt(at + 8, c.width);
  PutLEInt(at + 12, c.height);
  PutLE32(at + 16, static_cast<uint32_t>(c.payload.size()));
  PutLE32(at + 20, c.unpacked);
  PutLE32(at + 24, c.packed);
}

namespace {

void PutCoverageFields(uint8_t* block, uint32_t kindOffset, const TCoverageFields& f) {
  block[kindOffset] = f.kind;
  block[kindOffset + 1] = f.combine;
  block[kindOffset + 2] = f.toolOption;
  block[kindOffset + 3] = f.optionFlag;
  PutLE16(block + kindOffset + 4, f.toolValue);
}

TCoverageFields CoverageFieldsAt(const TBlockIn& in, uint32_t kindOffset) {
  return {in.U8(kindOffset), in.U8(kindOffset + 1), in.U8(kindOffset + 2),
          in.U8(kindOffset + 3), in.U16(kindOffset + 4)};
}

// Reads and checks the coverage of a block of `block` bytes.
PacketDecode DecodeCoverage(std::span<const uint8_t> bytes, uint32_t block, uint32_t rectOffset,
                            TCoverageData& c) {
  const TBlockIn in{bytes.data()};
  const uint32_t payload = in.U32(rectOffset + 16);
  if (!BlockAndPayloadAre(bytes, block, payload)) return PacketDecode::kBadSize;
  c.left = in.Int(rectOffset);
  c.top = in.Int(rectOffset + 4);
  c.width = in.Int(rectOffset + 8);
  c.height = in.Int(rectOffset + 12);
  c.unpacked = in.U32(rectOffset + 20);
  c.packed = in.U32(rectOffset + 24);
  c.payload = bytes.subspan(block);
  if (c.packed > payload) return PacketDecode::kBadSize;
  if (!PacketSideOk(c.width, c.height) || uint64_t(c.width) * uint64_t(c.height) != c.unpacked)
    return PacketDecode::kBadValue;
  return PacketDecode::kOk;
}

std::vector<uint8_t> JoinedCoverage(std::span<const uint8_t> block, const TCoverageData& c) {
  std::vector<uint8_t> out(block.size() + c.payload.size());
  std::copy(block.begin(), block.end(), out.begin());
  std::copy(c.payload.begin(), c.payload.end(), out.begin() + static_cast<std::ptrdiff_t>(block.size()));
  return out;
}

}  // namespace

std::array<uint8_t, SCoveragePacket::kBlock> SCoveragePacket::Block() const {
  namespace cv = evp::coverage;
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + cv::kLayer, layer);
  PutLE16(b.data() + cv::kMask, mask);
  PutLEInt(b.data() + cv::kBlockWidth, blockWidth);
  PutLEInt(b.data() + cv::kBlockHeight, blockHeight);
  PutLEInt(b.data() + cv::kSeedX, seed.x);
  PutLEInt(b.data() + cv::kSeedY, seed.y);
  PutCoverageFields(b.data(), cv::kKind, options);
  PutCoverageData(b.data() + cv::kLeft, coverage);
  return b;
}

std::vector<uint8_t> SCoveragePacket::Encode() const { return JoinedCoverage(Block(), coverage); }

PacketDecode SCoveragePacket::Decode(std::span<const uint8_t> bytes, SCoveragePacket& out) {
  namespace cv = evp::coverage;
  if (bytes.size() < kBlock) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.layer = in.U16(cv::kLayer);
  out.mask = in.U16(cv::kMask);
  out.blockWidth = in.Int(cv::kBlockWidth);
  out.blockHeight = in.Int(cv::kBlockHeight);
  out.seed = {in.Int(cv::kSeedX), in.Int(cv::kSeedY)};
  out.options = CoverageFieldsAt(in, cv::kKind);
  return DecodeCoverage(bytes, kBlock, cv::kLeft, out.coverage);
}

std::array<uint8_t, SCoverageExPacket::kBlock> SCoverageExPacket::Block() const {
  namespace cx = evp::coverage_ex;
  std::array<uint8_t, kBlock> bl{};
  PutLE16(bl.data() + cx::kLayer, layer);
  PutLE16(bl.data() + cx::kMask, mask);
  PutLEInt(bl.data() + cx::kAX, a.x);
  PutLEInt(bl.data() + cx::kAY, a.y);
  PutLEInt(bl.data() + cx::kBX, b.x);
  PutLEInt(bl.data() + cx::kBY, b.y);
  PutLEInt(bl.data() + cx::kCX, c.x);
  PutLEInt(bl.data() + cx::kCY, c.y);
  PutBytes(bl.data() + cx::kCY + 4, unused1);
  PutCoverageFields(bl.data(), cx::kKind, options);
  PutLE16(bl.data() + cx::kToolValue + 2, unused2);
  PutCoverageData(bl.data() + cx::kLeft, coverage);
  return bl;
}

std::vector<uint8_t> SCoverageExPacket::Encode() const { return JoinedCoverage(Block(), coverage); }

PacketDecode SCoverageExPacket::Decode(std::span<const uint8_t> bytes, SCoverageExPacket& out) {
  namespace cx = evp::coverage_ex;
  if (bytes.size() < kBlock) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.layer = in.U16(cx::kLayer);
  out.mask = in.U16(cx::kMask);
  out.a = {in.Int(cx::kAX), in.Int(cx::kAY)};
  out.b = {in.Int(cx::kBX), in.Int(cx::kBY)};
  out.c = {in.Int(cx::kCX), in.Int(cx::kCY)};
  in.Bytes(cx::kCY + 4, out.unused1);
  out.options = CoverageFieldsAt(in, cx::kKind);
  out.unused2 = in.U16(cx::kToolValue + 2);
  return DecodeCoverage(bytes, kBlock, cx::kLeft, out.coverage);
}

}  // namespace kp

// Builders of older event records and older layered images, written from
// the formats' layout (no sample files exist): records as opcode + payload
// bytes, images as header, packed layers and event part.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "events/older_event_stream.h"
#include "raster/mymemory.h"

namespace kp::testing {

class OlderRecord {
 public:
  OlderRecord& Op(uint16_t opcode) { return U16(opcode); }
  OlderRecord& U8(uint8_t v) {
    bytes.push_back(static_cast<char>(v));
    return *this;
  }
  OlderRecord& U16(uint16_t v) {
    bytes.append(reinterpret_cast<const char*>(&v), 2);
    return *this;
  }
  OlderRecord& I16(int16_t v) { return U16(static_cast<uint16_t>(v)); }
  OlderRecord& U32(uint32_t v) {
    bytes.append(reinterpret_cast<const char*>(&v), 4);
    return *this;
  }
  OlderRecord& Rgb(uint32_t colour) {
    return U8(uint8_t(colour >> 16)).U8(uint8_t(colour >> 8)).U8(uint8_t(colour));
  }
  // The 17-byte settings block of a stroke: layer, colour, flags, minimum
  // size, width, gamma, effect, env, speed (each × 256).
  OlderRecord& Settings(uint8_t layer, uint32_t colour, float width, uint8_t flags = 0) {
    U8(layer).Rgb(colour).U8(flags);
    U16(0).U16(uint16_t(width * 256)).U16(256).U16(256 * 50).U16(256 * 10).U16(256);
    return *this;
  }
  // Records.
  OlderRecord& Canvas(uint16_t w, uint16_t h) { return Op(kOlderNewCanvas).U16(w).U16(h); }
  OlderRecord& End() { return Op(kOlderEndOpcode); }
  OlderRecord& Stroke(uint8_t pen, uint8_t layer, uint32_t colour, float width,
                      const std::vector<TOlderPoint>& points, int32_t announced = -1) {
    Op(pen).Settings(layer, colour, width);
    auto point = [this](const TOlderPoint& p) {
      I16(int16_t(p.X)).I16(int16_t(p.Y)).I16(int16_t(p.Pressure * 1024));
    };
    point(points[0]);
    U16(uint16_t(announced >= 0 ? announced : int32_t(points.size()) - 1));
    for (size_t i = 1; i < points.size(); ++i) point(points[i]);
    return *this;
  }
  OlderRecord& Polygon(uint16_t opcode, uint8_t layer, uint32_t colour,
                       const std::vector<TPoint>& points) {
    Op(opcode).U8(layer);
    if (opcode == kOlderFillPolygon) Rgb(colour);
    U16(uint16_t(points.size()));
    for (const TPoint& p : points) I16(int16_t(p.x)).I16(int16_t(p.y));
    return *this;
  }
  OlderRecord& Rect(uint16_t opcode, uint8_t layer, int16_t l, int16_t t, int16_t w, int16_t h,
                    uint32_t colour = 0) {
    Op(opcode).U8(layer).I16(l).I16(t).I16(w).I16(h);
    if (opcode == kOlderFillRect) Rgb(colour);
    return *this;
  }
  OlderRecord& Markers(int32_t count) {
    for (int32_t i = 0; i < count; ++i) Op(uint16_t(kOlderMarkerFirst + i));
    return *this;
  }

  std::string bytes;
};

// A memory block holding the bytes, read position 0.
inline void FillMemory(TMyMemory& memory, const std::string& bytes) {
  memory.Clear();
  memory.WriteExact(bytes.data(), int64_t(bytes.size()));
}

// Adopts the record into the packet; false when refused.
inline bool Adopt(TEventPacket& packet, const std::string& bytes, bool* isProtected = nullptr,
                  TOlderExtent* extent = nullptr) {
  TMyMemory source(256);
  FillMemory(source, bytes);
  TOlderExtent e;
  bool p = false;
  const bool ok = packet.ValidateAndAdopt(source, e, p);
  if (isProtected) *isProtected = p;
  if (extent) *extent = e;
  return ok;
}

}  // namespace kp::testing

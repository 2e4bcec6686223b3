// TEventPacket: the drawing record of the earlier product line (".qde"
// event files and the event part of ".qdb" images).
//
// The record is a sequence of records, each a 16-bit opcode and a payload
// whose length the opcode fixes (strokes and polygons carry a count). The
// program never records in this format: a record is checked when it comes
// in (ValidateAndAdopt), played one record per call by the older player
// (playback/older_player.h) and may be saved again. The readers give plain
// values; the player maps a stroke's settings onto its paint stroke.
//
// Marker words: sixteen opcodes without payload (768..783) that the earlier
// line scattered through a record to mark it as protected. They are only a
// mark that the record came from a protected drawing: anyone can strip or
// add them, so they protect nothing. A record holding some but not all of
// them is taken as damaged.
//
// Every read of the record goes through checked reads: a record cut short
// is refused by the check, and the player's readers fail rather than read
// past the end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "raster/geometry.h"
#include "raster/mymemory.h"

namespace kp {

inline constexpr uint16_t kOlderEndOpcode = 0xFFFF;
inline constexpr uint16_t kOlderMarkerFirst = 768;
inline constexpr int32_t kOlderMarkerCount = 16;
// Records a marked save needs at least, and the share of the record the
// markers are spread over (the first 16/18).
inline constexpr int32_t kOlderMarkedMinRecords = 48;
inline constexpr int32_t kOlderMarkerSpread = 18;

// The opcodes of the record.
enum : uint16_t {
  kOlderNewLayer = 256,
  kOlderDeleteLayer = 257,
  kOlderMergeVisible = 258,
  kOlderDuplicateLayer = 259,
  kOlderMoveLayer = 260,
  kOlderMergeDown = 261,
  kOlderWriteBack = 272,
  kOlderSelectLayer = 273,
  kOlderLayerVisible = 274,
  kOlderLayerDensity = 275,
  kOlderLayerBlend = 276,
  kOlderFlipVisibility = 277,
  kOlderFlipLayerVertical = 288,
  kOlderFlipLayerHorizontal = 289,
  kOlderTurnLayerHalf = 290,
  kOlderInvertLayer = 291,
  kOlderClearLayer = 292,
  kOlderFillLayer = 293,
  kOlderShiftLayer = 294,
  kOlderEraseRect = 295,
  kOlderFillRect = 296,
  kOlderErasePolygon = 297,
  kOlderFillPolygon = 304,
  kOlderStraightStroke = 305,
  kOlderNewCanvas = 512,
  kOlderBackground = 513,
  kOlderCanvasSize = 514,
  kOlderResample = 515,
  kOlderTurnRight = 516,
  kOlderTurnLeft = 517,
  kOlderClearAllUndo = 518,
  kOlderClearLayerUndo = 519,
  kOlderCanvasMarker = 520,
  kOlderFlipImageVertical = 528,
  kOlderFlipImageHorizontal = 529,
  kOlderTurnImageHalf = 530,
  kOlderInvertImage = 531,
};

inline bool IsOlderMarker(uint16_t opcode) {
  return opcode >= kOlderMarkerFirst && opcode < kOlderMarkerFirst + kOlderMarkerCount;
}
// A stroke record (pen kinds 0..4).
inline bool IsOlderStroke(uint16_t opcode) { return opcode <= 4; }

// The payload length of the record whose payload starts at payload, of
// which available bytes are there: the length (counted payloads read their
// count; 0 for the end opcode), −1 for an opcode the format does not
// define (the markers included), −2 when the count itself is cut off.
int64_t OlderPayloadLength(uint16_t opcode, const uint8_t* payload, int64_t available);

// The largest canvas width and height the record names.
struct TOlderExtent {
  int32_t Width = 0, Height = 0;
};

// One point of a stroke: canvas coordinates and pressure (the stored
// value / 1024).
struct TOlderPoint {
  float X = 0, Y = 0, Pressure = 0;
};

// The 17-byte settings block of a stroke: layer, colour (0x00RRGGBB), the
// pressure flags and the six values (the stored word / 256). Read is set
// once the block was read whole.
struct TOlderStrokeSettings {
  bool Read = false;
  uint8_t Layer = 0;
  uint32_t Colour = 0;
  bool PressureSize = false, PressureOpacity = false, PressureEdge = false;
  float MinSize = 0, Width = 0, Gamma = 0, Effect = 0, Env = 0, Speed = 0;
};

class TEventPacket {
 public:
  TEventPacket();
  TEventPacket(const TEventPacket&) = delete;
  TEventPacket& operator=(const TEventPacket&) = delete;

  // Empties the stream; RecordCount 0, no stroke open.
  void Clear();
  // Checks the record from the source's read position. At the end opcode
  // the bytes up to and including it become the stream (read position 0)
  // and the result tells whether the record is sound: no markers (not
  // protected) or all sixteen (protected). An undefined opcode, a record
  // cut short, a first record other than 512 or 520, or some markers but
  // not all give false and leave the stream as it was. Bytes after the end
  // opcode are not adopted, so that StepBackOpcode cuts the end opcode
  // itself and records appended later play.
  bool ValidateAndAdopt(TMyMemory& source, TOlderExtent& extent, bool& isProtected);
  // The whole file through ValidateAndAdopt; false when it cannot be read.
  bool LoadFromFile(const std::string& path, TOlderExtent& extent, bool& isProtected);
  // Writes the record from its start through its end opcode to the file
  // (through a temporary file: a failed save leaves the old one). With
  // markers, a record of fewer than 48 records is not saved; the sixteen
  // marker words go before every (RecordCount ÷ 18)-th record in an order
  // drawn from the generator seeded with markerSeed. False for an opcode
  // the format does not define, a marker already in the stream, a record
  // cut short or without its end opcode, or a failed write.
  bool SaveToFile(const std::string& path, bool withMarkers, uint32_t markerSeed);
  // Appends the end opcode and counts it.
  bool AppendEnd();
  // The write end moves back one opcode, so that what is appended next
  // replaces the end opcode.
  bool StepBackOpcode();
  // Appends a whole record (tests and tools that build records).
  bool AppendRecord(uint16_t opcode, const void* payload, int32_t size);

  // ---- reading for the player ----
  // The opcode at the read position (advancing); 0xFFFF when none is left
  // (the record then ends).
  uint16_t NextOpcode();
  // The bytes from the read position hold no whole record (marker words
  // before it stepped over): the record ends inside one or nothing is left.
  // A player asked to go on there makes no progress, so a caller that loops
  // ends on this.
  bool EndsInsideRecord() const;
  // Whether the next record stands whole (the player's first test): the
  // opcode and its payload, and at least 8 bytes from the opcode on for the
  // canvas records 512, 514, 515 and 520.
  bool NextRecordWhole() const;
  // The payload readers; each reads its fields in order and fails (reading
  // nothing further) when the record ends first.
  bool ReadU8(uint8_t& value) { return Stream.ReadU8(value); }
  bool ReadU16(uint16_t& value) { return Stream.ReadU16(value); }
  bool ReadI16(int16_t& value) { return Stream.ReadI16(value); }
  // Three bytes red, green, blue as 0x00RRGGBB.
  bool ReadColour(uint32_t& colour);
  // Layer and width, height (512, 515, 520) and anchor (514).
  bool ReadCanvasSize(uint16_t& width, uint16_t& height);
  // n points of x, y after a count.
  bool ReadPolygon(std::vector<TPoint>& points);
  // The 17-byte settings block.
  bool ReadStrokeSettings(TOlderStrokeSettings& settings);
  // A stroke record's settings, first point and count; InStroke and
  // PointsLeft are set (a stroke of no further points is not open). The
  // settings stand read (settings.Read) even when the rest of the record
  // could not be.
  bool ReadStrokeStart(TOlderStrokeSettings& settings, TOlderPoint& first);
  // One point of the open stroke; true when it was the last (InStroke then
  // clears). ok is false when the point could not be read (the stroke is
  // then closed).
  bool ReadStrokePoint(TOlderPoint& point, bool& ok);
  // The straight stroke (305): settings, pen kind (0..4 when sound), both
  // ends; the settings as with ReadStrokeStart.
  bool ReadStraightStroke(TOlderStrokeSettings& settings, int16_t& penKind, TPoint& from, TPoint& to);

  TMyMemory Stream;
  bool InStroke = false;
  int32_t PointsLeft = 0;
  int32_t RecordCount = 0;
};

}  // namespace kp

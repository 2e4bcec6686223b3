// What a document uses of the record that plays on it.
//
// While a record plays, the document's current stroke, pen renderer, nib
// and tone set are the player's own (made from the record's packets), so
// that replay never touches the tool window's settings. The player lives on
// a higher floor (playback/); it installs itself on the document for the
// time it plays (TPaper::SetReplayObjects) and takes itself off at its stop.
#pragma once

#include <cstdint>
#include <vector>

namespace kp {

class CColorSlotGroup;
class CPenRender;
class CPenShapeObj;
class CToneMngr;
class TStroke;

class IReplayObjects {
 public:
  virtual ~IReplayObjects() = default;
  virtual TStroke* ReplayStroke() = 0;
  virtual CPenRender* ReplayPenRender() = 0;
  // The nib the record has selected (a bitmap nib when one is in effect).
  virtual CPenShapeObj* ReplayPenShape() = 0;
  virtual CToneMngr* ReplayToneSet() = 0;
  // The gradation's colour slots the record has set.
  virtual CColorSlotGroup& ReplaySlots() = 0;
  // What the record said before the packet at hand, for the commands its
  // packets make: the version of the program that wrote it (major × 100 +
  // minor; 200 without its status packet) and the layer of its last layer
  // and mask packet (−1 before one).
  virtual int32_t RecordVersion() const = 0;
  virtual int32_t StateLayer() const = 0;
  // The colour range of the last colour-range packet (its parameter record,
  // then its list) handed over once; false when none waits.
  virtual bool TakeColourRange(std::vector<uint8_t>& bytes) = 0;
};

}  // namespace kp

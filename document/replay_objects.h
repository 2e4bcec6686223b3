// What a document uses of the record that plays on it.
//
// While a record plays, the document's current stroke, pen renderer, nib
// and tone set are the player's own (made from the record's packets), so
// that replay never touches the tool window's settings. The player lives on
// a higher floor (playback/); it installs itself on the document for the
// time it plays (TPaper::SetReplayObjects) and takes itself off at its stop.
#pragma once

namespace kp {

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
};

}  // namespace kp

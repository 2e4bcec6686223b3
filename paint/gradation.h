// Gradations: a list of colour stops laid out on the range 0..0x10000
// (CColorSlotGroup), a named gradation of a set with its drawing attributes
// (CGradObj), and the renderer that answers the colour of any pixel between
// a start and an end point in one of three shapes (CGradation).
//
// Stop colours are held as R, G, B bytes: colours in and out of this file are
// 0xAABBGGRR (red in the low byte); CGradation::Render swaps red and blue
// when it writes a TMTC pixel (0xAARRGGBB).
//
// Stops come from files and event packets, so every sum and product of
// their fields is computed in 64 bits and every float reaching an integer is
// saturated: any stop bytes give a colour, never undefined behaviour.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "raster/dib.h"
#include "raster/dynbuf.h"
#include "raster/geometry.h"

namespace kp {

// Where a stop takes its colour from (TColorSlot::ColorSource).
inline constexpr uint8_t kStopMainColor = 0, kStopSubColor = 1, kStopOwnColor = 255;

// One stop, 24 bytes; stored unchanged in gradation set files.
struct TColorSlot {
  uint8_t Used;       // 1 when the stop exists
  uint8_t Enabled;    // 1 when it takes part (active = Used and Enabled)
  uint8_t Separate;   // 0: a joint with the following stop (a hard step)
  uint8_t Alpha;
  int32_t Ordinal;    // the index the stop was initialised at
  uint8_t R, G, B;
  uint8_t ColorSource;  // kStopMainColor, kStopSubColor or kStopOwnColor
  int32_t Weight;     // length of the segment starting here (16.16 by convention)
  int32_t Start;      // laid-out position 0..0x10000 (computed)
  int32_t Span;       // laid-out length of the segment (computed)
};
static_assert(sizeof(TColorSlot) == 24);

void InitColorSlot(TColorSlot& stop, int32_t ordinal);
inline bool IsActiveSlot(const TColorSlot& stop) { return stop.Used != 0 && stop.Enabled != 0; }
// Alpha << 24 | B << 16 | G << 8 | R.
inline uint32_t SlotColor(const TColorSlot& stop) {
  return static_cast<uint32_t>(stop.Alpha) << 24 | static_cast<uint32_t>(stop.B) << 16 |
         static_cast<uint32_t>(stop.G) << 8 | stop.R;
}

// Shapes, colour maps and repeat modes of TGradAttr.
inline constexpr uint8_t kGradLinear = 0, kGradAngular = 1, kGradCircular = 2;
inline constexpr uint8_t kGradMapOneWay = 0, kGradMapBackAndForth = 1;
inline constexpr uint8_t kGradRepeatCounted = 0, kGradRepeatEndless = 1;

// The drawing attributes, 8 bytes.
struct TGradAttr {
  uint8_t OwnAttr = 0;     // keeps its own shape, map and repeat instead of the set's
  uint8_t Shape = 0;       // kGradLinear, kGradAngular, kGradCircular
  uint8_t ColorMap = 0;    // kGradMapOneWay, kGradMapBackAndForth
  uint8_t RepeatMode = 0;  // kGradRepeatCounted, kGradRepeatEndless
  int32_t RepeatCount = 1; // at least 1
};
static_assert(sizeof(TGradAttr) == 8);

void InitGradAttr(TGradAttr& attributes);

// A gradation holds at most this many stops.
inline constexpr int32_t kMaxColorSlots = 2729;

class CColorSlotGroup {
 public:
  explicit CColorSlotGroup(int32_t step = 16) { Init(step); }
  ~CColorSlotGroup() { Release(); }
  CColorSlotGroup(const CColorSlotGroup&) = delete;
  CColorSlotGroup& operator=(const CColorSlotGroup&) = delete;

  // Empty, with step (at least 4) fresh slots.
  void Init(int32_t step);
  // Release, then Init with the capacity (the present step when ≤ 0).
  void Reset(int32_t capacity);
  void Release();

  int32_t Step() const { return step_; }
  int32_t LastIndex() const { return lastIndex_; }
  int32_t Capacity() const { return slots_.Count; }
  int32_t TotalWeight() const { return totalWeight_; }
  int32_t FirstActiveIndex() const { return firstActive_; }
  int32_t LastActiveIndex() const { return lastActive_; }
  int32_t ActiveCount() const { return activeCount_; }
  const std::string& Name() const { return name_; }
  void SetName(std::string_view name) { name_ = name; }

  // Room for n stops: false from kMaxColorSlots + 1 on or when memory runs
  // out; grows by whole steps, the new slots fresh.
  bool EnsureCapacity(int32_t n);
  // Copies the stop to the index (growing the buffer); LastIndex rises to it.
  bool SetStop(int32_t index, const TColorSlot& stop);
  // An active stop of the colour (low three bytes R, G, B; the top byte
  // becomes the stop's ColorSource), weight and alpha.
  bool SetStopColor(int32_t index, uint32_t colour, int32_t weight, uint8_t alpha);
  // nullptr outside 0..LastIndex.
  const TColorSlot* GetStop(int32_t index) const;
  // The stop array and its size in bytes; false when empty.
  bool GetStopData(const TColorSlot*& data, int32_t& size) const;

  int32_t FindFirstActive() const;
  int32_t FindLastActive() const;
  // The next active stop after the index; −1 when none.
  int32_t NextActive(int32_t index) const;
  // Deletes a stop other than the first; the later ones move down.
  void DeleteStop(int32_t index);
  // Start of a stop in the active range, else 0.
  int32_t GetStart(int32_t index) const;
  void SetWeight(int32_t index, int32_t weight);
  // Removes a stop strictly between the first and last active ones; its
  // segment goes to the stop before it. Returns the new layout's result.
  bool RemoveInnerStop(int32_t index);
  // Stops following the main (sub) colour take its R, G, B (colours
  // 0x..BBGGRR); then UpdateLayout. False with fewer than two stops.
  bool ApplyColors(uint32_t mainColour, uint32_t subColour);
  // Lays the active stops out on 0..0x10000 by their weights. False when
  // there is no active stop or the weights before the last one do not add
  // up to a positive 32-bit value.
  bool UpdateLayout();
  bool IsLaidOut() const;
  bool AllActive() const;
  // Both laid out with identical stops (names aside).
  bool Equals(const CColorSlotGroup& other) const;
  // A group of the active stops only, laid out, same step and name; nullptr
  // when this one cannot be laid out or memory runs out.
  std::unique_ptr<CColorSlotGroup> Compact() const;
  // Replaces the target's stops by this group's (which must be all active)
  // and lays it out.
  bool CopyActiveTo(CColorSlotGroup* target) const;

  // The colour at a 16.16 position as 0xAABBGGRR.
  uint32_t ColorAtPos(int32_t position) const;

 private:
  TColorSlot* Slots() const { return static_cast<TColorSlot*>(slots_.Data); }
  void InitSlotsFrom(int32_t first);
  // A change to the stops: the segment search falls back to the plain walk
  // until the next layout.
  void Touch() { orderedSegments_ = false; }
  // The first segment (index order, positive span) whose end reaches v.
  int32_t FindSegment(int64_t v) const;

  int32_t step_ = 4;
  int32_t lastIndex_ = -1;
  TDynBuf slots_{};
  int32_t totalWeight_ = 0;
  int32_t firstActive_ = -1, lastActive_ = -1;
  int32_t activeCount_ = 0;
  std::string name_ = "untitled";
  // Set by a layout whose segment ends never fall in index order, so that
  // the segment search may bisect; any change clears it.
  bool orderedSegments_ = false;
  // The last layout failed: the group answers the colour of stop 0.
  bool layoutFailed_ = false;
};

// One named gradation of a set: stops and attributes, with a process-wide
// id that views compare to notice a change.
class CGradObj {
 public:
  CGradObj();
  ~CGradObj() = default;
  CGradObj(const CGradObj&) = delete;
  CGradObj& operator=(const CGradObj&) = delete;

  static std::unique_ptr<CGradObj> CreateCopy(const CGradObj& source);
  // Two active stops of weight 0x10000 and alpha 255; the colours' top
  // bytes become the stops' ColorSource.
  static std::unique_ptr<CGradObj> CreateTwoColor(uint32_t colour1, uint32_t colour2,
                                                  std::string_view name);

  uint32_t Id() const { return id_; }
  // Gives a new id and returns the old one.
  uint32_t RenewId();
  CColorSlotGroup& Stops() { return stops_; }
  const CColorSlotGroup& Stops() const { return stops_; }
  const TGradAttr& Attr() const { return attr_; }
  // A RepeatCount of 0 or less becomes 1.
  void SetAttr(const TGradAttr& attributes);
  bool Assign(const CGradObj& source);
  // The default name numbered n, in the process language.
  void SetUntitledName(int32_t n);
  bool UpdateLayout();

 private:
  uint32_t id_;
  CColorSlotGroup stops_{16};
  TGradAttr attr_;
};

// The four gradations a new set starts with (number 1..4): black to white,
// black to yellow, blue–green–red, and three flat bands blue, green, red.
// Laid out, named DefaultGradationName(n); nullptr for another number.
std::unique_ptr<CGradObj> CreateBuiltInGradation(int32_t number);

// The default name of a new gradation numbered n, from the text tables
// (names read from files and records are data and keep theirs).
std::string DefaultGradationName(int32_t n);

// Renders a stop group between two points.
class CGradation {
 public:
  // Start (0, 0), end (100, 0), linear, one way, counted once.
  explicit CGradation(const CColorSlotGroup* stops);
  // Points in 16.16 pixel coordinates; the kinds are as above.
  CGradation(const TPoint& start, const CColorSlotGroup* stops, const TPoint& end);

  // The group colours are read from; the caller keeps it alive and laid out.
  void SetStops(const CColorSlotGroup* stops) { stops_ = stops; }
  const CColorSlotGroup* Stops() const { return stops_; }
  // False, nothing changed, unless shape 0..2, map 0..1, mode 0..1, count > 0.
  bool SetKinds(int32_t shape, int32_t colourMap, int32_t repeatMode, int32_t repeatCount);
  const TGradAttr& Kinds() const { return attr_; }
  // Both in 16.16. The extents follow the shape in force now: set the kinds
  // first.
  void SetPoints(const TPoint& start, const TPoint& end);
  void GetPoints(TPoint& start, TPoint& end) const {
    start = start_;
    end = end_;
  }
  float ExtentX() const { return extentX_; }
  float ExtentY() const { return extentY_; }

  // The colour of pixel (x, y) as 0xAABBGGRR.
  uint32_t ColorAt(int32_t x, int32_t y) const;
  // Stores ColorAt of every pixel of the rect (clipped) with red and blue
  // swapped; false when nothing is left.
  bool Render(TMTC& image, TRectXYWH rect) const;

 private:
  // t of the pixel after the shape, repeat and colour map.
  double Position(double px, double py) const;
  // The pixel's 16.16 position on the stops (saturated).
  int32_t PositionAt(int32_t x, int32_t y) const;

  TGradAttr attr_;
  float invCount_ = 1;
  const CColorSlotGroup* stops_ = nullptr;
  TPoint start_, end_;
  float startX_ = 0, startY_ = 0, endX_ = 0, endY_ = 0;
  float extentX_ = 0, extentY_ = 0;
  TPoint dirFixed_;
  float dirX_ = 0, dirY_ = 0;
  float lengthSquared_ = 0;
  float startAngle_ = 0;
};

// The angle of p in turns, 0 ≤ a < 1; with rows growing downward a quarter
// turn points down.
double PointAngle(double x, double y);

// Fills the whole image with the gradation laid out so that its repeats
// show. The attributes argument is not consulted: the gradation's own
// attributes decide. False when they cannot be rendered.
bool RenderGradationPreview(TMTC& image, const CGradObj& gradation, const TGradAttr& attributes);
// The same laid out by the given attributes' shape, colour map and repeat
// (the gradation's own are not consulted): what the preset previews show.
bool DrawGradationPreview(TMTC& image, const CGradObj& gradation, const TGradAttr& attributes);

}  // namespace kp

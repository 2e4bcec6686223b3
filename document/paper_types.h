// The small declarations that go with a document (TPaper, document/paper.h)
// and that its users need without the document itself: the options a paper
// is made with, the parts of a recorded command, the transform kinds of the
// layer and image commands, the record of a text commit, and the event
// recorder's ring size.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "raster/fixed_function.h"
#include "raster/geometry.h"

namespace kp {

class CEventMngr;

// The number of step starts the event recorder keeps for an undo depth:
// max(8, depth + 34).
int32_t EventRingSizeFor(int32_t undoDepth);

// The layer commands' transforms (the undo kinds of the same numbers): flip
// horizontal, flip vertical, invert the colours, turn 180 degrees; 12..15
// the same on the whole image.
inline constexpr uint8_t kFlipHorizontal = 7, kFlipVertical = 8, kInvertColours = 9,
                         kTurnHalf = 10;
inline constexpr uint8_t kImageFlipHorizontal = 12, kImageFlipVertical = 13,
                         kImageInvertColours = 14, kImageTurnHalf = 15;

// What a paper is made with (the settings and the application give these).
struct TPaperOptions {
  // Undo depth; negative: the "undoMax" setting (default 8).
  int32_t undoDepth = -1;
  // The event recorder's expected size and segment size.
  uint32_t eventExpectedBytes = 1048576;
  uint32_t eventSegmentSize = 65536;
  // The thumbnail edges of the layer and mask panels.
  int32_t layerThumbnailEdge = 48;
  int32_t maskThumbnailEdge = 48;
};

// One recorded command, in the parts RunRecorded runs. The parts hold their
// lambdas in place, so that building a command allocates nothing: the
// runner is the one place a command meets std::bad_alloc.
struct TRecordedCommand {
  // Makes what the command needs before anything of it is recorded: the new
  // objects it puts in, the copies and backups it keeps, the lists of what
  // it touches. False refuses the command with nothing changed (it says
  // why itself); without the memory for it the runner refuses the command
  // with the out-of-memory message. Optional; runs first, recorded or not.
  TFixedFunction<bool()> Prepare;
  // Writes the command's packets, the last one committing its step; false
  // when the recorder refused. Runs only when the command records and the
  // recorder is recording.
  TFixedFunction<bool(CEventMngr&)> Record;
  // Registers the command's one undo record; false when the undo manager
  // refused it. Runs only when the command records and the document can
  // register undo.
  TFixedFunction<bool()> RegisterUndo;
  // Changes the document; false when it failed, leaving the document as it
  // was. Required.
  TFixedFunction<bool()> Apply;
  // When set, the undo record is registered after the change (kinds whose
  // record describes the new state); Revert must then take the change back
  // when the registration is refused.
  bool RegisterAfterApply = false;
  TFixedFunction<void()> Revert;
  // What the command changes of what the window shows (TCommandChange
  // bits): its undo record carries them, and undo and redo refresh by them.
  uint32_t Changes = 0;
};
static_assert(std::is_trivially_copyable_v<TRecordedCommand>);

// What a text commit records besides its coverage (TPaper::CommitText): the
// text settings, the font name and where the text stands.
struct TTextRecord {
  const uint8_t* FontRecord = nullptr;  // the text tool's 60-byte font record
  std::string FontName;
  uint16_t Value1 = 0, Value2 = 0;
  uint8_t Flag = 0;
  TPoint Point{0, 0};  // the text's position
};

}  // namespace kp

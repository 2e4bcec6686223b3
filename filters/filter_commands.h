// The filter commands: one row per filter of the current generation, the
// interactive entry that menus and the repeat command use, the playback
// entries the event player uses, and the repeat state.
//
// Interactive: the window must allow editing, a run object is built for
// the layer, the parameters come from the dialog or its last values
// (IFilterUi), the filter becomes the one to repeat, and the run applies,
// records and registers undo. Playback: the record is rebuilt from the
// packet's words as each row says and run without dialog, event or undo.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "document/commands/command.h"
#include "events/filter_kinds.h"
#include "filters/context.h"
#include "filters/filter_reach.h"
#include "filters/params.h"

namespace kp {

class CBlockVMTC;
class CFlt4Core;
class TFlowImage;
class TPaper;

// Rebuilds a row's record from the packet's words; playerKeep is the
// keep-transparency value the player supplies.
using TFilterRebuild = void (*)(std::span<const uint32_t> words, uint8_t playerKeep, SFltRecord24& out);

// A text's id (raster/texts.h), without the table's ids.
enum class TextId : uint16_t;

struct TFilterEntry;

// The interactive run of a row: its record made from its source (the
// dialog, the tool window, none) as the registered record type, and run.
using TFilterExec = bool (*)(const TFilterEntry& entry, TPaper& paper, TFlowImage& flow, int32_t layerIndex,
                             bool repeat);

// One registered filter (made by the registrations of
// filters/filter_commands.cpp from its named kind and record type).
struct TFilterEntry {
  const char* Action;  // the menu action, "actFilterContrast4"
  TextId Name;         // the repeat text, Text(Name); kNoText for none
  uint8_t Kind;        // the code of its FilterKind, as the record holds it
  int32_t Size;        // its record's size: 0, 8, 16, 24, kExtRecordSize or kFloorRecordSize
  TFltRoutine Routine;  // null until bound: the command and its playback end false
  TFltReachRule Reach;  // how far the routine reads around the affected rectangle
  bool Dialog;          // its parameters come from a dialog (IFilterUi)
  bool Repeatable;      // becomes the filter that repeat runs
  TFilterRebuild Rebuild;  // null: the record is the packet's words as recorded
  TFilterExec Exec;        // the interactive run of its record type
  // Replayed from a record of 2.07 or later, it takes the protection of
  // transparency of the layer it runs on (the player's keep value).
  bool KeepsAlpha = false;

  FilterKind Named() const { return static_cast<FilterKind>(Kind); }
};

// The rows in menu order.
std::span<const TFilterEntry> FilterTable();
const TFilterEntry* FindFilterByAction(std::string_view action);
// The first row recording this kind.
const TFilterEntry* FindFilterByKind(uint8_t kind);
const TFilterEntry* FindFilterByKind(FilterKind kind);
// Binds the routine of a row (tests bind probes); false for an unknown
// action. Another routine than the registered one states no reach and
// reads everywhere; the registered one bound again reads as registered.
bool BindFilterRoutine(std::string_view action, TFltRoutine routine);

// What a filter changes of what the window shows (TCommandChange bits):
// the window's refresh after one, run or replayed, follows from it.
inline constexpr uint32_t kFilterChanges = kChangesLayerPixels;

// The interactive entry: true when the filter ran (and was recorded).
// Refused silently when the window does not allow editing, the layer or
// mask gives no run, the row has no routine or the dialog was cancelled.
// Out of memory and other exceptions are reported and give false.
bool ExecFilter(const TFilterEntry& entry, TPaper& paper, TFlowImage& flow, int32_t layerIndex, bool repeat);
bool ExecFilter(uint8_t kind, TPaper& paper, TFlowImage& flow, int32_t layerIndex, bool repeat);
bool ExecFilter(FilterKind kind, TPaper& paper, TFlowImage& flow, int32_t layerIndex, bool repeat);

// ---- repeat ----
bool HasLastFilter();
std::string GetLastFilterName();
// The caption of the repeat command: "%s(&L)" with the last name, else
// TextId::RepeatFilter.
std::string RepeatFilterCaption();
bool RepeatLastFilter(TPaper& paper, TFlowImage& flow, int32_t layerIndex, bool repeat);
// Test seam: the state of a fresh program.
void ClearRepeatStateForTests();

// ---- playback ----
// A filter packet of categories 32..35: the kind and its parameter words.
// The work image is loaded with the layer first. Kinds of the older
// generation go to their functions; an unknown kind, a word count that is
// not the kind's or a missing layer gives false. Exceptions pass on to the
// player (the layer restored first).
bool PlayFilter(TPaper& paper, TFlowImage& flow, int32_t layerIndex, uint8_t kind, std::span<const uint32_t> words,
                uint8_t playerKeep);
// An extended packet (38, kind): the record (its sizes checked against the
// payload: one element of the payload's size) and payload.
bool PlayFilterExt(TPaper& paper, TFlowImage& flow, int32_t layerIndex, uint8_t kind, const SFltParamArray& record,
                   uint8_t playerKeep);
// The gradient map replayed from its extended record: one element, the
// gradation's chunk, read back by the gradation reader; byte 12 of the
// record is the recorded reverse flag, byte 13 the player's value.
bool PlayFilterGradateMap(TPaper& paper, TFlowImage& flow, int32_t layerIndex, const SFltParamArray& record,
                          uint8_t playerKeep);
// The floor filter replayed: the record with its textures (rebuilt by the
// player from the packet and its picture packets), no event, no undo.
bool PlayFilterFloor(TPaper& paper, TFlowImage& flow, int32_t layerIndex, const SFltFloor& record);
// A whole filter packet as the record holds it: category, code and the
// bytes after the code (layer and mask words first). Checks the length.
bool PlayFilterPacket(TPaper& paper, TFlowImage& flow, uint8_t category, uint8_t kind,
                      std::span<const uint8_t> body, uint8_t playerKeep);

// A kind of older records that the player runs under a current row (its
// record and rebuild rule) with the routine of that time, and the reach of
// that routine.
struct TOlderReplay {
  FilterKind Kind;
  FilterKind Row;
  TFltRoutine Routine;
  TFltReachRule Reach;
  bool KeepsAlpha = false;  // as TFilterEntry::KeepsAlpha
};
std::span<const TOlderReplay> OlderReplays();

// Whether a replayed filter of the kind takes the layer's protection of
// transparency (in records of 2.07 and later): its registration says so,
// the current rows, the older kinds replayed under them and the older
// generation alike.
bool FilterKeepsAlpha(uint8_t kind);

// The record of a row rebuilt from words as its playback column says
// (exposed for the tests of the rebuild rules). False when the word count
// is not the row's.
bool RebuildFilterRecord(const TFilterEntry& entry, std::span<const uint32_t> words, uint8_t playerKeep,
                         SFltRecord24& out);

}  // namespace kp

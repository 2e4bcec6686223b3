// The document's commands as objects.
//
// A command object holds all of one command: its packet (ToPacket, the
// packet it records, and FromPacket, its making from that packet, both
// over the packet's codec), its apply step and its undo record. It reaches
// its document through the document's parts (TDocumentParts,
// document/document_parts.h: what builds, paints, shows and keeps history,
// and the layer and mask lists), never the document itself, and runs
// through the document's runner (IDocumentHistory::RunRecorded) with the
// context it is given, so the same object serves both sides:
//
// - the window and the models make the command from its arguments and run
//   it with an interactive context;
// - the player finds the packet's row in the table (FindCommandRow), makes
//   the command from the packet and runs it with a replay context.
//
// Every code of the document's packet categories (image, layer, link,
// fill, mask, pixels, coverage) has a row, or is named in the table with
// the reason it makes no command. A new command is its file here (with its
// undo record, document/undo_record.h, when it makes one of its own) and
// one row of the table (document/commands/command_table.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "document/command_context.h"
#include "document/document_parts.h"
#include "raster/fixed_function.h"

namespace kp {

class CEventMngr;
class TCommandPacket;
class TPaperState;

// What a command changes of what the window shows: said once, by the
// command (IDocumentCommand::Changes); the window refreshes by it after a
// replayed command, and the player's hints follow from it.
enum TCommandChange : uint32_t {
  kChangesLayerList = 1u << 0,
  kChangesCurrentLayer = 1u << 1,
  kChangesLayerPixels = 1u << 2,
  kChangesImage = 1u << 3,
  kChangesCurrentMask = 1u << 4,
  kChangesCanvasSize = 1u << 5,
  // A new canvas: all the window shows, the tools of the replay too.
  kChangesEverything = 1u << 6,
};

class IDocumentCommand {
 public:
  virtual ~IDocumentCommand() = default;
  // The command on the document: when the context records, its packet and
  // undo record first (IDocumentHistory::RunRecorded). Whether the document
  // changed; a refused command changes and records nothing.
  virtual bool Run(const TDocumentParts& doc, const TCommandContext& context) = 0;
  // The packet the command records as its step (events/command_packet.h),
  // on the document as it stands before the command runs with the context
  // (the coverage commands record what its work image's channel holds):
  // what its making from the packet (the table's row) reads back. False
  // when it would record nothing (what it names is not in the document,
  // coverage that is empty).
  virtual bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                        TCommandPacket& packet) const = 0;
  // What the command changes of what the window shows (TCommandChange
  // bits), whichever way it was made: what the window refreshes after it.
  virtual uint32_t Changes() const = 0;
};

// The Record part of a command's run (TRecordedCommand::Record): the
// command's packet written as its step. Both must outlive the run.
TFixedFunction<bool(CEventMngr&)> RecordsPacket(const IDocumentCommand& command,
                                                const TDocumentParts& doc,
                                                const TCommandContext& context);
// A packet written as a step: the Record part of a command whose packet
// is worked out while it runs.
bool RecordStep(CEventMngr& events, const TCommandPacket& packet);

// A name from a packet's payload (the build's code page, zero-terminated,
// padded): up to the first zero, in UTF-8.
std::string PacketNameText(std::span<const uint8_t> bytes);


// One row of the table: the packet (category, code) the command is
// recorded as, and the command made from the packet's
// bytes (block and payload), nullptr for bytes its codec refuses. What the
// packet names is checked against the document when the command runs; a
// command made from a packet replays (whatever its context, it records
// nothing), and what the record said before the packet (its version, the
// layer of its state packets) it asks of the player through the
// document's replay objects (document/replay_objects.h).
struct TCommandRow {
  uint8_t category = 0, code = 0;
  std::unique_ptr<IDocumentCommand> (*fromPacket)(std::span<const uint8_t> bytes) = nullptr;
};

// Why a code of the document's categories makes no command.
enum class TNotCommand : uint8_t {
  // The record's start and end markers: the player reads them itself.
  kRecordingMarker,
};

struct TNotCommandRow {
  uint8_t category = 0, code = 0;
  TNotCommand reason = TNotCommand::kRecordingMarker;
};

// A mask a packet names: one of the list, or −1 for the current mask (the
// check of every mask index a replayed command takes).
bool PacketMaskValid(const TPaperState& state, int32_t maskIndex);

// A command made from a packet that names a layer and (unless nullopt) a
// mask: refused before it runs when the document lacks them, as every such
// packet is.
std::unique_ptr<IDocumentCommand> CheckedAgainst(int32_t layerIndex,
                                                 std::optional<int32_t> maskIndex,
                                                 std::unique_ptr<IDocumentCommand> command);

// The row of a packet; nullptr for a packet no command plays.
const TCommandRow* FindCommandRow(uint8_t category, uint8_t code);
// The whole table, and the codes that make no command.
std::span<const TCommandRow> CommandRows();
std::span<const TNotCommandRow> NotCommandRows();

}  // namespace kp

// The document's commands as objects.
//
// A command object holds all of one command: its packet codec (the packet
// it records, and the making of the command from that packet), its apply
// step and its undo record. It runs through the document's runner
// (TPaper::RunRecorded) with the context it is given, so the same object
// serves both sides:
//
// - the window's entry (TPaper's method of the command's name) makes the
//   command from its arguments and runs it with the caller's context;
// - the player finds the packet's row in the table (FindCommandRow), makes
//   the command from the packet and runs it with a replay context.
//
// A new command is its file here and one row of the table
// (document/commands/command_table.cpp). Undo and redo reach the record
// through the undo kind's object (document/undo_kind_objects.h).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "document/command_context.h"

namespace kp {

class TPaper;

class IDocumentCommand {
 public:
  virtual ~IDocumentCommand() = default;
  // The command on the document: when the context records, its packet and
  // undo record first (TPaper::RunRecorded). Whether the document changed;
  // a refused command changes and records nothing.
  virtual bool Run(TPaper& paper, const TCommandContext& context) = 0;
};

// What a command changes, for a player that refreshes the window after it.
enum TCommandChange : uint32_t {
  kChangesLayerList = 1u << 0,
  kChangesCurrentLayer = 1u << 1,
};

// One row of the table: the packet (category, code) the command is
// recorded as, what it changes, and the command made from the packet's
// bytes (block and payload), nullptr for bytes its codec refuses.
struct TCommandRow {
  uint8_t category = 0, code = 0;
  uint32_t changes = 0;
  std::unique_ptr<IDocumentCommand> (*fromPacket)(std::span<const uint8_t> bytes) = nullptr;
};

// The row of a packet; nullptr for a packet no command object plays.
const TCommandRow* FindCommandRow(uint8_t category, uint8_t code);

}  // namespace kp

// The table of the command objects: one row per command.
#include <iterator>

#include "document/commands/command.h"
#include "document/commands/layer_blend_mode.h"
#include "document/commands/layer_density.h"
#include "document/commands/layer_dither.h"
#include "document/commands/layer_visible.h"
#include "document/commands/protect_alpha.h"
#include "document/commands/rename_layer.h"
#include "document/commands/rename_mask.h"
#include "events/packet_codes.h"
#include "events/packet_format.h"

namespace kp {
namespace {

const TCommandRow kCommandRows[] = {
    {evcat::kLayer, CodeByte(LayerCode::kRename), kChangesLayerList,
     &CRenameLayerCommand::FromPacket},
    {evcat::kLayer, CodeByte(LayerCode::kBlendMode), kChangesLayerList,
     &CLayerBlendModeCommand::FromPacket},
    {evcat::kLayer, CodeByte(LayerCode::kDensity), kChangesLayerList,
     &CLayerDensityCommand::FromPacket},
    {evcat::kLayer, CodeByte(LayerCode::kDither), kChangesLayerList,
     &CLayerDitherCommand::FromPacket},
    {evcat::kLayer, CodeByte(LayerCode::kVisible), kChangesLayerList,
     &CLayerVisibleCommand::FromPacket},
    {evcat::kLayer, CodeByte(LayerCode::kProtectAlpha), kChangesCurrentLayer,
     &CProtectAlphaCommand::FromPacket},
    {evcat::kMask, CodeByte(MaskCode::kRename), 0, &CRenameMaskCommand::FromPacket},
};

}  // namespace

const TCommandRow* FindCommandRow(uint8_t category, uint8_t code) {
  for (const TCommandRow& row : kCommandRows)
    if (row.category == category && row.code == code) return &row;
  return nullptr;
}

}  // namespace kp

// TPaperLinkCommands: the link-group commands: link and unlink, move, merge
// and delete a group, delete a group's base, and the questions the menus
// ask. A family of the document's commands: TPaper (document/paper.h)
// inherits it, and its bodies work on the paper's members.
#pragma once

#include <cstdint>

#include "document/command_context.h"

namespace kp {

class TPaper;

class TPaperLinkCommands {
 public:
  // The family of a paper seen only declared.
  static TPaperLinkCommands& Of(TPaper& paper);

  bool CanChangeLinkAt(int32_t layerIndex, bool link, bool refresh);
  bool CanChangeLayerLink(bool link, bool refresh);
  // (5, 0) link, (5, 1) unlink; kind 38.
  bool SetLayerLink(const TCommandContext& context, int32_t layerIndex, bool link);
  // (5, 11), kind 42.
  bool MoveLinkGroup(const TCommandContext& context, int32_t layerIndex, int32_t size,
                     int32_t target);
  // (5, 12), kind 40.
  bool MergeLinkGroup(const TCommandContext& context, int32_t layerIndex, int32_t size);
  // (5, 13), kind 41.
  bool DeleteLinkGroup(const TCommandContext& context, int32_t layerIndex, int32_t size);
  // (5, 8), kind 39: the base deleted, its members one level lower.
  bool DeleteGroupBase(const TCommandContext& context, int32_t layerIndex);

 protected:
  TPaperLinkCommands() = default;
  ~TPaperLinkCommands() = default;

 private:
  TPaper& Paper();
};

}  // namespace kp

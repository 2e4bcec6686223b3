// Link-group operations of the layer manager over its snapshot of levels.
#include <exception>
#include <new>

#include "document/command_report.h"
#include "document/layermngr.h"
#include "raster/host.h"
#include "raster/out_of_memory.h"
#include "raster/texts.h"

namespace kp {

namespace {
}  // namespace

bool CLayerMngr::ReadLinkLevels(TLinkLevels& levels) const {
  // An empty list gives false and leaves the array as it was, so an earlier snapshot is not
  // cleared by this call.
  if (layers_.empty()) return false;
  if (!TryAllocate([&] { levels.resize(layers_.size()); })) return false;
  for (size_t i = 0; i < layers_.size(); ++i)
    levels[i] = static_cast<uint8_t>(layers_[i]->LinkLevel() & 0xFF);
  return true;
}

bool CLayerMngr::PrepareLinkLevels(bool refresh) {
  // Without refresh the snapshot is taken as it stands; its positions are right only if the list
  // and the levels have not changed since it was read.
  return refresh ? RefreshLinkLevels() : !LinkLevels.empty();
}

int32_t CLayerMngr::MaxLinkLevel() {
  if (!RefreshLinkLevels()) return -1;
  return MaxLevelIn(LinkLevels);
}

int32_t CLayerMngr::LinkedAbove(int32_t i, bool refresh) {
  if (!PrepareLinkLevels(refresh)) return -1;
  return GroupExtent(LinkLevels, i);
}

bool CLayerMngr::CanLink(int32_t i, bool refresh) {
  return PrepareLinkLevels(refresh) && CanLinkIn(LinkLevels, i);
}

bool CLayerMngr::CanUnlink(int32_t i, bool refresh) {
  if (!PrepareLinkLevels(refresh)) return false;
  // The level comes from the layer itself, not from the snapshot. Position 0 has no layer below it
  // to be unlinked from.
  return IsValidIndex(i) && i > 0 && Layer(i)->LinkLevel() > 0;
}

bool CLayerMngr::ApplyLinkLevels(const TLinkLevels& levels, int32_t start, int32_t count) {
  if (levels.empty() || !ClampRange(start, count)) return false;
  const int32_t end = std::min<int32_t>(start + count, static_cast<int32_t>(levels.size()));
  // The array is indexed by list position and not relative to start, so it must describe the whole
  // list from the bottom.
  for (int32_t i = start; i < end; ++i) Layer(i)->SetLinkLevel(levels[static_cast<size_t>(i)]);
  return true;
}

bool CLayerMngr::ChangeLink(int32_t i, bool link, bool refresh) {
  if (!PrepareLinkLevels(refresh)) return false;
  // Unlinking reads the snapshot again, so that the group extent below is measured on the levels
  // CanUnlink tested.
  if (link ? !CanLinkIn(LinkLevels, i) : !CanUnlink(i, true)) return false;
  const int32_t c = GroupExtent(LinkLevels, i);
  if (c < 0) return false;
  // The layer moves into the group below, or out of it, with its members.
  const uint8_t delta = link ? 1 : 255;
  // The byte addition wraps, so 255 lowers by one. Unlinking position 1 in levels 0 1 2 0 gives 0
  // 0 1 0: the member at 2 stays one level above its base.
  for (int32_t k = i; k <= i + c; ++k) LinkLevels[static_cast<size_t>(k)] += delta;
  return ApplyLinkLevels(LinkLevels, i, c + 1);
}

int32_t CLayerMngr::ShiftLinkLevels(int32_t start, int32_t count, bool refresh, uint8_t delta) {
  if (!ClampRange(start, count) || !PrepareLinkLevels(refresh)) return 0;
  const int32_t end = std::min<int32_t>(start + count, static_cast<int32_t>(LinkLevels.size()));
  for (int32_t k = start; k < end; ++k) LinkLevels[static_cast<size_t>(k)] += delta;
  return ApplyLinkLevels(LinkLevels, start, count) ? count : 0;
}

bool CLayerMngr::CanMoveGroup(int32_t to, int32_t from, bool refresh, int32_t n) {
  if (!IsValidIndex(from) || to < 0 || to > Count()) return false;
  // n must be the size of the whole group, so that a move never leaves members behind.
  if (LinkedAbove(from, refresh) + 1 != n) return false;
  // Here to is a gap in the list with the group still in place. For a group of 2 at position 2 the
  // gaps 2, 3 and 4 would change nothing and are refused.
  return !(to >= from && to <= from + n);
}

int32_t CLayerMngr::MoveGroup(int32_t to, int32_t from, int32_t n) {
  if (!CanMoveGroup(to, from, true, n)) return -1;
  try {
    // The group joins the group it lands on: above a base it becomes one
    // level deeper than that base.
    int32_t base = 0;
    if (to > 0) {
      base = Layer(to - 1)->LinkLevel();
      // The snapshot is still the one CanMoveGroup has just refreshed, so it need not be read
      // again.
      if (LinkedAbove(to - 1, false) > 0) ++base;
    }
    // One difference is applied to the whole group, which keeps its inner nesting: a base going
    // from level 2 to 1 takes a member from 3 to 2.
    const int32_t delta = base - Layer(from)->LinkLevel();
    // Extract and insert at a position no higher than the size after the
    // extract never need new memory.
    if (from < to) {
      // Each extraction closes the gap, so the next member is again at from. For A B C D E with
      // from 1, n 2 and to 4, the steps give A C D B E and then A D B C E, the group starting at 4
      // − 2 = 2.
      for (int32_t k = 0; k < n; ++k) {
        std::unique_ptr<CLayerData> layer = Extract(from);
        layer->AddLinkLevel(delta);
        InsertAt(to - 1, std::move(layer));
      }
      to -= n;
    } else {
      // Downwards, each layer inserted below pushes the remaining members back up by one, so the
      // next one is at from + k.
      for (int32_t k = 0; k < n; ++k) {
        std::unique_ptr<CLayerData> layer = Extract(from + k);
        layer->AddLinkLevel(delta);
        InsertAt(to + k, std::move(layer));
      }
    }
    // Only the layers' Index values are brought up to date; LinkLevels still shows the old order
    // and must be refreshed before its next use.
    Renumber();
    return to;
  } catch (const std::exception&) {
    LeaveMessage(Text(TextId::LayerMoveFailed));
    return -1;
  }
}

bool CLayerMngr::CanMergeDown(int32_t i) {
  if (i < 1 || i > Count() - 1) return false;
  // A base with members is refused, and so is a failed reading of the levels, which gives −1.
  if (LinkedAbove(i, true) != 0) return false;
  const int32_t level = Layer(i)->LinkLevel(), below = Layer(i - 1)->LinkLevel();
  // The layer below must be on the same level or one lower: for level 2, levels 1 and 2 pass while
  // 0 and 3 do not.
  return below >= level - 1 && below <= level;
}

}  // namespace kp

/*
 * Maps a cursor slot number to an image name and hot spot through a constant table, and to a ready
 * QCursor through an array filled from that table. LoadProgramCursors builds the array, so it has
 * to run before ProgramCursor can give anything but the arrow or the blank cursor.
 * CursorSlotResource reads the table alone and works without loading.
 */
#include "widgets/cursors.h"

#include <QPixmap>
#include <array>

// The resources of a static library are registered by name.
static void InitCursorResources() { Q_INIT_RESOURCE(cursors); }

namespace kp {

namespace {

struct TCursorResource {
  const char* name;
  int x, y;  // the hot spot
};

// Slot 5 onwards; the hot spots follow the shapes of make_cursors.py.
constexpr std::array<TCursorResource, kLastCursorSlot - kFirstCursorSlot + 1> kCursorTable = {{
    {"select", 8, 8},        {"select_plus", 8, 8},    {"select_minus", 8, 8},
    {"select_and", 8, 8},    {"drag", 0, 0},           {"copy", 0, 0},
    {"delete", 0, 0},        {"pencil", 0, 0},         {"eraser", 0, 0},
    {"brush", 4, 4},         {"airbrush", 3, 3},       {"blur", 8, 0},
    {"fingertip", 0, 5},     {"spread", 4, 4},         {"burn", 6, 6},
    {"dodge", 0, 6},         {"bucket", 0, 22},        {"magicwand", 3, 3},
    {"magicwand_plus", 3, 3}, {"magicwand_minus", 3, 3}, {"magicwand_and", 3, 3},
    {"move", 15, 15},        {"text", 12, 14},         {"spuit", 0, 0},
    {"spuit_plus", 0, 0},    {"spuit_minus", 0, 0},    {"grabber", 14, 10},
    {"zoomin", 11, 11},      {"zoomout", 11, 11},      {"detail", 8, 8},
    {"detail_plus", 8, 8},   {"detail_minus", 8, 8},   {"detail_and", 8, 8},
}};

// Null until LoadProgramCursors runs, which is also how that function knows it has run. Index 0 is
// slot kFirstCursorSlot.
std::array<QCursor, kCursorTable.size()>* g_cursors = nullptr;

}  // namespace

// Either output pointer may be null. Slot 14 gives index 14 - 5 = 9, which is "brush" with the hot
// spot (4, 4).
bool CursorSlotResource(int32_t slot, const char** name, QPoint* hotSpot) {
  if (slot < kFirstCursorSlot || slot > kLastCursorSlot) return false;
  const TCursorResource& r = kCursorTable[static_cast<size_t>(slot - kFirstCursorSlot)];
  if (name) *name = r.name;
  if (hotSpot) *hotSpot = QPoint(r.x, r.y);
  return true;
}

void LoadProgramCursors() {
  if (g_cursors) return;
  // Must come before the first ":/cursors/" path is opened; otherwise the images may not be found
  // and their slots become arrows.
  InitCursorResources();
  // Kept for the life of the process, as the system's cursor table is.
  g_cursors = new std::array<QCursor, kCursorTable.size()>;
  for (size_t i = 0; i < kCursorTable.size(); ++i) {
    const TCursorResource& r = kCursorTable[i];
    const QPixmap pixmap(QStringLiteral(":/cursors/%1.png").arg(QLatin1String(r.name)));
    (*g_cursors)[i] = pixmap.isNull() ? QCursor(Qt::ArrowCursor) : QCursor(pixmap, r.x, r.y);
  }
}

QCursor ProgramCursor(int32_t slot) {
  if (slot == crNone) return QCursor(Qt::BlankCursor);
  if (!g_cursors || slot < kFirstCursorSlot || slot > kLastCursorSlot) return QCursor(Qt::ArrowCursor);
  return (*g_cursors)[static_cast<size_t>(slot - kFirstCursorSlot)];
}

}  // namespace kp

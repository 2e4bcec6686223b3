// The open and save dialogs on Qt, and the table of file kinds behind them:
// each kind fixes the filters, the default extension and whether the dialog
// opens or saves (raster/host.h names the kinds). Previews of pictures are
// not shown.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <string_view>

#include "raster/host.h"

namespace kp {

// Kinds 8..15 and 17.
bool IsSaveFileKind(uint8_t kind);
// Whether the extension (with its dot, any case) belongs to the kind.
bool IsFileKindExt(std::string_view extension, uint8_t kind);
// The filter list: "caption|patterns" entries joined with "|"; empty above
// kind 18.
std::string GetFileKindFilter(uint8_t kind);
// The default extension without its dot; empty above kind 18.
std::string GetFileKindDefaultExt(uint8_t kind);
// The extension (with its dot) a save dialog gives the name for the filter
// (counted from 1); empty when the filter fixes none.
std::string SaveFilterExtension(uint8_t kind, int32_t filterIndex);
// The filter list as Qt's name filters: "caption (*.a *.A ...)".
QStringList QtNameFilters(uint8_t kind);
// The name with its extension replaced (or added).
std::string WithExtension(std::string_view name, std::string_view extension);

// Modal file dialogs of the application. Install them only in a run with a
// user: a dialog waits for an answer.
class QtFileDialogs final : public IFileDialogs {
 public:
  bool ExecuteFileDialog(std::string& path, uint8_t kind, std::string_view initialName,
                         std::string* folder, int32_t* filterIndex) override;
};

}  // namespace kp

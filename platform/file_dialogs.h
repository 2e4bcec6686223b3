// The open and save dialogs on Qt over the table of file kinds
// (files/file_kinds.h): each kind fixes the filters, the default extension
// and whether the dialog opens or saves. Previews of pictures are not shown.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/file_kinds.h"
#include "raster/host.h"

namespace kp {

// The filter list as Qt's name filters: "caption (*.a *.A ...)".
QStringList QtNameFilters(uint8_t kind);

// Modal file dialogs of the application. Install them only in a run with a
// user: a dialog waits for an answer.
class QtFileDialogs final : public IFileDialogs {
 public:
  bool ExecuteFileDialog(std::string& path, uint8_t kind, std::string_view initialName,
                         std::string* folder, int32_t* filterIndex) override;
};

}  // namespace kp

// The open and save dialogs on Qt over the table of file kinds
// (files/file_kinds.h): each kind fixes the filters, the default extension
// and whether the dialog opens or saves. The picture and event kinds show
// the preview frame (platform/file_preview.h) on Qt's own dialog; the event
// dialogs add their box to it. A save asks before it replaces a file.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "files/file_kinds.h"
#include "raster/host.h"
#include "raster/texts.h"

class QDialog;

namespace kp {

// The filter list as Qt's name filters: "caption (*.a *.A ...)".
QStringList QtNameFilters(uint8_t kind);
// Whether the kind's dialog shows the preview frame: 0, 1, 2, 8, 9, 10, 17.
bool UsesFilePreview(uint8_t kind);

// Modal file dialogs of the application. Install them only in a run with a
// user: a dialog waits for an answer.
class QtFileDialogs final : public IFileDialogs {
 public:
  // Shows a dialog modally and gives its result: the program passes its
  // modal runner, so that every dialog goes where the others go (and tests
  // script them); unset, the dialog runs its own exec().
  std::function<int(QDialog&)> run;

  bool ExecuteFileDialog(std::string& path, uint8_t kind, std::string_view initialName,
                         std::string* folder, int32_t* filterIndex) override;
  bool ExecuteEventOpenDialog(std::string& path, bool& paused, std::string_view initialName,
                              std::string* folder, int32_t* filterIndex) override;
  bool ExecuteEventSaveDialog(std::string& path, bool& protectedRecord,
                              std::string_view initialName, std::string* folder,
                              int32_t* filterIndex) override;

 private:
  // The one runner. With boxText, a box of that caption stands at the
  // preview frame's foot and its state goes into *boxState.
  bool Execute(std::string& path, uint8_t kind, std::string_view initialName, std::string* folder,
               int32_t* filterIndex, bool extensionSwap, const char* boxText, bool* boxState);
};

}  // namespace kp

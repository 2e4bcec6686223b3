#include "platform/file_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QFileInfo>
#include <QMainWindow>
#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/desktop.h"
#include "platform/file_preview.h"
#include "platform/system_facts.h"
#include "raster/prompter.h"
#include "raster/texts.h"

namespace kp {
namespace {

std::vector<std::string> Split(const std::string& s, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = s.find(separator, start);
    parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// A file dialog framed as the program's other dialogs are: a title and a
// close button only, owned by the window it was opened from, and the size
// it opens at kept (no grip at its foot, nothing for the window manager to
// draw one for).
class KeepShownSize final : public QObject {
 public:
  explicit KeepShownSize(QDialog& dialog) : QObject(&dialog) { dialog.installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && !event->spontaneous()) {
      auto* dialog = static_cast<QDialog*>(watched);
      dialog->setSizeGripEnabled(false);
      dialog->setFixedSize(dialog->size());
    }
    return false;
  }
};


}  // namespace

QStringList QtNameFilters(uint8_t kind) {
  QStringList out;
  for (const TFileKindFilter& e : GetFileKindFilters(kind)) {
    // Qt reads the patterns from the last parentheses; the captions that
    // show their own patterns lose them, and both cases of each extension
    // are offered.
    std::string caption = e.caption;
    if (!caption.empty() && caption.back() == ')') {
      const size_t open = caption.rfind(" (");
      if (open != std::string::npos) caption.resize(open);
    }
    QStringList patterns;
    for (const std::string& p : Split(e.patterns, ';')) {
      const QString q = QString::fromStdString(p);
      for (const QString& v : {q.toLower(), q.toUpper()})
        if (!patterns.contains(v)) patterns << v;
    }
    out << QString::fromStdString(caption) + QStringLiteral(" (") + patterns.join(' ') + QStringLiteral(")");
  }
  return out;
}

bool UsesFilePreview(uint8_t kind) {
  switch (kind) {
    case 0: case 1: case 2: case 8: case 9: case 10: case 17: return true;
    default: return false;
  }
}

bool QtFileDialogs::ExecuteFileDialog(std::string& path, uint8_t kind, std::string_view initialName,
                                      std::string* folder, int32_t* filterIndex) {
  return Execute(path, kind, initialName, folder, filterIndex, true, nullptr, nullptr);
}

bool QtFileDialogs::ExecuteEventOpenDialog(std::string& path, bool& paused, std::string_view initialName,
                                           std::string* folder, int32_t* filterIndex) {
  return Execute(path, 2, initialName, folder, filterIndex, false, Text(TextId::EventOpenPausedCheck),
                 &paused);
}

bool QtFileDialogs::ExecuteEventSaveDialog(std::string& path, bool& protectedRecord,
                                           std::string_view initialName, std::string* folder,
                                           int32_t* filterIndex) {
  return Execute(path, 10, initialName, folder, filterIndex, false,
                 Text(TextId::EventSaveProtectedCheck), &protectedRecord);
}

bool QtFileDialogs::Execute(std::string& path, uint8_t kind, std::string_view initialName,
                            std::string* folder, int32_t* filterIndex, bool extensionSwap,
                            const char* boxText, bool* boxState) {
  if (kind > 18) return false;
  const bool save = IsSaveFileKind(kind);
  QFileDialog dialog(DialogOwnerWindow(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                        Qt::WindowCloseButtonHint);
  new KeepShownSize(dialog);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // The question before replacing a file is ours (through the messages), so
  // that it goes where every other question goes.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  const QStringList filters = QtNameFilters(kind);
  dialog.setNameFilters(filters);
  dialog.setDefaultSuffix(QString::fromStdString(GetFileKindDefaultExt(kind)));
  int32_t index = filterIndex ? *filterIndex : 1;
  if (index >= 1 && index <= filters.size()) dialog.selectNameFilter(filters[index - 1]);
  // The folder given when it is there; else the user's pictures, never the
  // folder the program happens to run in.
  const QString given = folder ? QString::fromStdString(*folder) : QString();
  dialog.setDirectory(!given.isEmpty() && QFileInfo(given).isDir() ? given
                                                                    : QString::fromStdString(UserPicturesFolder()));
  // The preview frame needs Qt's own dialog, which takes a widget beside
  // its controls.
  TFilePreviewFrame* frame = nullptr;
  QCheckBox* box = nullptr;
  if (UsesFilePreview(kind)) {
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
      frame = new TFilePreviewFrame(&dialog);
      grid->addWidget(frame, 0, grid->columnCount(), grid->rowCount(), 1);
      // Connected before a file is selected, so that the one the dialog
      // starts on shows too.
      QObject::connect(&dialog, &QFileDialog::currentChanged, frame, &TFilePreviewFrame::Select);
      if (boxText) {
        box = new QCheckBox(QString::fromUtf8(boxText));
        box->setObjectName(QStringLiteral("eventBox"));
        frame->AddFootBox(box);
      }
    }
  }
  // The initial name without its folder; a save dialog gives it the
  // extension of the filter in use, and of each filter chosen after.
  std::string base(initialName);
  if (const size_t slash = base.find_last_of('/'); slash != std::string::npos) base.erase(0, slash + 1);
  base = WithExtension(base, "");
  std::string start = base;
  if (save && !base.empty()) {
    const std::string ext = extensionSwap ? SaveFilterExtension(kind, index) : std::string();
    start = ext.empty() ? std::string(initialName) : WithExtension(base, ext);
    if (const size_t slash = start.find_last_of('/'); slash != std::string::npos) start.erase(0, slash + 1);
  }
  if (!start.empty()) dialog.selectFile(QString::fromStdString(start));
  // The file the dialog starts on (a saved document's own) in the preview.
  if (frame && !dialog.selectedFiles().isEmpty()) frame->Select(dialog.selectedFiles().first());
  if (save && extensionSwap) {
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
      const std::string ext = SaveFilterExtension(kind, static_cast<int32_t>(filters.indexOf(filter)) + 1);
      const QStringList chosen = dialog.selectedFiles();
      if (ext.empty() || chosen.isEmpty()) return;
      dialog.selectFile(QString::fromStdString(WithExtension(QFileInfo(chosen[0]).fileName().toStdString(), ext)));
    });
  }
  for (;;) {
    const int result = run ? run(dialog) : dialog.exec();
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    const QString chosen = dialog.selectedFiles().first();
    const QFileInfo info(chosen);
    if (!save && !info.exists()) return false;
    if (save && info.exists() &&
        AskConfirm(FormatText(TextId::OverwriteExistingQuestion, {chosen.toStdString()}),
                   kButtonYes | kButtonNo) != kResultYes)
      continue;  // back to the dialog for another name
    path = chosen.toStdString();
    if (folder) *folder = info.absolutePath().toStdString() + "/";
    if (filterIndex) *filterIndex = static_cast<int32_t>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    if (boxState) *boxState = box && box->isChecked();
    return true;
  }
}

}  // namespace kp

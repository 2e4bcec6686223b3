#include "platform/file_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <algorithm>
#include <cctype>
#include <vector>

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

bool QtFileDialogs::ExecuteFileDialog(std::string& path, uint8_t kind, std::string_view initialName,
                                      std::string* folder, int32_t* filterIndex) {
  if (kind > 18) return false;
  const bool save = IsSaveFileKind(kind);
  QFileDialog dialog;
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  const QStringList filters = QtNameFilters(kind);
  dialog.setNameFilters(filters);
  dialog.setDefaultSuffix(QString::fromStdString(GetFileKindDefaultExt(kind)));
  int32_t index = filterIndex ? *filterIndex : 1;
  if (index >= 1 && index <= filters.size()) dialog.selectNameFilter(filters[index - 1]);
  if (folder && !folder->empty()) dialog.setDirectory(QString::fromStdString(*folder));
  // The initial name without its folder; a save dialog gives it the
  // extension of the filter in use, and of each filter chosen after.
  std::string base(initialName);
  if (const size_t slash = base.find_last_of('/'); slash != std::string::npos) base.erase(0, slash + 1);
  base = WithExtension(base, "");
  std::string start = base;
  if (save && !base.empty()) {
    const std::string ext = SaveFilterExtension(kind, index);
    start = ext.empty() ? std::string(initialName) : WithExtension(base, ext);
  }
  if (!start.empty()) dialog.selectFile(QString::fromStdString(start));
  if (save) {
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
      const std::string ext = SaveFilterExtension(kind, static_cast<int32_t>(filters.indexOf(filter)) + 1);
      const QStringList chosen = dialog.selectedFiles();
      if (ext.empty() || chosen.isEmpty()) return;
      dialog.selectFile(QString::fromStdString(WithExtension(QFileInfo(chosen[0]).fileName().toStdString(), ext)));
    });
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  const QString chosen = dialog.selectedFiles().first();
  const QFileInfo info(chosen);
  if (!save && !info.exists()) return false;
  path = chosen.toStdString();
  if (folder) *folder = info.absolutePath().toStdString() + "/";
  if (filterIndex) *filterIndex = static_cast<int32_t>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  return true;
}

}  // namespace kp

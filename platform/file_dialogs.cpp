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

struct Entry {
  std::string caption, patterns;
};

const Entry kBmp{"BMP (*.bmp)", "*.BMP"};
const Entry kJpeg{"JPEG (*.jpg;*.jpeg;*.jpe;*.jif;*.jfif;*.jfi)", "*.JPG;*.JPEG;*.JPE;*.JIF;*.JFIF;*.JFI"};
const Entry kPng{"PNG (*.png)", "*.PNG"};
const Entry kPsd{"Photoshop (*.psd)", "*.PSD"};

std::string Product() { return ProductName; }

// "%s %s (*%s)|*%s" for the program's own set files.
Entry OwnSet(const char* word, const char* ext) {
  return {Product() + " " + word + " (*" + ext + ")", std::string("*") + ext};
}

std::vector<Entry> Filters(uint8_t kind) {
  const Entry own{Product() + " (*.kpi)", "*.kpi"};
  const Entry palette = OwnSet(Text(TextId::PaletteWord), ".kpl");
  const Entry aco{Text(TextId::FileKindAco), "*.aco"};
  const Entry pcs{Text(TextId::FileKindPcs), "*.pcs;*.txt"};
  const std::string event = std::string(" ") + Text(TextId::FileKindEvent);
  switch (kind) {
    case 0:
      return {own, {"Kestrelpad1.1 (*.qdb)", "*.QDB"}, kBmp, kJpeg, kPng, kPsd,
              {Text(TextId::FileKindAllImages), "*.kpi;*.qdb;*.bmp;*.jpg;*.jpeg;*.jpe;*.jif;*.jfif;*.jfi;*.png;*.psd"},
              {Text(TextId::FileKindAllFiles), "*.*"}};
    case 1:
    case 9: return {kBmp, kJpeg, kPng};
    case 2:
      return {{Product() + "4" + event + " (*.ke4/*.vx4)", "*.ke4;*.vx4"},
              {Product() + "3" + event + " (*.ke3/*.vx3)", "*.ke3;*.vx3"},
              {Product() + "2.2" + event + " (*.kes)", "*.kes"},
              {"Kestrelpad1.1" + event + " (*.qde)", "*.qde"},
              {Text(TextId::FileKindAllEvents), "*.qde;*.kes;*.ke3;*.vx3;*.ke4;*.vx4"}};
    case 3:
    case 11: return {OwnSet(Text(TextId::BrushSetWord), ".pmt")};
    case 4:
    case 12: return {OwnSet(Text(TextId::NibSetWord), ".psh")};
    case 5: return {palette, aco, pcs, {Text(TextId::FileKindAllPalettes), "*.kpl;*.aco;*.pcs;*.txt"}};
    case 13: return {palette, aco, pcs};
    case 6:
    case 14: return {OwnSet(Text(TextId::GradationSetWord), ".kgs")};
    case 7:
    case 15: return {OwnSet(Text(TextId::ToneSetWord), ".kts")};
    case 8: return {own, kBmp, kJpeg, kPng, kPsd};
    case 10: return {{Product() + "4" + event + " (*.ke4)", "*.ke4"}};
    case 16: return {palette};
    case 17: return {kBmp, kPng};
    case 18: return {{Text(TextId::FileKindCursor), "*.CUR"}};
    default: return {};
  }
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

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

bool IsSaveFileKind(uint8_t kind) { return (kind >= 8 && kind <= 15) || kind == 17; }

bool IsFileKindExt(std::string_view extension, uint8_t kind) {
  static const char* const kImages[] = {".bmp", ".jpg", ".jpeg", ".jpe", ".jif", ".jfif", ".jfi", ".png", ".psd"};
  std::vector<std::string> set;
  switch (kind) {
    case 0:
    case 8: set = {".kpi", ".qdb"}; [[fallthrough]];
    case 1:
    case 9: set.insert(set.end(), std::begin(kImages), std::end(kImages)); break;
    case 2: set = {".qde", ".kes", ".ke3", ".vx3", ".ke4", ".vx4"}; break;
    case 3:
    case 11: set = {".pmt"}; break;
    case 4:
    case 12: set = {".psh"}; break;
    case 5:
    case 13: set = {".kpl", ".aco", ".pcs", ".txt"}; break;
    case 6:
    case 14: set = {".kgs"}; break;
    case 7:
    case 15: set = {".kts"}; break;
    case 10: set = {".ke4"}; break;
    case 16: set = {".kpl"}; break;
    case 17: set = {".bmp", ".png"}; break;
    case 18: set = {".cur", ".ani"}; break;
    default: return false;
  }
  return std::find(set.begin(), set.end(), Lower(extension)) != set.end();
}

std::string GetFileKindFilter(uint8_t kind) {
  std::string out;
  for (const Entry& e : Filters(kind)) {
    if (!out.empty()) out += '|';
    out += e.caption + '|' + e.patterns;
  }
  return out;
}

std::string GetFileKindDefaultExt(uint8_t kind) {
  static const char* const kExt[] = {"kpi", "bmp", "ke4", "pmt", "psh", "kpl", "kgs", "kts", "kpi", "bmp",
                                     "ke4", "pmt", "psh", "kpl", "kgs", "kts", "kpl", "bmp", "cur"};
  return kind <= 18 ? kExt[kind] : "";
}

std::string SaveFilterExtension(uint8_t kind, int32_t filterIndex) {
  static const std::vector<std::vector<const char*>> kByKind = {
      {".kpi", ".bmp", ".jpg", ".png", ".psd"},  // 8
      {".bmp", ".jpg", ".png"},                  // 9
  };
  switch (kind) {
    case 8:
    case 9: {
      const auto& list = kByKind[kind - 8];
      return filterIndex >= 1 && filterIndex <= static_cast<int32_t>(list.size()) ? list[filterIndex - 1] : "";
    }
    case 10: return ".ke4";
    case 11: return ".pmt";
    case 12: return ".psh";
    case 13: {
      static const char* const k[] = {".kpl", ".aco", ".pcs"};
      return filterIndex >= 1 && filterIndex <= 3 ? k[filterIndex - 1] : "";
    }
    case 14: return ".kgs";
    case 15: return ".kts";
    case 17: return filterIndex == 1 ? ".bmp" : (filterIndex == 2 ? ".png" : "");
    default: return "";
  }
}

QStringList QtNameFilters(uint8_t kind) {
  QStringList out;
  for (const Entry& e : Filters(kind)) {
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

std::string WithExtension(std::string_view name, std::string_view extension) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  std::string out(name.substr(0, dot != std::string_view::npos &&
                                         (slash == std::string_view::npos || dot > slash)
                                     ? dot
                                     : name.size()));
  return out + std::string(extension);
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

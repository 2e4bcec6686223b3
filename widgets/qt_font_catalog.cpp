/*
 * Reads the installed families from QFontDatabase on the first call and answers later calls from
 * the kept vector, folding Qt's writing systems into the kit's own values.
 */
#include "widgets/qt_font_catalog.h"

#include <QFontDatabase>
#include <QList>
#include <QStringList>
#include <algorithm>

namespace kp {
namespace {

TWritingSystem FromQt(QFontDatabase::WritingSystem system) {
  switch (system) {
    case QFontDatabase::Latin: return TWritingSystem::Latin;
    case QFontDatabase::Japanese: return TWritingSystem::Japanese;
    case QFontDatabase::SimplifiedChinese: return TWritingSystem::SimplifiedChinese;
    default: return TWritingSystem::Other;
  }
}

}  // namespace

const std::vector<TFontFamily>& QtFontCatalog::Families() {
  if (read_) return families_;
  read_ = true;
  for (const QString& qtName : QFontDatabase::families()) {
    QString name = qtName;
    // Only a bracket past position 0 is cut, so a name stays non-empty: "Sans [Foundry]" becomes
    // "Sans".
    if (const qsizetype foundry = name.indexOf(QStringLiteral(" [")); foundry > 0)
      name.truncate(foundry);
    TFontFamily family{name.toStdString(), {}};
    // Qt is asked with the uncut name, the one it listed.
    for (QFontDatabase::WritingSystem system : QFontDatabase::writingSystems(qtName)) {
      const TWritingSystem ws = FromQt(system);
      // Several Qt systems can become Other; each value is stored once.
      if (std::find(family.Systems.begin(), family.Systems.end(), ws) == family.Systems.end())
        family.Systems.push_back(ws);
    }
    families_.push_back(std::move(family));
  }
  return families_;
}

}  // namespace kp

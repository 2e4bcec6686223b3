/*
 * Sets the process language and swaps Qt's own translation catalogue to match. Called before the
 * application object exists, it sets only the language and returns false.
 */
#include "platform/language_start.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace kp {

namespace {
// Installing a translator does not hand over ownership, so the installed one is kept alive here.
std::unique_ptr<QTranslator> g_qtCatalogue;
}  // namespace

bool StartProcessLanguage(TLanguage language) {
  SetProcessLanguage(language);
  if (!QCoreApplication::instance()) return false;
  if (g_qtCatalogue) {
    QCoreApplication::removeTranslator(g_qtCatalogue.get());
    g_qtCatalogue.reset();
  }
  auto catalogue = std::make_unique<QTranslator>();
  const QString name = language == TLanguage::Chinese ? QStringLiteral("qtbase_zh_CN")
                                                      : QStringLiteral("qtbase_ja");
  // The earlier catalogue is already gone, so a failure leaves none installed.
  if (!catalogue->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return false;
  if (!QCoreApplication::installTranslator(catalogue.get())) return false;
  g_qtCatalogue = std::move(catalogue);
  return true;
}

}  // namespace kp

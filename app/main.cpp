// Kestrelpad start-up: the Qt application, the platform services the engine
// reaches through its host interfaces, and the main window.
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>

#include "app/document_view.h"

#include "platform/desktop.h"
#include "platform/qt_text_renderer.h"
#include "raster/host.h"
#include "raster/rasterops.h"

namespace {

// Message boxes of the engine, shown over the active window. The caption is
// "警告 (program title)" for warnings.
class MessageBoxes final : public kp::IMessageSink {
 public:
  void ShowWarning(std::string_view text) override {
    QMessageBox::warning(QApplication::activeWindow(), Caption("警告"), Text(text));
  }
  void ShowInformation(std::string_view text) override {
    QMessageBox::information(QApplication::activeWindow(), Caption("情報"), Text(text));
  }
  int AskConfirm(std::string_view text, int buttons) override {
    QMessageBox::StandardButtons qb;
    if (buttons & kp::kButtonOk) qb |= QMessageBox::Ok;
    if (buttons & kp::kButtonCancel) qb |= QMessageBox::Cancel;
    if (buttons & kp::kButtonYes) qb |= QMessageBox::Yes;
    if (buttons & kp::kButtonNo) qb |= QMessageBox::No;
    switch (QMessageBox::question(QApplication::activeWindow(), Caption("確認"), Text(text), qb)) {
      case QMessageBox::Yes: return kp::kResultYes;
      case QMessageBox::No: return kp::kResultNo;
      case QMessageBox::Ok: return kp::kResultOk;
      default: return kp::kResultCancel;
    }
  }

 private:
  static QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  }
  static QString Caption(const char* word) {
    return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(word), QApplication::applicationName());
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kestrelpad"));

  kp::PlatformHost platform;
  // Text on the interface kit's drawing surfaces.
  kp::QtTextRenderer textRenderer;
  kp::ScopedTextRenderer text(&textRenderer);
  MessageBoxes messages;
  kp::HostServices services = kp::CurrentHost();
  services.messages = &messages;
  const kp::HostServices previous = kp::InstallHost(services);

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Kestrelpad"));
  auto* area = new QMdiArea(&window);
  area->setBackground(QColor(0x80, 0x80, 0x80));
  window.setCentralWidget(area);
  window.resize(1024, 768);
  // Around the canvas the document view shows the colour of the area.
  kp::SetOutsideColor(0x808080);
  // A new 800 × 600 document to start with.
  if (kp::TDocumentView* view = kp::TDocumentView::CreateNew(800, 600)) {
    QMdiSubWindow* sub = area->addSubWindow(view);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->resize(640, 480);
  }
  window.show();

  const int result = QApplication::exec();
  kp::InstallHost(previous);
  return result;
}

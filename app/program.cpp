#include "app/program.h"

#include <QApplication>
#include <QFont>
#include <QMainWindow>
#include <optional>

#include "app/draw_window.h"
#include "app/main_commands.h"
#include "app/main_form.h"
#include "app/playback_host.h"
#include "app/program_icon.h"
#include "app/render_mode.h"
#include "app/tool_form.h"
#include "dialogs/filter_ui_dialogs.h"
#include "files/clipboard.h"
#include "platform/desktop.h"
#include "platform/file_dialogs.h"
#include "platform/language_start.h"
#include "platform/qt_prompter.h"
#include "platform/qt_text_renderer.h"
#include "platform/settings_store.h"
#include "platform/system_facts.h"
#include "raster/app_profile.h"
#include "raster/host.h"
#include "raster/sysutil.h"
#include "widgets/base_form.h"
#include "widgets/dock_float.h"
#include "model/dialog_memory.h"
#include "model/render_result.h"
#include "widgets/mnemonic_fields.h"
#include "widgets/palette.h"
#include "widgets/progress_dlg.h"
#include "widgets/qt_font_catalog.h"

namespace kp {

namespace {

void BringToFront(QMainWindow& window) {
  if (window.isMinimized()) window.showNormal();
  window.raise();
  window.activateWindow();
}

}  // namespace

// Made in the order of the members, ended in the reverse order (the
// destructor spells it out where it matters).
struct TProgram::TParts {
  std::optional<PlatformHost> platform;
  QtTextRenderer textRenderer;
  std::optional<ScopedTextRenderer> text;
  QtFontCatalog fontCatalog;
  std::optional<ScopedFontCatalog> fonts;
  std::optional<QFont> previousFont;  // the application's font before ours
  TMnemonicFieldSelection mnemonicFields;
  QtPrompter prompter;
  std::optional<CStartup> startup;
  bool started = false;
  bool renderMode = false;
  bool finished = false;

  std::optional<QtSettingsStore> store;
  std::optional<TReadThroughSettings> unchanged;
  ISettings* kept = nullptr;
  std::optional<CProfileSettings> settings;
  QtFileDialogs fileDialogs;
  HostServices previousHost;

  std::unique_ptr<TMainForm> window;
  std::optional<ScopedProgressDlgs> progressDialogs;
  std::unique_ptr<TToolForm> tools;
  TPlaybackHost* playback = nullptr;  // the main window's child
  std::unique_ptr<TRenderMode> render;
  DialogMemory dialogMemory;
  std::optional<TDialogFilterUi> filterUi;
  IFilterUi* previousFilterUi = nullptr;
};

TProgram::TProgram(TLanguage language, TOptions options) : parts_(std::make_unique<TParts>()) {
  TParts& p = *parts_;
  // The language first (with Qt's own texts): every text, the code page of
  // files and the clipboard and the interface's character set follow it.
  StartProcessLanguage(language);
  // The font aliases of the installed program's data folder, before the
  // first font is used (the source tree's own otherwise).
  UseDataFolderFontAliases(
      (QCoreApplication::applicationDirPath() + QStringLiteral("/../share/kestrelpad")).toStdString());

  p.platform.emplace();
  RegisterClipboardFormats();
  // Text on the interface kit's drawing surfaces.
  p.text.emplace(&p.textRenderer);
  // The interface colours for Qt's own widgets too, and the installed
  // families for the interface font.
  ApplyInterfacePalette();
  // Every window's title bar shows the program's icon (a document window's
  // too: without one, the sub-window would show the toolkit's own).
  QApplication::setWindowIcon(ProgramIcon());
  p.fonts.emplace(&p.fontCatalog);
  // Every window, menu and control in the interface font, one face that
  // covers the language's texts (a label in two faces looks half disabled).
  p.previousFont = QApplication::font();
  QApplication::setFont(InterfaceFormFont());

  // The command line, the prompter of the mode (message boxes, or standard
  // error in render and viewer mode) and the single running instance.
  p.prompter.run = [](QDialog& dialog) { return kp::RunModal(dialog); };
  p.startup.emplace(p.prompter, options.environment);
  if (p.startup->Run(options.arguments) > 0) return;
  p.started = true;
  const TStartupState& state = StartupState();
  p.renderMode = state.RenderMode;

  // The settings: loaded before the main window, written back after it.
  // Render and viewer runs read them and keep every change in memory. The
  // profile starts fresh, as it does in a new process.
  p.store.emplace(std::string{}, state.RenderMode ? QtSettingsStore::Access::kReadOnly
                                                 : QtSettingsStore::Access::kReadWrite);
  p.unchanged.emplace(*p.store);
  p.kept = state.RenderMode ? static_cast<ISettings*>(&*p.unchanged) : &*p.store;
  CAppProfile& profile = AppProfile();
  profile = CAppProfile();
  LoadAppSettings(profile, *p.store, GatherSystemFacts());
  p.settings.emplace(profile, *p.kept);
  // The open and save dialogs (a run without a user never reaches one).
  p.fileDialogs.run = [](QDialog& dialog) { return kp::RunModal(dialog); };
  HostServices services = CurrentHost();
  services.settings = &*p.settings;
  services.fileDialogs = &p.fileDialogs;
  p.previousHost = InstallHost(services);

  TMainForm::TSetup setup;
  setup.title = BuildTitle(state);
  setup.renderMode = state.RenderMode;
  setup.paths = p.startup->PathsToOpen();
  setup.dialogs = options.dialogs;
  // Render and viewer mode play the first path; the others are ignored.
  if (state.RenderMode && setup.paths.size() > 1) setup.paths.resize(1);
  const bool noPath = setup.paths.empty();
  p.window = std::make_unique<TMainForm>(profile, std::move(setup));
  TMainForm& window = *p.window;
  p.prompter.SetMainWindow(&window);
  // Long work shows its progress, with Cancel, over the frame (a batch run: none).
  p.progressDialogs.emplace(state.RenderMode ? nullptr : &window);
  // The tool window: the tools, their parameters and the preset sets; it
  // takes itself out of the services when it goes.
  p.tools = std::make_unique<TToolForm>(profile, &window);
  TToolForm& tools = *p.tools;
  InstallDocumentToolWindow(&tools);
  InstallToolWindow(&tools);
  window.SetToolWindow(&tools);
  // What the main window's commands reach of the tool window.
  TMainCommands& commands = window.Commands();
  commands.reloadToolCursors = [&tools] { tools.LoadToolCursors(); };
  commands.toolBoxVisible = [&tools] { return tools.isVisible(); };
  commands.toggleToolBox = [&tools] { SetFloatingWindowVisible(tools, !tools.isVisible()); };
  tools.executeCommand = [&window](std::string_view name) { return window.Commands().Execute(name); };
  tools.commandSnapshot = [&window] { return window.Commands().Snapshot(); };
  // The panel commands, the slider direction and the layer and mask popups'
  // actions; the panels' arrangement comes at the first activation.
  tools.BindFrameCommands(commands);
  tools.SetPlaybackDisplay(false);
  // Event files play in their windows on the frame's clock.
  p.playback = new TPlaybackHost(window);
  // Render and viewer mode: the event file opens for the batch result.
  if (state.RenderMode) {
    p.render = std::make_unique<TRenderMode>(window, *p.playback, state);
    window.openDocument = [r = p.render.get()](const std::string& path) { return r->Open(path); };
  }
  // The filter commands' dialogs and the last values of every dialog unit,
  // kept for this run.
  p.filterUi.emplace(p.dialogMemory, &window);
  p.previousFilterUi = InstallFilterUi(&*p.filterUi);
  // Without a path on the command line a new 800 x 600 document to start
  // with, placed once the frame stands; with paths only those open.
  window.ShowPlaced();
  tools.move(window.geometry().topLeft() + QPoint(8, 80));
  tools.show();
  if (p.render) {
    if (noPath) p.render->NoPath();
  } else if (noPath) {
    if (TDrawWindow* document = TDrawWindow::CreateNew(window, profile, 800, 600, false))
      window.KeepFittedToCanvas(document->SubWindow());
  }
  // Once the program is ending nobody takes a later start's paths: that
  // start waits for the lock and opens them itself.
  QObject::connect(&window, &TMainForm::Closed, &window, [&p] { p.startup->StopServing(); });
  // Paths that later starts hand over open as those of the command line do.
  if (CInstanceServer* server = p.startup->Server())
    server->SetHandlers(
        [&window](const std::string& path) {
          window.FirstActivation();  // the command line's paths first
          window.openDocument(path);
        },
        [&window] { BringToFront(window); });
}

TProgram::~TProgram() {
  TParts& p = *parts_;
  Finish();
  p.filterUi.reset();
  p.render.reset();
  p.tools.reset();
  p.progressDialogs.reset();
  p.window.reset();  // its children (the playback host) with it
  p.settings.reset();
  p.unchanged.reset();
  p.store.reset();
  p.startup.reset();
  if (p.previousFont) QApplication::setFont(*p.previousFont);
  p.fonts.reset();
  p.text.reset();
  p.platform.reset();
}

bool TProgram::Started() const { return parts_->started; }

int TProgram::Run() {
  TParts& p = *parts_;
  if (!p.started) return 0;
  QObject::connect(p.window.get(), &TMainForm::Closed, qApp, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  p.window->ShowPlaced();
  const int result = QApplication::exec();
  Finish();
  // A batch run's status is its result code.
  return p.render ? p.render->ExitCode() : result;
}

void TProgram::Finish() {
  TParts& p = *parts_;
  if (!p.started || p.finished) return;
  p.finished = true;
  WriteBackSettings(*p.window, AppProfile(), *p.kept);
  InstallFilterUi(p.previousFilterUi);
  if (!p.render && !p.store->Sync())
    DebugOutput("the settings file could not be written: " + p.store->FilePath());
  InstallHost(p.previousHost);
}

TMainForm* TProgram::MainWindow() const { return parts_->window.get(); }
TToolForm* TProgram::ToolWindow() const { return parts_->tools.get(); }
TPlaybackHost* TProgram::Playback() const { return parts_->playback; }
std::string TProgram::SettingsFile() const {
  return parts_->store ? parts_->store->FilePath() : std::string{};
}

}  // namespace kp

// Start-up of both executables (app/kestrelpad_main.h): the process language,
// the Qt application, the platform services the engine reaches through its
// host interfaces, the start-up checks with the single
// running instance, the settings, and the main window. After the main
// window closes the settings are written back and the instance is given up.
#include <QApplication>
#include <QMdiSubWindow>
#include <QMainWindow>

#include "app/draw_window.h"
#include "app/kestrelpad_main.h"
#include "app/main_commands.h"
#include "app/main_form.h"
#include "app/playback_host.h"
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
#include "platform/startup.h"
#include "platform/system_facts.h"
#include "raster/app_profile.h"
#include "raster/host.h"
#include "raster/prompter.h"
#include "raster/rasterops.h"
#include "raster/sysutil.h"
#include "raster/texts.h"
#include "ui/base_form.h"
#include "ui/palette.h"
#include "ui/progress_dlg.h"
#include "ui/model/main_frame.h"
#include "ui/qt_font_catalog.h"

namespace {

std::vector<std::string> Arguments() {
  std::vector<std::string> arguments;
  const QStringList list = QCoreApplication::arguments();
  for (qsizetype i = 1; i < list.size(); ++i) arguments.push_back(list[i].toStdString());
  return arguments;
}

void BringToFront(QMainWindow& window) {
  if (window.isMinimized()) window.showNormal();
  window.raise();
  window.activateWindow();
}

}  // namespace

int kp::RunKestrelpad(int argc, char** argv, TLanguage language) {
  // The language first: every text, the code page of files and the clipboard
  // and the interface's character set follow it.
  kp::SetProcessLanguage(language);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kestrelpad"));
  kp::StartProcessLanguage(language);

  // The font aliases of the installed program's data folder, before the
  // first font is used (the source tree's own otherwise).
  kp::UseDataFolderFontAliases(
      (QCoreApplication::applicationDirPath() + QStringLiteral("/../share/kestrelpad")).toStdString());

  kp::PlatformHost platform;
  kp::RegisterClipboardFormats();
  // Text on the interface kit's drawing surfaces.
  kp::QtTextRenderer textRenderer;
  kp::ScopedTextRenderer text(&textRenderer);
  // The interface colours for Qt's own widgets too, and the installed
  // families for the interface font.
  kp::ApplyInterfacePalette();
  kp::QtFontCatalog fontCatalog;
  kp::ScopedFontCatalog fonts(&fontCatalog);

  // The command line, the prompter of the mode (message boxes, or standard
  // error in render and viewer mode) and the single running instance.
  kp::QtPrompter prompter;
  kp::CStartup startup(prompter);
  if (startup.Run(Arguments()) > 0) return 0;
  const kp::TStartupState& state = kp::StartupState();

  // The settings: loaded before the main window, written back after it.
  // Render and viewer runs read them and keep every change in memory.
  kp::QtSettingsStore store({}, state.RenderMode ? kp::QtSettingsStore::Access::kReadOnly
                                                 : kp::QtSettingsStore::Access::kReadWrite);
  kp::TReadThroughSettings unchanged(store);
  kp::ISettings& kept = state.RenderMode ? static_cast<kp::ISettings&>(unchanged) : store;
  kp::CAppProfile& profile = kp::AppProfile();
  kp::LoadAppSettings(profile, store, kp::GatherSystemFacts());
  kp::CProfileSettings settings(profile, kept);
  // The open and save dialogs (a run without a user never reaches one).
  kp::QtFileDialogs fileDialogs;
  fileDialogs.run = [](QDialog& dialog) { return kp::RunModal(dialog); };
  kp::HostServices services = kp::CurrentHost();
  services.settings = &settings;
  services.fileDialogs = &fileDialogs;
  const kp::HostServices previous = kp::InstallHost(services);

  kp::TMainForm::TSetup setup;
  setup.title = kp::BuildTitle(state);
  setup.renderMode = state.RenderMode;
  setup.paths = startup.PathsToOpen();
  // Render and viewer mode play the first path; the others are ignored.
  if (state.RenderMode && setup.paths.size() > 1) setup.paths.resize(1);
  const bool noPath = setup.paths.empty();
  kp::TMainForm window(profile, std::move(setup));
  prompter.SetMainWindow(&window);
  // Long work shows its progress, with Cancel, over the frame (a batch run: none).
  kp::ScopedProgressDlgs progressDialogs(state.RenderMode ? nullptr : &window);
  // The tool window: the tools, their parameters and the preset sets; it
  // takes itself out of the services when it goes.
  kp::TToolForm tools(profile, &window);
  kp::InstallDocumentToolWindow(&tools);
  kp::InstallToolWindow(&tools);
  window.SetToolWindow(&tools);
  // What the main window's commands reach of the tool window.
  kp::TMainCommands& commands = window.Commands();
  commands.reloadToolCursors = [&tools] { tools.LoadToolCursors(); };
  commands.toolBoxVisible = [&tools] { return tools.isVisible(); };
  commands.toggleToolBox = [&tools] { tools.setVisible(!tools.isVisible()); };
  tools.executeCommand = [&window](std::string_view name) { return window.Commands().Execute(name); };
  tools.commandSnapshot = [&window] { return window.Commands().Snapshot(); };
  // The panel commands, the slider direction and the layer and mask popups'
  // actions; the panels' arrangement comes at the first activation.
  tools.BindFrameCommands(commands);
  tools.SetPlaybackDisplay(false);
  // Event files play in their windows on the frame's clock.
  auto* playback = new kp::TPlaybackHost(window);
  // Render and viewer mode: the event file opens for the batch result.
  std::unique_ptr<kp::TRenderMode> render;
  if (state.RenderMode) {
    render = std::make_unique<kp::TRenderMode>(window, *playback, state);
    window.openDocument = [r = render.get()](const std::string& path) { return r->Open(path); };
  }
  // The filter commands' dialogs and the last values of every dialog unit,
  // kept for this run.
  kp::DialogMemory dialogMemory;
  kp::TDialogFilterUi filterUi(dialogMemory, &window);
  kp::IFilterUi* const previousFilterUi = kp::InstallFilterUi(&filterUi);
  // A new 800 x 600 document to start with, placed once the frame stands.
  window.ShowPlaced();
  tools.move(window.geometry().topLeft() + QPoint(8, 80));
  tools.show();
  if (render) {
    if (noPath) render->NoPath();
  } else {
    kp::TDrawWindow::CreateNew(window, profile, 800, 600, false);
  }
  // Paths that later starts hand over open as those of the command line do.
  if (kp::CInstanceServer* server = startup.Server())
    server->SetHandlers(
        [&](const std::string& path) {
          window.FirstActivation();  // the command line's paths first
          window.openDocument(path);
        },
                        [&] { BringToFront(window); });

  const int result = kp::RunMainLoop(window, profile, kept);
  kp::InstallFilterUi(previousFilterUi);
  if (!render && !store.Sync())
    kp::DebugOutput("the settings file could not be written: " + store.FilePath());
  kp::InstallHost(previous);
  // A batch run's status is its result code.
  return render ? render->ExitCode() : result;
}

// The tool window's dock views in a main window: the first start's
// arrangement, the arrangement and panel state kept through the settings into
// a new main window, the panel commands, the layer popup's actions, the
// floating panels hidden and shown with the frame.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QMdiArea>
#include <QPainter>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <memory>

#include "app/dock_views.h"
#include "app/draw_window.h"
#include "app/main_commands.h"
#include "app/main_form.h"
#include "app/tool_color_panel.h"
#include "app/tool_form.h"
#include "app/tool_layer_panel.h"
#include "app/tool_mask_panel.h"
#include "app/tool_loupe_panel.h"
#include "app/tool_navigator_panel.h"
#include "app/tool_options_panel.h"
#include "model/brush_list_view.h"
#include "model/preset_list_views.h"
#include "widgets/loupe.h"
#include "widgets/num_popup_button.h"
#include "model/event_list_view.h"
#include "widgets/item_list_widget.h"
#include "document/paper_state.h"
#include "paint/stroke.h"
#include "platform/desktop.h"
#include "raster/app_profile.h"
#include "raster/host.h"
#include "raster/language.h"
#include "widgets/document_links.h"
#include "kit/color_pickers.h"
#include "kit/glyphs.h"
#include "kit/item_list_view.h"
#include "model/color_panel.h"
#include "model/layer_mask_lists.h"
#include "testing/widgets/config_home.h"

namespace kp {
namespace {

QRect Q(const TRectLTRB& r) { return QRect(r.l, r.t, r.r - r.l, r.b - r.t); }

// One run of the program: settings read from the store, a main window with
// its tool window, started as at the first activation.
struct ProgramRun {
  CAppProfile profile;
  std::unique_ptr<TToolForm> tools;
  std::unique_ptr<TMainForm> form;
  IDocumentToolWindow* previousTools = nullptr;
  IToolWindow* previousToolWindow = nullptr;

  explicit ProgramRun(ISettings& store) {
    profile.LoadSettings(store, TSystemFacts{});
    profile.undoMax = 8;
    profile.AutoSizeAdjust = 0;
    tools = std::make_unique<TToolForm>(profile);
    previousTools = InstallDocumentToolWindow(tools.get());
    previousToolWindow = InstallToolWindow(tools.get());
    TMainForm::TSetup setup;
    setup.title = "Kestrelpad test";
    form = std::make_unique<TMainForm>(profile, setup);
    form->resize(1000, 900);
    form->show();
    form->SetToolWindow(tools.get());
    tools->BindFrameCommands(form->Commands());
    tools->executeCommand = [this](std::string_view name) { return form->Commands().Execute(name); };
    tools->commandSnapshot = [this] { return form->Commands().Snapshot(); };
    tools->show();
    form->FirstActivation();
    QCoreApplication::processEvents();
  }
  ~ProgramRun() {
    form.reset();
    InstallToolWindow(previousToolWindow);
    InstallDocumentToolWindow(previousTools);
    tools.reset();
  }
  // The program ends: the arrangement and the panel state into the store.
  void Store(ISettings& store) {
    tools->StoreState();
    profile.SaveSettings(store);
  }
  TDockFloatManager& Manager() { return tools->DockWindows()->Model(); }
  TRectLTRB Area() {
    QRect area;
    EXPECT_TRUE(form->DocumentAreaRect(area));
    return {area.left(), area.top(), area.right() + 1, area.bottom() + 1};
  }
};

class DockViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
  }

  testing::ScopedConfigHome dir_;
  PlatformHost host_;
  ScopedLanguage language_{TLanguage::Japanese};
  MemorySettings store_;
};

// Every widget of the arrangement stands where its model says.
void ExpectWidgetsFollowTheModels(ProgramRun& run) {
  TDockFloatManager& manager = run.Manager();
  for (int32_t f = 1; f < manager.GetFormCount(); ++f) {
    const TDockFloatFormModel& model = *manager.GetForm(f);
    const TDockFloatForm* widget = TDockFloatForm::Of(&model);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->isVisible(), model.Visible) << f;
    EXPECT_EQ(widget->geometry(), Q(model.WindowRect)) << f;
  }
  EXPECT_EQ(run.tools->isVisible(), manager.GetForm(0)->Visible);
}

TEST_F(DockViewsTest, FirstStartGivesTheDefaultArrangement) {
  ProgramRun run(store_);
  TDockFloatManager& manager = run.Manager();
  const TRectLTRB area = run.Area();
  ASSERT_EQ(manager.GetFormCount(), 6);
  EXPECT_EQ(run.tools->frameGeometry().topLeft(), QPoint(area.l, area.t));
  // The column at the area's right edge down to its bottom, the loupe left
  // of it.
  const QRect a = Q(manager.GetForm(1)->WindowRect), d = Q(manager.GetForm(4)->WindowRect);
  const QRect e = Q(manager.GetForm(5)->WindowRect);
  EXPECT_EQ(a.right() + 1, area.r);
  EXPECT_EQ(a.top(), area.t);
  EXPECT_EQ(d.bottom() + 1, area.b);
  EXPECT_EQ(e.right() + 1, a.left());
  EXPECT_EQ(e.top(), area.t);
  // Nothing overlaps and every view can be reached: it sits in a shown form
  // (the first tab of each group shows).
  std::vector<QRect> windows{run.tools->frameGeometry()};
  for (int32_t f = 1; f < manager.GetFormCount(); ++f) windows.push_back(Q(manager.GetForm(f)->WindowRect));
  for (size_t i = 0; i < windows.size(); ++i)
    for (size_t j = i + 1; j < windows.size(); ++j)
      EXPECT_FALSE(windows[i].intersects(windows[j])) << i << " " << j;
  for (int32_t v = 0; v < kDockViewCount; ++v) {
    TkPDockView& view = run.tools->DockViewOf(v);
    ASSERT_NE(view.GetFloatForm(), nullptr) << kDockViewNames[v];
    EXPECT_TRUE(view.GetFloatForm()->isVisible()) << kDockViewNames[v];
    EXPECT_EQ(view.isVisible(), view.Model().Active != 0) << kDockViewNames[v];
  }
  ExpectWidgetsFollowTheModels(run);
  // The panels fill their views.
  EXPECT_TRUE(run.tools->LayerPanel().isVisible());
  EXPECT_TRUE(run.tools->LoupeShown());

  if (const QByteArray dir = qgetenv("KP_SCREENSHOT_DIR"); !dir.isEmpty()) {
    // The frame and its floating windows as one picture of the screen.
    QImage shot(run.form->frameGeometry().size(), QImage::Format_RGB32);
    shot.fill(Qt::black);
    QPainter painter(&shot);
    const QPoint origin = run.form->frameGeometry().topLeft();
    painter.drawImage(run.form->geometry().topLeft() - origin, run.form->grab().toImage());
    painter.drawImage(run.tools->geometry().topLeft() - origin, run.tools->grab().toImage());
    for (int32_t f = 1; f < manager.GetFormCount(); ++f)
      if (QWidget* widget = TDockFloatForm::Of(manager.GetForm(f)))
        painter.drawImage(widget->geometry().topLeft() - origin, widget->grab().toImage());
    painter.end();
    shot.save(QString::fromUtf8(dir) + "/dock_default.png");
  }
}

TEST_F(DockViewsTest, ArrangementAndPanelStateComeBackInANewMainWindow) {
  CAppProfile stored;
  std::vector<QRect> places;
  std::vector<bool> shown;
  {
    ProgramRun first(store_);
    TToolForm& tools = *first.tools;
    TDockFloatManager& manager = first.Manager();
    // A person's changes: the brushes' tab, the colour group rolled up by
    // its command, the mask view closed, the loupe docked under the options,
    // the options' form moved, the navigator's form hidden.
    manager.GetForm(3)->GetGroup(0)->SetActiveIndex(2);
    first.form->Commands().UpdateAll();
    EXPECT_EQ(first.form->Commands().dockViewState(7), 0);
    ASSERT_TRUE(first.form->Commands().Execute("actShowPenMtdList"));
    EXPECT_EQ(first.form->Commands().dockViewState(7), 2);
    tools.DockViewOf(kMaskView).SetOpened(false);
    manager.UndockView(&tools.DockViewOf(kLoupeView).Model());
    manager.GetForm(2)->InsertView(1, &tools.DockViewOf(kLoupeView).Model());
    TDockFloatForm* options = TDockFloatForm::Of(manager.GetForm(2));
    options->move(options->x() - 300, options->y() + 40);
    manager.GetForm(1)->SetVisible(false);
    QCoreApplication::processEvents();
    // The panels' state: remembered tools (the lower bit wins is the
    // model's), the picker's layout, space and gradient, the lists' modes.
    tools.Model().SelectTool(3);
    tools.Model().SelectTool(11);
    tools.Model().SelectTool(26);
    tools.Model().SelectTool(0);
    tools.ColorPanel().Model().ChooseLayout(1, false, false, false);
    tools.ColorPanel().Model().Picker()->SetLiveGradient(false);
    tools.LayerPanel().ListView().SetDisplayMode(lvmListLarge);
    tools.MaskPanel().ListView().SetDisplayMode(1);
    // The navigator's limit, the loupe's magnification and centre line, the
    // log's capacity, changed without their menus.
    tools.NavigatorPanel().Picture().Model().SetMaxSize(120, 80);
    tools.NavigatorPanel().Picture().Model().SetLimitSize(true);
    tools.LoupePanel().Loupe().SetMagnification(0.125f);
    tools.LoupePanel().Loupe().SetGrid(true);
    tools.EventPanel().Log().SetCapacity(17);
    // The option popup's choice (kept in the settings as it is made).
    first.profile.OptionListDblClick = true;
    static_cast<IDocumentToolWindow&>(tools).SetPrimaryColor(0xFF123456u);
    static_cast<IDocumentToolWindow&>(tools).SetSecondaryColor(0xFFABCDEFu);
    first.Store(store_);
    stored = first.profile;
    for (int32_t f = 1; f < manager.GetFormCount(); ++f) {
      places.push_back(Q(manager.GetForm(f)->WindowRect));
      shown.push_back(manager.GetForm(f)->Visible);
    }
  }
  EXPECT_EQ(stored.FloatFormCount, 4);
  EXPECT_EQ(stored.ToolSubMode, (1 << 2) | (1 << 6) | (1 << 17));

  ProgramRun second(store_);
  TToolForm& tools = *second.tools;
  TDockFloatManager& manager = second.Manager();
  ASSERT_EQ(manager.GetFormCount() - 1, static_cast<int32_t>(places.size()));
  for (size_t f = 0; f < places.size(); ++f) {
    EXPECT_EQ(Q(manager.GetForm(static_cast<int32_t>(f) + 1)->WindowRect), places[f]) << f;
    EXPECT_EQ(manager.GetForm(static_cast<int32_t>(f) + 1)->Visible, shown[f]) << f;
  }
  ExpectWidgetsFollowTheModels(second);
  EXPECT_EQ(manager.GetForm(3)->GetGroup(0)->ActiveIndex, 2);
  second.form->Commands().UpdateAll();
  EXPECT_EQ(second.form->Commands().dockViewState(7), 2);
  EXPECT_EQ(tools.DockViewOf(kMaskView).GetViewState(), 1);
  EXPECT_EQ(tools.DockViewOf(kLoupeView).GetFloatForm(), TDockFloatForm::Of(manager.GetForm(2)));
  // Stored again, the same records.
  CAppProfile again = second.profile;
  TDockLayout(manager, tools.DockViewModels()).StoreLayout(again);
  for (int32_t v = 0; v < kDockViewCount; ++v) {
    EXPECT_EQ(again.DockViews[v].ParentForm, stored.DockViews[v].ParentForm) << kDockViewNames[v];
    EXPECT_EQ(again.DockViews[v].ParentPane, stored.DockViews[v].ParentPane) << kDockViewNames[v];
    EXPECT_EQ(again.DockViews[v].ViewIndex, stored.DockViews[v].ViewIndex) << kDockViewNames[v];
    EXPECT_EQ(again.DockViews[v].Visible, stored.DockViews[v].Visible) << kDockViewNames[v];
    EXPECT_EQ(again.DockViews[v].Width, stored.DockViews[v].Width) << kDockViewNames[v];
    EXPECT_EQ(again.DockViews[v].Height, stored.DockViews[v].Height) << kDockViewNames[v];
  }
  EXPECT_EQ(again.ToolFormX, stored.ToolFormX);
  EXPECT_EQ(again.ToolFormY, stored.ToolFormY);
  // The panel state.
  EXPECT_EQ(tools.Model().ToolOfGroup(1), 3);
  EXPECT_EQ(tools.Model().ToolOfGroup(4), 11);
  EXPECT_EQ(tools.Model().ToolOfGroup(8), 26);
  EXPECT_EQ(tools.CurrentTool(), 0);
  EXPECT_EQ(tools.GroupButton(4).GlyphModel().GlyphType(), ToolGlyphType(11));
  const TCustomColorPicker* picker = tools.ColorPanel().Model().Picker();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->GetPickerKind(), kPickerSliders);
  EXPECT_FALSE(picker->LiveGradient());
  EXPECT_EQ(tools.LayerPanel().ListView().DisplayMode(), lvmListLarge);
  EXPECT_EQ(tools.MaskPanel().ListView().DisplayMode(), 1);
  EXPECT_TRUE(tools.NavigatorPanel().Picture().Model().LimitSize());
  EXPECT_EQ(tools.NavigatorPanel().Picture().Model().MaxWidth(), 120);
  EXPECT_EQ(tools.LoupePanel().Loupe().Magnification(), 0.125f);
  EXPECT_TRUE(tools.LoupePanel().Loupe().Grid());
  EXPECT_EQ(tools.EventPanel().Log().GetCapacity(), 17);
  // Double clicks edit the option lists' items by the stored choice.
  EXPECT_NE(tools.OptionsPanel().BrushList().Options() & lvoDoubleClickEdits, 0);
  EXPECT_NE(tools.OptionsPanel().GradList().Options() & lvoDoubleClickEdits, 0);
  EXPECT_EQ(tools.Colors().Primary(), 0xFF123456u);
  EXPECT_EQ(tools.Colors().Secondary(), 0xFFABCDEFu);
  EXPECT_EQ(tools.CurrentStroke()->Color() & 0xFFFFFFu, 0x123456u);
  // The options view is captioned with the tool.
  EXPECT_EQ(tools.DockViewOf(kOptionView).Model().Caption, ToolName(tools.CurrentTool()));
}

TEST_F(DockViewsTest, DamagedStoredArrangementGivesTheDefault) {
  {
    ProgramRun first(store_);
    first.Store(store_);
  }
  // One view record damaged in the store.
  store_.WriteInt("window", "ColorViewParentPane", -1);
  ProgramRun second(store_);
  TDockFloatManager& manager = second.Manager();
  ASSERT_EQ(manager.GetFormCount(), 6);
  const TRectLTRB area = second.Area();
  EXPECT_EQ(manager.GetForm(1)->WindowRect.r, area.r);
  EXPECT_EQ(manager.GetForm(4)->WindowRect.b, area.b);
  EXPECT_EQ(second.tools->DockViewOf(kColorView).Model().Manager, manager.GetForm(3)->GetGroup(0));
}

TEST_F(DockViewsTest, FloatingPanelsFollowTheFrame) {
  ProgramRun run(store_);
  TDockFloatManager& manager = run.Manager();
  manager.GetForm(5)->SetVisible(false);
  run.tools->HideFloatingPanels();
  for (int32_t f = 0; f < manager.GetFormCount(); ++f) EXPECT_FALSE(manager.GetForm(f)->Visible) << f;
  EXPECT_FALSE(run.tools->isVisible());
  // Stored while hidden: shown as before.
  run.tools->StoreState();
  EXPECT_TRUE(run.profile.ToolFormVisible);
  EXPECT_TRUE(run.profile.FloatForms[0].Visible);
  EXPECT_FALSE(run.profile.FloatForms[4].Visible);
  run.tools->ShowFloatingPanels();
  EXPECT_TRUE(run.tools->isVisible());
  for (int32_t f = 1; f < 5; ++f) EXPECT_TRUE(manager.GetForm(f)->Visible) << f;
  EXPECT_FALSE(manager.GetForm(5)->Visible);
  // The reset command builds the default again, the loupe shown.
  ASSERT_TRUE(run.form->Commands().Execute("actWindowInitAllPos"));
  QCoreApplication::processEvents();
  EXPECT_EQ(manager.GetFormCount(), 6);
  EXPECT_TRUE(run.tools->LoupeShown());
  ExpectWidgetsFollowTheModels(run);
  // The floating forms and the tool window count as floating panels.
  EXPECT_TRUE(run.tools->IsFloatWindow(run.tools.get()));
  EXPECT_TRUE(run.tools->IsFloatWindow(TDockFloatForm::Of(manager.GetForm(2))));
  EXPECT_FALSE(run.tools->IsFloatWindow(run.form.get()));
}

TEST_F(DockViewsTest, PanelCommandsRollUpAndOpen) {
  ProgramRun run(store_);
  TMainCommands& commands = run.form->Commands();
  // The information view is a tab behind the navigator: hidden (1); its
  // command brings it to the front.
  EXPECT_EQ(commands.dockViewState(3), 1);
  ASSERT_TRUE(commands.Execute("ActShowInfomationView"));
  EXPECT_EQ(commands.dockViewState(3), 0);
  EXPECT_EQ(commands.dockViewState(2), 1);
  // A shown view's command rolls its group up; again, it comes down.
  ASSERT_TRUE(commands.Execute("actShowLayerWindow"));
  EXPECT_EQ(commands.dockViewState(8), 2);
  EXPECT_EQ(commands.dockViewState(9), 2);
  ASSERT_TRUE(commands.Execute("actShowLayerWindow"));
  EXPECT_EQ(commands.dockViewState(8), 0);
  // A closed view opens; a view whose form is hidden answers 3 and comes
  // back with its form.
  run.tools->DockViewOf(kMaskView).SetOpened(false);
  commands.UpdateAll();
  EXPECT_EQ(commands.dockViewState(9), 1);
  ASSERT_TRUE(commands.Execute("actShowSelectWindow"));
  EXPECT_EQ(commands.dockViewState(9), 0);
  run.Manager().GetForm(5)->SetVisible(false);
  commands.UpdateAll();
  EXPECT_EQ(commands.dockViewState(10), 3);
  EXPECT_FALSE(run.tools->LoupeShown());
  ASSERT_TRUE(commands.Execute("ActShowLoupeWindow"));
  EXPECT_EQ(commands.dockViewState(10), 0);
  EXPECT_TRUE(run.tools->LoupeShown());
  // The slider direction after the preferences.
  run.profile.UseVertSlider = true;
  commands.applySliderOrientation(true);
  EXPECT_EQ(run.tools->NavigatorPanel().RotationEdit().Orientation(), gtVertical);
  run.profile.UseVertSlider = false;
  commands.applySliderOrientation(false);
  EXPECT_EQ(run.tools->NavigatorPanel().RotationEdit().Orientation(), gtCounterClockWise);
  EXPECT_EQ(run.tools->LayerPanel().DensityEdit().Orientation(), gtHorizontal);
}

TEST_F(DockViewsTest, LayerPopupRunsTheMainWindowsActions) {
  ProgramRun run(store_);
  TDrawWindow* window = TDrawWindow::CreateNew(*run.form, run.profile, 40, 30);
  ASSERT_NE(window, nullptr);
  window->FormActivate();
  run.tools->SetActiveDocument(window);
  const auto layers = [&] { return TPaperState::Of(window->Paper()).LayerCount(); };
  const int32_t before = layers();
  TMainCommands& commands = run.form->Commands();
  // Each item of a bound command shows its action's caption and state.
  TPopupMenuModel& menu = run.tools->LayerPanel().PopLayer();
  const auto find = [&](std::string_view action) -> TMenuEntry* {
    const std::string caption = commands.Action(action)->text().toStdString();
    for (TMenuEntry& entry : menu.Entries())
      if (entry.Caption == caption) return &entry;
    return nullptr;
  };
  TMenuEntry* create = find("ActLyrNew");
  TMenuEntry* remove = find("ActLyrDel");
  ASSERT_NE(create, nullptr);
  ASSERT_NE(remove, nullptr);
  EXPECT_TRUE(create->Enabled);
  EXPECT_EQ(remove->Enabled, commands.Action("ActLyrDel")->isEnabled());
  // The duplicate item runs the action (no dialog) and the panel follows.
  TMenuEntry* duplicate = find("ActLyrDup");
  ASSERT_NE(duplicate, nullptr);
  ASSERT_TRUE(duplicate->Enabled);
  const auto index = static_cast<int32_t>(duplicate - menu.Entries().data());
  EXPECT_TRUE(menu.Choose(index));
  EXPECT_EQ(layers(), before + 1);
  run.tools->SetActiveDocument(nullptr);
}

// The wheel the main window offers goes to the list under it in a shown
// view; elsewhere to the document.
TEST_F(DockViewsTest, TheWheelScrollsTheListUnderIt) {
  ProgramRun run(store_);
  TDrawWindow* window = TDrawWindow::CreateNew(*run.form, run.profile, 40, 30);
  ASSERT_NE(window, nullptr);
  window->FormActivate();
  run.tools->SetActiveDocument(window);
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(run.form->Commands().Execute("actLyrNewStd"));
  TItemListWidget& list = run.tools->LayerPanel().List();
  ASSERT_TRUE(list.isVisible());
  const auto wheelAt = [&](QPoint global) {
    QWheelEvent wheel(QPointF(), QPointF(global), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    return run.tools->OfferWheel(wheel);
  };
  TLayerListView& layers = run.tools->LayerPanel().ListView();
  const int32_t top = layers.ScrollPosition();
  EXPECT_TRUE(wheelAt(list.mapToGlobal(list.rect().center())));
  EXPECT_NE(layers.ScrollPosition(), top);
  // Rolled up, the view lets the wheel pass.
  const int32_t scrolled = layers.ScrollPosition();
  run.tools->ShowDockView(8, true);
  wheelAt(list.mapToGlobal(list.rect().center()));
  EXPECT_EQ(layers.ScrollPosition(), scrolled);
  run.tools->SetActiveDocument(nullptr);
}

}  // namespace
}  // namespace kp

// The dock views and the tool window's share of them: the ten views built
// around the panels, the docking manager whose first window is the tool
// window, the arrangement restored at start and stored at exit, the panel
// commands of the main window and the panel state kept between runs.
#include "app/dock_views.h"

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QWheelEvent>
#include <algorithm>

#include "app/main_commands.h"
#include "app/main_form.h"
#include "app/tool_brush_panel.h"
#include "app/tool_color_panel.h"
#include "app/tool_form.h"
#include "app/tool_info_panel.h"
#include "app/tool_layer_panel.h"
#include "app/tool_loupe_panel.h"
#include "app/tool_mask_panel.h"
#include "app/tool_navigator_panel.h"
#include "app/tool_options_panel.h"
#include "app/tool_swatch_panel.h"
#include "raster/app_profile.h"
#include "raster/host.h"
#include "raster/texts.h"
#include "widgets/item_list_widget.h"
#include "kit/glyphs.h"
#include "kit/color_pickers.h"
#include "model/color_panel.h"
#include "model/tool_panels.h"
#include "model/dock_layout.h"
#include "model/brush_list_view.h"
#include "model/layer_mask_lists.h"
#include "model/preset_list_views.h"
#include "model/navigator_panel.h"
#include "model/event_list_view.h"
#include "kit/loupe.h"
#include "widgets/loupe.h"
#include "widgets/item_picker.h"
#include "widgets/num_popup_button.h"

namespace kp {

// ---- the view -------------------------------------------------------------------------------

TkPDockView::TkPDockView(int32_t id, QWidget* parent) : TCustomDockView(parent), id_(id) {}

void TkPDockView::SetContent(QWidget* content) {
  if (content_ == content) return;
  if (content_) content_->hide();
  content_ = content;
  if (!content) return;
  content->setParent(this);
  content->setWindowFlags(Qt::Widget);
  content->setGeometry(rect());
  content->show();
}

void TkPDockView::SetLimits(const TDockConstraints& limits) {
  Model().Constraints = limits;
  setMinimumSize(limits.MinWidth, limits.MinHeight);
  setMaximumSize(limits.MaxWidth > 0 ? limits.MaxWidth : QWIDGETSIZE_MAX,
                 limits.MaxHeight > 0 ? limits.MaxHeight : QWIDGETSIZE_MAX);
  ResetViewSize(Model());
  resize(Model().Bounds.r - Model().Bounds.l, Model().Height);
}

void TkPDockView::resizeEvent(QResizeEvent* event) {
  TCustomDockView::resizeEvent(event);
  if (content_) content_->setGeometry(rect());
}

bool TkPDockView::TakeWheel(const TDockWheel& wheel) {
  if (GetViewState() != 0) return false;
  QWidget* child = childAt(mapFromGlobal(QPoint(wheel.Screen.x, wheel.Screen.y)));
  while (child && child != this && !dynamic_cast<TItemListWidget*>(child))
    child = child->parentWidget();
  auto* list = dynamic_cast<TItemListWidget*>(child);
  if (!list) return false;
  const QPointF global(wheel.Screen.x, wheel.Screen.y);
  QWheelEvent event(list->mapFromGlobal(global), global, QPoint(), QPoint(0, wheel.Delta),
                    Qt::NoButton, Qt::KeyboardModifiers(static_cast<int>(wheel.Modifiers)),
                    Qt::NoScrollPhase, false);
  event.setAccepted(false);
  QCoreApplication::sendEvent(list, &event);
  return event.isAccepted();
}

// ---- the tool window's views ----------------------------------------------------------------

namespace {

struct TDockViewRow {
  TextId caption;
  // The name in its window's title: the Window menu's item that shows it.
  TextId name;
  TDockConstraints limits;
};

// Captions, names and limits, in the order of the stored records. A panel
// taller than the view's smallest height raises it (the panels' own sizes).
constexpr TDockViewRow kDockViewRows[kDockViewCount] = {
    {TextId::ToolWindowCaption, TextId::CmdShowCtrlWindow, {210, 144, 0, 192}},  // the tool's name replaces it
    {TextId::NavigatorViewCaption, TextId::CmdShowPreviewWindow, {210, 96, 0, 0}},
    {TextId::LoupeViewCaption, TextId::CmdShowLoupeWindow, {210, 96, 0, 320}},
    {TextId::ToolPanelInfoCaption, TextId::CmdShowInfomationView, {210, 96, 210, 96}},
    {TextId::ToolPanelColorCaption, TextId::CmdShowColorWindow, {210, 96, 0, 266}},
    {TextId::SwatchViewCaption, TextId::CmdShowPalWindow, {210, 96, 0, 0}},
    {TextId::BrushListViewCaption, TextId::CmdShowPenMtdList, {210, 96, 0, 0}},
    {TextId::ToolPanelLayerCaption, TextId::CmdShowLayerWindow, {210, 96, 0, 0}},
    {TextId::ToolPanelMaskCaption, TextId::CmdShowSelectWindow, {210, 96, 0, 0}},
    {TextId::EventViewCaption, TextId::CmdShowEventView, {210, 96, 0, 0}},
};

QString DvText(TextId id) { return QString::fromUtf8(Text(id)); }

// A menu item's text as a name: without its access key, "(&O)" in either
// language's form or a lone '&'.
std::string WithoutAccessKey(std::string text) {
  const size_t key = text.find("(&");
  if (key != std::string::npos && key + 3 < text.size() && text[key + 3] == ')') text.erase(key, 4);
  std::string name;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    name += text[i];
  }
  return name;
}

}  // namespace

void TToolForm::BuildDockViews() {
  for (int32_t v = 0; v < kDockViewCount; ++v) {
    auto* view = new TkPDockView(v);
    view->SetCaption(DvText(kDockViewRows[v].caption));
    view->Model().Name = WithoutAccessKey(Text(kDockViewRows[v].name));
    dockViews_[static_cast<size_t>(v)] = view;
  }
  SetDockViewContent(kOptionView, options_);
  SetDockViewContent(kNavigatorView, navigatorPanel_);
  SetDockViewContent(kLoupeView, loupePanel_);
  SetDockViewContent(kInfomationView, infoPanel_);
  SetDockViewContent(kColorView, colorPanel_);
  SetDockViewContent(kLayerView, layerPanel_);
  SetDockViewContent(kMaskView, maskPanel_);
  SetDockViewContent(kEventView, eventPanel_);
  // The swatch and brush lists come with their own panels; until then the
  // views stand empty.
  for (const int32_t v : {kSwatchView, kBrushListView})
    if (!dockViews_[static_cast<size_t>(v)]->Content())
      SetDockViewContent(v, new QWidget(dockViews_[static_cast<size_t>(v)]));

  const auto menu = [this](int32_t v, TPopupMenuModel* model, std::function<void()> fill) {
    TkPDockView& view = DockViewOf(v);
    view.SetPopupMenu(model);
    view.Model().OnPopup = std::move(fill);
  };
  menu(kNavigatorView, &navigatorPanel_->PopNavigator(), [this] { navigatorPanel_->PopNavigator(); });
  menu(kLoupeView, &loupePanel_->PopLoupe(), [this] { loupePanel_->PopLoupe(); });
  menu(kColorView, &colorPanel_->PopColor(), [this] { colorPanel_->PopColor(); });
  menu(kLayerView, &layerPanel_->PopLayer(), [this] { layerPanel_->PopLayer(); });
  menu(kMaskView, &maskPanel_->PopMask(), [this] { maskPanel_->PopMask(); });
  menu(kEventView, &eventPanel_->PopLog(), [this] { eventPanel_->PopLog(); });
  UpdateOptionViewCaption();
}

void TToolForm::UpdateOptionViewCaption() {
  if (!dockViews_[kOptionView]) return;
  const std::string caption = PlaybackMode() ? playbackCaption_ : ToolName(model_.CurrentTool());
  dockViews_[kOptionView]->SetCaption(QString::fromStdString(caption));
}

void TToolForm::SetDockViewContent(int32_t view, QWidget* content) {
  if (view < 0 || view >= kDockViewCount || !dockViews_[static_cast<size_t>(view)]) return;
  TkPDockView& target = *dockViews_[static_cast<size_t>(view)];
  TDockConstraints limits = kDockViewRows[view].limits;
  if (content) {
    // A panel's own smallest (or fixed) size raises the view's.
    limits.MinWidth = std::max(limits.MinWidth, content->minimumWidth());
    limits.MinHeight = std::max(limits.MinHeight, content->minimumHeight());
    if (limits.MaxWidth > 0) limits.MaxWidth = std::max(limits.MaxWidth, limits.MinWidth);
    if (limits.MaxHeight > 0) limits.MaxHeight = std::max(limits.MaxHeight, limits.MinHeight);
  }
  target.SetContent(content);
  target.SetLimits(limits);
}

TkPDockView& TToolForm::DockViewOf(int32_t view) const {
  return *dockViews_[static_cast<size_t>(std::clamp(view, 0, kDockViewCount - 1))];
}

TDockViews TToolForm::DockViewModels() const {
  TDockViews views{};
  for (int32_t v = 0; v < kDockViewCount; ++v) views[static_cast<size_t>(v)] = &dockViews_[static_cast<size_t>(v)]->Model();
  return views;
}

void TToolForm::FreeDockViews() {
  // The forms let go of the views first; then the views go with their panels.
  delete dockWindows_.data();
  for (TkPDockView*& view : dockViews_) {
    delete view;
    view = nullptr;
  }
  options_ = nullptr;
  navigatorPanel_ = nullptr;
  loupePanel_ = nullptr;
  eventPanel_ = nullptr;
  infoPanel_ = nullptr;
  colorPanel_ = nullptr;
  layerPanel_ = nullptr;
  maskPanel_ = nullptr;
}

// ---- the docking manager ----------------------------------------------------------------------

TDockFloatWindows* TToolForm::DockWindows() const { return dockWindows_.data(); }

void TToolForm::AttachFrame(IDockFrame* frame) {
  if (dockWindows_) {
    // The views leave the frame's forms (they are the frame's children).
    for (TkPDockView* view : dockViews_) dockWindows_->Model().UndockView(&view->Model());
    delete dockWindows_.data();
  }
  frame_ = frame ? qobject_cast<TMainForm*>(frame->FrameWindow()) : nullptr;
  if (int32_t kind = 0; PaintKindOfTool(kind, model_.CurrentTool())) FollowStrokeEngine(kind);
  if (!frame) return;
  dockWindows_ = new TDockFloatWindows(frame);
  dockWindows_->setParent(frame->FrameWindow());
  auto tools = std::make_unique<TDockFloatFormModel>(static_cast<IDockFormHost*>(this));
  tools->DockSite = false;
  tools->Visible = isVisible();
  const QRect outer = frameGeometry();
  tools->WindowRect = {outer.left(), outer.top(), outer.left() + outer.width(), outer.top() + outer.height()};
  dockWindows_->Model().AddForm(std::move(tools));
}

void TToolForm::PlacementChanged() {
  // The manager moved, showed or hid the tool window.
  TDockFloatFormModel* tools = dockWindows_ ? dockWindows_->Model().GetForm(0) : nullptr;
  if (!tools || syncingDock_) return;
  syncingDock_ = true;
  move(tools->WindowRect.l, tools->WindowRect.t);
  SetFloatingWindowVisible(*this, tools->Visible);
  syncingDock_ = false;
  KeepFrameAt(QPoint(tools->WindowRect.l, tools->WindowRect.t));
}

void TToolForm::SyncDockPlacement() {
  TDockFloatFormModel* tools = dockWindows_ ? dockWindows_->Model().GetForm(0) : nullptr;
  if (!tools || syncingDock_) return;
  const QRect outer = frameGeometry();
  tools->WindowRect = {outer.left(), outer.top(), outer.left() + outer.width(), outer.top() + outer.height()};
  tools->Visible = isVisible();
}

void TToolForm::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  SyncDockPlacement();
}

void TToolForm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous()) SyncDockPlacement();
}

bool TToolForm::DocumentArea(TRectLTRB& area) const {
  if (dockWindows_ && dockWindows_->OwnerClientRect(area)) return true;
  const QRect screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                                     : QRect(0, 0, 1024, 768);
  area = {screen.left(), screen.top(), screen.left() + screen.width(), screen.top() + screen.height()};
  return false;
}

TDockLayout TToolForm::BuiltInLayout() const {
  TDockLayout layout(dockWindows_->Model(), DockViewModels());
  // Three whole rows of layers.
  if (layerPanel_) layout.layerViewHeight = layerPanel_->HeightForRows(3);
  return layout;
}

void TToolForm::ResetPosition() {
  if (!dockWindows_) return;
  TRectLTRB area;
  DocumentArea(area);
  BuiltInLayout().ResetPosition(area);
  RememberBuiltInPlaces(area);
  RaiseFloatingPanels();
}

bool TToolForm::RestoreLayout() {
  if (!dockWindows_) return false;
  TRectLTRB area;
  DocumentArea(area);
  if (BuiltInLayout().RestoreLayout(profile_, area))
    builtInPlaces_.clear();
  else
    RememberBuiltInPlaces(area);
  return true;
}

namespace {
bool SameRect(const TRectLTRB& a, const TRectLTRB& b) {
  return a.l == b.l && a.t == b.t && a.r == b.r && a.b == b.b;
}
}  // namespace

void TToolForm::RememberBuiltInPlaces(const TRectLTRB& area) {
  builtInArea_ = area;
  builtInPlaces_.clear();
  personArranged_ = false;
  if (!dockWindows_) return;
  const TDockFloatManager& manager = dockWindows_->Model();
  for (int32_t f = 0; f < manager.GetFormCount(); ++f)
    if (const TDockFloatFormModel* form = manager.GetForm(f)) builtInPlaces_.emplace_back(form, form->WindowRect);
}

bool TToolForm::FrameAreaChanged() {
  if (builtInPlaces_.empty() || !dockWindows_) return false;
  // A person's arrangement stays: once a floating window was pressed on (a
  // caption dragged, a size changed, a tab taken away) or one went. The
  // window manager's own moves (placing a new window where it likes,
  // keeping it on the screen) leave the arrangement built in.
  const TDockFloatManager& manager = dockWindows_->Model();
  bool gone = personArranged_;
  for (const auto& entry : builtInPlaces_) gone = gone || manager.IndexOfForm(entry.first) < 0;
  if (gone) {
    builtInPlaces_.clear();
    return false;
  }
  TRectLTRB area;
  if (!DocumentArea(area) || SameRect(area, builtInArea_)) return false;
  ResetPosition();
  return true;
}

bool TToolForm::RestoreState() {
  LoadToolCursors();
  const bool restored = RestoreLayout();
  if (restored) RestoreToolChoices();
  return restored;
}

void TToolForm::FinishStartup() {
  RestoreState();
  // The frame activates itself after this; the panels go above it then.
  QTimer::singleShot(0, this, [this] { RaiseFloatingPanels(); });
}

void TToolForm::RaiseFloatingPanels() {
  if (!dockWindows_) return;
  if (isVisible()) raise();
  const TDockFloatManager& manager = dockWindows_->Model();
  for (int32_t f = 1; f < manager.GetFormCount(); ++f)
    if (TDockFloatForm* form = TDockFloatForm::Of(manager.GetForm(f)); form && form->isVisible())
      form->raise();
}

void TToolForm::RestoreToolChoices() {
  // 1. The remembered tools: the pencil's at once, the others on their
  // buttons.
  const int32_t stored = profile_.ToolSubMode;
  for (int32_t group = 1; group < kToolGroupCount; ++group) {
    const int32_t tool = DecodeToolSubMode(stored, group);
    if (tool < 0 || !model_.SetToolOfGroup(group, static_cast<uint8_t>(tool))) continue;
    if (buttons_[group]) buttons_[group]->SetGlyphType(ToolGlyphType(tool));
  }
  if (const int32_t tool = DecodeToolSubMode(stored, 0); tool >= 0) model_.SelectTool(tool);
  // 2. The navigator limit and counter-rotation are taken by the navigator
  // when it is made.
  // 3. The tool colours (the panel, the stroke and the gradations follow).
  // Both are read first: the panel writes the pair back on each change.
  const uint32_t front = static_cast<uint32_t>(profile_.fgCol), back = static_cast<uint32_t>(profile_.bgCol);
  SetPrimaryColor(0xFF000000u | (front & 0xFFFFFFu));
  SetSecondaryColor(0xFF000000u | (back & 0xFFFFFFu));
  // 4. Double clicks edit the option lists' items, or not.
  if (options_) {
    const auto edits = [&](TkPListView& list) {
      const uint16_t others = list.Options() & ~lvoDoubleClickEdits;
      list.SetOptions(static_cast<uint16_t>(others | (profile_.OptionListDblClick ? lvoDoubleClickEdits : 0)));
    };
    edits(options_->BrushList());
    edits(options_->GradList());
  }
  // 5. The picker's layout and colour space; the live gradient.
  int32_t layout = 0, space = 0;
  DecodeColorSampler(profile_.ColorSampler, layout, space);
  if (colorPanel_ && layout >= 0 && layout < kColorLayoutCount) {
    TColorPanelModel& colour = colorPanel_->Model();
    colour.ChooseLayout(layout, false, false, false);
    colour.SetColorSpace(static_cast<uint8_t>(space));
    if (TCustomColorPicker* picker = colour.Picker()) picker->SetLiveGradient(!profile_.rgbPalBarFixed);
  }
  // 6. The list display modes and the event log's capacity.
  if (swatchPanel_) swatchPanel_->ListView().SetDisplayMode(static_cast<uint8_t>(std::clamp(profile_.SwathListType, 0, 9)));
  if (brushPanel_) brushPanel_->ListView().SetDisplayMode(static_cast<uint8_t>(std::clamp(profile_.BrushListType, 0, 9)));
  if (layerPanel_) layerPanel_->ListView().SetDisplayMode(static_cast<uint8_t>(std::clamp(profile_.LayerListType, 0, 9)));
  if (maskPanel_) maskPanel_->ListView().SetDisplayMode(static_cast<uint8_t>(std::clamp(profile_.MaskListType, 0, 9)));
  // 8. The drag direction of the popup value fields.
  ApplyNumEditOrientation();
}

void TToolForm::ApplyNumEditOrientation() {
  const bool vertical = profile_.UseVertSlider;
  if (navigatorPanel_) {
    navigatorPanel_->ScaleEdit().SetOrientation(vertical ? gtVertical : gtHorizontal);
    navigatorPanel_->RotationEdit().SetOrientation(vertical ? gtVertical : gtCounterClockWise);
  }
  if (layerPanel_) layerPanel_->DensityEdit().SetOrientation(vertical ? gtVertical : gtHorizontal);
}

void TToolForm::StoreState() {
  // 1. The remembered tools.
  std::array<uint8_t, 16> tools{};
  for (int32_t group = 0; group < kToolGroupCount && group < 16; ++group)
    tools[static_cast<size_t>(group)] = model_.ToolOfGroup(group);
  // The current tool is its group's remembered one.
  tools[model_.CurrentGroup() & 15] = model_.CurrentTool();
  profile_.ToolSubMode = EncodeToolSubMode(tools);
  // 2. The current preset files when the last ones are used again.
  if (profile_.UseLastFile) {
    profile_.palFile = SwatchesFileName();
    profile_.toneFile = ToneSetFileName();
    profile_.gradFile2 = GradationSetFileName();
    profile_.nibFile = NibSetFileName();
    profile_.brushFile = BrushSetFileName();
  }
  // 3., 4., 6. The arrangement.
  if (dockWindows_) TDockLayout(dockWindows_->Model(), DockViewModels()).StoreLayout(profile_);
  // 5. The navigator's limit and counter-rotation.
  if (navigatorPanel_) {
    const TPreviewModel& navigator = navigatorPanel_->Picture().Model();
    profile_.NavigatorContains =
        EncodeNavigatorContains(navigator.LimitSize(), navigator.MaxWidth(), navigator.MaxHeight());
    profile_.PreviewCounterRotate = navigator.InvertRotation();
  }
  // 7. The panels' modes, the log's capacity, the loupe.
  if (eventPanel_) profile_.EventCapacity = eventPanel_->Log().GetCapacity();
  if (loupePanel_) {
    profile_.LoupeMagnification = EncodeLoupeMagnification(loupePanel_->Loupe().Magnification());
    profile_.LoupeCenter = loupePanel_->Loupe().Grid();
  }
  if (const TCustomColorPicker* picker = colorPanel_ ? colorPanel_->Model().Picker() : nullptr) {
    profile_.ColorSampler = EncodeColorSampler(picker->GetPickerKind(), picker->ColorSpace());
    profile_.rgbPalBarFixed = !picker->LiveGradient();
  }
  if (swatchPanel_) profile_.SwathListType = swatchPanel_->ListView().DisplayMode();
  if (brushPanel_) profile_.BrushListType = brushPanel_->ListView().DisplayMode();
  if (layerPanel_) profile_.LayerListType = layerPanel_->ListView().DisplayMode();
  if (maskPanel_) profile_.MaskListType = maskPanel_->ListView().DisplayMode();
  // 8. The older per-pen settings.
  SavePenSettings(Settings());
}

// ---- what the main window asks ----------------------------------------------------------------

bool TToolForm::IsFloatWindow(const QWidget* window) const {
  if (!dockWindows_ || !window) return false;
  return window == this || dockWindows_->IsFloatWindow(window);
}

void TToolForm::HideFloatingPanels() {
  if (dockWindows_) dockWindows_->HideAll();
}

void TToolForm::ShowFloatingPanels() {
  if (dockWindows_) dockWindows_->ShowAll();
}

bool TToolForm::OfferWheel(QWheelEvent& wheel) {
  return dockWindows_ && dockWindows_->BroadcastWheel(wheel);
}

uint8_t TToolForm::DockViewState(int32_t argument) const {
  const int32_t view = DockViewOfCommand(argument);
  return view < 0 ? 3 : static_cast<uint8_t>(DockViewOf(view).GetViewState());
}

void TToolForm::ShowDockView(int32_t argument, bool rollUp) {
  const int32_t view = DockViewOfCommand(argument);
  if (view < 0) return;
  TDockViewModel& model = DockViewOf(view).Model();
  if (model.Manager) model.Manager->SetRolledUp(rollUp);
  if (!model.RolledUp) model.SetOpened(true);
}

void TToolForm::BindFrameCommands(TMainCommands& commands) {
  commands.dockViewState = [this](int32_t view) { return DockViewState(view); };
  commands.showDockView = [this](int32_t view, bool rollUp) { ShowDockView(view, rollUp); };
  commands.resetPanelPositions = [this] { ResetPosition(); };
  commands.applySliderOrientation = [this](bool) { ApplyNumEditOrientation(); };
  BindLayerMenuItems(commands);
}

void TToolForm::BindLayerMenuItems(TMainCommands& commands) {
  boundMenuAction = [&commands](std::string_view name, TBoundMenuAction& bound) {
    QAction* action = commands.Action(name);
    if (!action) return false;
    commands.UpdateAll();
    bound.caption = action->text().toStdString();
    bound.enabled = action->isEnabled();
    bound.checked = action->isChecked();
    bound.trigger = [action] { action->trigger(); };
    return true;
  };
}

}  // namespace kp

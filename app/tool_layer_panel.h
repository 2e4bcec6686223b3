// The layer panel of the tool window: the blend mode, the opacity
// ("density") with its live drag, the transparency protection, the layer
// list and the new and delete buttons (which also take a layer dropped from
// the list). Every change goes through the bound document window's
// recorded operations or the main window's commands; while the document
// plays or may not be edited the controls change nothing.
#pragma once

#include <QTimer>
#include <QWidget>
#include <memory>
#include <string_view>

#include "widgets/drag_controller.h"
#include "widgets/item_picker.h"
#include "kit/num_mngr.h"
#include "model/tool_panels.h"

namespace kp {

class ILabelDragHost;
class TBlendModeDropDown;
class TDrawWindow;
class TLabelDrag;
class TItemListWidget;
class TLayerListView;
class TNumLabelEditPopup;
class TToolForm;

// A glyph button that takes drops of the program's drag controller.
class TDropGlyphButton final : public TkPGlyphButton, public IDragTarget {
  Q_OBJECT

 public:
  explicit TDropGlyphButton(QWidget* parent = nullptr) : TkPGlyphButton(parent) {}
  std::function<bool(QWidget* source)> acceptsDrag;
  std::function<void(QWidget* source)> dropped;

  bool DragOver(QWidget* source, QPoint global, QRect& outline) override;
  void DragDrop(QWidget* source, QPoint global) override;
};

class TToolLayerPanel final : public QWidget, private IDensityDragHost {
  Q_OBJECT

 public:
  explicit TToolLayerPanel(TToolForm& tools, QWidget* parent = nullptr);
  ~TToolLayerPanel() override;

  // The controls from the bound document (nothing while a density drag
  // runs), then the list re-rendered.
  void RefreshLayerPanel();
  // While the tool window shows a replay the blend mode, the density (edit
  // and label) and the protection are read only; editable again after it.
  void SetPlaybackDisplay(bool playing);
  // With a bound document: the list re-rendered with its current item in
  // view.
  void RedrawLayerList() override;

  // ---- handlers (alt: the Alt key held) ----
  void BtnLyrNewClick(bool alt);
  void BtnLyrDelClick(bool alt);
  void ProtectLayerAlphaChange();
  void BlendModeChange();
  void LayerDensityStart();
  void LayerDensityChange();
  void TimerLyrDensTimer();
  void LayerDensityEnd();

  // ---- controls ----
  TBlendModeDropDown& BlendDropDown() const { return *blend_; }
  TNumMngr& Density() { return density_; }
  TNumLabelEditPopup& DensityEdit() const { return *densityEdit_; }
  // The density's glyph label: dragged sideways it edits the density as
  // the edit does ("EnableLabelDrag"), a double click puts 100 back
  // ("EnableLabelDblClick").
  QWidget& DensityLabel() const { return *densityLabel_; }
  TkPGlyphButton& ProtectButton() const { return *protect_; }
  TDropGlyphButton& NewButton() const { return *newButton_; }
  TDropGlyphButton& DeleteButton() const { return *deleteButton_; }
  TItemListWidget& List() const { return *list_; }
  TLayerListView& ListView() const;
  // The panel's height at which its list shows the rows whole.
  int HeightForRows(int rows) const;
  const TLayerDensityDrag& DensityDrag() const { return drag_; }
  const QTimer& DensityTimer() const { return timer_; }
  // The list's popup as it drops (PopLayer).
  TPopupMenuModel& PopLayer();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  // The list takes the height the view gives; the buttons stay under it.
  void resizeEvent(QResizeEvent* event) override;

 private:
  TDrawWindow* Window() const;
  // A document bound and its window letting it be edited (paper lock
  // included).
  bool Editable() const;
  bool Playing() const;
  bool Run(std::string_view command);
  void BindList();

  // IDensityDragHost.
  bool CanEditDensity() override { return Editable(); }
  bool PlaybackMode() override { return Playing(); }
  uint8_t LayerDensity() override;
  void SetLayerDensity(uint8_t density, bool record) override;
  void StoreLayerDensity(uint8_t density) override;
  void RedrawDocument(bool layerListChanged) override;
  void SetDensityTimer(bool enabled) override;
  void DisplayAntiOff() override;
  void DisplayAntiRestore() override;
  void SetWaitCursor(bool wait) override;

  TToolForm& tools_;
  TBlendModeDropDown* blend_ = nullptr;
  TNumMngr density_;
  TNumLabelEditPopup* densityEdit_ = nullptr;
  TkPGlyphButton* protect_ = nullptr;
  TDropGlyphButton* newButton_ = nullptr;
  TDropGlyphButton* deleteButton_ = nullptr;
  TItemListWidget* list_ = nullptr;
  QWidget* densityLabel_ = nullptr;
  QWidget* percentLabel_ = nullptr;
  TLayerDensityDrag drag_{*this};
  QTimer timer_;
  bool blendGuard_ = false;
  bool refreshing_ = false;
  TPopupMenuModel popLayer_;
  // The density label's drag and its start and end.
  std::unique_ptr<ILabelDragHost> labelHost_;
  std::unique_ptr<TLabelDrag> densityDrag_;
};

}  // namespace kp

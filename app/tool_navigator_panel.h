// The tool window's navigator panel: the bound document in small with the
// frame of the shown part (TPreviewControl), the display scale and rotation
// as popup value edits, the two zoom buttons, and the grabber control the
// document windows share. The keeping in step of the values, the picture,
// the grabber and the window is TNavigatorPanelModel's
// (model/navigator_panel.h); this panel reaches the bound document
// window for it. While a value or the picture is dragged the window draws
// without anti-aliasing.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "model/navigator_panel.h"

namespace kp {

class CAppProfile;
class ILabelDragHost;
class TDrawWindow;
class TGrabberControl;
class TLabelDrag;
class TkPGlyphButton;
class TkPGlyphLabel;
class TNumLabelEditPopup;
class TPreviewControl;

class TToolNavigatorPanel final : public QWidget, public INavigatorTargets {
  Q_OBJECT

 public:
  TToolNavigatorPanel(CAppProfile& profile, QWidget* parent = nullptr);
  ~TToolNavigatorPanel() override;

  TNavigatorPanelModel& Model() { return *model_; }
  TPreviewControl& Picture() const { return *picture_; }
  TGrabberControl& GrabberControl() const { return *grabber_; }
  TNumLabelEditPopup& ScaleEdit() const { return *scaleEdit_; }
  TNumLabelEditPopup& RotationEdit() const { return *rotationEdit_; }
  TkPGlyphButton& ZoomButton(bool in) const { return *(in ? zoomIn_ : zoomOut_); }
  // The scale and rotation glyph labels: dragged sideways they edit their
  // value ("EnableLabelDrag"), a double click puts its default back
  // ("EnableLabelDblClick").
  TkPGlyphLabel& ScaleLabel() const { return *scaleGlyph_; }
  TkPGlyphLabel& RotationLabel() const { return *rotationGlyph_; }

  // The document window the panel shows (null: none); with a window whose
  // document is ready the picture takes its view size, canvas size, view
  // centre, zoom and rotation.
  void Bind(TDrawWindow* window);
  TDrawWindow* Bound() const;
  // Enables the controls for a bound window that is not in its keyboard
  // move mode, then redraws the picture and its frame.
  void UpdateNavigatorState();
  // The document's small picture changed: drawn again.
  void RefreshPicture();
  // The picture's size changed: the document's small image is made at it.
  void ResizePicture();
  // The window draws without anti-aliasing during a drag; back after it.
  void DisplayAntiOff();
  void DisplayAntiRestore();
  // The navigator's menu.
  TPopupMenuModel& PopNavigator();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // INavigatorTargets.
  bool HasDocument() const override;
  void ZoomDocument(int32_t numerator, int32_t denominator) override;
  void RotateDocument(float degrees) override;
  void ScrollDocumentTo(int32_t x, int32_t y) override;
  TPoint DocumentViewCentre() const override;
  float GrabberScale() const override;
  void SetGrabberScale(float scale) override;
  float GrabberRotation() const override;
  void SetGrabberRotation(float degrees) override;

  CAppProfile& profile_;
  TPreviewControl* picture_ = nullptr;
  std::unique_ptr<TGrabberControl> grabber_;
  std::unique_ptr<TNavigatorPanelModel> model_;
  TkPGlyphLabel* scaleGlyph_ = nullptr;
  TkPGlyphLabel* rotationGlyph_ = nullptr;
  TNumLabelEditPopup* scaleEdit_ = nullptr;
  TNumLabelEditPopup* rotationEdit_ = nullptr;
  QWidget* scaleUnit_ = nullptr;
  QWidget* rotationUnit_ = nullptr;
  TkPGlyphButton* zoomOut_ = nullptr;
  TkPGlyphButton* zoomIn_ = nullptr;
  QPointer<TDrawWindow> window_;
  TPopupMenuModel menu_;
  // The labels' drags and what they do beside the value.
  std::unique_ptr<ILabelDragHost> labelHost_;
  std::unique_ptr<TLabelDrag> scaleDrag_, rotationDrag_;
};

}  // namespace kp

// The brush editor's two pages as Qt frames over their models
// (model/pen_frames.h): the pen method page and the nib page, each
// 352 × 384, built on the kit's sliders, number edits, glyph labels,
// pressure curve, air map and item buttons. The editor reaches them through
// LoadFromParams, SaveToParams, OnChange and (for the kind lock) CmbType.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <vector>

#include "model/pen_frames.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kp {

class TAirMapControl;
class TGraphicTrackbar;
class TItemButton;
class TkPGlyphLabel;
class TNumEdit;
class TPressureGamma;

// A sunken box showing a picture fitted into it (the icon and the bitmap
// nib).
class TPenFrameImageBox : public QWidget {
  Q_OBJECT

 public:
  explicit TPenFrameImageBox(QWidget* parent = nullptr);
  // Not owned; null shows the empty box.
  void SetPicture(const TMTC* picture);
  std::function<void()> OnResized;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  const TMTC* picture_ = nullptr;
};

class TFramePenMtdEditor : public QWidget {
  Q_OBJECT

 public:
  explicit TFramePenMtdEditor(QWidget* parent = nullptr);
  ~TFramePenMtdEditor() override;

  TPenMethodFrameModel& Model() { return model_; }
  bool LoadFromParams(const TPaintParam* params) { return model_.LoadFromParams(params); }
  bool SaveToParams(TPaintParam* params) const { return model_.SaveToParams(params); }
  TPaintKind GetKind() const { return model_.GetKind(); }
  // Fired after every change made through the frame's controls.
  std::function<void()> OnChange;

  QLineEdit* EdtName = nullptr;
  QComboBox* CmbType = nullptr;
  TPenFrameImageBox* BoxIcon = nullptr;
  QPushButton* BtnIconLoad = nullptr;
  QPushButton* BtnIconRemove = nullptr;
  TNumEdit* EdtDensity = nullptr;
  TNumEdit* EdtSpace = nullptr;
  std::array<TNumEdit*, 3> EdtEffect{};
  std::array<QLabel*, 3> StaticEffect{};
  std::array<TkPGlyphLabel*, 3> GlyphEffect{};
  TGraphicTrackbar* TrackDensity = nullptr;
  TGraphicTrackbar* TrackSpace = nullptr;
  std::array<TGraphicTrackbar*, 3> TrackEffect{};
  TNumEdit* EdtPrsGamma = nullptr;
  TPressureGamma* PrsGamma = nullptr;
  QCheckBox* ChkPrsDensity = nullptr;
  QCheckBox* ChkPrsRadius = nullptr;

 private:
  void Refresh();

  TPenMethodFrameModel model_;
  std::vector<std::function<void()>> refreshers_;
  bool refreshing_ = false;
};

class TFramePenNibEditor : public QWidget {
  Q_OBJECT

 public:
  explicit TFramePenNibEditor(QWidget* parent = nullptr);
  ~TFramePenNibEditor() override;

  TPenNibFrameModel& Model() { return model_; }
  bool LoadFromParams(const TPaintParam* params) { return model_.LoadFromParams(params); }
  bool SaveToParams(TPaintParam* params) const { return model_.SaveToParams(params); }
  // The document the create-from-picture button (NibFrameShapeCreate) takes
  // its picture from (not owned).
  void SetActiveDocument(TPaper* paper);
  std::function<void()> OnChange;

  TNumEdit* EdtRadius = nullptr;
  TNumEdit* EdtScale = nullptr;
  QLabel* LblRadiusUnit = nullptr;
  TGraphicTrackbar* TrackRadius = nullptr;
  TNumEdit* EdtMinRad = nullptr;
  TGraphicTrackbar* TrackMinRad = nullptr;
  TNumEdit* EdtAspect = nullptr;
  TGraphicTrackbar* TrackAspect = nullptr;
  TNumEdit* EdtDegree = nullptr;
  TGraphicTrackbar* TrackDegree = nullptr;
  TAirMapControl* AirMap = nullptr;
  std::array<TItemButton*, 6> BtnDistribute{};
  TNumEdit* EdtFlat = nullptr;
  TNumEdit* EdtAdd = nullptr;
  TPenFrameImageBox* BoxShape = nullptr;
  QPushButton* BtnShapeLoad = nullptr;
  QPushButton* BtnShapeCreate = nullptr;
  QPushButton* BtnShapeRemove = nullptr;
  QCheckBox* ChkAntiAlias = nullptr;

 private:
  void Refresh();

  TPenNibFrameModel model_;
  std::vector<std::function<void()>> refreshers_;
  bool refreshing_ = false;
};

}  // namespace kp

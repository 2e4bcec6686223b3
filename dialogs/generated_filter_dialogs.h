// The dialogs of the generating, geometric, stylize, tile, distortion and
// effect filters: clouds and rock, plasma, rotate, scale (plain forms);
// tiles, diffuse, emboss, the custom kernel, polar coordinates, wave,
// twirl, colour halftone, mosaic, median, noise and custom sharpen (with
// the preview frame). Each is a thin form over its model of
// model and a runner, RunDialog X, which shows it through the kit's
// modal runner and on OK fills the record and stores the last values.
#pragma once

#include <array>

#include "dialogs/filter_dialog.h"
#include "model/distort_filter_dialogs.h"
#include "model/effect_filter_dialogs.h"
#include "model/geometry_filter_dialogs.h"
#include "model/render_filter_dialogs.h"
#include "model/stylize_filter_dialogs.h"

// Declarations are enough here because the forms hold only pointers to these classes; the source
// file includes the full headers.
class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace kp {

// Declared inside kp on purpose: outside the namespace it would name a different class.
class TPickerColorCellWidget;

// Form of the clouds and rock filter, whose softness and tile size rows are enabled or disabled as
// the model says.
class CloudsDialog final : public FilterDialog {
  Q_OBJECT
 public:
  // The model is captured by reference in the controls' callbacks, so it must live longer than the
  // form. The same holds for the other forms here.
  CloudsDialog(TCloudsModel& model, QWidget* owner = nullptr);
  QRadioButton* Clouds;
  QRadioButton* Rock;
  TValueRow Contrast, Softness, TileWidth, TileHeight;
  QCheckBox* WrapAround;
  TPickerColorCellWidget* Color1;
  TPickerColorCellWidget* Color2;
  // Runs an action of the model, as Recreate does; the form itself resets nothing.
  QPushButton* Defaults;
  QPushButton* Recreate;
};

// Form of the plasma filter. Colour and Monochrome are two views of one flag in the model.
class PlasmaDialog final : public FilterDialog {
  Q_OBJECT
 public:
  PlasmaDialog(TPlasmaModel& model, QWidget* owner = nullptr);
  QRadioButton* Colour;
  QRadioButton* Monochrome;
  TValueRow Contrast, Opacity;
  // The index of an item is the blend mode number in the model.
  QComboBox* BlendMode;
  QPushButton* Recreate;
};

class RotateDialog final : public FilterDialog {
  Q_OBJECT
 public:
  RotateDialog(TRotateModel& model, QWidget* owner = nullptr);
  // Its trackbar is turned into a clockwise dial.
  TValueRow Angle;
  QPushButton* Reset;
};

// Form of the scale filter, with each side editable in pixels and in percent. It also reports to
// the model which percent edit has the focus.
class ScaleDialog final : public FilterDialog {
  Q_OBJECT
 public:
  ScaleDialog(TScaleModel& model, QWidget* owner = nullptr);
  // The pixel edits are bound to other model fields than the percent rows, so keeping the two in
  // step is left to the model.
  TNumEdit* Width;
  TNumEdit* Height;
  TValueRow WidthPercent, HeightPercent;
  // Wired by hand rather than through AddCheck: a click only stores the flag in the model.
  QCheckBox* FixedAspect;
  QCheckBox* MirrorH;
  QCheckBox* MirrorV;
  QPushButton* Reset;

 protected:
  // Watches the two percent edits for focus changes and passes every event on to the base class.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Kept because eventFilter runs long after the constructor, when its model parameter is gone.
  // Not owned.
  TScaleModel& scale_;
};

// Form of the tiles filter, with a shape, a size and up to three colours.
class TilesDialog final : public FilterDialog {
  Q_OBJECT
 public:
  TilesDialog(TTilesModel& model, QWidget* owner = nullptr);
  QRadioButton* Squares;
  QRadioButton* Triangles;
  TValueRow Size;
  // Opacity[i] and Colors[i] belong to the same colour; index 2 is the one that ThirdColor
  // switches.
  std::array<TValueRow, 3> Opacity;
  std::array<TPickerColorCellWidget*, 3> Colors;
  QCheckBox* ThirdColor;
};

class DifuseDialog final : public FilterDialog {
  Q_OBJECT
 public:
  DifuseDialog(TDifuseModel& model, QWidget* owner = nullptr);
  TValueRow Radius;
  // Indexed by the mode number of the model: normal, darker, lighter.
  std::array<QRadioButton*, 3> Modes;
  QCheckBox* Radial;
  QPushButton* Recreate;
};

// Form of the emboss filter; of its three rows only Angle has a dial.
class EmbossDialog final : public FilterDialog {
  Q_OBJECT
 public:
  EmbossDialog(TEmbossModel& model, QWidget* owner = nullptr);
  TValueRow Angle, Height, Amount;
};

// Form of the custom kernel, a grid of five columns with the divisor and the offset below it.
class CustomDialog final : public FilterDialog {
  Q_OBJECT
 public:
  CustomDialog(TCustomModel& model, QWidget* owner = nullptr);
  // Stored row by row, so the cell in row r and column c is Weights[r * 5 + c]; the third cell of
  // the third row is Weights[12].
  std::array<TNumEdit*, TCustomModel::kCells> Weights;
  TNumEdit* Divisor;
  TNumEdit* Offset;
};

// Two radios over one mode number, 0 for ToPolar and 1 for ToRect.
class PolarDialog final : public FilterDialog {
  Q_OBJECT
 public:
  PolarDialog(TPolarModel& model, QWidget* owner = nullptr);
  QRadioButton* ToPolar;
  QRadioButton* ToRect;
};

class WaveDialog final : public FilterDialog {
  Q_OBJECT
 public:
  WaveDialog(TWaveModel& model, QWidget* owner = nullptr);
  // Count and strength for each direction; Phase is the only one of these rows shown as a dial.
  TValueRow VerticalCount, VerticalStrength, HorizontalCount, HorizontalStrength, Phase;
};

class TwirlDialog final : public FilterDialog {
  Q_OBJECT
 public:
  TwirlDialog(TTwirlModel& model, QWidget* owner = nullptr);
  TValueRow Angle;
};

// Form of the colour halftone filter, with three angle dials side by side.
class HalftoneDialog final : public FilterDialog {
  Q_OBJECT
 public:
  HalftoneDialog(THalftoneModel& model, QWidget* owner = nullptr);
  TValueRow Diameter;
  // Only a frame behind the angle rows, not their parent, so moving it does not move them.
  QGroupBox* AngleGroup;
  // In the order red, green, blue.
  std::array<TValueRow, 3> Angles;
};

class MosaicDialog final : public FilterDialog {
  Q_OBJECT
 public:
  MosaicDialog(TMosaicModel& model, QWidget* owner = nullptr);
  TValueRow Cell;
};

class MedianDialog final : public FilterDialog {
  Q_OBJECT
 public:
  MedianDialog(TMedianModel& model, QWidget* owner = nullptr);
  TValueRow Radius;
};

// Form of the noise filter; Recreate passes its action to the model.
class NoiseDialog final : public FilterDialog {
  Q_OBJECT
 public:
  NoiseDialog(TNoiseModel& model, QWidget* owner = nullptr);
  TValueRow Amount;
  QCheckBox* Monochrome;
  QPushButton* Recreate;
};

class SharpenCustomDialog final : public FilterDialog {
  Q_OBJECT
 public:
  SharpenCustomDialog(TSharpenCustomModel& model, QWidget* owner = nullptr);
  // Shown with decimals, unlike the amount of the noise form.
  TValueRow Amount;
};

// True on OK with the record filled; false when cancelled or when the run
// object is not ready (nothing shown then).
bool RunDialogClouds4(DialogMemory& memory, SFltCloudRock& params, CFlt4Core& run, QWidget* owner = nullptr);
bool RunDialogPlasma4(DialogMemory& memory, SFltPlasma& params, CFlt4Core& run, QWidget* owner = nullptr);
bool RunDialogRotate4(DialogMemory& memory, SFltRotate& params, CFlt4Core& run, QWidget* owner = nullptr);
bool RunDialogScale4(DialogMemory& memory, SFltScale& params, CFlt4Core& run, QWidget* owner = nullptr);
bool RunDialogTiles4(DialogMemory& memory, SFltTile& params, CFlt4Core& run, QWidget* owner = nullptr);
bool RunDialogDifuse4(DialogMemory& memory, SFltDifuse& params, CFlt4Core& run, QWidget* owner = nullptr);
bool RunDialogEmboss4(DialogMemory& memory, SFltEmboss& params, CFlt4Core& run, QWidget* owner = nullptr);
// The extended record with the kernel as its payload.
bool RunDialogCustom4(DialogMemory& memory, SFltParamArray& params, CFlt4Core& run, QWidget* owner = nullptr);
// The result has to be checked before params is used, here as for the other runners.
bool RunDialogPolarCoordinates4(DialogMemory& memory, SFltPolar& params, CFlt4Core& run, QWidget* owner = nullptr);
bool RunDialogWave4(DialogMemory& memory, SFltWave& params, CFlt4Core& run, QWidget* owner = nullptr);
bool RunDialogTwirl4(DialogMemory& memory, SFltTwirl& params, CFlt4Core& run, QWidget* owner = nullptr);
bool RunDialogColorHalftone4(DialogMemory& memory, SFltHalftone& params, CFlt4Core& run, QWidget* owner = nullptr);
bool RunDialogMosaic4(DialogMemory& memory, SFltMosaic& params, CFlt4Core& run, QWidget* owner = nullptr);
bool RunDialogMedian4(DialogMemory& memory, SFltMedian& params, CFlt4Core& run, QWidget* owner = nullptr);
bool RunDialogNoise4(DialogMemory& memory, SFltNoise& params, CFlt4Core& run, QWidget* owner = nullptr);
bool RunDialogSharpenCustom4(DialogMemory& memory, SFltSharpCustom& params, CFlt4Core& run,
                             QWidget* owner = nullptr);

}  // namespace kp

// The document commands' dialogs offscreen: the scripted runner acts on the
// form as a person would, and the runner's result goes to the document's
// commands.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "dialogs/layer_dialogs.h"
#include "dialogs/new_document_dialog.h"
#include "dialogs/size_dialogs.h"
#include "document/command_context.h"
#include "document/commands/canvas.h"
#include "document/commands/layer_blend_mode.h"
#include "document/commands/layer_density.h"
#include "document/commands/layer_dither.h"
#include "document/commands/layer_list.h"
#include "document/commands/layer_transform.h"
#include "document/commands/rename_layer.h"
#include "document/layer.h"
#include "document/paper_state.h"
#include "raster/blendmodes.h"
#include "raster/blockvmtc.h"
#include "raster/host.h"
#include "raster/language.h"
#include "raster/texts.h"
#include "testing/document/paper_fixture.h"
#include "testing/widgets/scripted_runner.h"
#include "widgets/num_edit.h"

namespace kp {
namespace {

// Selecting everything first makes the typed text replace the old value. The keys go in one by
// one, so the field's own input handling and limits apply, which setText could pass by.
void TypeIntoField(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, text);
}

// Presses the real OK button rather than calling accept(), so whatever hangs on the button runs
// too. The reference cast throws if the dialog is not a TDialogBaseForm.
void ClickOk(QDialog& dialog) { QTest::mouseClick(dynamic_cast<TDialogBaseForm&>(dialog).ButtonOK(), Qt::LeftButton); }

// Gives each test a new 64 × 48 document and a scripted runner in place of a person. The runner is
// declared before the object that holds its address, so it is destroyed after it.
class DocumentDialogs : public testing::PaperTest {
 protected:
  void SetUp() override { NewDocument(64, 48); }
  testing::ScriptedModalRunner runner;
  ScopedModalRunner scoped{&runner};
};

// Follows a new layer from the form through the value record to the command, then checks the layer
// in the document; a rejected form must return false.
TEST_F(DocumentDialogs, NewLayerReachesTheDocument) {
  runner.act = [](QDialog& d) {
    auto& form = dynamic_cast<NewLayerForm&>(d);
    TypeIntoField(form.EdtLayerName, "fog");
    form.CmbDrawMode->setCurrentIndex(2);
    form.CmbColor->setCurrentIndex(2);
    // Aims near the left edge, at the box itself: a check box reacts only over its box and text,
    // and the widget's centre may lie beyond both.
    QTest::mouseClick(form.ChkTransparent, Qt::LeftButton, {}, QPoint(6, 10));
    TypeIntoField(form.EdtOpaque, "50");
    ClickOk(d);
  };
  TNewLayerValue value;
  value.Name = "Layer 2";
  ASSERT_TRUE(RunNewLayerDialog(value));
  EXPECT_EQ(value.Name, "fog");
  // The field holds a percentage and the record a byte: 50 × 255 / 100 = 127.5, rounded to 128.
  EXPECT_EQ(value.Opacity, 128);
  EXPECT_EQ(value.Color, 0xFF7F7F7Fu);
  // The old count serves as the new layer's index, so the layer goes on top and is found there
  // afterwards.
  const int32_t count = TPaperState::Of(*paper).LayerCount();
  ASSERT_TRUE(CNewLayerCommand(count, 64, 48, value.BlendRow, static_cast<uint8_t>(value.Opacity), value.Color, value.Name, true).Run(*paper, TCommandContext::Interactive(flow.get())));
  ASSERT_EQ(TPaperState::Of(*paper).LayerCount(), count + 1);
  const CLayerData* layer = TPaperState::Of(*paper).LayerAt(count);
  EXPECT_EQ(layer->Name, "fog");
  EXPECT_EQ(layer->Density, 128);
  EXPECT_EQ(RowIndex(layer->BlendRow()), RowIndex(BlendModeRow(TBlendMode(2))));
  EXPECT_EQ(layer->Pixels->GetPixel(10, 10), 0xFF7F7F7Fu);

  runner.act = [](QDialog& d) { dynamic_cast<NewLayerForm&>(d).reject(); };
  EXPECT_FALSE(RunNewLayerDialog(value));
}

TEST_F(DocumentDialogs, ImageSizeWithAnchorReachesTheCanvas) {
  runner.act = [](QDialog& d) {
    auto& form = dynamic_cast<ImageSizeForm&>(d);
    // The size fields open in the first unit, percent, so the unchanged width reads 100.
    EXPECT_EQ(form.EdtWidth->text(), "100");
    // The bottom-right cell of the anchor grid.
    QTest::mouseClick(form.Position, Qt::LeftButton, {}, QPoint(form.Position->width() - 6, form.Position->height() - 6));
    TypeIntoField(form.EdtPixelW, "80");
    TypeIntoField(form.EdtPixelH, "50");
    ClickOk(d);
  };
  TImageSizeValue value{64, 48, 4};
  ASSERT_TRUE(RunImageSizeDialog(value, TPaperState::Of(*paper).Resolution));
  EXPECT_EQ(value.Width, 80);
  EXPECT_EQ(value.Height, 50);
  // Cells count row by row from 0, so row 2, column 2 is 2 × 3 + 2 = 8; the centre would be 4.
  EXPECT_EQ(value.Anchor, 8);
  ASSERT_TRUE(CCanvasSizeCommand(value.Width, value.Height, static_cast<uint8_t>(CanvasSizeAnchor(value.Anchor)), false).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_EQ(TPaperState::Of(*paper).CanvasWidth(), 80);
  EXPECT_EQ(TPaperState::Of(*paper).CanvasHeight(), 50);

  // value now holds 80 × 50, so OK without an edit leaves the size as it was and the runner
  // returns false, as on cancel.
  runner.act = [](QDialog& d) { ClickOk(d); };
  EXPECT_FALSE(RunImageSizeDialog(value, TPaperState::Of(*paper).Resolution)) << "nothing changed";
}

// Runs the same form in both modes. The second part depends on the first, which leaves the canvas
// at 110 × 82 and the resolution at 600.
TEST_F(DocumentDialogs, ResolutionResamplesAndScaleScalesTheLayer) {
  // Mode 0: inches kept while the resolution doubles.
  runner.act = [](QDialog& d) {
    auto& form = dynamic_cast<ResolutionForm&>(d);
    EXPECT_TRUE(form.EdtResolution->isVisible());
    // Entry 1 is the inch. Both lists leave percent, so that a new resolution changes the pixel
    // counts while the physical size stays.
    form.CmbWidth->setCurrentIndex(1);
    form.CmbHeight->setCurrentIndex(1);
    TypeIntoField(form.EdtResolution, "700");
    ClickOk(d);
  };
  TResolutionValue value{64, 48, 350};
  ASSERT_TRUE(RunResolutionDialog(value, 0));
  // 700 typed stops at the field's 600: 64 px at 350 dpi is 109.7 px at 600.
  EXPECT_EQ(value.Width, 110);
  // 48 × 600 / 350 = 82.3, rounded to 82.
  EXPECT_EQ(value.Height, 82);
  EXPECT_EQ(value.Resolution, 600);
  ASSERT_TRUE(CResampleCommand(value.Width, value.Height, false).Run(*paper, TCommandContext::Interactive(flow.get())));
  // The command is given only the pixel size, so the resolution is stored separately; mode 1 below
  // reads it back.
  TPaperState::Of(*paper).Resolution = value.Resolution;
  EXPECT_EQ(TPaperState::Of(*paper).CanvasWidth(), 110);

  // Mode 1: the layer's new size; the resolution row is hidden.
  runner.act = [](QDialog& d) {
    auto& form = dynamic_cast<ResolutionForm&>(d);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8(Text(TextId::ScaleCaption)));
    EXPECT_FALSE(form.EdtResolution->isVisible());
    // Only the width is typed; the height has to follow through the kept ratio.
    TypeIntoField(form.EdtPixelW, "32");
    ClickOk(d);
  };
  TResolutionValue scale{110, 82, TPaperState::Of(*paper).Resolution};
  ASSERT_TRUE(RunResolutionDialog(scale, 1));
  EXPECT_EQ(scale.Width, 32);
  // 82 × 32 / 110 = 23.9, rounded to 24.
  EXPECT_EQ(scale.Height, 24) << "the ratio is kept";
  EXPECT_EQ(scale.Resolution, 600);
  const int32_t index = TPaperState::Of(*paper).CurrentLayerIndex();
  const CLayerData* before = TPaperState::Of(*paper).LayerAt(index);
  ASSERT_TRUE(CScaleLayerCommand(index, scale.Width, scale.Height).Run(*paper, TCommandContext::Interactive(flow.get())));
  // The old pointer is compared as an address and not read, because the command puts another layer
  // object at this index.
  EXPECT_NE(TPaperState::Of(*paper).LayerAt(index), before)
      << "a scaled layer in the old one's place";
}

// Fills the record from the current layer, edits it in the form and applies each attribute with
// its own command. Blend row, opacity and dither density are narrowed to bytes on the way.
TEST_F(DocumentDialogs, LayerOptionsReachTheAttributeCommands) {
  const int32_t index = TPaperState::Of(*paper).CurrentLayerIndex();
  CLayerData* layer = TPaperState::Of(*paper).LayerAt(index);
  TLayerOptionValue value;
  value.Name = layer->Name;
  value.BlendRow = static_cast<uint8_t>(RowIndex(layer->BlendRow()));
  value.Opacity = layer->Density;
  value.DitherDensity = layer->DitherDensity;
  runner.act = [](QDialog& d) {
    auto& form = dynamic_cast<LayerOptionForm&>(d);
    EXPECT_FALSE(form.EdtDither->isEnabled());
    TypeIntoField(form.EdtLayerName, "base");
    form.CmbDrawMode->setCurrentIndex(4);
    TypeIntoField(form.EdtOpaque, "90");
    // Ticking dither is what enables its density field, so this click has to come before the
    // typing below.
    QTest::mouseClick(form.ChkDither, Qt::LeftButton, {}, QPoint(6, 10));
    EXPECT_TRUE(form.EdtDither->isEnabled());
    TypeIntoField(form.EdtDither, "50");
    ClickOk(d);
  };
  ASSERT_TRUE(RunLayerOptionDialog(
      value, *layer->Pixels,
      {TPaperState::Of(*paper).CanvasWidth(), TPaperState::Of(*paper).CanvasHeight()}));
  // 90 × 255 / 100 = 229.5, rounded to 230.
  EXPECT_EQ(value.Opacity, 230);
  EXPECT_EQ(value.DitherDensity, 128);
  EXPECT_TRUE(CRenameLayerCommand(index, value.Name).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_TRUE(CLayerBlendModeCommand(index, value.BlendRow).Run(*paper, TCommandContext::Interactive(nullptr)));
  EXPECT_TRUE(CLayerDensityCommand(index, static_cast<uint8_t>(value.Opacity)).Run(*paper, TCommandContext::Interactive(nullptr)));
  EXPECT_TRUE(CLayerDitherCommand(index, value.Dither, static_cast<uint8_t>(value.DitherDensity)).Run(*paper, TCommandContext::Interactive(nullptr)));
  // Reads through the pointer taken before the dialog, so these checks also rely on the attribute
  // commands changing the layer in place, unlike the scaling command.
  EXPECT_EQ(layer->Name, "base");
  EXPECT_EQ(RowIndex(layer->BlendRow()), RowIndex(BlendModeRow(TBlendMode(4))));
  EXPECT_EQ(layer->Density, 230);
  EXPECT_EQ(layer->Dither, 1);
  EXPECT_EQ(layer->DitherDensity, 128);

  CBlockVMTC empty(0, 0);
  // Reset so that the count below covers only the refused call; the script set above is still
  // installed and would raise it if a form were shown.
  runner.runs = 0;
  EXPECT_FALSE(RunLayerOptionDialog(value, empty, {64, 48}));
  EXPECT_EQ(runner.runs, 0) << "a block without pixels refuses the dialog";
}

// Picks a preset, an orientation and a name in each language and checks the resulting pixel size.
TEST_F(DocumentDialogs, NewDocumentFromAPreset) {
  for (TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    // Hides the fixture's member of the same name inside the loop; the scripted runner stays
    // installed.
    ScopedLanguage scoped(language);
    CAppProfile profile;
    MemorySettings store;
    profile.LoadSettings(store, TSystemFacts{});
    runner.act = [](QDialog& d) {
      auto& form = dynamic_cast<NewDocumentForm&>(d);
      EXPECT_EQ(form.CmbType->currentIndex(), PresetToComboIndex(1));
      EXPECT_FALSE(form.RadVertical->isEnabled());
      // Down from "5" passes over the separator to "QVGA".
      form.CmbType->setCurrentIndex(PresetToComboIndex(5));
      form.CmbType->setFocus();
      QTest::keyClick(form.CmbType, Qt::Key_Down);
      // Separators take up combo rows as well, so preset numbers go through PresetToComboIndex
      // instead of being used as row numbers.
      EXPECT_EQ(form.CmbType->currentIndex(), PresetToComboIndex(6));
      form.CmbType->setCurrentIndex(PresetToComboIndex(14));
      // The orientation buttons depend on the preset: disabled for the one shown at the start,
      // enabled for this one.
      EXPECT_TRUE(form.RadVertical->isEnabled());
      QTest::mouseClick(form.RadVertical, Qt::LeftButton, {}, QPoint(6, 10));
      EXPECT_EQ(form.EdtWidth->text(), "210");
      TypeIntoField(form.EdtFileName, "poster");
      ClickOk(d);
    };
    TNewDocumentValue value;
    ASSERT_TRUE(RunNewDocumentDialog(value, profile, 0));
    EXPECT_EQ(value.Name, "poster");
    // The 210 in the width field is millimetres: 210 / 25.4 × 150 = 1240.2, so 1240 pixels. A
    // height of 297 mm gives 1753.9, so 1754.
    EXPECT_EQ(value.Width, 1240);
    EXPECT_EQ(value.Height, 1754);
    EXPECT_EQ(value.Resolution, 150);
    EXPECT_FALSE(value.Transparent);
  }
}

}  // namespace
}  // namespace kp

// The floor dialog's model: the layer picture as both textures, a picture
// file through the file dialogs, "解除", the warning for a file that cannot
// be read, the planes that cannot both be off, and the last values that
// the repeat takes (the file's picture included).
#include "model/floor_dialog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "document/paper_state.h"
#include "files/image_library.h"
#include "filters/adjust.h"
#include "filters/floor.h"
#include "filters/flt4core.h"
#include "raster/app_profile.h"
#include "raster/dib.h"
#include "raster/memory.h"
#include "testing/filters/filter_document.h"
#include "testing/raster/fake_host.h"
#include "testing/raster/temp_dir.h"

namespace kp {
namespace {

// Runs the floor dialog's model on a test document and checks the record it prepares for the
// filter. The fixture builds a run object on the document, sets the model up with it and writes a
// small PNG; each test then presses, ticks or types through the model and reads Params()
// afterwards. The expected layer pixels are built apart from the model, by LayerTexture(), and
// compared through PixelsOf. The final test goes on past the dialog: what StoreLastValues() leaves
// in the memory is what LoadLastFloor4 must rebuild a record from.
std::vector<uint32_t> PixelsOf(const TMTC& image) {
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < image.Height; ++y)
    for (int32_t x = 0; x < image.Width; ++x) out.push_back(image.GetPixel(x, y));
  return out;
}

class FloorDialogModel : public testing::FilterDocument {
 protected:
  void SetUp() override {
    FilterDocument::SetUp();
    paperView.SetClientSize(64, 64);
    // The model is handed a bare pointer to this object, so the fixture owns it and keeps it until
    // TearDown.
    run = std::make_unique<CFlt4Core>(*paper, TCommandContext::Interactive(*flow), 0, Flt4Nega);
    ASSERT_TRUE(model.Setup(run.get()));
    // A 40 × 30 picture at 144 dpi.
    TMTC picture(40, 30);
    // The gradient makes the pixels differ along both axes and stays within a byte: at most 39 × 6
    // = 234 in bits 16 to 23 and 29 × 8 = 232 in the low byte. The corner (0, 0) comes out as
    // 0xFF000000, which a later test looks for.
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) *PixelAddress32(picture, x, y) = 0xFF000000u | uint32_t(x * 6) << 16 | uint32_t(y * 8);
    TBitmapInfoHeader header;
    GuardedPtr<uint8_t> bits;
    // The 144 given here travels through the PNG and must come back as the texture's resolution.
    ASSERT_TRUE(picture.ExportDib32(144, {0, 0, 40, 30}, header, bits));
    pngPath = dir.File("stones.png");
    ASSERT_EQ(PngSaveImage(pngPath, header, bits.get()), 0);
    // A known start folder lets a test tell the folder the dialog opened in from the one
    // remembered afterwards.
    AppProfile().loadPath = "/start/";
  }
  void TearDown() override {
    // The order matters: the preview ends while the run object still exists, and that object goes
    // before the base class takes down the document it was built on.
    run->EndPreview(true);
    run.reset();
    FilterDocument::TearDown();
  }
  // The layer picture the dialog opens with.
  std::vector<uint32_t> LayerTexture() {
    // Repeats the layer-to-texture step on a fresh context from the same run object, so that the
    // model's textures are checked against a picture the model had no part in. The asserts inside
    // are EXPECTs because a function that returns a value cannot use ASSERT.
    SFltTexture texture;
    uint16_t w = 0, h = 0;
    SFltContext context;
    EXPECT_TRUE(BuildFltContext(context, *run, nullptr));
    EXPECT_TRUE(MakeLayerTexture(*context.Source, run->AffectedRect(),
                                 TPaperState::Of(*paper).Resolution, texture, w, h));
    return PixelsOf(*texture.Image);
  }

  test::TempDir dir;
  std::string pngPath;
  // Declared before the model, which takes it by reference in its initializer.
  DialogMemory memory;
  TFloorModel model{memory, &host.clock};
  std::unique_ptr<CFlt4Core> run;
};

TEST_F(FloorDialogModel, OpensWithTheLayerPictureOnBothPlanesAndThePreviewOff) {
  const SFltFloor& p = model.Params();
  const TRectLTRB& a = run->AffectedRect();
  EXPECT_FALSE(model.PreviewChecked()) << "whatever the last values say";
  for (const SFltTexture* t : {&p.Ceiling, &p.Floor}) {
    ASSERT_TRUE(t->Image);
    EXPECT_EQ(t->Image->Width, 256);
    EXPECT_EQ(t->Image->Height, 256);
    EXPECT_TRUE(t->Name.empty());
    EXPECT_EQ(PixelsOf(*t->Image), LayerTexture());
  }
  // The source sizes keep the measures of the affected area, although both textures were brought
  // to 256 × 256.
  EXPECT_EQ(p.CeilingSourceWidth, a.r - a.l);
  EXPECT_EQ(p.FloorSourceHeight, a.b - a.t);
  // A bit for each plane: 1 is the ceiling and 2 the floor, so 3 means both are on. FileTextures
  // uses the same bits for planes whose picture came from a file.
  EXPECT_EQ(p.Planes, 3);
  EXPECT_EQ(p.FileTextures, 0);
  EXPECT_EQ(p.Sampler, 2);
  EXPECT_EQ(p.X, 50);
  EXPECT_EQ(p.EyeDepth, 50.0f) << "(0 + 100) × 100 / 200";
  EXPECT_EQ(p.ProjectionDistance, 100);
  EXPECT_EQ(p.FogDistance, 50);
  EXPECT_TRUE(model.ParamsChanged()) << "always";
  model.Heading.Num.SetValue(200);  // wraps to −160
  model.Tilt.Num.SetValue(45);
  // The controls hold degrees and the record radians: −160 becomes about −2.79, and 45 about
  // 0.785.
  EXPECT_FLOAT_EQ(model.Params().Heading, static_cast<float>(-160 * std::numbers::pi / 180));
  EXPECT_FLOAT_EQ(model.Params().Tilt, static_cast<float>(std::numbers::pi / 4));
}

TEST_F(FloorDialogModel, APictureFileBecomesTheTextureAndClearBringsTheLayerBack) {
  host.fileDialogs.answers = {pngPath};
  model.PressBrowse(TFloorModel::kFloor);
  ASSERT_EQ(host.fileDialogs.calls.size(), 1u);
  EXPECT_EQ(host.fileDialogs.calls[0].kind, 1);
  EXPECT_EQ(host.fileDialogs.calls[0].folder, "/start/");
  EXPECT_EQ(AppProfile().loadPath, dir.Path() + "/") << "the folder the file came from";
  // Held by reference on purpose: the checks after PressClear read the changed record through the
  // same name.
  const SFltFloor& p = model.Params();
  EXPECT_TRUE(model.FromFile(TFloorModel::kFloor));
  EXPECT_TRUE(model.ClearEnabled(TFloorModel::kFloor));
  EXPECT_FALSE(model.ClearEnabled(TFloorModel::kCeiling));
  EXPECT_EQ(p.FileTextures, 2);
  // The source size is the picture's own 40 × 30, not the 256 of the texture made from it.
  EXPECT_EQ(p.FloorSourceWidth, 40);
  EXPECT_EQ(p.FloorSourceHeight, 30);
  EXPECT_EQ(p.Floor.Resolution, 144);
  EXPECT_EQ(p.Floor.Name, pngPath);
  EXPECT_EQ(p.Floor.Image->Width, 256);
  EXPECT_EQ(p.Floor.Image->GetPixel(0, 0), 0xFF000000u) << "the picture's corner";
  EXPECT_NE(PixelsOf(*p.Floor.Image), LayerTexture());
  EXPECT_EQ(PixelsOf(*p.Ceiling.Image), LayerTexture()) << "the other plane keeps the layer";

  model.PressClear(TFloorModel::kFloor);
  EXPECT_FALSE(model.FromFile(TFloorModel::kFloor));
  EXPECT_FALSE(model.ClearEnabled(TFloorModel::kFloor));
  EXPECT_EQ(p.FileTextures, 0);
  EXPECT_TRUE(p.Floor.Name.empty());
  // Clearing brings back the same pixels the dialog opened with, not just an empty name.
  EXPECT_EQ(PixelsOf(*p.Floor.Image), LayerTexture());

  // Cancelling the file dialog changes nothing.
  host.fileDialogs.answers = {""};
  model.PressBrowse(TFloorModel::kCeiling);
  EXPECT_FALSE(model.FromFile(TFloorModel::kCeiling));
  // Giving up the choice is no error, so it must not warn as an unreadable file does.
  EXPECT_TRUE(host.messages.warnings.empty());
}

TEST_F(FloorDialogModel, AFileThatCannotBeReadWarnsOnceAndKeepsTheTexture) {
  const std::string broken = dir.File("broken.png");
  test::TempDir::Write(broken, "not a picture");
  // The answers are used in order: the first press loads the good picture, the second meets the
  // broken file.
  host.fileDialogs.answers = {pngPath, broken};
  model.PressBrowse(TFloorModel::kCeiling);
  // A copy, because the second press could replace the image behind the record.
  const std::vector<uint32_t> before = PixelsOf(*model.Params().Ceiling.Image);
  model.PressBrowse(TFloorModel::kCeiling);
  ASSERT_EQ(host.messages.warnings.size(), 1u);
  EXPECT_NE(host.messages.warnings[0].find("path = " + broken), std::string::npos);
  EXPECT_EQ(PixelsOf(*model.Params().Ceiling.Image), before);
  EXPECT_EQ(model.Params().Ceiling.Name, pngPath);
  // The failed load must leave the whole earlier choice in place: pixels, name and the mark that
  // it came from a file.
  EXPECT_TRUE(model.FromFile(TFloorModel::kCeiling));
}

TEST_F(FloorDialogModel, ThePlanesCannotBothBeSwitchedOff) {
  EXPECT_TRUE(model.PlaneCheckEnabled(TFloorModel::kCeiling));
  EXPECT_TRUE(model.PlaneCheckEnabled(TFloorModel::kFloor));
  model.CheckClicked(model.CeilingOn, false);
  EXPECT_FALSE(model.PlaneCheckEnabled(TFloorModel::kFloor)) << "the floor is the last plane on";
  EXPECT_FALSE(model.BrowseEnabled(TFloorModel::kCeiling));
  EXPECT_EQ(model.Params().Planes, 2);
  // The ceiling goes on again before the floor goes off, so at no moment are both planes off.
  model.CheckClicked(model.CeilingOn, true);
  model.CheckClicked(model.FloorOn, false);
  EXPECT_FALSE(model.PlaneCheckEnabled(TFloorModel::kCeiling));
  EXPECT_TRUE(model.PlaneCheckEnabled(TFloorModel::kFloor));
  model.SelectTransparentFog(false);
  EXPECT_TRUE(model.FogColorEnabled());
  EXPECT_EQ(model.Params().TransparentFog, 0);
}

TEST_F(FloorDialogModel, OkStoresTheFilePictureThatTheRepeatThenUses) {
  host.fileDialogs.answers = {pngPath};
  model.PressBrowse(TFloorModel::kCeiling);
  model.Y.Num.SetValue(-40);
  // With the floor off, the repeat has one plane to rebuild, and it is the one with the file's
  // picture.
  model.CheckClicked(model.FloorOn, false);
  model.StoreLastValues();
  const std::vector<uint32_t> fileTexture = PixelsOf(*model.Params().Ceiling.Image);
  EXPECT_TRUE(memory.Floor.Ceiling.FromFile);
  EXPECT_FALSE(memory.Floor.Floor.On);

  SFltFloor last;
  // The repeat works from the memory and the run object alone; the model is not passed in.
  ASSERT_TRUE(LoadLastFloor4(memory, last, *run));
  EXPECT_EQ(last.EyeDepth, 30.0f) << "(−40 + 100) × 100 / 200";
  EXPECT_EQ(last.X, model.Params().X);
  EXPECT_EQ(last.FogColor, model.Params().FogColor);
  EXPECT_EQ(last.Planes, 1);
  EXPECT_EQ(last.FileTextures, 1);
  ASSERT_TRUE(last.Ceiling.Image);
  EXPECT_EQ(PixelsOf(*last.Ceiling.Image), fileTexture);
  EXPECT_EQ(last.CeilingSourceWidth, 40);
  EXPECT_TRUE(last.Ceiling.Name.empty());
  // What is kept is the picture, not the file: it comes back without a name and with the
  // document's resolution, while its source width is still 40.
  EXPECT_EQ(last.Ceiling.Resolution, TPaperState::Of(*paper).Resolution);
  EXPECT_FALSE(last.Floor.Image) << "a plane that is off has no texture";

  // A second repeat takes the same saved picture.
  SFltFloor again;
  // Loading must not use up the saved picture, or a second repeat would have nothing to draw with.
  ASSERT_TRUE(LoadLastFloor4(memory, again, *run));
  EXPECT_EQ(PixelsOf(*again.Ceiling.Image), fileTexture);
}

}  // namespace
}  // namespace kp

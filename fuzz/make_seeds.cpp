// Writes one small valid file of each preset format into the folder given,
// as the first corpus of the fuzz targets.
#include <memory>
#include <string>

#include "files/brush_set_file.h"
#include "files/nib_set_file.h"
#include "files/tone_set_file.h"
#include "paint/gradset.h"
#include "paint/nib.h"
#include "paint/nibset.h"
#include "paint/penmethod.h"
#include "paint/swatch.h"
#include "paint/toneset.h"
#include "raster/sysutil.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  kp::CGradMngr grads;
  grads.AddBuiltIns();
  kp::SaveGradSetFile(kp::JoinPath(dir, "seed.kgs"), grads);

  kp::TSwatchMngr swatches;
  for (uint32_t c : {0x000000u, 0xFF8000u, 0x123456u}) swatches.AddColor(-1, c);
  swatches.Layout = {16, 16, 8, 2};
  for (const char* name : {"seed.kpl", "seed.pcs", "seed.aco"})
    kp::SaveSwatchFile(kp::JoinPath(dir, name), swatches);

  kp::CToneMngr tones;
  tones.AddBuiltIns();
  kp::SToneAttr a;
  kp::InitToneAttr(a);
  a.Kind = 1;
  a.Resolution = 8;
  a.LineCount = 1;
  a.Density = 40;
  a.Angle = 30;
  tones.AddTone(a, true, nullptr);
  kp::SaveToneSetFile(kp::JoinPath(dir, "seed.kts"), tones);

  kp::CPenShapeMngr nibs;
  nibs.AddBuiltIn();
  kp::TNibDefinition d;
  kp::GetBuiltInNib(0, d);
  auto bitmap = std::make_unique<kp::CPenShapeObj>(d);
  auto channel = std::make_unique<kp::TChannel>(9, 7);
  channel->Fill(40);
  bitmap->TakeBitmap(std::move(channel), true);
  nibs.Add(std::move(bitmap));
  kp::SaveNibSet(kp::JoinPath(dir, "seed.psh"), nibs);

  kp::CPenMethodMngr brushes;
  brushes.AddMissingDefaults();
  kp::TMTC texture(8, 8);
  texture.Fill(0xFF336699u);
  brushes.GetItem(0)->SetTexture(&texture);
  brushes.SetIndexes({1, 2, 3, 4, 5});
  kp::SavePenMethodFile(kp::JoinPath(dir, "seed.pmt"), brushes);
  return 0;
}

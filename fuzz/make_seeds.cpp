// Writes one small valid file of each preset format into the folder given,
// as the first corpus of the fuzz targets; with a second argument, the
// document formats into that folder (a layered file, event files of a
// painted document, BMP, PNG, JPEG, PSD, an older image and stream).
#include <cstring>
#include <memory>
#include <string>

#include "document/command_context.h"
#include "document/commands/layer_list.h"
#include "document/document_builder.h"
#include "document/document_session.h"
#include "document/draw_window.h"
#include "document/flow_image.h"
#include "document/paper_handle.h"
#include "document/stroke_in_hand.h"
#include "events/older_event_stream.h"
#include "files/brush_set_file.h"
#include "files/event_sections.h"
#include "files/image_library.h"
#include "files/layered_file.h"
#include "files/nib_set_file.h"
#include "files/psd_file.h"
#include "files/tone_set_file.h"
#include "paint/gradset.h"
#include "paint/nib.h"
#include "paint/nibset.h"
#include "paint/penmethod.h"
#include "paint/stroke.h"
#include "paint/swatch.h"
#include "paint/toneset.h"
#include "raster/bmp.h"
#include "raster/bytestream.h"
#include "raster/memory.h"
#include "raster/mymemory.h"
#include "raster/sysutil.h"

namespace {

class Window final : public kp::IDrawWindow, public kp::IDocumentSettings {
 public:
  kp::TFlowImage* FlowImage() override { return flow; }
  kp::TStroke* CurrentStroke() override { return &stroke; }
  kp::TFlowImage* flow = nullptr;
  kp::TStroke stroke{0};
};

void Put16(std::string& b, uint16_t v) { b.append(reinterpret_cast<const char*>(&v), 2); }
void Put32(std::string& b, uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); }

void WriteBytes(const std::string& path, const std::string& bytes) {
  kp::TMemoryStream out;
  out.WriteExact(bytes.data(), int64_t(bytes.size()));
  out.SaveToFile(path);
}

// An older stream: a 24 × 16 canvas and the end.
std::string OlderStream() {
  std::string r;
  Put16(r, kp::kOlderNewCanvas);
  Put16(r, 24);
  Put16(r, 16);
  Put16(r, kp::kOlderEndOpcode);
  return r;
}

void DocumentSeeds(const std::string& dir) {
  Window window;
  kp::TPaperHandle paper = kp::NewPaper(&window);
  if (!paper) return;
  auto flow = std::make_unique<kp::TFlowImage>(paper.get());
  window.flow = flow.get();
  kp::IDocumentSession& session = kp::IDocumentSession::Of(*paper);
  kp::TStrokeInHand& strokes = kp::TPaperState::Of(*paper).StrokeInHand();
  session.CreateStrokeManager();
  if (!kp::IDocumentBuilder::Of(*paper).NewCanvas("seed.kpi", flow.get(), 48, 40, 350, false,
                                                  false))
    return;
  window.stroke.SetColor(0xC02010);
  window.stroke.SetWidth(5);
  session.SelectStrokeProc(1);
  if (strokes.BeginStroke(kp::TCommandContext::Interactive(*flow), window.stroke, 4, 5, 0.5f)) {
    for (int i = 1; i < 12; ++i)
      strokes.AddStrokePoint(kp::TCommandContext::Interactive(*flow), window.stroke, 4.0f + 3 * i,
                             5.0f + 2 * i, 0.4f + 0.04f * i);
    kp::TRectXYWH rect;
    strokes.EndStroke(kp::TCommandContext::Interactive(*flow), window.stroke, rect);
  }
  CNewLayerCommand::Above(*paper, 3).Run(*paper, kp::TCommandContext::Interactive(flow.get()));
  kp::SaveImageFile(kp::JoinPath(dir, "seed.kpi"), *paper,
                    kp::kSaveLayers | kp::kSaveMasks | kp::kSaveThumbnail | kp::kSaveEvents);
  kp::SaveEventFile(kp::JoinPath(dir, "seed.ke4"), *paper, true, true, -1, -1);
  kp::SaveEventFile(kp::JoinPath(dir, "seed-raw.ke4"), *paper, false, false, -1, -1);
  kp::SavePsdFile(kp::JoinPath(dir, "seed.psd"), *paper, 1, true);

  kp::TMTC picture(13, 9);
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 13; ++x) *kp::PixelAddress32(picture, x, y) = 0x80000000u | uint32_t(x * 19 + y * 401);
  kp::TBitmapInfoHeader header24, header32;
  kp::GuardedPtr<uint8_t> bits24, bits32;
  if (picture.ExportDib24(96, header24, bits24) && picture.ExportDib32(96, {0, 0, 13, 9}, header32, bits32)) {
    kp::BmpSaveImage(kp::JoinPath(dir, "seed24.bmp"), header24, bits24.get());
    kp::BmpSaveImage(kp::JoinPath(dir, "seed32.bmp"), header32, bits32.get());
    kp::PngSaveImage(kp::JoinPath(dir, "seed24.png"), header24, bits24.get());
    kp::PngSaveImage(kp::JoinPath(dir, "seed32.png"), header32, bits32.get());
    kp::JpegSaveImage(kp::JoinPath(dir, "seed.jpg"), header24, bits24.get(), {0, 0, 0, 90, 0});
  }

  // An older image: the header, one layer of 4 × 2 (one run of 8 pixels),
  // the event part.
  const std::string events = OlderStream();
  std::string qdb = "QDB2";
  Put32(qdb, 0);
  Put32(qdb, 4);
  Put32(qdb, 2);
  Put32(qdb, 0xFFFFFF);
  qdb += std::string("\0\0\0\0", 4);
  Put32(qdb, uint32_t(events.size()));
  Put32(qdb, 0);
  qdb += std::string("\0\xFF\x01\0\0\0\0\0", 8);  // blend row, density, visible
  Put32(qdb, 4);
  qdb += std::string("\x08\x10\x20\x30", 4);
  WriteBytes(kp::JoinPath(dir, "seed.qdb"), qdb + events);
  WriteBytes(kp::JoinPath(dir, "seed.qde"), events);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (argc > 2) DocumentSeeds(argv[2]);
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

// Writes the seed corpus of the fuzz targets: small valid inputs of each,
// into ROOT/TARGET (fuzz_seeds ROOT). The stored corpus, fuzz/corpus, is
// written by it and kept; it is written again only on purpose.
//   preset_*  one file of each preset format
//   clipboard a packed 24- and 32-bit bitmap, a layer's attributes, a clip box
//   packets   a default packet of every kind with a codec
//   kpi, events, play, bmp, png, jpeg, psd, qdb, qde
//             a painted document as a layered file, event files, pictures,
//             PSD, an older image and stream
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/command_context.h"
#include "document/commands/layer_list.h"
#include "document/document_builder.h"
#include "document/document_session.h"
#include "document/document_observer.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "document/stroke_in_hand.h"
#include "events/older_event_stream.h"
#include "files/brush_set_file.h"
#include "files/clipboard.h"
#include "files/event_sections.h"
#include "files/image_library.h"
#include "files/layered_file.h"
#include "files/nib_set_file.h"
#include "files/psd_file.h"
#include "files/tone_set_file.h"
#include "fuzz/fuzz_targets.h"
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

// Builds a few small objects in memory and passes them to the engine's own savers, while the older
// image and stream are put together field by field. main takes the root folder, has DocumentSeeds
// paint one document and derive the layered, event and PSD seeds from it, has PacketSeeds write
// the packets, then fills the preset managers itself. Paths come from In, which makes the target's
// folder on the way. This window serves the painted document and must be given its work image
// before the canvas is made.
class Window final : public kp::IDocumentObserver, public kp::IDocumentSettings {
 public:
  kp::TFlowImage* FlowImage() override { return flow; }
  kp::TStroke* CurrentStroke() override { return &stroke; }
  // Not owned. It stays null until DocumentSeeds sets it, since the paper is made with this window
  // and the work image is made from the paper.
  kp::TFlowImage* flow = nullptr;
  kp::TStroke stroke{0};
};

// Appends the bytes as they lie in memory, so the order is the machine's: 24 becomes 18 00 on a
// little-endian one.
void Put16(std::string& b, uint16_t v) { b.append(reinterpret_cast<const char*>(&v), 2); }
void Put32(std::string& b, uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); }

void WriteBytes(const std::string& path, const std::string& bytes) {
  kp::TMemoryStream out;
  out.WriteExact(bytes.data(), int64_t(bytes.size()));
  out.SaveToFile(path);
}

// An older stream: a 24 × 16 canvas and the end.
std::string OlderStream() {
  // Four 16-bit values, 8 bytes in all. They serve both as seed.qde and as the event part at the
  // end of seed.qdb.
  std::string r;
  Put16(r, kp::kOlderNewCanvas);
  Put16(r, 24);
  Put16(r, 16);
  Put16(r, kp::kOlderEndOpcode);
  return r;
}

// ROOT/TARGET, made when missing.
std::string Folder(const std::string& root, const char* target) {
  const std::string folder = kp::JoinPath(root, target);
  // Makes missing parents too, accepts a folder that is already there and throws when it cannot
  // make one.
  std::filesystem::create_directories(folder);
  return folder;
}

std::string In(const std::string& root, const char* target, const char* name) {
  return kp::JoinPath(Folder(root, target), name);
}

void WriteBlock(const std::string& path, const kp::GlobalHandle& block) {
  // An empty handle leaves no file rather than an empty one.
  if (block)
    WriteBytes(path,
               std::string(reinterpret_cast<const char*>(block->Data()), size_t(block->Size())));
}

void DocumentSeeds(const std::string& root) {
  // Locals go in reverse order: the work image before the paper it was made from, and the window
  // last.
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
    // Eleven more points, the last at x 37, y 27 with 0.84 as its third value, so the line stays
    // inside the 48 × 40 canvas.
    for (int i = 1; i < 12; ++i)
      strokes.AddStrokePoint(kp::TCommandContext::Interactive(*flow), window.stroke, 4.0f + 3 * i,
                             5.0f + 2 * i, 0.4f + 0.04f * i);
    kp::TRectXYWH rect;
    strokes.EndStroke(kp::TCommandContext::Interactive(*flow), window.stroke, rect);
  }
  // Run before the first save, so that the document seeds all hold the new layer as well as the
  // stroke.
  kp::CNewLayerCommand::Above(*paper, 3)
      .Run(*paper, kp::TCommandContext::Interactive(flow.get()));
  kp::SaveImageFile(In(root, "kpi", "seed.kpi"), *paper,
                    kp::kSaveLayers | kp::kSaveMasks | kp::kSaveThumbnail | kp::kSaveEvents);
  // The same picture with its record in a raw section, whose packets a
  // fuzzer reaches without the packing in between.
  {
    kp::TMemoryStream raw;
    // Saved without kSaveEvents, so that the record is there once, in the raw section appended
    // behind the layers. Success is true from the first call but 0 from the second, and the file
    // is written only when both succeed.
    if (kp::SaveImageStream(raw, *paper, kp::kSaveLayers, "seed-raw.kpi") &&
        kp::WriteEventSectionRaw(raw, *paper) == 0)
      raw.SaveToFile(In(root, "kpi", "seed-raw.kpi"));
  }
  // Both targets load an event file first and differ only in what follows, so they share the same
  // two seeds.
  for (const char* target : {"events", "play"}) {
    kp::SaveEventFile(In(root, target, "seed.ke4"), *paper, true, true, -1, -1);
    kp::SaveEventFile(In(root, target, "seed-raw.ke4"), *paper, false, false, -1, -1);
  }
  kp::SavePsdFile(In(root, "psd", "seed.psd"), *paper, 1, true);

  kp::TMTC picture(13, 9);
  // No two pixels are alike: x * 19 reaches 228 at most, below the row step of 401. The last pixel
  // is 0x80000000 | 3436, so the sum never touches the top byte.
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 13; ++x) *kp::PixelAddress32(picture, x, y) = 0x80000000u | uint32_t(x * 19 + y * 401);
  kp::TBitmapInfoHeader header24, header32;
  kp::GuardedPtr<uint8_t> bits24, bits32;
  if (picture.ExportDib24(96, header24, bits24) && picture.ExportDib32(96, {0, 0, 13, 9}, header32, bits32)) {
    kp::BmpSaveImage(In(root, "bmp", "seed24.bmp"), header24, bits24.get());
    kp::BmpSaveImage(In(root, "bmp", "seed32.bmp"), header32, bits32.get());
    kp::PngSaveImage(In(root, "png", "seed24.png"), header24, bits24.get());
    kp::PngSaveImage(In(root, "png", "seed32.png"), header32, bits32.get());
    kp::JpegSaveImage(In(root, "jpeg", "seed.jpg"), header24, bits24.get(), {0, 0, 0, 90, 0});
  }

  // The clipboard's blocks: the picture packed, a layer's attributes and a
  // clip box.
  WriteBlock(In(root, "clipboard", "seed24.dib"), kp::MakeDib24(picture, {0, 0, 13, 9}));
  WriteBlock(In(root, "clipboard", "seed32.dib"), kp::MakeDib32(picture, {0, 0, 13, 9}));
  // Reads the layer at index 1, so it relies on the layer added above.
  WriteBlock(In(root, "clipboard", "seed.layer"),
             kp::MakeLayerAttrPayload(*kp::TPaperState::Of(*paper).LayerAt(1)));
  uint8_t box[kp::kClipBoxSize];
  kp::StoreClipBox({3, 4, 20, 10}, box);
  WriteBytes(In(root, "clipboard", "seed.box"),
             std::string(reinterpret_cast<const char*>(box), sizeof box));

  // An older image: the header, one layer of 4 × 2 (one run of 8 pixels),
  // the event part.
  const std::string events = OlderStream();
  // The header comes to 32 bytes, the layer with its run to 16 and the events to 8, 56 in all.
  std::string qdb = "QDB2";
  Put32(qdb, 0);
  Put32(qdb, 4);
  Put32(qdb, 2);
  Put32(qdb, 0xFFFFFF);
  // The length is given because a string built from the bare literal would end at its first zero
  // byte.
  qdb += std::string("\0\0\0\0", 4);
  // Must equal the length of the events appended at the end, here 8.
  Put32(qdb, uint32_t(events.size()));
  Put32(qdb, 0);
  qdb += std::string("\0\xFF\x01\0\0\0\0\0", 8);  // blend row, density, visible
  // Matches the 4 bytes of the run below, whose first byte, 8, covers the 4 × 2 pixels.
  Put32(qdb, 4);
  qdb += std::string("\x08\x10\x20\x30", 4);
  WriteBytes(In(root, "qdb", "seed.qdb"), qdb + events);
  WriteBytes(In(root, "qde", "seed.qde"), events);
}

void PacketSeeds(const std::string& root) {
  int number = 0;
  for (const std::vector<uint8_t>& seed : kp::fuzz::PacketSeeds()) {
    char name[16];
    // The name counts the position in the list, from kind00; the packet kind's own number is at
    // the front of the input. The buffer holds "kind", the longest int and the closing zero.
    std::snprintf(name, sizeof name, "kind%02d", number++);
    WriteBytes(In(root, "packets", name), std::string(seed.begin(), seed.end()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ROOT\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  DocumentSeeds(root);
  PacketSeeds(root);

  kp::CGradMngr grads;
  grads.AddBuiltIns();
  kp::SaveGradSetFile(In(root, "preset_kgs", "seed.kgs"), grads);

  kp::TSwatchMngr swatches;
  for (uint32_t c : {0x000000u, 0xFF8000u, 0x123456u}) swatches.AddColor(-1, c);
  swatches.Layout = {16, 16, 8, 2};
  // The three calls differ only in their path, so the extension is what tells the formats apart.
  kp::SaveSwatchFile(In(root, "preset_kpl", "seed.kpl"), swatches);
  kp::SaveSwatchFile(In(root, "preset_pcs", "seed.pcs"), swatches);
  kp::SaveSwatchFile(In(root, "preset_aco", "seed.aco"), swatches);

  kp::CToneMngr tones;
  tones.AddBuiltIns();
  kp::SToneAttr a;
  // Fills the whole attribute first; the fields set below then override its values.
  kp::InitToneAttr(a);
  a.Kind = 1;
  a.Resolution = 8;
  a.LineCount = 1;
  a.Density = 40;
  a.Angle = 30;
  tones.AddTone(a, true, nullptr);
  kp::SaveToneSetFile(In(root, "preset_kts", "seed.kts"), tones);

  kp::CPenShapeMngr nibs;
  nibs.AddBuiltIn();
  kp::TNibDefinition d;
  kp::GetBuiltInNib(0, d);
  // Starts from built-in nib 0 and then takes over a 9 × 7 channel filled with 40, so the set
  // holds a bitmap nib beside the built-in one.
  auto bitmap = std::make_unique<kp::CPenShapeObj>(d);
  auto channel = std::make_unique<kp::TChannel>(9, 7);
  channel->Fill(40);
  bitmap->TakeBitmap(std::move(channel), true);
  nibs.Add(std::move(bitmap));
  kp::SaveNibSet(In(root, "preset_psh", "seed.psh"), nibs);

  kp::CPenMethodMngr brushes;
  brushes.AddMissingDefaults();
  kp::TMTC texture(8, 8);
  texture.Fill(0xFF336699u);
  // Needs the defaults added above, as item 0 comes from them.
  brushes.GetItem(0)->SetTexture(&texture);
  brushes.SetIndexes({1, 2, 3, 4, 5});
  kp::SavePenMethodFile(In(root, "preset_pmt", "seed.pmt"), brushes);
  return 0;
}

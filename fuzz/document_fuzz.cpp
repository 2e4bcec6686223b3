// Fuzz targets of the document readers, one per format (the reader by
// name):
//   kpi     the own layered file, into a fresh document; one that loads
//           must save as the document window saves it (with its record
//           while it records) and what it saved must load again, its record
//           in front as it was saved
//   events  an event file, into a fresh document, and its thumbnail
//   bmp, png, jpeg   a picture through the image library
//   psd     a PSD file as a document, its merged image and its preview
//   qdb     an older layered image
//   qde     an older event stream, checked and played to its end
//   play    an event file loaded and played to its end
// Each runs under a lowered memory budget, so that a size claim the bytes
// cannot back is refused rather than taken from the machine. Any crash,
// hang, leak or undefined behaviour is a fault, and so is a failed check.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "document/document_session.h"
#include "document/document_work.h"
#include "document/document_observer.h"
#include "document/flow_image.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "events/event_mngr.h"
#include "files/event_sections.h"
#include "files/image_import.h"
#include "files/layered_file.h"
#include "events/older_event_stream.h"
#include "files/older_image.h"
#include "files/psd_file.h"
#include "files/psd_reader.h"
#include "fuzz/fuzz_targets.h"
#include "paint/stroke.h"
#include "playback/event_player.h"
#include "playback/older_player.h"
#include "raster/bytestream.h"
#include "raster/host.h"
#include "raster/memory.h"
#include "raster/mymemory.h"

namespace {

// Quiet messages that turn every question down.
class QuietMessages final : public kp::IMessageSink {
 public:
  void ShowWarning(std::string_view) override {}
  void ShowInformation(std::string_view) override {}
  int AskConfirm(std::string_view, int buttons) override {
    if (buttons & kp::kButtonCancel) return kp::kResultCancel;
    if (buttons & kp::kButtonNo) return kp::kResultNo;
    return kp::kResultOk;
  }
};

// A window that keeps the work image and the own stroke of the older
// streams.
class Window final : public kp::IDocumentObserver, public kp::IDocumentSettings {
 public:
  uint8_t PlaybackKind() const override { return playback; }
  kp::TFlowImage* FlowImage() override { return flow; }
  kp::TStroke* OwnStroke() override { return &stroke; }
  kp::TStroke* CurrentStroke() override { return &stroke; }

  uint8_t playback = kp::kNotPlaying;
  kp::TFlowImage* flow = nullptr;
  kp::TStroke stroke{0};
};

// A document with its window and work image.
struct Document {
  Window window;
  kp::TPaperHandle paper;
  std::unique_ptr<kp::TFlowImage> flow;
  bool Make() {
    paper = kp::NewPaper(&window);
    if (!paper) return false;
    flow = std::make_unique<kp::TFlowImage>(paper.get());
    window.flow = flow.get();
    return kp::IDocumentSession::Of(*paper).CreateStrokeManager();
  }
};

// The input as a file, for the readers that take a path (in memory when
// /dev/shm is there).
std::string TempFile(std::string_view reader, const uint8_t* data, size_t size) {
  const std::string path = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                           "/kp-fuzz-" + std::to_string(::getpid()) + "." + std::string(reader);
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}

void FillStream(kp::TMemoryStream& stream, const uint8_t* data, size_t size) {
  stream.WriteExact(data, static_cast<int64_t>(size));
  stream.Seek(0, kp::soBeginning);
}

void Picture(const uint8_t* data, size_t size, kp::TImageFileKind kind) {
  kp::TMemoryStream stream;
  FillStream(stream, data, size);
  int32_t resolution = 0;
  std::unique_ptr<kp::TMTC> image = kp::ImportImageStream(stream, kind, &resolution);
}

// Plays the loaded record to its end (a bounded number of ticks).
void PlayLoaded(Document& d) {
  kp::CEventPlayer player(*d.paper, d.flow.get(), kp::TPlayMode::kRender);
  d.window.playback = kp::kPlayingRecord;
  if (player.PlayStartLoaded() != kp::kPlayStarted) return;
  uint8_t result = kp::kTickPlayed;
  for (int i = 0; i < 2000 && result == kp::kTickPlayed; ++i) result = player.PlayTick();
  player.PlayStop(false);
  d.window.playback = kp::kNotPlaying;
}

void OlderStream(Document& d, const uint8_t* data, size_t size) {
  kp::TMyMemory source(256);
  source.WriteExact(data, static_cast<int64_t>(size));
  kp::TEventPacket packet;
  kp::TOlderExtent extent;
  bool isProtected = false;
  if (!packet.ValidateAndAdopt(source, extent, isProtected)) return;
  d.window.playback = kp::kPlayingOlderStream;
  kp::COlderPlayer player(*d.paper, *d.flow, packet, d.window.stroke);
  kp::RunOlderStream(player, packet);
  d.window.playback = kp::kNotPlaying;
}

// The committed bytes of a record.
std::string RecordBytes(const kp::CEventMngr& events) {
  std::string bytes(events.CommittedEnd(), '\0');
  if (events.ReadAcross(0, bytes.data(), events.CommittedEnd()) != events.CommittedEnd())
    bytes.clear();
  return bytes;
}

// A layered file that loaded is saved as the document window saves it: the
// layers, the masks when there is a selection or more than one mask, the
// record while the document records and is not protected (but not the
// thumbnail, which is the same enlargement of the composite whatever the
// file held, and took half of every run). The save must succeed, and what
// it wrote must load again with the record in front as it was saved. The
// loaded document goes before the saved one is read, so that both are held
// to the same memory budget.
void SavesAndLoadsAgain(std::unique_ptr<Document> loaded) {
  kp::TPaperState& state = kp::TPaperState::Of(*loaded->paper);
  uint32_t flags = kp::kSaveLayers;
  if (state.MaskCount() > 1 || state.HasCurrentMask()) flags |= kp::kSaveMasks;
  const bool withRecord = state.EventManager().IsRecording() && state.Protected == 0;
  if (withRecord) flags |= kp::kSaveEvents;
  kp::TMemoryStream saved;
  if (!kp::SaveImageStream(saved, *loaded->paper, flags, "fuzz.kpi"))
    kp::fuzz::Fail(withRecord ? "a layered file that loaded did not save with its record"
                              : "a layered file that loaded did not save");
  const std::string record = withRecord ? RecordBytes(state.EventManager()) : std::string();
  loaded.reset();

  Document again;
  if (!again.Make()) return;
  saved.Seek(0, kp::soBeginning);
  if (kp::LoadImageStream(saved, *again.paper, "saved.kpi") != 0)
    kp::fuzz::Fail("a layered file as it was saved did not load");
  const std::string reloaded = RecordBytes(kp::TPaperState::Of(*again.paper).EventManager());
  if (reloaded.compare(0, record.size(), record) != 0)
    kp::fuzz::Fail("the saved record did not load back as it was saved");
}

}  // namespace

namespace kp::fuzz {

int FuzzDocument(std::string_view reader, const uint8_t* data, size_t size) {
  static QuietMessages messages;
  InstallMessages(messages);
  // Blocks of at most 4 MiB, 32 MiB in all: a canvas of about 1000 × 1000
  // still fits, a size claim beyond it is refused at once.
  kp::ScopedMemoryLimits limits({uint64_t{4} << 20, uint64_t{32} << 20});

  if (reader == "bmp") return Picture(data, size, kp::TImageFileKind::Bmp), 0;
  if (reader == "png") return Picture(data, size, kp::TImageFileKind::Png), 0;
  if (reader == "jpeg") return Picture(data, size, kp::TImageFileKind::Jpeg), 0;

  auto document = std::make_unique<Document>();
  if (!document->Make()) return 0;
  Document& d = *document;
  if (reader == "kpi") {
    kp::TMemoryStream stream;
    FillStream(stream, data, size);
    if (kp::LoadImageStream(stream, *d.paper, "fuzz.kpi") == 0) {
      // Every layer read once into the work image.
      for (int32_t i = 0; i < kp::TPaperState::Of(*d.paper).LayerCount(); ++i)
        kp::IDocumentWork::Of(*d.paper).SelectLayer(d.flow.get(), i);
      SavesAndLoadsAgain(std::move(document));
    }
  } else if (reader == "events" || reader == "play") {
    kp::TMemoryStream stream;
    FillStream(stream, data, size);
    const uint8_t loaded = kp::LoadEventStream(stream, *d.paper, "fuzz.ke4");
    if (reader == "events") {
      kp::TMemoryStream again;
      FillStream(again, data, size);
      std::unique_ptr<kp::TMTC> thumbnail;
      kp::TRasterSize canvasSize;
      kp::ReadEventStreamThumbnail(again, thumbnail, canvasSize);
    } else if (loaded == 0) {
      PlayLoaded(d);
    }
  } else if (reader == "psd") {
    kp::TMemoryStream stream;
    FillStream(stream, data, size);
    kp::LoadPsdStream(stream, *d.paper, "fuzz.psd");
    kp::TMemoryStream again;
    FillStream(again, data, size);
    kp::TImageBits image;
    kp::TRasterSize previewSize;
    kp::PsdGetPreview(again, image, previewSize);
  } else if (reader == "qdb") {
    kp::TEventPacket packet;
    const std::string path = TempFile(reader, data, size);
    kp::ImportOlderImage(*d.paper, d.flow.get(), path, packet);
    std::remove(path.c_str());
  } else if (reader == "qde") {
    OlderStream(d, data, size);
  }
  return 0;
}

}  // namespace kp::fuzz

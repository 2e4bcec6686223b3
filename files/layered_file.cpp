/*
 * Saves a document to a layered image file and loads it back. A file is a fixed header followed by
 * chunks, each led by a magic and a size; saving writes header, thumbnail, layers, masks and
 * events in that order, and loading checks the header, builds an empty canvas and lets a chunk
 * loop fill it. Parts fail one by one: a bad layer is cut out on saving and skipped with a warning
 * on loading, while cancelling ends the whole run. The header's counts serve the progress display;
 * what was really loaded decides the final state.
 */
#include "files/layered_file.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "document/document_builder.h"
#include "document/document_history.h"
#include "document/document_picture.h"
#include "document/document_work.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/layer_attr.h"
#include "document/layermngr.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper_state.h"
#include "events/event_mngr.h"
#include "files/event_sections.h"
#include "files/image_chunks.h"
#include "files/tile_runs.h"
#include "raster/blockvmtc.h"
#include "raster/files.h"
#include "raster/prompter.h"
#include "raster/texts.h"

namespace kp {
namespace {

// Keeps header values inside their 16-bit fields: -1 is stored as 0 and 70000 as 65535.
uint16_t Clamp16(int64_t v) { return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535)); }

// A layer block the document can hold, its grid, and a canvas window of the
// canvas's size whose origin keeps every sum in range.
bool LayerGeometryFits(const SLayerAttr& a, const TPaper& paper) {
  const TPaperState& state = TPaperState::Of(paper);
  if (!InRange(a.BlockWidth, 1, kMaxTiledImageSide) || !InRange(a.BlockHeight, 1, kMaxTiledImageSide))
    return false;
  const uint32_t size = static_cast<uint32_t>(kLayerRuns.tileSize);
  // Rounds up to whole tiles. With a tile size of 128, say, a width of 300 needs (300 + 127) / 128
  // = 3 tiles; a grid that disagrees with the block is refused.
  if (a.TilesAcross != (static_cast<uint32_t>(a.BlockWidth) + size - 1) / size ||
      a.TilesDown != (static_cast<uint32_t>(a.BlockHeight) + size - 1) / size)
    return false;
  return a.WindowWidth == state.CanvasWidth() && a.WindowHeight == state.CanvasHeight() &&
         InRange(a.WindowX, -kMaxTiledImageSide, kMaxTiledImageSide) &&
         InRange(a.WindowY, -kMaxTiledImageSide, kMaxTiledImageSide);
}

// The magic of an unrecognised chunk as four printable characters.
std::string PrintableMagic(const uint8_t* magic) {
  // Bytes outside 0x20 to 0x7E stay '?', so the bytes 4B 00 31 7F read as "K?1?".
  std::string text(4, '?');
  for (int i = 0; i < 4; ++i)
    if (magic[i] >= 0x20 && magic[i] < 0x7F) text[static_cast<size_t>(i)] = static_cast<char>(magic[i]);
  return text;
}

}  // namespace

// The flow image is optional; when there is one it is invalidated after the layer has been
// selected.
void SelectLoadedLayer(TPaper& paper, int32_t index) {
  IDocumentWork& work = IDocumentWork::Of(paper);
  work.SelectLayer(nullptr, index);
  if (TFlowImage* flow = work.FlowImage()) flow->Invalidate();
}

// ---- header ------------------------------------------------------------------------------

uint8_t WriteImageHeader(TStream& stream, TPaper& paper, uint32_t flags) {
  const TPaperState& state = TPaperState::Of(paper);
  // Drops all other bits a caller may pass; the header bits below are set from the document alone.
  flags &= kSaveLayers | kSaveMasks | kSaveThumbnail | kSaveEvents;
  if (!state.ShowBackgroundColor) flags |= kHeaderNoBackground;
  if (state.CheckerBackdrop) flags |= kHeaderPattern;
  // Zeroed, so fields of parts that are not saved read back as 0.
  uint8_t head[kImageHeaderSize] = {};
  PutHeadMagic(head, "KPIM");
  PutHead32(head + 4, kImageHeaderSize - kChunkHeadSize);
  PutHead32(head + 8, static_cast<uint32_t>(state.CanvasWidth()));
  PutHead32(head + 12, static_cast<uint32_t>(state.CanvasHeight()));
  PutHead32(head + 16, kImageFormatVersion);
  PutHead16(head + 20, kProgramMajor);
  PutHead16(head + 22, kProgramMinor);
  PutHead32(head + 28, state.BackgroundColor() & 0x00FFFFFFu);
  PutHead16(head + 36, Clamp16(state.Resolution));
  // The layer fields go in only with the layers, and kHeaderLayerFields tells the loader that they
  // can be used. The mask fields below work the same way.
  if (flags & kSaveLayers) {
    flags |= kHeaderLayerFields;
    PutHead16(head + 32, Clamp16(state.CurrentLayerIndex()));
    PutHead16(head + 40, Clamp16(state.LayerCount()));
    PutHead16(head + 42, Clamp16(state.LayerManager().NameCounter));
  }
  if (flags & kSaveMasks) {
    if (state.SelectionOutlineShown) flags |= kHeaderOutlineShown;
    if (state.SelectionEnabled) flags |= kHeaderSelectionInUse;
    flags |= kHeaderMaskFields;
    PutHead16(head + 34, Clamp16(state.CurrentMaskIndex()));
    PutHead16(head + 44, Clamp16(state.MaskCount()));
    PutHead16(head + 46, Clamp16(state.MaskManager().NameCounter));
  }
  // Stored last, because the blocks above keep adding bits to flags.
  PutHead32(head + 24, flags);
  return stream.WriteExact(head, sizeof head) ? frOk : frShortWrite;
}

// Reads by the same offsets WriteImageHeader uses, so the two must change together. h is filled
// before the version and canvas checks, and its contents count only with frOk.
uint8_t ReadImageHeader(TStream& stream, TImageFileHeader& h) {
  uint8_t head[kImageHeaderSize];
  if (!stream.ReadExact(head, sizeof head)) return frShortRead;
  if (const uint8_t code = CheckChunkHeader(head, "KPIM", kImageHeaderSize - kChunkHeadSize);
      code != frOk)
    return code;
  h.Width = HeadI32(head + 8);
  h.Height = HeadI32(head + 12);
  h.Version = HeadU32(head + 16);
  h.Major = HeadU16(head + 20);
  h.Minor = HeadU16(head + 22);
  h.Flags = HeadU32(head + 24);
  h.Background = HeadU32(head + 28) & 0x00FFFFFFu;
  h.CurrentLayer = HeadU16(head + 32);
  h.CurrentMask = HeadU16(head + 34);
  h.Resolution = HeadU16(head + 36);
  h.LayerCount = HeadU16(head + 40);
  h.LayerNameCounter = HeadU16(head + 42);
  h.MaskCount = HeadU16(head + 44);
  h.MaskNameCounter = HeadU16(head + 46);
  // Comes before the canvas check, so a file of a newer version is reported as that and not as a
  // bad size.
  if (h.Version > kImageFormatVersion) return frNewerVersion;
  if (!InRange(h.Width, 1, kMaxCanvasSide) || !InRange(h.Height, 1, kMaxCanvasSide))
    return frCanvasSize;
  return frOk;
}

// ---- layers ------------------------------------------------------------------------------

uint8_t WriteLayerChunk(TStream& stream, const CLayerData& layer, uint32_t* size) {
  uint16_t nameLength = 0;
  const std::string name = ChunkNameArea(layer.Name, nameLength);
  // With size given, nothing is written: the caller only learns the bytes of head and name.
  if (size) {
    *size = static_cast<uint32_t>(kLayerHeadSize + name.size());
    return frOk;
  }
  uint8_t head[kLayerHeadSize];
  PutHeadMagic(head, "KLYR");
  // Counts the attributes and the name but neither the magic and size in front nor the tile runs
  // that WriteLayer puts after the chunk.
  PutHead32(head + 4, static_cast<uint32_t>(kLayerAttrSize + name.size()));
  StoreLayerAttr(MakeLayerAttr(layer, nameLength), head + 8);
  return stream.WriteExact(head, sizeof head) && stream.WriteText(name) ? frOk : frShortWrite;
}

uint8_t WriteLayer(TStream& stream, const CLayerData& layer, TProgressSink progress) {
  if (!layer.Pixels || layer.Pixels->TileWidth() != kLayerRuns.tileSize) return frTileSize;
  if (const uint8_t code = WriteLayerChunk(stream, layer); code != frOk) return code;
  return WriteTileRuns(stream, *layer.Pixels, kLayerRuns, progress);
}

// Wraps WriteLayer so that one bad layer does not spoil the file: exceptions become frException,
// and whatever was written is cut back to the start, where the next part then begins.
uint8_t WriteLayerSafe(TStream& stream, const CLayerData& layer, TProgressSink progress) {
  const int64_t start = stream.Position();
  uint8_t code;
  try {
    code = WriteLayer(stream, layer, progress);
  } catch (const std::exception&) {
    code = frException;
  }
  if (code != frOk) CutBack(stream, start);
  return code;
}

// Reads one layer whose chunk head ReadImageChunks has already consumed. The attributes and the
// name are checked before InsertLayer, so a refusal up to that point leaves the document
// unchanged. On success the stream stands behind the tile runs, ready for the next head; on
// failure the loop moves it by the chunk size.
uint8_t ReadLayerChunk(TStream& stream, TPaper& paper, uint32_t chunkSize, TProgressSink progress) {
  const TPaperState& state = TPaperState::Of(paper);
  IDocumentBuilder& builder = IDocumentBuilder::Of(paper);
  IDocumentPicture& picture = IDocumentPicture::Of(paper);
  try {
    // Also keeps chunkSize - kLayerAttrSize below from wrapping around.
    if (chunkSize < kLayerAttrSize) return frWrongSize;
    uint8_t bytes[kLayerAttrSize];
    if (!stream.ReadExact(bytes, sizeof bytes)) return frShortRead;
    const SLayerAttr a = LoadLayerAttr(bytes);
    if (a.Format > 1) return frNewerVersion;
    if (a.TileWidth != static_cast<uint32_t>(kLayerRuns.tileSize) ||
        a.TileHeight != static_cast<uint32_t>(kLayerRuns.tileSize))
      return frTileSize;
    if (!LayerGeometryFits(a, paper) || a.Index < 0 || a.BlendRow >= kBlendModeCount ||
        !state.LayerManager().CanAdd())
      return frLayerInsert;
    // The name before the layer, so that a short name leaves no layer.
    std::string name;
    if (const uint8_t code = ReadChunkString(stream, chunkSize - kLayerAttrSize, name); code != frOk)
      return code;

    const int32_t index = builder.InsertLayer(a.Index, a.BlockWidth, a.BlockHeight, a.BlendRow,
                                            a.Density, (a.Flags & kLayerAttrVisible) != 0);
    if (index < 0) return frLayerInsert;
    CLayerData& layer = *state.LayerAt(index);
    layer.WindowX = a.WindowX;
    layer.WindowY = a.WindowY;
    layer.WindowWidth = a.WindowWidth;
    layer.WindowHeight = a.WindowHeight;
    layer.ProtectAlpha = (a.Flags & kLayerAttrProtectAlpha) ? 1 : 0;
    // Without this flag the three fields are ignored and the layer keeps what InsertLayer gave it.
    if (a.Flags & kLayerAttrExtended) {
      layer.Dither = (a.Flags & kLayerAttrDissolve) ? 1 : 0;
      layer.DitherDensity = a.DissolveAmount;
      layer.SeedRandom(a.Seed);
    }
    layer.SetLinkLevel(a.LinkLevel);
    layer.Name = name;
    if (progress) progress->Detail(FormatText(TextId::LoadingDetail, {name.c_str()}));

    // Failures other than the two below keep the layer as far as it was read, and the code goes on
    // to the caller, which warns.
    const uint8_t code = ReadTileRuns(stream, *layer.Pixels, kLayerRuns, progress);
    if (code == frShortRead || code == frCancelled) {
      // A layer whose tile data ends early is not kept: its size is what
      // the chunk claims, however little of it the file held.
      builder.RemoveLayer(index);
      return code;
    }
    layer.Pixels->CompactTiles();
    builder.ResizeLayerThumbnail(index);
    picture.UpdateLayerThumbnail(index);
    if (progress) progress->Step();
    return code;
  } catch (const std::exception&) {
    return frException;
  }
}

// ---- the chunk loop ----------------------------------------------------------------------

uint8_t ReadImageChunks(TStream& stream, TPaper& paper, TProgressSink progress) {
  const TPaperState& state = TPaperState::Of(paper);
  IDocumentBuilder& builder = IDocumentBuilder::Of(paper);
  const int64_t end = stream.Size();
  uint8_t code = frOk;
  int32_t unknown = 0;
  std::string lastUnknown;
  for (;;) {
    const int64_t start = stream.Position();
    if (start < 0) {
      code = frSeekFailed;
      break;
    }
    if (start >= end) break;
    uint8_t head[kChunkHeadSize];
    if (!stream.ReadExact(head, sizeof head)) {
      code = frShortRead;
      break;
    }
    const uint32_t size = HeadU32(head + 4);
    auto is = [&head](const char* magic) { return CheckChunkMagic(head, magic) == frOk; };
    if (progress && progress->CancelAsked()) {
      code = frCancelled;
      break;
    }
    if (is("KLYR")) {
      code = ReadLayerChunk(stream, paper, size, progress);
      if (code == frCancelled) break;
      // A refused layer does not stop the load; the loop tries to go on behind its chunk. Masks
      // are treated alike.
      if (code != frOk) ShowWarning(FormatText(TextId::PartLoadFailed, {Text(TextId::WordLayer), code}));
    } else if (is("KMSK")) {
      code = ReadMaskChunk(stream, paper, size, progress);
      if (code == frCancelled) break;
      if (code != frOk) ShowWarning(FormatText(TextId::PartLoadFailed, {Text(TextId::WordMask), code}));
    } else if (is("KEVP") || is("KEVS")) {
      if (progress) progress->Detail(FormatText(TextId::LoadingDetail, {Text(TextId::WordEventData)}));
      CEventMngr& recorder = state.EventManager();
      // ReadEventSection wants the stream at the section's own head, which has just been consumed,
      // so the position goes back to start.
      code = stream.SetPosition(start) ? ReadEventSection(stream, paper, progress)
                                       : uint8_t{frSeekFailed};
      if (code == frCancelled) break;
      if (code == frOk) {
        // Recording goes on after the loaded events.
        if (!builder.ContinueEventRecording()) {
          ShowWarning(Text(TextId::CannotAppendEvents));
          recorder.Clear();
        }
      } else {
        stream.SetPosition(start + kChunkHeadSize);
        ShowWarning(Text(TextId::EventSectionDropped));
        recorder.Clear();
      }
    } else if (is("KTNL")) {
      code = frThumbnailSkipped;
    } else if (is("KBIM") || is("KBMK") || is("KBEV")) {
      // These magics are met here only when no reader has consumed them as part of its own data.
      // They are skipped one at a time, each by its own size.
      code = frOutsideOwner;
    } else {
      code = frWrongMagic;
      ++unknown;
      lastUnknown = PrintableMagic(head);
    }
    if (code != frOk) {
      // The failed chunk is skipped by its size.
      const int64_t next = start + int64_t{kChunkHeadSize} + int64_t{size};
      // A chunk at 100 with size 50 is left for 100 + 8 + 50 = 158. The sum is made in 64 bits, so
      // a size near UINT32_MAX cannot wrap back into the file; it fails here instead.
      if (next > end) {
        code = frPastEnd;
        break;
      }
      if (!stream.SetPosition(next)) {
        code = frSeekFailed;
        break;
      }
    }
  }
  if (unknown > 0 && code != frCancelled)
    ShowWarning(FormatText(TextId::UnknownChunks, {unknown, lastUnknown.c_str()}));
  return code;
}

// ---- saving ------------------------------------------------------------------------------

bool SaveImageStream(TStream& stream, TPaper& paper, uint32_t flags, const std::string& name) {
  const TPaperState& state = TPaperState::Of(paper);
  try {
    const bool masks = (flags & kSaveMasks) && state.MaskManager().HasMasks();
    // One step for the thumbnail, one per layer and one per mask: a thumbnail, 3 layers and 2
    // masks make 6. Events get a scale of their own later.
    const int32_t steps = ((flags & kSaveThumbnail) ? 1 : 0) +
                          ((flags & kSaveLayers) ? state.LayerCount() : 0) +
                          (masks ? state.MaskCount() : 0);
    TFileProgress progress(steps, FormatText(TextId::SavingTitle, {Text(TextId::WordImage), FileNameOf(name).c_str()}));
    if (WriteImageHeader(stream, paper, flags) != frOk) return false;

    // Every part asked for must be written; a failed part is cut out of the
    // file and the save goes on, so that every failure is reported.
    bool complete = true;
    if (flags & kSaveThumbnail) {
      progress.Detail(FormatText(TextId::SavingDetail, {Text(TextId::WordThumbnail)}));
      // Unlike &&, &= still carries out the write after an earlier failure.
      complete &= WriteThumbnail(stream, paper, true) == frOk;
      progress.Step();
    }
    if (flags & kSaveLayers) {
      for (int32_t i = 0; i < state.LayerCount(); ++i) {
        const CLayerData& layer = *state.LayerAt(i);
        progress.Detail(FormatText(TextId::SavingDetail, {layer.Name.c_str()}));
        const uint8_t code = WriteLayerSafe(stream, layer, &progress);
        // A cancel gives up the save at once, while other codes only mark it incomplete.
        if (code == frCancelled) return false;
        if (code != frOk) {
          ShowWarning(FormatText(TextId::PartSaveFailed, {Text(TextId::WordLayer), layer.Name.c_str(), code}));
          complete = false;
        }
        progress.Step();
      }
    }
    // The result is compared with the number of masks, so one lost mask makes the save incomplete.
    if (masks) complete &= SaveMasks(stream, paper, &progress) == state.MaskCount();
    if (progress.CancelAsked()) return false;
    if (flags & kSaveEvents) {
      progress.SetMaximum(EventBlockCount(state.EventManager()));
      progress.Detail(FormatText(TextId::SavingDetail, {Text(TextId::WordEventData)}));
      complete &= WriteEventSection(stream, paper, &progress) == frOk;
    }
    // A Cancel that came with the last part cancels too: the window went
    // at the click.
    return complete && !progress.CancelAsked();
  } catch (const std::exception&) {
    return false;
  }
}

bool SaveImageFile(const std::string& path, TPaper& paper, uint32_t flags) {
  std::unique_ptr<TFileStream> file = SafeCreateFileStream(path, fmCreate);
  if (!file) return false;
  // The new file replaces the old one only when it is whole.
  return SaveImageStream(*file, paper, flags, path) && file->Commit();
}

// ---- loading -----------------------------------------------------------------------------

uint8_t LoadImageStream(TStream& stream, TPaper& paper, const std::string& name) {
  TPaperState& state = TPaperState::Of(paper);
  IDocumentBuilder& builder = IDocumentBuilder::Of(paper);
  IDocumentWork& work = IDocumentWork::Of(paper);
  IDocumentHistory& history = IDocumentHistory::Of(paper);
  try {
    TImageFileHeader header;
    // A bad header returns before the document is touched. The calls that follow clear the undo
    // history and replace the canvas, so later failures and a cancel do not bring the old document
    // back.
    if (const uint8_t code = ReadImageHeader(stream, header); code != frOk) return code;
    const bool layerFields = (header.Flags & kHeaderLayerFields) != 0;
    const bool maskFields = (header.Flags & kHeaderMaskFields) != 0;
    // Used only to scale the progress bar; the chunk loop takes the layers and masks it finds. A
    // header without the field bits adds nothing.
    const int32_t steps = ((header.Flags & kSaveLayers) && layerFields ? header.LayerCount : 0) +
                          ((header.Flags & kSaveMasks) && maskFields ? header.MaskCount : 0);
    TFileProgress progress(steps, FormatText(TextId::LoadingTitle, {Text(TextId::WordImage), FileNameOf(name).c_str()}));

    // A new transparent canvas; its first layer and the masks make room for
    // what the file holds. History of what was there before cannot apply.
    history.ClearAllUndo();
    if (!builder.NewCanvas(name, work.FlowImage(), header.Width, header.Height, header.Resolution,
                         (header.Flags & kHeaderNoBackground) != 0, true))
      return frOutOfMemory;
    state.CheckerBackdrop = (header.Flags & kHeaderPattern) ? 1 : 0;
    builder.RemoveLayer(0);
    builder.SetBackgroundColor(header.Background);
    state.MaskManager().Clear();

    const uint8_t loop = ReadImageChunks(stream, paper, &progress);
    if (loop == frCancelled || progress.CancelAsked()) return frCancelled;
    if (loop != frOk) ShowWarning(FormatText(TextId::LoadErrorsFound, {loop}));

    CLayerMngr& layers = state.LayerManager();
    CMaskMngr& masks = state.MaskManager();
    // Set after the chunks, so the file's counters stand whatever inserting the layers and masks
    // did to them.
    if (layerFields) layers.NameCounter = header.LayerNameCounter;
    if (maskFields) masks.SetNameCounter(header.MaskNameCounter);
    // A successful load leaves at least one layer. When none came in, a visible standard layer
    // with density 255 is made and named as number 1.
    if (state.LayerCount() == 0) {
      const int32_t index =
          builder.InsertCanvasLayer(0, RowIndex(TBlendRow::brStandard), 255, true);
      if (index < 0) return frOutOfMemory;
      layers.NameLayer(index, 1);
    }
    // The same rule for masks. The outline and selection flags of the header are used only when
    // the file brought masks of its own.
    if (masks.Count() == 0) {
      masks.SetNameCounter(0);
      masks.SetCurrent(masks.NewMask(0));
    } else {
      // The stored index may point at a mask that was refused on loading; 0 is taken then.
      masks.SetCurrent(masks.IsValidIndex(header.CurrentMask) ? header.CurrentMask : 0);
      masks.BuildOutline({state.CanvasWidth(), state.CanvasHeight()}, -1);
      state.SelectionOutlineShown = (header.Flags & kHeaderOutlineShown) ? 1 : 0;
      state.SelectionEnabled = (header.Flags & kHeaderSelectionInUse) ? 1 : 0;
    }
    // A file that names layer 7 but yields only three layers selects the last of them.
    const int32_t current =
        state.IsValidLayerIndex(header.CurrentLayer) ? header.CurrentLayer : state.LastLayerIndex();
    SelectLoadedLayer(paper, current);
    builder.MarkRecordingStart();
    return frOk;
  } catch (const std::exception&) {
    return frException;
  }
}

uint8_t LoadImageFile(const std::string& path, TPaper& paper) {
  if (!FileExists(path)) return frFileMissing;
  std::unique_ptr<TFileStream> file = SafeCreateFileStream(path, fmOpenRead | fmShareDenyWrite);
  if (!file) return frCannotOpen;
  // reader works on file and is declared after it, so it goes first when the function returns.
  TBufferedReader reader(*file);
  return LoadImageStream(reader, paper, path);
}

}  // namespace kp

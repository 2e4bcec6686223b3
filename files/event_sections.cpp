/*
 * Writes a document's event record to a stream as a section and reads such a section back into the
 * document's recorder. The compressed writer fills a head and packs the record segment by segment;
 * the raw writer puts the record behind its head unpacked. The reader skips a leading thumbnail,
 * picks the form by its magic and checks the head before it feeds the recorder. The file functions
 * add opening, progress, cancelling and, for a save, the end marker. Saving and loading work on
 * the one recorder in the paper's state, so a load that stops halfway can leave part of a record
 * there.
 */
#include "files/event_sections.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "document/document_history.h"
#include "document/paper_state.h"
#include "events/event_mngr.h"
#include "events/pack_codec.h"
#include "events/packet_format.h"
#include "files/image_chunks.h"
#include "raster/desktop.h"
#include "raster/files.h"
#include "raster/memory.h"
#include "raster/prompter.h"
#include "raster/texts.h"

namespace kp {
namespace {

constexpr uint32_t kPackOutputStart = 65536;

// Adding 3 and clearing the low two bits gives the next multiple of 4: 5 becomes 8, and 8 stays 8.
uint32_t RoundUp4(uint32_t n) { return (n + 3) & ~uint32_t{3}; }

// The version and flags word a compressed section carries.
uint16_t SectionVersion(int32_t version) {
  // A version outside 0 to 42 becomes 42, so -1 and 43 both give 42 while 15 stays 15.
  return static_cast<uint16_t>(version < 0 || version > kEventFileVersion ? kEventFileVersion
                                                                          : version);
}
// A negative value means no flags and gives 0; of a larger one only the low 16 bits fit the field.
uint16_t SectionFlags(int32_t flags) { return static_cast<uint16_t>(flags < 0 ? 0 : flags); }

// Bit 0x4000 of every flags word set (or cleared) before a section is
// written. A loaded record that does not walk is written back as it is
// from the packet that breaks, with the steps recorded after it marked;
// a packet recorded here that cannot be measured makes the record
// unsavable.
uint8_t MarkImageFlag(CEventMngr& recorder, bool set) {
  bool query = false;
  // The writers call this before their first byte, so a record that fails here leaves the stream
  // as it was.
  if (!recorder.ScanImageFlag(set, query, true)) {
    ShowWarning(Text(TextId::BadEventPacket));
    return frBadPacket;
  }
  return frOk;
}

// Step 1 of every section reader: 40 bytes of a section head, a leading
// thumbnail chunk skipped; the position ends after the 40 bytes, start at
// the section.
uint8_t ReadSectionStart(TStream& stream, uint8_t head[kRawSectionHeadSize], int64_t& start) {
  start = stream.Position();
  if (!stream.ReadExact(head, kRawSectionHeadSize)) return frShortRead;
  if (CheckChunkMagic(head, "KTNL") == frOk) {
    const uint32_t size = HeadU32(head + 4);
    // The size field does not count the chunk's own 8-byte head, so 32 of the 40 bytes already
    // read belong to it. A thumbnail with size 1032 has 1000 bytes left to skip; one below 32
    // would make the skip negative.
    if (size < kRawSectionHeadSize - kChunkHeadSize) return frWrongSize;
    if (!stream.SkipExact(int64_t{size} - (kRawSectionHeadSize - kChunkHeadSize)))
      return frShortRead;
    // The start moves to the section behind the thumbnail, because ReadCompressed seeks back to it
    // to read its longer head.
    start = stream.Position();
    if (!stream.ReadExact(head, kRawSectionHeadSize)) return frShortRead;
  }
  if (CheckChunkMagic(head, "KEVP") != frOk && CheckChunkMagic(head, "KEVS") != frOk)
    return frWrongMagic;
  return frOk;
}

// Unpacks the blocks one after another and appends each to the recorder. The caller has read only
// 40 bytes, so the 56-byte head is read again from start.
uint8_t ReadCompressed(TStream& stream, CEventMngr& recorder, int64_t start, TProgressSink progress) {
  uint8_t head[kCompressedSectionHeadSize];
  if (!stream.SetPosition(start) || !stream.ReadExact(head, sizeof head)) return frShortRead;
  if (const uint8_t code =
          CheckChunkHeader(head, "KEVP", kCompressedSectionHeadSize - kChunkHeadSize);
      code != frOk)
    return code;
  const uint16_t version = HeadU16(head + 16);
  const uint16_t flags = HeadU16(head + 18);
  const uint32_t steps = HeadU32(head + 24);
  const uint32_t length = HeadU32(head + 28);
  const uint32_t blocks = HeadU32(head + 40);
  const uint32_t blockSize = HeadU32(head + 44);
  if (version > kEventFileVersion) return frNewerVersion;
  if (!recorder.IsValid()) return frNoRecorder;
  if (blocks == 0) return frNothingRecorded;
  // The unpack buffer is allocated with this size, so the match with the recorder also keeps a
  // file from choosing how much memory is taken.
  if (blockSize != recorder.SegmentSize()) return frBlockSize;
  // The head's counts must agree with each other.
  if (uint64_t{blocks} != (uint64_t{length} + blockSize - 1) / blockSize) return frNothingRecorded;
  // The head checks come first, so a section refused by its head returns before the recorder
  // begins a load.
  if (!recorder.BeginLoad()) return frNoRecorder;
  // The count is an unsigned 32-bit number from the file; the limit keeps it from turning negative
  // as an int.
  if (progress) progress->SetMaximum(static_cast<int>(std::min<uint32_t>(blocks, INT32_MAX)));

  GuardedPtr<uint8_t> packed, unpacked;
  uint32_t packedCapacity = 0;
  unpacked = GuardedAllocArray<uint8_t>(blockSize);
  if (!unpacked) return frOutOfMemory;
  // Counts the bytes already unpacked and stored. The loop ends on the record's length, which is
  // above 0 here: a length of 0 would need 0 blocks, and that was refused above.
  uint32_t total = 0;
  uint8_t code = frOk;
  while (total < length) {
    if (progress && progress->CancelAsked()) {
      code = frCancelled;
      break;
    }
    const int64_t blockStart = stream.Position();
    // The lambda lets each failure in a block return its own code while the rewind below is
    // written once.
    code = [&]() -> uint8_t {
      uint8_t block[kEventBlockHeadSize];
      if (!stream.ReadExact(block, sizeof block)) return frShortRead;
      if (CheckChunkMagic(block, "KBEV") != frOk) return frWrongMagic;
      const uint32_t size = HeadU32(block + 4);
      const uint32_t count = HeadU32(block + 12);
      if (size < kEventBlockHeadSize - kChunkHeadSize) return frWrongSize;
      // A block never unpacks to more than a segment or than the record's
      // length still to come (and never to nothing, which would not end).
      if (count == 0 || count > blockSize || count > length - total) return frBlockSize;
      // What remains of the size is the packed bytes with their fill: 101 packed bytes are stored
      // with size 124, which gives 104 here.
      uint32_t data = size - (kEventBlockHeadSize - kChunkHeadSize);
      if (stream.Remaining() < int64_t{data}) {
        // The last block of a file may lack the zeros that round it up to 4:
        // its packed bytes (offset 16) are all there, the record is whole.
        const uint32_t packedLength = HeadU32(block + 16);
        // Only the block that completes the record may be short, and only by its fill. With 101
        // packed bytes and 104 expected, a file holding 101 to 103 more bytes passes; one holding
        // 100 has lost packed data and is refused.
        if (count != length - total || packedLength > data || data - packedLength > 3 ||
            stream.Remaining() < int64_t{packedLength})
          return frShortRead;
        data = static_cast<uint32_t>(stream.Remaining());
      }
      // The buffer is kept from block to block and replaced only when a larger one is needed. At
      // least one byte is asked for, so that a null pointer can only mean that memory ran out.
      if (packedCapacity < data || !packed) {
        packed = GuardedAllocArray<uint8_t>(std::max<uint32_t>(data, 1));
        packedCapacity = packed ? data : 0;
        if (!packed) return frOutOfMemory;
      }
      if (!stream.ReadExact(packed.get(), data)) return frShortRead;
      uint32_t got = 0;
      // The packed bytes go in with their fill, and count caps the output, so the block must
      // unpack to exactly the length its head gives.
      const UnpackStatus status = Unpack(packed.get(), data, unpacked.get(), count, got);
      if (status == UnpackStatus::kNoMemory) return frOutOfMemory;
      if (status != UnpackStatus::kOk || got != count) return frBlockShort;
      if (recorder.WriteAcrossAtEnd(unpacked.get(), count) != count) return frBlockShort;
      // Counted only once the recorder has taken the whole block, so total never includes a block
      // that failed.
      total += count;
      if (progress) progress->Step();
      return frOk;
    }();
    if (code != frOk) {
      // The position returns to the head of the block that failed; ReadEventSection then moves it
      // on to where its own read began.
      stream.SetPosition(blockStart);
      break;
    }
  }
  if (code == frOk) recorder.SetFileInfo(static_cast<uint8_t>(version), flags);
  // Runs after a failure or a cancel too, so the blocks read before it stay as a shorter record.
  // With blocks of 65536 bytes, a failure in the third leaves 131072 bytes loaded. The step count
  // is still the one from the head.
  if (total > 0) recorder.SetLoaded(total, static_cast<int32_t>(std::min<uint32_t>(steps, INT32_MAX)));
  return code;
}

// Expects the stream right behind the 40-byte head, where the record's bytes begin;
// ReadSectionStart leaves it there.
uint8_t ReadRaw(TStream& stream, CEventMngr& recorder, const uint8_t* head) {
  const uint32_t size = HeadU32(head + 4);
  const uint16_t version = HeadU16(head + 16);
  const uint16_t flags = HeadU16(head + 18);
  const uint32_t steps = HeadU32(head + 24);
  const uint32_t length = HeadU32(head + 28);
  if (version > kEventFileVersion) return frNewerVersion;
  if (flags != 0) return frUnsupportedKind;
  // The size covers the 32 head bytes behind the chunk head and then the record. The sum is made
  // in 64 bits because a length near the 32-bit limit would wrap to a small number and pass.
  if (uint64_t{size} < 32 + uint64_t{length}) return frWrongSize;
  if (!recorder.IsValid()) return frNoRecorder;
  if (recorder.LoadFromStream(stream, length, static_cast<int32_t>(std::min<uint32_t>(steps, INT32_MAX))) !=
      length)
    return frRawShort;
  recorder.SetFileInfo(static_cast<uint8_t>(version), flags);
  // The zeros up to a multiple of 4 follow; a file that ends without them
  // still holds the whole record.
  const int64_t fill = RoundUp4(length) - length;
  // A length of 10 has 2 bytes of fill; if the stream has only 1 left, only that one is skipped
  // and the load still succeeds.
  return stream.SkipExact(std::min(fill, stream.Remaining())) ? frOk : frShortRead;
}

uint8_t ReadSection(TStream& stream, TPaper& paper, TProgressSink progress) {
  const TPaperState& state = TPaperState::Of(paper);
  uint8_t head[kRawSectionHeadSize];
  int64_t start = 0;
  if (const uint8_t code = ReadSectionStart(stream, head, start); code != frOk) return code;
  CEventMngr& recorder = state.EventManager();
  // ReadSectionStart lets only the two known magics through, so whatever is not KEVP here is the
  // raw form.
  const uint8_t code = CheckChunkMagic(head, "KEVP") == frOk
                           ? ReadCompressed(stream, recorder, start, progress)
                           : ReadRaw(stream, recorder, head);
  // The packets are not checked here: a record that breaks somewhere is
  // kept, so that its picture still opens, and playback start finds and
  // reports the place (an unreadable packet answers 3 there).
  return code;
}

}  // namespace

// WriteEventBlocks loops over this same number, so the count in the section's head agrees with the
// blocks that follow it.
int32_t EventBlockCount(const CEventMngr& recorder) { return recorder.SegmentsUsed(); }

// ---- writing -------------------------------------------------------------------------------

uint8_t WriteEventBlocks(TStream& stream, const CEventMngr& recorder, TProgressSink progress) {
  const uint32_t segmentSize = recorder.SegmentSize();
  const uint32_t length = recorder.CommittedEnd();
  GuardedPtr<uint8_t> block = GuardedAllocArray<uint8_t>(segmentSize);
  GuardedPtr<uint8_t> output = GuardedAllocArray<uint8_t>(kPackOutputStart);
  uint32_t outputSize = output ? kPackOutputStart : 0;
  if (!block || !output) return frOutOfMemory;
  const int32_t segments = recorder.SegmentsUsed();
  // The caller may have written a head by now; a failure here or below leaves those bytes for the
  // caller to drop.
  if (segments == 0 || length == 0) return frNothingRecorded;
  uint32_t offset = 0;
  for (int32_t i = 0; i < segments; ++i) {
    if (progress && progress->CancelAsked()) return frCancelled;
    // Every segment but the last is taken as full. With segments of 65536 bytes, a record of
    // 150000 gives blocks of 65536, 65536 and 18928.
    const uint32_t count = std::min(segmentSize, length - offset);
    const CMemSeg* segment = recorder.Segment(i);
    if (!segment || segment->ReadAt(0, block.get(), count) != count) return frSegmentShort;
    // The output buffer and its size are handed on from block to block; a result of 0 is treated
    // as lack of memory.
    const uint32_t packed = PackToMemory(block.get(), count, output, outputSize);
    if (packed == 0) return frOutOfMemory;
    uint8_t head[kEventBlockHeadSize] = {};
    PutHeadMagic(head, "KBEV");
    // The 20 covers the rest of the block's head after its first 8 bytes. For 101 packed bytes the
    // size is 124, while offset 16 keeps the exact 101, which lets the reader tell data from fill.
    PutHead32(head + 4, 20 + RoundUp4(packed));
    PutHead32(head + 8, offset);
    PutHead32(head + 12, count);
    PutHead32(head + 16, packed);
    if (!stream.WriteExact(head, sizeof head) || !stream.WriteExact(output.get(), packed) ||
        !stream.WriteZeros(RoundUp4(packed) - packed))
      return frShortWrite;
    offset += count;
    if (progress) progress->Step();
  }
  return frOk;
}

uint8_t WriteEventSectionCompressed(TStream& stream, TPaper& paper, int32_t version,
                                    int32_t flags, TProgressSink progress) {
  const TPaperState& state = TPaperState::Of(paper);
  try {
    CEventMngr& recorder = state.EventManager();
    if (recorder.CommittedEnd() == 0) return frNothingRecorded;
    if (const uint8_t code = MarkImageFlag(recorder, true); code != frOk) return code;
    uint8_t head[kCompressedSectionHeadSize] = {};
    PutHeadMagic(head, "KEVP");
    // The size counts the head alone, not the blocks: 56 less 8 is 48, the value ReadCompressed
    // insists on. Bytes the lines below do not set stay 0.
    PutHead32(head + 4, kCompressedSectionHeadSize - kChunkHeadSize);
    PutHead32(head + 8, static_cast<uint32_t>(state.CanvasWidth()));
    PutHead32(head + 12, static_cast<uint32_t>(state.CanvasHeight()));
    PutHead16(head + 16, SectionVersion(version));
    PutHead16(head + 18, SectionFlags(flags));
    PutHead16(head + 20, kProgramMajor);
    PutHead16(head + 22, kProgramMinor);
    PutHead32(head + 24, static_cast<uint32_t>(recorder.StepCount()));
    PutHead32(head + 28, recorder.CommittedEnd());
    PutHead32(head + 40, static_cast<uint32_t>(EventBlockCount(recorder)));
    PutHead32(head + 44, recorder.SegmentSize());
    if (!stream.WriteExact(head, sizeof head)) return frShortWrite;
    // A failure leaves the head and any finished blocks in the stream. WriteEventSection cuts them
    // off, and SaveEventFile does not commit the file.
    return WriteEventBlocks(stream, recorder, progress);
  } catch (const std::exception&) {
    return frException;
  }
}

uint8_t WriteEventSectionRaw(TStream& stream, TPaper& paper) {
  const TPaperState& state = TPaperState::Of(paper);
  try {
    CEventMngr& recorder = state.EventManager();
    if (recorder.CommittedEnd() == 0) return frNothingRecorded;
    if (const uint8_t code = MarkImageFlag(recorder, false); code != frOk) return code;
    const uint32_t length = recorder.CommittedEnd();
    uint8_t head[kRawSectionHeadSize] = {};
    PutHeadMagic(head, "KEVS");
    // Unlike the compressed head, this size includes the record: a length of 10 gives 32 + 12 =
    // 44. The flags word at 18 is left 0, since ReadRaw refuses any other value.
    PutHead32(head + 4, 32 + RoundUp4(length));
    PutHead32(head + 8, static_cast<uint32_t>(state.CanvasWidth()));
    PutHead32(head + 12, static_cast<uint32_t>(state.CanvasHeight()));
    PutHead16(head + 16, static_cast<uint16_t>(kEventFileVersion));
    PutHead16(head + 20, kProgramMajor);
    PutHead16(head + 22, kProgramMinor);
    PutHead32(head + 24, static_cast<uint32_t>(recorder.StepCount()));
    PutHead32(head + 28, length);
    if (!stream.WriteExact(head, sizeof head) || recorder.WriteCommittedToStream(stream) != length ||
        !stream.WriteZeros(RoundUp4(length) - length))
      return frShortWrite;
    return frOk;
  } catch (const std::exception&) {
    return frException;
  }
}

uint8_t WriteEventSection(TStream& stream, TPaper& paper, TProgressSink progress) {
  const int64_t start = stream.Position();
  const uint8_t code = WriteEventSectionCompressed(stream, paper, kEventFileVersion, 0, progress);
  // The layers before the section may already be in this stream, so only what was written from
  // start on is removed.
  if (code != frOk) CutBack(stream, start);
  return code;
}

// ---- reading -------------------------------------------------------------------------------

uint8_t ReadEventSection(TStream& stream, TPaper& paper, TProgressSink progress) {
  const int64_t start = stream.Position();
  uint8_t code;
  try {
    code = ReadSection(stream, paper, progress);
  } catch (const std::exception&) {
    code = frException;
  }
  // Only the stream is put back; blocks the recorder has already taken stay in it.
  if (code != frOk) stream.SetPosition(start);
  return code;
}

// ---- event files ---------------------------------------------------------------------------

bool SaveEventFile(const std::string& path, TPaper& paper, bool withThumbnail, bool compressed,
                   int32_t version, int32_t flags) {
  const TPaperState& state = TPaperState::Of(paper);
  IDocumentHistory& history = IDocumentHistory::Of(paper);
  CEventMngr& recorder = state.EventManager();
  if (!recorder.IsRecording()) return false;
  // The end marker's step would end what redo can restore: it is kept
  // until the file is saved, and goes only then.
  CEventMngr::TRedoKeep keepRedo(recorder);
  // The end marker is in the record only while it is written: the event log
  // never shows it.
  const CEventMngr::TStepTellHold markerUntold(recorder);
  if (!recorder.WriteEndMarker()) return false;
  bool saved = false;
  try {
    ScopedWaitCursor wait;
    // One step for each block and one for the thumbnail, matching the Step calls made during the
    // save.
    const int32_t steps = EventBlockCount(recorder) + (withThumbnail ? 1 : 0);
    TFileProgress progress(steps, FormatText(TextId::SavingTitle, {Text(TextId::WordEvent), FileNameOf(path).c_str()}));
    if (std::unique_ptr<TFileStream> file = SafeCreateFileStream(path, fmCreate)) {
      bool complete = true;
      if (withThumbnail) {
        progress.Detail(FormatText(TextId::SavingDetail, {Text(TextId::WordThumbnail)}));
        // The version is put in range first, so -1 counts as 42 and the thumbnail is scrambled.
        complete = WriteThumbnail(*file, paper, SectionVersion(version) > 15) == frOk;
        progress.Step();
      }
      progress.Detail(FormatText(TextId::SavingDetail, {Text(TextId::WordEventData)}));
      // A cancel during the thumbnail is caught here. The raw writer gets no progress, so a cancel
      // while it runs is noticed only by the check before Commit.
      const uint8_t code = progress.CancelAsked() ? uint8_t{frCancelled}
                           : compressed ? WriteEventSectionCompressed(*file, paper, version, flags, &progress)
                                        : WriteEventSectionRaw(*file, paper);
      // The file replaces the old one only when it is whole (and a Cancel
      // that came with the last block cancels too: the window went at the
      // click).
      saved = complete && code == frOk && !progress.CancelAsked() && file->Commit();
    }
  } catch (const std::exception&) {
    saved = false;
  }
  // Stands behind the try block so that the marker is taken out after a failed or cancelled save
  // as well.
  const bool removed = recorder.RemoveEndMarker();
  if (!removed) ShowWarning(Text(TextId::EndMarkerStays));
  // Redo is dropped after a successful save, or when the marker could not be removed. Otherwise
  // Withdraw is asked to keep it, and redo is dropped only if that fails. The order matters,
  // because Withdraw must not run in the first two cases.
  if (saved || !removed || !keepRedo.Withdraw()) history.DiscardRedoHistory();
  return saved;
}

uint8_t LoadEventStream(TStream& stream, TPaper& paper, const std::string& name) {
  const TPaperState& state = TPaperState::Of(paper);
  if (!state.EventManager().IsValid()) return frNoRecorder;
  try {
    // The maximum of 1 is a start value; ReadCompressed replaces it with the number of blocks once
    // it has read the head.
    TFileProgress progress(1, FormatText(TextId::LoadingTitle, {Text(TextId::WordEvent), FileNameOf(name).c_str()}),
                           FormatText(TextId::LoadingDetail, {Text(TextId::WordEventData)}));
    const uint8_t code = ReadEventSection(stream, paper, &progress);
    // A cancel that arrives with the last block still counts, although the record has been read in
    // full by then.
    return code == frOk && progress.CancelAsked() ? uint8_t{frCancelled} : code;
  } catch (const std::exception&) {
    return frException;
  }
}

uint8_t LoadEventFile(const std::string& path, TPaper& paper) {
  const TPaperState& state = TPaperState::Of(paper);
  if (!FileExists(path)) return frFileMissing;
  if (!state.EventManager().IsValid()) return frNoRecorder;
  // Other programs may still read the file while it is open here, but not write to it.
  std::unique_ptr<TFileStream> file = SafeCreateFileStream(path, fmOpenRead | fmShareDenyWrite);
  if (!file) return frCannotOpen;
  return LoadEventStream(*file, paper, path);
}

uint8_t ReadEventStreamThumbnail(TStream& stream, std::unique_ptr<TMTC>& image,
                                 TRasterSize& canvasSize) {
  try {
    const int64_t fileStart = stream.Position();
    uint8_t head[kRawSectionHeadSize];
    int64_t start = 0;
    if (const uint8_t code = ReadSectionStart(stream, head, start); code != frOk) return code;
    // Both section forms keep width and height at offsets 8 and 12, so the form need not be known.
    // The size is set even if the thumbnail search below then fails.
    canvasSize = {HeadI32(head + 8), HeadI32(head + 12)};
    // Reading the section's head has moved past any thumbnail, so the search has to start again
    // from the first position.
    if (!stream.SetPosition(fileStart)) return frSeekFailed;
    return FindThumbnailChunk(stream, image);
  } catch (const std::exception&) {
    return frException;
  }
}

uint8_t ReadEventFileThumbnail(const std::string& path, std::unique_ptr<TMTC>& image,
                               TRasterSize& canvasSize) {
  if (!FileExists(path)) return frFileMissing;
  std::unique_ptr<TFileStream> file = SafeCreateFileStream(path, fmOpenRead | fmShareDenyWrite);
  if (!file) return frCannotOpen;
  return ReadEventStreamThumbnail(*file, image, canvasSize);
}

}  // namespace kp

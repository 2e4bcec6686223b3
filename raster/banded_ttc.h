// The document's composite picture: a display raster of the canvas's size
// that holds pixel memory only where the picture differs from a uniform
// colour.
//
// Small pictures (fewer bytes than bandedFrom) are an ordinary TTC: one
// flat bottom-up block. A larger one is cut into bands of bandRows rows
// (the last may be shorter). A band is either
//   uniform: bookkeeping only; every one of its rows is read from one shared,
//            read-only row of its colour, so that the row table and every
//            routine that goes through it keep working; or
//   held:    a block of its own of bandRows rows, written like any raster.
// Reading needs nothing. Writing does: a writer first asks for writable
// rows (MakeWritable), which gives every uniform band the rect meets a
// block filled with its colour. For a few colours that block is a private
// copy-on-write mapping of a file one band long filled with the colour, so
// that only the pages a writer touches become memory of the band's own;
// beyond them (or where such a file cannot be made) it is an ordinary
// block filled row by row. A read of a page not written maps the file's
// page into the block (and a few around it), which the resident size counts
// for every band: so MakeWritable makes the rect's pages the band's own
// before the writer reads them, the look for one colour reads only the
// pages a band owns, and TrimSpare unmaps the file's pages that other
// readers (the view, the navigator) mapped. The shared rows are mapped read-only, so a
// writer that forgot to ask stops at once instead of painting every uniform
// band. Compact gives the blocks of bands that came out one colour back.
//
// A banded picture is not one block: Bits is only the base of the row
// offsets, and code that takes the pixels as Width × Height × 4 bytes from
// Bits must ask IsFlat first (or go through PixelAddress32 row by row).
//
// Threads: MakeWritable and Compact may run at once on different threads
// for rects that share no band.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "raster/composite_pyramid.h"
#include "raster/ttc.h"

namespace kp {

// While alive, pictures of the default threshold (a bandedFrom below 0)
// sized from then on are held in bands from fromBytes on; the previous
// setting comes back at the end of the scope. For tests: a small
// document's composite in bands, with its reduced levels.
class ScopedBandedPictures {
 public:
  explicit ScopedBandedPictures(int64_t fromBytes);
  ~ScopedBandedPictures();
  ScopedBandedPictures(const ScopedBandedPictures&) = delete;
  ScopedBandedPictures& operator=(const ScopedBandedPictures&) = delete;

 private:
  int64_t previous_;
};

class TBandedTTC : public TTC {
 public:
  // Bands of 32 rows (the layers' tile rows); a bandedFrom below 0 takes
  // the default, 16 MB (ScopedBandedPictures aside).
  static constexpr int32_t kDefaultBandRows = 32;

  explicit TBandedTTC(int32_t bandRows = kDefaultBandRows, int64_t bandedFrom = -1);
  TBandedTTC(int32_t width, int32_t height, int32_t bandRows = kDefaultBandRows,
             int64_t bandedFrom = -1);
  ~TBandedTTC() override;

  void Init() override;
  void Release() override;
  // A new size starts banded and uniform 0 when the picture is large, as an
  // ordinary TTC (pixels undefined) otherwise; refused above the memory
  // limits like a flat block of the same size.
  bool Resize(int32_t width, int32_t height) override;

  // Every pixel `colour`: held bands are given back.
  void FillUniform(uint32_t colour);
  // Every band the clipped rect meets holds its own pixels afterwards (a
  // uniform one filled with its colour). False when a block could not be
  // had: then nothing of the rect may be written.
  bool MakeWritable(TRectXYWH rect);
  bool MakeAllWritable() { return MakeWritable({0, 0, Width, Height}); }
  // Bands the clipped rect meets that were made writable since their last
  // look, and held bands the rect covers whole, go back to bookkeeping when
  // all their pixels are one colour.
  void Compact(TRectXYWH rect);
  // The blocks Compact gave back are kept for the bands written next; this
  // returns all but a few of them to the system (the window calls it when
  // it goes idle). First it looks at the held bands written since their
  // last look, which a write that did not cover them left held (a stroke's
  // events, an undo redrawing a rect): those of one colour go back too.
  // The held bands' pages of their colour's file that reads mapped go
  // back as well (the pages written stay), and so do the reduced levels.
  // Not while a writer is at work.
  void TrimSpare();
  // Whether TrimSpare would give anything back, or has bands to look at.
  bool HasSpareToTrim();

  // The picture halved `level` times (1 .. ReducedLevels()), its pixels
  // over rect (in the level's pixels) up to date: the mean of each block of
  // the picture it stands for (raster/composite_pyramid.h). Made as asked
  // for, kept up to date from the rects made writable, given back by
  // TrimSpare. Null for a picture not held in bands (ReducedLevels() is 0)
  // or without the memory for it.
  const TMTC* ReducedLevel(int32_t level, const TRectXYWH& rect) {
    return pyramid_.Level(level, rect);
  }
  // The same over each of the rects.
  const TMTC* ReducedLevel(int32_t level, const std::vector<TRectXYWH>& rects) {
    return pyramid_.Level(level, rects);
  }
  int32_t ReducedLevels() const { return pyramid_.MaxLevel(); }
  // The picture 3, 6 or 12 times smaller likewise (the means of its blocks
  // of factor × factor); null where ReducedLevel is, for another factor, and
  // for 12 where the picture has fewer than two halved levels.
  const TMTC* BoxLevel(int32_t factor, const TRectXYWH& rect) { return pyramid_.BoxLevel(factor, rect); }
  // The memory the reduced levels hold (not in HeldBytes).
  int64_t ReducedLevelBytes() const { return pyramid_.HeldBytes(); }
  // A reader that maps held bands (the view, the navigator) says so: the
  // next TrimSpare gives back the pages of the colours' files it mapped.
  // Reads() counts the reads said, for a caller that trims once they rest.
  void NoteReads() {
    reads_.fetch_add(1, std::memory_order_relaxed);
    readSinceTrim_.store(true, std::memory_order_relaxed);
  }
  uint32_t Reads() const { return reads_.load(std::memory_order_relaxed); }

  bool Banded() const { return banded_; }
  // Bits holds the whole picture as one bottom-up block.
  bool IsFlat() const { return IsValid() && !banded_; }
  int32_t BandRows() const { return bandRows_; }
  int32_t BandCount() const { return static_cast<int32_t>(state_.size()); }
  // Bands holding a block of their own.
  int32_t HeldBandCount() const { return held_.load(std::memory_order_relaxed); }
  bool BandHeld(int32_t band) const;
  // Pixel memory held now: the flat block, or the bands' blocks, the spare
  // blocks kept for reuse and the shared rows. A band's block counts whole
  // (what it may come to hold), though a mapped one holds of its own only
  // the pages written; the colour files it maps (a band each, for at most
  // four colours) are not counted.
  int64_t HeldBytes() const;

 private:
  enum : uint8_t { kUniform = 0, kHeld = 1 };
  struct TColourRow {
    uint32_t colour;
    uint8_t* row;
  };
  // A file of one band's bytes (page-rounded) filled with the colour.
  struct TColourFile {
    uint32_t colour;
    int fd;
  };
  void FreeBands();
  int32_t BandOf(int32_t y) const { return y / bandRows_; }
  int32_t BandTop(int32_t band) const { return band * bandRows_; }
  int32_t BandBottom(int32_t band) const;
  TRowOffset RowBytes() const { return TRowOffset{Width} * 4; }
  uint64_t BandBytes() const { return static_cast<uint64_t>(RowBytes()) * bandRows_; }
  TRowOffset* Rows() { return const_cast<TRowOffset*>(RowOffsets); }
  // The read-only row of a colour, made when there is room for one more.
  const uint8_t* ColourRow(uint32_t colour);
  // The file of a colour, made when there is room for one more; -1 when
  // there is none.
  int ColourFile(uint32_t colour);
  // A block of one band for a band of `colour`; null when none can
  // be had. coloured is false when the caller must fill it. A band written
  // (nearly) whole gains nothing from the file: its block is an ordinary one.
  uint8_t* TakeBlock(uint32_t colour, bool whole, bool& coloured);
  // Maps the colour's file at block (anywhere when null); null on failure.
  uint8_t* MapColourFile(uint8_t* block, uint32_t colour);
  void GiveBlock(uint8_t* block);
  void PointAtColour(int32_t band, const uint8_t* row);
  bool HoldBand(int32_t band, bool whole);
  // The pages of a mapped band under the clipped rect become its own
  // (copied from the file), unchanged.
  void OwnPages(int32_t band, const TRectXYWH& rect);
  // The band goes back to bookkeeping when it is one colour.
  bool TryRelease(int32_t band);

  int32_t bandRows_;
  int64_t bandedFrom_;
  bool banded_ = false;
  std::vector<uint8_t> state_;
  // Per band: kFresh, made writable since its last look; kGivenBack, given
  // back once after a write that did not cover it; kWritten, asked for
  // writing since it was last looked at (held or not then).
  static constexpr uint8_t kFresh = 1, kGivenBack = 2, kWritten = 4;
  std::vector<uint8_t> fresh_;
  // Some band has kWritten.
  std::atomic<bool> written_{false};
  // NoteReads.
  std::atomic<uint32_t> reads_{0};
  std::atomic<bool> readSinceTrim_{false};
  std::vector<uint32_t> colour_;
  // Per band: its block maps the file of its colour (colour_ until the band
  // is given back).
  std::vector<uint8_t> mapped_;
  std::vector<uint8_t*> blocks_;
  std::atomic<int32_t> held_{0};
  std::mutex mutex_;  // the shared rows, the colour files and the spare blocks
  std::vector<TColourRow> colourRows_;
  std::vector<TColourFile> colourFiles_;
  // memfd_create failed once: every block is filled.
  bool noColourFiles_ = false;
  std::vector<uint8_t*> spare_;
  uint64_t rowMapBytes_ = 0;
  TCompositePyramid pyramid_{*this};
};

}  // namespace kp

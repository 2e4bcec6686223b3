#include "raster/banded_ttc.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "raster/memory.h"

namespace kp {

namespace {

// Pictures of fewer bytes are one flat block.
constexpr int64_t kBandedFrom = int64_t{16} << 20;
// Shared rows of at most this many colours; a band of another colour stays
// held.
constexpr size_t kColourRows = 4;
// Band-long files of at most this many colours; a band of another colour
// is held as a block filled row by row.
constexpr size_t kColourFiles = 4;
// Spare band blocks kept for the next band made writable.
constexpr size_t kSpareBlocks = 4;

uint64_t PageSize() {
  static const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  return page;
}

uint64_t PageRounded(uint64_t bytes) {
  const uint64_t page = PageSize();
  return (bytes + page - 1) / page * page;
}

uint8_t* MapBytes(uint64_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}

// Whether rows rows of rowBytes bytes from block all equal the first pixel.
bool OneColour(const uint8_t* block, uint64_t rowBytes, int32_t rows, uint32_t& colour) {
  std::memcpy(&colour, block, 4);
  const uint32_t* first = reinterpret_cast<const uint32_t*>(block);
  const uint64_t pixels = rowBytes / 4;
  for (uint64_t x = 1; x < pixels; ++x)
    if (first[x] != colour) return false;
  for (int32_t y = 1; y < rows; ++y)
    if (std::memcmp(block + y * rowBytes, block, rowBytes) != 0) return false;
  return true;
}

// The page table's entries for the pages of [block, block + bytes), from
// /proc/self/pagemap; false when it cannot be read.
bool ReadPageTable(const uint8_t* block, uint64_t bytes, std::vector<uint64_t>& entries) {
  const uint64_t page = PageSize();
  entries.resize((bytes + page - 1) / page);
  const int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const off_t at = static_cast<off_t>(reinterpret_cast<uintptr_t>(block) / page * 8);
  const ssize_t want = static_cast<ssize_t>(entries.size() * 8);
  const ssize_t got = pread(fd, entries.data(), static_cast<size_t>(want), at);
  close(fd);
  return got == want;
}

// Bit 63: present; 62: swapped out; 61: a page of a file (in a private
// mapping of a file, one not yet copied for a write).
constexpr uint64_t kPagePresent = uint64_t{1} << 63, kPageSwapped = uint64_t{1} << 62,
                   kPageOfFile = uint64_t{1} << 61;

// A page of a private file mapping that holds a copy of its own: one written
// (or made ready for writing) since it was mapped.
bool OwnPage(uint64_t entry) {
  return (entry & kPageSwapped) || ((entry & kPagePresent) && !(entry & kPageOfFile));
}

// A page that reads the file through the mapping.
bool MappedFilePage(uint64_t entry) {
  return (entry & kPagePresent) && (entry & kPageOfFile) && !(entry & kPageSwapped);
}

// Whether the bytes of a private mapping of a colour file are all the
// file's colour. Only the pages of its own are read: the others read the
// file, and a read of them would map the file's pages into the block (and
// their neighbours with them). False when the page table cannot be read;
// allOwn when every page is its own (then the band may be one colour other
// than the file's, which the caller finds reading every byte).
bool OwnPagesHold(const uint8_t* block, uint64_t bytes, uint32_t colour, bool& same,
                  bool& allOwn) {
  std::vector<uint64_t> entries;
  if (!ReadPageTable(block, bytes, entries)) return false;
  const uint64_t page = PageSize();
  same = true;
  allOwn = true;
  for (uint64_t i = 0; i < entries.size(); ++i) {
    if (!OwnPage(entries[i])) {
      allOwn = false;
      continue;
    }
    if (!same) continue;
    const uint32_t* p = reinterpret_cast<const uint32_t*>(block + i * page);
    const uint64_t n = (std::min(bytes, (i + 1) * page) - i * page) / 4;
    same = std::all_of(p, p + n, [colour](uint32_t pixel) { return pixel == colour; });
  }
  return true;
}

// Unmaps the file's pages that reads mapped into a private mapping of it:
// they read the same again when touched. The pages of its own stay.
void DropFilePages(uint8_t* block, uint64_t bytes) {
  std::vector<uint64_t> entries;
  if (!ReadPageTable(block, bytes, entries)) return;
  const uint64_t page = PageSize();
  for (uint64_t i = 0; i < entries.size();) {
    if (!MappedFilePage(entries[i])) {
      ++i;
      continue;
    }
    uint64_t end = i + 1;
    while (end < entries.size() && !OwnPage(entries[end])) ++end;
    madvise(block + i * page, (end - i) * page, MADV_DONTNEED);
    i = end;
  }
}

}  // namespace

namespace {
// ScopedBandedPictures: the default threshold in force, or -1.
std::atomic<int64_t> bandedFromOverride{-1};
}  // namespace

ScopedBandedPictures::ScopedBandedPictures(int64_t fromBytes)
    : previous_(bandedFromOverride.exchange(std::max<int64_t>(fromBytes, 0))) {}

ScopedBandedPictures::~ScopedBandedPictures() { bandedFromOverride.store(previous_); }

TBandedTTC::TBandedTTC(int32_t bandRows, int64_t bandedFrom)
    : bandRows_(std::max(bandRows, 1)), bandedFrom_(bandedFrom) {}

TBandedTTC::TBandedTTC(int32_t width, int32_t height, int32_t bandRows, int64_t bandedFrom)
    : TBandedTTC(bandRows, bandedFrom) {
  TBandedTTC::Resize(width, height);
}

TBandedTTC::~TBandedTTC() { FreeBands(); }

void TBandedTTC::Init() {
  FreeBands();
  TTC::Init();
}

void TBandedTTC::Release() {
  FreeBands();
  TTC::Release();
}

void TBandedTTC::FreeBands() {
  pyramid_.Release();
  const uint64_t bandBytes = banded_ ? BandBytes() : 0;
  for (uint8_t*& block : blocks_)
    if (block) {
      munmap(block, bandBytes);
      GuardedDischarge(bandBytes);
    }
  for (uint8_t* block : spare_) {
    munmap(block, bandBytes);
    GuardedDischarge(bandBytes);
  }
  for (const TColourRow& row : colourRows_) munmap(row.row, rowMapBytes_);
  // The blocks mapping them are gone: so are the files' pages.
  for (const TColourFile& file : colourFiles_) close(file.fd);
  colourFiles_.clear();
  noColourFiles_ = false;
  blocks_.clear();
  spare_.clear();
  colourRows_.clear();
  state_.clear();
  fresh_.clear();
  colour_.clear();
  mapped_.clear();
  held_.store(0, std::memory_order_relaxed);
  written_.store(false, std::memory_order_relaxed);
  rowMapBytes_ = 0;
  if (banded_) {
    // The row table is the base's; Bits was only the shared rows' base.
    banded_ = false;
    TTC::Release();
  }
}

bool TBandedTTC::Resize(int32_t width, int32_t height) {
  if (IsValid() && width == Width && height == Height) return true;
  Release();
  width = std::max(width, 1);
  height = std::max(height, 1);
  uint64_t bytes = 0;
  if (!CheckedByteSize(width, height, 4, bytes)) {
    LogResizeFailure("TBandedTTC");
    return false;
  }
  const int64_t override = bandedFromOverride.load();
  const int64_t bandedFrom = bandedFrom_ >= 0 ? bandedFrom_ : override >= 0 ? override : kBandedFrom;
  if (static_cast<int64_t>(bytes) < bandedFrom) return TTC::Resize(width, height);
  // The same sizes are refused as for one flat block.
  if (!FitsMemoryLimits(bytes)) {
    LogResizeFailure("TBandedTTC");
    return false;
  }
  rowMapBytes_ = PageRounded(uint64_t{static_cast<uint32_t>(width)} * 4);
  uint8_t* anchor = MapBytes(rowMapBytes_);
  if (!anchor) {
    LogResizeFailure("TBandedTTC");
    return false;
  }
  std::memset(anchor, 0, rowMapBytes_);
  mprotect(anchor, rowMapBytes_, PROT_READ);
  colourRows_.push_back({0, anchor});
  if (!InstallBlock(width, height, {}, anchor, TRowOffset{width} * 4, true)) {
    munmap(anchor, rowMapBytes_);
    colourRows_.clear();
    LogResizeFailure("TBandedTTC");
    return false;
  }
  banded_ = true;
  pyramid_.Release();
  const size_t bands = static_cast<size_t>((height + bandRows_ - 1) / bandRows_);
  state_.assign(bands, kUniform);
  fresh_.assign(bands, 0);
  colour_.assign(bands, 0);
  mapped_.assign(bands, 0);
  blocks_.assign(bands, nullptr);
  for (int32_t y = 0; y < height; ++y) Rows()[y] = 0;
  SetHasMemDC(KeepDC);
  return true;
}

int32_t TBandedTTC::BandBottom(int32_t band) const {
  return static_cast<int32_t>(std::min<int64_t>(int64_t{band + 1} * bandRows_, Height));
}

bool TBandedTTC::BandHeld(int32_t band) const {
  return banded_ && band >= 0 && band < BandCount() && state_[band] == kHeld;
}

int64_t TBandedTTC::HeldBytes() const {
  if (!IsValid()) return 0;
  if (!banded_) return ByteSize();
  const int64_t blocks = int64_t{HeldBandCount()} + static_cast<int64_t>(spare_.size());
  return blocks * static_cast<int64_t>(BandBytes()) +
         static_cast<int64_t>(colourRows_.size() * rowMapBytes_);
}

const uint8_t* TBandedTTC::ColourRow(uint32_t colour) {
  std::lock_guard lock(mutex_);
  for (const TColourRow& row : colourRows_)
    if (row.colour == colour) return row.row;
  if (colourRows_.size() >= kColourRows) return nullptr;
  uint8_t* row = MapBytes(rowMapBytes_);
  if (!row) return nullptr;
  std::fill_n(reinterpret_cast<uint32_t*>(row), rowMapBytes_ / 4, colour);
  mprotect(row, rowMapBytes_, PROT_READ);
  colourRows_.push_back({colour, row});
  return row;
}

int TBandedTTC::ColourFile(uint32_t colour) {
  std::lock_guard lock(mutex_);
  for (const TColourFile& file : colourFiles_)
    if (file.colour == colour) return file.fd;
  if (noColourFiles_ || colourFiles_.size() >= kColourFiles) return -1;
  const int fd = memfd_create("kp-band", MFD_CLOEXEC);
  if (fd < 0) {
    noColourFiles_ = true;
    return -1;
  }
  const uint64_t bytes = PageRounded(BandBytes());
  void* p = ftruncate(fd, static_cast<off_t>(bytes)) == 0
                ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                : MAP_FAILED;
  if (p == MAP_FAILED) {
    close(fd);
    return -1;
  }
  std::fill_n(static_cast<uint32_t*>(p), bytes / 4, colour);
  munmap(p, bytes);
  colourFiles_.push_back({colour, fd});
  return fd;
}

uint8_t* TBandedTTC::MapColourFile(uint8_t* block, uint32_t colour) {
  const int fd = ColourFile(colour);
  if (fd < 0) return nullptr;
  // Private: a band's writes stay its own, and each page is copied only
  // when first written.
  void* p = mmap(block, BandBytes(), PROT_READ | PROT_WRITE, MAP_PRIVATE | (block ? MAP_FIXED : 0),
                 fd, 0);
  return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}

uint8_t* TBandedTTC::TakeBlock(uint32_t colour, bool whole, bool& coloured) {
  const uint64_t bytes = BandBytes();
  uint8_t* block = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (!spare_.empty()) {
      block = spare_.back();
      spare_.pop_back();
    }
  }
  if (block) {
    // The colour's file mapped over a spare block drops the pages it held.
    coloured = !whole && ColourFile(colour) >= 0;
    if (!coloured) return block;
    if (uint8_t* mapped = MapColourFile(block, colour)) return mapped;
    // A failed mapping over it may have taken the old one with it.
    munmap(block, bytes);
    GuardedDischarge(bytes);
  }
  if (!GuardedCharge(bytes)) return nullptr;
  block = whole ? nullptr : MapColourFile(nullptr, colour);
  coloured = block != nullptr;
  if (!block) block = MapBytes(bytes);
  if (!block) GuardedDischarge(bytes);
  return block;
}

void TBandedTTC::GiveBlock(uint8_t* block) {
  // Kept for the next band that is written: a composition that evens out
  // the canvas and the strokes after it would otherwise map and fault the
  // same pages again and again. TrimSpare gives them to the system.
  std::lock_guard lock(mutex_);
  spare_.push_back(block);
}

bool TBandedTTC::HasSpareToTrim() {
  if (written_.load(std::memory_order_relaxed) || pyramid_.HeldBytes() > 0 ||
      (readSinceTrim_.load(std::memory_order_relaxed) && held_.load(std::memory_order_relaxed) > 0))
    return true;
  std::lock_guard lock(mutex_);
  return spare_.size() > kSpareBlocks;
}

void TBandedTTC::TrimSpare() {
  // Compact looks at a held band only when it was made writable afresh or
  // a rect covers it whole, so that the events of a stroke do not read
  // whole bands again and again; what they and redraws of smaller rects
  // left one colour is found here, once.
  if (written_.exchange(false, std::memory_order_relaxed))
    for (int32_t band = 0; band < BandCount(); ++band) {
      if (!(fresh_[band] & kWritten)) continue;
      fresh_[band] &= static_cast<uint8_t>(~(kWritten | kFresh));
      if (state_[band] == kHeld) TryRelease(band);
    }
  // Reads of a held band (the view, the navigator, a blend) mapped pages of
  // its colour's file that it never wrote, a few pages around each one
  // touched: the resident size would count each for every band.
  readSinceTrim_.store(false, std::memory_order_relaxed);
  pyramid_.Release();
  for (int32_t band = 0; band < BandCount(); ++band)
    if (state_[band] == kHeld && mapped_[band]) DropFilePages(blocks_[band], BandBytes());
  std::vector<uint8_t*> surplus;
  {
    std::lock_guard lock(mutex_);
    while (spare_.size() > kSpareBlocks) {
      surplus.push_back(spare_.back());
      spare_.pop_back();
    }
    // The blocks kept hold no pages while idle; whoever takes one maps or
    // fills it again.
    for (uint8_t* block : spare_) madvise(block, BandBytes(), MADV_DONTNEED);
  }
  for (uint8_t* block : surplus) {
    munmap(block, BandBytes());
    GuardedDischarge(BandBytes());
  }
}

void TBandedTTC::PointAtColour(int32_t band, const uint8_t* row) {
  const TRowOffset offset = row - Bits;
  TRowOffset* rows = Rows();
  for (int32_t y = BandTop(band); y < BandBottom(band); ++y) rows[y] = offset;
}

bool TBandedTTC::HoldBand(int32_t band, bool whole) {
  if (state_[band] == kHeld) return true;
  bool coloured = false;
  uint8_t* block = TakeBlock(colour_[band], whole, coloured);
  if (!block) return false;
  const TRowOffset rowBytes = RowBytes();
  const int32_t top = BandTop(band), bottom = BandBottom(band);
  TRowOffset* rows = Rows();
  for (int32_t y = top; y < bottom; ++y) {
    uint8_t* row = block + (y - top) * rowBytes;
    if (!coloured) std::fill_n(reinterpret_cast<uint32_t*>(row), Width, colour_[band]);
    rows[y] = row - Bits;
  }
  blocks_[band] = block;
  mapped_[band] = coloured;
  state_[band] = kHeld;
  // A band given back once after a small write and wanted again is kept
  // until a composition covers it whole: no make-and-give-back per event.
  if (!(fresh_[band] & kGivenBack)) fresh_[band] |= kFresh;
  held_.fetch_add(1, std::memory_order_relaxed);
  return true;
}

bool TBandedTTC::TryRelease(int32_t band) {
  uint8_t* block = blocks_[band];
  const int32_t rows = BandBottom(band) - BandTop(band);
  uint32_t colour = 0;
  const uint64_t rowBytes = static_cast<uint64_t>(RowBytes());
  bool same = false, allOwn = false;
  if (mapped_[band] &&
      OwnPagesHold(block, rowBytes * static_cast<uint64_t>(rows), colour_[band], same, allOwn) &&
      !allOwn) {
    // Some page still reads the file: the band can only be its colour.
    if (!same) return false;
    colour = colour_[band];
  } else if (!OneColour(block, rowBytes, rows, colour)) {
    return false;
  }
  const uint8_t* row = ColourRow(colour);
  if (!row) return false;
  PointAtColour(band, row);
  colour_[band] = colour;
  state_[band] = kUniform;
  blocks_[band] = nullptr;
  held_.fetch_sub(1, std::memory_order_relaxed);
  GiveBlock(block);
  return true;
}

void TBandedTTC::FillUniform(uint32_t colour) {
  if (!IsValid()) return;
  if (!banded_) {
    Fill(colour);
    return;
  }
  pyramid_.Release();
  const uint8_t* row = ColourRow(colour);
  if (!row) {
    // No room for another shared row: the picture is held whole.
    if (MakeAllWritable()) Fill(colour);
    return;
  }
  for (int32_t band = 0; band < BandCount(); ++band) {
    if (state_[band] == kHeld) {
      GiveBlock(blocks_[band]);
      blocks_[band] = nullptr;
      state_[band] = kUniform;
      held_.fetch_sub(1, std::memory_order_relaxed);
    }
    fresh_[band] = 0;
    colour_[band] = colour;
    PointAtColour(band, row);
  }
}

void TBandedTTC::OwnPages(int32_t band, const TRectXYWH& rect) {
  // A write to a page the band does not own yet copies it, but a read
  // first maps the file's page, and with it its neighbours: one atomic
  // exchange is a write, which copies at once.
  const uint64_t page = PageSize();
  const uint64_t rowBytes = static_cast<uint64_t>(RowBytes());
  uint8_t* block = blocks_[band];
  const int32_t top = std::max(rect.y, BandTop(band));
  const int32_t bottom = std::min(rect.y + rect.h, BandBottom(band));
  const uint64_t left = static_cast<uint64_t>(rect.x) * 4;
  const uint64_t right = static_cast<uint64_t>(rect.x + rect.w) * 4;
  for (int32_t y = top; y < bottom; ++y) {
    const uint64_t row = static_cast<uint64_t>(y - BandTop(band)) * rowBytes;
    const uint64_t first = (row + left) / page, last = (row + right - 1) / page;
    for (uint64_t p = first; p <= last; ++p) {
      // The first pixel of the page that is in the rect.
      const uint64_t at = std::max(p * page, row + left);
      // Whether it matches or not, the exchange writes: the page is copied
      // and no pixel changes. (An or of nothing may compile to a read.)
      uint32_t expected = 0;
      __atomic_compare_exchange_n(reinterpret_cast<uint32_t*>(block + at), &expected, 0u, false,
                                  __ATOMIC_RELAXED, __ATOMIC_RELAXED);
    }
  }
}

bool TBandedTTC::MakeWritable(TRectXYWH rect) {
  if (!IsValid() || !ClipXYWH(rect)) return IsValid();
  if (!banded_) return true;
  pyramid_.Invalidate(rect);
  const int32_t last = BandOf(rect.y + rect.h - 1);
  const bool wide = rect.w >= Width / 2;
  written_.store(true, std::memory_order_relaxed);
  for (int32_t band = BandOf(rect.y); band <= last; ++band) {
    // A rect over all the band's rows and most of their width writes most
    // of its pages: copying them from the file first would only cost time.
    const bool whole = wide && rect.y <= BandTop(band) && rect.y + rect.h >= BandBottom(band);
    if (!HoldBand(band, whole)) return false;
    if (mapped_[band]) OwnPages(band, rect);
    fresh_[band] |= kWritten;
  }
  return true;
}

void TBandedTTC::Compact(TRectXYWH rect) {
  if (!banded_ || !ClipXYWH(rect)) return;
  const int32_t last = BandOf(rect.y + rect.h - 1);
  const bool wholeRows = rect.x == 0 && rect.w == Width;
  for (int32_t band = BandOf(rect.y); band <= last; ++band) {
    if (state_[band] != kHeld) continue;
    const bool covered =
        wholeRows && rect.y <= BandTop(band) && rect.y + rect.h >= BandBottom(band);
    if (!(fresh_[band] & kFresh) && !covered) continue;
    // This look sees every write the band has had.
    fresh_[band] &= static_cast<uint8_t>(~(kFresh | kWritten));
    if (TryRelease(band) && !covered) fresh_[band] |= kGivenBack;
  }
}

}  // namespace kp

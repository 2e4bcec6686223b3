/*
 * Turns an image's tiles into a sequence of run chunks and back. Writing walks the tile indexes in
 * order and cuts them where allocated tiles give way to uniform ones, so a chunk holds one sort of
 * tile and its place follows from the tiles before it. Reading checks a chunk's head against the
 * tiles still to cover before it touches the tiles, then fills them directly or through a buffer.
 * The stream must stand at the first run, and on success it ends just past the last. Work buffers
 * live for one call and are reused from run to run.
 */
#include "files/tile_runs.h"

#include <cstring>

#include "events/pack_codec.h"
#include "files/chunk_io.h"
#include "raster/memory.h"

namespace kp {

// The tile sizes differ but the bytes do not: 32 × 32 pixels of 4 bytes here and 64 × 64 single
// bytes for masks both make 4096.
const TRunKind kLayerRuns{"KBIM", 32, 0xFFFFFFFFu, frTileSize, frEmptyRun, frRunKind,
                          frRunLengths, frTileUnavailable};
// The mask 0xFF drops the upper bits of a uniform value both on writing and on reading.
const TRunKind kMaskRuns{"KBMK", 64, 0xFFu, frChannelTileSize, frEmptyChannelRun, frChannelRunKind,
                         frChannelRunLengths, frChannelTileUnavailable};

namespace {

// Both kinds of tile hold 4096 bytes.
constexpr uint32_t kTileBytes = 4096;
// Uniform values are written this many at a time.
constexpr uint32_t kUniformBatch = 4096;

// The size passed in leaves out the magic and the size field, so it is 32 head bytes plus the
// data. Clearing the head first is what makes its last 8 bytes zero, since no field is put there.
void FillRunHead(uint8_t head[kRunHeadSize], const TRunKind& kind, uint32_t size, uint32_t runKind,
                 uint32_t tiles, uint32_t packed, uint32_t unpacked) {
  std::memset(head, 0, kRunHeadSize);
  PutHeadMagic(head, kind.magic);
  PutHead32(head + 4, size);
  PutHead32(head + 8, static_cast<uint32_t>(kind.tileSize));
  PutHead32(head + 12, static_cast<uint32_t>(kind.tileSize));
  PutHead32(head + 16, runKind);
  PutHead32(head + 20, tiles);
  PutHead32(head + 24, packed);
  PutHead32(head + 28, unpacked);
}

class RunWriter {
 public:
  RunWriter(TStream& stream, const CBlockImage& image, const TRunKind& kind, TFileProgress* progress)
      : stream_(stream), image_(image), kind_(kind), progress_(progress) {}

  uint8_t Write() {
    if (image_.TileWidth() != kind_.tileSize || image_.TileHeight() != kind_.tileSize)
      return kind_.tileSizeCode;
    // WritePacked copies kTileBytes from a tile whatever its real size, so an image with other
    // tiles must stop here.
    if (image_.TileByteSize() != static_cast<int32_t>(kTileBytes)) return kind_.tileSizeCode;
    const int32_t count = image_.TileCount();
    for (int32_t i = 0; i < count;) {
      // A cancel is noticed between runs; the runs written before it stay in the stream.
      if (progress_ && progress_->CancelAsked()) return frCancelled;
      const bool allocated = image_.TileAt(i).Allocated();
      int32_t end = i + 1;
      // An allocated run also ends at 16 tiles, a uniform one just where the state changes or the
      // image ends. Twenty allocated tiles followed by five uniform ones give runs of 16, 4 and 5.
      while (end < count && image_.TileAt(end).Allocated() == allocated &&
             (!allocated || end - i < static_cast<int32_t>(kMaxPackedRunTiles)))
        ++end;
      const uint8_t code = allocated ? WritePacked(i, end) : WriteUniform(i, end);
      if (code != frOk) return code;
      i = end;
    }
    return frOk;
  }

 private:
  uint8_t WritePacked(int32_t first, int32_t end) {
    const uint32_t tiles = static_cast<uint32_t>(end - first);
    if (!source_) {
      // Taken at the first packed run and sized for the largest one, so later runs reuse it and an
      // image of uniform tiles alone needs none.
      source_ = GuardedAllocArray<uint8_t>(kMaxPackedRunTiles * kTileBytes);
      if (!source_) return frOutOfMemory;
    }
    // The tiles' memory may lie scattered, while the run is packed as one block, so they are
    // gathered end to end first.
    for (uint32_t t = 0; t < tiles; ++t)
      std::memcpy(source_.get() + t * kTileBytes, image_.TileAt(first + static_cast<int32_t>(t)).Data(),
                  kTileBytes);
    const uint32_t unpacked = tiles * kTileBytes;
    const uint32_t packed = PackToMemory(source_.get(), unpacked, packed_, packedSize_);
    // A length of 0 stands for a failed packing; ReadPacked would refuse such a run as well.
    if (packed == 0) return frOutOfMemory;
    const int64_t start = stream_.Position();
    if (start < 0) return frShortWrite;
    // The padding aligns the position in the stream, not the data length. With start 100 and 1001
    // packed bytes the run would end at 1141, so 3 zeros follow and the next head starts at 1144.
    const uint32_t zeros = static_cast<uint32_t>((4 - ((start + kRunHeadSize + packed) & 3)) & 3);
    uint8_t head[kRunHeadSize];
    // The zeros count in the size but not in the packed length; the reader skips the difference
    // between the two.
    FillRunHead(head, kind_, 32 + packed + zeros, kRunKindPacked, tiles, packed, unpacked);
    if (!stream_.WriteExact(head, kRunHeadSize) || !stream_.WriteExact(packed_.get(), packed) ||
        !stream_.WriteZeros(zeros))
      return frShortWrite;
    return frOk;
  }

  // The head gives the full count at once and the values follow in batches, so the stack buffer
  // stays at 16 KiB. A run of 10000 tiles is written as 4096, 4096 and 1808 values.
  uint8_t WriteUniform(int32_t first, int32_t end) {
    const uint32_t tiles = static_cast<uint32_t>(end - first);
    uint8_t head[kRunHeadSize];
    FillRunHead(head, kind_, 32 + tiles * 4, kRunKindUniform, tiles, 0, tiles * 4);
    if (!stream_.WriteExact(head, kRunHeadSize)) return frShortWrite;
    uint8_t values[kUniformBatch * 4];
    for (int32_t i = first; i < end;) {
      const int32_t n = end - i < static_cast<int32_t>(kUniformBatch) ? end - i
                                                                        : static_cast<int32_t>(kUniformBatch);
      for (int32_t k = 0; k < n; ++k) PutHead32(values + 4 * k, image_.TileAt(i + k).Uniform & kind_.uniformMask);
      if (!stream_.WriteExact(values, int64_t{n} * 4)) return frShortWrite;
      i += n;
    }
    return frOk;
  }

  TStream& stream_;
  const CBlockImage& image_;
  const TRunKind& kind_;
  TFileProgress* progress_;
  GuardedPtr<uint8_t> source_;
  GuardedPtr<uint8_t> packed_;
  uint32_t packedSize_ = 0;
};

class RunReader {
 public:
  RunReader(TStream& stream, CBlockImage& image, const TRunKind& kind, TFileProgress* progress)
      : stream_(stream), image_(image), kind_(kind), progress_(progress) {}

  uint8_t Read() {
    if (image_.TileWidth() != kind_.tileSize || image_.TileHeight() != kind_.tileSize ||
        image_.TileByteSize() != static_cast<int32_t>(kTileBytes))
      return kind_.tileSizeCode;
    {
      // The runs set the records: the image needs a table of its own.
      CBlockImage::TOperation operation(image_);
      if (!image_.OwnTileTable()) return kind_.tileCode;
    }
    const int64_t total = image_.TileCount();
    int64_t next = 0;
    // ReadRun returns success just for counts from 1 to the tiles left, so next always moves on
    // and ends exactly at total.
    while (next < total) {
      if (progress_ && progress_->CancelAsked()) return frCancelled;
      uint32_t tiles = 0;
      const uint8_t code = ReadRun(total - next, next, tiles);
      if (code != frOk) return code;
      next += tiles;
    }
    // A blank layer or mask read back shares the table of its value again.
    image_.ShareTableIfUniform();
    return frOk;
  }

 private:
  // One run starting at tile first, with left tiles still to cover.
  uint8_t ReadRun(int64_t left, int64_t first, uint32_t& tiles) {
    uint8_t head[kRunHeadSize];
    if (!stream_.ReadExact(head, kRunHeadSize)) return frShortRead;
    if (CheckChunkMagic(head, kind_.magic) != frOk) return frWrongMagic;
    if (HeadU32(head + 8) != static_cast<uint32_t>(kind_.tileSize) ||
        HeadU32(head + 12) != static_cast<uint32_t>(kind_.tileSize))
      return kind_.tileSizeCode;
    const uint32_t runKind = HeadU32(head + 16);
    if (runKind != kRunKindPacked && runKind != kRunKindUniform) return kind_.runKindCode;
    tiles = HeadU32(head + 20);
    // An empty run would leave next where it is, and a file full of them would keep Read busy
    // without covering a tile.
    if (tiles == 0) return kind_.emptyRunCode;
    const uint32_t size = HeadU32(head + 4);
    // No run reaches past the tiles that are left, and its data lies inside
    // its own size; every product is taken in 64 bits.
    if (size < 32 || int64_t{tiles} > left) return kind_.lengthsCode;
    // The size check above keeps this subtraction from wrapping.
    const uint64_t data = uint64_t{size} - 32;
    return runKind == kRunKindPacked ? ReadPacked(head, data, first, tiles)
                                     : ReadUniform(data, first, tiles);
  }

  uint8_t ReadPacked(const uint8_t* head, uint64_t data, int64_t first, uint32_t tiles) {
    const uint32_t packed = HeadU32(head + 24);
    const uint64_t unpacked = HeadU32(head + 28);
    // The unpacked length must match the tile count exactly: 3 tiles need 12288. With at most 16
    // tiles this also bounds the output to 65536 bytes, the size of the pixels_ buffer.
    if (tiles > kMaxPackedRunTiles || unpacked != uint64_t{tiles} * kTileBytes || packed == 0 ||
        packed > data)
      return kind_.lengthsCode;
    // Checked before allocating, so a damaged length cannot ask for more memory than the stream
    // has bytes left.
    if (stream_.Remaining() < int64_t{packed}) return frShortRead;
    // The buffer only grows. Its old content is not kept, and a failed allocation resets the
    // capacity to match the empty pointer.
    if (packedCapacity_ < packed) {
      packedBuffer_ = GuardedAllocArray<uint8_t>(packed);
      packedCapacity_ = packedBuffer_ ? packed : 0;
      if (!packedBuffer_) return frOutOfMemory;
    }
    // Skipping what lies behind the packed bytes puts the stream at the next head before unpacking
    // starts.
    if (!stream_.ReadExact(packedBuffer_.get(), packed) ||
        !stream_.SkipExact(static_cast<int64_t>(data - packed)))
      return frShortRead;
    // One tile with memory sends the whole run through the buffer, because the direct way
    // overwrites tiles and frees them on failure.
    bool fresh = true;
    for (uint32_t t = 0; t < tiles && fresh; ++t)
      fresh = !image_.TileAt(static_cast<int32_t>(first + t)).Allocated();
    return fresh ? UnpackIntoTiles(packed, first, tiles) : UnpackThroughBuffer(packed, unpacked, first, tiles);
  }

  // The run's tiles, none with memory yet, get theirs and are unpacked
  // straight into it: tiles whose memory lies end to end (the usual case
  // for tiles taken one after another) in one piece. On any failure they
  // are given back, so that the image stands as it did before the run.
  uint8_t UnpackIntoTiles(uint32_t packed, int64_t first, uint32_t tiles) {
    uint8_t code = frOk;
    {
      CBlockImage::TOperation operation(image_);
      for (uint32_t t = 0; t < tiles && code == frOk; ++t)
        if (!image_.AllocTileForOverwrite(image_.TileAt(static_cast<int32_t>(first + t)))) code = kind_.tileCode;
    }
    const auto data = [&](uint32_t t) { return image_.TileAt(static_cast<int32_t>(first + t)).Data(); };
    // Begin is called only once the run's tiles have memory; after a refusal the unpacking steps
    // below are passed over.
    UnpackStatus status = code == frOk ? unpacker_.Begin(packedBuffer_.get(), packed) : UnpackStatus::kOk;
    for (uint32_t t = 0; code == frOk && status == UnpackStatus::kOk && t < tiles;) {
      uint8_t* start = data(t);
      // Grows the piece while the next tile's memory follows directly. If tiles 0 to 9 lie end to
      // end and 10 to 15 elsewhere, Next is asked for 40960 and then 24576 bytes of the same
      // block.
      uint32_t end = t + 1;
      while (end < tiles && data(end) == start + uint64_t{end - t} * kTileBytes) ++end;
      status = unpacker_.Next(start, (end - t) * kTileBytes);
      t = end;
    }
    if (code == frOk && status == UnpackStatus::kOk) status = unpacker_.End();
    // Lack of memory keeps its own code; other unpacking failures count as wrong lengths.
    if (code == frOk && status != UnpackStatus::kOk)
      code = status == UnpackStatus::kNoMemory ? uint8_t{frOutOfMemory} : kind_.lengthsCode;
    // Goes over the whole run, including tiles behind a refused one that never got memory.
    if (code != frOk)
      for (uint32_t t = 0; t < tiles; ++t) image_.FreeTile(image_.TileAt(static_cast<int32_t>(first + t)));
    return code;
  }

  // A run over tiles that have memory already: unpacked whole first, so
  // that damaged data leaves them as they were.
  uint8_t UnpackThroughBuffer(uint32_t packed, uint64_t unpacked, int64_t first, uint32_t tiles) {
    if (!pixels_) {
      pixels_ = GuardedAllocArray<uint8_t>(kMaxPackedRunTiles * kTileBytes);
      if (!pixels_) return frOutOfMemory;
    }
    uint32_t got = 0;
    const UnpackStatus status = Unpack(packedBuffer_.get(), packed, pixels_.get(),
                                       static_cast<uint32_t>(unpacked), got);
    if (status == UnpackStatus::kNoMemory) return frOutOfMemory;
    // Data that unpacks cleanly but to fewer bytes than the head promised is refused too, before a
    // tile is changed.
    if (status != UnpackStatus::kOk || got != unpacked) return kind_.lengthsCode;
    CBlockImage::TOperation operation(image_);
    for (uint32_t t = 0; t < tiles; ++t) {
      TBlockTile& tile = image_.TileAt(static_cast<int32_t>(first + t));
      if (!image_.AllocTile(tile)) return kind_.tileCode;
      std::memcpy(tile.Data(), pixels_.get() + uint64_t{t} * kTileBytes, kTileBytes);
    }
    return frOk;
  }

  uint8_t ReadUniform(uint64_t data, int64_t first, uint32_t tiles) {
    const uint64_t bytes = uint64_t{tiles} * 4;
    if (bytes > data) return kind_.lengthsCode;
    // The whole data must be there before the first tile changes, so a truncated run is refused
    // with its tiles untouched.
    if (stream_.Remaining() < static_cast<int64_t>(data)) return frShortRead;
    uint8_t values[kUniformBatch * 4];
    for (uint32_t t = 0; t < tiles;) {
      const uint32_t n = tiles - t < kUniformBatch ? tiles - t : kUniformBatch;
      if (!stream_.ReadExact(values, int64_t{n} * 4)) return frShortRead;
      for (uint32_t k = 0; k < n; ++k) {
        TBlockTile& tile = image_.TileAt(static_cast<int32_t>(first + t + k));
        // A tile with memory gives it up, since it is to be described by its uniform value from
        // here on.
        if (tile.Allocated()) image_.FreeTile(tile);
        tile.Uniform = HeadU32(values + 4 * k) & kind_.uniformMask;
      }
      t += n;
    }
    // Data may be longer than the values; the rest is stepped over to reach the next head.
    return stream_.SkipExact(static_cast<int64_t>(data - bytes)) ? frOk : frShortRead;
  }

  TStream& stream_;
  CBlockImage& image_;
  const TRunKind& kind_;
  TFileProgress* progress_;
  GuardedPtr<uint8_t> packedBuffer_;
  uint32_t packedCapacity_ = 0;
  GuardedPtr<uint8_t> pixels_;
  TUnpacker unpacker_;
};

}  // namespace

uint8_t WriteTileRuns(TStream& stream, const CBlockImage& image, const TRunKind& kind, TFileProgress* progress) {
  return RunWriter(stream, image, kind, progress).Write();
}

uint8_t ReadTileRuns(TStream& stream, CBlockImage& image, const TRunKind& kind, TFileProgress* progress) {
  return RunReader(stream, image, kind, progress).Read();
}

}  // namespace kp

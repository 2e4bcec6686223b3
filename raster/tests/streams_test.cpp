/*
 * Exercises byte streams over a borrowed block, over growing memory and over files, the writers
 * that replace a file on commit, and a buffered reader laid over another stream. Each test walks
 * one stream through a chain of calls, so most expected values depend on the position the earlier
 * calls left behind. Multi-byte numbers are little-endian throughout. The file tests work in a
 * temporary folder and read the result back by path, which shows what a later program would find
 * on disk.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "raster/bytestream.h"
#include "raster/files.h"
#include "raster/memory.h"
#include "testing/raster/temp_dir.h"

using namespace kp;
using kp::test::TempDir;

TEST(FixedMemStream, ReadsTheBlockAndLeavesItToItsOwner) {
  std::vector<uint8_t> block = {1, 2, 3, 4, 5, 6, 7};
  {
    CFixedMemStream s(block.data(), 7);
    EXPECT_EQ(s.Size(), 7);
    std::vector<uint8_t> out(10, 0);
    // Read gives a short count instead of failing: 7 of the 10 bytes asked for, then 0 at the end.
    EXPECT_EQ(s.Read(out.data(), 10), 7);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 7), block);
    EXPECT_EQ(s.Read(out.data(), 1), 0);
    // Three back from the end of 7 is position 4, so the next two bytes, 5 and 6, read as 0x0605.
    EXPECT_EQ(s.Seek(-3, soEnd), 4);
    uint16_t w;
    ASSERT_TRUE(s.ReadU16(w));
    EXPECT_EQ(w, 0x0605);
    uint32_t d;
    EXPECT_FALSE(s.ReadU32(d)) << "one byte left";
    EXPECT_EQ(s.Position(), 6) << "a failed read consumes nothing";
    // A seek to before the start is refused with -1.
    EXPECT_EQ(s.Seek(-1, soBeginning), -1);
  }  // destroying the stream must not free the vector's block
  EXPECT_EQ(block[0], 1);
}

TEST(FixedMemStream, WritesInPlaceAndNeverGrows) {
  std::vector<uint8_t> bytes(12, 0xAA);  // the stream sees the first 8
  CFixedMemStream s(bytes.data(), 8);
  // Position 6 of 8 leaves room for two of the four bytes. WriteExact then returns false although
  // bytes 6 and 7 have already changed, so a false result does not mean an untouched block.
  ASSERT_TRUE(s.SetPosition(6));
  const uint8_t data[] = {1, 2, 3, 4};
  EXPECT_FALSE(s.WriteExact(data, 4));
  EXPECT_EQ(bytes[6], 1);
  EXPECT_EQ(bytes[7], 2);
  EXPECT_EQ(bytes[8], 0xAA) << "nothing past the block";
  EXPECT_EQ(s.Size(), 8);
  EXPECT_EQ(s.Write(data, 4), 0) << "at the end of the block";
  EXPECT_FALSE(s.SetSize(100));
  EXPECT_EQ(s.Size(), 8);
  s.Seek(0, soBeginning);
  EXPECT_TRUE(s.WriteU16(0x0102));
  EXPECT_EQ(bytes[0], 0x02);

  // Detach hands back the block and leaves the stream empty, with a null memory pointer, so reads
  // and writes on it fail from here on.
  EXPECT_EQ(s.Detach(), bytes.data());
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Memory(), nullptr);
  uint8_t b;
  EXPECT_FALSE(s.ReadU8(b));
  EXPECT_FALSE(s.WriteU8(1));
}

TEST(MemoryStream, GrowsSeeksAndReadsBack) {
  TMemoryStream s;
  EXPECT_TRUE(s.WriteU32(0x11223344));
  EXPECT_TRUE(s.WriteI16(-2));
  EXPECT_EQ(s.Size(), 6);
  // The position may go beyond the end. The stream holds 6 bytes here, so one byte written at 10
  // makes the size 11 and leaves bytes 6 to 9 as the gap.
  ASSERT_TRUE(s.SetPosition(10));
  EXPECT_TRUE(s.WriteU8(9));
  EXPECT_EQ(s.Size(), 11);
  EXPECT_EQ(s.Memory()[7], 0) << "the gap is zero-filled";
  s.SetPosition(0);
  uint32_t d;
  int16_t i;
  ASSERT_TRUE(s.ReadU32(d));
  ASSERT_TRUE(s.ReadI16(i));
  EXPECT_EQ(d, 0x11223344u);
  EXPECT_EQ(i, -2);
  // Six bytes have been read, so skipping 5 lands exactly on the end at 11 and not even one more
  // can be skipped.
  EXPECT_TRUE(s.SkipExact(5));
  EXPECT_FALSE(s.SkipExact(1));
  // Shrinking pulls the position back from 11 to the new end at 4. The large write therefore
  // starts there and ends at 100004.
  EXPECT_TRUE(s.SetSize(4));
  EXPECT_EQ(s.Position(), 4);
  std::vector<uint8_t> big(100000, 7);
  EXPECT_TRUE(s.WriteExact(big.data(), 100000));
  EXPECT_EQ(s.Size(), 100004);
  EXPECT_EQ(s.Memory()[100003], 7);
}

TEST(MemoryStream, FailedGrowthIsAShortWrite) {
  TMemoryStream s;
  ASSERT_TRUE(s.WriteZeros(10));
  // The first ten bytes go in before the limit of 65536 bytes applies; the 131072 bytes that
  // follow cannot fit under it.
  ScopedMemoryLimits limits(1 << 16);
  std::vector<uint8_t> big(1 << 17, 1);
  EXPECT_FALSE(s.WriteExact(big.data(), static_cast<int64_t>(big.size())));
  EXPECT_FALSE(s.SetSize(1 << 17));
  EXPECT_LE(s.Size(), s.Capacity()) << "at most what fitted was written";
  // The bytes written before the failed growth must survive it.
  EXPECT_EQ(s.Memory()[9], 0);
}

TEST(ByteReader, TagsAndCopies) {
  const char text[] = "KPIMrest";
  // The stream takes a pointer to writable memory, hence the cast. The array is const, so this
  // test must only read through it. The length of 8 leaves out the terminating zero.
  CFixedMemStream in(const_cast<char*>(text), 8);
  EXPECT_TRUE(in.ReadTag("KPIM"));
  // A tag that does not match is still consumed: the position goes from 4 to 8. A caller that
  // wants to try something else must seek back, as the next step does.
  EXPECT_FALSE(in.ReadTag("rust"));
  EXPECT_EQ(in.Position(), 8);
  in.Seek(4, soBeginning);
  TMemoryStream out;
  // Asking for 5 bytes when 4 are left fails without using up the source, since the copy of 4 that
  // follows still finds them all.
  EXPECT_FALSE(out.CopyFrom(in, 5));
  EXPECT_TRUE(out.CopyFrom(in, 4));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.Memory()), 4), "rest");
}

// ---- files ----------------------------------------------------------------------

TEST(Files, ReadStreamsAndSizes) {
  TempDir dir;
  const std::string path = dir.File("a.bin");
  TempDir::Write(path, std::string("\x01\x02\x03\x04\x05\x06", 6));
  EXPECT_EQ(FileSizeByName(path), 6);
  // A missing file and a folder both give -1, which keeps them apart from an empty file, whose
  // size is 0.
  EXPECT_EQ(FileSizeByName(dir.File("none")), -1);
  EXPECT_EQ(FileSizeByName(dir.Path()), -1);

  TMyFile f;
  ASSERT_TRUE(f.OpenRead(path));
  EXPECT_EQ(f.ReadDWord(), 0x04030201u);
  uint8_t three[3];
  // A read that cannot be met in full consumes nothing here, and ReadDWord gives 0 in that case,
  // the same as a stored zero. Bytes 5 and 6 are still there for the read of two.
  EXPECT_FALSE(f.Read(three, 3)) << "two bytes left";
  EXPECT_EQ(f.ReadDWord(), 0u);
  EXPECT_TRUE(f.Read(three, 2));
  EXPECT_EQ(three[1], 6);
  f.Close();
  EXPECT_FALSE(f.Read(three, 1));
  EXPECT_FALSE(f.OpenRead(dir.File("none")));
  EXPECT_FALSE(f.OpenRead(dir.Path()));

  auto s = SafeCreateFileStream(path, fmOpenRead | fmShareDenyWrite);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Size(), 6);
  // From offset 2 the last four bytes, 3 to 6, read as 0x06050403 and leave nothing for the next
  // read.
  EXPECT_EQ(s->Seek(2, soBeginning), 2);
  uint32_t d;
  ASSERT_TRUE(s->ReadU32(d));
  EXPECT_EQ(d, 0x06050403u);
  EXPECT_FALSE(s->ReadU8(three[0]));
  EXPECT_EQ(s->WriteU8(1), false) << "opened for reading";
  EXPECT_FALSE(SafeCreateFileStream(dir.File("none"), fmOpenRead));
}

TEST(Files, OpenReadWriteEditsInPlace) {
  TempDir dir;
  const std::string path = dir.File("b.bin");
  TempDir::Write(path, "abcdefgh");
  auto s = SafeCreateFileStream(path, fmOpenReadWrite);
  ASSERT_TRUE(s);
  // Offset 2 turns "abcdefgh" into "abXYefgh", and the cut to 5 bytes leaves "abXYe".
  s->Seek(2, soBeginning);
  EXPECT_TRUE(s->WriteText("XY"));
  EXPECT_TRUE(s->SetSize(5));
  EXPECT_TRUE(s->Commit());
  EXPECT_EQ(TempDir::Read(path), "abXYe");
}

// A save that does not complete leaves the file that was there, and no
// temporary file behind.
TEST(Files, ReplacingWritersKeepTheOldFileUntilCommit) {
  TempDir dir;
  const std::string path = dir.File("doc.kpi");
  // The mode is set explicitly to 0640 so that the check after the commit has a known value to
  // compare with.
  TempDir::Write(path, "old content");
  ::chmod(path.c_str(), 0640);

  {  // a stream dropped without Commit
    auto s = SafeCreateFileStream(path, fmCreate);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->WriteText("partial"));
  }
  EXPECT_EQ(TempDir::Read(path), "old content");
  {
    // Closing is not committing: for a file opened by OpenWrite, Close alone throws the new bytes
    // away.
    TMyFile f;
    ASSERT_TRUE(f.OpenWrite(path));
    EXPECT_TRUE(f.Write("new", 3));
    f.Close();
  }
  EXPECT_EQ(TempDir::Read(path), "old content");
  // The text is written before the callback returns false, so this covers a save abandoned with
  // data already out.
  EXPECT_FALSE(WriteFileAtomically(path, [](TStream& s) { return s.WriteText("half") && false; }));
  EXPECT_EQ(TempDir::Read(path), "old content");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"doc.kpi"});

  auto s = SafeCreateFileStream(path, fmCreate);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->WriteText("0123456789"));
  EXPECT_EQ(s->Seek(2, soBeginning), 2) << "writers may go back to patch sizes";
  EXPECT_TRUE(s->WriteText("--"));
  EXPECT_TRUE(s->Commit());
  EXPECT_EQ(TempDir::Read(path), "01--456789");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the new version keeps the permissions";

  TMyFile f;
  ASSERT_TRUE(f.OpenWrite(path));
  EXPECT_TRUE(f.Write("mine", 4));
  EXPECT_TRUE(f.Commit());
  EXPECT_EQ(TempDir::Read(path), "mine");
  // The first commit finishes the replacement, so a second has no pending file and reports false.
  EXPECT_FALSE(f.Commit()) << "nothing left to commit";
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"doc.kpi"});
}

TEST(Files, ReplacingFollowsLinksAndRefusesWhatIsNoFile) {
  TempDir dir;
  const std::string real = dir.File("real.kpl"), link = dir.File("link.kpl");
  TempDir::Write(real, "x");
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  // Writing through the link changes the file it points to, and the link itself stays. The check
  // uses lstat because stat would follow the link and describe the target.
  ASSERT_TRUE(WriteFileAtomically(link, "palette", 7));
  EXPECT_EQ(TempDir::Read(real), "palette");
  struct stat st;
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  // Missing parent folders are not created; the open fails instead.
  EXPECT_FALSE(SafeCreateFileStream(dir.File("no/such/folder.kpl"), fmCreate));
  EXPECT_FALSE(SafeCreateFileStream(dir.Path(), fmCreate)) << "a folder is not replaced";
  TMyFile f;
  EXPECT_FALSE(f.OpenWrite(dir.Path()));
  // A null pointer is accepted together with a length of 0.
  EXPECT_TRUE(WriteFileAtomically(dir.File("new.kpl"), nullptr, 0)) << "an empty file";
  EXPECT_EQ(FileSizeByName(dir.File("new.kpl")), 0);
}

TEST(Files, MemoryStreamLoadsAndSaves) {
  TempDir dir;
  const std::string path = dir.File("m.bin");
  TMemoryStream s;
  ASSERT_TRUE(s.WriteText("stream"));
  ASSERT_TRUE(s.SaveToFile(path));
  TMemoryStream t;
  // The stream starts with 3 bytes and its position at 3, so the checks show that loading replaces
  // the content (6 bytes, not 9) and rewinds to 0.
  ASSERT_TRUE(t.WriteText("old"));
  ASSERT_TRUE(t.LoadFromFile(path));
  EXPECT_EQ(t.Size(), 6);
  EXPECT_EQ(t.Position(), 0);
  // A failed load leaves the earlier content in place, as the next line checks.
  EXPECT_FALSE(t.LoadFromFile(dir.File("none")));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(t.Memory()), 6), "stream");
}

// The buffered reader gives the bytes the source would, whatever the mix of
// small reads, seeks inside and outside its buffer, reads larger than its
// buffer and reads past the end; it leaves the source where it stood.
TEST(BufferedReader, ReadsAndSeeksAsTheSourceWould) {
  std::vector<uint8_t> bytes(1000);
  // The term i / 251 breaks the pattern's period of 256, so bytes read from 256 places off would
  // not match.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  TMemoryStream source;
  ASSERT_TRUE(source.WriteExact(bytes.data(), int64_t(bytes.size())));
  // The reader must start from where the source stands, not from 0.
  ASSERT_TRUE(source.SetPosition(10));
  // With a buffer of 64, the steps from position 10 include a read of 5 that fits and one of 90
  // that does not. {990, 40} gets only 10 bytes, {2000, 4} stands past the end and gets none, and
  // the last step stands at 1000 and gets none.
  struct Step {
    int64_t seekTo;  // -1: read on from where it stands
    int64_t count;
  } steps[] = {{-1, 5},   {-1, 90},  {-1, 30},  {50, 20},  {-1, 300}, {990, 40},
               {2000, 4}, {5, 100},  {-1, 64},  {0, 1000}, {999, 1},  {-1, 1}};
  {
    TBufferedReader reader(source, 64);
    EXPECT_EQ(reader.Size(), 1000);
    EXPECT_EQ(reader.Position(), 10);
    int64_t at = 10;
    for (const Step& s : steps) {
      if (s.seekTo >= 0) {
        ASSERT_EQ(reader.Seek(s.seekTo, soBeginning), s.seekTo);
        at = s.seekTo;
      }
      std::vector<uint8_t> got(size_t(s.count), 0xEE);
      // The outer max matters at position 2000, where 1000 - at is -1000 and the expected count
      // must be 0.
      const int64_t want = std::max<int64_t>(0, std::min<int64_t>(s.count, 1000 - at));
      ASSERT_EQ(reader.Read(got.data(), s.count), want) << at << " " << s.count;
      for (int64_t i = 0; i < want; ++i) ASSERT_EQ(got[size_t(i)], bytes[size_t(at + i)]) << at + i;
      at += want;
      EXPECT_EQ(reader.Position(), at);
    }
    EXPECT_EQ(reader.Seek(-1, soBeginning), -1);
    EXPECT_EQ(reader.Seek(-10, soEnd), 990);
    EXPECT_EQ(reader.Remaining(), 10);
    // The reader is for reading only: writes store 0 bytes and resizing is refused.
    EXPECT_EQ(reader.Write(bytes.data(), 1), 0);
    EXPECT_FALSE(reader.SetSize(10));
  }
  // Checked after the reader is gone: the source stands at the reader's own last position, not at
  // the end of what was buffered.
  EXPECT_EQ(source.Position(), 990);
}

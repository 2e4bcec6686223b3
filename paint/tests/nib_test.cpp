#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "paint/nib.h"
#include "paint/nibset.h"

using namespace kp;

namespace {

std::unique_ptr<TChannel> Channel(int32_t w, int32_t h, uint8_t value = 0) {
  auto c = TChannel::CreateSize(w, h);
  c->Fill(value);
  return c;
}

// A valid bitmap nib over a w × h channel.
std::unique_ptr<CPenShapeObj> BitmapNib(int32_t w, int32_t h) {
  auto nib = std::make_unique<CPenShapeObj>();
  TNibDefinition d;
  InitNibDefinition(d);
  nib->SetDefinition(d);
  EXPECT_TRUE(nib->TakeBitmap(Channel(w, h), true));
  return nib;
}

bool SameDefinition(const TNibDefinition& a, const TNibDefinition& b) {
  return CGradeMapObj::ParamsEqual(a.Falloff, b.Falloff) && a.Geometry == b.Geometry && a.Option == b.Option;
}

void Put16(TNibRecord& r, int offset, uint16_t v) {
  r[offset] = static_cast<uint8_t>(v);
  r[offset + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

TEST(NibRecords, GeometryAccessors) {
  TNibGeometry g;
  InitNibGeometry(g, 10.0f);
  EXPECT_EQ(g, (TNibGeometry{1000, 1000, 0, 1000}));

  struct Case {
    float degrees;
    int32_t stored;
  } rotations[] = {{359.96f, 0}, {-0.04f, 0}, {720.5f, 5}, {12.34f, 123}, {-10.0f, 3501}};
  for (const Case& c : rotations) {
    SetNibGeometryRotation(g, c.degrees);
    EXPECT_EQ(g.Rotation, c.stored) << c.degrees;
  }
  EXPECT_FLOAT_EQ(SetNibGeometryRotation(g, 90.0f), 350.1f) << "the old rotation in degrees";
  EXPECT_EQ(NibGeometryRotationInt(g), 90);

  SetNibGeometryAspect(g, 1.2f);
  EXPECT_EQ(g.Aspect, 1000);
  SetNibGeometryAspect(g, -0.3f);
  EXPECT_EQ(g.Aspect, 0);
  SetNibGeometryAspect(g, 0.4567f);
  EXPECT_EQ(g.Aspect, 457);
  EXPECT_EQ(NibGeometryAspectPercent(g), 45);

  EXPECT_FLOAT_EQ(SetNibGeometrySize(g, 12.345f), 10.0f);
  EXPECT_EQ(g.Size, 1235);
  EXPECT_EQ(NibGeometrySizeInt(g), 12);
  EXPECT_EQ(SetNibGeometrySizeRaw(g, 77), 1235);

  SetNibGeometryMinSize(g, 1.5f);
  EXPECT_EQ(g.MinSize, 1500) << "the minimum size is not clamped";
  EXPECT_EQ(NibGeometryMinSizePercent(g), 150);

  TNibOption o = 5;
  EXPECT_TRUE(SetNibOptionFlag(o, false));
  EXPECT_EQ(o, 0);
  EXPECT_FALSE(SetNibOptionFlag(o, true));
  EXPECT_EQ(o, 1);
}

TEST(NibRecords, BuiltInNibs) {
  TNibDefinition d;
  ASSERT_TRUE(GetBuiltInNib(6, d));
  EXPECT_EQ(d.Falloff.Kind, 0);
  EXPECT_EQ(d.Geometry.Size, 2500);
  EXPECT_EQ(d.Geometry.MinSize, 600);
  ASSERT_TRUE(GetBuiltInNib(1, d));
  EXPECT_EQ(d.Falloff.Hardness, 1000);
  EXPECT_EQ(d.Geometry, (TNibGeometry{1600, 1000, 0, 333}));
  EXPECT_FALSE(GetBuiltInNib(7, d));
  EXPECT_FALSE(GetBuiltInNib(-1, d));
}

TEST(NibRecords, EveryBuiltInNibSurvivesTheRecord) {
  for (int32_t i = 0; i < kBuiltInNibCount; ++i) {
    TNibDefinition d;
    ASSERT_TRUE(GetBuiltInNib(i, d));
    d.Option = i & 1;
    CPenShapeObj nib(d);
    TNibRecord record;
    ASSERT_TRUE(WriteNibRecord(record, nib));
    EXPECT_EQ(NibRecordKind(record), 0);
    EXPECT_EQ(NibRecordVersion(record), 1);
    CPenShapeObj back;
    ReadNibRecord(back, record);
    TNibDefinition read;
    ASSERT_TRUE(back.GetDefinition(read));
    EXPECT_TRUE(SameDefinition(read, d)) << i;
  }
}

TEST(NibRecords, RecordLayout) {
  auto nib = BitmapNib(100, 40);
  ASSERT_TRUE(nib->SetScale(250));
  nib->SetName("丸ペン");
  TNibRecord record;
  ASSERT_TRUE(WriteNibRecord(record, *nib));
  EXPECT_EQ(NibRecordKind(record), 1);
  EXPECT_EQ(NibRecordNameLength(record), 6) << "the name's length in the file's code page";
  EXPECT_EQ(NibRecordScale(record), 250);
  EXPECT_EQ(record[92] | record[93] << 8, 10);   // smallest scale
  EXPECT_EQ(record[94] | record[95] << 8, 500);  // largest scale
  EXPECT_EQ(record[40] | record[41] << 8, 25000);
  for (int offset : {6, 8, 12, 18, 24, 48, 68, 90, 96, 119}) EXPECT_EQ(record[offset], 0) << offset;

  nib->ResetToParametric();
  ASSERT_TRUE(WriteNibRecord(record, *nib));
  EXPECT_EQ(NibRecordKind(record), 0);
  EXPECT_EQ(NibRecordScale(record), 0);
}

TEST(NibRecords, ReadingClampsWhatAFileCanHold) {
  // One field set to a value a hostile file could hold; the others ordinary.
  auto read = [](uint16_t kind, int offset, uint16_t value) {
    TNibRecord r{};
    Put16(r, 0, kind);
    Put16(r, 4, 1);
    Put16(r, 40, kind == 1 ? 10000 : 1000);  // an ordinary size unless the case sets it
    Put16(r, 44, 1000);
    Put16(r, offset, value);
    CPenShapeObj nib;
    ReadNibRecord(nib, r);
    TNibDefinition d;
    EXPECT_TRUE(nib.GetDefinition(d));
    return d;
  };
  EXPECT_EQ(read(0, 16, 0x85).Falloff.Kind, 5);
  EXPECT_EQ(read(0, 20, 0xFFFF).Falloff.Hardness, 1000);
  EXPECT_EQ(read(0, 22, 0x8000).Falloff.MinDensity, 1000);
  EXPECT_EQ(read(0, 42, 4000).Geometry.MinSize, 1000);
  EXPECT_EQ(read(0, 44, 5000).Geometry.Aspect, 1000);
  EXPECT_EQ(read(0, 44, 0).Geometry.Aspect, 0) << "a full flattening stays; the rasteriser copes with it";
  EXPECT_EQ(read(0, 46, 40000).Geometry.Rotation, 400);
  EXPECT_EQ(read(0, 64, 7).Option, 1);
  EXPECT_EQ(read(0, 40, 65535).Geometry.Size, 20000) << "beyond 200 px every dab would be refused";
  EXPECT_EQ(read(0, 40, 3).Geometry.Size, 10);
  EXPECT_EQ(read(1, 40, 65535).Geometry.Size, 50000);
  EXPECT_EQ(read(1, 40, 50).Geometry.Size, 100);
  EXPECT_EQ(read(0, 40, 1234).Geometry.Size, 1234);
}

TEST(Nib, TakeBitmapSetsTheScaleLimits) {
  struct Case {
    int32_t w, h, smallest, largest, scale;
  } cases[] = {
      {100, 40, 10, 500, 100},
      {1000, 1000, 1, 51, 51},
      {1, 2000, 400, 25, 400},  // the limits cross: the smallest wins
  };
  for (const Case& c : cases) {
    auto nib = BitmapNib(c.w, c.h);
    EXPECT_TRUE(nib->IsBitmap());
    EXPECT_EQ(nib->MinScale(), c.smallest) << c.w << "x" << c.h;
    EXPECT_EQ(nib->MaxScale(), c.largest) << c.w << "x" << c.h;
    EXPECT_EQ(nib->ScalePercent(), c.scale) << c.w << "x" << c.h;
    EXPECT_EQ(nib->Geometry().Size, c.scale * 100);
    EXPECT_EQ(nib->LongSide(), std::max(c.w, c.h));
  }
  auto nib = BitmapNib(100, 40);
  EXPECT_FLOAT_EQ(nib->GetSize(), 50.0f);
  EXPECT_FALSE(BitmapNib(1, 2000)->SetScale(100)) << "no percent lies within crossed limits";
}

TEST(Nib, TakeBitmapKeepsOrResetsTheGeometryAndDrawsANewId) {
  CPenShapeObj nib;
  TNibGeometry g{1000, 400, 900, 300};
  nib.SetParams(nullptr, &g, nullptr);
  const int32_t id = nib.Id();
  ASSERT_TRUE(nib.TakeBitmap(Channel(100, 40), false));
  EXPECT_NE(nib.Id(), id);
  EXPECT_EQ(nib.Geometry(), (TNibGeometry{10000, 400, 900, 300}));
  ASSERT_TRUE(nib.SetBitmap(*Channel(30, 30), true));
  EXPECT_EQ(nib.Geometry(), (TNibGeometry{10000, 1000, 0, 1000}));
}

TEST(Nib, AnEmptyBitmapIsRefused) {
  auto nib = BitmapNib(100, 40);
  const int32_t id = nib->Id();
  EXPECT_FALSE(nib->TakeBitmap(std::make_unique<TChannel>(), true));
  EXPECT_FALSE(nib->TakeBitmap(nullptr, false));
  EXPECT_FALSE(nib->SetBitmap(TChannel(), false));
  EXPECT_EQ(nib->Id(), id);
  EXPECT_TRUE(nib->IsBitmap());
  EXPECT_EQ(nib->Bitmap()->Width, 100);
  EXPECT_EQ(nib->ScalePercent(), 100);
}

TEST(Nib, SetScaleOnlyChangesABitmapNibWithinItsLimits) {
  auto nib = BitmapNib(100, 40);
  EXPECT_FALSE(nib->SetScale(100)) << "the current value";
  EXPECT_FALSE(nib->SetScale(9));
  EXPECT_FALSE(nib->SetScale(501));
  EXPECT_TRUE(nib->SetScale(10));
  EXPECT_EQ(nib->Geometry().Size, 1000);
  CPenShapeObj parametric;
  EXPECT_FALSE(parametric.SetScale(50));
}

TEST(Nib, AssignResetAndParametricReset) {
  auto source = BitmapNib(100, 40);
  source->SetScale(200);
  source->SetName("source");
  TFalloffParams f{1, {0, 0, 0}, 300, 100};
  source->CopyParams(&f, nullptr, nullptr);

  CPenShapeObj copy;
  copy.SetName("mine");
  const int32_t id = copy.Id();
  EXPECT_FALSE(copy.Assign(CPenShapeObj())) << "an invalid source";
  ASSERT_TRUE(copy.Assign(*source));
  EXPECT_TRUE(copy.IsBitmap());
  EXPECT_EQ(copy.ScalePercent(), 200);
  EXPECT_EQ(copy.Falloff().Hardness, 300);
  EXPECT_NE(copy.Bitmap(), source->Bitmap()) << "a copy of the bitmap";
  EXPECT_EQ(copy.Name(), "mine");
  EXPECT_NE(copy.Id(), source->Id());
  EXPECT_NE(copy.Id(), id) << "taking the bitmap draws a new id";

  CPenShapeObj parametric(TNibDefinition{});
  ASSERT_TRUE(copy.Assign(parametric));
  EXPECT_FALSE(copy.IsBitmap());
  EXPECT_EQ(copy.Bitmap(), nullptr);

  // Reset is for new objects: it leaves a bitmap where it is.
  source->Reset();
  EXPECT_FALSE(source->Valid());
  EXPECT_NE(source->Bitmap(), nullptr);
  EXPECT_FALSE(source->IsBitmap());

  auto nib = BitmapNib(20, 20);
  nib->CopyParams(&f, nullptr, nullptr);
  nib->ResetToParametric();
  EXPECT_EQ(nib->Bitmap(), nullptr);
  EXPECT_EQ(nib->Kind(), CPenShapeObj::kParametric);
  EXPECT_EQ(nib->Geometry().Size, 1000);
  EXPECT_EQ(nib->Falloff().Hardness, 300) << "the falloff stays";
}

TEST(NibSet, InsertDeleteAndTheCurrentIndex) {
  CPenShapeMngr set;
  int changes = 0;
  set.SetChangeHandler([&](CPenShapeMngr&) { ++changes; });

  EXPECT_TRUE(set.AddBuiltIn());
  EXPECT_EQ(set.Count(), kBuiltInNibCount);
  EXPECT_EQ(set.CurrentIndex(), 0);
  EXPECT_TRUE(set.Modified());
  TNibDefinition d;
  ASSERT_TRUE(set.GetItem(6)->GetDefinition(d));
  EXPECT_EQ(d.Geometry.Size, 2500);

  changes = 0;
  EXPECT_FALSE(set.SetCurrentIndex(7));
  EXPECT_EQ(set.CurrentIndex(), 0);
  EXPECT_EQ(changes, 1) << "the handler fires also for an invalid index";
  EXPECT_EQ(set.Insert(8, std::make_unique<CPenShapeObj>()), -1);
  EXPECT_EQ(set.Insert(0, std::make_unique<CPenShapeObj>()), 0);
  EXPECT_EQ(set.CurrentIndex(), 0) << "an insertion does not move the current index";

  ASSERT_TRUE(set.SetCurrentIndex(7));
  EXPECT_TRUE(set.Delete(7));
  EXPECT_EQ(set.CurrentIndex(), 6) << "deleting the last current item makes the previous one current";
  EXPECT_FALSE(set.Delete(7));

  set.SetModified(false);
  changes = 0;
  set.SetFileName("a.psh");
  set.SetFileName("a.psh");
  EXPECT_EQ(changes, 1);

  EXPECT_EQ(set.ClearAll(), 7);
  EXPECT_EQ(set.CurrentIndex(), -1);
  EXPECT_TRUE(set.Modified());
  EXPECT_EQ(set.GetCurrent(), nullptr);

  EXPECT_EQ(set.AddDefinition(d), 0);
  set.SetCurrentIndex(0);
  EXPECT_TRUE(set.Delete(0));
  EXPECT_EQ(set.CurrentIndex(), -1) << "deleting from a one-item set";
}
